#pragma once

// The crop tool: a box over the picture, kept to a chosen aspect ratio,
// moved, resized or drawn anew, and applied as one undo step; it can also draw
// a line that the picture is turned to make level. The box lives in document
// pixels; everything the pointer touches is measured in the canvas's unturned
// view points through the CropView its host provides.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vintor {

struct CropPoint {
    double x = 0;
    double y = 0;
    constexpr bool operator==(const CropPoint&) const = default;
};

// What the crop tool needs of its canvas and window beyond ToolHost. The
// window that hosts the tool implements it too; a host that does not is
// treated as no host at all.
class CropView {
public:
    virtual ~CropView() = default;
    // Document pixels to the canvas's unturned view points, and back.
    virtual CropPoint toView(CropPoint doc) const = 0;
    virtual CropPoint toDoc(CropPoint view) const = 0;
    // View points per document pixel: the zoom over the device scale.
    virtual double viewScale() const = 0;
    // A document coordinate pulled to the snapping targets; vertical: an x
    // against the vertical guides and edges.
    virtual double snapValue(double v, bool vertical) const = 0;
    // Settles every busy tool before the picture changes.
    virtual void finishTool() = 0;
    // One short sentence in the status bar.
    virtual void toast(const std::string& message, bool good) = 0;
    // After a crop: the picture fitted to the view and the layers panel
    // reloaded without its thumbnail cache.
    virtual void cropDone() = 0;
    // Turns the picture by degrees so the drawn line becomes level.
    virtual void straighten(double degrees, bool contentAware, bool deleteOutside) = 0;
    // The options bar built again for the current tool.
    virtual void rebuildOptions() = 0;
};

// The tool's overlay as the canvas draws it, in unturned view points.
struct CropOverlay {
    // Everything outside the box: the canvas's drawing rectangle and the box
    // filled together with the even-odd rule, in shade at shadeAlpha.
    RectD surround;
    RectD box;
    static constexpr uint32_t shade = 0x0A0C10;
    static constexpr double shadeAlpha = 0.6;
    // The rule-of-thirds lines across the box, white at thirdsAlpha, 1 point wide.
    std::array<std::pair<CropPoint, CropPoint>, 4> thirds{};
    static constexpr double thirdsAlpha = 0.43;
    // The box outline and the straightening line are drawn in the selection
    // outline style: a black line under white 4-on 4-off dashes.
    // The handle squares, filled white and outlined black.
    std::array<RectD, 8> handles{};
    static constexpr double handleSize = 8;
    // While a straightening line is being drawn.
    std::optional<std::pair<CropPoint, CropPoint>> line;
};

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

    int64_t ratio = 0;
    double customW = 3;
    double customH = 2;
    // The next press draws a straightening line.
    bool straightening = false;
    bool contentAware = false;
    CropPoint lineFrom;
    CropPoint lineTo;
    // The ratio is turned (height : width).
    bool swap = false;
    bool deleteOutside = true;
    // The box, document pixels.
    double l = 0, t = 0, r = 0, b = 0;
    int64_t grab = none;
    CropPoint from;
    double l0 = 0, t0 = 0, r0 = 0, b0 = 0;
    // The user has set the box since the last reset.
    bool touched = false;
    bool touched0 = false;
    CropPoint fromView;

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
    std::array<CropPoint, 8> handles() const;
    // The grab value of a view point.
    int64_t hit(CropPoint view) const;

    void down(const PointerInfo& p) override;
    void move(const PointerInfo& p, bool pressed) override;
    void up(const PointerInfo& p) override;
    void finish() override;
    void deactivate() override;
    bool busy() const override { return touched; }

    // Return or Enter applies, Escape while touched starts over; true when
    // the key (a Qt key code) was used.
    bool keyDown(int key);
    // The overlay for a canvas whose unturned drawing rectangle is given;
    // none without a host. A box without width is reset first.
    std::optional<CropOverlay> draw(const RectD& drawingRect);

private:
    CropView* view() const;
    void redraw() const;
};

} // namespace vintor
