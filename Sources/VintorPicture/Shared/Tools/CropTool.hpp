#pragma once

// The crop tool: a box over the picture, kept to a chosen aspect ratio,
// moved, resized or drawn anew, and applied as one undo step; it can also draw
// a line that the picture is turned to make level. The box lives in document
// pixels; everything the pointer touches is measured in the canvas's unturned
// view points through its host's view mapping.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vintor {

namespace Tools {

inline constexpr ToolId crop{"cropTool", "crop"};

} // namespace Tools

// Parses the Custom Ratio dialog's two fields: each trimmed, with every ","
// read as ".", must be a whole number text from 0.01 to 100.
std::optional<std::pair<double, double>> parseCropRatio(const std::string& width, const std::string& height);
// A ratio value as the dialog's fields show it, like "%g" in any locale.
std::string formatCropRatio(double v);

class CropTool : public Tool {
public:
    struct Ratio {
        const char* label;
        double w;
        double h;
    };
    // Entries with w 0 are free, -1 the picture's own, -2 the custom ratio.
    static const std::array<Ratio, 10> ratios;
    static constexpr int64_t customRatio = 9;
    // Refused above this many pixels.
    static constexpr double maxPixels = 400'000'000;

    // grab values: 0...7 the handles from top-left clockwise, then these.
    enum Grab : int64_t { none = -1, inside = 8, outside = 9, straightenLine = 10 };

    CropTool();
    explicit CropTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    int64_t ratio = 0;
    double customW = 3;
    double customH = 2;
    // The next press draws a straightening line.
    bool straightening = false;
    bool contentAware = false;
    ToolPoint lineFrom;
    ToolPoint lineTo;
    // The ratio is turned (height : width).
    bool swap = false;
    bool deleteOutside = true;
    // The box, document pixels.
    double l = 0, t = 0, r = 0, b = 0;
    int64_t grab = none;
    ToolPoint from;
    double l0 = 0, t0 = 0, r0 = 0, b0 = 0;
    // The user has set the box since the last reset.
    bool touched = false;
    bool touched0 = false;
    ToolPoint fromView;

    // The width / height the box keeps, or 0 for none.
    double aspect() const;
    // Brings the box to the aspect, moving the edges the handle owns.
    void fit(int64_t handle);
    // The custom ratio, each side at least 0.01.
    void setRatio(double w, double h);
    // The ratio menu's choice of any entry but the custom one.
    void chooseRatio(int64_t index);
    // The box back to the whole picture, fitted to the ratio.
    void reset();
    // Crops to the box as the step "Crop".
    void apply();
    // The handle points in view points, in grab order.
    std::array<ToolPoint, 8> handles() const;
    // The grab value of a view point.
    int64_t hit(ToolPoint view) const;

    void down(const PointerInfo& p) override;
    void move(const PointerInfo& p, bool pressed) override;
    void up(const PointerInfo& p) override;
    void finish() override;
    void deactivate() override;
    bool busy() const override { return touched; }
    ToolCursor cursor() const override { return ToolCursor::crosshair; }
    // Return or Enter applies, Escape while touched starts over.
    bool keyDown(const ToolKey& key) override;
    // The shaded surround, the thirds, the box outline, the handles and a
    // straightening line being drawn; nothing without a host. A box without
    // width is drawn as the box a reset would give.
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;

    // How the overlay looks: 0xAARRGGBB.
    static constexpr uint32_t shadeColour = 0x990A0C10;   // sRGB (10, 12, 16) at 0.6
    static constexpr uint32_t thirdsColour = 0x6EFFFFFF;  // white at 0.43
    static constexpr double handleSize = 8;

private:
    // The whole picture fitted to the ratio, as reset() makes it; false without a host.
    bool wholeBox(double& left, double& top, double& right, double& bottom) const;
    void redraw() const;
};

} // namespace vintor
