/*
 * Checks the bytes a PsdDescW produces in two ways: against expected bytes spelled out with
 * PsdBytes, and by writing a nested descriptor and reading it back with Psd::readDesc. The first
 * way pins the layout of single items, which gather in d.w.buf with their count in d.n; the header
 * of name, class and count appears when write is called with a PsdWriter. The second way shows
 * that writer and reader agree on the format.
 */
#include "PsdBytes.hpp"

#include "VintorEngine/Files/Psd/PsdDescW.hpp"
#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vintor;
using psdtest::PsdBytes;

namespace {

// The text the writer emits: its count includes the terminating 0.
PsdBytes& descWText(PsdBytes& b, std::u16string_view s) {
    // For the text Ab this gives the count 3, then A, b and 0; the empty text is the count 1 and a
    // lone 0.
    b.u32(uint32_t(s.size() + 1));
    for (char16_t c : s) b.u16(c);
    return b.u16(0);
}

// Writes the descriptor, then parses the result from depth 0. The position check catches a wrong
// length or count that still parses but leaves bytes behind. It is an EXPECT because the fatal
// ASSERT macros need a function returning void; the caller tests the pointer itself.
std::shared_ptr<PsdDesc> descWReadBack(const PsdDescW& d) {
    PsdWriter w;
    d.write(w);
    PsdReader r(w.buf);
    auto out = Psd::readDesc(r, 0);
    EXPECT_EQ(r.pos, int64_t(w.buf.size()));
    return out;
}

} // namespace

TEST(PsdDescW, EachItemKindWritesItsBytes) {
    struct Case {
        const char* name;
        std::function<void(PsdDescW&)> item;
        std::function<void(PsdBytes&)> bytes;
    };
    // A key of four characters is written after a length of 0, and one of another length after its
    // own length, so means gets 5 and masterFXSwitch gets 14. Characters are counted, not bytes:
    // the wide key is four euro signs in twelve UTF-8 bytes, so it takes the length 0 and becomes
    // four question marks.
    const std::vector<Case> cases = {
        {"long", [](PsdDescW& d) { d.longItem("Vrsn", 1); },
         [](PsdBytes& b) { b.u32(0).raw("Vrsn").raw("long").u32(1); }},
        {"negative long", [](PsdDescW& d) { d.longItem("Brgh", -1); },
         [](PsdBytes& b) { b.u32(0).raw("Brgh").raw("long").u32(0xFFFFFFFF); }},
        {"bool", [](PsdDescW& d) { d.boolItem("useLegacy", false); },
         [](PsdBytes& b) { b.u32(9).raw("useLegacy").raw("bool").u8(0); }},
        {"long key", [](PsdDescW& d) { d.boolItem("masterFXSwitch", true); },
         [](PsdBytes& b) { b.u32(14).raw("masterFXSwitch").raw("bool").u8(1); }},
        {"blank-padded key", [](PsdDescW& d) { d.longItem("Lab ", 0); },
         [](PsdBytes& b) { b.u32(0).raw("Lab ").raw("long").u32(0); }},
        {"five-letter key", [](PsdDescW& d) { d.longItem("means", 127); },
         [](PsdBytes& b) { b.u32(5).raw("means").raw("long").u32(127); }},
        {"wide key", [](PsdDescW& d) { d.longItem("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", 2); },
         [](PsdBytes& b) { b.u32(0).raw("????").raw("long").u32(2); }},
        {"double", [](PsdDescW& d) { d.doubleItem("Hrzn", 2.5); },
         [](PsdBytes& b) { b.u32(0).raw("Hrzn").raw("doub").f64(2.5); }},
        {"unit float", [](PsdDescW& d) { d.unitFloat("Opct", "#Prc", 50); },
         [](PsdBytes& b) { b.u32(0).raw("Opct").raw("UntF").raw("#Prc").f64(50); }},
        {"enumerated", [](PsdDescW& d) { d.enumerated("Md  ", "BlnM", "Nrml"); },
         [](PsdBytes& b) { b.u32(0).raw("Md  ").raw("enum").u32(0).raw("BlnM").u32(0).raw("Nrml"); }},
        {"long enumeration value", [](PsdDescW& d) { d.enumerated("GlwT", "BETE", "linearBurn"); },
         [](PsdBytes& b) { b.u32(0).raw("GlwT").raw("enum").u32(0).raw("BETE").u32(10).raw("linearBurn"); }},
        {"text", [](PsdDescW& d) { d.text("Nm  ", "Ab"); },
         [](PsdBytes& b) { descWText(b.u32(0).raw("Nm  ").raw("TEXT"), u"Ab"); }},
        {"empty text", [](PsdDescW& d) { d.text("Nm  ", ""); },
         [](PsdBytes& b) { b.u32(0).raw("Nm  ").raw("TEXT").u32(1).u16(0); }},
        {"colour", [](PsdDescW& d) { d.colour("Clr ", 0xAB336699u); },
         [](PsdBytes& b) {
             // The colour is a nested object with an empty name. 0xAB336699 splits into 0x33 = 51,
             // 0x66 = 102 and 0x99 = 153, written as doubles; the top byte AB is dropped.
             descWText(b.u32(0).raw("Clr ").raw("Objc"), u"");
             b.u32(0).raw("RGBC").u32(3);
             b.u32(0).raw("Rd  ").raw("doub").f64(51);
             b.u32(0).raw("Grn ").raw("doub").f64(102);
             b.u32(0).raw("Bl  ").raw("doub").f64(153);
         }},
        {"doubles", [](PsdDescW& d) { d.doubles("Pts ", {1, -2}); },
         [](PsdBytes& b) { b.u32(0).raw("Pts ").raw("VlLs").u32(2).raw("doub").f64(1).raw("doub").f64(-2); }},
        {"empty doubles", [](PsdDescW& d) { d.doubles("Pts ", {}); },
         [](PsdBytes& b) { b.u32(0).raw("Pts ").raw("VlLs").u32(0); }},
        {"empty list", [](PsdDescW& d) { d.list("Crv ", {}); },
         [](PsdBytes& b) { b.u32(0).raw("Crv ").raw("VlLs").u32(0); }},
        {"list", [](PsdDescW& d) {
             // A list entry has no key, just its type and then a whole descriptor with name, class
             // and count.
             auto p = std::make_shared<PsdDescW>("CrPt");
             p->doubleItem("Hrzn", 255);
             d.list("Crv ", {p});
         },
         [](PsdBytes& b) {
             b.u32(0).raw("Crv ").raw("VlLs").u32(1).raw("Objc");
             descWText(b, u"");
             b.u32(0).raw("CrPt").u32(1).u32(0).raw("Hrzn").raw("doub").f64(255);
         }},
    };
    for (const Case& c : cases) {
        // A new descriptor per case keeps the buffer down to the one item, without a header, since
        // the loop doesn't call write on it. n stays 1 for the colour and list cases too: what is
        // inside a nested object doesn't count towards the outer descriptor.
        PsdDescW d("null");
        c.item(d);
        PsdBytes want;
        c.bytes(want);
        EXPECT_EQ(d.w.buf, want.b) << c.name;
        EXPECT_EQ(d.n, 1) << c.name;
    }
}

