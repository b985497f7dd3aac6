// The working image and the superpixels.

#include "VintorEngine/Segment/Segment.hpp"

#include "VintorPlatform/Processors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vintor {

namespace {

// L*a*b* straight from the formulas, in double, with the power curve instead of the table.
Segment::Vec4 exactLab(double r, double g, double b, double c) {
    auto lin = [](double v8) {
        double v = v8 / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    double R = lin(r), G = lin(g), B = lin(b);
    double X = (0.4124 * R + 0.3576 * G + 0.1805 * B) / 0.95047;
    double Y = 0.2126 * R + 0.7152 * G + 0.0722 * B;
    double Z = (0.0193 * R + 0.1192 * G + 0.9505 * B) / 1.08883;
    return {float(c * (116 * f(Y) - 16)), float(c * 500 * (f(X) - f(Y))), float(c * 200 * (f(Y) - f(Z))),
            float(100 * (1 - c))};
}

void expectNear(const Segment::Vec4& got, const Segment::Vec4& want, float tolerance, const char* what) {
    for (size_t l = 0; l < 4; ++l) EXPECT_NEAR(got[l], want[l], tolerance) << what << " lane " << l;
}

// A photo-like picture: smooth gradients, a disc and some hashed texture.
Bitmap32 photoLike(int64_t w, int64_t h) {
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            uint32_t hash = uint32_t(x * 73856093 ^ y * 19349663) * 2654435761u;
            int noise = int(hash >> 28) - 8;
            double dx = double(x) - 0.6 * double(w), dy = double(y) - 0.4 * double(h);
            bool disc = dx * dx + dy * dy < 0.05 * double(w * h);
            int r = disc ? 200 : int(40 + 150 * x / std::max<int64_t>(1, w));
            int g = disc ? 60 : int(90 + 100 * y / std::max<int64_t>(1, h));
            int bl = disc ? 50 : 160;
            b(x, y) = Px::rgb(Px::clamp(r + noise), Px::clamp(g + noise), Px::clamp(bl - noise));
        }
    return b;
}

} // namespace

TEST(SegmentReduce, SizesAndScales) {
    struct Case {
        int64_t W, H, longest, w, h;
        double kx, ky;
    };
    const Case cases[] = {
        {1000, 10, 512, 512, 5, 1000.0 / 512, 2.0},   // 10 / 1.953125 = 5.12 rounds to 5
        {10, 1000, 512, 5, 512, 2.0, 1000.0 / 512},
        {300, 200, 512, 300, 200, 1.0, 1.0},          // already small: one pixel per cell
        {1025, 3, 512, 512, 1, 1025.0 / 512, 3.0},    // 3 / 2.0019... = 1.498 rounds to 1
        {7, 2, 2, 2, 1, 3.5, 2.0},                    // 2 / 3.5 = 0.57 rounds to 1
        {0, 0, 512, 1, 1, 0.0, 0.0},                  // empty picture: one transparent cell
    };
    for (const Case& c : cases) {
        Bitmap32 picture(c.W, c.H);
        auto small = Segment::reduce(picture, c.longest, CancelToken());
        EXPECT_EQ(small->w, c.w) << c.W << "x" << c.H;
        EXPECT_EQ(small->h, c.h) << c.W << "x" << c.H;
        EXPECT_DOUBLE_EQ(small->kx, c.kx) << c.W << "x" << c.H;
        EXPECT_DOUBLE_EQ(small->ky, c.ky) << c.W << "x" << c.H;
        ASSERT_EQ(small->lab->count, c.w * c.h);
        ASSERT_EQ(small->rgb->count, c.w * c.h);
    }
}

