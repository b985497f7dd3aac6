/*
 * Checks a 3-D colour table along its whole path: sampled from a function, picked from nine
 * built-in looks, or read from cube text, a cube file or bytes, then applied to pixels or written
 * back as text. Pixels hold alpha in the top byte, then red, green and blue, and the table leaves
 * alpha as it was. Values are stored with red running fastest, so point (r, g, b) starts at 3 (r +
 * n (g + n b)). Sampling and reading answer a refused size with null, while an unsound table built
 * by hand leaves pixels unchanged. The built-in tables are shared between callers, threads
 * included.
 */
#include "VintorEngine/Pixels/Lut3D.hpp"

#include "CommaLocale.hpp"
#include "TempFolder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace vintor;

namespace {

// NaN survives arithmetic, and 0 x NaN is still NaN, so even a neighbour read with weight 0 spoils
// the result.
const float lutNan = std::numeric_limits<float>::quiet_NaN();

// A table whose every value is NaN but grid point (r, g, b), which holds rgb:
// any read of another point shows as a NaN in the result.
Lut3D lutOnlyPoint(int64_t n, int64_t r, int64_t g, int64_t b, std::array<float, 3> rgb) {
    std::vector<float> data(size_t(n * n * n * 3), lutNan);
    size_t at = size_t(3 * (r + n * (g + n * b)));
    for (size_t k = 0; k < 3; ++k) data[at + k] = rgb[k];
    return Lut3D("one point", n, std::move(data));
}

// Returns its input, so a table sampled from it should map each colour to itself.
std::array<double, 3> lutSame(double r, double g, double b) { return {r, g, b}; }

// Cube text with the same colour at every point, so comparing tables read from it proves the count
// and the values but not their order. The size is not checked here: 1 gives a well-formed text
// whose size is refused.
std::string lutCubeOf(int64_t n, const char* end = "\n") {
    std::string s = "LUT_3D_SIZE " + std::to_string(n) + end;
    for (int64_t i = 0; i < n * n * n; ++i) s += "0.25 0.5 0.75" + std::string(end);
    return s;
}

} // namespace

// Applying

TEST(Lut3DApply, ExtremePixelsReadOnlyTheirCornerPoint) {
    // White must land on the last point and black on the first with no step beyond. 0.2, 0.4 and
    // 0.6 of 255 are 51, 102 and 153, hence 336699; 0.5 gives 127.5, which rounds up to 0x80.
    for (int64_t n : {2, 3, 17}) {
        SCOPED_TRACE(n);
        Lut3D last = lutOnlyPoint(n, n - 1, n - 1, n - 1, {0.2f, 0.4f, 0.6f});
        EXPECT_EQ(last.apply(0xFFFFFFFFu), 0xFF336699u);
        Lut3D first = lutOnlyPoint(n, 0, 0, 0, {1.0f, 0.0f, 0.5f});
        EXPECT_EQ(first.apply(0x00000000u), 0x00FF0080u);
        // The middle pixel has the same colour but alpha 0x7F, so a result carried over from the
        // pixel before must still take its own alpha.
        uint32_t run[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu};
        last.apply(run, 3);
        EXPECT_EQ(run[0], 0xFF336699u);
        EXPECT_EQ(run[1], 0x7F336699u);
        EXPECT_EQ(run[2], 0xFF336699u);
    }
    // A channel on a grid plane reads no neighbour past it: 255 / 255 * 16 is
    // exactly 16, the last cell at fraction 1, for red, green and blue alike.
    Lut3D edge = lutOnlyPoint(17, 16, 0, 16, {0.0f, 1.0f, 0.0f});
    // Red and blue are 255 and green is 0, which picks point (16, 0, 16), the only one that is not
    // NaN.
    EXPECT_EQ(edge.apply(0x40FF00FFu), 0x4000FF00u);
}

