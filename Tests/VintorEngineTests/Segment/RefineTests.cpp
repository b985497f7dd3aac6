// Edge refinement: the entry points, the tile work and the plane routines under it.

#include "VintorEngine/Segment/Refine.hpp"
#include "VintorEngine/Pixels/Raster.hpp"
#include "VintorEngine/Segment/RefineParts.hpp"

#include "../Support/ProcessorCount.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace vintor {

namespace {

using testpictures::Processors;

// Opaque colours with alpha in the top byte. They differ strongly in red and blue, so matting can
// tell the two sides apart clearly.
constexpr uint32_t red = 0xffe02020, blue = 0xff2040d0;

// A disc of the first colour on the second, centred.
Bitmap32 discPicture(int64_t w, int64_t h, double radius, uint32_t inside, uint32_t outside) {
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Distances are taken from pixel centres, hence the 0.5. With even sides the disc's
            // centre falls between pixels and the disc is symmetric.
            const double dx = double(x) + 0.5 - double(w) / 2, dy = double(y) + 0.5 - double(h) / 2;
            b(x, y) = std::hypot(dx, dy) < radius ? inside : outside;
        }
    return b;
}

// A hard mask: an ellipse with a wobbling edge, plus a few random rectangles.
std::vector<uint8_t> roughMask(int64_t w, int64_t h, uint32_t seed) {
    std::vector<uint8_t> m(size_t(w * h), 0);
    std::mt19937 rng(seed);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Dividing by 0.3 of each side makes the unwobbled edge lie at length 1, an ellipse
            // that reaches 30 percent of the width and height from the centre.
            const double dx = (double(x) - double(w) / 2) / (double(w) * 0.3);
            const double dy = (double(y) - double(h) / 2) / (double(h) * 0.3);
            const double a = std::atan2(dy, dx);
            // The sine moves the edge between 0.88 and 1.12 in seven waves around the ellipse, so
            // it runs at many angles and has both hollows and bulges.
            m[size_t(y * w + x)] = std::hypot(dx, dy) < 1 + 0.12 * std::sin(7 * a) ? 255 : 0;
        }
    // Both ends of these ranges are included: a rectangle starts inside the picture and has sides
    // of 1 to 12.
    std::uniform_int_distribution<int64_t> px(0, w - 1), py(0, h - 1), side(1, 12);
    for (int k = 0; k < 6; ++k) {
        const int64_t x0 = px(rng), y0 = py(rng), rw = side(rng), rh = side(rng);
        // Even rectangles clear and odd ones fill, so the mask gets holes as well as islands. A
        // later rectangle overwrites an earlier one where they overlap.
        const uint8_t v = k % 2 ? 255 : 0;
        // Only the far ends need the cut at the border, since the starting corner is drawn from
        // inside the picture.
        for (int64_t y = y0; y < std::min(h, y0 + rh); ++y)
            for (int64_t x = x0; x < std::min(w, x0 + rw); ++x) m[size_t(y * w + x)] = v;
    }
    return m;
}

// A textured picture with some fully transparent pixels.
Bitmap32 texturedPicture(int64_t w, int64_t h) {
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t r = uint32_t((x * 7 + y * 3) % 256), g = uint32_t((x * x + y) % 256);
            const uint32_t bl = uint32_t((x ^ y) & 0xff);
            // Diagonals where x + y is a multiple of 37, from (0, 0) on, are fully transparent but
            // keep their colour channels, which gives dropClear something to act on.
            const uint32_t a = (x + y) % 37 == 0 ? 0 : 255;
            b(x, y) = a << 24 | r << 16 | g << 8 | bl;
        }
    return b;
}

// Runs the core on a mask of the picture's own size with a token that is never cancelled. The
// output starts at zero because refineCore leaves it untouched for a mask with nothing selected.
std::vector<uint8_t> runCore(const Bitmap32& picture, const std::vector<uint8_t>& mask, double radius, double smooth,
                             bool dropClear = false, const Segment::Progress& progress = nullptr) {
    std::vector<uint8_t> out(mask.size(), 0);
    Segment::refineCore(picture, mask.data(), radius, smooth, dropClear, CancelToken(), progress, out.data());
    return out;
}

std::vector<uint8_t> bytesOf(const Selection& s) { return std::vector<uint8_t>(s.a, s.a + s.count()); }

} // namespace

