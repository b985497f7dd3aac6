/*
 * Checks the functions in Filters, from the parallel loop up to whole-picture blurs, mainly
 * against slower direct computations written out in the tests. Pictures take one path: a bitmap of
 * packed words goes through pre to a plane of four floats per pixel, a blur works on its rows and
 * columns, and post packs it again. The fused blurs must give the same pixels and progress as
 * those separate steps, so many comparisons are exact rather than within a tolerance. Test data
 * comes from fixed seeds, which makes a failing picture repeatable. The blur path is state shared
 * between tests, so a test that switches it has to put it back.
 */
#include "../Support/FilterContexts.hpp"
#include "VintorEngine/Filters/FiltersCore.hpp"
#include "VintorEngine/Pixels/Raster.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <atomic>
#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

using namespace vintor;

namespace {

// Collects the progress values that a filter reports. The contexts it hands out keep a pointer to
// it, so it must outlive them and stay where it is; the mutex member already rules out copying.
struct ParRecorder {
    std::mutex lock;
    std::vector<double> reports;

    // The callback may run on several worker threads at once, hence the lock around the push. A
    // caller passes its own token when it wants to cancel; otherwise a fresh, uncancelled one is
    // made.
    FilterContext context(std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>()) {
        return FilterContext(std::move(token), 0, 0, 0, [this](double p) {
            std::lock_guard<std::mutex> hold(lock);
            reports.push_back(p);
        });
    }
    // Workers can deliver reports in any order, so tests compare a sorted copy. No lock is taken
    // here: call it only after the filter has returned.
    std::vector<double> sorted() {
        std::vector<double> r = reports;
        std::sort(r.begin(), r.end());
        return r;
    }
};

} // namespace