// A table whose size and value count disagree must act as no table at all, for a single pixel and
// for a run. Size 3 needs 81 values and gets 24; the cube of 2^40 does not even fit in 64 bits, so
// the check cannot rely on a plain product.
TEST(Lut3DApply, UnsoundTablesAreNeverReadPastTheirEnd) {
    // Made by hand, not by a reader: too few values, a size below 2, too large.
    const Lut3D tables[] = {Lut3D("short", 3, std::vector<float>(24, 0.5f)), Lut3D("one", 1, {0.5f, 0.5f, 0.5f}),
                            Lut3D("none", 0, {}), Lut3D("huge", int64_t(1) << 40, std::vector<float>(24, 0.5f))};
    for (const Lut3D& t : tables) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.apply(0xFFFFFFFFu), 0xFFFFFFFFu);
        std::vector<uint32_t> run(1000, 0x80C0FFEEu);
        t.apply(run.data(), int64_t(run.size()));
        EXPECT_EQ(run, std::vector<uint32_t>(1000, 0x80C0FFEEu));
    }
}

TEST(Lut3DApply, SampledIdentityKeepsEveryPixel) {
    auto identity = Lut3D::from("identity", 2, lutSame);
    ASSERT_NE(identity, nullptr);
    std::vector<uint32_t> all(size_t(1) << 24);
    // The index is the colour, so all 2^24 colours occur. The low byte of c x 0x9B becomes alpha:
    // 1 gives 0x9B, 2 gives 0x36. As 0x9B is odd, any 256 consecutive colours take every alpha
    // once.
    for (uint32_t c = 0; c < all.size(); ++c) all[c] = c | (c * 0x9Bu) << 24;
    std::vector<uint32_t> mapped = all;
    identity->apply(mapped.data(), int64_t(mapped.size()));
    // Differences are counted and checked once, so a broken table gives one failure instead of up
    // to 16 million.
    size_t wrong = 0;
    for (size_t i = 0; i < all.size(); ++i) wrong += mapped[i] != all[i];
    EXPECT_EQ(wrong, 0u);
    for (uint32_t c : {0x00000000u, 0x12345678u, 0xFF808080u, 0x80FF0001u, 0xFFFFFFFFu})
        EXPECT_EQ(identity->apply(c), c);
}

// The 3-point table shows that values between grid points are blended, not recomputed. For
// 0x80402010 blue is 16 / 255, or 0.1255 of the way to the grid point at 0.5, where b^2 is 0.25;
// 0.1255 x 0.25 x 255 gives green 8, while the formula itself would give 1. Red is 64 x 32 / 255 =
// 8, which needs all eight corners of the cell weighted by products of the fractions.
TEST(Lut3DApply, WorkedPixelsInSinglePrecision) {
    // Worked through step by step in single precision: three of the looks
    // and a 3-point table of (r g, b^2, 1 - r).
    const uint32_t pixels[] = {0x80402010u, 0xFF7F8081u, 0x00C0FFEEu, 0x12345678u, 0xFF010203u, 0xFFFEFDFCu};
    struct Row {
        const char* what;
        std::shared_ptr<const Lut3D> table;
        uint32_t want[6];
    };
    const Row rows[] = {
        {"Warm", Lut3D::look(0), {0x8049200Eu, 0xFF8C8172u, 0x00D1FFD1u, 0x123C576Au, 0xFF060203u, 0xFFFFFDDEu}},
        {"Faded Film", Lut3D::look(3), {0x80432622u, 0xFF828081u, 0x00C2EDDCu, 0x12395678u, 0xFF15131Bu, 0xFFEFECE4u}},
        {"Black and White Film",
         Lut3D::look(8),
         {0x80383838u, 0xFF808080u, 0x00DFDFDFu, 0x125E5E5Eu, 0xFF030303u, 0xFFFCFCFCu}},
        {"3 points",
         Lut3D::from("3", 3, [](double r, double g, double b) { return std::array<double, 3>{r * g, b * b, 1 - r}; }),
         {0x800808BFu, 0xFF404280u, 0x00C0E63Fu, 0x12123CCBu, 0xFF0002FEu, 0xFFFCFB01u}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NE(row.table, nullptr);
        // Each pixel goes through both the run and the single call, so the two paths are held to
        // the same expected numbers.
        uint32_t run[6];
        std::copy(std::begin(pixels), std::end(pixels), run);
        row.table->apply(run, 6);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(row.table->apply(pixels[i]), row.want[i]) << std::hex << pixels[i];
            EXPECT_EQ(run[i], row.want[i]) << std::hex << pixels[i];
        }
    }
}