TEST(SegmentRefine, EmptyPictureAndEmptyMask) {
    // A zero width is enough to make the picture empty. The result still takes its size from the
    // picture, 0 x 7, not from the 5 x 5 selection.
    const Bitmap32 none(0, 7);
    auto sel = Segment::refine(none, Selection(5, 5), 4, 0.5, CancelToken());
    EXPECT_EQ(sel->w, 0);
    EXPECT_EQ(sel->h, 7);

    // Nothing of 128 or more: refine gives all zero, refineCore leaves its output alone.
    const Bitmap32 picture = texturedPicture(90, 70);
    // 127 is the highest value that still counts as outside.
    std::vector<uint8_t> mask(90 * 70, 127);
    Selection weak(90, 70, mask.data());
    auto refined = Segment::refine(picture, weak, 10, 0.5, CancelToken());
    EXPECT_TRUE(std::all_of(refined->a, refined->a + refined->count(), [](uint8_t v) { return v == 0; }));
    // 77 is neither of the values a finished refinement would give here, so any write by
    // refineCore shows.
    std::vector<uint8_t> out(mask.size(), 77);
    Segment::refineCore(picture, mask.data(), 10, 0.5, true, CancelToken(), nullptr, out.data());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 77; }));
}

TEST(SegmentRefine, EverythingSelectedBecomesFull) {
    const Bitmap32 picture = texturedPicture(150, 90);
    std::vector<uint8_t> mask(150 * 90);
    // The values run through 128..255 and start again, so each pixel counts as selected and there
    // is no edge anywhere to refine.
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = uint8_t(128 + i % 128);
    for (bool dropClear : {false, true}) {
        auto out = runCore(picture, mask, 8, 0.5, dropClear);
        for (int64_t i = 0; i < picture.count(); ++i) {
            // With dropClear a fully transparent pixel becomes 0 even deep inside the selection.
            // Without it transparency makes no difference.
            const bool clear = dropClear && (picture.px[i] >> 24) == 0;
            ASSERT_EQ(out[size_t(i)], clear ? 0 : 255) << "pixel " << i << " dropClear " << dropClear;
        }
    }
}

// Without smoothing and matting a mask of only 0 and 255 keeps its every byte.
TEST(SegmentRefine, HardMaskUnchangedWithoutRadiusOrSmoothing) {
    const Bitmap32 picture = texturedPicture(300, 260);
    const auto mask = roughMask(300, 260, 5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double radius, smooth;
    };
    // Negative and NaN arguments count as 0, and so do a radius under 0.5 and a smoothing under
    // 0.01, which is why 0.49 and 0.005 belong here.
    for (Case c : {Case{0, 0}, Case{-3, 0}, Case{nan, 0}, Case{0.49, 0.005}, Case{-INFINITY, nan}}) {
        EXPECT_TRUE(runCore(picture, mask, c.radius, c.smooth) == mask) << "radius " << c.radius << " smooth " << c.smooth;
    }
    // Smoothing alone does change it, so the cases above are not empty.
    EXPECT_FALSE(runCore(picture, mask, 0, 1) == mask);
}

TEST(SegmentRefine, OutOfRangeArgumentsClamp) {
    const Bitmap32 picture = discPicture(700, 560, 200, red, blue);
    auto mask = roughMask(700, 560, 9);
    // Radii above 250 are cut to 250. The next check shows that 200 and 250 still differ on this
    // picture, so the equality does not come from a radius that has stopped mattering.
    EXPECT_TRUE(runCore(picture, mask, 300, 0.5) == runCore(picture, mask, 250, 0.5));
    EXPECT_FALSE(runCore(picture, mask, 200, 0.5) == runCore(picture, mask, 250, 0.5));
    EXPECT_TRUE(runCore(picture, mask, 6, 5) == runCore(picture, mask, 6, 1));
    EXPECT_FALSE(runCore(picture, mask, 6, 0.5) == runCore(picture, mask, 6, 1));
    // 0.009 falls below the smoothing threshold of 0.01 and gives the same bytes as none.
    EXPECT_TRUE(runCore(picture, mask, 6, 0.009) == runCore(picture, mask, 6, 0));
    EXPECT_TRUE(runCore(picture, mask, 6, std::numeric_limits<double>::quiet_NaN()) == runCore(picture, mask, 6, 0));
}

