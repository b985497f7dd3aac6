#pragma once

// The perspective crop tool: a four-cornered frame laid over something seen at
// an angle, cropped to a straight-on rectangle. The frame is dragged out as a
// box or clicked corner by corner, its corners and edges are then dragged onto
// what should come out square, and Return crops through the document
// operation as one undo step. Corners live in document pixels; what the
// pointer touches is measured in the canvas's unturned view points.

#include "VintorEngine/Edit/Merge.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace vintor {

namespace Tools {

inline constexpr ToolId perspectiveCrop{"perspectiveCropTool", "perspcrop"};

} // namespace Tools

class PerspectiveCropTool : public Tool {
public:
    // Parts of the frame, as grab and hoverPart hold them: 0-3 the corners,
    // 4-7 the edges (edge k + 4 runs from corner k to corner k + 1), then these.
    enum Part : int64_t { none = -1, insidePart = 8, newFrame = 9 };

    static constexpr const char* crossedMessage =
        "The frame's sides cross, or a corner is bent inwards: move a corner so the frame has four clean sides.";
    static constexpr const char* offPictureMessage =
        "The frame is off the picture: draw it over what should be cropped.";
    static constexpr const char* tooBigMessage = "That canvas would be too big.";
    static constexpr const char* twistedMessage =
        "That frame is too twisted to be a perspective: move its corners closer to a rectangle seen at an angle.";
    static constexpr const char* artboardsMessage =
        "The artboards are now ordinary groups with masks: a board cannot stay a box once the picture is turned or "
        "seen in perspective.";
    // A bent frame's outline: sRGB (229, 72, 77), opaque.
    static constexpr uint32_t crossedColour = 0xFFE5484D;

    PerspectiveCropTool();
    explicit PerspectiveCropTool(const ToolEntry& row);
    std::optional<std::vector<OptionItem>> options(const std::weak_ptr<ToolHost>& host) override;

    // The frame's corners; a dragged frame runs top-left, top-right,
    // bottom-right, bottom-left.
    std::array<ToolPoint, 4> q{};
    // The corners at the press.
    std::array<ToolPoint, 4> q0{};
    // Corners clicked so far while no frame exists (0 to 3).
    std::vector<ToolPoint> placing;
    // A frame exists, and did at the press.
    bool has = false;
    bool has0 = false;
    // What the press holds: a Part.
    int64_t grab = none;
    // The press, in document pixels and in view points.
    ToolPoint from;
    ToolPoint fromView;
    // The pointer's last document position.
    ToolPoint hover;
    // The result's size in pixels; 0 lets the frame decide.
    int64_t outW = 0;
    int64_t outH = 0;
    // The perspective grid is shown over the frame.
    bool grid = true;
    // The part under the pointer.
    int64_t hoverPart = newFrame;

    // Checks the frame and crops to it as one step; a refusal says why and
    // leaves the picture and the frame as they are.
    void apply();
    // Starts over without a frame or clicked corners; the size and the grid stay.
    void clear();
    // The frame from the first four corners; fewer change nothing.
    void setFrame(const std::vector<ToolPoint>& corners);
    // The frame is a clean convex quadrilateral: no crossed sides, no corner
    // bent inwards, no three corners on a line.
    bool sound() const;
    // The corners clockwise on screen, the output's top-left first.
    std::vector<DocOps::CropPoint> clockwise() const;
    // The four clicked corners made into the frame.
    void fromClicks();
    // Even-odd test of a document point against the frame.
    bool inside(ToolPoint doc) const;
    // The part of the frame at a view point (and its document point).
    int64_t hit(ToolPoint view, ToolPoint doc) const;
    // The shoelace sum of four points: positive when they run clockwise on
    // screen (y grows downwards). Only its sign counts.
    static double area(const std::array<ToolPoint, 4>& points);
    // The size the crop makes for clockwise corners: the frame's own, or the
    // one asked for, a single side asked for keeping the frame's proportions.
    std::pair<int64_t, int64_t> outputSize(const std::vector<DocOps::CropPoint>& corners) const;

    bool busy() const override { return has || !placing.empty(); }
    void down(const PointerInfo& info) override;
    void move(const PointerInfo& info, bool pressed) override;
    void up(const PointerInfo& info) override;
    void hovered(const PointerInfo& info) override { move(info, false); }
    void finish() override { grab = none; }
    void deactivate() override { grab = none; }
    // The window selecting the tool always starts it without a frame.
    void activate() override { clear(); }
    ToolCursor cursor() const override;
    // Shading outside, the grid, the outline (red when not sound) and the
    // handles; or the clicked corners and the line on to the pointer.
    void draw(ToolOverlay& overlay, const OverlayView& view) const override;
    bool overlayFollowsPointer() const override { return !has && !placing.empty(); }
    // Return or Enter with a frame crops; Escape with a frame or clicks starts over.
    bool keyDown(const ToolKey& key) override;

private:
    // How far a press may move and still be a click: further while corners are being clicked.
    double clickReach() const { return placing.empty() ? 4.0 : 12.0; }
    void redraw() const;
    // This press has drawn a new frame (it went past the click reach).
    bool drew = false;
};

} // namespace vintor