// The k-th completion is reported when k is a multiple of 32, as start + k * (end - start) /
// count. With 100 iterations over 0 to 1 that gives 0.32, 0.64 and 0.96; the hundredth completion
// is no multiple, so the end of the range is not reported. With 31 iterations nothing is.
TEST(FiltersPar, ReportsEveryThirtySecondCompletionWithinTheRange) {
    struct Case {
        int64_t count;
        double start, end;
        std::vector<double> reports;
    };
    const Case cases[] = {
        {100, 0, 1, {0.32, 0.64, 0.96}},
        {64, 0, 1, {0.5, 1.0}},
        {31, 0, 1, {}},
        {100, 0.5, 0.5, {}},  // an empty range reports nothing
        {100, 0.6, 0.2, {}},  // so does a backward one
        {96, 0.5, 1.0, {0.5 + 32 * 0.5 / 96, 0.5 + 64 * 0.5 / 96, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ParRecorder rec;
        FilterContext context = rec.context();
        Filters::par(context, c.count, c.start, c.end, [](int64_t) {});
        // Compares doubles exactly, so the loop must scale its count in an order of operations
        // that rounds to these very values.
        EXPECT_EQ(rec.sorted(), c.reports);
    }
}

// Covers the counts where splitting work goes wrong most easily: none, one, a few, and many. The
// progress function is null although 1000 iterations over 0 to 1 would report, so the loop also
// has to cope with having nobody to report to.
TEST(FiltersPar, RunsEveryIndexExactlyOnce) {
    for (int64_t count : {0, 1, 7, 1000}) {
        // Atomic counters, so that an index run twice on two threads shows up as a count of 2
        // instead of a data race.
        std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
        FilterContext context(std::make_shared<CancelToken>(), 0, 0, 0, nullptr);
        Filters::par(context, count, 0, 1, [&](int64_t i) { seen[size_t(i)].fetch_add(1); });
        for (int64_t i = 0; i < count; ++i) EXPECT_EQ(seen[size_t(i)].load(), 1) << i;
    }
    FilterContext context(std::make_shared<CancelToken>(), 0, 0, 0, nullptr);
    bool called = false;
    // A negative count behaves like an empty loop: no iteration runs and nothing is thrown.
    Filters::par(context, -5, 0, 1, [&](int64_t) { called = true; });
    EXPECT_FALSE(called);
}

// Cancellation is checked on entry, before any iteration, and again by the time the loop ends. A
// caller therefore can't take a cancelled loop for a finished one, even if some of its iterations
// did run.
TEST(FiltersPar, ACancelledTokenThrowsBeforeAndAfterTheLoop) {
    auto token = std::make_shared<CancelToken>();
    token->cancel();
    ParRecorder rec;
    FilterContext context = rec.context(token);
    std::atomic<int> calls{0};
    EXPECT_THROW(Filters::par(context, 100, 0, 1, [&](int64_t) { ++calls; }), CancelledError);
    EXPECT_EQ(calls.load(), 0);
    // Even an empty loop sees the token first.
    EXPECT_THROW(Filters::par(context, 0, 0, 1, [&](int64_t) { ++calls; }), CancelledError);

    // Cancelled from inside: the iterations that start later do nothing and the loop throws.
    auto live = std::make_shared<CancelToken>();
    FilterContext inside = rec.context(live);
    std::atomic<int> ran{0};
    EXPECT_THROW(Filters::par(inside, 10000, 0, 0, [&](int64_t) {
                     // The atomic increment gives the value 10 to exactly one iteration, so cancel
                     // is called once. Iterations already under way on other threads may still
                     // finish.
                     if (++ran == 10) live->cancel();
                 }),
                 CancelledError);
    // Only an upper bound can be checked, as the number of iterations that slip in before the
    // token is seen depends on the scheduling.
    EXPECT_LT(ran.load(), 10000);
}

// An exception thrown in a worker has to reach the caller with its type kept. If the token is
// cancelled as well, the caller gets CancelledError instead of the iteration's own exception.
TEST(FiltersPar, AFailingIterationIsRethrownAfterTheLoop) {
    FilterContext context(std::make_shared<CancelToken>(), 0, 0, 0, nullptr);
    std::atomic<int> ran{0};
    EXPECT_THROW(Filters::par(context, 1000, 0, 0, [&](int64_t i) {
                     ++ran;
                     if (i == 3) throw std::runtime_error("row 3");
                 }),
                 std::runtime_error);
    // How many other iterations run beside the failing one is left open; only the failing one is
    // certain.
    EXPECT_GE(ran.load(), 1);

    // Cancellation wins over the failure.
    auto token = std::make_shared<CancelToken>();
    FilterContext both(token, 0, 0, 0, nullptr);
    // Each iteration that runs cancels before it throws, so both conditions hold when the loop
    // ends and the choice between them doesn't depend on timing.
    EXPECT_THROW(Filters::par(both, 100, 0, 0, [&](int64_t) {
                     token->cancel();
                     throw std::runtime_error("late");
                 }),
                 CancelledError);
}

// Planes and line operations

namespace {

using TestSupport::quietContext;

// Deterministic test noise.
uint32_t coreNoise(uint32_t i) { return Filters::hash(99, i, i * 7 + 3); }

// Comparing bits is stricter than comparing floats: 0.0f and -0.0f are equal as floats but differ
// here, and a NaN can match itself. The memcpy reads the representation without breaking the
// aliasing rules.
uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

// Pre scales each colour by alpha / 255 and keeps alpha in the range 0 to 255; post divides it out
// again. All 256 alphas meet all 256 values in each colour lane, since the three lanes are
// different one-to-one functions of v.
TEST(FiltersPlanes, PreThenPostGivesBackEveryPixelWithAlpha) {
    // Every alpha with every value in each colour lane.
    Bitmap32 bitmap(256, 256);
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t v = 0; v < 256; ++v) bitmap(v, a) = a << 24 | v << 16 | (255 - v) << 8 | (v ^ 0x5A);
    FilterContext context = quietContext();
    auto plane = Filters::pre(bitmap, context);
    // The factor is given by its bit pattern, so the expected products rest on one exact
    // single-precision value.
    const float inv255 = [] {
        const uint32_t bits = 0x3B808081;
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }();
    for (int64_t i = 0; i < bitmap.count(); ++i) {
        const uint32_t c = bitmap.px[i], a = c >> 24;
        const Filters::Float4 p = plane->p[i];
        // An opaque pixel is scaled by exactly 1, so its colours enter the plane as whole numbers
        // with no rounding.
        const float f = a == 255 ? 1.0f : float(a) * inv255;
        const float want[4] = {float(c & 0xFF) * f, float((c >> 8) & 0xFF) * f, float((c >> 16) & 0xFF) * f, float(a)};
        const float got[4] = {p.b, p.g, p.r, p.a};
        for (int l = 0; l < 4; ++l) ASSERT_EQ(floatBits(got[l]), floatBits(a == 0 ? 0.0f : want[l])) << i << " lane " << l;
    }
    auto back = Filters::post(*plane, 256, 256, context);
    for (int64_t i = 0; i < bitmap.count(); ++i) {
        const uint32_t c = bitmap.px[i];
        // Rounding in post must undo the scaling even at alpha 1, where a colour of 255 is held as
        // about 1.0 in the plane. Only alpha 0 loses its colour, because the scaled lanes are all
        // zero, and the word comes back as 0.
        ASSERT_EQ(back->px[i], (c >> 24) == 0 ? 0u : c) << std::hex << c;
    }
}

// Post divides the colour by alpha, multiplies by 255, rounds and clamps. A blue of 200 at alpha
// 100 would give 510 and is held at 255. With alpha 300, a colour of 100 gives 100 * 255 / 300 =
// 85, or 0x55, while the stored alpha is clamped to 255. An alpha that rounds to 0, or is NaN,
// clears the whole word.
TEST(FiltersPlanes, PostOfOnePixel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Filters::Float4 pixel;
        uint32_t want;
    };
    const Case cases[] = {
        {{10, 10, 10, 0.49f}, 0x00000000},
        {{10, 10, 10, nan}, 0x00000000},
        {{0, 0, 0, 254.5f}, 0xFF000000},
        {{0, 0, 0, 254.49f}, 0xFE000000},
        {{200, 0, 0, 100}, 0x640000FF},         // colour above alpha
        {{-3, nan, 50, 255}, 0xFF320000},       // negative and NaN colour lanes
        {{100, 100, 100, 300}, 0xFF555555},     // divided by the unrounded alpha
        {{0.5f, 1.5f, 127.5f, 255}, 0xFF800201}, // halves round up
        {{1e30f, 0, 0, 255}, 0xFF0000FF},
    };
    for (const Case& c : cases) EXPECT_EQ(Filters::post(c.pixel), c.want) << std::hex << c.want;
}

// The four byte planes run from the lowest byte of the word to the highest: blue, green, red,
// alpha. For 0x80405060 that is 0x60, 0x50, 0x40, 0x80.
TEST(FiltersPlanes, SplitJoinAndOpacity) {
    Bitmap32 bitmap(3, 2, {0xFF102030, 0x80405060, 0x00AABBCC, 0xFFFFFFFF, 0xFF000000, 0xFE000000});
    FilterContext context = quietContext();
    auto planes = Filters::split(bitmap, context);
    EXPECT_EQ(planes[0]->p[1], 0x60);
    EXPECT_EQ(planes[1]->p[1], 0x50);
    EXPECT_EQ(planes[2]->p[1], 0x40);
    EXPECT_EQ(planes[3]->p[1], 0x80);
    // Split keeps the colour bytes of a transparent pixel; it is join that drops them, as the
    // joined words below show.
    EXPECT_EQ(planes[2]->p[2], 0xAA);
    auto joined = Filters::join(planes, 3, 2, context);
    // The transparent pixel loses its colour bytes; every other word comes back.
    EXPECT_EQ(joined->pixels(), std::vector<uint32_t>({0xFF102030, 0x80405060, 0, 0xFFFFFFFF, 0xFF000000, 0xFE000000}));

    EXPECT_FALSE(Filters::isOpaque(bitmap, context));
    Bitmap32 opaque(40, 30);
    opaque.fill(0xFF123456);
    EXPECT_TRUE(Filters::isOpaque(opaque, context));
    // Only the very last pixel is made translucent, by a single step of alpha, so a scan that
    // stops short of the end would miss it.
    opaque(39, 29) = 0xFE123456;
    EXPECT_FALSE(Filters::isOpaque(opaque, context));
}

// Each pass has to throw on a token cancelled beforehand, rather than return a result the caller
// could take as complete.
TEST(FiltersPlanes, CancelledTokenStopsEveryPass) {
    auto token = std::make_shared<CancelToken>();
    token->cancel();
    FilterContext context = quietContext(token);
    Bitmap32 bitmap(4, 4);
    EXPECT_THROW(Filters::pre(bitmap, context), CancelledError);
    EXPECT_THROW(Filters::split(bitmap, context), CancelledError);
    Filters::Buf<Filters::Float4> plane(16, true);
    EXPECT_THROW(Filters::gauss(plane, 4, 4, 3.0, context, 0, 1), CancelledError);
    EXPECT_THROW(Filters::boxBlur(plane, 4, 4, 1, context, 0, 1), CancelledError);
    // Below sigma 0.05 nothing runs and the token is not even looked at.
    EXPECT_NO_THROW(Filters::gauss(plane, 4, 4, 0.04, context, 0, 1));
}

// Pins the hash bit for bit. The test pictures are built from it, so a change in its mixing would
// silently change what the other tests cover. All-zero input gives zero.
TEST(FiltersPlanes, HashGivesFixedWords) {
    EXPECT_EQ(Filters::hash(1, 0, 0), 0xD7EE077Eu);
    EXPECT_EQ(Filters::hash(1, 2, 3), 0x0533B4D0u);
    EXPECT_EQ(Filters::hash(0xFFFFFFFFu, 7, 9), 0x884A8085u);
    EXPECT_EQ(Filters::hash(0, 0, 0), 0u);
}

// Box is a running mean over 2 * radius + 1 samples in which the end samples repeat. For {0, 0, 0,
// 30} and radius 1, the third result is (0 + 0 + 30) / 3 = 10 and the last is (0 + 30 + 30) / 3 =
// 20. A line of one sample must come back exactly, without the rounding that summing and scaling
// 0.1f could bring.
TEST(FiltersLines, BoxWorkedLines) {
    struct Case {
        std::vector<float> line;
        int64_t radius;
        std::vector<float> want;
    };
    const Case cases[] = {
        {{0, 0, 0, 30}, 1, {0, 0, 10, 20}},
        {{1, 2, 3}, 0, {1, 2, 3}},
        {{0.1f}, 5, {0.1f}},
        {{0.3f}, 1, {0.3f}},
    };
    for (const Case& c : cases) {
        std::vector<float> out(c.line.size());
        Filters::box(c.line.data(), out.data(), int64_t(c.line.size()), 1, c.radius);
        EXPECT_EQ(out, c.want);
    }
}

// Sample i of line j lies at i * m + j, so m lines are filtered side by side. With 30 samples a
// line, radius 40 makes the window reach past both ends at once.
TEST(FiltersLines, BoxMatchesADirectMeanOnInterleavedLines) {
    // Whole-number samples keep every single-precision sum exact, so the
    // running sum must agree bit for bit with a direct sum.
    for (int64_t radius : {1, 12, 13, 40}) {
        for (int64_t m : {1, 3, 4, 8, 17}) {
            const int64_t n = 30;
            std::vector<float> src(size_t(n * m)), dst(src.size());
            for (size_t i = 0; i < src.size(); ++i) src[i] = float(coreNoise(uint32_t(i)) % 256);
            Filters::box(src.data(), dst.data(), n, m, radius);
            // The sum is multiplied by a rounded reciprocal, as dividing by the width could differ
            // in the last bit and fail the exact comparisons.
            const float inv = 1.0f / float(2 * radius + 1);
            auto direct = [&](auto sample, int64_t i, int64_t j) {
                float sum = 0;
                for (int64_t t = i - radius; t <= i + radius; ++t) sum += sample(std::clamp(t, int64_t(0), n - 1) * m + j);
                return inv * sum;
            };
            // The four-float form keeps its four lanes apart.
            std::vector<Filters::Float4> quad(size_t(n * m)), quadOut(quad.size());
            // Four different lanes, so that mixing them up would show. The largest sample is 2 *
            // 255 = 510, and 81 of them add up to 41310, far below 2^24, where single precision
            // stops holding every whole number.
            for (size_t i = 0; i < quad.size(); ++i) quad[i] = {src[i], src[i] + 1, 2 * src[i], 255 - src[i]};
            Filters::box(quad.data(), quadOut.data(), n, m, radius);
            for (int64_t j = 0; j < m; ++j)
                for (int64_t i = 0; i < n; ++i) {
                    SCOPED_TRACE(testing::Message() << radius << " " << m << " " << i << " " << j);
                    const size_t at = size_t(i * m + j);
                    ASSERT_EQ(dst[at], direct([&](int64_t k) { return src[size_t(k)]; }, i, j));
                    ASSERT_EQ(quadOut[at].b, dst[at]);
                    ASSERT_EQ(quadOut[at].g, direct([&](int64_t k) { return quad[size_t(k)].g; }, i, j));
                    ASSERT_EQ(quadOut[at].r, direct([&](int64_t k) { return quad[size_t(k)].r; }, i, j));
                    ASSERT_EQ(quadOut[at].a, direct([&](int64_t k) { return quad[size_t(k)].a; }, i, j));
                }
        }
    }
}

// The blurred plane is checked against the full two-dimensional mean, with coordinates clamped to
// the plane. Radius 12 gives a window of 25, wider than the height of 23 but not than the width of
// 29.
TEST(FiltersLines, BoxBlurIsTheSquareMeanWithRepeatedEdges) {
    const int64_t w = 29, h = 23;
    for (int64_t radius : {1, 12, 13}) {
        Filters::Buf<Filters::Float4> plane(w * h);
        Filters::Buf<float> single(w * h);
        std::vector<float> src(size_t(w * h));
        for (int64_t i = 0; i < w * h; ++i) {
            src[size_t(i)] = float(coreNoise(uint32_t(i)) % 256);
            plane.p[i] = {src[size_t(i)], 0, 0, 255};
            single.p[i] = src[size_t(i)];
        }
        FilterContext context = quietContext();
        Filters::boxBlur(plane, w, h, radius, context, 0, 1);
        Filters::boxBlur(single, w, h, radius, context);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                double sum = 0;
                for (int64_t dy = -radius; dy <= radius; ++dy)
                    for (int64_t dx = -radius; dx <= radius; ++dx)
                        sum += src[size_t(std::clamp(y + dy, int64_t(0), h - 1) * w + std::clamp(x + dx, int64_t(0), w - 1))];
                const double want = sum / double((2 * radius + 1) * (2 * radius + 1));
                // A tolerance is needed here: the reference adds up the whole square in double and
                // divides once, while the blur rounds its values to single precision.
                ASSERT_NEAR(plane.p[y * w + x].b, want, 1e-3) << radius << " " << x << "," << y;
                ASSERT_NEAR(plane.p[y * w + x].a, 255.0, 1e-3);
                // The single-float form must agree exactly with the blue lane of the four-float
                // form, so that a caller can use either for the same result.
                ASSERT_EQ(single.p[y * w + x], plane.p[y * w + x].b);
            }
    }
}

