// The corner filler and the grey conversion Grayscale uses.

#include "VintorEngine/Edit/Grayscale.hpp"
#include "VintorEngine/Retouch/Heal.hpp"

#include <gtest/gtest.h>

#include <random>

namespace vintor {

namespace {

// A w x h picture of one colour whose middle block is a hole of another.
struct HealCase {
    Bitmap32 picture{20, 12};
    std::vector<uint8_t> hole = std::vector<uint8_t>(20 * 12, 0);
    HealCase() {
        picture.fill(Px::rgb(200, 40, 10));
        for (int64_t y = 3; y < 9; ++y)
            for (int64_t x = 5; x < 15; ++x) {
                picture(x, y) = Px::rgb(0, 0, 255);
                hole[size_t(y * 20 + x)] = 255;
            }
    }
};

} // namespace

TEST(Heal, HolesTakeTheColourAroundThemAndTheRestStays) {
    HealCase k;
    double last = 0;
    const auto out = Heal::fill(k.picture, k.hole, nullptr, 1, CancelToken(), [&](double f) {
        EXPECT_GE(f, last);
        last = f;
    });
    EXPECT_DOUBLE_EQ(last, 1);
    for (int64_t i = 0; i < out->count(); ++i) EXPECT_EQ(out->px[i], Px::rgb(200, 40, 10)) << i;
    // The same inputs give the same pixels.
    EXPECT_EQ(Heal::fill(k.picture, k.hole, nullptr, 1, CancelToken(), {})->pixels(), out->pixels());
}

TEST(Heal, ASampleAreaIsTheOnlySource) {
    HealCase k;
    std::vector<uint8_t> sample(k.hole.size(), 0);
    // Only the left column, painted green, may be sampled.
    for (int64_t y = 0; y < 12; ++y) {
        k.picture(0, y) = Px::rgb(0, 255, 0);
        sample[size_t(y * 20)] = 255;
    }
    // The hole reaches the sample through a hole row.
    for (int64_t x = 1; x < 5; ++x) k.hole[size_t(5 * 20 + x)] = 255;
    const auto out = Heal::fill(k.picture, k.hole, &sample, 1, CancelToken(), {});
    EXPECT_EQ((*out)(10, 5), Px::rgb(0, 255, 0));
    EXPECT_EQ((*out)(19, 0), Px::rgb(200, 40, 10));
}

TEST(Heal, RefusesMasksThatLeaveNothingAndStopsWhenCancelled) {
    HealCase k;
    EXPECT_THROW(Heal::fill(k.picture, std::vector<uint8_t>(k.hole.size(), 255), nullptr, 1, CancelToken(), {}),
                 HealError);
    EXPECT_THROW(Heal::fill(k.picture, std::vector<uint8_t>(3, 255), nullptr, 1, CancelToken(), {}), HealError);
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(Heal::fill(k.picture, k.hole, nullptr, 1, stopped, {}), CancelledError);
    // No hole: the picture as it was.
    EXPECT_EQ(Heal::fill(k.picture, std::vector<uint8_t>(k.hole.size(), 0), nullptr, 1, stopped, {})->pixels(),
              k.picture.pixels());
}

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
    EXPECT_EQ(plane.get(0, 100), 0u);
    EXPECT_EQ(kept->get(299, 19), Px::rgb(255, 0, 0));
}

} // namespace vintor
