/*
 * Feeds hand-built bytes to Psd::readDesc, readValue and readId and checks both what comes back
 * and how bad input fails. The builders everyType, nestedChain and everyReference make whole
 * descriptors that several tests share, so a change to one of them reaches the lookup, prefix or
 * fuzz seed tests too. Failures are told apart by kind: end when the bytes run out, broken when
 * they are present but make no sense or nest too deep. descOf lets a failure escape to the test,
 * while descFailure turns it into a value.
 */
#include "PsdBytes.hpp"
#include "TempFolder.hpp"

#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vintor;
using psdtest::PsdBytes;

namespace {

const char* const damagedSentence = "This Photoshop file is damaged and could not be read.";

std::shared_ptr<PsdDesc> descOf(const PsdBytes& bytes, int64_t* consumed = nullptr) {
    PsdReader r(bytes.b);
    auto d = Psd::readDesc(r, 0);
    if (consumed) *consumed = r.pos;
    return d;
}

// The failure reading the bytes as a descriptor raised, or none when it read.
std::optional<PsdFail> descFailure(const std::vector<uint8_t>& bytes, int64_t depth = 0) {
    // Starting at a depth near the limit tests the limit without building a deep chain. Exceptions
    // other than PsdFail pass through and fail the test.
    PsdReader r(bytes);
    try {
        Psd::readDesc(r, depth);
    } catch (const PsdFail& fail) {
        return fail;
    }
    return std::nullopt;
}

// A descriptor holding one item of every value type, each after a marker
// item, so a value read at the wrong length shows up in what follows it.
PsdBytes everyType() {
    PsdBytes b;
    // The 18 must match the items that follow, not counting nested ones; a new item needs it
    // raised, along with the size check in ReadsEveryValueType.
    b.desc("null", 18);
    b.item("doub", "doub").f64(2.5);
    b.item("untf", "UntF").raw("#Prc").f64(50.0);
    b.item("text", "TEXT").text(u"Hi\u00E9");
    b.item("enum", "enum").id("BlnM").id("Mltp");
    b.item("long", "long").i32(-3);
    // Minus 2 to the 40th doesn't fit in 32 bits but is exact as a double, so a reader that drops
    // the high half is caught.
    b.item("comp", "comp").i64(-(int64_t(1) << 40));
    // The byte is 2 and reads as true, so true is not limited to the byte 1.
    b.item("bool", "bool").u8(2);
    b.item("type", "type").text(u"Name").id("Clr ");
    b.item("glbc", "GlbC").text(u"").id("LongerClass");
    b.item("alis", "alis").u32(3).raw("xyz");
    b.item("tdta", "tdta").u32(0);
    b.item("path", "Pth ").u32(1).u8(9);
    b.item("unfl", "UnFl").raw("#Pxl").u32(2).f64(1).f64(-1);
    b.item("list", "VlLs").u32(3).raw("long").i32(7).raw("TEXT").text(u"a").raw("Objc").desc("Inner", 0);
    b.item("objc", "Objc").desc("RGBC", 1).item("Rd  ", "doub").f64(255);
    b.item("glbo", "GlbO").desc("Glbl", 0);
    b.item("obar", "ObAr").u32(16).text(u"").id("Thng").u32(2).item("Hrzn", "UnFl").raw("#Pxl").u32(1).f64(4);
    // This is the second of the two items the object array announced, not an item of the outer
    // descriptor.
    b.id("Vrtc").raw("long").i32(5);
    b.item("obj ", "obj ").u32(1).raw("Enmr").text(u"").id("Lyr ").id("Ordn").id("Trgt");
    return b;
}

// n descriptors, each the only item of the one around it; the innermost holds
// one item when filled.
std::vector<uint8_t> nestedChain(int n, bool filled) {
    PsdBytes b;
    // Runs n - 1 times, so n = 3 gives two Lvl descriptors around Last. Read from depth 0, the
    // innermost descriptor sits at depth n - 1 and its item at depth n.
    for (int i = 1; i < n; ++i) b.desc("Lvl ", 1).item("next", "Objc");
    b.desc("Last", filled ? 1 : 0);
    if (filled) b.item("flag", "bool").u8(1);
    return b.b;
}

// A reference of every form, then an item after it.
PsdBytes everyReference() {
    PsdBytes b;
    // Seven references in one item, one per form. If a form were read at the wrong length, the
    // next form or the item after them would be misread.
    b.desc("null", 2).item("null", "obj ").u32(7);
    b.raw("prop").text(u"p").id("Lyr ").id("Opct");
    b.raw("Clss").text(u"c").id("Dcmn");
    b.raw("Enmr").text(u"e").id("Lyr ").id("Ordn").id("Trgt");
    b.raw("rele").text(u"r").id("Lyr ").u32(3);
    b.raw("Idnt").u32(12);
    b.raw("indx").u32(2);
    b.raw("name").text(u"n").id("Lyr ").text(u"Layer 1");
    b.item("next", "long").i32(11);
    return b;
}

} // namespace

