#include "../Support/FilterContexts.hpp"
#include "VintorEngine/Filters/OtherKernels.hpp"
#include "VintorEngine/Filters/SquareExtremes.hpp"

#include "TestPictures.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <random>
#include <vector>

using namespace vintor;

namespace {

using Lanes4 = std::array<uint32_t, 4>;

Lanes4 sqxPremultiplied(uint32_t p) {
    const uint32_t a = p >> 24;
    return {(p & 0xFF) * a, ((p >> 8) & 0xFF) * a, ((p >> 16) & 0xFF) * a, 255 * a};
}

uint32_t sqxStraight(const Lanes4& q) {
    if (q[3] < 255) return 0;
    const uint32_t a = q[3] / 255;
    uint32_t out = a << 24;
    for (int k = 0; k < 3; ++k) out |= std::min<uint32_t>(255, (q[k] + a / 2) / a) << (8 * k);
    return out;
}

Lanes4 sqxCombine(const Lanes4& a, const Lanes4& b, bool isMax) {
    Lanes4 c;
    for (int k = 0; k < 4; ++k) c[k] = isMax ? std::max(a[k], b[k]) : std::min(a[k], b[k]);
    return c;
}

// Every pixel's square scanned pixel by pixel.
std::vector<uint32_t> sqxSquareScan(const Bitmap32& b, int64_t r, bool isMax) {
    std::vector<uint32_t> out(size_t(b.count()));
    for (int64_t y = 0; y < b.h; ++y)
        for (int64_t x = 0; x < b.w; ++x) {
            Lanes4 q = sqxPremultiplied(b(x, y));
            for (int64_t yy = std::max<int64_t>(0, y - r); yy <= std::min(b.h - 1, y + r); ++yy)
                for (int64_t xx = std::max<int64_t>(0, x - r); xx <= std::min(b.w - 1, x + r); ++xx)
                    q = sqxCombine(q, sqxPremultiplied(b(xx, yy)), isMax);
            out[size_t(y * b.w + x)] = sqxStraight(q);
        }
    return out;
}

// The same square as a scan along each row and then along each column of
// the row results, which keeps the large radii quick.
std::vector<uint32_t> sqxLineScans(const Bitmap32& b, int64_t r, bool isMax) {
    const int64_t w = b.w, h = b.h;
    std::vector<Lanes4> across(size_t(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            Lanes4 q = sqxPremultiplied(b(x, y));
            for (int64_t xx = std::max<int64_t>(0, x - r); xx <= std::min(w - 1, x + r); ++xx)
                q = sqxCombine(q, sqxPremultiplied(b(xx, y)), isMax);
            across[size_t(y * w + x)] = q;
        }
    std::vector<uint32_t> out(size_t(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            Lanes4 q = across[size_t(y * w + x)];
            for (int64_t yy = std::max<int64_t>(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
                q = sqxCombine(q, across[size_t(yy * w + x)], isMax);
            out[size_t(y * w + x)] = sqxStraight(q);
        }
    return out;
}

// The plane-by-plane form: premultiply to a plane, morph, and back.
std::vector<uint32_t> sqxThroughMorph(const Bitmap32& b, int64_t r, bool isMax) {
    const int64_t w = b.w, h = b.h;
    Filters::Buf<Filters::UShort4> plane(w * h);
    for (int64_t i = 0; i < w * h; ++i) {
        const Lanes4 q = sqxPremultiplied(b.px[i]);
        plane.p[i] = {uint16_t(q[0]), uint16_t(q[1]), uint16_t(q[2]), uint16_t(q[3])};
    }
    FilterContext context = TestSupport::quietContext();
    Filters::morph(plane, w, h, r, isMax, context, 0, 0);
    std::vector<uint32_t> out(size_t(w * h));
    for (int64_t i = 0; i < w * h; ++i) {
        const Filters::UShort4 q = plane.p[i];
        out[size_t(i)] = sqxStraight({q.b, q.g, q.r, q.a});
    }
    return out;
}

std::vector<uint32_t> sqxRun(const Bitmap32& b, int64_t r, bool isMax, Filters::ExtremeLanes lanes) {
    FilterContext context = TestSupport::quietContext();
    return Filters::squareExtreme(b, r, isMax, context, 0, 0, lanes)->pixels();
}

std::vector<Filters::ExtremeLanes> sqxAvailableLanes() {
    std::vector<Filters::ExtremeLanes> all;
    for (auto lanes : {Filters::ExtremeLanes::sse2, Filters::ExtremeLanes::avx2, Filters::ExtremeLanes::widest})
        if (Filters::extremeLanesAvailable(lanes)) all.push_back(lanes);
    return all;
}

Bitmap32 sqxPicture(int64_t w, int64_t h, uint32_t seed, bool opaque) {
    Bitmap32 b = testpictures::randomPicture(w, h, seed);
    if (opaque)
        for (int64_t i = 0; i < b.count(); ++i) b.px[i] |= 0xFF000000u;
    return b;
}

// An opaque picture with count pixels (at random places) of random alpha
// below 255, so some parts are all opaque and others are not.
Bitmap32 sqxMostlyOpaque(int64_t w, int64_t h, uint32_t seed, int64_t count) {
    Bitmap32 b = sqxPicture(w, h, seed, true);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int64_t> at(0, b.count() - 1);
    std::uniform_int_distribution<uint32_t> alpha(0, 254);
    for (int64_t k = 0; k < count; ++k) {
        uint32_t& p = b.px[at(rng)];
        p = (p & 0x00FFFFFFu) | alpha(rng) << 24;
    }
    return b;
}

const char* sqxName(Filters::ExtremeLanes lanes) {
    return lanes == Filters::ExtremeLanes::sse2 ? "sse2" : lanes == Filters::ExtremeLanes::avx2 ? "avx2" : "widest";
}

} // namespace

TEST(SquareExtremes, EachVectorCopyMatchesTheLineScansOnRandomPictures) {
    std::mt19937 rng(20261219);
    std::uniform_int_distribution<int64_t> width(1, 300), height(1, 200), radius(0, 20);
    struct Case {
        int64_t w, h, r;
    };
    std::vector<Case> cases = {{1, 1, 0},   {1, 1, 3},   {1, 200, 4}, {300, 1, 7},  {2, 3, 1},
                               {300, 200, 20}, {257, 129, 5}, {255, 117, 5}, {300, 200, 0}, {7, 5, 20}};
    for (int i = 0; i < 40; ++i) cases.push_back({width(rng), height(rng), radius(rng)});
    uint32_t seed = 1;
    for (const Case& c : cases)
        for (bool opaque : {false, true}) {
            const Bitmap32 picture = sqxPicture(c.w, c.h, seed++, opaque);
            for (bool isMax : {true, false}) {
                const std::vector<uint32_t> want = sqxLineScans(picture, c.r, isMax);
                for (auto lanes : sqxAvailableLanes()) {
                    SCOPED_TRACE(testing::Message() << sqxName(lanes) << " " << c.w << " x " << c.h << " r " << c.r
                                                    << (opaque ? " opaque" : " mixed") << (isMax ? " max" : " min"));
                    ASSERT_EQ(sqxRun(picture, c.r, isMax, lanes), want);
                }
            }
        }
}

TEST(SquareExtremes, MatchesTheSquareScanAndThePlaneForm) {
    for (auto [w, h, r] : {std::array<int64_t, 3>{13, 9, 2}, {40, 31, 6}, {64, 70, 11}, {5, 90, 3}}) {
        const Bitmap32 picture = sqxPicture(w, h, uint32_t(w * h + r), false);
        for (bool isMax : {true, false}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << " r " << r << (isMax ? " max" : " min"));
            const std::vector<uint32_t> scan = sqxSquareScan(picture, r, isMax);
            EXPECT_EQ(sqxThroughMorph(picture, r, isMax), scan);
            for (auto lanes : sqxAvailableLanes()) EXPECT_EQ(sqxRun(picture, r, isMax, lanes), scan) << sqxName(lanes);
        }
    }
}

// The line scans' result on 1, 3 and 8 threads through every lane width.
void sqxSameEverywhere(const Bitmap32& picture, int64_t r, bool isMax) {
    const std::vector<uint32_t> want = sqxThroughMorph(picture, r, isMax);
    for (int threads : {1, 3, 8})
        for (auto lanes : sqxAvailableLanes()) {
            tbb::task_arena arena(threads);
            std::vector<uint32_t> got;
            arena.execute([&] { got = sqxRun(picture, r, isMax, lanes); });
            ASSERT_EQ(got, want) << threads << " threads, " << sqxName(lanes);
        }
}

TEST(SquareExtremes, SameAtEveryThreadCountAndAcrossManyTiles) {
    // Several tiles across and strips down at a small and a large radius.
    const Bitmap32 picture = sqxPicture(1100, 700, 77, false);
    for (int64_t r : {5, 37})
        for (bool isMax : {true, false}) {
            SCOPED_TRACE(testing::Message() << "r " << r << (isMax ? " max" : " min"));
            sqxSameEverywhere(picture, r, isMax);
        }
}

TEST(SquareExtremes, LargeOpaquePicturesMatchThePlaneForm) {
    // Four megapixels in many pieces: a width of a whole number of vectors
    // keeps every row's start aligned alike, the odd one does not. The small
    // windows go down four result rows at a time.
    for (auto [w, h] : {std::pair<int64_t, int64_t>{2048, 2051}, {2053, 2047}}) {
        const Bitmap32 picture = sqxPicture(w, h, uint32_t(w), true);
        for (int64_t r : {1, 2, 5, 6, 7})
            for (bool isMax : {true, false}) {
                const std::vector<uint32_t> want = sqxThroughMorph(picture, r, isMax);
                for (auto lanes : sqxAvailableLanes())
                    ASSERT_EQ(sqxRun(picture, r, isMax, lanes), want)
                        << w << " x " << h << " r " << r << (isMax ? " max " : " min ") << sqxName(lanes);
            }
    }
}

TEST(SquareExtremes, EdgeCases) {
    for (auto lanes : sqxAvailableLanes()) {
        SCOPED_TRACE(sqxName(lanes));
        // A radius beyond the picture, up to one far beyond any size: every
        // pixel the extreme of the whole picture.
        const Bitmap32 small = sqxPicture(9, 4, 5, false);
        for (int64_t r : {int64_t(9), int64_t(50), int64_t(1) << 40})
            for (bool isMax : {true, false}) {
                const std::vector<uint32_t> got = sqxRun(small, r, isMax, lanes);
                EXPECT_EQ(got, std::vector<uint32_t>(got.size(), sqxSquareScan(small, 9, isMax)[0])) << r;
            }
        // One pixel wide and one high, at radii below and beyond the length.
        for (auto [w, h] : {std::pair<int64_t, int64_t>{1, 37}, {37, 1}, {1, 1}})
            for (int64_t r : {0, 1, 4, 36, 80})
                for (bool isMax : {true, false})
                    EXPECT_EQ(sqxRun(sqxPicture(w, h, uint32_t(w + r), false), r, isMax, lanes),
                              sqxSquareScan(sqxPicture(w, h, uint32_t(w + r), false), r, isMax))
                        << w << " x " << h << " r " << r;
        // Fully transparent, colour bits and all: transparent black out.
        Bitmap32 clear(70, 45);
        for (int64_t i = 0; i < clear.count(); ++i) clear.px[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu;
        for (bool isMax : {true, false})
            EXPECT_EQ(sqxRun(clear, 3, isMax, lanes), std::vector<uint32_t>(size_t(clear.count()), 0u));
        // Negative radii take the pixels as they are (premultiplied and back).
        const Bitmap32 mixed = sqxPicture(33, 21, 9, false);
        EXPECT_EQ(sqxRun(mixed, -4, true, lanes), sqxSquareScan(mixed, 0, true));
    }
}

TEST(SquareExtremes, EveryAlphaAndColourComesBackAsTheIntegerFormulaGives) {
    // Radius 0 on all 65,536 alpha and colour pairs: the division back to
    // straight channels is exact for each.
    Bitmap32 all(256, 256);
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c) all(c, a) = a << 24 | c << 16 | (255 - c) << 8 | (c * 7 & 0xFF);
    std::vector<uint32_t> want(size_t(all.count()));
    for (int64_t i = 0; i < all.count(); ++i) want[size_t(i)] = sqxStraight(sqxPremultiplied(all.px[i]));
    for (auto lanes : sqxAvailableLanes()) EXPECT_EQ(sqxRun(all, 0, true, lanes), want) << sqxName(lanes);
}

TEST(SquareExtremes, ReportsProgressWithinItsRangeAndStopsWhenCancelled) {
    const Bitmap32 picture = sqxPicture(600, 300, 3, false);
    std::vector<double> reports;
    std::mutex lock;
    FilterContext context(std::make_shared<CancelToken>(), 0, 0, 1, [&](double p) {
        std::lock_guard<std::mutex> hold(lock);
        reports.push_back(p);
    });
    Filters::squareExtreme(picture, 4, true, context, 0.1, 0.9);
    // Several reports, each a different point inside the range.
    ASSERT_GE(reports.size(), size_t(8));
    std::sort(reports.begin(), reports.end());
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_GT(reports[i], 0.1);
        EXPECT_LE(reports[i], 0.9);
        if (i > 0) {
            EXPECT_GT(reports[i], reports[i - 1]);
        }
    }

    auto early = std::make_shared<CancelToken>();
    early->cancel();
    FilterContext cancelled = TestSupport::quietContext(early);
    EXPECT_THROW(Filters::squareExtreme(picture, 4, true, cancelled, 0.1, 0.9), CancelledError);

    auto token = std::make_shared<CancelToken>();
    int calls = 0;
    FilterContext midway(token, 0, 0, 1, [&](double) {
        std::lock_guard<std::mutex> hold(lock);
        ++calls;
        token->cancel();
    });
    EXPECT_THROW(Filters::squareExtreme(picture, 4, false, midway, 0.1, 0.9), CancelledError);
    EXPECT_GE(calls, 1);
}

TEST(SquareExtremes, OpaqueAndMixedPartsMatchTheLineScans) {
    // Opaque pictures with none, one or a few pixels that are not: the opaque
    // parts take the byte path, the others the 16-bit lanes, at every radius
    // either path takes.
    std::mt19937 rng(19122026);
    std::uniform_int_distribution<int64_t> width(1, 300), height(1, 200), radius(0, 20), spots(0, 3);
    struct Case {
        int64_t w, h, r;
    };
    std::vector<Case> cases = {{1, 1, 0},  {1, 1, 2},    {1, 150, 5},   {300, 1, 5},  {3, 2, 1},   {300, 200, 1},
                               {300, 200, 7}, {300, 200, 8}, {300, 200, 20}, {263, 131, 3}, {9, 200, 15}, {300, 7, 16}};
    for (int i = 0; i < 40; ++i) cases.push_back({width(rng), height(rng), radius(rng)});
    uint32_t seed = 500;
    for (const Case& c : cases) {
        const Bitmap32 picture = sqxMostlyOpaque(c.w, c.h, seed++, spots(rng));
        for (bool isMax : {true, false}) {
            const std::vector<uint32_t> want = sqxLineScans(picture, c.r, isMax);
            for (auto lanes : sqxAvailableLanes()) {
                SCOPED_TRACE(testing::Message() << sqxName(lanes) << " " << c.w << " x " << c.h << " r " << c.r
                                                << (isMax ? " max" : " min"));
                ASSERT_EQ(sqxRun(picture, c.r, isMax, lanes), want);
            }
        }
    }
}

TEST(SquareExtremes, OpaquePartsSameAtEveryThreadCountAndOnLargePictures) {
    // Many pieces, some held up by a translucent pixel, at radii on both sides
    // of where the byte path stops.
    struct Case {
        int64_t w, h, spots;
    };
    for (const Case& c : {Case{1100, 700, 6}, Case{2100, 2000, 4}}) {
        const Bitmap32 picture = sqxMostlyOpaque(c.w, c.h, uint32_t(c.w + c.spots), c.spots);
        for (int64_t r : {1, 5, 12, 40, 41})
            for (bool isMax : {true, false}) {
                if (c.w > 2000 && r != 5) continue;
                SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " r " << r << (isMax ? " max" : " min"));
                sqxSameEverywhere(picture, r, isMax);
            }
    }
}

TEST(SquareExtremes, OneTranslucentPixelAnywhereInARowTakesItsPieceOffTheBytePath) {
    // The byte path checks a row's alpha as it reads it, so a lone translucent
    // pixel at the row's ends, where a piece or a stretch of the row begins or
    // ends, or just past the window must still send the piece to the lanes.
    std::vector<int64_t> columns;
    for (int64_t x : {0, 1, 2, 5, 6, 7, 8, 9, 249, 250, 255, 256, 257, 262, 505, 506, 511, 512, 513, 518, 519, 520})
        columns.push_back(x);
    for (int64_t x = 580; x < 600; ++x) columns.push_back(x);
    // Dark opaque noise: a half-clear white pixel grows as white on the
    // straight bytes but as mid grey through the premultiplied lanes.
    std::mt19937 rng(77);
    std::vector<uint32_t> dark(600 * 24);
    for (uint32_t& p : dark) p = 0xFF000000u | (rng() & 0x000F0F0Fu);
    for (int64_t r : {2, 5, 7})
        for (int64_t x : columns) {
            Bitmap32 picture(600, 24, dark);
            picture(x, 11) = 0x80FFFFFFu;
            const std::vector<uint32_t> want = sqxLineScans(picture, r, true);
            for (auto lanes : sqxAvailableLanes()) {
                SCOPED_TRACE(testing::Message() << sqxName(lanes) << " r " << r << " x " << x);
                ASSERT_EQ(sqxRun(picture, r, true, lanes), want);
            }
        }
}

TEST(SquareExtremes, OpaqueEdgeCases) {
    for (auto lanes : sqxAvailableLanes()) {
        SCOPED_TRACE(sqxName(lanes));
        // One pixel wide and one high, the radius below and beyond the length.
        for (auto [w, h] : {std::pair<int64_t, int64_t>{1, 37}, {37, 1}, {1, 1}, {2, 300}, {300, 2}})
            for (int64_t r : {0, 1, 4, 7, 36, 80})
                for (bool isMax : {true, false}) {
                    const Bitmap32 picture = sqxPicture(w, h, uint32_t(w * 3 + r), true);
                    EXPECT_EQ(sqxRun(picture, r, isMax, lanes), sqxSquareScan(picture, r, isMax))
                        << w << " x " << h << " r " << r;
                }
        // All opaque black but for one white pixel: a white square of side
        // 2r + 1 under Maximum, nothing left under Minimum.
        Bitmap32 dark(40, 30);
        for (int64_t i = 0; i < dark.count(); ++i) dark.px[i] = 0xFF000000u;
        dark(17, 11) = 0xFFFFFFFFu;
        const std::vector<uint32_t> grown = sqxRun(dark, 3, true, lanes);
        for (int64_t y = 0; y < 30; ++y)
            for (int64_t x = 0; x < 40; ++x) {
                const bool inside = x >= 14 && x <= 20 && y >= 8 && y <= 14;
                EXPECT_EQ(grown[size_t(y * 40 + x)], inside ? 0xFFFFFFFFu : 0xFF000000u) << x << ", " << y;
            }
        EXPECT_EQ(sqxRun(dark, 3, false, lanes), std::vector<uint32_t>(size_t(dark.count()), 0xFF000000u));
    }
}
