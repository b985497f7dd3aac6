// The one-click selections: object in a box, sky, focus area and smoothing.

#include "VintorEngine/Segment/Selecting.hpp"

#include "ProcessorCount.hpp"
#include "SegmentPictures.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace vintor {

namespace {

using segmentpictures::Disc;

// Two discs on one ground: the box holds only the left one.
const Disc leftDisc{70, 80, 35}, rightDisc{230, 80, 35};

// Each disc is drawn on its own full-size picture, then columns 150 to 299 of the second are
// copied over the first. The left disc ends near column 105 and the right one starts near 195, so
// the seam runs through plain ground and leaves no edge of its own.
Bitmap32 twoDiscs() {
    Bitmap32 b = segmentpictures::discPicture(300, 160, leftDisc, Px::rgb(230, 200, 40), Px::rgb(40, 60, 90));
    const Bitmap32 right = segmentpictures::discPicture(300, 160, rightDisc, Px::rgb(230, 200, 40), Px::rgb(40, 60, 90));
    for (int64_t y = 0; y < 160; ++y)
        for (int64_t x = 150; x < 300; ++x) b(x, y) = right(x, y);
    return b;
}

// A bright smooth sky over a dark grained ground that starts at row horizon.
Bitmap32 skyPicture(int64_t w, int64_t h, int64_t horizon, uint32_t sky) {
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const bool ground = y >= horizon;
            // The multiplication wraps in 32 bits and the shift keeps the top 6, giving 0 to 63
            // and so a grain of -32 to 31. It depends on x and y alone, so every run gets the same
            // picture.
            const int grain = ground ? int((uint32_t(x * 7919 ^ y * 104729) * 2654435761u) >> 26) - 32 : 0;
            // Blue can fall to 30 - 32 = -2, so the sums are clamped before they are packed.
            b(x, y) = ground ? Px::rgb(Px::clamp(60 + grain), Px::clamp(70 + grain), Px::clamp(30 + grain)) : sky;
        }
    return b;
}

} // namespace

TEST(SelectingObject, SearchAreaMargins) {
    struct Case {
        RectI box, want;
    };
    // The margin is 15 % of the longer side, added on all four sides. A 40 x 20 box would get 6
    // and is raised to 8; a 60 x 200 box gets 30, so x goes from 50 to 20 and the width from 60 to
    // 120.
    const Case cases[] = {
        {{10, 10, 100, 50}, {-5, -5, 130, 80}}, // margin 15
        {{0, 0, 40, 20}, {-8, -8, 56, 36}},     // the smallest margin, 8
        {{50, 50, 60, 200}, {20, 20, 120, 260}},
        {{10, 10, 0, 30}, {10, 10, 0, 30}}, // an empty box is searched as it is
    };
    for (const Case& c : cases) EXPECT_EQ(Selecting::objectArea(c.box).description(), c.want.description());
    CancelToken cancel;
    // A box without width gives no selection, even though the picture has discs in it.
    EXPECT_FALSE(Selecting::object(twoDiscs(), {10, 10, 0, 30}, cancel, nullptr));
}

TEST(SelectingObject, TakesWhatTheBoxHolds) {
    CancelToken cancel;
    const Bitmap32 picture = twoDiscs();
    std::vector<double> reports;
    const RectI box{25, 35, 90, 90};
    const auto sel = Selecting::object(picture, box, cancel, [&](double p) { reports.push_back(p); });
    ASSERT_TRUE(sel);
    // Overlap is measured against the ideal disc, so a few edge pixels may differ but a lost part
    // or a leak into the ground fails.
    EXPECT_GE(segmentpictures::iou(*sel, [](int64_t x, int64_t y) { return leftDisc.contains(x, y); }), 0.95);
    // Nothing outside the search area.
    const RectI area = Selecting::objectArea(box);
    for (int64_t y = 0; y < 160; ++y)
        for (int64_t x = 0; x < 300; ++x)
            if (!area.contains(x, y)) {
                // The mask has the size of the whole picture, not of the search area, so the index
                // uses the picture's width of 300.
                ASSERT_EQ(sel->a[y * 300 + x], 0) << x << "," << y;
            }
    ASSERT_FALSE(reports.empty());
    for (double p : reports) {
        EXPECT_GE(p, 0.0);
        EXPECT_LE(p, 1.0);
    }
    // The cut's fifths come first, scaled into 0-0.6.
    EXPECT_DOUBLE_EQ(reports[0], 0.6 * 0.2);
}

