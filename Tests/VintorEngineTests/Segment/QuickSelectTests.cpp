// The quick selection engine: its study of a picture and the strokes on it.

#include "VintorEngine/Segment/QuickSelect.hpp"

#include "VintorPlatform/Processors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace vintor {

namespace {

using Stroke = std::vector<QuickSelect::Point>;

// Colours are packed with alpha in the top byte, then red, green and blue, the order qsPhoto
// builds below.
constexpr uint32_t qsBackground = 0xFF3060A0u, qsSquare = 0xFFE0C020u;

// A flat yellow square (x 60..139, y 40..109) on a flat blue ground.
Bitmap32 qsSquarePicture(int64_t w = 200, int64_t h = 150) {
    // At the default 200 x 150 the square is centred, with 60 pixels of ground left and right and
    // 40 above and below. Another size keeps the square at the same coordinates, so it is no
    // longer centred and a small picture cuts it off.
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) b(x, y) = (x >= 60 && x < 140 && y >= 40 && y < 110) ? qsSquare : qsBackground;
    return b;
}

// A positive margin grows the square on each side and a negative one shrinks it: -2 accepts x
// 62..137 and y 42..107, while 2 accepts x 58..141 and y 38..111. Using both leaves a narrow band
// along the edge unjudged.
bool qsInSquare(int64_t x, int64_t y, int64_t margin) {
    return x >= 60 - margin && x < 140 + margin && y >= 40 - margin && y < 110 + margin;
}

// Photo-like: gradients, two discs of other colours and a little hashed grain.
Bitmap32 qsPhoto(int64_t w, int64_t h) {
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // The products are 64-bit and the casts keep their low 32 bits, so the wrap is well
            // defined and the grain depends on the coordinates alone. Two pictures of the same
            // size are therefore identical.
            uint32_t hash = uint32_t(x * 73856093) ^ uint32_t(y * 19349663);
            hash = (hash ^ (hash >> 13)) * 0x5bd1e995u;
            // The top four hash bits give 0..15, so the grain runs from -8 to 7.
            const int grain = int(hash >> 28) - 8;
            int r = int(40 + 150 * x / w) + grain, g = int(60 + 120 * y / h) + grain, bl = 150 + grain;
            const double dx = double(x) - 0.3 * double(w), dy = double(y) - 0.4 * double(h);
            // The limit is a squared radius: 0.04 w² is a disc of radius 0.2 w, so 80 pixels in a
            // 400-pixel-wide picture. The commas put all three channel assignments under the one
            // if.
            if (dx * dx + dy * dy < 0.04 * double(w * w)) r = 220 + grain, g = 40 + grain, bl = 30;
            const double ex = double(x) - 0.75 * double(w), ey = double(y) - 0.6 * double(h);
            if (ex * ex + ey * ey < 0.02 * double(w * w)) r = 20, g = 200 + grain, bl = 60 + grain;
            // The clamp comes before the shifts because a negative channel or one above 255 would
            // spill into the bits of its neighbours.
            b(x, y) = 0xFF000000u | uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 |
                      uint32_t(std::clamp(bl, 0, 255));
        }
    return b;
}

// A null selection becomes an empty vector, so results can be compared bytewise without a null
// test. Two nulls compare equal, and a null differs from a selection that has pixels.
std::vector<uint8_t> qsBytes(const SelectionPtr& s) {
    return s ? std::vector<uint8_t>(s->a, s->a + s->count()) : std::vector<uint8_t>{};
}

// Flags hold one byte per region and a non-zero byte marks a seed, so this counts regions, not
// pixels.
int64_t qsSeedCount(const QuickSelect::Flags& flags) {
    int64_t count = 0;
    for (uint8_t f : flags) count += f ? 1 : 0;
    return count;
}

} // namespace