TEST(Lut3DApply, RunsMatchSinglePixels) {
    // The fixed seed gives the same pixels each time, so a failure can be repeated.
    std::mt19937 random(26);
    std::vector<uint32_t> pixels(20000);
    for (uint32_t& p : pixels) p = random();
    // Repeats, and repeats differing only in alpha, go through the run's shortcut.
    for (size_t i = 100; i < 200; ++i) pixels[i] = pixels[99] ^ (uint32_t(i) << 24);
    for (int64_t i = 0; i < 9; ++i) {
        auto table = Lut3D::look(i);
        std::vector<uint32_t> run = pixels;
        table->apply(run.data(), int64_t(run.size()));
        for (size_t k = 0; k < pixels.size(); ++k)
            ASSERT_EQ(run[k], table->apply(pixels[k])) << table->name << " pixel " << std::hex << pixels[k];
    }
    // A run of length 0 must not touch memory, even with a valid pointer.
    uint32_t untouched = 0x12345678u;
    Lut3D::look(0)->apply(&untouched, 0);
    EXPECT_EQ(untouched, 0x12345678u);
}

// Sampling and the built-in looks

TEST(Lut3DFrom, SamplesRedFastestAndClamps) {
    // The three channels use different formulas, so swapped axes or channels would show in the
    // values below.
    auto t = Lut3D::from("s", 3, [](double r, double g, double b) { return std::array<double, 3>{r, g - 0.75, b * 3}; });
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "s");
    EXPECT_EQ(t->n, 3);
    ASSERT_EQ(t->data.size(), 81u);
    // Point (r, g, b) = (1, 2, 1) starts at 3 (1 + 3 (2 + 3)) = 48.
    EXPECT_EQ(t->data[48], 0.5f);
    // Green is 1 - 0.75 = 0.25; blue is 0.5 x 3 = 1.5, clamped to 1.
    EXPECT_EQ(t->data[49], 0.25f);
    EXPECT_EQ(t->data[50], 1.0f);
    // Point (2, 0, 0): green -0.75 is clamped to 0.
    EXPECT_EQ(t->data[6], 1.0f);
    EXPECT_EQ(t->data[7], 0.0f);
    EXPECT_EQ(t->data[8], 0.0f);
    // A grid needs two points per axis to span 0 to 1, so smaller sizes give null rather than a
    // table.
    EXPECT_EQ(Lut3D::from("x", 1, lutSame), nullptr);
    EXPECT_EQ(Lut3D::from("x", 0, lutSame), nullptr);
    EXPECT_EQ(Lut3D::from("x", -5, lutSame), nullptr);
}

// The position in this list is also the index that look takes, so reordering the list changes what
// each index means. A 17-point table holds 17^3 x 3 = 14739 values.
TEST(Lut3DLooks, NamesInMenuOrder) {
    const char* names[] = {"Warm",  "Cool",  "Teal and Orange", "Faded Film",          "Bleach Bypass",
                           "Sepia", "Night", "Crisp",           "Black and White Film"};
    const auto& list = Lut3D::builtIn();
    ASSERT_EQ(list.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(list[i].name, names[i]);
        auto made = list[i].make();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->name, names[i]);
        EXPECT_EQ(made->n, 17);
        EXPECT_EQ(made->data.size(), 14739u);
        EXPECT_EQ(made->data, Lut3D::look(int64_t(i))->data);
    }
}

