#include "VintorEngine/Pixels/Warp.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace vintor {
namespace {

// Every pixel different, a few of them translucent, none clear.
Bitmap32 wmeshPicture(int64_t w, int64_t h) {
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            b(x, y) = Px::pack((x + y) % 7 == 0 ? 90 : 255, int(x * 37 % 256), int(y * 53 % 256), int((x * y) % 256));
    return b;
}

// A smooth bulge of the unit square onto w x h at (ox, oy): the middle swells, the edges stay.
Warp::Point wmeshBulge(double u, double v, double w, double h, double ox, double oy) {
    const double px = 2 * u - 1, py = 2 * v - 1, r2 = px * px + py * py;
    const double k = r2 < 1 ? 1 + 0.3 * (1 - r2) : 1;
    return {ox + (px * k + 1) / 2 * w, oy + (py * k + 1) / 2 * h};
}

int wmeshChannelGap(uint32_t a, uint32_t b) {
    int gap = 0;
    for (int shift = 0; shift < 32; shift += 8) gap = std::max(gap, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return gap;
}

TEST(WarpMesh, IdentityMappingGivesTheSourceBack) {
    const Bitmap32 src = wmeshPicture(37, 23);
    for (int64_t n : {2, 5, 16, 40}) {
        const auto out = Warp::mesh(src, [&](double u, double v) { return Warp::Point{u * 37, v * 23}; }, n);
        EXPECT_EQ(out.x, 0);
        EXPECT_EQ(out.y, 0);
        ASSERT_EQ(out.bitmap->w, 37);
        ASSERT_EQ(out.bitmap->h, 23);
        EXPECT_EQ(out.bitmap->pixels(), src.pixels()) << "n " << n;
    }
}

TEST(WarpMesh, GridSizeIsHeldAndTheMapIsAskedRowByRowOnTheCallingThread) {
    const Bitmap32 src = wmeshPicture(8, 6);
    struct Case {
        int64_t n;
        int64_t side; // nodes a row
    };
    for (const Case c : {Case{-4, 3}, Case{0, 3}, Case{1, 3}, Case{2, 3}, Case{3, 4}, Case{7, 8}, Case{256, 257},
                         Case{1000, 257}}) {
        std::vector<Warp::Point> asked;
        bool elsewhere = false;
        const auto caller = std::this_thread::get_id();
        Warp::mesh(src,
                   [&](double u, double v) {
                       elsewhere = elsewhere || std::this_thread::get_id() != caller;
                       asked.push_back({u, v});
                       return Warp::Point{u * 8, v * 6};
                   },
                   c.n);
        ASSERT_EQ(int64_t(asked.size()), c.side * c.side) << "n " << c.n;
        EXPECT_FALSE(elsewhere);
        const double cells = double(c.side - 1);
        for (int64_t k = 0; k < int64_t(asked.size()); ++k) {
            EXPECT_EQ(asked[size_t(k)].first, double(k % c.side) / cells) << "n " << c.n << " node " << k;
            EXPECT_EQ(asked[size_t(k)].second, double(k / c.side) / cells) << "n " << c.n << " node " << k;
        }
    }
}

TEST(WarpMesh, AGridAbove256CellsDrawsAs256) {
    const Bitmap32 src = wmeshPicture(60, 40);
    auto bulge = [](double u, double v) { return wmeshBulge(u, v, 90, 50, 3.25, -2.5); };
    const auto capped = Warp::mesh(src, bulge, 256);
    const auto asked = Warp::mesh(src, bulge, 1000);
    EXPECT_EQ(asked.x, capped.x);
    EXPECT_EQ(asked.y, capped.y);
    EXPECT_EQ(asked.bitmap->pixels(), capped.bitmap->pixels());
    // A coarser grid follows the curve less closely, so the test can tell them apart.
    EXPECT_NE(Warp::mesh(src, bulge, 4).bitmap->pixels(), capped.bitmap->pixels());
}

TEST(WarpMesh, ScaledAndMovedSourceIsSampledBilinearly) {
    const Bitmap32 src = wmeshPicture(20, 12);
    // Twice the size, moved by (3.75, -4): the output starts at (3, -4).
    const auto out = Warp::mesh(src, [](double u, double v) { return Warp::Point{3.75 + u * 40, -4 + v * 24}; }, 3);
    EXPECT_EQ(out.x, 3);
    EXPECT_EQ(out.y, -4);
    ASSERT_EQ(out.bitmap->w, 41);
    ASSERT_EQ(out.bitmap->h, 24);
    for (int64_t r = 0; r < 24; ++r)
        for (int64_t c = 1; c < 41; ++c) {
            const double x = std::clamp((double(c + 3) + 0.5 - 3.75) / 2, 0.5, 19.5);
            const double y = std::clamp((double(r - 4) + 0.5 + 4) / 2, 0.5, 11.5);
            EXPECT_LE(wmeshChannelGap((*out.bitmap)(c, r), Ops::sample(src, x, y, true)), 1) << c << "," << r;
        }
    // Column 0's centre lies left of the mapped picture.
    for (int64_t r = 0; r < 24; ++r) EXPECT_EQ((*out.bitmap)(0, r), 0u) << r;
}

TEST(WarpMesh, EverythingOnOnePointGivesOneClearPixel) {
    const Bitmap32 src = wmeshPicture(10, 10);
    for (const Warp::Point& p : {Warp::Point{5.25, 7.5}, Warp::Point{5, 7}, Warp::Point{-3.5, -0.25}}) {
        const auto out = Warp::mesh(src, [p](double, double) { return p; }, 8);
        EXPECT_EQ(out.x, int64_t(std::floor(p.first)));
        EXPECT_EQ(out.y, int64_t(std::floor(p.second)));
        ASSERT_EQ(out.bitmap->w, 1);
        ASSERT_EQ(out.bitmap->h, 1);
        EXPECT_EQ((*out.bitmap)(0, 0), 0u);
    }
}

TEST(WarpMesh, ASideBeyond32000PixelsIsCut) {
    Bitmap32 src(40, 10);
    src.fill(0xFF3366CC);
    const auto out = Warp::mesh(src, [](double u, double v) { return Warp::Point{-100 + u * 40000, v * 10}; }, 2);
    EXPECT_EQ(out.x, -100);
    EXPECT_EQ(out.y, 0);
    ASSERT_EQ(out.bitmap->w, 32000);
    ASSERT_EQ(out.bitmap->h, 10);
    // The triangles go on past the cut; what is left of them is all drawn.
    for (int64_t c : {0, 1, 15000, 31998, 31999})
        for (int64_t r = 0; r < 10; ++r) EXPECT_EQ((*out.bitmap)(c, r), 0xFF3366CCu) << c << "," << r;
}

TEST(WarpMesh, FrameIsTheNodesExtentCutToTheLimitsAndTheClip) {
    struct Case {
        double minX, minY, maxX, maxY;
        std::optional<RectI> clip;
        RectI want;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.5, 0.5, 100.2, 50.9, std::nullopt, {0, 0, 101, 51}},
        {-5.5, 3.2, 9.0, 3.2, std::nullopt, {-6, 3, 15, 1}},
        {7, 7, 7, 7, std::nullopt, {7, 7, 1, 1}},
        // One side past the limit: cut at the far side.
        {-10, 0, 50000, 300, std::nullopt, {-10, 0, 32000, 300}},
        {0, 0, 20, 1e9, std::nullopt, {0, 0, 20, 32000}},
        // Both sides at the limit would be 1.024 billion pixels: the height gives way.
        {0, 0, 32000, 32000, std::nullopt, {0, 0, 32000, 12500}},
        {-1e300, -inf, 1e300, inf, std::nullopt, {-4'000'000'000'000'000, -4'000'000'000'000'000, 32000, 12500}},
        {0, 0, 20000, 25000, std::nullopt, {0, 0, 20000, 20000}},
        {0, 0, 16000, 25000, std::nullopt, {0, 0, 16000, 25000}},
        {nan, nan, nan, nan, std::nullopt, {0, 0, 1, 1}},
        // The caller's clip cuts first, so a wild mapping costs what the clip holds.
        {-1e9, -1e9, 1e9, 1e9, RectI{10, 20, 640, 480}, {10, 20, 640, 480}},
        {15.5, 25.5, 30.5, 35.5, RectI{10, 20, 640, 480}, {15, 25, 16, 11}},
        {0, 0, 1e9, 1e9, RectI{-50000, 0, 100000, 100000}, {0, 0, 32000, 12500}},
        // No overlap: one clear pixel at the clip's nearest corner.
        {700, -90, 800, -80, RectI{10, 20, 640, 480}, {649, 20, 1, 1}},
        {-90, 700, -80, 800, RectI{10, 20, 640, 480}, {10, 499, 1, 1}},
        {0, 0, 10, 10, RectI{5, 6, 0, 0}, {5, 6, 1, 1}},
    };
    for (const Case& c : cases) {
        const RectI got = Warp::meshFrame(c.minX, c.minY, c.maxX, c.maxY, c.clip);
        EXPECT_EQ(got.x, c.want.x) << c.minX << " " << c.minY << " " << c.maxX << " " << c.maxY;
        EXPECT_EQ(got.y, c.want.y) << c.minX << " " << c.minY << " " << c.maxX << " " << c.maxY;
        EXPECT_EQ(got.w, c.want.w) << c.minX << " " << c.minY << " " << c.maxX << " " << c.maxY;
        EXPECT_EQ(got.h, c.want.h) << c.minX << " " << c.minY << " " << c.maxX << " " << c.maxY;
        EXPECT_LE(got.w * got.h, Warp::meshMaxPixels);
    }
}

TEST(WarpMesh, AClipKeepsAWildMappingSmallAndDrawsWhatFallsInside) {
    const Bitmap32 src = wmeshPicture(30, 20);
    // A million pixels across: without the clip this would be the largest frame allowed.
    auto wild = [](double u, double v) { return Warp::Point{-500000 + u * 1e6, -500000 + v * 1e6}; };
    const auto out = Warp::mesh(src, wild, 4, RectI{-16, -8, 32, 16});
    EXPECT_EQ(out.x, -16);
    EXPECT_EQ(out.y, -8);
    ASSERT_EQ(out.bitmap->w, 32);
    ASSERT_EQ(out.bitmap->h, 16);
    // The clip shows about a thousandth of a source pixel around the source's centre,
    // where four pixels meet: each output pixel is nearly their even blend.
    const uint32_t centre = Ops::sample(src, 15, 10, true);
    for (int64_t r = 0; r < 16; ++r)
        for (int64_t c = 0; c < 32; ++c) EXPECT_LE(wmeshChannelGap((*out.bitmap)(c, r), centre), 2) << c << "," << r;
    // The same mapping asks an unclipped warp for the capped frame.
    const RectI frame = Warp::meshFrame(-500000, -500000, 500000, 500000);
    EXPECT_EQ(frame.w, 32000);
    EXPECT_EQ(frame.h, 12500);
}

TEST(WarpMesh, EmptySourceGivesAClearFrameOfTheMappedExtent) {
    for (const Bitmap32& src : {Bitmap32(0, 5), Bitmap32(5, 0), Bitmap32(0, 0)}) {
        const auto out = Warp::mesh(src, [](double u, double v) { return Warp::Point{2.5 + u * 30, v * 20}; }, 4);
        EXPECT_EQ(out.x, 2);
        EXPECT_EQ(out.y, 0);
        ASSERT_EQ(out.bitmap->w, 31);
        ASSERT_EQ(out.bitmap->h, 20);
        EXPECT_EQ(out.bitmap->pixels(), std::vector<uint32_t>(31 * 20, 0u));
    }
}

TEST(WarpMesh, WhereTheMeshFoldsTheLaterTriangleWins) {
    // Top half red, bottom half blue; each row one colour.
    Bitmap32 src(12, 20);
    for (int64_t y = 0; y < 20; ++y)
        for (int64_t x = 0; x < 12; ++x) src(x, y) = y < 10 ? 0xFFFF0000u : 0xFF0000FFu;
    // The second row of cells folds back up over the first. Ending at the top, its
    // triangles start where the first row's do: equal tops, the later made wins, and the
    // whole output is the bottom half turned over.
    {
        const auto out = Warp::mesh(src,
                                    [](double u, double v) {
                                        return Warp::Point{u * 12, v <= 0.5 ? v * 20 : (1 - v) * 20};
                                    },
                                    2);
        ASSERT_EQ(out.bitmap->w, 12);
        ASSERT_EQ(out.bitmap->h, 10);
        for (int64_t r = 0; r < 10; ++r)
            for (int64_t c = 0; c < 12; ++c) EXPECT_EQ((*out.bitmap)(c, r), 0xFF0000FFu) << c << "," << r;
    }
    // Ending 2 pixels lower, the fold's triangles start below the first row's and win
    // from there on; above them the first row shows.
    {
        const auto out = Warp::mesh(src,
                                    [](double u, double v) {
                                        return Warp::Point{u * 12, v <= 0.5 ? v * 20 : 2 + (1 - v) * 16};
                                    },
                                    2);
        ASSERT_EQ(out.bitmap->h, 10);
        for (int64_t r = 0; r < 10; ++r)
            for (int64_t c = 0; c < 12; ++c)
                EXPECT_EQ((*out.bitmap)(c, r), r < 2 ? 0xFFFF0000u : 0xFF0000FFu) << c << "," << r;
    }
}

TEST(WarpMesh, NodesThatAreNotNumbersDropTheirTrianglesOnly) {
    const Bitmap32 src = wmeshPicture(16, 16);
    // n = 2: the centre node is shared by every triangle; a corner node by one or two.
    auto corner = [](double u, double v) {
        return u == 1 && v == 1 ? Warp::Point{std::nan(""), 3.0} : Warp::Point{u * 16, v * 16};
    };
    const auto out = Warp::mesh(src, corner, 2);
    EXPECT_EQ(out.x, 0);
    ASSERT_EQ(out.bitmap->w, 16);
    ASSERT_EQ(out.bitmap->h, 16);
    // The top-left cell draws as before; the bottom-right cell's two triangles are gone.
    EXPECT_EQ((*out.bitmap)(3, 3), src(3, 3));
    EXPECT_EQ((*out.bitmap)(12, 12), 0u);
    const auto lost = Warp::mesh(src, [](double, double) { return Warp::Point{std::nan(""), std::nan("")}; }, 2);
    EXPECT_EQ(lost.x, 0);
    EXPECT_EQ(lost.bitmap->w * lost.bitmap->h, 1);
    EXPECT_EQ((*lost.bitmap)(0, 0), 0u);
}

TEST(WarpMesh, SameBitsOnAnyNumberOfThreads) {
    const Bitmap32 src = wmeshPicture(300, 200);
    auto bulge = [](double u, double v) { return wmeshBulge(u, v, 420, 260, -7.3, 11.6); };
    const auto want = Warp::mesh(src, bulge, 16);
    EXPECT_NE(want.bitmap->pixels(), std::vector<uint32_t>(want.bitmap->pixels().size(), 0u));
    for (int threads : {1, 3, 8}) {
        tbb::task_arena arena(threads);
        Ops::Transformed got;
        arena.execute([&] { got = Warp::mesh(src, bulge, 16); });
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        ASSERT_EQ(got.bitmap->pixels(), want.bitmap->pixels()) << threads << " threads";
    }
}

// The mesh warp drawn the plain way: every triangle of the sorted list tested over its
// whole column range in every row it reaches, each pixel through Ops::sample.
std::vector<uint32_t> wmeshPlainDraw(const Bitmap32& src, const std::function<Warp::Point(double, double)>& map,
                                     int64_t n, const RectI& frame) {
    struct Tri {
        double x[3], y[3], u[3], v[3], top, bottom;
    };
    std::vector<Warp::Point> nodes;
    for (int64_t j = 0; j <= n; ++j)
        for (int64_t i = 0; i <= n; ++i) nodes.push_back(map(double(i) / double(n), double(j) / double(n)));
    std::vector<Tri> tris;
    auto add = [&](int64_t a, int64_t b, int64_t c, double ua, double va, double ub, double vb, double uc, double vc) {
        Tri t{};
        const int64_t k[3] = {a, b, c};
        for (int m = 0; m < 3; ++m) {
            t.x[m] = nodes[size_t(k[m])].first - double(frame.x);
            t.y[m] = nodes[size_t(k[m])].second - double(frame.y);
        }
        t.u[0] = ua, t.v[0] = va, t.u[1] = ub, t.v[1] = vb, t.u[2] = uc, t.v[2] = vc;
        t.top = std::min({t.y[0], t.y[1], t.y[2]});
        t.bottom = std::max({t.y[0], t.y[1], t.y[2]});
        tris.push_back(t);
    };
    const double W = double(src.w), H = double(src.h);
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < n; ++i) {
            const int64_t tl = j * (n + 1) + i, tr = tl + 1, bl = tl + n + 1, br = bl + 1;
            const double u0 = double(i) / double(n) * W, u1 = double(i + 1) / double(n) * W;
            const double v0 = double(j) / double(n) * H, v1 = double(j + 1) / double(n) * H;
            add(tl, tr, br, u0, v0, u1, v0, u1, v1);
            add(tl, br, bl, u0, v0, u1, v1, u0, v1);
        }
    std::stable_sort(tris.begin(), tris.end(), [](const Tri& a, const Tri& b) { return a.top < b.top; });
    std::vector<uint32_t> out(size_t(frame.w * frame.h), 0u);
    for (int64_t r = 0; r < frame.h; ++r) {
        const double yc = double(r) + 0.5;
        for (const Tri& t : tris) {
            if (t.top > yc) break;
            if (t.bottom < yc) continue;
            const double d = (t.y[1] - t.y[2]) * (t.x[0] - t.x[2]) + (t.x[2] - t.x[1]) * (t.y[0] - t.y[2]);
            if (std::fabs(d) < 1e-9) continue;
            const int64_t c0 = std::max<int64_t>(0, int64_t(std::floor(std::min({t.x[0], t.x[1], t.x[2]}))));
            const int64_t c1 = std::min(frame.w - 1, int64_t(std::ceil(std::max({t.x[0], t.x[1], t.x[2]}))));
            for (int64_t c = c0; c <= c1; ++c) {
                const double xc = double(c) + 0.5;
                const double l0 = ((t.y[1] - t.y[2]) * (xc - t.x[2]) + (t.x[2] - t.x[1]) * (yc - t.y[2])) / d;
                const double l1 = ((t.y[2] - t.y[0]) * (xc - t.x[2]) + (t.x[0] - t.x[2]) * (yc - t.y[2])) / d;
                const double l2 = 1 - l0 - l1;
                if (l0 < -1e-7 || l1 < -1e-7 || l2 < -1e-7) continue;
                const double sx = std::min(std::max(l0 * t.u[0] + l1 * t.u[1] + l2 * t.u[2], 0.5), W - 0.5);
                const double sy = std::min(std::max(l0 * t.v[0] + l1 * t.v[1] + l2 * t.v[2], 0.5), H - 0.5);
                out[size_t(r * frame.w + c)] = Ops::sample(src, sx, sy, true);
            }
        }
    }
    return out;
}

