#pragma once

// Thick-paint relief: raster layers with a paint-depth plane are lit on the
// fly, one 256 x 256 tile at a time, as if lit from the upper left. The
// layer's own pixels never change.

#include "VintorEngine/Core/Tiles.hpp"

#include <cstdint>
#include <memory>

namespace vintor::Impasto {

// The light over thick paint. A render takes one snapshot when it starts and
// lights every tile with it, so a change made meanwhile waits for the next.
struct Relief {
    bool show = true;
    // Direction the light comes from in degrees (0 from the right, 90 from the top).
    double angle = 135;
    // Height of the light above the canvas in degrees, used limited to 10...90.
    double elevation = 40;
    // Multiplier of the paint height, used limited to 0...2.
    double strength = 1.0;
    // Strength of the highlight, used limited to 0...1.
    double shine = 0.4;
};

// Height in pixels of the thickest paint at strength 1.
constexpr double height = 7;

// The settings in force, as an immutable snapshot; safe from any thread.
std::shared_ptr<const Relief> current();
// Puts new settings in force for the renders that start afterwards.
void set(const Relief& relief);

// Whether the compositor should light a layer with this depth plane: relief
// shown, strength above 0.001 and a plane holding at least one tile.
bool lit(const std::shared_ptr<Tiles>& depth, const Relief& relief);

// Lights one tile (tile column tx, row ty) of 65,536 source pixels into out.
// False, with out untouched, when no depth tile lies at or next to the tile;
// false too when no pixel needed lighting (out then holds nothing of use);
// true when out holds the whole lit tile, alpha as in the source.
// Safe on several threads at once with different outputs.
bool shade(const uint32_t* tile, const Tiles& depth, int64_t tx, int64_t ty, uint32_t* out, const Relief& relief);

} // namespace vintor::Impasto
