// The graph cut, its threshold and the tidying of its mask.

#include "VintorEngine/Segment/GraphCut.hpp"

#include "SegmentPictures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vintor {

namespace {

using segmentpictures::Disc;

std::unique_ptr<SharedBuffer<float>> cutPrior(int64_t w, int64_t h, const RectI& box, float high, float low) {
    auto prior = std::make_unique<SharedBuffer<float>>(w * h, low);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            if (box.contains(x, y)) (*prior)[y * w + x] = high;
    return prior;
}

// A w x h mask drawn from rows of '#' (true) and '.' (false).
std::unique_ptr<SharedBuffer<bool>> drawnMask(const std::vector<std::string>& rows) {
    const auto w = int64_t(rows[0].size()), h = int64_t(rows.size());
    auto mask = std::make_unique<SharedBuffer<bool>>(w * h, false);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) (*mask)[y * w + x] = rows[size_t(y)][size_t(x)] == '#';
    return mask;
}

std::string maskText(const SharedBuffer<bool>& mask, int64_t w) {
    std::string text;
    for (int64_t i = 0; i < mask.count; ++i) {
        text += mask[i] ? '#' : '.';
        if ((i + 1) % w == 0) text += '\n';
    }
    return text;
}

} // namespace

TEST(SegmentGrabCut, CutsADiscOutOfItsBox) {
    const Disc disc{70, 50, 24};
    Bitmap32 picture = segmentpictures::discPicture(140, 100, disc, Px::rgb(200, 40, 30), Px::rgb(40, 90, 170));
    // A clear strip through the box: transparent cells never end up in front.
    for (int64_t x = 30; x < 110; ++x) picture(x, 50) = 0;
    CancelToken cancel;
    const auto small = Segment::reduce(picture, 512, cancel);
    ASSERT_EQ(small->w, 140);
    const auto prior = cutPrior(140, 100, {30, 12, 80, 76}, 0.7f, 0.02f);
    std::vector<double> reports;
    const auto mask = Segment::grabCut(*small, *prior, cancel, [&](double p) { reports.push_back(p); });
    ASSERT_TRUE(mask);
    int64_t both = 0, either = 0;
    for (int64_t y = 0; y < 100; ++y)
        for (int64_t x = 0; x < 140; ++x) {
            const bool got = (*mask)[y * 140 + x];
            if (y == 50 && x >= 30 && x < 110) {
                EXPECT_FALSE(got) << x;
                continue;
            }
            both += got && disc.contains(x, y) ? 1 : 0;
            either += got || disc.contains(x, y) ? 1 : 0;
        }
    EXPECT_GE(double(both) / double(either), 0.97);
    // Each finished iteration reports its fifth, in order.
    ASSERT_FALSE(reports.empty());
    for (size_t i = 0; i < reports.size(); ++i) EXPECT_DOUBLE_EQ(reports[i], double(i + 1) / 5.0);
}

TEST(SegmentGrabCut, NothingInFrontGivesNone) {
    CancelToken cancel;
    // Fully transparent: the threshold is 0.5 and no cell reaches the front.
    const auto clear = Segment::reduce(Bitmap32(40, 30), 512, cancel);
    const auto prior = cutPrior(40, 30, {10, 10, 20, 10}, 0.7f, 0.02f);
    EXPECT_FALSE(Segment::grabCut(*clear, *prior, cancel, nullptr));
    // NaN never reaches the threshold.
    const auto opaque =
        Segment::reduce(segmentpictures::discPicture(40, 30, {20, 15, 8}, Px::rgb(250, 250, 0), Px::gray(20)), 512,
                        cancel);
    SharedBuffer<float> nan(40 * 30, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(Segment::grabCut(*opaque, nan, cancel, nullptr));
}

TEST(SegmentGrabCut, AllVisibleCellsInFrontComeBackUnchanged) {
    Bitmap32 picture = segmentpictures::discPicture(40, 30, {20, 15, 8}, Px::rgb(250, 250, 0), Px::gray(20));
    for (int64_t y = 0; y < 30; ++y) picture(0, y) = 0; // a clear column stays out
    CancelToken cancel;
    const auto small = Segment::reduce(picture, 512, cancel);
    const SharedBuffer<float> prior(40 * 30, 0.9f);
    int calls = 0;
    const auto mask = Segment::grabCut(*small, prior, cancel, [&](double) { ++calls; });
    ASSERT_TRUE(mask);
    for (int64_t i = 0; i < 40 * 30; ++i) EXPECT_EQ((*mask)[i], i % 40 != 0) << i;
    EXPECT_EQ(calls, 0); // the background model had nothing to fit
}

TEST(SegmentGrabCut, CancelledTokenThrows) {
    CancelToken cancel;
    const auto small =
        Segment::reduce(segmentpictures::discPicture(64, 64, {32, 32, 12}, Px::rgb(250, 0, 0), Px::gray(40)), 512,
                        cancel);
    const auto prior = cutPrior(64, 64, {16, 16, 32, 32}, 0.7f, 0.02f);
    cancel.cancel();
    EXPECT_THROW(Segment::grabCut(*small, *prior, cancel, nullptr), CancelledError);
    // Cancelled after the first iteration's report: the next check ends the run.
    CancelToken later;
    EXPECT_THROW(Segment::grabCut(*small, *prior, later, [&](double) { later.cancel(); }), CancelledError);
}

TEST(SegmentOtsu, ThresholdsAndClamps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float high, low;
        int64_t highCells;
        bool clear;
        float want;
    };
    const Case cases[] = {
        {0.7f, 0.02f, 30, false, 0.2f},  // split at bin 2, clamped up
        {0.92f, 0.05f, 50, false, 0.2f},
        {0.85f, 0.08f, 70, false, 0.2f},
        {0.95f, 0.9f, 40, false, 0.7f},  // split at bin 58, clamped down
        {0.5f, 0.4f, 50, false, 26.0f / 64.0f},
        {0.9f, 0.9f, 50, false, 0.5f},   // one bin: no split, the start 32
        {0.7f, 0.02f, 30, true, 0.5f},   // nothing counted
        {0.7f, nan, 30, false, 0.2f},    // NaN counts in bin 0
    };
    for (const Case& c : cases) {
        SharedBuffer<float> prior(100, c.low);
        for (int64_t i = 0; i < c.highCells; ++i) prior[i] = c.high;
        const SharedBuffer<bool> transparent(100, c.clear);
        EXPECT_FLOAT_EQ(Segment::otsu(prior, transparent, 100), c.want) << c.high << " " << c.low;
    }
    // Transparent cells are not counted: only the high ones remain, one bin.
    SharedBuffer<float> prior(100, 0.02f);
    SharedBuffer<bool> transparent(100, true);
    for (int64_t i = 0; i < 30; ++i) {
        prior[i] = 0.7f;
        transparent[i] = false;
    }
    EXPECT_FLOAT_EQ(Segment::otsu(prior, transparent, 100), 0.5f);
}