TEST(SegmentRefine, GuidedWindowRoundsHalfToEven) {
    struct Case {
        double r;
        int64_t rg;
    };
    // The cases fit an eighth of the radius: 12 gives 1.5 and 20 gives 2.5, both 2, while 28 gives
    // 3.5 and 36 gives 4.5, both 4. From 0.5 on the result is at least 1, below that it is 0, and
    // 250 shows the upper limit of 4.
    for (Case c : {Case{0, 0}, Case{0.49, 0}, Case{0.5, 1}, Case{12, 2}, Case{20, 2}, Case{28, 4}, Case{36, 4},
                   Case{250, 4}})
        EXPECT_EQ(Segment::guidedRadius(c.r), c.rg) << c.r;
}

// A mask rising 25.5 a pixel is redrawn as a one-pixel ramp at its 127.5 crossing.
TEST(SegmentRefine, RampBecomesOnePixelStep) {
    const int64_t w = 60, h = 40;
    const Bitmap32 picture = texturedPicture(w, h);
    std::vector<uint8_t> mask(size_t(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            mask[size_t(y * w + x)] = uint8_t(std::lround(std::clamp(25.5 * double(x - 20), 0.0, 255.0)));
    // Radius and smoothing are 0, so only the redrawing of the edge acts. The mask holds 102 at x
    // 24, 128 at x 25 (127.5 rounded up) and 153 at x 26, which puts the crossing just before the
    // centre of column 25.
    const auto out = runCore(picture, mask, 0, 0);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint8_t v = out[size_t(y * w + x)];
            if (x < 25)
                ASSERT_EQ(v, 0) << x << "," << y;
            else if (x > 25)
                ASSERT_EQ(v, 255) << x << "," << y;
            else // 128 at a slope of 25.5: (0.5 / 25.5 + 0.5) of 255
                ASSERT_NEAR(v, 132.5, 0.6) << x << "," << y;
        }
}

// Colour matting pulls a selection drawn too wide back to where the colours change.
TEST(SegmentRefine, EdgeFollowsTheColours) {
    const int64_t w = 240, h = 240;
    // The colours change at radius 60 while the mask drawn below reaches 66, so a ring of blue six
    // pixels wide is wrongly selected.
    const Bitmap32 picture = discPicture(w, h, 60, red, blue);
    auto wide = std::make_shared<Selection>(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const double d = std::hypot(double(x) + 0.5 - 120, double(y) + 0.5 - 120);
            wide->a[y * w + x] = d < 66 ? 255 : 0;
        }
    auto refined = Segment::refine(picture, *wide, 12, 0.3, CancelToken());
    int inner = 0, between = 0, checked = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const double d = std::hypot(double(x) + 0.5 - 120, double(y) + 0.5 - 120);
            const uint8_t v = refined->a[y * w + x];
            if (d < 55) inner += v == 255;
            // The band from 62 to 65 lies in the wrongly selected ring, clear of both the colour
            // edge and the mask's own edge. Its pixels should fall below a quarter of full.
            if (d > 62 && d < 65) {
                ++checked;
                between += v < 64;
            }
            if (d < 55) {
                ASSERT_EQ(v, 255) << x << "," << y;
            }
            // The mask ends at 66 and the radius is 12, so the edge work reaches to about 78 and
            // everything past 80 must stay clear.
            if (d > 80) {
                ASSERT_EQ(v, 0) << x << "," << y;
            }
        }
    EXPECT_GT(inner, 0);
    // The band covers roughly 1,200 pixels. This bound makes sure the nine-tenths rule below is
    // judged on a real sample and not on an empty one.
    EXPECT_GT(checked, 100);
    EXPECT_GE(between, checked * 9 / 10) << "blue ring kept in the selection";
}

// The border of the picture is never an edge.
TEST(SegmentRefine, SelectionTouchingTheBorderStaysFull) {
    const int64_t w = 400, h = 300;
    const Bitmap32 picture = discPicture(w, h, 90, red, blue);
    auto left = testpictures::covering(w, h, RectI{0, 0, 200, 300}, 255);
    // The three radii cover no matting, matting in small tiles and matting in the larger tiles
    // used above 48.
    for (double radius : {0.0, 12.0, 60.0}) {
        auto refined = Segment::refine(picture, *left, radius, 0.5, CancelToken());
        for (int64_t y = 0; y < h; ++y) {
            // A distance measured to the picture's border as if it were an outline would fade
            // these columns, so the first must stay full and the last clear.
            ASSERT_EQ(refined->a[y * w], 255) << "row " << y << " radius " << radius;
            ASSERT_EQ(refined->a[y * w + w - 1], 0) << "row " << y << " radius " << radius;
        }
        // Only columns up to 99 are checked: the selection ends at x 200, and even a radius of 60
        // leaves them beyond the reach of that real edge.
        for (int64_t x = 0; x < 100; ++x) {
            ASSERT_EQ(refined->a[x], 255) << "top, column " << x;
            ASSERT_EQ(refined->a[(h - 1) * w + x], 255) << "bottom, column " << x;
        }
    }
}