// One zero side is enough: 7 x 0 must report W as 0 too, not 7. The scale factors stay at 1 and
// the per-region arrays are empty, so strokes have to return before they look up a label.
TEST(QuickSelectBuild, APictureWithoutPixelsGivesTheEmptyEngine) {
    for (auto [w, h] : {std::pair<int64_t, int64_t>{0, 0}, {7, 0}, {0, 5}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        const QuickSelect e(Bitmap32(w, h));
        EXPECT_EQ(e.W, 0);
        EXPECT_EQ(e.H, 0);
        EXPECT_EQ(e.n, 0);
        EXPECT_EQ(e.kx, 1.0);
        EXPECT_EQ(e.ky, 1.0);
        EXPECT_EQ(e.full->count, 0);
        EXPECT_EQ(e.mix->count, 0);
        EXPECT_TRUE(e.pair.empty() && e.hop.empty() && e.fx0.empty());
        // Every stroke leaves the selection as it was.
        const Stroke click{{0, 0}};
        // Adding to no selection still yields an object, here one with no pixels. Only subtract
        // answers null with null.
        const SelectionPtr fresh = e.add(nullptr, click, 10);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->count(), 0);
        const SelectionPtr old = Select::all(4, 4);
        // This compares pointers: the caller gets the very same selection back, not an equal copy.
        EXPECT_EQ(e.add(old, click, 10), old);
        EXPECT_EQ(e.subtract(old, click, 10), old);
        EXPECT_EQ(e.subtract(nullptr, click, 10), nullptr);
        EXPECT_FALSE(e.seeds(click, 10));
    }
}

TEST(QuickSelectBuild, AFlatPictureHasNoEdges) {
    Bitmap32 flat(90, 60);
    flat.fill(0xFF808080u);
    const QuickSelect e(flat);
    // More than one region is needed, or the loops over hop and pair below could pass with nothing
    // to compare.
    ASSERT_GT(e.n, 1);
    EXPECT_EQ(e.kx, 1.0);
    // 255 in mix is the value for no edge at all, so a flat picture must hold it at each pixel.
    for (int64_t i = 0; i < e.mix->count; ++i) ASSERT_EQ((*e.mix)[i], 255) << "pixel " << i;
    for (float hop : e.hop) ASSERT_FLOAT_EQ(hop, 0.05f);
    // With no colour contrast to weigh it down, the cost between two neighbouring regions is just
    // the length of their shared border in the region graph.
    for (size_t k = 0; k < e.pair.size(); ++k) ASSERT_FLOAT_EQ(e.pair[k], e.g->len[k]);
    // Worked at full size: every picture pixel keeps its working label.
    for (int64_t i = 0; i < e.full->count; ++i) ASSERT_EQ(int32_t((*e.full)[i]), (*e.lab)[i]);
}

TEST(QuickSelectBuild, ALargePictureIsWorkedSmallAndLabelledWhole) {
    // 2000 pixels worked at a width of 1280 give a scale of 2000 / 1280 = 1.5625, hence the bound
    // of 1.5 below.
    const QuickSelect e(qsPhoto(2000, 900));
    EXPECT_EQ(e.w, 1280);
    EXPECT_GT(e.kx, 1.5);
    EXPECT_EQ(e.full->count, 2000 * 900);
    // The full-size labels index the per-region arrays, so a label of n or more would read past
    // their ends.
    for (int64_t i = 0; i < e.full->count; ++i) ASSERT_LT(int64_t((*e.full)[i]), e.n);
    // Every region's box holds all its picture pixels.
    for (int64_t y = 0; y < e.H; y += 7)
        for (int64_t x = 0; x < e.W; x += 5) {
            // The box arrays are indexed by region and half open: fx0 and fy0 belong to the box,
            // fx1 and fy1 do not. The steps of 7 and 5 sample the picture to keep the test quick.
            const size_t r = (*e.full)[y * e.W + x];
            ASSERT_TRUE(x >= e.fx0[r] && x < e.fx1[r] && y >= e.fy0[r] && y < e.fy1[r]) << x << ", " << y;
        }
}