TEST(WarpMesh, SameAsThePlainDrawingOfEveryTriangle) {
    // Opaque areas and translucent ones, a bulge, a fold, a turn with slivers, and a
    // mapping far larger than its clip.
    Bitmap32 src = wmeshPicture(90, 70);
    for (int64_t y = 0; y < 70; ++y)
        for (int64_t x = 0; x < 90; ++x)
            if (x < 30) src(x, y) = (src(x, y) & 0x00FFFFFFu) | 0xFF000000u;
    struct Case {
        const char* name;
        std::function<Warp::Point(double, double)> map;
        int64_t n;
        std::optional<RectI> clip;
    };
    const Case cases[] = {
        {"bulge", [](double u, double v) { return wmeshBulge(u, v, 130, 95, 0.3, -0.6); }, 16, std::nullopt},
        {"fold", [](double u, double v) { return Warp::Point{u * 80 + 30 * std::sin(v * 6), v * 60 + 25 * std::sin(u * 7)}; },
         12, std::nullopt},
        {"turn", [](double u, double v) {
             const double a = 1.1 + 2.5 * u * v;
             return Warp::Point{60 + (u * 90 - 45) * std::cos(a) - (v * 70 - 35) * std::sin(a),
                                50 + (u * 90 - 45) * std::sin(a) + (v * 70 - 35) * std::cos(a)};
         },
         7, std::nullopt},
        {"huge", [](double u, double v) { return Warp::Point{-2e5 + u * 4e5 + v * 3e5, -1e5 + v * 2e5 + u * u * 1e5}; },
         9, RectI{-60, -40, 120, 90}},
        // Cells wide enough for a row of a triangle to span many groups of eight.
        {"coarse bulge", [](double u, double v) { return wmeshBulge(u, v, 230, 95, 0.3, -0.6); }, 2, std::nullopt},
    };
    // Wholly opaque too, where every group of eight columns is mixed at once.
    Bitmap32 opaque = wmeshPicture(213, 151);
    for (int64_t y = 0; y < opaque.h; ++y)
        for (int64_t x = 0; x < opaque.w; ++x) opaque(x, y) |= 0xFF000000u;
    const Case opaqueCase{"opaque bulge", [](double u, double v) { return wmeshBulge(u, v, 260, 170, -3.7, 2.2); }, 16,
                          std::nullopt};
    // Eight columns at a time where the processor can, and one at a time.
    for (bool wide : {true, false}) {
        Warp::setMeshWideForTesting(wide);
        for (const Case& c : cases) {
            const auto got = Warp::mesh(src, c.map, c.n, c.clip);
            const RectI frame{got.x, got.y, got.bitmap->w, got.bitmap->h};
            EXPECT_EQ(got.bitmap->pixels(), wmeshPlainDraw(src, c.map, c.n, frame)) << c.name << " wide " << wide;
            EXPECT_NE(got.bitmap->pixels(), std::vector<uint32_t>(size_t(frame.w * frame.h), 0u)) << c.name;
        }
        for (int64_t n : {opaqueCase.n, int64_t(2)}) {
            const auto got = Warp::mesh(opaque, opaqueCase.map, n);
            const RectI frame{got.x, got.y, got.bitmap->w, got.bitmap->h};
            EXPECT_EQ(got.bitmap->pixels(), wmeshPlainDraw(opaque, opaqueCase.map, n, frame)) << "wide " << wide << " n " << n;
        }
    }
    Warp::setMeshWideForTesting(true);
}

