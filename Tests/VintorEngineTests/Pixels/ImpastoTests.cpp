#include "VintorEngine/Pixels/Impasto.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

using namespace vintor;

namespace {

constexpr int64_t S = 256;

// Each test lights with its own relief, starting from the usual light.
class ImpastoTest : public testing::Test {
protected:
    Impasto::Relief relief;

    // Paint heights over picture pixels, tile by tile.
    static void paint(Tiles& depth, const RectI& area, const std::function<int(int64_t x, int64_t y)>& height) {
        for (int64_t y = area.y; y < area.bottom(); ++y)
            for (int64_t x = area.x; x < area.right(); ++x) depth.set(x, y, uint32_t(height(x, y)) << 24);
    }

    // Shades tile (tx, ty) of a layer whose pixels are all colour.
    std::vector<uint32_t> shaded(const Tiles& depth, int64_t tx, int64_t ty, uint32_t colour, bool* changed = nullptr) {
        std::vector<uint32_t> tile(S * S, colour), out(S * S, 0x12345678u);
        bool result = Impasto::shade(tile.data(), depth, tx, ty, out.data(), relief);
        if (changed) *changed = result;
        return out;
    }
};

int redOf(uint32_t p) { return int(p >> 16 & 255); }

} // namespace

TEST_F(ImpastoTest, LitNeedsTheSwitchStrengthAndADepthTile) {
    std::shared_ptr<Tiles> depth;
    EXPECT_FALSE(Impasto::lit(depth, relief)); // no depth plane
    depth = std::make_shared<Tiles>(0u);
    EXPECT_FALSE(Impasto::lit(depth, relief)); // an empty one
    depth->set(300, 5, 0xFF000000u);
    EXPECT_TRUE(Impasto::lit(depth, relief));

    struct Case {
        bool show;
        double strength;
        bool lit;
    };
    const Case cases[] = {{true, 1, true}, {false, 1, false}, {true, 0.001, false}, {true, 0.0011, true},
                          {true, 0, false}, {true, -1, false},  {true, 3, true}};
    for (const Case& c : cases) {
        relief.show = c.show;
        relief.strength = c.strength;
        EXPECT_EQ(Impasto::lit(depth, relief), c.lit) << c.show << " " << c.strength;
    }
}

TEST_F(ImpastoTest, NoDepthNearbyLeavesTheOutputAlone) {
    Tiles depth(0u);
    depth.set(3 * S, 0, 0xFF000000u); // tile (3, 0): two columns away from tile (1, 0)
    bool changed = true;
    auto out = shaded(depth, 1, 0, 0xFF808080u, &changed);
    EXPECT_FALSE(changed);
    for (uint32_t p : out) ASSERT_EQ(p, 0x12345678u);
}