TEST(SegmentClean, DropsSpecksAndFillsHoles) {
    // 40 x 25 = 1000 cells: components below 2 cells (or 12 % of the main one) go, holes
    // below 1.5 cells fill. Components are 8-connected, holes 4-connected.
    auto mask = drawnMask({
        "........................................",
        "........................................",
        "...........#........#...................", // specks
        "........................................",
        "....###########.........................",
        ".....##########.........................", // a notch open to the ground stays
        "....###.#######.........................", // a pin hole fills
        "....###########.........................",
        "....#####.#####.........................", // two holes meeting at a corner are
        "....####.######...........#####.........", // two holes of one cell: both fill
        "....#####..####...........#####.........", // a hole of two cells stays
        "....###########...........#####.........",
        "...............#..........#####.........", // a corner touch joins the main blob
        "........................................",
        "........................................",
        ".................................#####..", // as big, but its prior is too low
        ".................................#####..",
        ".................................#####..",
        ".................................#####..",
        "........................................",
        "....................##..................", // below 12 % of the main blob
        "....................##..................",
        "........................................",
        "........................................",
        "........................................",
    });
    SharedBuffer<float> prior(1000, 0.7f);
    for (int64_t y = 15; y < 19; ++y)
        for (int64_t x = 33; x < 38; ++x) prior[y * 40 + x] = 0.3f;
    ASSERT_TRUE(Segment::clean(*mask, prior, 40, 25));
    EXPECT_EQ(maskText(*mask, 40), maskText(*drawnMask({
                                               "........................................",
                                               "........................................",
                                               "........................................",
                                               "........................................",
                                               "....###########.........................",
                                               ".....##########.........................",
                                               "....###########.........................",
                                               "....###########.........................",
                                               "....###########.........................",
                                               "....###########...........#####.........",
                                               "....#####..####...........#####.........",
                                               "....###########...........#####.........",
                                               "...............#..........#####.........",
                                               "........................................",
                                               "........................................",
                                               "........................................",
                                               "........................................",
                                               "........................................",
                                               "........................................",
                                               "........................................",
                                               "........................................",
                                               "........................................",
                                               "........................................",
                                               "........................................",
                                               "........................................",
                                           }),
                                           40));
}

TEST(SegmentClean, RejectsTooLittleOrTooMuch) {
    const SharedBuffer<float> prior(1000, 0.5f);
    struct Case {
        int64_t trueCells;
        bool want;
    };
    // 0.3 % and 97 % of 1000 cells; a run of cells along the rows is one component.
    const Case cases[] = {{0, false}, {2, false}, {3, true}, {970, true}, {971, false}, {1000, false}};
    for (const Case& c : cases) {
        SharedBuffer<bool> mask(1000, false);
        for (int64_t i = 0; i < c.trueCells; ++i) mask[i] = true;
        EXPECT_EQ(Segment::clean(mask, prior, 40, 25), c.want) << c.trueCells;
    }
}

} // namespace vintor