TEST(SelectingObject, PriorUsesTheUncutBox) {
    // A box past the left edge: the area is cut to the picture, the box is not.
    const Bitmap32 picture = twoDiscs();
    // The box covers columns -40 to 39 and rows 20 to 59. With margin 12 its area would start at
    // column -52; cut to the picture it is columns 0 to 51 and rows 8 to 71.
    const RectI box{-40, 20, 80, 40};
    const RectI area = Selecting::objectArea(box).intersect({0, 0, 300, 160});
    ASSERT_EQ(area.description(), RectI(0, 8, 52, 64).description()); // margin 12
    CancelToken cancel;
    // The 52 x 64 crop is well under the 512 limit, and the expectations below count on one cell
    // for each pixel.
    const auto small = Segment::reduce(Selecting::crop(picture, area), 512, cancel);
    const auto prior = Selecting::objectPrior(*small, area, box);
    ASSERT_EQ(int64_t(prior.size()), small->w * small->h);
    for (int64_t y = 0; y < small->h; ++y)
        for (int64_t x = 0; x < small->w; ++x) {
            // Cells count from the corner of the cut area at (0, 8), so 8 is added to y before
            // comparing with the box, while x needs no shift.
            const bool inside = x < 40 && y + 8 >= 20 && y + 8 < 60;
            EXPECT_EQ(prior[size_t(y * small->w + x)], inside ? 0.7f : 0.02f) << x << "," << y;
        }
}

