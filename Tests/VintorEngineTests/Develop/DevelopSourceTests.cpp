/*
 * Pins down the develop settings, the curves between encoded and linear light, and the pixel
 * source in its layer and raw forms. Many tests walk a table of cases and print the case on
 * failure. The fast curve routines are held against the exact ones, and the four-lane version
 * against the single one. Source tests fill their pixels by formula from the position, so expected
 * values can be worked out again on the spot. Region is checked against those formulas first, and
 * scaled at full size is then checked against region.
 */
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/DevelopSource.hpp"
#include "VintorEngine/Develop/Transfer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vintor {
namespace {

// Settings

TEST(DevelopSettings, DefaultsAndTheRawStart) {
    // Radius and detail have defaults other than 0, so isDefault cannot be a plain test for all
    // zeros.
    const DevelopSettings d;
    EXPECT_EQ(d.sharpenRadius, 1.0);
    EXPECT_EQ(d.sharpenDetail, 25);
    EXPECT_EQ(d.sharpening, 0);
    EXPECT_EQ(d.noiseColor, 0);
    EXPECT_TRUE(d.isDefault());
    const auto raw = DevelopSettings::start(true);
    EXPECT_EQ(raw->sharpening, 40);
    EXPECT_EQ(raw->noiseColor, 25);
    EXPECT_FALSE(raw->isDefault());
    // Setting just these two back to 0 makes the settings default again, which shows that the raw
    // start changes no other value that isDefault looks at.
    raw->sharpening = 0;
    raw->noiseColor = 0;
    EXPECT_TRUE(raw->isDefault());
    EXPECT_TRUE(DevelopSettings::start(false)->isDefault());
}

// The three answers are separate: temperature makes the settings non-default but counts as neither
// tone nor mix. Radius, detail and masking only shape the sharpening, so without any sharpening
// the settings still count as default.
TEST(DevelopSettings, WhichValuesMakeSettingsDefault) {
    struct Case {
        const char* what;
        std::function<void(DevelopSettings&)> change;
        bool isDefault, tone, mix;
    };
    // NaN compares unequal to every number but is neither above nor below 0. The NaN cases
    // therefore require it to count as a change, which a test with < and > would miss.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"sharpen radius", [](DevelopSettings& s) { s.sharpenRadius = 3; }, true, false, false},
        {"sharpen detail", [](DevelopSettings& s) { s.sharpenDetail = 90; }, true, false, false},
        {"sharpen masking", [](DevelopSettings& s) { s.sharpenMasking = 50; }, true, false, false},
        {"sharpening", [](DevelopSettings& s) { s.sharpening = 10; }, false, true, false},
        {"colour noise", [](DevelopSettings& s) { s.noiseColor = 1; }, false, false, false},
        {"luminance noise", [](DevelopSettings& s) { s.noiseLuminance = 1; }, false, true, false},
        {"temperature", [](DevelopSettings& s) { s.temperature = -5; }, false, false, false},
        {"curve lights", [](DevelopSettings& s) { s.curveLights = 5; }, false, true, false},
        {"last hue band", [](DevelopSettings& s) { s.hue[7] = 1; }, false, false, true},
        {"a luminance band", [](DevelopSettings& s) { s.lum[3] = -1; }, false, false, true},
        {"NaN exposure", [nan](DevelopSettings& s) { s.exposure = nan; }, false, false, false},
        {"NaN contrast", [nan](DevelopSettings& s) { s.contrast = nan; }, false, true, false},
    };
    for (const Case& c : cases) {
        // Fresh settings for each case, so that a single change is judged at a time.
        DevelopSettings s;
        c.change(s);
        EXPECT_EQ(s.isDefault(), c.isDefault) << c.what;
        EXPECT_EQ(s.tone(), c.tone) << c.what;
        EXPECT_EQ(s.mix(), c.mix) << c.what;
    }
}

