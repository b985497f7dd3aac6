// A kept type block written back: when two text settings count as the same,
// how the block's transform follows a move, turn or mirror, and whole files
// opened, saved untouched, moved or edited, and opened again.

#include "PsdBlocks.hpp"
#include "PsdBytes.hpp"
#include "PsdFile.hpp"
#include "TempFolder.hpp"

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

const std::string placedTextPixels =
    "Text layer 'Title' was saved as pixels: in the Photoshop file its text can no longer be edited.";

// Joins eight bytes, the first one highest, into the bits of a double: 0x40 0x3E followed by six
// zero bytes gives 30. The checked at() throws when fewer than eight bytes remain, so a short
// block can't be read past its end.
double placedNumberAt(const Bytes& b, size_t at) {
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) bits = bits << 8 | b.at(at + i);
    return std::bit_cast<double>(bits);
}

// The six numbers start at offset 2 and take eight bytes apiece, so the last two, the horizontal
// and vertical place, sit at offsets 34 and 42 and the transform ends before byte 50. The fixed
// offsets in the tests below come from this layout.
std::array<double, 6> placedTransform(const Bytes& b) {
    std::array<double, 6> t{};
    for (size_t i = 0; i < 6; ++i) t[i] = placedNumberAt(b, 2 + 8 * i);
    return t;
}

// The offsets at which two blocks of one length differ.
std::vector<size_t> placedDiffering(const Bytes& a, const Bytes& b) {
    std::vector<size_t> out;
    // Stops at the end of the shorter block, so a difference in length goes unreported. Offsets
    // come out in ascending order, which lets a caller bound them with front() and back().
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) out.push_back(i);
    return out;
}

Bytes placedBlock(std::array<double, 6> transform) {
    psdtest::TypeBlock block;
    block.transform = transform;
    block.after = {7, 7, 7};
    return block.bytes();
}

// Fields not named here keep their defaults, so two settings made by this helper differ in
// placement alone.
TextSpec placedAt(double x, double y, double angle = 0, bool mirror = false) {
    TextSpec t;
    t.text = "Hello";
    t.x = x;
    t.y = y;
    t.angle = angle;
    t.mirror = mirror;
    return t;
}