TEST(WarpMesh, SameAsThePlainDrawingAtTheSourcesEdgesAndOnNarrowPictures) {
    // Sources from one pixel to a few groups wide, mapped larger than themselves so
    // that many points are held on the last column and the last row, and onto frames
    // narrower than a group; opaque all over, or opaque but for the first column,
    // which the last column's right neighbour would be read from. The widest has rows
    // of a cell longer than the groups the drawing finds before it mixes, so groups
    // held on the last row come among others in one run.
    const std::pair<int64_t, int64_t> sizes[] = {{1, 1},   {2, 1},  {1, 2},  {2, 2},  {3, 17},  {7, 3},  {15, 9},
                                                 {16, 16}, {17, 5}, {40, 1}, {1, 40}, {33, 2}, {64, 23}, {400, 9}};
    struct Mapping {
        const char* name;
        double sx, sy, ox, oy;
    };
    const Mapping mappings[] = {{"grown", 1.7, 1.4, -0.35, -0.2}, {"held on the far edges", 1.3, 1.3, 0.0, 0.0},
                                {"small", 0.0, 0.0, 0.0, 0.0}};
    for (const auto& size : sizes)
        for (bool firstColumnClear : {false, true}) {
            const int64_t w = size.first, h = size.second;
            Bitmap32 src = wmeshPicture(w, h);
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w; ++x) {
                    src(x, y) |= 0xFF000000u;
                    if (firstColumnClear && x == 0) src(x, y) = (src(x, y) & 0x00FFFFFFu) | 0x60000000u;
                }
            for (const Mapping& mp : mappings) {
                // The small mapping gives a frame of 5 x 3 whatever the source.
                const double fw = mp.sx > 0 ? double(w) * mp.sx + 9 : 5, fh = mp.sy > 0 ? double(h) * mp.sy + 4 : 3;
                auto map = [&](double u, double v) {
                    return wmeshBulge(u, v, fw, fh, mp.ox * double(w), mp.oy * double(h));
                };
                for (bool wide : {true, false}) {
                    Warp::setMeshWideForTesting(wide);
                    const auto got = Warp::mesh(src, map, 8);
                    const RectI frame{got.x, got.y, got.bitmap->w, got.bitmap->h};
                    EXPECT_EQ(got.bitmap->pixels(), wmeshPlainDraw(src, map, 8, frame))
                        << w << " x " << h << " " << mp.name << (firstColumnClear ? " first column clear" : "")
                        << " wide " << wide;
                    EXPECT_NE(got.bitmap->pixels(), std::vector<uint32_t>(size_t(frame.w * frame.h), 0u));
                }
            }
        }
    Warp::setMeshWideForTesting(true);
}

