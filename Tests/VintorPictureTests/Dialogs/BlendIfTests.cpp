// The Blend If sliders without a view: levels under a position on the bar,
// the numbers and marks shown, which handle a press grabs (ties included) and
// how a moved handle keeps the four levels in order.
#include "VintorPicture/Shared/BlendIf.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vintor;

namespace {

TEST(BlendIfSliderLevels, PositionsOnABar340Wide) {
    struct Case {
        double x;
        int level;
    };
    const Case cases[] = {
        {8, 0},     {332, 255}, {170, 128}, // 127.5 rounds away from zero
        {170.6353, 128}, {-40, 0}, {380, 255}, {20.71, 10}, {262.12, 200}, {9.27, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(BlendIfSliders::v(c.x, 340), c.level) << c.x;
    EXPECT_DOUBLE_EQ(BlendIfSliders::position(0, 340), 8);
    EXPECT_DOUBLE_EQ(BlendIfSliders::position(255, 340), 332);
    EXPECT_NEAR(BlendIfSliders::position(150, 340), 198.59, 0.01);
}

TEST(BlendIfSliderLevels, NarrowBarsAndNonsensePositionsStayInRange) {
    // Narrower than both insets: the ramp is one point long.
    EXPECT_DOUBLE_EQ(BlendIfSliders::position(255, 10), 9);
    EXPECT_EQ(BlendIfSliders::v(8.5, 10), 128);
    EXPECT_EQ(BlendIfSliders::v(std::numeric_limits<double>::quiet_NaN(), 340), 0);
    EXPECT_EQ(BlendIfSliders::v(std::numeric_limits<double>::infinity(), 340), 255);
    EXPECT_EQ(BlendIfSliders::v(-std::numeric_limits<double>::infinity(), 340), 0);
    EXPECT_EQ(BlendIfSliders::v(1e300, 0), 255);
}

TEST(BlendIfSliderTexts, WholeAndSplitSliders) {
    const BlendIfSliders open;
    EXPECT_EQ(open.leftText(), "0");
    EXPECT_EQ(open.rightText(), "255");
    EXPECT_EQ(open.marks(), (std::vector<BlendIfSliders::Mark>{{0, true, 0}, {255, false, 0}}));

    const BlendIfSliders split{10, 60, 150, 200};
    EXPECT_EQ(split.leftText(), "10 / 60");
    EXPECT_EQ(split.rightText(), "150 / 200");
    const std::vector<BlendIfSliders::Mark> want = {{10, true, 1}, {60, true, 2}, {150, false, 1}, {200, false, 2}};
    EXPECT_EQ(split.marks(), want);

    const BlendIfSliders halfSplit{30, 30, 120, 180};
    EXPECT_EQ(halfSplit.leftText(), "30");
    EXPECT_EQ(halfSplit.rightText(), "120 / 180");
    EXPECT_EQ(halfSplit.marks().size(), 3u);
}

TEST(BlendIfSliderPress, WhatAPressGrabs) {
    struct Case {
        BlendIfSliders s;
        double x;
        bool split;
        std::optional<int> handle;
    };
    const BlendIfSliders whole{10, 10, 200, 200};
    const BlendIfSliders halves{10, 60, 150, 200};
    const Case cases[] = {
        {whole, 33.71, false, 0},            // 13 right of the black slider
        {whole, 249.12, false, 3},           // 13 left of the white one
        {whole, 35.71, false, std::nullopt}, // 15 away: nothing
        {whole, 277.12, false, std::nullopt},
        {whole, 23.71, true, 2}, // Alt right of the black slider: its right half
        {whole, 17.71, true, 1},
        {whole, 259.12, true, 4},
        {whole, 265.12, true, 5},
        {halves, 86.24, false, 2},
        {halves, 196.59, false, 4},
        {halves, 18, true, 1}, // a half stays itself with Alt
        {{100, 100, 100, 100}, 137.06, false, 3}, // tie: right of it the white slider
        {{100, 100, 100, 100}, 133.06, false, 0}, // left of it the black one
        {{100, 100, 100, 100}, 135.06, false, 3},
        {{0, 0, 0, 0}, 7, false, 3},       // at the left end only white can move
        {{0, 0, 0, 0}, 12, false, 3},
        {{255, 255, 255, 255}, 333, false, 0}, // at the right end only black
        {{255, 255, 255, 255}, 320, false, 0},
        {{0, 0, 255, 255}, 8, true, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.s.press(c.x, 340, c.split), c.handle)
            << c.s.b0 << "," << c.s.b1 << "," << c.s.w0 << "," << c.s.w1 << " at " << c.x << (c.split ? " alt" : "");
}

TEST(BlendIfSliderPut, HandlesKeepTheLevelsInOrder) {
    struct Case {
        BlendIfSliders from;
        int handle;
        int value;
        BlendIfSliders to;
    };
    const Case cases[] = {
        {{0, 0, 200, 200}, 0, 250, {200, 200, 200, 200}}, // black cannot pass white
        {{10, 60, 150, 200}, 0, 30, {30, 30, 150, 200}},  // a whole move joins the halves
        {{10, 60, 150, 200}, 1, 80, {60, 60, 150, 200}},
        {{10, 60, 150, 200}, 1, 0, {0, 60, 150, 200}},
        {{10, 60, 150, 200}, 2, 5, {10, 10, 150, 200}},
        {{10, 60, 150, 200}, 2, 170, {10, 150, 150, 200}},
        {{10, 60, 150, 200}, 3, 20, {10, 60, 60, 60}},
        {{10, 60, 150, 200}, 4, 20, {10, 60, 60, 200}},
        {{10, 60, 150, 200}, 4, 240, {10, 60, 200, 200}},
        {{10, 60, 150, 200}, 5, 100, {10, 60, 150, 150}},
        {{10, 60, 150, 200}, 5, 255, {10, 60, 150, 255}},
        {{10, 60, 150, 200}, 6, 0, {10, 60, 150, 200}},
        {{10, 60, 150, 200}, -1, 0, {10, 60, 150, 200}},
    };
    for (const Case& c : cases) {
        BlendIfSliders s = c.from;
        s.put(c.handle, c.value);
        EXPECT_EQ(s, c.to) << "handle " << c.handle << " to " << c.value << " gave " << s.b0 << "," << s.b1 << ","
                           << s.w0 << "," << s.w1;
    }
}

} // namespace