TEST(QuickSelectBuild, SameMapsAndStrokesAtAnyThreadCount) {
    const Bitmap32 picture = qsPhoto(1500, 700);
    const Stroke stroke{{300, 250}, {480, 300}, {700, 280}};
    const SelectionPtr old = Select::ellipse(1500, 700, 900, 300, 400, 300, true);
    std::vector<uint16_t> full;
    std::vector<uint8_t> mix, added, taken;
    std::vector<float> pair, hop;
    for (int procs : {1, 2, 8}) {
        SCOPED_TRACE(testing::Message() << procs << " processors");
        // The count is set before the engine is built, so the study of the picture runs under it
        // as well as the strokes.
        platform::setActiveProcessorCountForTesting(procs);
        const QuickSelect e(picture);
        const std::vector<uint16_t> f(e.full->p, e.full->p + e.full->count);
        const std::vector<uint8_t> m(e.mix->p, e.mix->p + e.mix->count);
        const std::vector<uint8_t> a = qsBytes(e.add(old, stroke, 40));
        const std::vector<uint8_t> s = qsBytes(e.subtract(old, stroke, 40));
        // The single-processor run supplies the reference that the runs with 2 and 8 processors
        // must match exactly, floats included.
        if (procs == 1) {
            full = f, mix = m, added = a, taken = s, pair = e.pair, hop = e.hop;
            continue;
        }
        EXPECT_TRUE(f == full);
        EXPECT_TRUE(m == mix);
        EXPECT_TRUE(e.pair == pair);
        EXPECT_TRUE(e.hop == hop);
        EXPECT_TRUE(a == added);
        EXPECT_TRUE(s == taken);
    }
    // The loop checks with EXPECT, which does not return on a mismatch, so this call is still
    // reached and the count of 8 does not carry over into later tests.
    platform::setActiveProcessorCountForTesting(0);
}

TEST(QuickSelectStroke, AStrokeInsideAFlatSquareSelectsTheSquare) {
    const QuickSelect e(qsSquarePicture());
    // Both strokes stay inside the square with their brush: a radius of 10 around (70, 50) reaches
    // just to x 60 and y 40, and around (130, 100) just to x 140 and y 110.
    for (const Stroke& stroke : {Stroke{{100, 75}}, Stroke{{70, 50}, {130, 100}}}) {
        SCOPED_TRACE(stroke.size());
        const SelectionPtr s = e.add(nullptr, stroke, 10);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->w, 200);
        for (int64_t y = 0; y < 150; ++y)
            for (int64_t x = 0; x < 200; ++x) {
                // Pixels within two of the border meet neither condition and are not checked,
                // because the edge may be soft or slightly shifted there.
                if (qsInSquare(x, y, -2)) {
                    ASSERT_EQ(s->at(x, y), 255) << x << ", " << y;
                } else if (!qsInSquare(x, y, 2)) {
                    ASSERT_EQ(s->at(x, y), 0) << x << ", " << y;
                }
            }
        // Taking the same stroke away leaves nothing.
        EXPECT_EQ(e.subtract(s, stroke, 10), nullptr);
    }
}