TEST(DevelopSettings, CloneIsIndependent) {
    DevelopSettings s;
    s.sat[2] = 30;
    const auto copy = s.clone();
    // The original is changed after the cloning; a copy that shared the band values would now read
    // 0.
    s.sat[2] = 0;
    EXPECT_EQ(copy->sat[2], 30);
}

// Transfer

TEST(DevelopTransfer, EveryEightBitLevelComesBackThroughTheTables) {
    for (int v = 0; v < 256; ++v) {
        const float encoded = Develop::enc(DevelopSource::dec8()[size_t(v)]);
        // Adding 0.5 and cutting to int rounds to the nearest level, so the trip through both
        // tables may be off by less than half a level.
        EXPECT_EQ(int(encoded * 255 + 0.5f), v) << "level " << v;
    }
}

TEST(DevelopTransfer, EdgesAndValuesAboveWhite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        // The expected results are compared exactly. Negative input and NaN both give 0, while
        // values above 1 are not clamped but follow the exact curve: 2 encodes to about 1.35.
        float x, enc, dec;
    };
    const Case cases[] = {
        {0, 0, 0},
        {-0.5f, 0, 0},
        {nan, 0, 0},
        {1, 1, 1},
        {2, float(Develop::encodeExact(2)), float(Develop::decodeExact(2))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Develop::enc(c.x), c.enc) << c.x;
        EXPECT_EQ(Develop::dec(c.x), c.dec) << c.x;
    }
    EXPECT_GT(Develop::enc(2), 1.0f);
    EXPECT_LT(Develop::enc(2), Develop::enc(3));
    // 0.04 lies just under 0.04045, where the sRGB curve leaves its straight part, so decoding it
    // is a plain division.
    EXPECT_DOUBLE_EQ(Develop::decodeExact(0.04), 0.04 / 12.92);
    // Between the entries, the tables follow the curves closely.
    for (float x = 0.0001f; x < 1; x += 0.0173f) {
        // The tolerance of 2e-5 is about a two-hundredth of one 8-bit level.
        EXPECT_NEAR(Develop::enc(x), Develop::encodeExact(x), 2e-5) << x;
        EXPECT_NEAR(Develop::dec(x), Develop::decodeExact(x), 2e-5) << x;
    }
}

TEST(DevelopTransfer, AboveWhiteTheCurvesGiveTheExactValuesInOrder) {
    // A spread of floats from just above 1 to the largest, and infinity.
    float previousEnc = 1, previousDec = 1;
    // The loop makes about a million steps, so misses are counted and each count is checked once
    // at the end.
    int64_t differing = 0, unordered = 0;
    // Counts through the bit patterns from just above 1.0 (0x3f800000) up to infinity
    // (0x7f800000), which is left out. For positive floats a larger pattern is a larger value, so
    // the order of the results can be checked on the way.
    for (uint32_t bits = 0x3f800001u; bits < 0x7f800000u; bits += 1009) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        const float e = Develop::encodeAboveWhite(x), d = Develop::decodeAboveWhite(x);
        differing += e != float(Develop::encodeExact(x));
        differing += d != float(Develop::decodeExact(x));
        // Equal neighbours are allowed, as two close inputs may round to the same float; only a
        // step down counts.
        unordered += e < previousEnc || d < previousDec;
        previousEnc = e;
        previousDec = d;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(unordered, 0);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Develop::encodeAboveWhite(inf), inf);
    EXPECT_EQ(Develop::decodeAboveWhite(inf), inf);
    // NaN passes through here, whereas enc turns it into 0.
    EXPECT_TRUE(std::isnan(Develop::encodeAboveWhite(std::numeric_limits<float>::quiet_NaN())));
}