TEST(SegmentRefine, OtherSizedSelectionAlignsTopLeft) {
    const int64_t w = 260, h = 200;
    const Bitmap32 picture = texturedPicture(w, h);
    const auto mask = roughMask(w + 40, h + 30, 3);
    Selection bigger(w + 40, h + 30, mask.data());
    std::vector<uint8_t> cut(size_t(w * h));
    // Each row is read with the larger mask's own stride of w + 40, and its last 40 bytes are
    // dropped. The 30 extra rows are never read.
    for (int64_t y = 0; y < h; ++y)
        std::copy_n(mask.begin() + y * (w + 40), w, cut.begin() + y * w);
    EXPECT_TRUE(bytesOf(*Segment::refine(picture, bigger, 5, 0.4, CancelToken())) == runCore(picture, cut, 5, 0.4));

    // The vector given here dies at the end of the statement while smaller.a is read below, so
    // this relies on Selection holding its own copy of the bytes.
    Selection smaller(w - 60, h - 50, roughMask(w - 60, h - 50, 4).data());
    std::vector<uint8_t> padded(size_t(w * h), 0);
    // Pixels right of and below the smaller selection stay 0, so its cut-off sides turn into real
    // edges inside the picture.
    for (int64_t y = 0; y < h - 50; ++y)
        std::copy_n(smaller.a + y * (w - 60), w - 60, padded.begin() + y * w);
    EXPECT_TRUE(bytesOf(*Segment::refine(picture, smaller, 5, 0.4, CancelToken())) == runCore(picture, padded, 5, 0.4));
}

// Progress comes once per 16 finished tiles; the tile size shows in how many tiles there are.
TEST(SegmentRefine, ProgressBandsAndTileSize) {
    struct Case {
        int64_t w, h;
        double radius;
        std::vector<double> calls;
    };
    // A report carries the share of tiles done: 16 of 20 is 0.8, and 32 tiles report at 16 and 32,
    // so 0.5 and 1.0. Pictures with 8 or 12 tiles never reach a full band and report nothing.
    const std::vector<Case> cases = {
        {640, 512, 10, {0.8}},        // 5 x 4 tiles of 128
        {1024, 512, 10, {0.5, 1.0}},  // 8 x 4
        {1024, 512, 48, {0.5, 1.0}},  // still 128 at radius 48
        {1024, 512, 48.5, {}},        // 4 x 2 tiles of 256
        {1024, 1024, 60, {1.0}},      // 4 x 4
        {500, 380, 10, {}},           // 4 x 3
    };
    for (int procs : {1, 4}) {
        Processors p(procs);
        for (const Case& c : cases) {
            const Bitmap32 picture = texturedPicture(c.w, c.h);
            const auto mask = roughMask(c.w, c.h, 1);
            // Worker threads may call the progress function at the same time, so pushing to the
            // shared vector needs the lock.
            std::mutex lock;
            std::vector<double> calls;
            runCore(picture, mask, c.radius, 0.3, false, [&](double v) {
                std::lock_guard<std::mutex> hold(lock);
                calls.push_back(v);
            });
            // Two bands may report in either order when several workers run. Sorting leaves only
            // the values to compare.
            std::sort(calls.begin(), calls.end());
            EXPECT_EQ(calls, c.calls) << c.w << " x " << c.h << " radius " << c.radius << ", " << procs
                                      << " processors";
        }
    }
}

TEST(SegmentRefine, CancellingThrows) {
    const Bitmap32 picture = texturedPicture(1024, 512);
    const auto mask = roughMask(1024, 512, 2);
    Selection sel(1024, 512, mask.data());
    CancelToken cancelled;
    // A token cancelled before the call must stop both entry points with the exception, not with a
    // partly written result returned as if complete.
    cancelled.cancel();
    EXPECT_THROW(Segment::refine(picture, sel, 10, 0.5, cancelled), CancelledError);
    std::vector<uint8_t> out(mask.size());
    EXPECT_THROW(Segment::refineCore(picture, mask.data(), 10, 0.5, false, cancelled, nullptr, out.data()),
                 CancelledError);

    // Cancelled from the first progress report, midway through the tiles.
    for (int procs : {1, 3}) {
        Processors p(procs);
        CancelToken token;
        std::atomic<int> calls{0};
        // The picture has 8 x 4 = 32 tiles, so the first report comes after 16 and about half the
        // work is still open when the token is cancelled.
        EXPECT_THROW(Segment::refineCore(picture, mask.data(), 10, 0.5, false, token,
                                         [&](double) {
                                             ++calls;
                                             token.cancel();
                                         },
                                         out.data()),
                     CancelledError);
        // Workers already busy with a tile may still finish it after the cancel, so the bound on
        // reports grows with the number of processors.
        EXPECT_LT(calls.load(), 2 + procs) << "tiles kept starting after the cancel";
    }
}