// Rows give the look, the grid point and the expected colour. A grid index stands for index / 16,
// so (4, 12, 2) is the colour (0.25, 0.75, 0.125); look 0 takes blue to 0.88 at white, and here to
// 0.125 x 0.88 = 0.11.
TEST(Lut3DLooks, GridPointsFollowTheFormulas) {
    struct Row {
        int look, r, g, b;
        float red, green, blue;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 0.02f, 0, 0},        {0, 16, 16, 16, 1, 1, 0.88f},           {0, 4, 12, 2, 0.285f, 0.7575f, 0.11f},
        {1, 0, 0, 0, 0, 0, 0.03f},        {1, 16, 16, 16, 0.9f, 0.99f, 1},        {1, 4, 12, 2, 0.225f, 0.7425f, 0.1625f},
        {2, 0, 0, 0, 0, 0.02f, 0.04f},    {2, 16, 16, 16, 1, 1, 0.82f},           {2, 16, 0, 0, 0.85f, 0.02f, 0.04f},
        {2, 4, 12, 2, 0.2735006f, 0.7605998f, 0.1244566f},
        {3, 0, 0, 0, 0.08f, 0.07f, 0.1f}, {3, 16, 16, 16, 0.94f, 0.93f, 0.9f},   {3, 4, 12, 2, 0.26275f, 0.74725f, 0.17375f},
        {4, 16, 0, 0, 0.5165695f, 0.1938772f, 0.1938772f},                        {4, 4, 12, 2, 0.4753779f, 0.6019361f, 0.444287f},
        {5, 0, 0, 0, 0.04f, 0.02f, 0},    {5, 16, 16, 16, 1, 0.92f, 0.7f},        {5, 16, 0, 0, 0.267482f, 0.21134f, 0.14882f},
        {6, 0, 0, 0, 0, 0, 0.03f},        {6, 16, 16, 16, 0.45f, 0.55f, 0.83f},   {6, 16, 0, 0, 0.237402f, 0.070158f, 0.098032f},
        {7, 16, 0, 0, 1, 0, 0},           {7, 4, 12, 2, 0.2180133f, 0.7301219f, 0.01049179f},
        {8, 16, 0, 0, 0.3588f, 0.3588f, 0.3588f},                                 {8, 4, 12, 2, 0.5244488f, 0.5244488f, 0.5244488f},
        {8, 16, 16, 16, 1, 1, 1},
    };
    for (const Row& row : rows) {
        auto t = Lut3D::look(row.look);
        SCOPED_TRACE(t->name + " at " + std::to_string(row.r) + " " + std::to_string(row.g) + " " + std::to_string(row.b));
        // Point (4, 12, 2) starts at 3 (4 + 17 (12 + 17 x 2)) = 2358.
        size_t at = size_t(3 * (row.r + 17 * (row.g + 17 * row.b)));
        EXPECT_NEAR(t->data[at], row.red, 1e-6);
        EXPECT_NEAR(t->data[at + 1], row.green, 1e-6);
        EXPECT_NEAR(t->data[at + 2], row.blue, 1e-6);
    }
    // Every value of every look lies in 0...1; the clamped ones exactly at the ends.
    for (int64_t i = 0; i < 9; ++i)
        for (float v : Lut3D::look(i)->data) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << i;
}

// An index out of range takes the nearest end instead of failing. Comparing the pointers, not the
// data, proves that repeated calls share one table.
TEST(Lut3DLooks, IndexIsClampedAndEachLookIsMadeOnce) {
    EXPECT_EQ(Lut3D::look(-1)->name, "Warm");
    EXPECT_EQ(Lut3D::look(std::numeric_limits<int64_t>::min())->name, "Warm");
    EXPECT_EQ(Lut3D::look(42)->name, "Black and White Film");
    EXPECT_EQ(Lut3D::look(-1), Lut3D::look(0));
    EXPECT_EQ(Lut3D::look(42), Lut3D::look(8));
    EXPECT_EQ(Lut3D::look(4), Lut3D::look(4));
    // make itself builds afresh; only look keeps them.
    EXPECT_NE(Lut3D::builtIn()[4].make(), Lut3D::look(4));
}