TEST(DevelopTransfer, AboveWhiteFourAtOnceGivesEachLaneItsOwnValue) {
    // Lanes a binade or more apart, so a lane given another's exponent or table entry shows.
    const auto& root = Develop::detail::encodeRoot();
    int64_t differing = 0;
    for (uint32_t bits = 0x3f800001u; bits < 0x7f000000u; bits += 4099) {
        float v[4];
        for (uint32_t i = 0; i < 4; ++i) {
            // 0x00c00000 is one and a half binades, and the 37 also varies the low bits from lane
            // to lane. Near the end of the loop the sum would run past the finite floats, so it is
            // capped at 0x7f7fffff, the largest one.
            const uint32_t lane = std::min<uint32_t>(bits + i * 0x00c00000u + i * 37, 0x7f7fffffu);
            std::memcpy(&v[i], &lane, sizeof lane);
        }
        float out[4];
        Develop::encodeAboveWhite4(v, root, out);
        // The four lanes are held against the single version, which the test before this one ties
        // to the exact curve.
        for (int i = 0; i < 4; ++i) differing += out[i] != Develop::encodeAboveWhite(v[i], root);
    }
    EXPECT_EQ(differing, 0);
    // The ends of the span: just above 1 and the largest float.
    const float ends[4] = {std::nextafter(1.0f, 2.0f), Develop::detail::floatTop, 1.5f, 1e30f};
    float out[4];
    Develop::encodeAboveWhite4(ends, root, out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], float(Develop::encodeExact(ends[i]))) << ends[i];
}

// Raw sources and their baseline

std::vector<uint16_t> rawSamples(int64_t w, int64_t h, const std::function<std::array<uint16_t, 3>(int64_t)>& at) {
    // Three samples per pixel, side by side, with pixels numbered row by row: i is y * w + x. A
    // size of 0 by 0 gives an empty vector and never calls at.
    std::vector<uint16_t> s(size_t(3 * w * h));
    for (int64_t i = 0; i < w * h; ++i) {
        const auto p = at(i);
        for (int c = 0; c < 3; ++c) s[size_t(3 * i + c)] = p[size_t(c)];
    }
    return s;
}

// The expected values work out as if samples fell into 4096 steps of 16, each counted by its
// middle. A sample of 1023 << 4 lands in step 1023 and gives log2(4096 / 1023.5), just over 2. A
// sample of 143 lands in step 8, which would give about 8.9, but the result is held at 5, as it is
// for black and empty sources.
TEST(DevelopSource, BaselineLiftsTheBrightestChannelsTopPercentToWhite) {
    using Pixel = std::array<uint16_t, 3>;
    struct Case {
        const char* what;
        int64_t w, h;
        std::function<Pixel(int64_t)> at;
        double baseline;
    };
    // Even full white gives a tiny lift, about 0.00018 rather than 0, because the top step is also
    // counted by its middle.
    const double top = std::log2(4096 / 4095.5);
    const Case cases[] = {
        {"all at white", 40, 30, [](int64_t) { return Pixel{65535, 65535, 65535}; }, top},
        {"only green at white", 40, 30, [](int64_t) { return Pixel{100, 65535, 3000}; }, top},
        {"all below 16 x 9", 40, 30, [](int64_t) { return Pixel{143, 143, 143}; }, 5},
        {"black", 40, 30, [](int64_t) { return Pixel{0, 0, 0}; }, 5},
        {"empty", 0, 0, [](int64_t) { return Pixel{0, 0, 0}; }, 5},
        {"red at a quarter", 40, 30, [](int64_t) { return Pixel{1023 << 4, 0, 0}; }, std::log2(4096 / 1023.5)},
        // 10 of 1000 is exactly 1 %: the count must exceed it.
        {"1 % at white", 100, 10, [](int64_t i) { return i < 10 ? Pixel{65535, 0, 0} : Pixel{1023 << 4, 0, 0}; },
         std::log2(4096 / 1023.5)},
        {"over 1 % at white", 100, 10, [](int64_t i) { return i < 11 ? Pixel{65535, 0, 0} : Pixel{1023 << 4, 0, 0}; },
         top},
        {"odd pixels white, every pixel sampled", 1000, 1000,
         [](int64_t i) { return i % 2 ? Pixel{65535, 0, 0} : Pixel{0, 0, 0}; }, top},
        // Four million pixels are sampled every second pixel: the white ones are skipped.
        {"odd pixels white, every second sampled", 2000, 2000,
         [](int64_t i) { return i % 2 ? Pixel{65535, 0, 0} : Pixel{0, 0, 0}; }, 5},
    };
    for (const Case& c : cases) {
        const DevelopSource s(c.w, c.h, rawSamples(c.w, c.h, c.at));
        EXPECT_TRUE(s.isRaw()) << c.what;
        // A raw source has no layer bitmap, so code that calls pixels() has to be ready for null.
        EXPECT_EQ(s.pixels(), nullptr) << c.what;
        EXPECT_DOUBLE_EQ(s.baseline, c.baseline) << c.what;
    }
}