// Herk replaces each sample by the largest or smallest one within radius, cutting the window off
// at the ends of the line. Repeating the end samples would give the same answer, since a window
// that reaches past an end already contains that end's sample.
TEST(FiltersLines, HerkIsTheClippedWindowExtreme) {
    for (bool maximum : {false, true})
        for (int64_t radius : {0, 1, 12, 13})
            for (int64_t n : {1, 5, 26, 27, 60})
                for (int64_t m : {1, 3}) {
                    std::vector<Filters::UShort4> data(size_t(n * m)), scratch(data.size());
                    for (size_t i = 0; i < data.size(); ++i) {
                        const uint32_t z = coreNoise(uint32_t(i + 1000 * n));
                        // The lanes stress different things: the third has only the values 0 to 6
                        // and so many ties, and the fourth is the first one inverted, so its
                        // largest sample lies where the first has its smallest.
                        data[i] = {uint16_t(z), uint16_t(z >> 16), uint16_t(z % 7), uint16_t(65535 - (z & 0xFFFF))};
                    }
                    // Herk leaves its result in data itself, so the input has to be copied before
                    // the call for the direct scan to read.
                    const auto src = data;
                    Filters::herk(data.data(), scratch.data(), n, m, radius, maximum);
                    for (int64_t j = 0; j < m; ++j)
                        for (int64_t i = 0; i < n; ++i) {
                            const int64_t lo = std::max<int64_t>(0, i - radius), hi = std::min(n - 1, i + radius);
                            uint16_t want[4];
                            for (int l = 0; l < 4; ++l) {
                                // Starts from the value that any sample replaces or equals: 0 for
                                // a maximum, 65535 for a minimum.
                                want[l] = maximum ? 0 : 65535;
                                for (int64_t k = lo; k <= hi; ++k) {
                                    // Indexing from the address of b reaches all four lanes, which
                                    // relies on their lying next to each other in the order b, g,
                                    // r, a.
                                    const uint16_t v = (&src[size_t(k * m + j)].b)[l];
                                    want[l] = maximum ? std::max(want[l], v) : std::min(want[l], v);
                                }
                                ASSERT_EQ((&data[size_t(i * m + j)].b)[l], want[l])
                                    << maximum << " r" << radius << " n" << n << " m" << m << " i" << i << " lane " << l;
                            }
                        }
                }
}