TEST(QuickSelectStroke, AClickSeedsTheRegionUnderItAndWhatTheDiscCovers) {
    const QuickSelect e(qsPhoto(400, 300));
    // Picture coordinates are used directly as working ones, cut to whole cells, so (123.4, 87.9)
    // reads cell (123, 87). This holds only while the picture is worked at full size.
    const auto at = [&](double x, double y) { return size_t((*e.lab)[int64_t(y) * e.w + int64_t(x)]); };
    // A tiny brush covers too little of any region: only the one under the point.
    for (double radius : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), 0.5}) {
        SCOPED_TRACE(radius);
        const auto seeds = e.seeds({{123.4, 87.9}}, radius);
        ASSERT_TRUE(seeds);
        EXPECT_EQ(qsSeedCount(*seeds), 1);
        EXPECT_TRUE((*seeds)[at(123.4, 87.9)]);
    }
    // A 60-pixel disc seeds every region it covers by half or more, and more than one.
    const auto wide = e.seeds({{200, 150}}, 30);
    ASSERT_TRUE(wide);
    EXPECT_GT(qsSeedCount(*wide), 1);
    EXPECT_TRUE((*wide)[at(200, 150)]);
    // Counts by brute force how many cells of each seeded region have their centre within the
    // disc, independently of how the engine measures coverage.
    for (int64_t r = 0; r < e.n; ++r) {
        if (!(*wide)[size_t(r)]) continue;
        // A seed other than the centre's has most of its cells within the disc.
        int64_t inside = 0;
        for (int64_t y = 0; y < e.h; ++y)
            for (int64_t x = 0; x < e.w; ++x)
                if ((*e.lab)[y * e.w + x] == r && std::hypot(x + 0.5 - 200, y + 0.5 - 150) <= 30) ++inside;
        // The region under the click is seeded whatever share of it the disc covers, so the half
        // rule cannot be asked of it.
        if (size_t(r) != at(200, 150)) {
            // Doubling the count avoids a division that would round: a region of 25 cells needs 13
            // inside, not 12.
            EXPECT_GE(inside * 2, e.g->size[size_t(r)]) << "region " << r;
        }
    }
    // A huge brush is limited, yet still seeds everything.
    const auto all = e.seeds({{200, 150}}, 1e30);
    ASSERT_TRUE(all);
    EXPECT_EQ(qsSeedCount(*all), e.n);
}

TEST(QuickSelectStroke, StrokesOffThePictureSeedNothing) {
    const QuickSelect e(qsSquarePicture());
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const SelectionPtr old = Select::rect(200, 150, {10, 10, 30, 30});
    // In turn: no points, a point far outside, a segment beyond the 32-bit range, points that each
    // have one non-finite coordinate, and a segment so long that its squared length overflows a
    // double to infinity.
    for (const Stroke& stroke : {Stroke{}, Stroke{{-5000, -5000}}, Stroke{{1e12, 70}, {1e12, 90}},
                                 Stroke{{nan, 50}, {60, inf}}, Stroke{{-1e300, 1e300}, {1e300, 1e300}}}) {
        SCOPED_TRACE(stroke.size());
        EXPECT_FALSE(e.seeds(stroke, 10));
        EXPECT_EQ(e.add(old, stroke, 10), old);
        // Without an old selection the answer is an empty selection of the picture's size, not
        // null, so a caller can use it directly.
        const SelectionPtr fresh = e.add(nullptr, stroke, 10);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->w, 200);
        EXPECT_TRUE(fresh->isEmpty());
        EXPECT_EQ(e.subtract(old, stroke, 10), old);
    }
}

TEST(QuickSelectStroke, AddingNeverLowersAndSubtractingNeverRaises) {
    const QuickSelect e(qsPhoto(420, 300));
    // The antialiased ellipse and the feathered rectangle bring partial values between 0 and 255.
    // A result that replaced old pixels instead of combining with them would break the order
    // there.
    const std::vector<SelectionPtr> olds = {Select::ellipse(420, 300, 60, 40, 200, 160, true),
                                            Select::rect(420, 300, {250, 100, 120, 150}),
                                            Select::feather(Select::rect(420, 300, {0, 0, 420, 150}), 6)};
    const std::vector<Stroke> strokes = {{{126, 120}}, {{300, 180}, {330, 200}, {360, 190}}, {{10, 290}, {410, 10}}};
    for (size_t o = 0; o < olds.size(); ++o)
        for (size_t s = 0; s < strokes.size(); ++s) {
            SCOPED_TRACE(testing::Message() << "selection " << o << ", stroke " << s);
            const Selection& old = *olds[o];
            const SelectionPtr added = e.add(olds[o], strokes[s], 16);
            ASSERT_TRUE(added);
            for (int64_t i = 0; i < old.count(); ++i) ASSERT_GE(added->a[i], old.a[i]) << "pixel " << i;
            const SelectionPtr taken = e.subtract(olds[o], strokes[s], 16);
            // Null means nothing is left, which cannot exceed the old selection, and there are no
            // bytes to compare.
            if (!taken) continue;
            for (int64_t i = 0; i < old.count(); ++i) ASSERT_LE(taken->a[i], old.a[i]) << "pixel " << i;
        }
}