TEST(SegmentRefine, SameBytesWhateverTheProcessorCount) {
    const Bitmap32 picture = texturedPicture(900, 700);
    const auto mask = roughMask(900, 700, 11);
    struct Case {
        double radius, smooth;
        bool dropClear;
    };
    // The cases take different paths: a plain matte, a small radius with full smoothing and
    // dropClear, the larger tiles, and smoothing without matting.
    for (Case c : {Case{12, 0.3, false}, Case{3, 1, true}, Case{60, 0.5, true}, Case{0, 0.7, false}}) {
        std::vector<uint8_t> first;
        for (int procs : {1, 2, 7}) {
            Processors p(procs);
            auto out = runCore(picture, mask, c.radius, c.smooth, c.dropClear);
            // The run with one processor comes first and becomes the reference for 2 and 7.
            if (first.empty())
                first = out;
            else
                EXPECT_TRUE(out == first) << "radius " << c.radius << ", " << procs << " processors";
        }
    }
}

// A tile whose source region holds no outside pixel comes out full, or clear at the
// transparent pixels with dropClear, even where the mask is only just selected.
TEST(SegmentRefineParts, TileWithNothingOutsideIsFull) {
    const int64_t w = 300, h = 200;
    const Bitmap32 picture = texturedPicture(w, h);
    // All values are at or above 128, so the tile finds nothing outside although the mask is
    // uneven. Copying the mask instead of filling would show up as 200 or 128 in the output.
    std::vector<uint8_t> mask(size_t(w * h), 200);
    for (size_t i = 0; i < mask.size(); i += 7) mask[i] = 128;
    for (bool dropClear : {false, true})
        for (bool matte : {false, true}) {
            // The 9 marks bytes the tile did not write, so anything spilled outside its rectangle
            // shows.
            std::vector<uint8_t> out(mask.size(), 9);
            Segment::RefineJob job;
            job.img = &picture;
            job.src = mask.data();
            job.o = out.data();
            job.rg = matte ? 2 : 0;
            // The guided filter averages twice with radius rg, so a pixel depends on others up to
            // 2 x rg away and the tile needs that much more padding.
            job.gpad = 2 * job.rg;
            job.bandR = 3;
            job.boxes = {1, 2};
            // The padding comes to 3 + 3 + 4 + 2 = 12 with matting and 8 without. A 12-pixel
            // border around the tile still ends inside this picture on the left, right and bottom,
            // and is cut only at the top.
            job.spad = 3 + job.bandR + job.gpad + 2;
            job.matte = matte;
            // One-cell colour planes are enough here, since the expected bytes are the same with
            // and without matting and so do not depend on the colours.
            job.mF = std::make_shared<SharedBuffer<Segment::Vec4>>(1, Segment::Vec4{1, 0, 0, 1});
            job.mB = std::make_shared<SharedBuffer<Segment::Vec4>>(1, Segment::Vec4{0, 0, 1, 1});
            job.dropClear = dropClear;
            Segment::RefineScratch scratch;
            // The tile is given by its first column and row and by ends that are not included: x
            // 128..255 and y 0..127.
            Segment::refineTile(job, 128, 0, 256, 128, scratch);
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w; ++x) {
                    const bool inTile = x >= 128 && x < 256 && y < 128;
                    const bool clear = dropClear && (picture(x, y) >> 24) == 0;
                    ASSERT_EQ(out[size_t(y * w + x)], !inTile ? 9 : clear ? 0 : 255)
                        << x << "," << y << " matte " << matte << " dropClear " << dropClear;
                }
        }
}

// The plane routines

