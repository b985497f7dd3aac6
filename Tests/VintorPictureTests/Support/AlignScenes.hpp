#pragma once

// Pictures the alignment tests cut their overlapping views from.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace vintor::AppTests {

// A scene of many overlapping blocks of colour, full of corners to match.
inline std::shared_ptr<Bitmap32> blockScene(int64_t w, int64_t h) {
    auto scene = std::make_shared<Bitmap32>(w, h);
    scene->fill(Px::rgb(120, 120, 120));
    uint32_t state = 12345;
    auto next = [&](uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    for (int i = 0; i < 900; ++i) {
        const int64_t bw = 6 + next(30), bh = 6 + next(30), x0 = next(uint32_t(w)), y0 = next(uint32_t(h));
        const uint32_t colour = Px::rgb(int(next(256)), int(next(256)), int(next(256)));
        for (int64_t y = y0; y < std::min(h, y0 + bh); ++y)
            for (int64_t x = x0; x < std::min(w, x0 + bw); ++x) (*scene)(x, y) = colour;
    }
    return scene;
}

// Film grain: one grey a pixel within ten levels of the middle, too fine and
// faint for corners; seed picks the grain.
inline std::shared_ptr<Bitmap32> grainScene(int64_t w, int64_t h, uint32_t seed) {
    auto scene = std::make_shared<Bitmap32>(w, h);
    uint32_t state = seed;
    for (int64_t i = 0; i < scene->count(); ++i) {
        state = state * 1664525u + 1013904223u;
        const int g = 118 + int((state >> 8) % 21);
        scene->px[i] = Px::rgb(g, g, g);
    }
    return scene;
}

inline std::shared_ptr<Bitmap32> crop(const Bitmap32& scene, RectI r) {
    auto out = std::make_shared<Bitmap32>(r.w, r.h);
    for (int64_t y = 0; y < r.h; ++y)
        for (int64_t x = 0; x < r.w; ++x) (*out)(x, y) = scene(r.x + x, r.y + y);
    return out;
}

} // namespace vintor::AppTests
