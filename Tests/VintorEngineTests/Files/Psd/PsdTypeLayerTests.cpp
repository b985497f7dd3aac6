/*
 * Feeds hand-built Photoshop type blocks to PsdLoader::text, and bare numbers to PsdText::read,
 * and checks the settings and notes that come back. A TyShBlock is altered field by field, turned
 * into bytes and read by tyShRead, which hands back the spec, the layer's edit notes and the
 * loader that did the reading. The outcomes kept apart are a spec, a null spec for a version that
 * isn't read, and a PsdFail for bytes that end early. Later tests cut and overwrite a good block
 * byte by byte, and tie a fuzz seed to the same builder.
 */
#include "PsdBlocks.hpp"
#include "PsdBytes.hpp"

#include "VintorEngine/Files/Psd/PsdFonts.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Files/Psd/PsdText.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

using namespace vintor;
using psdtest::PsdBytes;

namespace {

using TyShBytes = std::vector<uint8_t>;

// Compared whole, so a change to the loader's wording has to be made here too.
const std::string tyShWarped = "This text is warped in Photoshop; edited here, it is set straight.";

// An empty style builds a warp without a style entry, which differs from the style "warpNone";
// neither gives a note.
TyShBytes tyShWarp(std::optional<std::string> style, uint16_t version = 1) {
    return psdtest::typeWarp(std::move(style), version);
}

using TyShBlock = psdtest::TypeBlock;

// Keeps the loader alive after the read, so that a test can look at the loader's notes beside the
// layer's. The loader's own reader is empty because the block is passed to text() directly.
struct TyShRead {
    std::unique_ptr<PsdLoader> loader = std::make_unique<PsdLoader>(PsdReader(TyShBytes{}));
    std::vector<std::string> editNotes;
    std::shared_ptr<TextSpec> spec;
};

// The notes passed in stand for those the layer already holds. The read adds to that same list, so
// a test sees old and new notes in their order.
TyShRead tyShRead(const TyShBlock& block, const std::string& name = "Title",
                  std::vector<std::string> editNotes = {}) {
    TyShRead out;
    out.editNotes = std::move(editNotes);
    out.spec = out.loader->text(block.bytes(), name, out.editNotes);
    return out;
}

TEST(PsdTypeLayerTest, ReadsTextAndPlace) {
    TyShBlock block;
    block.transform = {2, 0, 0, 2, 20.5, 30};
    auto read = tyShRead(block);
    ASSERT_TRUE(read.spec);
    EXPECT_EQ(read.spec->text, "Hello");
    EXPECT_EQ(read.spec->x, 20.5);
    EXPECT_EQ(read.spec->size, 24); // the engine's 12 points through a scale of 2
    // The transform places the first baseline; the settings the top of the text.
    EXPECT_DOUBLE_EQ(read.spec->y, 30 - PsdFonts::baseline(*read.spec));
    EXPECT_TRUE(read.editNotes.empty());
    EXPECT_TRUE(read.loader->notes.empty());

    // A block without a text entry still gives a spec, with empty text, and not a null one.
    block.text.reset();
    read = tyShRead(block);
    ASSERT_TRUE(read.spec);
    EXPECT_EQ(read.spec->text, "");
}

TEST(PsdTypeLayerTest, WrongVersionsGiveNoTextAndShortBlocksFail) {
    TyShBlock v2;
    v2.version = 2;
    TyShBlock text49;
    text49.textVersion = 49;
    TyShBlock desc15;
    desc15.descVersion = 15;
    // An unread version is told apart from damage: the result is null, nothing is thrown and no
    // note is left.
    for (const TyShBlock* b : {&v2, &text49, &desc15}) {
        auto read = tyShRead(*b);
        EXPECT_FALSE(read.spec);
        EXPECT_TRUE(read.loader->notes.empty());
    }

    // The leading fields end at bytes 2, 50, 52 and 56: a two-byte version, six eight-byte
    // numbers, a two-byte text version and a four-byte descriptor version. Cuts at 1, 30, 51 and
    // 55 thus each fall inside a different field.
    const TyShBytes whole = TyShBlock().bytes();
    std::vector<std::string> notes;
    PsdLoader loader(PsdReader(TyShBytes{}));
    // Cut inside the version, the transform, the text version, the descriptor version and the descriptor.
    for (size_t cut : {size_t(1), size_t(30), size_t(51), size_t(55), whole.size() - 2}) {
        SCOPED_TRACE(cut);
        try {
            loader.text(TyShBytes(whole.begin(), whole.begin() + int64_t(cut)), "Title", notes);
            ADD_FAILURE() << "read a cut block";
        } catch (const PsdFail& e) {
            // The kind matters as well as the type: running out of bytes has to be reported as
            // end.
            EXPECT_EQ(e.kind, PsdFail::Case::end);
        }
    }
    TyShBlock damaged;
    damaged.after = {};
    TyShBytes bad = damaged.bytes();
    bad[54 + 4 + 4 + 4 + 4] = 'X'; // the first item's type
    EXPECT_THROW(loader.text(bad, "Title", notes), PsdFail);
}

// Vertical type is kept vertical, from the layer's orientation even without
// engine data saying so, and so gives no note; a warp still does.
TEST(PsdTypeLayerTest, VerticalTypeStaysVerticalAndWarpedTextHasItsNote) {
    TyShBlock block;
    block.vertical = true;
    block.after = tyShWarp("warpArc");
    block.after.insert(block.after.end(), {1, 2, 3}); // unread
    auto read = tyShRead(block, "Big 'one'");
    ASSERT_TRUE(read.spec);
    EXPECT_TRUE(read.spec->vertical);
    // The layer's note is the bare sentence, while the loader's names the layer in front of it.
    // The quotes in the name go through unescaped.
    EXPECT_EQ(read.editNotes, (std::vector<std::string>{tyShWarped}));
    EXPECT_EQ(read.loader->notes, (std::vector<std::string>{"Text layer 'Big 'one'': " + tyShWarped}));

    // A note the layer already holds is not repeated there; the loader still hears it.
    read = tyShRead(block, "T", {"earlier", tyShWarped});
    EXPECT_EQ(read.editNotes, (std::vector<std::string>{"earlier", tyShWarped}));
    EXPECT_EQ(read.loader->notes.size(), 1u);

    // The warp is still in the block, so this shows that the orientation alone decides vertical.
    block.vertical = false;
    read = tyShRead(block, "Flat");
    ASSERT_TRUE(read.spec);
    EXPECT_FALSE(read.spec->vertical);
}

TEST(PsdTypeLayerTest, WarpPartGivesItsNoteOnlyWhenReadable) {
    auto withLength = [](TyShBytes b, size_t n) {
        b.resize(n);
        return b;
    };
    // Two bytes short, the warp descriptor starts well but can't be read to its end.
    const TyShBytes damaged = [] {
        TyShBytes b = tyShWarp("warpArc");
        b.resize(b.size() - 2);
        return b;
    }();
    const struct {
        const char* what;
        TyShBytes after;
        bool note;
    } cases[] = {
        {"ends after the text descriptor", {}, false},
        {"arc", tyShWarp("warpArc"), true},
        {"none", tyShWarp("warpNone"), false},
        {"no style", tyShWarp(std::nullopt), false},
        {"warp version 2", tyShWarp("warpArc", 2), false},
        {"six bytes", withLength(tyShWarp("warpArc"), 6), false},
        {"damaged warp descriptor", damaged, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TyShBlock block;
        block.after = c.after;
        // Whatever the warp part holds, the text before it must still be read. An unreadable warp
        // therefore costs its note and not the spec, and nothing is thrown.
        auto read = tyShRead(block);
        ASSERT_TRUE(read.spec);
        EXPECT_EQ(read.editNotes, c.note ? std::vector<std::string>{tyShWarped} : std::vector<std::string>{});
        EXPECT_EQ(read.loader->notes.size(), c.note ? 1u : 0u);
    }
}

TEST(PsdTypeLayerTest, DamagedBlocksFailSoftly) {
    TyShBlock block;
    block.vertical = true;
    block.after = tyShWarp("warpArc");
    const TyShBytes good = block.bytes();
    std::vector<TyShBytes> damaged;
    // Every shorter prefix is tried, the empty one included. With the three overwrites of each
    // byte below, a block of N bytes gives 4N damaged ones.
    for (size_t n = 0; n < good.size(); ++n) damaged.emplace_back(good.begin(), good.begin() + int64_t(n));
    for (size_t i = 0; i < good.size(); ++i)
        for (uint8_t v : {uint8_t(0), uint8_t(0x7F), uint8_t(0xFF)}) {
            damaged.push_back(good);
            damaged.back()[i] = v;
        }
    for (const TyShBytes& b : damaged) {
        // A fresh loader for each block, so that its notes can be counted against this one read.
        PsdLoader loader{PsdReader(TyShBytes{})};
        std::vector<std::string> notes;
        try {
            // A spec, a null and a soft failure are all accepted here; a spec must hold finite
            // numbers.
            if (auto spec = loader.text(b, "T", notes)) {
                EXPECT_TRUE(std::isfinite(spec->x) && std::isfinite(spec->y) && std::isfinite(spec->size));
            }
        } catch (...) {
            EXPECT_TRUE(PsdFail::soft(std::current_exception()));
        }
        // The list began empty, so no note was held back as a repeat and both counts must agree.
        EXPECT_LE(notes.size(), 2u);
        EXPECT_EQ(loader.notes.size(), notes.size());
    }
}

TEST(PsdTypeLayerTest, FuzzSeedReadsWhole) {
    // The fuzz target reads a type block after the pick byte 2; VINTOR_WRITE_FUZZ_SEEDS=1
    // writes the seed afresh from the builder.
    TyShBlock block;
    block.vertical = true;
    block.after = tyShWarp("warpArc");
    TyShBytes built{2};
    const TyShBytes bytes = block.bytes();
    built.insert(built.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(psdtest::fuzzSeed("PsdSmart", "type", built), built);
    // The block is read without the pick byte, which belongs to the fuzz target and not to the
    // format.
    const TyShRead read = tyShRead(block);
    ASSERT_TRUE(read.spec);
    EXPECT_TRUE(read.spec->vertical);
    EXPECT_EQ(read.editNotes, (std::vector<std::string>{tyShWarped}));
}

TEST(PsdTextReadTest, TakesTextPlaceAndSizeFromTheTransform) {
    std::vector<std::string> notes;
    // An empty dictionary: there is engine data, but no style in it, so the size starts from 12
    // and becomes 12 * 5 = 60.
    const TyShBytes engine = {'<', '<', '>', '>'};
    auto spec = PsdText::read({1, 0, 3, 4, -7, 9.5}, "Hi", &engine, "L", notes);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->text, "Hi");
    EXPECT_EQ(spec->x, -7);
    EXPECT_DOUBLE_EQ(spec->size, 60); // the vertical axis (3, 4) is 5 long
    EXPECT_DOUBLE_EQ(spec->y, 9.5 - PsdFonts::baseline(*spec));
    EXPECT_TRUE(notes.empty());

    // Five numbers are not a transform, and the result is null.
    EXPECT_FALSE(PsdText::read({1, 0, 0, 1, 0}, "Hi", nullptr, "L", notes));

    // Damaged numbers never reach the settings.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // These cover numbers that aren't finite, a size and shifts far out of range, and axes of
    // length zero. Each still gives a spec, with the size held between 1 and 100,000.
    for (const std::vector<double>& t : std::vector<std::vector<double>>{
             {nan, 0, 0, 1, inf, 10}, {1, 0, nan, nan, nan, -inf}, {1, 0, 0, 1e300, 2e7, 1e12}, {1, 0, 0, 0, 0, 0}}) {
        auto s = PsdText::read(t, "Hi", nullptr, "L", notes);
        ASSERT_TRUE(s);
        EXPECT_TRUE(std::isfinite(s->x) && std::isfinite(s->y));
        EXPECT_GE(s->size, 1);
        EXPECT_LE(s->size, 100'000);
    }
}

} // namespace