TEST(DevelopSource, SourcesFromPixelsHaveNoBaselineAndShareTheirPixels) {
    // Sides of 30 and 40 make the diagonal a whole 50.
    auto bitmap = std::make_shared<Bitmap32>(30, 40);
    const DevelopSource s(bitmap);
    EXPECT_FALSE(s.isRaw());
    EXPECT_EQ(s.pixels().get(), bitmap.get());
    EXPECT_EQ(s.baseline, 0);
    EXPECT_DOUBLE_EQ(s.diagonal(), 50);
}

TEST(DevelopSource, RawSourceNeedsThreeSamplesAPixel) {
    // 4 by 3 pixels need 36 samples, so 35 is one too few.
    EXPECT_THROW(DevelopSource(4, 3, std::vector<uint16_t>(35)), std::invalid_argument);
    std::vector<uint16_t> samples(36, 7);
    // The address is noted before the move. Moving a vector hands over its buffer, so the same
    // address afterwards proves that no copy was made.
    const uint16_t* kept = samples.data();
    const DevelopSource s(4, 3, std::move(samples));
    EXPECT_EQ(s.lin()->data(), kept) << "the samples are kept, not copied";
}

// A layer whose every pixel has its own colour, every third one fully transparent.
std::shared_ptr<Bitmap32> numbered(int64_t w, int64_t h) {
    auto b = std::make_shared<Bitmap32>(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Alpha grows by 25 per column and reaches 255 at x = 7, so the layer may be at most 8
            // columns wide. See-through pixels still carry a colour, which the region and scaling
            // tests rely on.
            const int alpha = (x + y) % 3 == 0 ? 0 : int(80 + 25 * x);
            (*b)(x, y) = Px::pack(alpha, int(10 * x + 5), int(20 * y + 3), int(x + y + 1));
        }
    return b;
}