TEST(WarpMesh, SameAsThePlainDrawingWhereTheColourBytesAreAtTheirEnds) {
    // Opaque sources whose colour bytes are only 0, 1, 254 and 255, so that the mixes
    // start from nothing and from the top, and neighbours differ by all or one level;
    // odd widths and edge rows, grown so that many points sit on the last row and column.
    const std::pair<int64_t, int64_t> sizes[] = {{9, 1}, {9, 3}, {23, 2}, {37, 11}, {61, 7}};
    const uint8_t ends[] = {0, 255, 1, 254};
    for (const auto& size : sizes) {
        // Plain names: clang cannot capture structured bindings in the lambda below.
        const int64_t w = size.first, h = size.second;
        Bitmap32 src(w, h);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x)
                src(x, y) = Px::pack(255, ends[(x + 2 * y) % 4], ends[(x / 2 + y) % 4], ends[(x * 3 + y) % 2]);
        for (double grow : {1.0, 1.6}) {
            auto map = [&](double u, double v) {
                return wmeshBulge(u, v, double(w) * grow + 3, double(h) * grow + 2, -0.5, -0.25);
            };
            for (bool wide : {true, false}) {
                Warp::setMeshWideForTesting(wide);
                const auto got = Warp::mesh(src, map, 5);
                const RectI frame{got.x, got.y, got.bitmap->w, got.bitmap->h};
                EXPECT_EQ(got.bitmap->pixels(), wmeshPlainDraw(src, map, 5, frame))
                    << w << " x " << h << " grown " << grow << " wide " << wide;
            }
        }
    }
    Warp::setMeshWideForTesting(true);
}

