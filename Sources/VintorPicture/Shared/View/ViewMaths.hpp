#pragma once

// The canvas's geometry without the widget: where document pixels land in the
// view at a zoom, pan offset and view rotation, and the rules that change
// them. The canvas holds one ViewState and asks it; nothing here draws.
//
// Spaces: document pixels (origin top-left, y down); unturned view points
// (the flipped view before rotation), view = pan + doc * s with
// s = zoom / backing; turned view points, the unturned space turned by
// `angle` degrees about the centre of the bounds, clockwise on screen for
// positive angles.

#include "VintorEngine/Core/RectI.hpp"

#include <array>
#include <optional>

namespace vintor {

struct ViewPoint {
    double x = 0;
    double y = 0;

    bool operator==(const ViewPoint&) const = default;
};

struct ViewRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    bool operator==(const ViewRect&) const = default;
};

// What a ruler along one side of the canvas counts.
struct RulerAxis {
    // Document y (true) or x (false).
    bool countsY = false;
    // The document coordinate at the canvas's edge.
    double start = 0;
    // Document pixels per view point along the ruler.
    double slope = 0;
};

namespace ViewMaths {

constexpr double minZoom = 0.01;
constexpr double maxZoom = 64;
// The zoom commands step past the stop they sit on by this factor.
constexpr double stopFactor = 1.001;
// The zoom stops, ascending; the canvas itself never rounds to them.
extern const std::array<double, 25> stops;

// The first stop above zoom (64 when none): Zoom In.
double stopAbove(double zoom);
// The greatest stop below zoom (0.01 when none): Zoom Out.
double stopBelow(double zoom);

// An angle in degrees as the view keeps it: rounded to hundredths (halves
// away from zero), then brought into (-180, 180]; none when not finite.
std::optional<double> normalisedAngle(double degrees);

} // namespace ViewMaths

struct ViewState {
    // Device pixels per document pixel, within 0.01...64.
    double zoom = 1;
    // Where the picture's top-left corner lies, in unturned view points.
    ViewPoint pan;
    // The view fits the picture afresh on every size or backing change.
    bool fit = true;
    // View rotation in degrees, in (-180, 180], in hundredths.
    double angle = 0;
    // The canvas's bounds in points.
    double boundsWidth = 0;
    double boundsHeight = 0;
    // Device pixels per point; 2 when there is no window or screen.
    double backing = 2;
    // The picture's size in document pixels; 0 x 0 when the canvas shows no
    // document (no window controller).
    int64_t pictureWidth = 0;
    int64_t pictureHeight = 0;

    bool hasPicture() const { return pictureWidth > 0 && pictureHeight > 0; }
    // The backing scale, 2 in place of one that is not a positive number.
    double backingScale() const;
    // View points per document pixel.
    double scale() const { return zoom / backingScale(); }
    ViewPoint centre() const { return {boundsWidth / 2, boundsHeight / 2}; }

    // Document to unturned view space and back; no rotation either way.
    ViewPoint toView(ViewPoint doc) const;
    ViewRect toView(const RectI& doc) const;
    ViewPoint toDoc(ViewPoint view) const;
    // Unturned to turned (as seen on screen) and back, about the centre.
    ViewPoint toDisplay(ViewPoint unturned) const;
    ViewPoint fromDisplay(ViewPoint turned) const;
    // The picture in unturned view space.
    ViewRect canvasRect() const;
    // The area of unturned space that can appear in the view: the bounds,
    // grown on every side by their diagonal while the view is turned.
    ViewRect unturned() const;
    // The document pixels that can be seen; the whole picture when none can.
    RectI visibleDocRect() const;
    // A view coordinate on the device-pixel grid.
    double snap(double v) const;
    // What the ruler along the left side (vertical) or the top counts.
    RulerAxis rulerAxis(bool vertical) const;

    // Each change below keeps the state as it was and returns false when
    // given a value that is not finite; otherwise it returns true.

    // Moves the picture (snapped to device pixels), leaves fit mode, clamps.
    bool setPan(ViewPoint p);
    // Zooms (clamped to 0.01...64) keeping the document point under the
    // anchor (the centre when none) under it; leaves fit mode; clamps.
    bool setZoom(double z, std::optional<ViewPoint> anchor = std::nullopt);
    // Zooms and centres the picture with 24 points of margin and enters fit
    // mode. Without a picture, or in bounds of 10 points or less, it only
    // enters fit mode and returns false: the next size change fits.
    bool fitToView();
    // After the picture's size changed: at zoom kept, centred, when the whole
    // picture fits in the view with fitToView's margin at that zoom; fitted
    // afresh otherwise. Fit mode stays only when kept is the fitted zoom.
    // Without a picture or usable bounds it is fitToView.
    bool keepZoomOrFit(double kept);
    // Turns the view; false also when the angle does not change. The pan
    // offset stays: the picture turns about the centre of the view.
    bool rotateTo(double degrees);
    // New bounds: refits in fit mode, otherwise only clamps.
    void setBounds(double width, double height);
    // A new backing scale: refits in fit mode; a zoomed view keeps its zoom.
    void setBacking(double scale);
    // Pushes the picture back until at least 64 points of it are in view on
    // each axis; nothing without a picture.
    void clampPan();
    // Places the picture in the middle of the bounds at the present zoom.
    void centrePicture();
};

} // namespace vintor
