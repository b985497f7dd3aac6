#pragma once

// Gradients: colour stops turned into colour tables, and drawing a gradient of
// one of five shapes between two points into a pixel plane.

#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Pixels/SelectionMask.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vintor {

struct GradientStop {
    double at = 0;        // 0 at the gradient's start, 1 at its end
    uint32_t colour = 0;  // straight-alpha 0xAARRGGBB

    bool operator==(const GradientStop&) const = default;
};

// Shared by reference. The stops keep the order they were given in; only
// table() sorts, and only a copy.
class Gradient {
public:
    Gradient() = default;
    explicit Gradient(std::vector<GradientStop> stops) : stops(std::move(stops)) {}

    std::vector<GradientStop> stops;

    // n colours sampled evenly from position 0 to 1 (1 to 0 with reverse); a single
    // entry holds the colour at the start (at the end with reverse). No stops give
    // transparent entries; n below 1 gives an empty table.
    std::vector<uint32_t> table(int64_t n, bool reverse) const;
};

using GradientPtr = std::shared_ptr<Gradient>;

// The shapes in menu order; the stored names are the menu titles.
enum class GradientKind { linear, radial, angle, reflected, diamond };

constexpr std::array<GradientKind, 5> gradientKindAllCases = {
    GradientKind::linear, GradientKind::radial, GradientKind::angle, GradientKind::reflected, GradientKind::diamond,
};

// "Linear", "Radial", "Angle", "Reflected", "Diamond".
std::string_view rawValue(GradientKind k);
// Exact, case-sensitive match of a stored name; none otherwise.
std::optional<GradientKind> gradientKindFromRaw(std::string_view raw);

namespace Ops {

// Entries of the table drawGradient reads.
constexpr int64_t gradientTableSize = 2048;

// Draws the gradient from (startX, startY) to (endX, endY) (plane coordinates) over r,
// composited onto the plane like Ops::apply (replace false). selection may be null; with
// one, r is cut to its bounds. Returns the rectangle drawn (empty: nothing changed).
RectI drawGradient(Tiles& target, const RectI& r, const Gradient& gradient, GradientKind kind, double startX,
                   double startY, double endX, double endY, const SelectionPtr& selection, int opacity,
                   BlendMode mode, bool reverse, bool dither, bool lockAlpha);

} // namespace Ops

} // namespace vintor
