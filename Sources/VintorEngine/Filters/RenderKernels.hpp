#pragma once

// The render kernels behind their filter rows (Render.cpp), reachable on their
// own so tests and benchmarks can run them with chosen arguments.

#include "VintorEngine/Filters/FiltersCore.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace vintor::Filters {

// 256 unit gradient directions for the cloud noise, entry i at the angle
// i x 2 pi / 256. Made once, on first use from any thread.
struct PerlinSlopes {
    std::array<float, 256> gx;
    std::array<float, 256> gy;
    static const PerlinSlopes& shared();
};

// One ghost of the lens flare: its place on the line from the light through
// the centre (0 at the light, 1 at the centre), its radius as a fraction of
// the longer side, its colour (blue, green, red, 0), strength and whether it
// is a ring brighter towards its rim rather than a disc.
struct Ghost {
    float t;
    float r;
    std::array<float, 4> col;
    float k;
    bool ring;
};

// The cloud value 0-1 of pixel (x, y): eight octaves of gradient noise drawn
// from the context's seed, features from about 256 pixels down to about 2.
float cloudValue(int64_t x, int64_t y, int64_t seed);
// Opaque clouds between the foreground (value 0) and background (value 1)
// colours; the bitmap gives only the size.
std::shared_ptr<Bitmap32> clouds(const Bitmap32& bitmap, FilterContext& context);
// The absolute difference of every visible pixel and the clouds.
std::shared_ptr<Bitmap32> differenceClouds(const Bitmap32& bitmap, FilterContext& context);
// Glow, halo, rays, ring and six ghosts around the light at (centreX, centreY)
// percent of the picture; brightness in percent.
std::shared_ptr<Bitmap32> flare(const Bitmap32& bitmap, double brightness, double centreX, double centreY,
                                FilterContext& context);
// Darkens (negative amount) or lightens the picture towards its edges.
std::shared_ptr<Bitmap32> vignette(const Bitmap32& bitmap, double amount, double midpoint, double feather,
                                   double roundness, FilterContext& context);

} // namespace vintor::Filters