TEST(SegmentRefineParts, DistanceTransformMatchesBruteForce) {
    std::mt19937 rng(17);
    Segment::RefineScratch scratch;
    for (auto [w, h] : std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {1, 9}, {11, 1}, {7, 5}, {13, 17}, {31, 8}}) {
        // Density 0 covers a plane without any site, where each distance has to stay infinite
        // instead of turning into a large number or NaN.
        for (double density : {0.0, 0.03, 0.3, 0.9}) {
            std::bernoulli_distribution site(density);
            std::vector<float> plane(size_t(w * h));
            for (float& v : plane) v = site(rng) ? 0.0f : Raster::infinity;
            std::vector<float> want(plane.size());
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w; ++x) {
                    float best = Raster::infinity;
                    // Searches all sites for each cell. The results are squared distances, small
                    // whole numbers that a float holds exactly, which is why the planes can be
                    // compared with == below.
                    for (int64_t v = 0; v < h; ++v)
                        for (int64_t u = 0; u < w; ++u)
                            if (plane[size_t(v * w + u)] == 0)
                                best = std::min(best, float((x - u) * (x - u) + (y - v) * (y - v)));
                    want[size_t(y * w + x)] = best;
                }
            // The transform works in place: the plane goes in as 0 at sites and infinity elsewhere
            // and comes out as squared distances.
            Segment::edt(plane.data(), w, h, scratch);
            EXPECT_TRUE(plane == want) << w << " x " << h << " density " << density;
        }
    }
}

TEST(SegmentRefineParts, BoxMeanCutsWindowsAtTheEdge) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> value(0, 1);
    // The odd shapes matter: on the 3 x 11 plane a radius of 4 makes a window of 9, wider than the
    // plane itself, and the single cell has to come out as its own mean.
    for (auto [w, h, r] : std::vector<std::tuple<int64_t, int64_t, int64_t>>{{9, 7, 2}, {3, 11, 4}, {1, 1, 1}, {20, 2, 1}}) {
        std::vector<float> plane(size_t(w * h)), temp(plane.size()), sums(static_cast<size_t>(w));
        for (float& v : plane) v = value(rng);
        // The filter overwrites the plane, so the expected means need a copy of the input.
        const auto original = plane;
        Segment::boxMean(plane.data(), w, h, r, temp.data(), sums.data());
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                double sum = 0;
                int count = 0;
                // The window is clipped to the plane and the sum divided by the cells really
                // inside: with radius 2 a corner averages 9 cells, not 25. Dividing by the full
                // window would darken the edges.
                for (int64_t v = std::max<int64_t>(0, y - r); v <= std::min(h - 1, y + r); ++v)
                    for (int64_t u = std::max<int64_t>(0, x - r); u <= std::min(w - 1, x + r); ++u, ++count)
                        sum += original[size_t(v * w + u)];
                ASSERT_NEAR(plane[size_t(y * w + x)], sum / count, 1e-5) << x << "," << y << " in " << w << " x " << h;
            }
    }
}

TEST(SegmentRefineParts, BoxBlurReplicatesEdges) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> value(0, 255);
    const int64_t w = 12, h = 9;
    std::vector<float> plane(size_t(w * h)), temp(plane.size()), sums(static_cast<size_t>(w));
    for (float& v : plane) v = value(rng);
    auto want = plane;
    // The radii run one after the other, each on the result of the one before, so the reference
    // below updates want once per radius.
    const std::vector<int64_t> radii{1, 3};
    for (int64_t r : radii) {
        std::vector<double> rows(plane.size());
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                double s = 0;
                // An index past the border is moved to the nearest cell, so the edge value counts
                // repeatedly: with radius 1 the first cell is (2 x first + second) / 3. The
                // divisor is always the full window, unlike in boxMean.
                for (int64_t k = -r; k <= r; ++k) s += want[size_t(y * w + std::clamp<int64_t>(x + k, 0, w - 1))];
                rows[size_t(y * w + x)] = s / double(2 * r + 1);
            }
        // The column pass reads the finished row means. Keeping them in a separate plane of
        // doubles stops it from reading cells it has already replaced.
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                double s = 0;
                for (int64_t k = -r; k <= r; ++k) s += rows[size_t(std::clamp<int64_t>(y + k, 0, h - 1) * w + x)];
                want[size_t(y * w + x)] = float(s / double(2 * r + 1));
            }
    }
    Segment::boxBlur(plane.data(), w, h, radii, temp.data(), sums.data());
    for (size_t i = 0; i < plane.size(); ++i) ASSERT_NEAR(plane[i], want[i], 1e-3) << i;
}