TEST(FiltersLines, HerkMatchesADirectScanOnRandomLines) {
    // Line lengths up to 300, radii up to 20, and more lines side by side than
    // a chunk of columns ever holds.
    std::mt19937 rng(6);
    // The engine gives the same sequence everywhere, but standard libraries may turn it into
    // different ranges of numbers. A failure elsewhere is therefore best reproduced from the sizes
    // in its message.
    std::uniform_int_distribution<int64_t> length(1, 300), reach(0, 20);
    std::uniform_int_distribution<int> value(0, 65535);
    for (int trial = 0; trial < 60; ++trial)
        for (int64_t m : {1, 2, 64, 65}) {
            const int64_t n = length(rng), radius = reach(rng);
            const bool maximum = trial % 2 == 0;
            std::vector<Filters::UShort4> data(size_t(n * m)), scratch(data.size());
            for (auto& e : data) e = {uint16_t(value(rng)), uint16_t(value(rng)), uint16_t(value(rng)), uint16_t(value(rng))};
            const auto src = data;
            Filters::herk(data.data(), scratch.data(), n, m, radius, maximum);
            for (int64_t j = 0; j < m; ++j)
                for (int64_t i = 0; i < n; ++i)
                    for (int l = 0; l < 4; ++l) {
                        // Begins with the sample itself, which is in its own window at any radius,
                        // so no neutral starting value is needed.
                        uint16_t want = (&src[size_t(i * m + j)].b)[l];
                        for (int64_t k = std::max<int64_t>(0, i - radius); k <= std::min(n - 1, i + radius); ++k) {
                            const uint16_t v = (&src[size_t(k * m + j)].b)[l];
                            want = maximum ? std::max(want, v) : std::min(want, v);
                        }
                        ASSERT_EQ((&data[size_t(i * m + j)].b)[l], want)
                            << maximum << " r" << radius << " n" << n << " m" << m << " i" << i << " lane " << l;
                    }
        }
}

// The extreme over a square equals the extreme over columns of the extremes over rows, and taking
// extremes never rounds, so an exact match is required. The window of 27 is taller than the
// plane's 19 rows, so both of its ends get cut off in the middle rows.
TEST(FiltersLines, MorphTakesTheSquareExtreme) {
    const int64_t w = 31, h = 19, radius = 13;
    Filters::Buf<Filters::UShort4> plane(w * h);
    std::vector<uint16_t> src(size_t(w * h));
    for (int64_t i = 0; i < w * h; ++i) {
        src[size_t(i)] = uint16_t(coreNoise(uint32_t(i)));
        plane.p[i] = {src[size_t(i)], 0, 0, 0};
    }
    FilterContext context = quietContext();
    Filters::morph(plane, w, h, radius, true, context, 0, 1);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            uint16_t want = 0;
            for (int64_t yy = std::max<int64_t>(0, y - radius); yy <= std::min(h - 1, y + radius); ++yy)
                for (int64_t xx = std::max<int64_t>(0, x - radius); xx <= std::min(w - 1, x + radius); ++xx)
                    want = std::max(want, src[size_t(yy * w + xx)]);
            ASSERT_EQ(plane.p[y * w + x].b, want) << x << "," << y;
        }
}