TEST(PsdDescriptor, ReadsEveryValueType) {
    PsdBytes bytes = everyType();
    // The spare byte shows that the reader stops where the descriptor ends instead of at the end
    // of the data.
    bytes.u8(0xAB);
    int64_t consumed = 0;
    auto d = descOf(bytes, &consumed);
    EXPECT_EQ(consumed, int64_t(bytes.b.size()) - 1);
    EXPECT_EQ(d->cls, "null");
    EXPECT_EQ(d->items.size(), 18u);

    EXPECT_EQ(d->num("doub"), 2.5);
    EXPECT_EQ(d->num("untf"), 50.0);
    EXPECT_EQ(d->str("text"), "Hi\xC3\xA9");
    EXPECT_EQ(d->str("enum"), "Mltp");
    EXPECT_EQ(d->num("long"), -3.0);
    EXPECT_EQ(d->num("comp"), -1099511627776.0);
    EXPECT_EQ(d->boolean("bool"), true);
    EXPECT_EQ(d->str("type"), "Clr ");
    EXPECT_EQ(d->str("glbc"), "LongerClass");
    ASSERT_TRUE(d->item("alis") && d->item("alis")->bytes());
    EXPECT_EQ(*d->item("alis")->bytes(), (std::vector<uint8_t>{'x', 'y', 'z'}));
    EXPECT_EQ(*d->item("tdta")->bytes(), std::vector<uint8_t>());
    EXPECT_EQ(*d->item("path")->bytes(), std::vector<uint8_t>{9});

    const std::vector<PsdValue>* unfl = d->item("unfl")->list();
    ASSERT_TRUE(unfl);
    ASSERT_EQ(unfl->size(), 2u);
    EXPECT_EQ(*(*unfl)[1].num(), -1.0);

    const std::vector<PsdValue>* list = d->item("list")->list();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ(*(*list)[0].num(), 7.0);
    EXPECT_EQ(*(*list)[1].str(), "a");
    ASSERT_TRUE((*list)[2].desc());
    EXPECT_EQ((*list)[2].desc()->cls, "Inner");

    ASSERT_TRUE(d->obj("objc"));
    EXPECT_EQ(d->obj("objc")->cls, "RGBC");
    EXPECT_EQ(d->obj("objc")->num("Rd  "), 255.0);
    ASSERT_TRUE(d->obj("glbo"));
    EXPECT_EQ(d->obj("glbo")->cls, "Glbl");

    // An object array comes back as a descriptor holding the array's own items. Its class is empty
    // here, although the bytes name Thng.
    auto obar = d->obj("obar");
    ASSERT_TRUE(obar);
    EXPECT_EQ(obar->cls, "");
    EXPECT_EQ(obar->num("Vrtc"), 5.0);
    ASSERT_TRUE(obar->item("Hrzn") && obar->item("Hrzn")->list());
    EXPECT_EQ(*obar->item("Hrzn")->list()->at(0).num(), 4.0);

    // A reference is read through and kept as an empty string.
    EXPECT_EQ(d->str("obj "), "");
}

// No value is converted: the long -3 is not a true boolean, and a list is not an object. A wrong
// type and a missing key give the same answer, so a caller can apply one default to both.
TEST(PsdDescriptor, ValuesOfAnotherCaseReadAsAbsent) {
    auto d = descOf(everyType());
    EXPECT_EQ(d->num("text"), std::nullopt);
    EXPECT_EQ(d->str("doub"), std::nullopt);
    EXPECT_EQ(d->boolean("long"), std::nullopt);
    EXPECT_EQ(d->num("missing"), std::nullopt);
    EXPECT_EQ(d->obj("list"), nullptr);
    EXPECT_EQ(d->obj("missing"), nullptr);
    EXPECT_EQ(d->item("missing"), nullptr);
    EXPECT_EQ(d->item("list")->kind(), PsdValue::Case::list);
    EXPECT_EQ(d->item("bool")->kind(), PsdValue::Case::boolean);
    EXPECT_EQ(d->item("alis")->kind(), PsdValue::Case::bytes);
}

