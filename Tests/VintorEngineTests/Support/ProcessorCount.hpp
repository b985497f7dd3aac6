#pragma once

// Fixtures the pixel tests of several areas share.

#include "VintorEngine/Model/Selection.hpp"
#include "VintorPlatform/Processors.hpp"

#include <cstdint>
#include <memory>

namespace vintor::testpictures {

// Pretends the machine has n processors for as long as it lives.
struct Processors {
    explicit Processors(int n) { platform::setActiveProcessorCountForTesting(n); }
    ~Processors() { platform::setActiveProcessorCountForTesting(0); }
    Processors(const Processors&) = delete;
    Processors& operator=(const Processors&) = delete;
};

// A w x h selection with the given coverage inside r and none outside.
inline SelectionPtr covering(int64_t w, int64_t h, const RectI& r, uint8_t coverage) {
    auto s = std::make_shared<Selection>(w, h);
    for (int64_t y = r.y; y < r.bottom(); ++y)
        for (int64_t x = r.x; x < r.right(); ++x) s->a[y * w + x] = coverage;
    return s;
}

} // namespace vintor::testpictures