TEST(SegmentReduce, CellValues) {
    const uint32_t white = Px::rgb(255, 255, 255), black = Px::rgb(0, 0, 0), clear = Px::pack(0, 255, 0, 0);
    struct Case {
        const char* what;
        std::vector<uint32_t> pixels; // a 2 x 2 picture reduced to one cell
        Segment::Vec4 rgb, lab;
    };
    const Case cases[] = {
        {"transparent", {clear, clear, clear, clear}, {0, 0, 0, 0}, {0, 0, 0, 100}},
        {"half white", {white, clear, clear, white}, {0.5f, 0.5f, 0.5f, 0.5f}, {50, 0, 0, 50}},
        {"white", {white, white, white, white}, {1, 1, 1, 1}, {100, 0, 0, 0}},
        {"black", {black, black, black, black}, {0, 0, 0, 1}, {0, 0, 0, 0}},
        // Alpha weights the mean: 3 parts red at 255 alpha, 1 part blue at 85.
        {"weighted", {Px::rgb(255, 0, 0), Px::pack(85, 0, 0, 255), clear, clear},
         {0.25f, 0, 0.25f / 3, 1.0f / 3}, exactLab(191.25, 0, 63.75, 340.0 / 1020)},
    };
    for (const Case& c : cases) {
        Bitmap32 picture(2, 2, c.pixels);
        auto small = Segment::reduce(picture, 1, CancelToken());
        ASSERT_EQ(small->w * small->h, 1);
        expectNear((*small->rgb)[0], c.rgb, 1e-5f, c.what);
        expectNear((*small->lab)[0], c.lab, 0.02f, c.what);
    }
}

// Each cell of 1000 x 10 reduced to 512 x 5 against sums over its own picture rectangle.
TEST(SegmentReduce, WideStripMatchesCellMeans) {
    const int64_t W = 1000, H = 10;
    Bitmap32 picture(W, H);
    for (int64_t y = 0; y < H; ++y)
        for (int64_t x = 0; x < W; ++x) {
            int a = (x % 7 == 3) ? 0 : (x % 5 == 1) ? 128 : 255;
            picture(x, y) = Px::pack(a, int((x * 37 + y * 11) % 256), int((x / 4) % 256), int((255 - x / 4 + y) % 256));
        }
    auto small = Segment::reduce(picture, 512, CancelToken());
    ASSERT_EQ(small->w, 512);
    ASSERT_EQ(small->h, 5);
    for (int64_t i = 0; i < 5; ++i)
        for (int64_t j = 0; j < 512; ++j) {
            const int64_t x0 = j * W / 512, x1 = (j + 1) * W / 512, y0 = i * 2, y1 = i * 2 + 2;
            double sa = 0, sr = 0, sg = 0, sb = 0;
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) {
                    uint32_t p = picture(x, y);
                    sa += Px::a(p);
                    sr += Px::a(p) * Px::r(p);
                    sg += Px::a(p) * Px::g(p);
                    sb += Px::a(p) * Px::b(p);
                }
            const std::string where = "cell " + std::to_string(j) + "," + std::to_string(i);
            if (sa == 0) { // a one-column cell on a transparent column
                expectNear((*small->lab)[i * 512 + j], {0, 0, 0, 100}, 0, where.c_str());
                expectNear((*small->rgb)[i * 512 + j], {0, 0, 0, 0}, 0, where.c_str());
                continue;
            }
            const double c = sa / (double((x1 - x0) * (y1 - y0)) * 255);
            expectNear((*small->lab)[i * 512 + j], exactLab(sr / sa, sg / sa, sb / sa, c), 0.02f, where.c_str());
            expectNear((*small->rgb)[i * 512 + j],
                       {float(c * sr / sa / 255), float(c * sg / sa / 255), float(c * sb / sa / 255), float(c)}, 1e-5f,
                       where.c_str());
            if (HasFailure()) return;
        }
}

TEST(SegmentLab, TableFollowsTheCurve) {
    const auto& lut = Segment::linLut();
    EXPECT_EQ(lut[0], 0.0f);
    EXPECT_FLOAT_EQ(lut[1024], 1.0f);
    EXPECT_FLOAT_EQ(lut[40], float(40.0 / 1024 / 12.92)); // below the 0.04045 knee
    EXPECT_FLOAT_EQ(lut[512], float(std::pow((0.5 + 0.055) / 1.055, 2.4)));
    // Mid greys and saturated colours, through the interpolated table.
    for (auto [r, g, b] : {std::tuple{128.0f, 128.0f, 128.0f}, {255.0f, 0.0f, 0.0f}, {12.0f, 200.0f, 77.5f}})
        expectNear(Segment::labOf(r, g, b, 1), exactLab(r, g, b, 1), 0.02f, "colour");
    // Out-of-range lanes clamp.
    expectNear(Segment::labOf(300, -5, 255, 1), exactLab(255, 0, 255, 1), 0.02f, "clamped");
    expectNear(Segment::labOf(std::nanf(""), 0, 0, 1), Segment::Vec4{0, 0, 0, 0}, 1e-4f, "not a number");
}