TEST_F(ImpastoTest, EvenPaintChangesNothing) {
    // All 255 inside a larger painted area: no slope anywhere.
    Tiles depth(0u);
    paint(depth, {-S, -S, 3 * S, 3 * S}, [](int64_t, int64_t) { return 255; });
    bool changed = true;
    auto out = shaded(depth, 0, 0, 0xFF808080u, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(out[0], 0xFF808080u);
}

TEST_F(ImpastoTest, PaintInANeighbourLightsTheSharedEdge) {
    // Only the tile to the right has paint: this tile's last column sees the
    // height step up from 0 to the neighbour's.
    Tiles depth(0u);
    paint(depth, {S, 0, S, S}, [](int64_t, int64_t) { return 200; });
    bool changed = false;
    auto out = shaded(depth, 0, 0, 0xFF808080u, &changed);
    EXPECT_TRUE(changed);
    for (int64_t y = 0; y < S; ++y) {
        EXPECT_NE(out[size_t(y * S + S - 1)], 0xFF808080u) << y;
        EXPECT_EQ(out[size_t(y * S + S - 2)], 0xFF808080u) << y;
    }
}

TEST_F(ImpastoTest, TransparentPixelsStayExactlyAndAlphaIsKept) {
    Tiles depth(0u);
    paint(depth, {0, 0, S, S}, [](int64_t x, int64_t y) { return int((x * 7 + y * 3) % 256); });
    std::vector<uint32_t> tile(S * S), out(S * S);
    for (int64_t i = 0; i < S * S; ++i) tile[size_t(i)] = i % 3 == 0 ? 0x00FF8040u : uint32_t(i % 256) << 24 | 0x808080u;
    ASSERT_TRUE(Impasto::shade(tile.data(), depth, 0, 0, out.data(), relief));
    for (int64_t i = 0; i < S * S; ++i) {
        ASSERT_EQ(out[size_t(i)] >> 24, tile[size_t(i)] >> 24) << i;
        if ((tile[size_t(i)] >> 24) == 0) {
            ASSERT_EQ(out[size_t(i)], tile[size_t(i)]) << i;
        }
    }
}

TEST_F(ImpastoTest, ARidgeIsBrightOnTheLitFlank) {
    // A ridge running top to bottom, peaking at column 128.
    Tiles depth(0u);
    paint(depth, {0, 0, S, S}, [](int64_t x, int64_t) { return std::max<int>(0, 200 - 4 * int(std::abs(x - 128))); });
    const uint32_t grey = 0xFF808080u;
    auto out = shaded(depth, 0, 0, grey);
    EXPECT_GT(redOf(out[100 * S + 110]), 0x80); // left flank faces the light from the upper left
    EXPECT_LT(redOf(out[100 * S + 146]), 0x80);
    EXPECT_EQ(out[100 * S + 20], grey); // flat ground

    relief.angle = 315;
    out = shaded(depth, 0, 0, grey);
    EXPECT_LT(redOf(out[100 * S + 110]), 0x80);
    EXPECT_GT(redOf(out[100 * S + 146]), 0x80);
}

TEST_F(ImpastoTest, OneSlopedPixelByHand) {
    // Heights 0 left and 2 right of the middle pixel, everything else 1: a
    // slope along x only.
    Tiles depth(0u);
    paint(depth, {0, 0, 3, 3}, [](int64_t x, int64_t) { return x == 0 ? 0 : x == 2 ? 2 : 1; });
    auto out = shaded(depth, 0, 0, 0xFF646464u);
    const double k = 7.0 / 255, gx = 2 * 0.5 * k;
    const double az = 135 * std::numbers::pi / 180, el = 40 * std::numbers::pi / 180;
    const double lx = std::cos(el) * std::cos(az), ly = -std::cos(el) * std::sin(az), lz = std::sin(el);
    const double hl = std::sqrt(lx * lx + ly * ly + (1 + lz) * (1 + lz));
    const double n = 1 / std::sqrt(gx * gx + 1);
    const double d = n * lz + (-gx * n * lx) - lz;
    const double p = std::pow(std::max((-gx * n * lx + n * (1 + lz)) / hl, 0.0), 28);
    const double extra = std::max(p - std::pow((1 + lz) / hl, 28), 0.0) * 0.4 * 255;
    const double v = 100 * std::max(1 + 1.3 * d, 0.5) + std::max(d, 0.0) * 40 + extra;
    EXPECT_NEAR(redOf(out[1 * S + 1]), v, 1);
    EXPECT_NE(out[1 * S + 1], 0xFF646464u);
}

TEST_F(ImpastoTest, ReliefIsContinuousAcrossTileSeams) {
    // Heights x / 2 rise by exactly one over every two pixels, so every pixel
    // of the ramp has the same slope and must come out the same, on both
    // sides of the seam. The ramp runs left to right over tiles (0, 0) and
    // (1, 0), then top to bottom over (0, 0) and (0, 1).
    for (bool across : {true, false}) {
        SCOPED_TRACE(across ? "left to right" : "top to bottom");
        Tiles depth(0u);
        const RectI area = across ? RectI(0, -1, 2 * S, S + 2) : RectI(-1, 0, S + 2, 2 * S);
        paint(depth, area, [&](int64_t x, int64_t y) { return int((across ? x : y) / 2); });
        auto first = shaded(depth, 0, 0, 0xC0808080u);
        auto second = shaded(depth, across ? 1 : 0, across ? 0 : 1, 0xC0808080u);
        auto at = [&](const std::vector<uint32_t>& tile, int64_t along, int64_t i) {
            return across ? tile[size_t(i * S + along)] : tile[size_t(along * S + i)];
        };
        const uint32_t lit = at(first, 100, 100);
        EXPECT_NE(lit, 0xC0808080u);
        EXPECT_EQ(lit >> 24, 0xC0u);
        for (int64_t i = 0; i < S; ++i) {
            EXPECT_EQ(at(first, S - 2, i), lit) << i;
            EXPECT_EQ(at(first, S - 1, i), lit) << i;
            EXPECT_EQ(at(second, 0, i), lit) << i;
            EXPECT_EQ(at(second, 1, i), lit) << i;
        }
    }
}

TEST_F(ImpastoTest, SettingsAreUsedWithinTheirLimits) {
    Tiles depth(0u);
    paint(depth, {0, 0, S, S}, [](int64_t x, int64_t y) { return int((x * x + y * 5) % 256); });
    auto reference = [&](double elevation, double strength) {
        relief.elevation = elevation;
        relief.strength = strength;
        return shaded(depth, 0, 0, 0xFF707070u);
    };
    EXPECT_EQ(reference(5, 1), reference(10, 1));
    EXPECT_EQ(reference(120, 1), reference(90, 1));
    EXPECT_EQ(reference(40, 3), reference(40, 2));
    EXPECT_NE(reference(40, 1), reference(40, 2));

    bool changed = true;
    relief.strength = 0;
    shaded(depth, 0, 0, 0xFF707070u, &changed);
    EXPECT_FALSE(changed);

    // Without shine there is no highlight: nothing is brighter than the
    // diffuse light alone makes it.
    relief.strength = 1;
    relief.shine = 0;
    auto matte = shaded(depth, 0, 0, 0xFF707070u);
    relief.shine = 1;
    auto glossy = shaded(depth, 0, 0, 0xFF707070u);
    int brighter = 0;
    for (size_t i = 0; i < matte.size(); ++i) {
        EXPECT_GE(redOf(glossy[i]), redOf(matte[i]));
        brighter += redOf(glossy[i]) > redOf(matte[i]);
    }
    EXPECT_GT(brighter, 0);
}

TEST_F(ImpastoTest, SettingsPutInForceReachOnlyLaterSnapshots) {
    const Impasto::Relief before = *Impasto::current();
    const std::shared_ptr<const Impasto::Relief> taken = Impasto::current();
    Impasto::Relief changed = before;
    changed.angle = before.angle + 90;
    changed.show = !before.show;
    Impasto::set(changed);
    // What a render took keeps its values; a later one sees the new ones.
    EXPECT_EQ(taken->angle, before.angle);
    EXPECT_EQ(taken->show, before.show);
    EXPECT_EQ(Impasto::current()->angle, changed.angle);
    EXPECT_EQ(Impasto::current()->show, changed.show);
    Impasto::set(before);
}