TEST(QuickSelectStroke, SubtractingWithoutASelectionGivesNone) {
    const QuickSelect e(qsSquarePicture());
    const Stroke stroke{{100, 75}};
    EXPECT_EQ(e.subtract(nullptr, stroke, 10), nullptr);
    // An existing selection with nothing selected counts like no selection: the answer is null,
    // not an empty object.
    EXPECT_EQ(e.subtract(std::make_shared<Selection>(200, 150), stroke, 10), nullptr);
    // Everything seeded and taken away: nothing stays.
    EXPECT_EQ(e.subtract(Select::all(200, 150), stroke, 1e9), nullptr);
}

TEST(QuickSelectStroke, AnOldSelectionOfAnotherSizeKeepsItsOverlap) {
    const QuickSelect e(qsSquarePicture());
    // The old selection is narrower and taller than the picture, so both cropping and padding are
    // exercised. Aligned at the top left, rows 150..299 drop out while (10, 149), in the last
    // picture row, survives. (50, 20) lies inside the old canvas but outside its rectangle and
    // outside the square, so it stays 0.
    const SelectionPtr old = Select::rect(80, 300, {0, 0, 30, 300});
    const SelectionPtr s = e.add(old, {{100, 75}}, 10);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->w, 200);
    ASSERT_EQ(s->h, 150);
    EXPECT_EQ(s->at(10, 149), 255);
    EXPECT_EQ(s->at(100, 75), 255);
    EXPECT_EQ(s->at(50, 20), 0);
}

TEST(QuickSelectStroke, AFailedCutLeavesNoResult) {
    QuickSelect e(qsSquarePicture());
    const SelectionPtr old = Select::rect(200, 150, {0, 0, 40, 40});
    // Each fault throws from the hook that the flow solver calls before a pass, so the failure
    // strikes in the middle of the work rather than at its start.
    struct Fault {
        const char* name;
        std::function<void(int64_t)> pass;
    };
    for (const Fault& fault : {Fault{"out of memory", [](int64_t) { throw std::bad_alloc(); }},
                               Fault{"a solver error", [](int64_t) { throw std::runtime_error("stopped"); }}}) {
        SCOPED_TRACE(fault.name);
        int solves = 0;
        // The hook captures solves and fault by reference, and both end with the loop body. It
        // must be replaced or cleared before the engine solves again after that.
        e.beforeSolve = [&](Segment::MaxFlow& flow) {
            ++solves;
            flow.beforePass = fault.pass;
        };
        EXPECT_ANY_THROW(e.add(old, {{100, 75}}, 10));
        EXPECT_ANY_THROW(e.subtract(Select::all(200, 150), {{100, 75}}, 10));
        // One solve for add and one for subtract show that both calls reached the solver and that
        // the exceptions came from there.
        EXPECT_EQ(solves, 2);
        // The old selection is never written.
        EXPECT_EQ(old->at(100, 75), 0);
        EXPECT_EQ(old->at(20, 20), 255);
    }
    // With the hook gone the same call succeeds, so a failed cut leaves nothing behind in the
    // engine that spoils the next one.
    e.beforeSolve = nullptr;
    EXPECT_EQ(e.add(old, {{100, 75}}, 10)->at(100, 75), 255);
}