// The chunk width follows from a budget of 16384 samples divided by the height, held between 4 and
// 64 columns and never more than the plane has. For height 3000 that is 5 columns; for 10000 the
// division gives 1 and the lower limit applies; for 100 it gives 163 and the upper one does.
TEST(FiltersLines, ColsWorksInChunksOfInterleavedColumns) {
    struct Case {
        int64_t w, h;
        std::vector<int64_t> widths;
    };
    const Case cases[] = {
        {10, 10000, {4, 4, 2}},
        {130, 100, {64, 64, 2}},
        {10, 100, {10}},
        {7, 1000, {7}},   // 16384 / 1000 = 16 columns, fewer in the plane
        {40, 3000, {5, 5, 5, 5, 5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        Filters::Buf<uint16_t> plane(c.w * c.h);
        // The products wrap at 16 bits for larger i. The check at the end wraps in the same way,
        // so the two still agree.
        for (int64_t i = 0; i < c.w * c.h; ++i) plane.p[i] = uint16_t(i * 31);
        std::mutex lock;
        std::vector<int64_t> widths;
        FilterContext context = quietContext();
        Filters::cols(plane, c.w, c.h, context, 0, 0, [&](uint16_t* data, uint16_t*, int64_t n, int64_t m) {
            EXPECT_EQ(n, c.h);
            {
                std::lock_guard<std::mutex> hold(lock);
                widths.push_back(m);
            }
            // Reverse every column: line j's element k sits at data[k * m + j].
            for (int64_t j = 0; j < m; ++j)
                for (int64_t k = 0; k < n / 2; ++k) std::swap(data[k * m + j], data[(n - 1 - k) * m + j]);
        });
        // Chunks may finish in any order, so the widths are sorted, widest first, before being
        // compared.
        std::sort(widths.begin(), widths.end(), std::greater<>());
        EXPECT_EQ(widths, c.widths);
        for (int64_t y = 0; y < c.h; ++y)
            for (int64_t x = 0; x < c.w; ++x)
                ASSERT_EQ(plane.p[y * c.w + x], uint16_t(((c.h - 1 - y) * c.w + x) * 31)) << x << "," << y;
    }
}

// The counts here fit 2 * ceil(3 * sigma) + 1: sigma 0.33 reaches 1 sample to each side and gives
// 3 weights, 0.34 reaches 2 and gives 5, and 2.49 reaches 8 and gives 17. NaN and negative sigmas
// fall back to the shortest kernel instead of failing.
TEST(FiltersGauss, KernelTapCounts) {
    struct Case {
        double sigma;
        size_t taps;
    };
    const Case cases[] = {{0.1, 3}, {0.33, 3}, {0.34, 5}, {0.5, 5}, {1.0, 7}, {2.49, 17}, {std::nan(""), 3}, {-2.0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sigma);
        const std::vector<float> k = Filters::kernel(c.sigma);
        ASSERT_EQ(k.size(), c.taps);
        // For NaN only the length is promised, so the weights are not looked at.
        if (std::isnan(c.sigma)) continue;
        double sum = 0;
        for (size_t i = 0; i < k.size(); ++i) {
            sum += k[i];
            // Mirrored weights must be exactly equal, not just close.
            EXPECT_EQ(k[i], k[k.size() - 1 - i]);
        }
        EXPECT_NEAR(sum, 1.0, 1e-6);
        EXPECT_GT(k[k.size() / 2], k[0]);
    }
}

// Pins the switch at sigma 2.5: below it the blur is a sum weighted by the kernel, from there on
// three running means.
TEST(FiltersGauss, SmallSigmaConvolvesAndLargeSigmaBoxesThreeTimes) {
    // An impulse in a one-row plane comes out as the blur's line response.
    const int64_t w = 41;
    auto impulse = [&](double sigma) {
        // The second argument asks for zeroed storage. The checks below depend on it, since all
        // samples but the impulse are expected to start at 0.
        Filters::Buf<Filters::Float4> plane(w, true);
        plane.p[20] = {1, 1, 1, 1};
        FilterContext context = quietContext();
        Filters::gauss(plane, w, 1, sigma, context, 0, 1);
        std::vector<float> out;
        for (int64_t i = 0; i < w; ++i) out.push_back(plane.p[i].g);
        return out;
    };
    const std::vector<float> k = Filters::kernel(2.49);
    const std::vector<float> small = impulse(2.49);
    for (int64_t i = 0; i < w; ++i) {
        // The kernel of 17 weights is centred on the impulse at 20, so its first weight lands at
        // 20 - 8 = 12.
        const int64_t t = i - 12;
        EXPECT_NEAR(small[size_t(i)], t >= 0 && t < 17 ? k[size_t(t)] : 0.0f, 1e-7) << i;
    }
    // Three boxes of width 5: the counts of sums of three numbers in -2..2, over 125.
    const float counts[13] = {1, 3, 6, 10, 15, 18, 19, 18, 15, 10, 6, 3, 1};
    const std::vector<float> large = impulse(2.5);
    for (int64_t i = 0; i < w; ++i) {
        // Three boxes of half-width 2 reach 6 samples to each side, so the response covers 14 to
        // 26. The 13 counts add up to 125, the number of ways to pick one position from each box.
        const int64_t t = i - 14;
        EXPECT_NEAR(large[size_t(i)], t >= 0 && t < 13 ? counts[t] / 125.0f : 0.0f, 1e-6) << i;
    }
    // Below 0.05 nothing changes.
    const std::vector<float> none = impulse(0.04);
    for (int64_t i = 0; i < w; ++i) EXPECT_EQ(none[size_t(i)], i == 20 ? 1.0f : 0.0f);
}

// Sliding histograms

TEST(FiltersWindowed, EveryPixelSeesItsWindowCount) {
    const int64_t w = 37, h = 29;
    Filters::Buf<uint8_t> plane(w * h), weights(w * h), zeros(w * h, true);
    for (int64_t i = 0; i < w * h; ++i) {
        plane.p[i] = uint8_t(coreNoise(uint32_t(i)) % 40 + 100);
        weights.p[i] = uint8_t(coreNoise(uint32_t(i) + 5000));
    }
    struct Case {
        int64_t radius;
        const Filters::Buf<uint8_t>* weights;
    };
    const Case cases[] = {{0, nullptr}, {1, &weights}, {12, nullptr}, {12, &weights}, {13, nullptr},
                          {13, &weights}, {40, &weights}, {13, &zeros}, {12, &zeros}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        std::vector<std::vector<int32_t>> seen(size_t(w * h));
        std::vector<std::atomic<int>> visits(size_t(w * h));
        ParRecorder rec;
        FilterContext context = rec.context();
        Filters::windowed(plane, c.weights, w, h, c.radius, context, 0.2, 0.6, [&](const int32_t* hist, int64_t i) {
            ++visits[size_t(i)];
            // The histogram is copied out because it is compared only after the sweep has ended.
            // Workers write to different elements of the outer vector as long as no pixel is
            // visited twice, which the visit counts check.
            seen[size_t(i)].assign(hist, hist + Filters::histogramBins);
        });
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const int64_t i = y * w + x;
                ASSERT_EQ(visits[size_t(i)].load(), 1) << i;
                std::vector<int32_t> want(Filters::histogramBins, 0);
                for (int64_t dy = -c.radius; dy <= c.radius; ++dy)
                    for (int64_t dx = -c.radius; dx <= c.radius; ++dx) {
                        const int64_t at = std::clamp(y + dy, int64_t(0), h - 1) * w + std::clamp(x + dx, int64_t(0), w - 1);
                        const int32_t weight = c.weights ? c.weights->p[at] : 1;
                        want[plane.p[at]] += weight;
                        want[256 + (plane.p[at] >> 4)] += weight;
                    }
                ASSERT_EQ(seen[size_t(i)], want) << x << "," << y;
            }
        for (double p : rec.reports) {
            // A report is made only after some work is done, so it lies strictly above the start.
            // The slack at the upper end allows for rounding in the scaling.
            EXPECT_GT(p, 0.2);
            EXPECT_LE(p, 0.6 + 1e-12);
        }
    }
}

// With radius 2 all 5 * 5 = 25 window positions fall on the one pixel. Its value 77 is counted in
// bin 77 and in coarse bin 77 >> 4 = 4.
TEST(FiltersWindowed, OnePixelWindowCountsItsRepeats) {
    Filters::Buf<uint8_t> plane(1);
    plane.p[0] = 77;
    FilterContext context = quietContext();
    int calls = 0;
    Filters::windowed(plane, nullptr, 1, 1, 2, context, 0, 0, [&](const int32_t* hist, int64_t i) {
        ++calls;
        EXPECT_EQ(i, 0);
        EXPECT_EQ(hist[77], 25);
        EXPECT_EQ(hist[256 + 4], 25);
    });
    EXPECT_EQ(calls, 1);
}

// The cases cover each way through the blur: no blur at 0.04, a weighted kernel at 0.7 and 2.49,
// three running means at 4 and 40, and a single box with radius 0 and 3. Two pixels in three are
// opaque, the others have random alpha.
TEST(FiltersGauss, OneSweepMatchesThePlaneStepByStep) {
    // The fused sweep must give the very pixels and progress of pre, the blur and post.
    const int64_t w = 300, h = 70;
    Bitmap32 bitmap(w, h);
    for (int64_t i = 0; i < bitmap.count(); ++i) bitmap.px[i] = coreNoise(uint32_t(i)) | (i % 3 ? 0xFF000000u : 0u);
    struct Case {
        bool box;
        double amount;
    };
    const Case cases[] = {{false, 0.04}, {false, 0.7}, {false, 2.49}, {false, 4.0}, {false, 40.0}, {true, 0}, {true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box << " " << c.amount);
        ParRecorder stepwise, fused;
        FilterContext a = stepwise.context(), b = fused.context();
        auto plane = Filters::pre(bitmap, a);
        if (c.box)
            Filters::boxBlur(*plane, w, h, int64_t(c.amount), a, 0.1, 0.9);
        else
            Filters::gauss(*plane, w, h, c.amount, a, 0.1, 0.9);
        auto want = Filters::post(*plane, w, h, a);
        auto got = c.box ? Filters::boxBitmap(bitmap, int64_t(c.amount), b, 0.1, 0.9)
                         : Filters::gaussBitmap(bitmap, c.amount, b, 0.1, 0.9);
        EXPECT_EQ(got->pixels(), want->pixels());
        // The fused form must report the same values, so it has to count the same units of work
        // over the same range as the separate passes.
        EXPECT_EQ(fused.sorted(), stepwise.sorted());
    }
}

// Rebuilds the blur from calls to box and demands the same bits. The fractional samples make sums
// round, so a different order of the boxes, or columns before rows, could show. The half-widths
// stand for boxes of 2r + 1 samples: 3, 3, 4 means 7, 7, 9.
TEST(FiltersGauss, BoxPathIsThreeRunningMeansOnEveryLine) {
    // Widths from the box sizes: sigma 4 gives half-widths 3, 3, 4; sigma 40 reaches past short lines.
    struct Case {
        double sigma;
        int64_t r0, r1, r2;
    };
    const Case cases[] = {{2.5, 2, 2, 2}, {4.0, 3, 3, 4}, {10.0, 9, 9, 10}, {40.0, 39, 39, 40}};
    const int64_t w = 257, h = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sigma);
        Filters::Buf<Filters::Float4> plane(w * h), want(w * h);
        for (int64_t i = 0; i < w * h; ++i) {
            const uint32_t z = coreNoise(uint32_t(i));
            plane.p[i] = want.p[i] = {float(z & 0xFF) * 0.37f, float((z >> 8) & 0xFF), float((z >> 16) & 0xFF) / 3.0f,
                                      float(z >> 24)};
        }
        FilterContext context = quietContext();
        Filters::gauss(plane, w, h, c.sigma, context, 0, 1);
        auto three = [&](Filters::Float4* data, Filters::Float4* scratch, int64_t n, int64_t m) {
            Filters::box(data, scratch, n, m, c.r0);
            Filters::box(scratch, data, n, m, c.r1);
            Filters::box(data, scratch, n, m, c.r2);
            // Three passes between two buffers end in the scratch one, so the result has to be
            // copied back to where rows and cols expect it.
            std::memcpy(data, scratch, size_t(n * m) * sizeof(Filters::Float4));
        };
        Filters::rows(want, w, h, context, 0, 0, three);
        Filters::cols(want, w, h, context, 0, 0, three);
        for (int64_t i = 0; i < w * h; ++i) {
            ASSERT_EQ(floatBits(plane.p[i].b), floatBits(want.p[i].b)) << i;
            ASSERT_EQ(floatBits(plane.p[i].g), floatBits(want.p[i].g)) << i;
            ASSERT_EQ(floatBits(plane.p[i].r), floatBits(want.p[i].r)) << i;
            ASSERT_EQ(floatBits(plane.p[i].a), floatBits(want.p[i].a)) << i;
        }
    }
}

