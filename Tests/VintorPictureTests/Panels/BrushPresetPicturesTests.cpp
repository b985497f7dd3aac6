// Brush preset pictures: their keys, the cache and what they show.
#include "VintorPicture/Panels/BrushPresetPictures.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>
#include <vector>

namespace vintor {
namespace {

// The picture cache is static, so it is emptied on both sides of each test; the counts below rely
// on starting from zero.
class BrushPresetPicturesTest : public testing::Test {
protected:
    void SetUp() override { BrushPresets::clearThumbs(); }
    void TearDown() override { BrushPresets::clearThumbs(); }

    static const BrushPresets::Preset& bppBuiltIn(const std::string& name) {
        for (const BrushPresets::Preset& p : BrushPresets::builtIn())
            if (p.name == name) return p;
        // Throws because a reference cannot stand for "not found"; a misspelt name then fails the
        // test with that name in the message.
        throw std::runtime_error("no preset " + name);
    }
};

TEST_F(BrushPresetPicturesTest, KeysNameEveryValueAndTheWidth) {
    BrushPresets::Preset mine = bppBuiltIn("Chalk");
    // An awkward preset: the separator inside the name goes into the key unescaped, and 0.1 + 0.2
    // has to appear with all its digits. `mine` is true here while the key says "false", since
    // that field belongs to another flag.
    mine.name = "Odd|Name";
    mine.angle = -12.5;
    mine.spacing = 0.1 + 0.2;
    mine.mine = true;
    const std::pair<std::pair<BrushPresets::Preset, int64_t>, const char*> cases[] = {
        {{bppBuiltIn("Soft Round"), 132}, "Soft Round||0.0|0.1|1.0|1.0|0.0|0.0|0.0|0.0|0.0|false|132"},
        {{bppBuiltIn("Calligraphy"), 132}, "Calligraphy||0.9|0.04|1.0|0.25|45.0|0.0|0.0|0.0|0.0|false|132"},
        {{bppBuiltIn("Charcoal"), 66}, "Charcoal|Charcoal|1.0|0.12|0.8|1.0|90.0|0.0|0.1|0.0|0.3|true|66"},
        {{bppBuiltIn("Stars"), 7}, "Stars|Star|1.0|1.1|1.0|1.0|0.0|1.0|0.8|1.0|0.4|false|7"},
        {{mine, 132}, "Odd|Name|Chalk|1.0|0.30000000000000004|1.0|1.0|-12.5|0.05|0.1|1.0|0.2|false|132"},
    };
    for (const auto& [input, key] : cases) EXPECT_EQ(BrushPresets::thumbKey(input.first, input.second), key);

    // A comma-decimal locale changes nothing.
    const std::string before = setlocale(LC_ALL, nullptr);
    // `setlocale` gives null where the German locale is not installed, and the check is then
    // skipped. The earlier name was copied into a string because later calls may overwrite the
    // buffer it came from.
    if (setlocale(LC_ALL, "de_DE.UTF-8")) {
        EXPECT_EQ(BrushPresets::thumbKey(cases[1].first.first, 132), cases[1].second);
        setlocale(LC_ALL, before.c_str());
    }
}

TEST_F(BrushPresetPicturesTest, APictureIsAHalfSizeStrokeInLightInk) {
    const QImage image = BrushPresets::thumb(bppBuiltIn("Hard Round"), 132, 40);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(132, 40));
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    // 132 x 40 pixels at a ratio of 2 are shown as 66 x 20.
    EXPECT_EQ(BrushPresets::thumbShownSize(image), QSize(66, 20));
    EXPECT_TRUE(image.hasAlphaChannel());
    // The middle of the wave at full pressure is covered; the margins are not.
    EXPECT_EQ(image.pixel(66, 20), 0xFFE8EAEEu);
    for (const QPoint at : {QPoint(0, 0), QPoint(131, 0), QPoint(0, 39), QPoint(131, 39), QPoint(2, 20)})
        EXPECT_EQ(qAlpha(image.pixel(at)), 0) << at.x() << "," << at.y();