TEST(PsdDescriptor, FirstFindsOneEffectInEitherForm) {
    PsdBytes single;
    single.desc("Lefx", 2);
    single.item("DrSh", "Objc").desc("One", 0);
    single.item("dropShadowMulti", "VlLs").u32(1).raw("Objc").desc("Many", 0);
    EXPECT_EQ(descOf(single)->first("DrSh", "dropShadowMulti")->cls, "One");

    PsdBytes plural;
    plural.desc("Lefx", 2);
    // A number under the single key is no descriptor, so the search goes on to the list, where it
    // steps over the number 0 and takes Second.
    plural.item("DrSh", "long").i32(1);
    plural.item("dropShadowMulti", "VlLs").u32(3).raw("long").i32(0).raw("Objc").desc("Second", 0).raw("Objc").desc(
        "Third", 0);
    EXPECT_EQ(descOf(plural)->first("DrSh", "dropShadowMulti")->cls, "Second");

    PsdBytes none;
    none.desc("Lefx", 1).item("dropShadowMulti", "VlLs").u32(1).raw("long").i32(0);
    EXPECT_EQ(descOf(none)->first("DrSh", "dropShadowMulti"), nullptr);
}

TEST(PsdDescriptor, IdsOfLengthZeroAreFourCharacters) {
    PsdBytes bytes;
    // The last id is the single byte E9, which comes back as the UTF-8 pair C3 A9.
    bytes.u32(0).raw("Abc ").u32(9).raw("nineChars").u32(1).raw("\xE9");
    PsdReader r(bytes.b);
    EXPECT_EQ(Psd::readId(r), "Abc ");
    EXPECT_EQ(Psd::readId(r), "nineChars");
    EXPECT_EQ(Psd::readId(r), "\xC3\xA9");
    EXPECT_EQ(r.pos, r.len);
}

TEST(PsdDescriptor, RepeatedKeyKeepsTheSecond) {
    PsdBytes bytes;
    // Three items are announced and two are kept. The later Opct replaces the earlier one although
    // its type differs, so the result is 2 and not 1.
    bytes.desc("null", 3).item("Opct", "long").i32(1).item("Nm  ", "TEXT").text(u"n").item("Opct", "doub").f64(2);
    auto d = descOf(bytes);
    EXPECT_EQ(d->items.size(), 2u);
    EXPECT_EQ(d->num("Opct"), 2.0);
}

TEST(PsdDescriptor, EmptyDescriptorHasNoItems) {
    PsdBytes bytes;
    bytes.desc("null", 0);
    auto d = descOf(bytes);
    EXPECT_EQ(d->cls, "null");
    EXPECT_TRUE(d->items.empty());
}

TEST(PsdDescriptor, NestingIsRefusedAtDepth61) {
    // Depth 60 is the last one allowed. In a chain of 61 the innermost descriptor is at 60, so it
    // reads while empty, but an item inside it would be at 61. A chain of 60 can hold that item.
    EXPECT_EQ(descFailure(nestedChain(61, false)), std::nullopt);
    std::optional<PsdFail> deep = descFailure(nestedChain(61, true));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->kind, PsdFail::Case::broken);
    EXPECT_STREQ(deep->what(), damagedSentence);
    EXPECT_TRUE(PsdFail::soft(std::make_exception_ptr(*deep)));
    EXPECT_EQ(descFailure(nestedChain(60, true)), std::nullopt);

    // Lists count as a level each.
    PsdBytes lists;
    lists.desc("null", 1).item("list", "VlLs");
    // The first list is at depth 1, so 59 more reach depth 60 and are accepted; the 60 further
    // down reach 61.
    for (int i = 0; i < 59; ++i) lists.u32(1).raw("VlLs");
    lists.u32(0);
    EXPECT_EQ(descFailure(lists.b), std::nullopt);
    PsdBytes deeper;
    deeper.desc("null", 1).item("list", "VlLs");
    for (int i = 0; i < 60; ++i) deeper.u32(1).raw("VlLs");
    deeper.u32(0);
    ASSERT_TRUE(descFailure(deeper.b));
    EXPECT_EQ(descFailure(deeper.b)->kind, PsdFail::Case::broken);
}

TEST(PsdDescriptor, ValueAtDepth61FailsWhateverItsType) {
    for (const char* type : {"bool", "long", "TEXT", "Objc", "VlLs", "obj ", "????"}) {
        PsdBytes bytes;
        // The bytes are enough for a bool or a long, so without a depth check those would read and
        // reach ADD_FAILURE. The leading 1 makes the bool true at depth 60.
        bytes.u8(1).zeros(64);
        PsdReader r(bytes.b);
        try {
            Psd::readValue(r, type, 61);
            ADD_FAILURE() << type << " read";
        } catch (const PsdFail& fail) {
            EXPECT_EQ(fail.kind, PsdFail::Case::broken) << type;
            EXPECT_STREQ(fail.what(), damagedSentence);
        }
        if (std::string(type) == "bool") {
            PsdReader fresh(bytes.b);
            EXPECT_EQ(*Psd::readValue(fresh, type, 60).boolean(), true);
        }
    }
    EXPECT_EQ(descFailure(PsdBytes().desc("null", 0).b, 61)->kind, PsdFail::Case::broken);
    EXPECT_EQ(descFailure(PsdBytes().desc("null", 0).b, 60), std::nullopt);
}