TEST(DevelopSource, RegionReadsOnlyTheOverlap) {
    const int64_t w = 7, h = 5;
    auto bitmap = numbered(w, h);
    const DevelopSource layer(bitmap);
    // The three channels follow different formulas, so swapped channels or a wrong index would
    // show. The largest index is 34, and 1000 * 34 still fits into 16 bits.
    const DevelopSource raw(w, h, rawSamples(w, h, [](int64_t i) {
        return std::array<uint16_t, 3>{uint16_t(i), uint16_t(1000 * i), uint16_t(65535 - i)};
    }));
    struct Case {
        // What is asked for and the part of it inside the 7 by 5 source. Asking for 6 by 4 at -3,
        // -2 leaves 3 by 2 at the origin; a rectangle starting at column 7 touches nothing and has
        // to give a size of 0 by 0.
        RectI asked, overlap;
    };
    const Case cases[] = {
        {{0, 0, 7, 5}, {0, 0, 7, 5}},  {{2, 1, 3, 2}, {2, 1, 3, 2}},   {{-3, -2, 6, 4}, {0, 0, 3, 2}},
        {{5, 3, 10, 10}, {5, 3, 2, 2}}, {{-5, -5, 30, 30}, {0, 0, 7, 5}}, {{7, 0, 3, 3}, {0, 0, 0, 0}},
    };
    // The expected values multiply by this float instead of dividing by 65535, since the two can
    // round differently and the comparison is exact.
    const float unit = 1.0f / 65535.0f;
    for (const Case& c : cases) {
        for (const DevelopSource* s : {&layer, &raw}) {
            const DevelopSource::View view = s->region(c.asked);
            ASSERT_EQ(view.w, c.overlap.w);
            ASSERT_EQ(view.h, c.overlap.h);
            // Eight entries are enough for the widest view, which has 7 columns.
            std::vector<float> r(8), g(8), b(8);
            std::vector<uint8_t> a(8);
            for (int64_t y = 0; y < view.h; ++y) {
                view.row(y, r.data(), g.data(), b.data(), a.data());
                for (int64_t x = 0; x < view.w; ++x) {
                    // Columns and rows of a view count from the corner of the overlap, not from
                    // the corner asked for, which may lie outside the source.
                    const int64_t sx = c.overlap.x + x, sy = c.overlap.y + y;
                    if (s->isRaw()) {
                        const int64_t i = sy * w + sx;
                        EXPECT_EQ(r[size_t(x)], float(uint16_t(i)) * unit);
                        EXPECT_EQ(g[size_t(x)], float(uint16_t(1000 * i)) * unit);
                        EXPECT_EQ(b[size_t(x)], float(uint16_t(65535 - i)) * unit);
                        EXPECT_EQ(a[size_t(x)], 255);
                    } else {
                        const uint32_t p = (*bitmap)(sx, sy);
                        // Region hands out the stored colour even where alpha is 0; it is scaled
                        // that sets such colours to 0.
                        EXPECT_EQ(r[size_t(x)], DevelopSource::dec8()[size_t(Px::r(p))]);
                        EXPECT_EQ(g[size_t(x)], DevelopSource::dec8()[size_t(Px::g(p))]);
                        EXPECT_EQ(b[size_t(x)], DevelopSource::dec8()[size_t(Px::b(p))]);
                        EXPECT_EQ(a[size_t(x)], Px::a(p));
                    }
                }
            }
        }
    }
}

TEST(DevelopSource, ScaledAtFullSizeIsTheRegionWithSeeThroughColoursZero) {
    const int64_t w = 7, h = 5;
    const DevelopSource s(numbered(w, h));
    const RectI rect(1, 1, 5, 3);
    const DevelopSource::View view = s.region(rect);
    // Scales above 1 and NaN have to act like 1: the image keeps the size of the rectangle and is
    // never enlarged.
    for (double scale : {1.0, 2.5, std::numeric_limits<double>::quiet_NaN()}) {
        const auto image = s.scaled(rect, scale);
        ASSERT_EQ(image->w, 5) << scale;
        ASSERT_EQ(image->h, 3) << scale;
        std::vector<float> r(5), g(5), b(5), ir(5), ig(5), ib(5);
        std::vector<uint8_t> a(5), ia(5);
        for (int64_t y = 0; y < 3; ++y) {
            view.row(y, r.data(), g.data(), b.data(), a.data());
            image->row(y, ir.data(), ig.data(), ib.data(), ia.data());
            for (size_t x = 0; x < 5; ++x) {
                // The region still shows the hidden colours of see-through pixels, so the expected
                // value is switched to 0 here wherever alpha is 0.
                const bool seen = a[x] > 0;
                EXPECT_EQ(ir[x], seen ? r[x] : 0.0f) << scale << " at " << x << ", " << y;
                EXPECT_EQ(ig[x], seen ? g[x] : 0.0f) << scale << " at " << x << ", " << y;
                EXPECT_EQ(ib[x], seen ? b[x] : 0.0f) << scale << " at " << x << ", " << y;
                EXPECT_EQ(ia[x], a[x]) << scale << " at " << x << ", " << y;
            }
        }
    }
}