// The regular 4 x 4 control grid over the rectangle (x, y, w, h).
std::vector<Warp::Point> wmeshRegularGrid(double x, double y, double w, double h) {
    std::vector<Warp::Point> points;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) points.push_back({x + w * i / 3, y + h * j / 3});
    return points;
}

TEST(WarpPatch, FewerThan16PointsGiveTheOrigin) {
    std::vector<Warp::Point> points = wmeshRegularGrid(10, 20, 100, 50);
    points.pop_back();
    for (double t : {0.0, 0.3, 1.0}) {
        const Warp::Point p = Warp::patch(points, t, t);
        EXPECT_EQ(p.first, 0);
        EXPECT_EQ(p.second, 0);
    }
    EXPECT_EQ(Warp::patch({}, 0.5, 0.5), (Warp::Point{0, 0}));
}

TEST(WarpPatch, RegularGridIsTheRectanglesBilinearMap) {
    const std::vector<Warp::Point> points = wmeshRegularGrid(10, 20, 100, 50);
    for (double u : {0.0, 0.125, 0.5, 0.7, 1.0})
        for (double v : {0.0, 0.25, 0.6, 1.0}) {
            const Warp::Point p = Warp::patch(points, u, v);
            EXPECT_NEAR(p.first, 10 + 100 * u, 1e-9) << u << "," << v;
            EXPECT_NEAR(p.second, 20 + 50 * v, 1e-9) << u << "," << v;
        }
    // The corners are the corner points themselves.
    EXPECT_EQ(Warp::patch(points, 0, 0), points[0]);
    EXPECT_EQ(Warp::patch(points, 1, 0), points[3]);
    EXPECT_EQ(Warp::patch(points, 0, 1), points[12]);
    EXPECT_EQ(Warp::patch(points, 1, 1), points[15]);
}

