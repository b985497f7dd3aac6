#pragma once

// Warped text: the text's outline flattened, every point moved by one of the
// fifteen warp styles, then posed and filled. Also the curve flattener and
// the path fill that path text shares.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"

#include <array>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;

namespace vintor::Vector {

// The style names by warp number; 0 is "None".
inline constexpr std::array<std::string_view, 16> warpStyles = textWarpNames;

// Where the text's warp style moves p, for a text whose unbent outline fills box.
// Bend and distortions that are not finite count as 0.
PathPoint warpPoint(PathPoint p, const RectD& box, const TextSpec& spec);

// The path as polylines: each curve in 2 to 100 pieces, by its control polygon's
// length and the tolerance; figures of a single point are dropped.
std::vector<Polyline> flatten(const PlatformPath& path, double tolerance);

// The figures warped within box and posed, each straight piece cut into steps
// of size / 16 (at least 0.75 pixel, at most 400 of them) so that it bends.
PlatformPath bend(const std::vector<Polyline>& figures, const RectD& box, const TextSpec& spec);

// The bent, posed outline of the text; empty when it has no outline.
PlatformPath warped(const TextSpec& spec);

// Replaces the layer's pixels with the drawing of warped(layer's text).
void renderWarped(TextLayer& layer);

// Fills a text's outline in its colour (non-zero rule, one group at the colour's
// alpha), with synthetic bold also stroked 3 % of the size s wide.
void drawPathFill(cairo_t* cr, const PlatformPath& path, uint32_t color, bool syntheticBold, double s);

// The layer's pixels become the filled outline (empty when it has none).
void renderOutline(TextLayer& layer, const PlatformPath& path);

} // namespace vintor::Vector