// The class name follows the same rule as keys: it has 14 characters, so its length is written in
// front.
TEST(PsdDescW, EmptyDescriptorWritesNameClassAndZeroCount) {
    PsdDescW d("classFloatRect");
    PsdWriter w;
    d.write(w);
    PsdBytes want;
    descWText(want, u"");
    want.u32(14).raw("classFloatRect").u32(0);
    EXPECT_EQ(w.buf, want.b);
}

TEST(PsdDescW, NestedDescriptorsReadBackThroughTheReader) {
    PsdDescW inner("Pnt ");
    inner.unitFloat("Hrzn", "#Pxl", 12.5).unitFloat("Vrtc", "#Pxl", -3);
    auto a = std::make_shared<PsdDescW>("CrPt");
    a->doubleItem("Hrzn", 0).doubleItem("Vrtc", 7);
    auto b = std::make_shared<PsdDescW>("CrPt");
    b->doubleItem("Hrzn", 255).doubleItem("Vrtc", 250);

    PsdDescW d("null");
    d.longItem("Vrsn", 1)
        .boolItem("masterFXSwitch", true)
        .enumerated("Md  ", "BlnM", "Mltp")
        .text("Nm  ", "Sch\xc3\xb6n \xe2\x82\xac")
        .object("Ofst", inner)
        .colour("Clr ", 0x00102030)
        .doubles("vals", {0.5, 2})
        .list("Crv ", {a, b});
    EXPECT_EQ(d.n, 8);

    auto read = descWReadBack(d);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->cls, "null");
    EXPECT_EQ(read->items.size(), 8u);
    EXPECT_EQ(read->num("Vrsn"), 1);
    EXPECT_EQ(read->boolean("masterFXSwitch"), true);
    // An enumerated item reads as its value; its type BlnM is not returned.
    EXPECT_EQ(read->str("Md  "), "Mltp");
    EXPECT_EQ(read->str("Nm  "), "Sch\xc3\xb6n \xe2\x82\xac");
    auto ofst = read->obj("Ofst");
    ASSERT_TRUE(ofst);
    EXPECT_EQ(ofst->cls, "Pnt ");
    EXPECT_EQ(ofst->num("Hrzn"), 12.5);
    EXPECT_EQ(ofst->num("Vrtc"), -3);
    auto clr = read->obj("Clr ");
    ASSERT_TRUE(clr);
    EXPECT_EQ(clr->cls, "RGBC");
    EXPECT_EQ(clr->num("Rd  "), 16);
    EXPECT_EQ(clr->num("Grn "), 32);
    EXPECT_EQ(clr->num("Bl  "), 48);
    const PsdValue* vals = read->item("vals");
    ASSERT_TRUE(vals && vals->list());
    ASSERT_EQ(vals->list()->size(), 2u);
    EXPECT_EQ(*(*vals->list())[0].num(), 0.5);
    EXPECT_EQ(*(*vals->list())[1].num(), 2);
    // There is no item under the first key, so first falls through to the list and gives its first
    // descriptor, the one with Vrtc 7.
    auto second = read->first("none", "Crv ");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->cls, "CrPt");
    EXPECT_EQ(second->num("Vrtc"), 7);
    const PsdValue* crv = read->item("Crv ");
    ASSERT_TRUE(crv && crv->list());
    ASSERT_EQ(crv->list()->size(), 2u);
    auto last = (*crv->list())[1].desc();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->num("Vrtc"), 250);
}