TEST(WarpPatch, AnInnerPointPullsWithItsBernsteinWeights) {
    // Column 1, row 2 moved 64 across and 32 down: at (u, v) the patch moves by
    // B1(u) B2(v) times that, with B1(t) = 3t(1 - t)^2 and B2(t) = 3t^2(1 - t).
    std::vector<Warp::Point> points = wmeshRegularGrid(0, 0, 90, 60);
    points[4 * 2 + 1].first += 64;
    points[4 * 2 + 1].second += 32;
    for (const auto& [u, v] : {std::pair{0.5, 0.5}, std::pair{0.25, 0.75}, std::pair{1.0, 0.5}}) {
        const double weight = 3 * u * (1 - u) * (1 - u) * 3 * v * v * (1 - v);
        const Warp::Point p = Warp::patch(points, u, v);
        EXPECT_NEAR(p.first, 90 * u + 64 * weight, 1e-9) << u << "," << v;
        EXPECT_NEAR(p.second, 60 * v + 32 * weight, 1e-9) << u << "," << v;
    }
}

TEST(WarpPatch, DrivesAMeshWarp) {
    // A patch over the source's own rectangle is the identity mapping. Its weights sum to
    // 1 only within rounding, so a node may land a hair outside and widen the frame by a
    // pixel there.
    const Bitmap32 src = wmeshPicture(24, 18);
    const std::vector<Warp::Point> points = wmeshRegularGrid(0, 0, 24, 18);
    const auto out = Warp::mesh(src, [&](double u, double v) { return Warp::Point{Warp::patch(points, u, v)}; }, 12);
    EXPECT_GE(out.x, -1);
    EXPECT_LE(out.x, 0);
    EXPECT_GE(out.y, -1);
    EXPECT_LE(out.y, 0);
    ASSERT_GE(out.bitmap->w + out.x, 24);
    ASSERT_GE(out.bitmap->h + out.y, 18);
    EXPECT_LE(out.bitmap->w, 26);
    EXPECT_LE(out.bitmap->h, 20);
    for (int64_t y = 0; y < 18; ++y)
        for (int64_t x = 0; x < 24; ++x)
            EXPECT_LE(wmeshChannelGap((*out.bitmap)(x - out.x, y - out.y), src(x, y)), 1) << x << "," << y;
}

} // namespace
} // namespace vintor