// Each row changes a copy of one base and states whether sameText and sameWords still hold,
// whichever argument comes first. Position is ignored by both; angle and mirror count for sameText
// but not for sameWords.
TEST(PsdPlacedText, EveryFieldButThePositionCountsAndOnlyPlacementIsLeftOutOfTheWords) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(TextSpec&)> change;
        bool sameText, sameWords;
    };
    // A row that expects a difference must set something other than the default, or the copy would
    // equal the base. The size row takes the smallest possible step, so a comparison with a
    // tolerance would fail it. The path row sets an empty list against none at all, and those
    // count as different.
    const Case cases[] = {
        {"x and y", [](TextSpec& t) { t.x += 1, t.y = -t.y - 3; }, true, true},
        {"text", [](TextSpec& t) { t.text += "!"; }, false, false},
        {"font", [](TextSpec& t) { t.font = "DejaVu Sans"; }, false, false},
        {"size", [](TextSpec& t) { t.size = std::nextafter(t.size, 100.0); }, false, false},
        {"color", [](TextSpec& t) { t.color = 0xFF000001; }, false, false},
        {"bold", [](TextSpec& t) { t.bold = true; }, false, false},
        {"italic", [](TextSpec& t) { t.italic = true; }, false, false},
        {"underline", [](TextSpec& t) { t.underline = true; }, false, false},
        {"strike", [](TextSpec& t) { t.strike = true; }, false, false},
        {"align", [](TextSpec& t) { t.align = 2; }, false, false},
        {"leading", [](TextSpec& t) { t.leading = 1.2; }, false, false},
        {"tracking", [](TextSpec& t) { t.tracking = 5; }, false, false},
        {"boxWidth", [](TextSpec& t) { t.boxWidth = 100; }, false, false},
        {"angle", [](TextSpec& t) { t.angle = 30; }, false, true},
        {"mirror", [](TextSpec& t) { t.mirror = true; }, false, true},
        {"angle, mirror and place together", [](TextSpec& t) { t.angle = -90, t.mirror = true, t.x = 9; }, false,
         true},
        {"baselineShift", [](TextSpec& t) { t.baselineShift = 2; }, false, false},
        {"caps", [](TextSpec& t) { t.caps = 1; }, false, false},
        {"kerning", [](TextSpec& t) { t.kerning = 1; }, false, false},
        {"indentLeft", [](TextSpec& t) { t.indentLeft = 3; }, false, false},
        {"indentRight", [](TextSpec& t) { t.indentRight = 3; }, false, false},
        {"indentFirst by the sign of zero", [](TextSpec& t) { t.indentFirst = -0.0; }, false, false},
        {"spaceBefore", [](TextSpec& t) { t.spaceBefore = 4; }, false, false},
        {"spaceAfter", [](TextSpec& t) { t.spaceAfter = 4; }, false, false},
        {"warp", [](TextSpec& t) { t.warp = 1; }, false, false},
        {"warpBend", [](TextSpec& t) { t.warpBend = 50; }, false, false},
        {"warpH", [](TextSpec& t) { t.warpH = 10; }, false, false},
        {"warpV", [](TextSpec& t) { t.warpV = 10; }, false, false},
        {"warpVertical", [](TextSpec& t) { t.warpVertical = true; }, false, false},
        {"onPath given", [](TextSpec& t) { t.onPath = std::vector<double>{}; }, false, false},
        {"pathStart", [](TextSpec& t) { t.pathStart = 0.5; }, false, false},
        {"vertical", [](TextSpec& t) { t.vertical = true; }, false, false},
    };
    TextSpec base = placedAt(20, 30);
    for (const Case& c : cases) {
        TextSpec changed = base;
        c.change(changed);
        const TextSpec keptChanged = changed, keptBase = base;
        EXPECT_EQ(PsdText::sameText(changed, base), c.sameText) << c.what;
        EXPECT_EQ(PsdText::sameText(base, changed), c.sameText) << c.what;
        EXPECT_EQ(PsdText::sameWords(changed, base), c.sameWords) << c.what;
        EXPECT_EQ(PsdText::sameWords(base, changed), c.sameWords) << c.what;
        EXPECT_EQ(changed.x, keptChanged.x) << c.what << ": the inputs stay as they were";
        EXPECT_EQ(changed.angle, keptChanged.angle) << c.what;
        EXPECT_EQ(base.mirror, keptBase.mirror) << c.what;
    }

    // A NaN is the same as itself in a number; in the path's points it equals nothing, and 0 equals -0 there.
    TextSpec a = base, b = base;
    // 0.0 == -0.0 is true in C++, so a plain == would call these sizes the same; the expected
    // answer needs the two zeros told apart.
    a.size = 0.0;
    b.size = -0.0;
    EXPECT_FALSE(PsdText::sameText(a, b)) << "size by the sign of zero";
    EXPECT_FALSE(PsdText::sameWords(a, b)) << "size by the sign of zero";
    a.size = b.size = 48;
    // Both get the same NaN. Under == a NaN differs from itself, so settings holding one would
    // look edited even when nothing had changed.
    a.tracking = b.tracking = nan;
    EXPECT_TRUE(PsdText::sameText(a, b));
    a.tracking = b.tracking = 0;
    // These answers are the ones == gives on optional lists of doubles: two absent lists are
    // equal, lists of different length are not, and points compare as numbers. For NaN and signed
    // zero that is the reverse of the rule for single numbers.
    struct PathCase {
        const char* what;
        std::optional<std::vector<double>> a, b;
        bool same;
    };
    const PathCase paths[] = {
        {"both absent", std::nullopt, std::nullopt, true},
        {"zero against minus zero", std::vector<double>{0, 1}, std::vector<double>{-0.0, 1}, true},
        {"NaN against NaN", std::vector<double>{nan, 1}, std::vector<double>{nan, 1}, false},
        {"another count", std::vector<double>{0, 1}, std::vector<double>{0, 1, 2, 3}, false},
        {"another point", std::vector<double>{0, 1}, std::vector<double>{0, 2}, false},
    };
    for (const PathCase& p : paths) {
        a.onPath = p.a;
        b.onPath = p.b;
        EXPECT_EQ(PsdText::sameText(a, b), p.same) << p.what;
        EXPECT_EQ(PsdText::sameWords(a, b), p.same) << p.what;
    }
}