namespace {

std::vector<int32_t> labelsOf(const SharedBuffer<int32_t>& b) { return std::vector<int32_t>(b.p, b.p + b.count); }

// A 12 x 12 working image of four colour quadrants (6 x 6 each).
struct Quadrants {
    static constexpr int64_t n = 12;
    SharedBuffer<Segment::Vec4> lab{n * n, Segment::Vec4{}};
    const Segment::Vec4 colours[4] = {{20, 5, 5, 0}, {60, -20, 10, 0}, {40, 30, -30, 0}, {80, 0, 40, 0}};
    Quadrants() {
        for (int64_t y = 0; y < n; ++y)
            for (int64_t x = 0; x < n; ++x) lab[y * n + x] = colours[quadrant(x, y)];
    }
    static int quadrant(int64_t x, int64_t y) { return (y >= 6 ? 2 : 0) + (x >= 6 ? 1 : 0); }
};

} // namespace

// A uniform image has no gradient: every seed moves to the upper-left corner of its window,
// so with colour out of play the boundary between centres (2, .) and (8, .) falls after column 5.
TEST(SegmentSlic, UniformSeedsMoveUpAndLeft) {
    SharedBuffer<Segment::Vec4> lab(144, Segment::Vec4{50, 1, 2, 0});
    auto [labels, count] = Segment::slic(lab, 12, 12, 4, 10, 1, CancelToken(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(count, 4);
    for (int64_t y = 0; y < 12; ++y)
        for (int64_t x = 0; x < 12; ++x)
            ASSERT_EQ((*labels)[y * 12 + x], (y > 5 ? 2 : 0) + (x > 5 ? 1 : 0)) << x << "," << y;
}

// k >= N: one centre per cell; in a two-column image no seed can move, so every cell is its own region.
TEST(SegmentSlic, OneCentrePerCellWhenKReachesTheCellCount) {
    SharedBuffer<Segment::Vec4> lab(12, Segment::Vec4{50, 0, 0, 0});
    auto [labels, count] = Segment::slic(lab, 2, 6, 100, 10, 3, CancelToken(), 1000);
    EXPECT_EQ(count, 12);
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ((*labels)[i], i);
    // No passes: one cluster, one region.
    auto [none, one] = Segment::slic(lab, 2, 6, 100, 10, 0, CancelToken(), 1000);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(labelsOf(*none), std::vector<int32_t>(12, 0));
}

// Islands smaller than a quarter grid cell join the region left of their first cell, or above it in column 0.
TEST(SegmentSlic, SmallFragmentsJoinTheirLeftOrUpperNeighbour) {
    Quadrants q;
    q.lab[1 * 12 + 1] = q.colours[1]; // inside quadrant 0
    q.lab[7 * 12 + 0] = q.colours[1]; // column 0 of quadrant 2: takes the region above
    q.lab[7 * 12 + 6] = q.colours[0]; // first column of quadrant 3: takes quadrant 2 on its left
    std::vector<int32_t> want(144);
    for (int64_t y = 0; y < 12; ++y)
        for (int64_t x = 0; x < 12; ++x) want[size_t(y * 12 + x)] = Quadrants::quadrant(x, y);
    want[7 * 12 + 6] = 2;
    // m = 0: colour alone decides, so each island joins the centre of its own colour.
    auto [labels, count] = Segment::slic(q.lab, 12, 12, 4, 0, 2, CancelToken(), 4);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(labelsOf(*labels), want);

    // Too many regions for the limit: the minimum size doubles from 9. At 36 only the whole
    // quadrant 1 and the first region (never merged) remain; at 72 everything joins region 0.
    std::vector<int32_t> two(144);
    for (int64_t y = 0; y < 12; ++y)
        for (int64_t x = 0; x < 12; ++x) two[size_t(y * 12 + x)] = Quadrants::quadrant(x, y) == 1 ? 1 : 0;
    auto [merged, few] = Segment::slic(q.lab, 12, 12, 4, 0, 2, CancelToken(), 3);
    EXPECT_EQ(few, 2);
    EXPECT_EQ(labelsOf(*merged), two);
    auto [all, one] = Segment::slic(q.lab, 12, 12, 4, 0, 2, CancelToken(), 1);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(labelsOf(*all), std::vector<int32_t>(144, 0));
}

TEST(SegmentSlic, RegionsAreDenseAndConnected) {
    auto small = Segment::reduce(photoLike(301, 203), 128, CancelToken());
    auto [labels, count] = Segment::slic(*small->lab, small->w, small->h, 40, 10, 6, CancelToken(), 1 << 30);
    const int64_t w = small->w, h = small->h;
    ASSERT_GT(count, 4);
    // First met in row-major order gets the next number; each number's cells form one 4-connected piece.
    int32_t seen = -1;
    std::vector<int64_t> cells(size_t(count), 0);
    for (int64_t i = 0; i < w * h; ++i) {
        int32_t l = (*labels)[i];
        ASSERT_GE(l, 0);
        ASSERT_LE(l, seen + 1);
        seen = std::max(seen, l);
        cells[size_t(l)] += 1;
    }
    EXPECT_EQ(seen + 1, count);
    std::vector<char> visited(size_t(w * h), 0);
    for (int32_t r = 0; r < count; ++r) {
        int64_t first = 0;
        while ((*labels)[first] != r) ++first;
        std::vector<int64_t> stack{first};
        visited[size_t(first)] = 1;
        int64_t reached = 0;
        while (!stack.empty()) {
            int64_t c = stack.back();
            stack.pop_back();
            ++reached;
            const int64_t x = c % w, y = c / w;
            for (int64_t d : {x > 0 ? c - 1 : -1, x + 1 < w ? c + 1 : -1, y > 0 ? c - w : -1, y + 1 < h ? c + w : -1})
                if (d >= 0 && !visited[size_t(d)] && (*labels)[d] == r) {
                    visited[size_t(d)] = 1;
                    stack.push_back(d);
                }
        }
        ASSERT_EQ(reached, cells[size_t(r)]) << "region " << r;
    }
}

TEST(SegmentSlic, SameLabelsAtAnyThreadCount) {
    Bitmap32 picture = photoLike(640, 427);
    std::vector<int32_t> first;
    std::vector<Segment::Vec4> firstLab;
    int64_t firstCount = 0;
    for (int procs : {1, 2, 8}) {
        platform::setActiveProcessorCountForTesting(procs);
        auto small = Segment::reduce(picture, 200, CancelToken());
        auto [labels, count] =
            Segment::slic(*small->lab, small->w, small->h, small->w * small->h / 48, 12, 6, CancelToken(), 1 << 30);
        std::vector<Segment::Vec4> lab(small->lab->p, small->lab->p + small->lab->count);
        if (procs == 1) {
            first = labelsOf(*labels);
            firstLab = lab;
            firstCount = count;
            continue;
        }
        EXPECT_EQ(count, firstCount) << procs << " processors";
        EXPECT_TRUE(labelsOf(*labels) == first) << procs << " processors";
        EXPECT_TRUE(lab == firstLab) << procs << " processors";
    }
    platform::setActiveProcessorCountForTesting(0);
}

TEST(SegmentCancel, CancelledTokenThrows) {
    CancelToken cancelled;
    cancelled.cancel();
    Bitmap32 picture(40, 30);
    EXPECT_THROW(Segment::reduce(picture, 16, cancelled), CancelledError);
    SharedBuffer<Segment::Vec4> lab(100, Segment::Vec4{});
    EXPECT_THROW(Segment::slic(lab, 10, 10, 4, 10, 3, cancelled, 100), CancelledError);
    int calls = 0;
    EXPECT_THROW(Segment::par(5, cancelled, 1, [&](int64_t) { ++calls; }), CancelledError);
    EXPECT_EQ(calls, 0);
}

} // namespace vintor