// An engine keeps what the last update of a stroke worked out: every update, whatever came
// before it on the same engine, must equal a fresh engine's answer.
TEST(QuickSelectStroke, AnUpdateEqualsAFreshEnginesWhateverCameBefore) {
    const Bitmap32 picture = qsPhoto(600, 400);
    const SelectionPtr ellipse = Select::ellipse(600, 400, 250, 150, 300, 200, true);
    // The ellipse and a corner the strokes never reach: the same cut, another old selection.
    const SelectionPtr withCorner =
        Select::combine(ellipse, Select::rect(600, 400, {540, 10, 50, 40}), SelectMode::add);
    const SelectionPtr small = Select::rect(300, 200, {0, 0, 200, 120});
    Stroke along;
    // Nine points from (60, 80) to (500, 320). With the radius of 24 used below, the brush stays
    // clear of the extra corner, which starts at x 540.
    for (int k = 0; k <= 8; ++k) along.emplace_back(60 + 55 * k, 80 + 30 * k);
    struct Step {
        const char* what;
        SelectionPtr old;
        size_t points; // the first points of along; 0: along backwards
        bool subtracting;
    };
    // The order matters because each step meets what the step before it left in the kept engine: a
    // growing stroke, another old selection, a switch from add to subtract, a reversed stroke, a
    // smaller selection and finally a stroke shorter than the last.
    const std::vector<Step> steps = {
        {"new, 1 point", nullptr, 1, false},      {"new, 2 points", nullptr, 2, false},
        {"new, 5 points", nullptr, 5, false},     {"new, 9 points", nullptr, 9, false},
        {"add, 3 points", ellipse, 3, false},     {"add, 6 points", ellipse, 6, false},
        {"subtract, 6 points", ellipse, 6, true}, {"subtract, 9 points", ellipse, 9, true},
        {"subtract from more", withCorner, 9, true}, {"add to more", withCorner, 9, false},
        {"add, backwards", ellipse, 0, false},    {"add to a smaller selection", small, 4, false},
        {"add to it again", small, 7, false},     {"new, 9 points again", nullptr, 9, false},
        {"new, 3 points", nullptr, 3, false},
    };
    const QuickSelect kept(picture);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const Stroke stroke = step.points ? Stroke(along.begin(), along.begin() + long(step.points))
                                          : Stroke(along.rbegin(), along.rend());
        // A new engine for each step has no earlier stroke to reuse, which makes it the reference
        // for the kept one.
        const QuickSelect fresh(picture);
        const SelectionPtr expected =
            step.subtracting ? fresh.subtract(step.old, stroke, 24) : fresh.add(step.old, stroke, 24);
        const SelectionPtr got = step.subtracting ? kept.subtract(step.old, stroke, 24) : kept.add(step.old, stroke, 24);
        // The byte comparison below turns null into an empty vector, so agreement on null is
        // checked separately first.
        ASSERT_EQ(bool(got), bool(expected));
        EXPECT_TRUE(qsBytes(got) == qsBytes(expected));
    }
}

TEST(QuickSelectSamples, SpreadTakesTheFarthestColoursFirst) {
    const QuickSelect e(qsPhoto(300, 200));
    // No candidates and no wanted samples both give an empty list rather than a failure.
    EXPECT_TRUE(e.spread({}, 5).empty());
    EXPECT_TRUE(e.spread({0, 1}, 0).empty());
    std::vector<int32_t> every;
    for (int64_t r = 0; r < e.n; ++r) every.push_back(int32_t(r));
    const auto samples = e.spread(every, 6);
    ASSERT_FALSE(samples.empty());
    // The six asked for are an upper limit: sampling may end early once no remaining colour is far
    // enough from those taken.
    ASSERT_LE(samples.size(), 6u);
    // The first is the largest region's colour.
    size_t largest = 0;
    // The strict comparison keeps the lowest region number when sizes tie, so the expected first
    // sample is well defined.
    for (size_t r = 1; r < size_t(e.n); ++r)
        if (e.g->size[r] > e.g->size[largest]) largest = r;
    EXPECT_TRUE(samples[0] == e.g->lab[largest]);
    // Each sample lies at least 2 from the ones before it.
    for (size_t i = 1; i < samples.size(); ++i)
        EXPECT_GE(QuickSelect::nearest(samples[i], {samples.begin(), samples.begin() + long(i)}), 2.0f);
    // The result is the plain distance, not its square: (3, 4) is 5 from the origin and about 27.3
    // from (30, 0), so the smaller, 5, is returned.
    EXPECT_FLOAT_EQ(QuickSelect::nearest({3, 4, 0, 0}, {{0, 0, 0, 0}, {30, 0, 0, 0}}), 5.0f);
}

} // namespace vintor