namespace {

// Every piece gaussRows hands out, put in its place in the picture, and how
// often each pixel came; with takeOpaque the opaque pieces too, counted apart.
struct StreamedPieces {
    // What gaussRows returned: true when it delivered the picture in pieces, false when it
    // declined the sigma.
    bool streamed = false;
    std::vector<Filters::Float4> got;
    std::vector<int> seen;
    // Counts pixels, not pieces, that came through the opaque callback.
    int64_t opaque = 0;
};

// Runs gaussRows and reassembles its pieces. Without takeOpaque the second callback stays empty,
// and the opaque parts have to come as four lanes like the rest.
StreamedPieces streamedPieces(const Bitmap32& bitmap, double sigma, bool takeOpaque) {
    StreamedPieces pieces;
    pieces.got.resize(size_t(bitmap.count()));
    pieces.seen.assign(size_t(bitmap.count()), 0);
    std::mutex lock;
    // Takes no lock itself, so both callbacks must hold it before calling. Pieces arrive from
    // several threads.
    auto put = [&](int64_t y, int64_t x, Filters::Float4 value) {
        pieces.got[size_t(y * bitmap.w + x)] = value;
        ++pieces.seen[size_t(y * bitmap.w + x)];
    };
    Filters::BlurredOpaqueRows opaque;
    if (takeOpaque)
        opaque = [&](int64_t y, int64_t x0, int64_t n, const float* colour, float alpha) {
            std::lock_guard<std::mutex> hold(lock);
            pieces.opaque += n;
            // An opaque piece carries three floats per pixel, in the order blue, green, red, and
            // one alpha for the whole piece.
            for (int64_t i = 0; i < n; ++i) put(y, x0 + i, {colour[3 * i], colour[3 * i + 1], colour[3 * i + 2], alpha});
        };
    FilterContext context = TestSupport::quietContext();
    pieces.streamed = Filters::gaussRows(
        bitmap, sigma, context, 0, 1,
        [&](int64_t y, int64_t x0, int64_t n, const Filters::Float4* blurred) {
            std::lock_guard<std::mutex> hold(lock);
            for (int64_t i = 0; i < n; ++i) put(y, x0 + i, blurred[i]);
        },
        opaque);
    return pieces;
}

} // namespace

TEST(FiltersGauss, StreamedRowsAreThePlanesValues) {
    // Sizes across tile edges and shorter than the kernel. Kernels of 3 to 17 weights:
    // 5 (sigma 0.5) is the shortest that the four rows' wide sum down takes, with no
    // line serving all four. Pictures: alpha 0, partial and full; the same with runs of
    // opaque pixels; all opaque; and opaque but for one pixel (first, middle or last),
    // whose pieces keep four lanes from the first row that reaches it. Every pixel
    // comes once, from one of the two kinds of piece, with the plane's values.
    struct Case {
        int64_t w, h;
        double sigma;
    };
    const Case cases[] = {{1, 1, 1.0},     {5, 3, 2.49},  {2100, 9, 0.7}, {1030, 40, 2.0},  {37, 300, 0.05},
                          {64, 64, 1.3},   {33, 21, 0.5}, {7, 6, 0.5},    {1030, 300, 2.0}, {2049, 40, 1.3},
                          {13, 70, 2.0}};
    for (const Case& c : cases)
        for (int kind = 0; kind < 6; ++kind)
            for (bool takeOpaque : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " sigma " << c.sigma << " kind " << kind
                                                << " opaque pieces " << takeOpaque);
                Bitmap32 bitmap(c.w, c.h);
                for (int64_t i = 0; i < bitmap.count(); ++i) {
                    const uint32_t z = coreNoise(uint32_t(i));
                    // Kinds 0 and 1 give every fifth pixel alpha 0 and the next one 0 or 128; the
                    // rest keep a random alpha. Kind 1 then makes 8 pixels in every 11 opaque,
                    // which forms runs.
                    bitmap.px[i] = kind >= 2 ? z | 0xFF000000u
                                             : z & (i % 5 == 0 ? 0x00FFFFFFu : i % 5 == 1 ? 0x80FFFFFFu : ~0u);
                    if (kind == 1 && i % 11 < 8) bitmap.px[i] |= 0xFF000000u;
                }
                if (kind == 3) bitmap.px[0] &= 0x00FFFFFFu;
                if (kind == 4) bitmap(c.w * 2 / 3, c.h / 2) &= 0x80FFFFFFu;
                // Alpha 254 is the smallest step away from opaque, and the last pixel is the
                // latest place where it can turn up.
                if (kind == 5) bitmap.px[size_t(bitmap.count() - 1)] &= 0xFEFFFFFFu;
                FilterContext context = TestSupport::quietContext();
                auto plane = Filters::pre(bitmap, context);
                Filters::gauss(*plane, c.w, c.h, c.sigma, context, 0, 1);
                const StreamedPieces pieces = streamedPieces(bitmap, c.sigma, takeOpaque);
                ASSERT_TRUE(pieces.streamed);
                // Counting the pixels seen exactly once catches gaps and overlaps alike.
                EXPECT_EQ(std::count(pieces.seen.begin(), pieces.seen.end(), 1), c.w * c.h);
                if (!takeOpaque) {
                    EXPECT_EQ(pieces.opaque, 0);
                } else if (kind == 2) {
                    EXPECT_EQ(pieces.opaque, c.w * c.h);
                } else if (kind > 2) {
                    // Pixels within reach of the translucent one can't come in opaque pieces. The
                    // bound is all that is asked; in a small picture there may be no opaque pieces
                    // at all.
                    EXPECT_LT(pieces.opaque, c.w * c.h);
                }
                EXPECT_EQ(std::memcmp(pieces.got.data(), plane->p, pieces.got.size() * sizeof(Filters::Float4)), 0);
            }
}

