// The content-aware scaler as it stands: sizes, the carried mask, cancelling.

#include "VintorEngine/Retouch/SeamCarve.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vintor {

namespace {

// 30 x 10, left half white and right half black; the mask likewise.
struct SeamCase {
    Bitmap32 picture{30, 10};
    std::vector<uint8_t> mask = std::vector<uint8_t>(30 * 10, 0);
    SeamCase() {
        for (int64_t y = 0; y < 10; ++y)
            for (int64_t x = 0; x < 30; ++x) {
                picture(x, y) = x < 15 ? 0xFFFFFFFFu : 0xFF000000u;
                mask[size_t(y * 30 + x)] = x < 15 ? 255 : 0;
            }
    }
};

} // namespace

TEST(SeamCarve, SizesAreHeldToOneUpToThreeTimesTheOld) {
    SeamCase k;
    struct Case {
        int64_t w, h, wantW, wantH;
    };
    for (const Case& c : {Case{12, 4, 12, 4}, Case{0, -5, 1, 1}, Case{500, 31, 90, 30}, Case{90, 30, 90, 30}}) {
        const SeamCarve::Scaled out = SeamCarve::scale(k.picture, c.w, c.h, nullptr, nullptr, CancelToken(), {});
        EXPECT_EQ(out.picture->w, c.wantW) << c.w;
        EXPECT_EQ(out.picture->h, c.wantH) << c.h;
        EXPECT_FALSE(out.carried);
    }
    // The same size gives the picture back as it was.
    EXPECT_EQ(SeamCarve::scale(k.picture, 30, 10, nullptr, nullptr, CancelToken(), {}).picture->pixels(),
              k.picture.pixels());
}

TEST(SeamCarve, TheCarriedMaskFollowsThePicture) {
    SeamCase k;
    double last = 0;
    const SeamCarve::Scaled out = SeamCarve::scale(k.picture, 60, 5, &k.mask, &k.mask, CancelToken(), [&](double f) {
        EXPECT_GE(f, last);
        last = f;
    });
    EXPECT_DOUBLE_EQ(last, 1);
    ASSERT_TRUE(out.carried);
    ASSERT_EQ(out.carried->size(), size_t(60 * 5));
    for (int64_t y = 0; y < 5; ++y)
        for (int64_t x : {0, 10, 25, 35, 50, 59}) {
            const uint8_t level = (*out.carried)[size_t(y * 60 + x)];
            EXPECT_EQ(level, x < 30 ? 255 : 0) << x;
            EXPECT_EQ((*out.picture)(x, y) & 0xFFu, level) << x;
        }
}

TEST(SeamCarve, StopsWhenCancelledAndRefusesMasksThatDoNotFit) {
    SeamCase k;
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(SeamCarve::scale(k.picture, 20, 10, nullptr, &k.mask, cancelled, {}), CancelledError);
    const std::vector<uint8_t> small(10, 255);
    EXPECT_THROW(SeamCarve::scale(k.picture, 20, 10, &small, nullptr, CancelToken(), {}), SeamCarveError);
    EXPECT_THROW(SeamCarve::scale(k.picture, 20, 10, nullptr, &small, CancelToken(), {}), SeamCarveError);
}

} // namespace vintor