TEST(Lut3DLooks, ManyThreadsGetTheSameTables) {
    constexpr int threads = 8;
    // Each thread writes only its own element of these vectors, which are sized beforehand, so no
    // lock is needed.
    std::vector<std::array<const Lut3D*, 9>> seen(threads);
    std::vector<uint32_t> results(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &seen, &results] {
            uint32_t mixed = 0;
            for (int round = 0; round < 50; ++round)
                for (int i = 0; i < 9; ++i) {
                    // Each thread starts at a different look, so first requests for different
                    // looks overlap while every round still visits all nine.
                    int index = (i + t) % 9;
                    auto table = Lut3D::look(index);
                    if (round == 0) seen[size_t(t)][size_t(index)] = table.get();
                    else if (seen[size_t(t)][size_t(index)] != table.get()) seen[size_t(t)][size_t(index)] = nullptr;
                    // XOR does not depend on order, so threads that start at different looks must
                    // still reach the same value. The largest colour is 49 x 4099 + 8 = 200859,
                    // which stays below the alpha byte.
                    mixed ^= table->apply(0xFF000000u | uint32_t(round * 4099 + index));
                }
            results[size_t(t)] = mixed;
        });
    // Results may be read only after every thread has ended.
    for (std::thread& w : workers) w.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(seen[size_t(t)], seen[0]) << "thread " << t;
        EXPECT_EQ(results[size_t(t)], results[0]) << "thread " << t;
    }
    for (int i = 0; i < 9; ++i) {
        // A null here means that some call in thread 0 returned another table than its first round
        // did. The raw pointers outlive the threads' own references, so comparing them relies on
        // look keeping its tables.
        EXPECT_NE(seen[0][size_t(i)], nullptr);
        EXPECT_EQ(seen[0][size_t(i)], Lut3D::look(i).get());
    }
}

// Writing cube text

TEST(Lut3DToCube, WritesTitleSizeAndShortNumbers) {
    // The values cover the number format: at most six decimals, rounded, without trailing zeros or
    // exponents. 0.1234567 becomes 0.123457, 0.0000026 becomes 0.000003 and 1e-7 becomes 0.
    std::vector<float> data = {1,     0.5f,    0,      0.1f,  0.1234567f, 1e-7f, 0.25f, 0.0000026f, 0.999999f,
                               0.75f, 0.125f, 0.0625f, 0,     0,          0,     1,     1,          1,
                               0.3f,  0.6f,    0.9f,   0.01f, 0.02f,      0.03f};
    Lut3D t("My \"best\" look", 2, data);
    const std::string want = "TITLE \"My 'best' look\"\n"
                             "LUT_3D_SIZE 2\n"
                             "1 0.5 0\n"
                             "0.1 0.123457 0\n"
                             "0.25 0.000003 0.999999\n"
                             "0.75 0.125 0.0625\n"
                             "0 0 0\n"
                             "1 1 1\n"
                             "0.3 0.6 0.9\n"
                             "0.01 0.02 0.03\n";
    EXPECT_EQ(t.toCube(), want);
}

TEST(Lut3DToCube, SameTextUnderADecimalCommaLocale) {
    Lut3D t("comma", 2, std::vector<float>(24, 0.5f));
    // Written before the locale changes, as the text to compare with.
    const std::string plain = t.toCube();
    testlocale::CommaLocale comma;
    if (!comma.active) GTEST_SKIP() << "no comma-decimal locale on this machine";
    EXPECT_EQ(t.toCube(), plain);
    EXPECT_NE(plain.find("0.5 0.5 0.5\n"), std::string::npos);
    // Reading also happens under the comma locale. 0.5 is exact in both decimal and binary, so the
    // data can be compared for equality.
    auto back = Lut3D::parseCube(t.toCube(), "x");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->data, t.data);
}

TEST(Lut3DToCube, LineBreaksInTheNameCannotAddLines) {
    // A name is the user's: a line end in it would become a line of the text,
    // here a size line that makes the table unreadable.
    for (const char* brk : {"\n", "\r", "\r\n", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        // The last three breaks are the UTF-8 forms of U+0085, U+2028 and U+2029. CR LF must turn
        // into one space, not two, to match the title expected below.
        Lut3D t(std::string("a") + brk + "LUT_3D_SIZE 3", 2, std::vector<float>(24, 0.5f));
        std::string text = t.toCube();
        EXPECT_EQ(text.substr(0, text.find('\n')), "TITLE \"a LUT_3D_SIZE 3\"");
        auto back = Lut3D::parseCube(text, "x");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->n, 2);
    }
}