// Colours are weighted by alpha, while alpha itself is a plain mean rounded to the nearest. For
// the half-seen grey, the red is (grey * 128 + 1 * 255) / 383 and the alpha is (128 + 255) / 2 =
// 191.5, rounded to 192. Sizes that would round to 0 become 1, and a rectangle outside the source
// gives one clear pixel.
TEST(DevelopSource, ScaledAveragesByAlphaAndKeepsAtLeastOnePixel) {
    struct Case {
        const char* what;
        std::vector<uint32_t> px;
        int64_t w, h;
        RectI rect;
        double scale;
        int64_t ow, oh;
        float red;   // of the first output pixel
        int alpha;   // of the first output pixel
    };
    const uint32_t white = 0xFFFFFFFF, clear = 0x00000000, halfGrey = Px::pack(128, 188, 188, 188);
    const Case cases[] = {
        // The transparent black neighbour does not darken the white.
        {"white beside clear", {white, clear}, 2, 1, {0, 0, 2, 1}, 0.5, 1, 1, 1.0f, 128},
        {"all clear", {clear, clear, clear, clear}, 2, 2, {0, 0, 2, 2}, 0.5, 1, 1, 0.0f, 0},
        {"rounds to no pixels", {white, white, white}, 3, 1, {0, 0, 3, 1}, 0.01, 1, 1, 1.0f, 255},
        {"scale 0", {white, white, white}, 1, 3, {0, 0, 1, 3}, 0, 1, 1, 1.0f, 255},
        {"half-seen grey over white", {halfGrey, white}, 2, 1, {0, 0, 2, 1}, 0.5, 1, 1,
         float((DevelopSource::dec8()[188] * 128.0 + 255.0) / 383.0), 192},
        {"outside the source", {white}, 1, 1, {4, 4, 2, 2}, 1, 1, 1, 0.0f, 0},
        {"one pixel of a block", {white, clear, clear, clear}, 2, 2, {1, 1, 1, 1}, 1, 1, 1, 0.0f, 0},
    };
    for (const Case& c : cases) {
        const DevelopSource s(std::make_shared<Bitmap32>(c.w, c.h, c.px));
        const auto image = s.scaled(c.rect, c.scale);
        ASSERT_EQ(image->w, c.ow) << c.what;
        ASSERT_EQ(image->h, c.oh) << c.what;
        // Only the first output pixel is checked, which is the whole image here, as each case
        // expects a size of 1 by 1.
        EXPECT_FLOAT_EQ(image->r[0], c.red) << c.what;
        EXPECT_EQ(image->a[0], c.alpha) << c.what;
    }
}

TEST(DevelopSource, ScaledBlocksFollowTheIntegerSplit) {
    // 10 columns into 4: blocks of 2, 3, 2, 3 columns; a raw source, so every pixel counts.
    const DevelopSource s(10, 1, rawSamples(10, 1, [](int64_t i) {
        return std::array<uint16_t, 3>{uint16_t(6553 * i), 0, 0};
    }));
    // Output column k covers source columns k * 10 / 4 up to (k + 1) * 10 / 4, cut to whole
    // numbers. The borders are 0, 2, 5, 7 and 10, so no source column is skipped or counted twice.
    const auto image = s.scaled(RectI(0, 0, 10, 1), 0.4);
    ASSERT_EQ(image->w, 4);
    const double unit = double(1.0f / 65535.0f);
    auto mean = [&](std::vector<int> columns) {
        double sum = 0;
        // Repeats the arithmetic step by step: the sample is scaled in float, then weighted by
        // alpha 255 and summed in double. The results are compared exactly, so a shorter formula
        // could differ in the last bit.
        for (int x : columns) sum += double(float(6553 * x) * float(unit)) * 255;
        return float(sum / (255.0 * double(columns.size())));
    };
    EXPECT_EQ(image->r[0], mean({0, 1}));
    EXPECT_EQ(image->r[1], mean({2, 3, 4}));
    EXPECT_EQ(image->r[2], mean({5, 6}));
    EXPECT_EQ(image->r[3], mean({7, 8, 9}));
}

} // namespace
} // namespace vintor