TEST(SegmentRefineParts, GuidedFilter) {
    const int64_t w = 23, h = 17, r = 2;
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> value(0, 1);
    std::vector<float> p(size_t(w * h)), q(p.size()), temp(p.size()), sums(static_cast<size_t>(w));
    for (float& v : p) v = value(rng);
    Segment::RefineScratch scratch;

    // A flat guide: the alpha box-meaned twice.
    for (Segment::Vec4 flat : {Segment::Vec4{0, 0, 0, 0}, Segment::Vec4{0.3f, 0.6f, 0.2f, 1}}) {
        std::vector<Segment::Vec4> guide(p.size(), flat);
        Segment::guided(guide.data(), p.data(), q.data(), w, h, r, 0.0002f, scratch);
        auto twice = p;
        Segment::boxMean(twice.data(), w, h, r, temp.data(), sums.data());
        Segment::boxMean(twice.data(), w, h, r, temp.data(), sums.data());
        for (size_t i = 0; i < q.size(); ++i) ASSERT_NEAR(q[i], twice[i], 2e-4) << i;
    }

    // An alpha that steps with the guide keeps its step; a flat guide would blur it.
    std::vector<Segment::Vec4> guide(p.size());
    // The guide and the alpha change together between columns 10 and 11, so the alpha is a linear
    // function of the guide and can be reproduced almost exactly.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const bool right = x >= 11;
            guide[size_t(y * w + x)] = right ? Segment::Vec4{0.9f, 0.1f, 0.1f, 1} : Segment::Vec4{0.1f, 0.2f, 0.8f, 1};
            p[size_t(y * w + x)] = right ? 1.0f : 0.0f;
        }
    Segment::guided(guide.data(), p.data(), q.data(), w, h, r, 0.0002f, scratch);
    for (int64_t y = 0; y < h; ++y) {
        // Two plain box means of radius 2 would leave 0.4 in column 10 and 0.6 in column 11, far
        // from these bounds.
        EXPECT_LT(q[size_t(y * w + 10)], 0.05f) << y;
        EXPECT_GT(q[size_t(y * w + 11)], 0.95f) << y;
    }

    // Noisy guide and alpha: never outside 0-1.
    for (auto& g : guide) g = {value(rng), value(rng), value(rng), 1};
    for (float& v : p) v = value(rng) < 0.5f ? 0.0f : 1.0f;
    Segment::guided(guide.data(), p.data(), q.data(), w, h, 4, 0.0002f, scratch);
    for (float v : q) ASSERT_TRUE(v >= 0 && v <= 1) << v;
}

TEST(SegmentRefineParts, PushPullFills) {
    using Vec4 = Segment::Vec4;
    {
        // A single cell has no coarser level to take a colour from, so it keeps its own even at
        // weight 0.
        SharedBuffer<Vec4> c(1, Vec4{0.25f, 0.5f, 0.75f, 1});
        SharedBuffer<float> wt(1, 0.0f);
        Segment::pushPull(c, wt, 1, 1);
        EXPECT_EQ(c[0], (Vec4{0.25f, 0.5f, 0.75f, 1}));
    }
    {
        // With no weight anywhere there is no colour to spread. The ones stored in the cells carry
        // no weight and must be cleared, not averaged.
        SharedBuffer<Vec4> c(35, Vec4{1, 1, 1, 1});
        SharedBuffer<float> wt(35, 0.0f);
        Segment::pushPull(c, wt, 7, 5);
        for (int64_t i = 0; i < 35; ++i) EXPECT_EQ(c[i], (Vec4{0, 0, 0, 0})) << i;
    }
    for (auto [w, h] : std::vector<std::pair<int64_t, int64_t>>{{1, 19}, {19, 1}, {13, 9}}) {
        const Vec4 sample{0.2f, 0.4f, 0.6f, 0.8f};
        SharedBuffer<Vec4> c(w * h, Vec4{});
        SharedBuffer<float> wt(w * h, 0.0f);
        // One weighted cell in the middle: on 13 x 9 it is index 58, column 6 of row 4. Its colour
        // has to reach all cells undiluted, which works only if each coarser level divides by the
        // weight it gathered.
        c[w * h / 2] = sample;
        wt[w * h / 2] = 1;
        Segment::pushPull(c, wt, w, h);
        for (int64_t i = 0; i < w * h; ++i)
            for (size_t l = 0; l < 4; ++l) ASSERT_NEAR(c[i][l], sample[l], 1e-6) << w << " x " << h << " cell " << i;
    }
    {
        // Two samples at the ends of a row: kept exactly, a smooth passage between.
        const int64_t w = 16;
        SharedBuffer<Vec4> c(w, Vec4{});
        SharedBuffer<float> wt(w, 0.0f);
        c[0] = {1, 0, 0, 1};
        c[w - 1] = {0, 0, 1, 1};
        wt[0] = wt[w - 1] = 1;
        Segment::pushPull(c, wt, w, 1);
        EXPECT_EQ(c[0], (Vec4{1, 0, 0, 1}));
        EXPECT_EQ(c[w - 1], (Vec4{0, 0, 1, 1}));
        // Going right, red may only fall and blue may only rise, apart from rounding. Since both
        // samples have red + blue = 1, any weighted mix of them keeps that sum.
        for (int64_t i = 1; i < w; ++i) {
            EXPECT_LE(c[i][0], c[i - 1][0] + 1e-6f) << i;
            EXPECT_GE(c[i][2], c[i - 1][2] - 1e-6f) << i;
            EXPECT_NEAR(c[i][0] + c[i][2], 1, 1e-5) << i;
        }
    }
    {
        // A half-weight cell ends halfway between its own colour and the one pushed down to it:
        // the 1 x 1 level holds (0 + 0.5 x 1) / 1.5.
        SharedBuffer<Vec4> c(2, Vec4{});
        SharedBuffer<float> wt(2, 1.0f);
        c[1] = {1, 1, 1, 1};
        wt[1] = 0.5f;
        Segment::pushPull(c, wt, 2, 1);
        EXPECT_EQ(c[0], (Vec4{0, 0, 0, 0}));
        // The cell keeps half of its own 1 and takes half of the 1/3 from the level above, about
        // 0.667, while the full-weight cell beside it stays as it was.
        for (size_t l = 0; l < 4; ++l) EXPECT_NEAR(c[1][l], 0.5 + 0.5 / 3, 1e-6) << l;
    }
}