// Expects either the exact new transform or the same bytes back. placed() takes the old and the
// new settings and applies the change between them to the block's own numbers; moved() takes the
// two shifts directly.
TEST(PsdPlacedText, TheTransformFollowsAMoveTurnOrMirrorAndNothingElseChanges) {
    const Bytes at2030 = placedBlock({1, 0, 0, 1, 20, 30});
    const Bytes at10050 = placedBlock({1, 0, 0, 1, 100, 50});
    // The transform needs 2 + 6 * 8 = 50 bytes. At 49 the last number lacks a byte, and such a
    // block must come back as it was.
    const Bytes short49(at2030.begin(), at2030.begin() + 49);
    ASSERT_GT(at2030.size(), 50u);
    struct Case {
        const char* what;
        Bytes block;
        std::function<Bytes(const Bytes&)> run;
        // None: the block comes back unchanged.
        std::optional<std::array<double, 6>> transform;
    };
    // A quarter turn takes the first four numbers from 1, 0, 0, 1 to 0, 1, -1, 0 and leaves the
    // anchor (100, 50) in place; with a scale of 2 they become 0, 2, -2, 0. The zeros must be
    // exact, though the cosine of a quarter turn computed in doubles is about 6e-17. A move of
    // 5e-10 is too small to touch the block, and a shift by NaN or a start at infinity leaves it
    // unchanged as well.
    const Case cases[] = {
        {"x + 10", at2030, [](const Bytes& b) { return PsdText::placed(b, placedAt(20, 30), placedAt(30, 30)); },
         std::array<double, 6>{1, 0, 0, 1, 30, 30}},
        {"a move of 5e-10 both ways", at2030,
         [](const Bytes& b) { return PsdText::placed(b, placedAt(20, 30), placedAt(20 + 5e-10, 30 - 5e-10)); },
         std::nullopt},
        {"the same settings", at2030, [](const Bytes& b) { return PsdText::placed(b, placedAt(20, 30), placedAt(20, 30)); },
         std::nullopt},
        {"turned 90 degrees about its anchor", at10050,
         [](const Bytes& b) { return PsdText::placed(b, placedAt(100, 50), placedAt(100, 50, 90)); },
         std::array<double, 6>{0, 1, -1, 0, 100, 50}},
        {"mirrored about its anchor", at10050,
         [](const Bytes& b) { return PsdText::placed(b, placedAt(100, 50), placedAt(100, 50, 0, true)); },
         std::array<double, 6>{-1, 0, 0, 1, 100, 50}},
        {"turned back from 90 degrees and moved", placedBlock({0, 1, -1, 0, 100, 50}),
         [](const Bytes& b) { return PsdText::placed(b, placedAt(100, 50, 90), placedAt(110, 50)); },
         std::array<double, 6>{1, 0, 0, 1, 110, 50}},
        {"a scaled block keeps its scale through a turn", placedBlock({2, 0, 0, 2, 100, 50}),
         [](const Bytes& b) { return PsdText::placed(b, placedAt(100, 50), placedAt(100, 50, 90)); },
         std::array<double, 6>{0, 2, -2, 0, 100, 50}},
        {"49 bytes moved", short49, [](const Bytes& b) { return PsdText::placed(b, placedAt(20, 30), placedAt(30, 30)); },
         std::nullopt},
        {"49 bytes turned", short49,
         [](const Bytes& b) { return PsdText::placed(b, placedAt(20, 30), placedAt(20, 30, 90)); }, std::nullopt},
        {"49 bytes shifted", short49, [](const Bytes& b) { return PsdText::moved(b, 10, 10); }, std::nullopt},
        {"shifted by nothing", at2030, [](const Bytes& b) { return PsdText::moved(b, 0, 0); }, std::nullopt},
        {"shifted both ways", at2030, [](const Bytes& b) { return PsdText::moved(b, 2.5, -40); },
         std::array<double, 6>{1, 0, 0, 1, 22.5, -10}},
        {"shifted by no number", at2030,
         [](const Bytes& b) { return PsdText::moved(b, std::numeric_limits<double>::quiet_NaN(), 1); },
         std::nullopt},
        {"turned from settings placed nowhere", at10050,
         [](const Bytes& b) { return PsdText::placed(b, placedAt(std::numeric_limits<double>::infinity(), 50), placedAt(100, 50, 90)); }, std::nullopt},
    };
    for (const Case& c : cases) {
        const Bytes before = c.block;
        const Bytes got = c.run(c.block);
        EXPECT_EQ(c.block, before) << c.what << ": the input stays as it was";
        ASSERT_EQ(got.size(), c.block.size()) << c.what;
        if (!c.transform) {
            EXPECT_EQ(got, c.block) << c.what;
            continue;
        }
        const std::array<double, 6> t = placedTransform(got);
        // Comparing bits rather than values rejects -0.0 where 0 is expected, which == would let
        // through.
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(t[i]), std::bit_cast<uint64_t>((*c.transform)[i]))
                << c.what << ": number " << i << " is " << t[i];
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 2, c.block.begin())) << c.what;
        // The transform ends before byte 50. With the first two bytes checked above, this leaves
        // the six numbers as the only part that may differ.
        EXPECT_TRUE(std::equal(got.begin() + 50, got.end(), c.block.begin() + 50)) << c.what << ": the rest stays";
    }

    // A move of x + 10 touches the eight bytes at offset 34 alone.
    const Bytes moved = PsdText::placed(at2030, placedAt(20, 30), placedAt(30, 30));
    // 20 is stored as 0x4034 and 30 as 0x403E, each followed by six zero bytes, so the one
    // differing offset is 35, inside the horizontal place at 34 to 41.
    const std::vector<size_t> differing = placedDiffering(moved, at2030);
    ASSERT_FALSE(differing.empty());
    EXPECT_GE(differing.front(), 34u);
    EXPECT_LT(differing.back(), 42u);
}