TEST(SelectingObject, SameBytesWhateverTheThreads) {
    const Bitmap32 picture = twoDiscs();
    CancelToken cancel;
    std::vector<std::vector<uint8_t>> results;
    for (int processors : {1, 3, 8}) {
        testpictures::Processors pretend(processors);
        const auto sel = Selecting::object(picture, {25, 35, 90, 90}, cancel, nullptr);
        ASSERT_TRUE(sel);
        // The bytes are copied out because sel ends with each pass, and the comparison needs all
        // three results together.
        results.emplace_back(sel->a, sel->a + sel->count());
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    CancelToken stopped;
    stopped.cancel();
    // A token cancelled beforehand must throw; an empty answer would look like "nothing found".
    EXPECT_THROW(Selecting::object(picture, {25, 35, 90, 90}, stopped, nullptr), CancelledError);
}

// A prior maker answering too few or too many cells finds nothing rather than reading past them.
TEST(SelectingPrior, APriorOfTheWrongLengthFindsNothing) {
    CancelToken cancel;
    const Bitmap32 picture = twoDiscs();
    // The right length comes first as the control: it shows that this prior does lead to a
    // selection, so the other two fail because of their length alone.
    for (const int64_t extra : {int64_t(0), int64_t(-1), int64_t(1)}) {
        SCOPED_TRACE(extra);
        // High over the left half, where the left disc lies.
        const Selecting::PriorMaker prior = [extra](const Segment::Small& small) {
            // On a 300 x 160 grid the three lengths are 48000, 47999 and 48001. The loop below
            // checks both limits because the short vector ends one cell before the grid does.
            std::vector<float> cells(size_t(small.w * small.h + extra), 0.02f);
            for (int64_t i = 0; i < small.w * small.h && i < int64_t(cells.size()); ++i)
                if (i % small.w < small.w / 2) cells[size_t(i)] = 0.7f;
            return std::optional(cells);
        };
        const SelectionPtr found = Selecting::fromPrior(picture, {0, 0, 300, 160}, prior, cancel, nullptr, 512);
        EXPECT_EQ(bool(found), extra == 0);
    }
}

TEST(SelectingCrop, CopiesTheRectangle) {
    Bitmap32 b(5, 4);
    for (int64_t i = 0; i < 20; ++i) b.px[i] = uint32_t(i);
    const Bitmap32 c = Selecting::crop(b, {1, 2, 3, 2});
    // Each pixel holds its own index, y * 5 + x. The rectangle starts at column 1, row 2, hence 2
    // * 5 + 1 = 11, and its second row starts 5 later at 16.
    EXPECT_EQ(c.pixels(), (std::vector<uint32_t>{11, 12, 13, 16, 17, 18}));
}

TEST(SelectingSky, FindsTheSkyOrNothing) {
    CancelToken cancel;
    const auto sel = Selecting::sky(skyPicture(200, 120, 50, Px::rgb(120, 170, 235)), cancel, nullptr);
    ASSERT_TRUE(sel);
    EXPECT_GE(segmentpictures::iou(*sel, [](int64_t, int64_t y) { return y < 50; }), 0.95);
    // A dark top row, a busy one, too little sky.
    EXPECT_FALSE(Selecting::sky(skyPicture(200, 120, 50, Px::gray(40)), cancel, nullptr));
    // With the horizon at row 0 there is no sky row at all, and the grained ground reaches the top
    // edge.
    EXPECT_FALSE(Selecting::sky(skyPicture(200, 120, 0, Px::rgb(120, 170, 235)), cancel, nullptr));
    Bitmap32 busy = skyPicture(200, 120, 50, Px::rgb(120, 170, 235));
    // Every second pixel of the top row turns black while the sky below stays as it was, so only
    // the unrest in that row can rule the sky out.
    for (int64_t x = 0; x < 200; x += 2) busy(x, 0) = Px::gray(0);
    EXPECT_FALSE(Selecting::skyPrior(*Segment::reduce(busy, 512, cancel)));
    // One row of 120 is about 0.8 % of the picture.
    const auto low = skyPicture(200, 120, 1, Px::rgb(120, 170, 235)); // one row: below 3 %
    EXPECT_FALSE(Selecting::skyPrior(*Segment::reduce(low, 512, cancel)));
}

TEST(SelectingFocus, NothingSharp) {
    CancelToken cancel;
    Bitmap32 flat(120, 90);
    flat.fill(Px::rgb(100, 140, 60));
    EXPECT_FALSE(Selecting::focus(flat, 50, cancel, nullptr));
    const Bitmap32 small = segmentpictures::discPicture(7, 30, {3, 15, 2}, Px::gray(255), Px::gray(0));
    EXPECT_FALSE(Selecting::focus(small, 50, cancel, nullptr)); // narrower than 8 cells
}

TEST(SelectingFocus, RangeSetsTheShareOfSharpCells) {
    CancelToken cancel;
    // Sharp grain on the left, soft on the right.
    Bitmap32 b(160, 120);
    for (int64_t y = 0; y < 120; ++y)
        for (int64_t x = 0; x < 160; ++x) {
            // The top 7 bits give 0 to 127, so the grain runs from -64 to 63. On the right,
            // division by 16 leaves -4 to 3: the same pattern, but nearly flat.
            const int grain = int((uint32_t(x * 73856093 ^ y * 19349663) * 2654435761u) >> 25) - 64;
            b(x, y) = Px::gray(Px::clamp(128 + (x < 80 ? grain : grain / 16)));
        }
    const auto small = Segment::reduce(b, 400, cancel);
    // Starting from 0 with a strict comparison means that even range 0 must mark some cells as
    // sharp, and each wider range must mark more than the one before.
    double last = 0;
    for (double range : {0.0, 50.0, 100.0}) {
        const auto prior = Selecting::focusPrior(*small, range);
        ASSERT_TRUE(prior);
        int64_t high = 0;
        for (float v : *prior) {
            // The prior holds just two values, so they are compared exactly and the high ones can
            // simply be counted.
            EXPECT_TRUE(v == 0.85f || v == 0.08f);
            high += v == 0.85f ? 1 : 0;
        }
        const double share = double(high) / double(prior->size());
        EXPECT_GT(share, last);
        last = share;
    }
    EXPECT_TRUE(Selecting::focus(b, 50, cancel, nullptr));
}

TEST(SelectingSmooth, RoundsFillsAndDrops) {
    // An empty selection has nothing to smooth and gives no result rather than an empty mask.
    EXPECT_FALSE(Selecting::smooth(Selection(40, 40), 5));
    // The square fills columns and rows 15 to 44. The hole and the spike are both one pixel thick,
    // far thinner than the radius of 5, so smoothing has to fill the one and drop the other.
    Selection s(60, 60);
    for (int64_t y = 15; y < 45; ++y)
        for (int64_t x = 15; x < 45; ++x) s.a[y * 60 + x] = 255;
    s.a[30 * 60 + 30] = 0;                                   // a pin hole
    for (int64_t x = 45; x < 55; ++x) s.a[30 * 60 + x] = 255; // a thin spike
    const auto out = Selecting::smooth(s, 5);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->at(30, 30), 255);
    EXPECT_EQ(out->at(50, 30), 0);
    EXPECT_LT(out->at(15, 15), 128); // the corner rounds off
    EXPECT_EQ(out->at(30, 20), 255);
    bool between = false;
    // Row 30 crosses the square's left edge at column 15. Some value there must lie strictly
    // between 0 and 255, which shows that the edge comes out soft.
    for (int64_t x = 10; x < 20; ++x) between |= out->at(x, 30) > 0 && out->at(x, 30) < 255;
    EXPECT_TRUE(between);
    // A radius that is no length smooths as little as radius 0 does.
    const auto least = Selecting::smooth(s, 0);
    ASSERT_TRUE(least);
    // NaN makes every ordered comparison false, so a plain check for r < 0 would let it through;
    // it has to end up at the least radius as well.
    for (double r : {-3.0, std::numeric_limits<double>::quiet_NaN()}) {
        const auto odd = Selecting::smooth(s, r);
        ASSERT_TRUE(odd) << r;
        EXPECT_EQ(std::vector<uint8_t>(odd->a, odd->a + odd->count()),
                  std::vector<uint8_t>(least->a, least->a + least->count()))
            << r;
    }
}

} // namespace vintor