// Six decimals leave an error of at most 5e-7; the little extra in the tolerance allows for single
// precision.
TEST(Lut3DToCube, ReadsBackToSixDecimals) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> values(5 * 5 * 5 * 3);
    for (float& v : values) v = unit(random);
    std::vector<std::shared_ptr<const Lut3D>> tables = {std::make_shared<const Lut3D>("random", 5, values)};
    for (int64_t i = 0; i < 9; ++i) tables.push_back(Lut3D::look(i));
    for (const auto& t : tables) {
        SCOPED_TRACE(t->name);
        auto back = Lut3D::parseCube(t->toCube(), t->name);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->n, t->n);
        ASSERT_EQ(back->data.size(), t->data.size());
        for (size_t k = 0; k < t->data.size(); ++k) ASSERT_NEAR(back->data[k], t->data[k], 5.1e-7) << k;
    }
}

// Sizes

TEST(Lut3DSizes, HugeOrNegativeSizesAreRefusedWithoutOverflow) {
    // Sizes whose cube overflows 64 bits, and ones that do not fit at all.
    for (const char* size : {"2097152", "3037000500", "9223372036854775807", "-9223372036854775808",
                             "99999999999999999999", "-2097152", "257", "1", "0"}) {
        // 2097152 is 2^21, whose cube is 2^63, one more than a signed 64-bit number holds. 257 is
        // just past the largest size allowed.
        SCOPED_TRACE(size);
        std::string text = std::string("LUT_3D_SIZE ") + size + "\n";
        for (int i = 0; i < 8; ++i) text += "0.5 0.5 0.5\n";
        EXPECT_EQ(Lut3D::parseCube(text, "x"), nullptr);
        Lut3D::CubeReader reader;
        // The size line is taken without complaint and the refusal comes from finish. In between,
        // the reader must not reserve memory for the size claimed: 65^3 x 3 = 823875 values is the
        // most allowed here.
        EXPECT_TRUE(reader.take(std::string("LUT_3D_SIZE ") + size));
        EXPECT_LE(reader.values.capacity(), size_t(65 * 65 * 65 * 3));
        EXPECT_EQ(reader.finish("x"), nullptr);
    }
    // Binary sizes past 256, some whose 12 n^3 wraps in 32 or 64 bits.
    for (int32_t n : {1 << 21, 1 << 30, -(1 << 30), std::numeric_limits<int32_t>::min(), 1625, 257}) {
        // Four size bytes, lowest first, then room for 8 points of three 4-byte values, as a table
        // of size 2 needs. For 2^30 the product 12 n^3 wraps to 0 in 64 bits, so a length check
        // made on it would pass.
        std::vector<uint8_t> bytes(4 + 12 * 8, 0);
        for (int k = 0; k < 4; ++k) bytes[size_t(k)] = uint8_t(uint32_t(n) >> (8 * k));
        EXPECT_EQ(Lut3D::fromBytes(bytes.data(), bytes.size(), "x"), nullptr) << n;
    }
    // The smallest size still reads.
    EXPECT_NE(Lut3D::parseCube(lutCubeOf(2), "x"), nullptr);
}

// Reading files