// Holds the round trip the tests share: original() makes the block, file() wraps it in a PSD,
// open() loads that and checks that the reader gave no warnings, title() finds the layer, and
// save() returns the written bytes, ready for another open().
class PsdPlacedTextFile : public testfiles::TempFolderTest {
protected:
    // A 40 x 40 file with a type layer "Title" saying "Hello" at (20, 30), its block a whole number of words long
    // as a file's blocks are.
    Bytes original() const {
        psdtest::TypeBlock type;
        type.transform = {1, 0, 0, 1, 20, 30};
        type.after = psdtest::typeWarp("warpNone");
        return psdtest::wordPadded(type);
    }
    Bytes file() const { return psdtest::titleFile(original()); }
    std::shared_ptr<Document> open(const Bytes& bytes) {
        Psd::Said said;
        std::shared_ptr<Document> doc = Psd::load(bytes, said);
        EXPECT_TRUE(said.warnings.empty());
        return doc;
    }
    // Expects exactly two layers with the type layer second; any other count gives null, so
    // callers assert the pointer before use. It doesn't own the layer, so the document must be
    // kept while it is used.
    static TextLayer* title(Document& doc) {
        return doc.layers.size() == 2 ? doc.layers[1]->as<TextLayer>() : nullptr;
    }
    Bytes save(const Document& doc, std::vector<std::string>& warnings) {
        // Repeated saves in one test reuse this path. The bytes are copied out before returning,
        // so an earlier result outlives the next save.
        const fs::path p = dir / "saved.psd";
        Psd::save(doc, p, warnings);
        const std::string s = testfiles::readText(p);
        return Bytes(s.begin(), s.end());
    }
};

TEST_F(PsdPlacedTextFile, ATypeLayerOpensAsTextAndUntouchedSavesItsBlockByteForByte) {
    std::shared_ptr<Document> doc = open(file());
    ASSERT_TRUE(doc);
    TextLayer* layer = title(*doc);
    ASSERT_TRUE(layer) << "the type layer opens as text";
    // photoshop holds the raw block and photoshopRead the settings read with it. As the edit test
    // below shows, losing either one makes the layer save as pixels.
    ASSERT_TRUE(layer->text && layer->photoshop && layer->photoshopRead);
    EXPECT_EQ(layer->text->text, "Hello");
    EXPECT_EQ(*layer->photoshop, original());

    std::vector<std::string> warnings;
    const Bytes saved = save(*doc, warnings);
    // The streamed front() is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(psdtest::typeBlockOf(saved), original());

    std::shared_ptr<Document> again = open(saved);
    ASSERT_TRUE(again);
    TextLayer* reopened = title(*again);
    ASSERT_TRUE(reopened) << "it opens again as the same text layer";
    ASSERT_TRUE(reopened->text && reopened->photoshop);
    // sameText ignores the position, so x and y need their own checks below.
    EXPECT_TRUE(PsdText::sameText(*reopened->text, *layer->text));
    EXPECT_EQ(reopened->text->x, layer->text->x);
    EXPECT_EQ(reopened->text->y, layer->text->y);
    EXPECT_EQ(*reopened->photoshop, original());
}

