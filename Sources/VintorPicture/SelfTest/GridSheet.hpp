#pragma once

// The shared checks' picture of what the canvas's grid-and-guides drawing
// paints, alone: it needs the canvas widget, so it lives beside the harness
// rather than with the widget-free fixtures.

#include "VintorEngine/Core/Bitmap.hpp"

#include <memory>

namespace vintor {
class CanvasView;
}

namespace vintor::SharedChecks {

// The canvas's bounds at its window's pixel scale (else the primary screen's,
// else 2), with only the grid and guides drawn; every pixel nothing touched is
// transparent. Straight alpha. None when the canvas has no area.
std::shared_ptr<Bitmap32> gridSheet(const CanvasView& canvas);

} // namespace vintor::SharedChecks