TEST(PsdDescriptor, UnknownTypeOrReferenceFormIsDamage) {
    PsdBytes unknownType;
    unknownType.desc("null", 1).item("what", "Xyzw").u32(0);
    PsdBytes lowerCase;
    // Type codes are case sensitive: eight good bytes for a double follow DOUB, yet it is refused.
    lowerCase.desc("null", 1).item("what", "DOUB").f64(1);
    PsdBytes unknownForm;
    // The zeros keep data available after the unknown form, so the failure is broken and not end.
    unknownForm.desc("null", 1).item("ref ", "obj ").u32(1).raw("Xyzw").zeros(16);
    for (const PsdBytes* bytes : {&unknownType, &lowerCase, &unknownForm}) {
        std::optional<PsdFail> fail = descFailure(bytes->b);
        ASSERT_TRUE(fail);
        EXPECT_EQ(fail->kind, PsdFail::Case::broken);
        EXPECT_STREQ(fail->what(), damagedSentence);
    }
}

TEST(PsdDescriptor, EveryReferenceFormIsReadThrough) {
    auto d = descOf(everyReference());
    EXPECT_EQ(d->str("null"), "");
    EXPECT_EQ(d->num("next"), 11.0);
}

TEST(PsdDescriptor, EveryCutShortPrefixFailsWithEnd) {
    const std::vector<uint8_t> whole = everyType().b;
    // Cut 0 is the empty input. What precedes each cut is well formed, so the kind has to be end;
    // broken would mean that the reader judged bytes it never had. The full length is left out
    // because it reads.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        std::optional<PsdFail> fail = descFailure(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        ASSERT_TRUE(fail) << cut;
        EXPECT_EQ(fail->kind, PsdFail::Case::end) << cut;
    }
}

TEST(PsdDescriptor, HugeCountsFailWhenTheBytesRunOut) {
    // Each claims four billion of something and holds one.
    PsdBytes items;
    // A reader that reserved room for the claimed count could throw something other than PsdFail,
    // which descFailure doesn't catch. Such counts can also overflow 32 bits once turned into
    // bytes: 0xFFFFFFFF doubles take 34359738360 bytes.
    items.desc("null", 0xFFFFFFFF).item("long", "long").i32(1);
    PsdBytes list;
    list.desc("null", 1).item("list", "VlLs").u32(0xFFFFFFFF).raw("bool").u8(1);
    PsdBytes floats;
    floats.desc("null", 1).item("unfl", "UnFl").raw("#Pxl").u32(0xFFFFFFFF).f64(1);
    PsdBytes refs;
    refs.desc("null", 1).item("ref ", "obj ").u32(0xFFFFFFFF).raw("indx").u32(0);
    PsdBytes blob;
    blob.desc("null", 1).item("alis", "alis").u32(0xFFFFFFFF).u8(1);
    PsdBytes id;
    id.desc("null", 1).u32(0xFFFFFFFF).raw("key");
    PsdBytes text;
    text.u32(0xFFFFFFFF).u16('A');
    for (const PsdBytes* bytes : {&items, &list, &floats, &refs, &blob, &id, &text}) {
        std::optional<PsdFail> fail = descFailure(bytes->b);
        ASSERT_TRUE(fail);
        EXPECT_EQ(fail->kind, PsdFail::Case::end);
    }
}

TEST(PsdDescriptor, FuzzSeedsAreWholeDescriptors) {
    // The seeds are what the builder makes; VINTOR_WRITE_FUZZ_SEEDS=1 writes
    // them afresh. Each must read whole, or the fuzzing starts from nothing.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"every-type", everyType().b},
        {"nested", nestedChain(60, true)},
        {"references", everyReference().b},
    };
    for (const auto& [name, built] : seeds) {
        // A change to a builder makes the stored seeds differ, and they must then be written
        // again.
        EXPECT_EQ(psdtest::fuzzSeed("PsdDescriptor", name, built), built) << name;
        PsdReader r(built);
        EXPECT_NO_THROW(Psd::readDesc(r, 0)) << name;
        EXPECT_EQ(r.pos, r.len) << name;
    }
}