// The native file must carry both the block and the settings read with it; without either, the
// later PSD save would fall back to pixels and add a warning.
TEST_F(PsdPlacedTextFile, KeptThroughANativeFileTheBlockStillSavesUnchanged) {
    std::shared_ptr<Document> doc = open(file());
    ASSERT_TRUE(doc);
    const fs::path native = dir / "kept.vcpic";
    VintorFile::save(*doc, native);
    std::shared_ptr<Document> back = VintorFile::load(native);
    ASSERT_TRUE(back);
    TextLayer* layer = title(*back);
    ASSERT_TRUE(layer && layer->text && layer->photoshopRead);
    EXPECT_TRUE(PsdText::sameWords(*layer->text, *layer->photoshopRead));
    std::vector<std::string> warnings;
    EXPECT_EQ(psdtest::typeBlockOf(save(*back, warnings)), original());
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(PsdPlacedTextFile, MovedOnlyTheBlocksHorizontalPlaceChanges) {
    std::shared_ptr<Document> doc = open(file());
    ASSERT_TRUE(doc);
    TextLayer* layer = title(*doc);
    ASSERT_TRUE(layer && layer->text);
    layer->text->x += 10;

    std::vector<std::string> warnings;
    const Bytes saved = save(*doc, warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    const std::optional<Bytes> block = psdtest::typeBlockOf(saved);
    ASSERT_TRUE(block);
    const Bytes was = original();
    // placedDiffering looks at the common length alone, so without this check a block with bytes
    // added or cut at its end could pass.
    ASSERT_EQ(block->size(), was.size());
    const std::vector<size_t> differing = placedDiffering(*block, was);
    ASSERT_FALSE(differing.empty());
    EXPECT_GE(differing.front(), 34u);
    EXPECT_LT(differing.back(), 42u);
    EXPECT_EQ(placedNumberAt(*block, 34), 30);

    std::shared_ptr<Document> again = open(saved);
    ASSERT_TRUE(again);
    TextLayer* reopened = title(*again);
    ASSERT_TRUE(reopened && reopened->text);
    EXPECT_EQ(reopened->text->x, 30);
    EXPECT_EQ(reopened->text->y, layer->text->y) << "the baseline of (20, 30) moved up to the text's top";
    // The layer's y is the top of the text while the block stores the baseline, here 30, so the y
    // taken from the file is smaller.
    EXPECT_LT(layer->text->y, 30);
}

TEST_F(PsdPlacedTextFile, EditedItIsSavedAsPixelsWithTheWritersWarning) {
    struct Case {
        const char* what;
        std::function<void(TextLayer&)> edit;
    };
    // The first two rows change what the text says or how it looks. The last two leave the text
    // alone but remove the block or the settings read with it, and both are needed to write the
    // block back.
    const Case cases[] = {
        {"other words", [](TextLayer& l) { l.text->text = "Goodbye"; }},
        {"another colour", [](TextLayer& l) { l.text->color = 0xFFFF0000; }},
        {"settings read with the block lost", [](TextLayer& l) { l.photoshopRead = nullptr; }},
        {"the block dropped", [](TextLayer& l) { l.photoshop = nullptr; }},
    };
    for (const Case& c : cases) {
        // The edits change the layer in place, so each row opens a fresh document.
        std::shared_ptr<Document> doc = open(file());
        ASSERT_TRUE(doc) << c.what;
        TextLayer* layer = title(*doc);
        ASSERT_TRUE(layer && layer->text) << c.what;
        c.edit(*layer);
        std::vector<std::string> warnings;
        const Bytes saved = save(*doc, warnings);
        EXPECT_EQ(warnings, std::vector<std::string>{placedTextPixels}) << c.what;
        EXPECT_FALSE(psdtest::typeBlockOf(saved)) << c.what;
        std::shared_ptr<Document> again = open(saved);
        ASSERT_TRUE(again && again->layers.size() == 2) << c.what;
        EXPECT_EQ(again->layers[1]->kind(), LayerKind::raster) << c.what;
        EXPECT_EQ(again->layers[1]->name, "Title") << c.what;
    }
}

} // namespace