TEST(SegmentRefineParts, ParLocalWorkersAndScratch) {
    for (int procs : {1, 3, 8}) {
        Processors p(procs);
        // The counts lie below, between and above the processor counts, and include no work at
        // all.
        for (int64_t count : {0, 2, 5, 40}) {
            std::atomic<int> made{0};
            std::mutex lock;
            // A multiset keeps duplicates, so an item run twice fails the comparison just as a
            // missing one does.
            std::multiset<int64_t> seen;
            Segment::parLocal(
                count, CancelToken(),
                [&] {
                    ++made;
                    return 0;
                },
                [&](int64_t i, int& local) {
                    ++local;
                    std::lock_guard<std::mutex> hold(lock);
                    seen.insert(i);
                });
            // Each worker makes its local once, and no more workers start than there are items: 2
            // items on 8 processors make 2 locals, and no items make none.
            EXPECT_EQ(made.load(), std::min<int64_t>(procs, count)) << procs << " processors, count " << count;
            std::multiset<int64_t> want;
            for (int64_t i = 0; i < count; ++i) want.insert(i);
            EXPECT_EQ(seen, want) << procs << " processors, count " << count;
        }
    }
    CancelToken cancelled;
    cancelled.cancel();
    int made = 0;
    // The token is checked even when there is nothing to do, and before any local is made.
    EXPECT_THROW(Segment::parLocal(0, cancelled, [&] { return ++made; }, [](int64_t, int&) {}), CancelledError);
    EXPECT_EQ(made, 0);

    Segment::RefineScratch scratch;
    float* small = scratch.f(0, 10);
    // A slot gets at least 64 floats however few are asked for, so small requests that grow a
    // little need no new buffer.
    EXPECT_EQ(scratch.fCapacity(0), 64);
    for (int k = 0; k < 64; ++k) small[k] = float(k + 1);
    float* again = scratch.f(0, 50);
    // 50 still fits in 64, so the same buffer comes back with its contents. A caller cannot expect
    // zeros from a reused slot.
    EXPECT_EQ(again, small);
    EXPECT_EQ(again[49], 50.0f);
    // 100 exceeds 64, so the slot gets a new zeroed buffer of exactly that size and the old values
    // are not carried over. The pointers small and again must not be used after this.
    float* bigger = scratch.f(0, 100);
    EXPECT_EQ(scratch.fCapacity(0), 100);
    EXPECT_TRUE(std::all_of(bigger, bigger + 100, [](float v) { return v == 0; }));
    // Slots grow separately, and one never asked for holds nothing.
    EXPECT_EQ(scratch.fCapacity(1), 0);
}

} // namespace vintor