// For a sigma outside the kernel range gaussRows returns false without calling back, so the caller
// must blur some other way. That holds for no blur (0.04), the running means (2.5 and up) and NaN.
TEST(FiltersGauss, StreamedRowsTakeOnlySampledKernelsAndStopWhenCancelled) {
    const Bitmap32 bitmap(8, 8, std::vector<uint32_t>(64, 0xFF102030));
    int calls = 0;
    auto count = [&](int64_t, int64_t, int64_t, const Filters::Float4*) { ++calls; };
    FilterContext context = TestSupport::quietContext();
    for (double sigma : {0.04, 2.5, 40.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(Filters::gaussRows(bitmap, sigma, context, 0, 1, count)) << sigma;
    EXPECT_EQ(calls, 0);
    auto token = std::make_shared<CancelToken>();
    token->cancel();
    FilterContext cancelled(token, 0, 0, 1, nullptr);
    EXPECT_THROW(Filters::gaussRows(bitmap, 1.0, cancelled, 0, 1, count), CancelledError);
    EXPECT_EQ(calls, 0);

    // Progress counts finished row pieces, every 32nd, within the range.
    ParRecorder recorder;
    FilterContext reporting = recorder.context();
    const Bitmap32 tall(8, 64, std::vector<uint32_t>(8 * 64, 0xFF102030));
    EXPECT_TRUE(Filters::gaussRows(tall, 1.0, reporting, 0.2, 0.6, count));
    // Each of the 64 rows is a single piece at this width, so the 32nd and 64th are reported. The
    // expected values keep (0.6 - 0.2) unsimplified, because 0.4 could round differently.
    EXPECT_EQ(recorder.sorted(), (std::vector<double>{0.2 + 32.0 * (0.6 - 0.2) / 64.0, 0.2 + 64.0 * (0.6 - 0.2) / 64.0}));
}

TEST(FiltersGauss, OneSweepOnATallPictureTakesWiderColumnChunksForTheSamePixels) {
    // 4100 rows high: cols takes 4 columns a chunk, the sweep 16, and a last chunk of 5.
    const int64_t w = 37, h = 4100;
    Bitmap32 bitmap(w, h);
    for (int64_t i = 0; i < bitmap.count(); ++i) bitmap.px[i] = coreNoise(uint32_t(i)) | (i % 3 ? 0xFF000000u : 0u);
    // Makes sure that the plane's own column passes really use narrower chunks than the sweep.
    // Otherwise the comparison would show nothing about chunk width.
    ASSERT_EQ(Filters::columnChunk(w, h), 4);
    // One sigma for each method: 1.2 takes the weighted kernel, 4.0 the three running means.
    for (double sigma : {1.2, 4.0}) {
        SCOPED_TRACE(sigma);
        FilterContext context = TestSupport::quietContext();
        auto plane = Filters::pre(bitmap, context);
        Filters::gauss(*plane, w, h, sigma, context, 0, 1);
        EXPECT_EQ(Filters::gaussBitmap(bitmap, sigma, context, 0, 1)->pixels(),
                  Filters::post(*plane, w, h, context)->pixels());
    }
}

namespace {

// The box-path gaussian written out plainly: pre, three running means along
// every row one lane at a time, the same along every column, then post.
std::vector<uint32_t> plainBoxGaussian(const Bitmap32& bitmap, double sigma) {
    const int64_t w = bitmap.w, h = bitmap.h;
    FilterContext context = TestSupport::quietContext();
    auto plane = Filters::pre(bitmap, context);
    const std::vector<int64_t> widths = Raster::boxSizes(sigma, 3);
    auto line = [&](float* v, int64_t n, int64_t stride) {
        // A line of one sample is left alone, as box does; running it through the means could
        // change its last bit.
        if (n <= 1) return;
        std::vector<float> src(static_cast<size_t>(n)), dst(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) src[size_t(i)] = v[i * stride];
        for (int64_t width : widths) {
            const int64_t r = width / 2;
            const float inv = 1.0f / float(2 * r + 1);
            // Sets acc to the window of sample 0 without its last element: r copies of the first
            // sample for the positions before the line, then samples 0 to r - 1, clamped to the
            // end. Each step adds the entering sample, scales the sum, and subtracts the leaving
            // one. For {0, 0, 0, 30} and r = 1 the sums are 0, 0, 30, 60, giving 0, 0, 10, 20.
            float acc = float(r) * src[0];
            for (int64_t t = 0; t < r; ++t) acc = acc + src[size_t(std::min(t, n - 1))];
            for (int64_t i = 0; i < n; ++i) {
                const float s = acc + src[size_t(std::min(i + r, n - 1))];
                dst[size_t(i)] = inv * s;
                acc = s - src[size_t(std::max(i - r, int64_t(0)))];
            }
            // After the swap the newest result is in src, so each mean reads the one before it and
            // the final copy doesn't depend on how many there were.
            std::swap(src, dst);
        }
        for (int64_t i = 0; i < n; ++i) v[i * stride] = src[size_t(i)];
    };
    // Treats the plane as plain floats, four per pixel. Neighbours in a row are then 4 floats
    // apart, and neighbours in a column w * 4.
    float* base = &plane->p->b;
    for (int64_t y = 0; y < h; ++y)
        for (int lane = 0; lane < 4; ++lane) line(base + y * w * 4 + lane, w, 4);
    for (int64_t x = 0; x < w; ++x)
        for (int lane = 0; lane < 4; ++lane) line(base + x * 4 + lane, h, w * 4);
    return Filters::post(*plane, w, h, context)->pixels();
}

// Random words; kind 0 opaque, 1 mixed alpha with some fully transparent, 2 all transparent,
// 3 opaque but for a scattered few translucent, so that runs of opaque pixels meet them.
Bitmap32 randomPicture(int64_t w, int64_t h, uint32_t seed, int kind) {
    Bitmap32 bitmap(w, h);
    for (int64_t i = 0; i < bitmap.count(); ++i) {
        // The seed and the pixel index decide each word, so a picture can be rebuilt from its
        // size, seed and kind alone.
        const uint32_t z = Filters::hash(seed, uint32_t(i), uint32_t(i >> 9));
        bitmap.px[i] = kind == 0   ? (z | 0xFF000000u)
                       : kind == 2 ? (z & 0x00FFFFFFu)
                       : kind == 3 ? (z % 23 == 0 ? (z & 0x7FFFFFFFu) : (z | 0xFF000000u))
                                   : (z % 7 == 0 ? z & 0x00FFFFFFu : z);
    }
    return bitmap;
}

// SSE2 is listed without asking; AVX2 only where the processor can run it, so on other machines
// the tests cover fewer paths instead of failing.
std::vector<Filters::BlurPath> runnablePaths() {
    std::vector<Filters::BlurPath> paths = {Filters::BlurPath::sse2};
    if (Filters::blurPathAvailable(Filters::BlurPath::avx2)) paths.push_back(Filters::BlurPath::avx2);
    return paths;
}

// Puts back the path the processor would choose when a test is done.
struct PathRestorer {
    // The path is read when the object is made, so it has to be declared before the first
    // setBlurPath. The destructor also runs when a failed ASSERT returns early.
    Filters::BlurPath saved = Filters::blurPath();
    ~PathRestorer() { Filters::setBlurPath(saved); }
};

} // namespace

// Pairs each runnable path with one and four threads, and each size with all sigmas and kinds of
// alpha. Very short lines matter most, as there the three windows overlap both ends.
TEST(FiltersGauss, BoxPathSweepMatchesThePlainRunningMeans) {
    PathRestorer restore;
    struct Size {
        int64_t w, h;
    };
    // 14, 15 and 16: at sigma 4 the stretch where every stage runs unclamped is empty, one and two samples.
    const Size sizes[] = {{1, 1},   {1, 200},  {300, 1},  {2, 3},   {7, 150}, {300, 200},
                          {129, 67}, {33, 2},   {14, 14},  {15, 16}, {16, 15}, {61, 300}};
    const double sigmas[] = {2.5, 3.3, 4.0, 6.0, 10.0, 20.0};
    uint32_t seed = 1;
    for (Filters::BlurPath path : runnablePaths()) {
        Filters::setBlurPath(path);
        // Guards against a switch that is quietly ignored, after which the loop would test the
        // same path twice.
        ASSERT_EQ(Filters::blurPath(), path);
        for (int threads : {1, 4}) {
            tbb::task_arena arena(threads);
            for (const Size& size : sizes)
                for (double sigma : sigmas)
                    for (int kind = 0; kind < 4; ++kind) {
                        SCOPED_TRACE(testing::Message() << "path " << int(path) << " threads " << threads << " "
                                                        << size.w << " x " << size.h << " sigma " << sigma << " kind "
                                                        << kind);
                        // The seed goes up with each case, so a case's picture depends on the
                        // order of the loops above.
                        const Bitmap32 bitmap = randomPicture(size.w, size.h, ++seed, kind);
                        std::vector<uint32_t> got;
                        // Work started inside the arena is limited to its thread count. The
                        // reference is computed outside, as it doesn't depend on the number of
                        // threads.
                        arena.execute([&] {
                            FilterContext context = TestSupport::quietContext();
                            got = Filters::gaussBitmap(bitmap, sigma, context, 0.1, 0.9)->pixels();
                        });
                        ASSERT_EQ(got, plainBoxGaussian(bitmap, sigma));
                    }
        }
    }
}

// Compares with the plane functions instead of the plain reference, so that progress can be
// checked as well as pixels.
TEST(FiltersGauss, BoxPathSweepOnRandomSizesAndTheProgressOfThePlane) {
    PathRestorer restore;
    for (Filters::BlurPath path : runnablePaths()) {
        Filters::setBlurPath(path);
        for (uint32_t t = 0; t < 24; ++t) {
            const int64_t w = 1 + Filters::hash(77, t, 0) % 300, h = 1 + Filters::hash(78, t, 0) % 200;
            // Sigma runs from 2.5 to 22.48, so every trial takes the running means and never the
            // weighted kernel.
            const double sigma = 2.5 + double(Filters::hash(79, t, 0) % 1000) / 1000.0 * 20.0;
            SCOPED_TRACE(testing::Message() << w << " x " << h << " sigma " << sigma);
            const Bitmap32 bitmap = randomPicture(w, h, 100 + t, int(t % 4));
            ParRecorder stepwise, swept;
            FilterContext a = stepwise.context(), b = swept.context();
            auto plane = Filters::pre(bitmap, a);
            Filters::gauss(*plane, w, h, sigma, a, 0.1, 0.9);
            EXPECT_EQ(Filters::gaussBitmap(bitmap, sigma, b, 0.1, 0.9)->pixels(), Filters::post(*plane, w, h, a)->pixels());
            EXPECT_EQ(swept.sorted(), stepwise.sorted());
        }
    }
    // Tall enough for 32 and more rows and column chunks to report.
    const Bitmap32 big = randomPicture(1100, 700, 5, 1);
    ParRecorder stepwise, swept;
    FilterContext a = stepwise.context(), b = swept.context();
    auto plane = Filters::pre(big, a);
    Filters::gauss(*plane, big.w, big.h, 4.0, a, 0.1, 0.9);
    EXPECT_EQ(Filters::gaussBitmap(big, 4.0, b, 0.1, 0.9)->pixels(), Filters::post(*plane, big.w, big.h, a)->pixels());
    EXPECT_EQ(swept.sorted(), stepwise.sorted());
    // Two empty lists would also compare equal, so this makes sure that the picture was large
    // enough to report at all.
    EXPECT_FALSE(swept.sorted().empty());
}

// The bands run in parallel and hand rows on to one another, so a fault in their order would
// depend on timing. Each thread count must give the same pixels as the one plain reference.
TEST(FiltersGauss, BoxPathSweepOverManyBandsIsTheSameAtEveryThreadCount) {
    // Tall pictures take many bands, whose rows across run beside the band
    // before's columns down; narrow and wide ones, opaque and mixed.
    PathRestorer restore;
    struct Case {
        int64_t w, h;
        double sigma;
        int kind;
    };
    // 3 x 6000 and 24 x 1025: a dozen of the tallest bands, and a last band of one row; the last
    // three: wide pieces over three bands, whose rows start on a 16-byte boundary (640) or not (517),
    // and (1200) a ring beyond the cache's share. From two threads on, the ring and the result
    // are written past the caches.
    const Case cases[] = {{40, 1500, 4.0, 1},  {301, 900, 2.5, 0},  {5, 2000, 9.0, 1},
                          {700, 530, 6.0, 2},  {3, 6000, 4.0, 1},   {24, 1025, 3.3, 0},
                          {517, 1100, 4.0, 3}, {640, 1100, 4.0, 0}, {1200, 1100, 4.0, 3}};
    for (Filters::BlurPath path : runnablePaths()) {
        Filters::setBlurPath(path);
        for (const Case& c : cases) {
            const Bitmap32 bitmap = randomPicture(c.w, c.h, uint32_t(c.w + c.h), c.kind);
            const std::vector<uint32_t> want = plainBoxGaussian(bitmap, c.sigma);
            for (int threads : {1, 3, 8}) {
                SCOPED_TRACE(testing::Message() << "path " << int(path) << " threads " << threads << " " << c.w
                                                << " x " << c.h << " sigma " << c.sigma);
                tbb::task_arena arena(threads);
                std::vector<uint32_t> got;
                arena.execute([&] {
                    FilterContext context = TestSupport::quietContext();
                    got = Filters::gaussBitmap(bitmap, c.sigma, context, 0.1, 0.9)->pixels();
                });
                ASSERT_EQ(got, want);
            }
        }
    }
}

// A token cancelled beforehand must make the running-means sweep throw instead of returning a
// partly blurred picture.
TEST(FiltersGauss, BoxPathSweepStopsWhenCancelled) {
    auto token = std::make_shared<CancelToken>();
    token->cancel();
    FilterContext context = TestSupport::quietContext(token);
    const Bitmap32 bitmap = randomPicture(40, 30, 3, 0);
    EXPECT_THROW(Filters::gaussBitmap(bitmap, 4.0, context, 0, 1), CancelledError);
}