class Lut3DFile : public testfiles::TempFolderTest {
protected:
    // Hands the text over as bytes, so each test decides the exact line ends and marks in its
    // file.
    std::filesystem::path put(const std::string& name, const std::string& text) {
        return file(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(Lut3DFile, ReadsAsTheTextDoes) {
    const std::string cases[] = {
        lutCubeOf(2),
        lutCubeOf(3, "\r\n"),
        lutCubeOf(2, "\r"),
        "TITLE \"t\"\n# note\nDOMAIN_MAX 2 2 2\n" + lutCubeOf(2),
        // No line end after the last line.
        lutCubeOf(2).substr(0, lutCubeOf(2).size() - 1),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        // The text reader is the reference: whatever it makes of a case, line ends and header
        // lines included, the file reader must match.
        auto fromText = Lut3D::parseCube(text, "t");
        auto fromFile = Lut3D::parseCubeFile(put("a.cube", text), "t");
        ASSERT_NE(fromText, nullptr);
        ASSERT_NE(fromFile, nullptr);
        EXPECT_EQ(fromFile->name, "t");
        EXPECT_EQ(fromFile->n, fromText->n);
        EXPECT_EQ(fromFile->data, fromText->data);
    }
    // Refused in turn: an empty file, a line of two numbers after a full table, one point too
    // many, and a size of 1.
    for (const std::string& text : {std::string(), lutCubeOf(2) + "0 0\n", lutCubeOf(2) + "1 1 1\n", lutCubeOf(1)})
        EXPECT_EQ(Lut3D::parseCubeFile(put("bad.cube", text), "t"), nullptr) << text;
}

TEST_F(Lut3DFile, ByteOrderMarkIsDroppedOnlyFromFiles) {
    const std::string text = "\xEF\xBB\xBF" + lutCubeOf(2);
    auto t = Lut3D::parseCubeFile(put("bom.cube", text), "t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->data, Lut3D::parseCube(lutCubeOf(2), "t")->data);
    EXPECT_EQ(Lut3D::parseCube(text, "t"), nullptr);
    // Only at the very start: a mark before a later line still refuses it.
    EXPECT_EQ(Lut3D::parseCubeFile(put("late.cube", "LUT_3D_SIZE 2\n\xEF\xBB\xBF" + lutCubeOf(2).substr(14)), "t"),
              nullptr);
    // With the mark dropped nothing is left, which counts as an empty file.
    EXPECT_EQ(Lut3D::parseCubeFile(put("mark.cube", "\xEF\xBB\xBF"), "t"), nullptr);
}

TEST_F(Lut3DFile, LinesAcrossChunkBoundaries) {
    constexpr size_t chunk = size_t(1) << 20;
    // A comment long enough that the size line and data lines that follow
    // straddle the end of the first chunk, at several offsets; with CR LF the
    // CR may end one chunk and the LF start the next.
    const std::string body = lutCubeOf(17, "\r\n");
    // The comment line takes chunk - before bytes with its CR LF, so the body starts that many
    // bytes ahead of the boundary. The size line is 14 characters plus CR LF: 15 puts the boundary
    // between CR and LF, 16 right after the line, and 1 after its first letter. 45 splits the CR
    // LF of the second data line.
    for (size_t before : {size_t(1), size_t(2), size_t(15), size_t(16), size_t(45), size_t(200)}) {
        SCOPED_TRACE(before);
        std::string text = "#" + std::string(chunk - before - 3, 'x') + "\r\n" + body;
        auto t = Lut3D::parseCubeFile(put("long.cube", text), "t");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->n, 17);
        EXPECT_EQ(t->data, Lut3D::parseCube(body, "t")->data);
    }
    // A comment of exactly a chunk, ended in the next one, is still a line.
    auto exact = Lut3D::parseCubeFile(put("exact.cube", "#" + std::string(chunk - 1, 'y') + "\n" + lutCubeOf(2)), "t");
    EXPECT_NE(exact, nullptr);
}

TEST_F(Lut3DFile, EndlessLineAndUnreadableFilesGiveNone) {
    constexpr size_t chunk = size_t(1) << 20;
    // The only line, never ended, one byte past the limit.
    EXPECT_EQ(Lut3D::parseCubeFile(put("endless.cube", "#" + std::string(chunk, 'z')), "t"), nullptr);
    // The table is already complete when the overlong line begins, yet the whole file is refused.
    EXPECT_EQ(Lut3D::parseCubeFile(put("endless2.cube", lutCubeOf(2) + "#" + std::string(3 * chunk, '0')), "t"),
              nullptr);
    EXPECT_EQ(Lut3D::parseCubeFile(dir / "missing.cube", "t"), nullptr);
    // The path exists but is a folder, which must give null just as a missing file does.
    EXPECT_EQ(Lut3D::parseCubeFile(dir, "t"), nullptr);
}
