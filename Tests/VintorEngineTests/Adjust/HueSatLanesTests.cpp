// The wide Hue/Saturation paths (8 and 16 lanes) against the 4-lane baseline,
// bit for bit, and the compiled function against the baseline too.

#include "VintorEngine/Adjust/AdjustPixels.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace vintor;

namespace {

struct HueSatLanesSetting {
    double hue, saturation, lightness;
    bool colorize;
};

std::string hueSatLanesName(const HueSatLanesSetting& s) {
    return "hue " + std::to_string(s.hue) + " saturation " + std::to_string(s.saturation) + " lightness " +
           std::to_string(s.lightness) + (s.colorize ? " colorize" : "");
}

void hueSatLanesSet(Adjustment& a, const HueSatLanesSetting& s) {
    a.v = {s.hue, s.saturation, s.lightness, s.colorize ? 1.0 : 0.0};
}

// The ends of each range, zero, and values between that take the other branches.
std::vector<HueSatLanesSetting> hueSatLanesSettings() {
    std::vector<HueSatLanesSetting> out;
    for (double hue : {-180.0, -37.5, 0.0, 28.8, 180.0})
        for (double saturation : {-100.0, -40.0, 0.0, 20.0, 100.0})
            for (double lightness : {-100.0, -25.0, 0.0, 60.0, 100.0})
                for (bool colorize : {false, true}) out.push_back({hue, saturation, lightness, colorize});
    return out;
}

// Every grey at every alpha step of 17, then random pixels of every kind.
std::vector<uint32_t> hueSatLanesPixels(size_t randomCount) {
    std::vector<uint32_t> pixels;
    for (uint32_t v = 0; v < 256; ++v) pixels.push_back(uint32_t(255 - v) << 24 | v << 16 | v << 8 | v);
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t alpha = 0; alpha < 256; alpha += 17) pixels.push_back(alpha << 24 | v << 16 | v << 8 | v);
    std::mt19937 gen(2718);
    for (size_t i = 0; i < randomCount; ++i) pixels.push_back(uint32_t(gen()));
    // Near-greys, where the smallest colour differences meet the grey test.
    for (uint32_t v = 1; v < 255; ++v) {
        pixels.push_back(0xFF000000u | v << 16 | v << 8 | (v + 1));
        pixels.push_back(0x80000000u | (v - 1) << 16 | v << 8 | v);
    }
    return pixels;
}

// The run through the path of that many lanes; false where the processor lacks it.
bool hueSatLanesRun(const HueSatLanesSetting& s, int lanes, uint32_t* pixels, int64_t count) {
    Adjustment a("huesat");
    hueSatLanesSet(a, s);
    return AdjustPixels::runHueSaturationForTesting(a, lanes, pixels, count);
}

bool hueSatLanesRun(const HueSatLanesSetting& s, int lanes, std::vector<uint32_t>& pixels) {
    return hueSatLanesRun(s, lanes, pixels.data(), int64_t(pixels.size()));
}

// Counts the lanes that differ and names the first, so a failure says where.
::testing::AssertionResult hueSatLanesSame(const std::vector<uint32_t>& source, const std::vector<uint32_t>& want,
                                           const std::vector<uint32_t>& got) {
    if (want.size() != got.size()) return ::testing::AssertionFailure() << "lengths differ";
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != got[i] && differ++ == 0) first = i;
    if (differ == 0) return ::testing::AssertionSuccess();
    const auto hex = [](uint32_t p) {
        std::ostringstream text;
        text << "0x" << std::hex << std::setw(8) << std::setfill('0') << p;
        return text.str();
    };
    return ::testing::AssertionFailure() << differ << " pixels differ; first at " << first << ": " << hex(source[first])
                                         << " gives " << hex(want[first]) << " on 4 lanes, " << hex(got[first])
                                         << " here";
}

TEST(HueSatLanes, WidePathsMatchTheBaselineBitForBit) {
    const std::vector<uint32_t> source = hueSatLanesPixels(300000);
    int widthsRun = 0;
    for (const HueSatLanesSetting& s : hueSatLanesSettings()) {
        SCOPED_TRACE(hueSatLanesName(s));
        std::vector<uint32_t> base = source;
        ASSERT_TRUE(hueSatLanesRun(s, 4, base));
        for (int lanes : {8, 16}) {
            SCOPED_TRACE(std::to_string(lanes) + " lanes");
            std::vector<uint32_t> wide = source;
            if (!hueSatLanesRun(s, lanes, wide)) continue;
            ++widthsRun;
            ASSERT_TRUE(hueSatLanesSame(source, base, wide));
        }
        // The compiled function, whichever path it chose, gives the same.
        std::vector<uint32_t> compiled = source;
        Adjustment a("huesat");
        hueSatLanesSet(a, s);
        AdjustPixels::compile(a)(compiled.data(), int64_t(compiled.size()));
        ASSERT_TRUE(hueSatLanesSame(source, base, compiled));
    }
    if (widthsRun == 0) GTEST_SKIP() << "this processor runs only the 4-lane path";
}

TEST(HueSatLanes, ShortRunsAndTailsTouchOnlyTheirOwnPixels) {
    // Runs of 1 to 17 at every start 0..16 inside a guarded buffer: the pixels
    // of the run match the baseline's, the guards around them stay.
    const std::vector<uint32_t> source = hueSatLanesPixels(64);
    const HueSatLanesSetting s{97.0, 35.0, -12.0, false};
    const uint32_t guard = 0x5A3C7E11u;
    for (int lanes : {4, 8, 16}) {
        for (int64_t start = 0; start <= 16; ++start)
            for (int64_t length = 1; length <= 17; ++length) {
                SCOPED_TRACE(std::to_string(lanes) + " lanes, start " + std::to_string(start) + ", length " +
                             std::to_string(length));
                const size_t from = size_t(700 + start * 3 + length);
                std::vector<uint32_t> want(source.begin() + int64_t(from), source.begin() + int64_t(from) + length);
                ASSERT_TRUE(hueSatLanesRun(s, 4, want));
                std::vector<uint32_t> buffer(size_t(start + length + 32), guard);
                std::copy(source.begin() + int64_t(from), source.begin() + int64_t(from) + length,
                          buffer.begin() + start);
                if (!hueSatLanesRun(s, lanes, buffer.data() + start, length)) break;
                for (int64_t i = 0; i < int64_t(buffer.size()); ++i) {
                    if (i >= start && i < start + length)
                        ASSERT_EQ(buffer[size_t(i)], want[size_t(i - start)]) << "pixel " << i - start;
                    else
                        ASSERT_EQ(buffer[size_t(i)], guard) << "guard at " << i;
                }
            }
    }
    // The baseline itself changes these pixels, so the comparisons above mean something.
    std::vector<uint32_t> moved(source.begin() + 700, source.begin() + 717);
    ASSERT_TRUE(hueSatLanesRun(s, 4, moved));
    EXPECT_NE(moved, std::vector<uint32_t>(source.begin() + 700, source.begin() + 717));
}

} // namespace