    const QImage odd = BrushPresets::thumb(bppBuiltIn("Hard Round"), 133, 41);
    EXPECT_EQ(odd.size(), QSize(133, 41));
    // Odd sizes round down: 133 / 2 = 66.5 becomes 66 and 41 / 2 = 20.5 becomes 20.
    EXPECT_EQ(BrushPresets::thumbShownSize(odd), QSize(66, 20));

    // Every built-in paints something at the menu's size.
    for (const BrushPresets::Preset& p : BrushPresets::builtIn()) {
        const QImage picture = BrushPresets::thumb(p, 132, 40);
        ASSERT_FALSE(picture.isNull()) << p.name;
        // Counts pixels with any ink. More than 20 of the 5280 is a low bar on purpose, as thin or
        // scattered tips cover little.
        int covered = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) covered += qAlpha(picture.pixel(x, y)) > 0;
        EXPECT_GT(covered, 20) << p.name;
    }
    // A width of zero or a negative height gives a null image.
    EXPECT_TRUE(BrushPresets::thumb(bppBuiltIn("Hard Round"), 0, 40).isNull());
    EXPECT_TRUE(BrushPresets::thumb(bppBuiltIn("Hard Round"), 40, -1).isNull());
}

TEST_F(BrushPresetPicturesTest, TheCacheGivesTheSamePictureByPresetAndWidth) {
    const BrushPresets::Preset soft = bppBuiltIn("Soft Round");
    const QImage first = BrushPresets::thumb(soft, 132, 40);
    EXPECT_EQ(BrushPresets::thumbCount(), 1u);
    // `cacheKey` identifies an image's shared data, so equal keys mean the stored picture came
    // back; a repainted one would differ even with the same pixels.
    EXPECT_EQ(BrushPresets::thumb(soft, 132, 40).cacheKey(), first.cacheKey());
    // Neither the mine flag nor the height is part of the key.
    BrushPresets::Preset mine = soft;
    mine.mine = true;
    EXPECT_EQ(BrushPresets::thumb(mine, 132, 40).cacheKey(), first.cacheKey());
    // Because the height is not in the key, asking for 64 returns the picture made at 40. Callers
    // wanting two heights at one width would share the first.
    EXPECT_EQ(BrushPresets::thumb(soft, 132, 64).cacheKey(), first.cacheKey());
    EXPECT_EQ(BrushPresets::thumbCount(), 1u);

    BrushPresets::Preset jittered = soft;
    jittered.opacityJitter = 0.5;
    EXPECT_NE(BrushPresets::thumb(jittered, 132, 40).cacheKey(), first.cacheKey());
    EXPECT_NE(BrushPresets::thumb(soft, 131, 40).cacheKey(), first.cacheKey());
    EXPECT_EQ(BrushPresets::thumbCount(), 3u);
}

TEST_F(BrushPresetPicturesTest, MoreThanTwoHundredPicturesEmptyTheCache) {
    const BrushPresets::Preset hard = bppBuiltIn("Hard Round");
    const QImage first = BrushPresets::thumb(hard, 8, 4);
    // Two hundred more, each its own width: 201 kept.
    for (int64_t w = 9; w < 209; ++w) BrushPresets::thumb(hard, w, 4);
    EXPECT_EQ(BrushPresets::thumbCount(), 201u);
    EXPECT_EQ(BrushPresets::thumb(hard, 8, 4).cacheKey(), first.cacheKey());

    // The next new one empties the cache first.
    BrushPresets::thumb(hard, 300, 4);
    // The limit is tested before a new picture is added: 201 is over 200, so the cache is emptied
    // and the new picture is the only one left.
    EXPECT_EQ(BrushPresets::thumbCount(), 1u);
    const QImage again = BrushPresets::thumb(hard, 8, 4);
    // Painted again, so its identity is new, while the pixels must come out the same.
    EXPECT_NE(again.cacheKey(), first.cacheKey());
    EXPECT_EQ(again, first);
    EXPECT_EQ(BrushPresets::thumbCount(), 2u);
}

} // namespace
} // namespace vintor
