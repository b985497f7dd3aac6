// The grey conversion Grayscale uses.

#include "VintorEngine/Edit/Grayscale.hpp"

#include <gtest/gtest.h>

#include <random>

namespace vintor {

// Compares the vectorised grey conversion with the same formula worked out pixel by pixel, and
// checks that greying a tile plane leaves an earlier snapshot alone.
TEST(Grayscale, VectorGreyMatchesTheLuminanceRuleOnEveryLength) {
    std::mt19937 random(7);
    std::vector<uint32_t> src(1031);
    for (auto& p : src) p = random();
    src[0] = 0xFFFFFFFF;
    src[1] = 0x80FF0000;
    for (int64_t count : {0, 1, 3, 4, 5, 1031}) {
        std::vector<uint32_t> dst(static_cast<size_t>(count), 0u);
        DocOps::greyPixels(src.data(), dst.data(), count);
        for (int64_t i = 0; i < count; ++i) {
            const uint32_t c = src[size_t(i)];
            // The weights add up to 256, so white gives (65280 + 128) >> 8 = 255 and the sum never
            // leaves a byte.
            const uint32_t l = uint32_t((77 * Px::r(c) + 150 * Px::g(c) + 29 * Px::b(c) + 128) >> 8);
            ASSERT_EQ(dst[size_t(i)], (c & 0xFF000000u) | l * 0x010101u) << count << ":" << i;
        }
    }
}

TEST(Grayscale, APlaneTurnsGreyWithoutTouchingASharedCopy) {
    Tiles plane(0);
    plane.fill(RectI(0, 0, 300, 20), Px::rgb(255, 0, 0));
    const auto kept = plane.snapshot();
    DocOps::greyPlane(plane);
    EXPECT_EQ(plane.get(299, 19), DocOps::grey(Px::rgb(255, 0, 0)));
    // Row 100 lies below the 20 filled rows, so it must stay 0.
    EXPECT_EQ(plane.get(0, 100), 0u);
    EXPECT_EQ(kept->get(299, 19), Px::rgb(255, 0, 0));
}

} // namespace vintor
