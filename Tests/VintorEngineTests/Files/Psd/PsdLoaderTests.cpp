/*
 * Runs the loader over complete Photoshop files built in memory, some of them damaged at a chosen
 * byte, and checks the document or failure that comes out along with the warnings and notes.
 * Nearly all tests go through runLoader, which copies the loader's fields after success and
 * failure alike, so settings can be checked even when the pixels could not be read. Several tests
 * patch a built file at fixed offsets: the colour mode data length at 26, the resources length at
 * 30 and the layer section length at 34. Offset 30 holds only while the colour mode data is empty,
 * and 34 only while the resources are empty too.
 */
#include <gtest/gtest.h>

#include "PsdBytes.hpp"
#include "PsdFile.hpp"

#include "VintorBase/Base64.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

using namespace vintor;
using psdtest::FileBytes;
using psdtest::PsdBytes;
using psdtest::PsdFile;
using psdtest::PsdLayerSpec;

namespace {

// These sentences are compared as whole strings, so a change of wording in the loader has to be
// made here as well.
const std::string loaderCutShort = "This Photoshop file is cut short: the picture in it is incomplete and could not be read.";
const std::string loaderDamaged = "This Photoshop file is damaged and could not be read.";
const std::string loaderSettingsDamaged = "Some of the file's settings were damaged and were skipped.";
const std::string loaderProfileNote = "The picture has a colour profile of its own (not sRGB): it is kept and saved back with "
                                "the picture, but colours are shown here as sRGB.";

// One run of the driver: the document or the failure, and what the loader gathered either way.
struct LoaderRun {
    std::shared_ptr<Document> doc;
    std::optional<PsdFail::Case> failure;
    // Stays empty when the run succeeds.
    std::string sentence;
    std::vector<std::string> warn;
    std::vector<std::string> notes;
    bool lost = false;
    // The document the loader was building, also when the read failed.
    std::shared_ptr<Document> built;
    std::vector<std::string> alphaNames;
    std::vector<std::string> unicodeAlphaNames;
    std::optional<std::string> firstAlphaName;
    int64_t target = -1;
    int64_t transparentIndex = -1;
    double globalAngle = 0;
    // No value means that the resource was missing or too short to use, which is different from an
    // empty list.
    std::optional<std::vector<int64_t>> linkGroups;
    std::vector<uint8_t> palette;
};

// Only PsdFail is turned into a result; another exception escapes and fails the test. The fields
// are copied after the catch, so they are filled on both paths and the defaults in LoaderRun do
// not survive.
LoaderRun runLoader(const FileBytes& bytes) {
    PsdLoader loader{PsdReader(bytes)};
    LoaderRun out;
    try {
        out.doc = loader.run();
    } catch (const PsdFail& fail) {
        out.failure = fail.kind;
        out.sentence = fail.what();
    }
    out.warn = loader.warn;
    out.notes = loader.notes;
    out.lost = loader.lost;
    out.built = loader.doc;
    out.alphaNames = loader.alphaNames;
    out.unicodeAlphaNames = loader.unicodeAlphaNames;
    out.firstAlphaName = loader.firstAlphaName;
    out.target = loader.target;
    out.transparentIndex = loader.transparentIndex;
    out.globalAngle = loader.globalAngle;
    out.linkGroups = loader.linkGroups;
    out.palette = loader.palette;
    return out;
}

// A header of 26 bytes.
FileBytes loaderHeader(uint16_t version, uint16_t channels, int32_t height, int32_t width, uint16_t depth, uint16_t mode) {
    // The fields add up as 4 + 2 + 6 + 2 + 4 + 4 + 2 + 2 = 26 bytes. Height is written before
    // width, and both are signed so that a negative size can be stored.
    PsdBytes b;
    b.raw("8BPS").u16(version).zeros(6).u16(channels).i32(height).i32(width).u16(depth).u16(mode);
    return b.b;
}

FileBytes loaderResolution(double value, uint16_t unit) {
    PsdBytes b;
    // The resolution is 16.16 fixed point: 72.125 is written as 4,726,784, which holds the
    // fraction exactly.
    b.u32(uint32_t(value * 65536)).u16(unit).u16(1).u16(uint32_t(value)).u16(unit).u16(1);
    return b.b;
}

// A small RGB file with these resources and no layers.
FileBytes loaderWithResources(std::vector<std::pair<uint16_t, FileBytes>> resources, uint16_t mode = 3) {
    PsdFile f;
    f.mode = mode;
    // CMYK needs a fourth plane for black; the other modes get three.
    f.channels = mode == 4 ? 4 : 3;
    f.resources = std::move(resources);
    return f.build();
}

// A profile of n bytes whose colour-space field is space, with text at byte 40.
FileBytes loaderProfile(size_t n, std::string_view space, std::string_view text) {
    // The filler byte is no letter, so it cannot form a name by accident. The text has to fit, 40
    // plus its length being at most n, because the copy does not check the end.
    FileBytes p(n, 0x11);
    std::copy(space.begin(), space.end(), p.begin() + 16);
    std::copy(text.begin(), text.end(), p.begin() + 40);
    return p;
}

} // namespace

TEST(PsdLoader, TheHeaderIsCheckedInTheDriversOrder) {
    // A valid header and nothing more. It passes each header check and fails only at the next
    // read, so the cases made from it differ in one respect each.
    FileBytes good = loaderHeader(1, 3, 4, 4, 8, 3);
    FileBytes otherSignature = good;
    otherSignature[3] = 'T';
    FileBytes afterHeader = good;
    // Two bytes are half of the four-byte length that follows the header, so the read still runs
    // out.
    afterHeader.insert(afterHeader.end(), {0, 0});
    // Most cases break one rule, and two break a pair to pin the order: a bad depth is reported
    // before an unknown mode, and an unknown mode before too many pixels. Fewer than four bytes is
    // not a Photoshop file at all, while the right signature with less than 26 bytes is a file cut
    // short. Kind end appears once the header is whole and a later read runs out.
    const struct {
        const char* what;
        FileBytes bytes;
        PsdFail::Case kind;
        std::string sentence;
    } cases[] = {
        {"empty", {}, PsdFail::Case::broken, "This is not a Photoshop file."},
        {"3 bytes", {'8', 'B', 'P'}, PsdFail::Case::broken, "This is not a Photoshop file."},
        {"another signature", otherSignature, PsdFail::Case::broken, "This is not a Photoshop file."},
        {"the signature alone", {'8', 'B', 'P', 'S'}, PsdFail::Case::broken, loaderCutShort},
        {"25 bytes", FileBytes(good.begin(), good.begin() + 25), PsdFail::Case::broken, loaderCutShort},
        // The colour mode data length is missing: loaderDamaged, not cut short.
        {"26 bytes", good, PsdFail::Case::end, loaderDamaged},
        {"28 bytes", afterHeader, PsdFail::Case::end, loaderDamaged},
        {"version 3", loaderHeader(3, 3, 4, 4, 8, 3), PsdFail::Case::broken,
         "This Photoshop file is of a kind this program does not know."},
        {"version 0", loaderHeader(0, 3, 4, 4, 8, 3), PsdFail::Case::broken,
         "This Photoshop file is of a kind this program does not know."},
        {"width 0", loaderHeader(1, 3, 4, 0, 8, 3), PsdFail::Case::broken, loaderDamaged},
        {"height 0", loaderHeader(1, 3, 0, 4, 8, 3), PsdFail::Case::broken, loaderDamaged},
        {"negative width", loaderHeader(1, 3, 4, -4, 8, 3), PsdFail::Case::broken, loaderDamaged},
        {"width 300,001", loaderHeader(1, 3, 1, 300'001, 8, 3), PsdFail::Case::broken, loaderDamaged},
        {"height 300,001", loaderHeader(1, 3, 300'001, 1, 8, 3), PsdFail::Case::broken, loaderDamaged},
        {"no channel", loaderHeader(1, 0, 4, 4, 8, 3), PsdFail::Case::broken, loaderDamaged},
        {"57 channels", loaderHeader(1, 57, 4, 4, 8, 3), PsdFail::Case::broken, loaderDamaged},
        {"24 bits", loaderHeader(1, 3, 4, 4, 24, 3), PsdFail::Case::broken, loaderDamaged},
        {"2 bits", loaderHeader(1, 3, 4, 4, 2, 3), PsdFail::Case::broken, loaderDamaged},
        // The loaderDamaged sentence comes before the mode's own.
        {"24 bits of mode 5", loaderHeader(1, 3, 4, 4, 24, 5), PsdFail::Case::broken, loaderDamaged},
        {"mode 5", loaderHeader(1, 3, 4, 4, 8, 5), PsdFail::Case::broken,
         "This Photoshop file uses a colour mode this program cannot read."},
        {"mode 6", loaderHeader(1, 3, 4, 4, 8, 6), PsdFail::Case::broken,
         "This Photoshop file uses a colour mode this program cannot read."},
        {"mode 10", loaderHeader(1, 3, 4, 4, 8, 10), PsdFail::Case::broken,
         "This Photoshop file uses a colour mode this program cannot read."},
        {"too many pixels", loaderHeader(2, 3, 40'000, 30'000, 8, 3), PsdFail::Case::tooLarge,
         "This Photoshop file is too large to open."},
        {"an unknown mode before too many pixels", loaderHeader(2, 3, 40'000, 30'000, 8, 5), PsdFail::Case::broken,
         "This Photoshop file uses a colour mode this program cannot read."},
    };
    for (const auto& c : cases) {
        LoaderRun run = runLoader(c.bytes);
        ASSERT_TRUE(run.failure) << c.what;
        EXPECT_EQ(*run.failure, c.kind) << c.what;
        EXPECT_EQ(run.sentence, c.sentence) << c.what;
        EXPECT_FALSE(run.doc) << c.what;
    }
}

TEST(PsdLoader, TheLimitsThemselvesAreAccepted) {
    // The largest values that pass: 300,000 on a side, 56 channels, and 32,768 x 32,768 =
    // 1,073,741,824 pixels. The 40,000 x 30,000 picture refused in the test above has 1.2 billion.
    const struct {
        int32_t width, height;
        uint16_t channels, depth;
        bool psb;
    } cases[] = {
        {300'000, 1, 3, 8, false}, {1, 300'000, 3, 8, true}, {32'768, 32'768, 3, 8, true},
        {4, 4, 56, 8, false},      {4, 4, 1, 1, false},      {4, 4, 3, 32, false},
    };
    for (const auto& c : cases) {
        PsdFile f;
        f.psb = c.psb;
        f.width = c.width;
        f.height = c.height;
        f.channels = c.channels;
        f.depth = c.depth;
        // With empty picture data the largest case stays tiny instead of holding three planes of a
        // gigabyte each. The run may then fail at the pixels, so the checks below look at built
        // and not at doc.
        f.merged = FileBytes{};
        LoaderRun run = runLoader(f.build());
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ASSERT_TRUE(run.built);
        EXPECT_EQ(run.built->width(), c.width);
        EXPECT_EQ(run.built->height(), c.height);
        // 72 is what the document has when the file brings no resolution.
        EXPECT_EQ(run.built->dpi, 72);
    }
}

TEST(PsdLoader, ModeAndDepthWarningsComeInTheirOrder) {
    const std::string sixteen = "This picture has 16 bits a channel: it was converted to 8.";
    // The mode's warning comes first, then the one about depth. A bitmap has 1 bit a channel by
    // nature, so it gets no depth warning. Whole lists are compared, so an extra warning fails
    // too.
    const struct {
        uint16_t mode, depth, channels;
        std::vector<std::string> warnings;
    } cases[] = {
        {3, 8, 3, {}},
        {4, 16, 4,
         {"This picture is in CMYK colour: it was converted to RGB, and colours may differ a little.", sixteen}},
        {9, 32, 3,
         {"This picture is in Lab colour: it was converted to RGB, and colours may differ a little.",
          "This picture has 32 bits a channel: it was converted to 8."}},
        {0, 1, 1,
         {"This is a bitmap (black and white) picture: it was opened in RGB colour, and is saved in RGB."}},
        {1, 16, 1,
         {"This is a greyscale picture: it was opened in RGB colour, and is saved in RGB.", sixteen}},
        {2, 8, 1, {"This is an indexed-colour picture: it was opened in RGB colour, and is saved in RGB."}},
        {7, 8, 3,
         {"This is a multichannel picture: its first three channels were opened as colours, which may not look as "
          "intended."}},
        {8, 16, 1,
         {"This is a duotone picture: it was opened as plain greyscale, without its ink colours.", sixteen}},
    };
    for (const auto& c : cases) {
        PsdFile f;
        f.mode = c.mode;
        f.depth = c.depth;
        f.channels = c.channels;
        // An indexed picture needs its palette: 256 colours of 3 bytes each are 768.
        if (c.mode == 2) f.colourModeData = FileBytes(768, 7);
        LoaderRun run = runLoader(f.build());
        EXPECT_EQ(run.warn, c.warnings) << "mode " << c.mode;
    }
}

TEST(PsdLoader, AnIndexedPictureKeepsItsPaletteAndOthersDropTheirColourData) {
    FileBytes palette(768);
    // 7 is odd, so the values do not repeat within 256 bytes, and a shifted palette would not
    // compare equal.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7);
    PsdFile f;
    f.mode = 2;
    f.channels = 1;
    f.colourModeData = palette;
    EXPECT_EQ(runLoader(f.build()).palette, palette);
    // The same 768 bytes stay in the file; only the mode changes, so the loader must drop them
    // because of the mode.
    f.mode = 8;
    EXPECT_TRUE(runLoader(f.build()).palette.empty());
}

TEST(PsdLoader, SectionsLongerThanTheFileAreCutShort) {
    PsdFile f;
    FileBytes bytes = f.build();
    // The colour mode data length (at 26) claims a byte more than the file holds.
    FileBytes colour = bytes;
    // The data starts at 30, right after its length field, so size - 30 bytes remain and the claim
    // is one more than that. It is written with the high byte first.
    const uint32_t past = uint32_t(colour.size() - 30 + 1);
    colour[26] = uint8_t(past >> 24), colour[27] = uint8_t(past >> 16), colour[28] = uint8_t(past >> 8),
    colour[29] = uint8_t(past);
    // The resources length (at 30) likewise.
    FileBytes resources = bytes;
    // The same sum one section later: with no colour mode data the resources start at 34.
    const uint32_t beyond = uint32_t(resources.size() - 34 + 1);
    resources[30] = uint8_t(beyond >> 24), resources[31] = uint8_t(beyond >> 16), resources[32] = uint8_t(beyond >> 8),
    resources[33] = uint8_t(beyond);
    // The file ends inside the layer section's length field.
    FileBytes noSectionLength(bytes.begin(), bytes.begin() + 34 + 2);
    for (const FileBytes* b : {&colour, &resources, &noSectionLength}) {
        LoaderRun run = runLoader(*b);
        ASSERT_TRUE(run.failure);
        EXPECT_EQ(run.sentence, loaderCutShort);
    }
    // The resources length itself missing is damage.
    LoaderRun missing = runLoader(FileBytes(bytes.begin(), bytes.begin() + 32));
    ASSERT_TRUE(missing.failure);
    EXPECT_EQ(*missing.failure, PsdFail::Case::end);
}

TEST(PsdLoader, ALayerSectionPastTheEndWithoutLayersIsCutShort) {
    for (bool psb : {false, true}) {
        PsdFile f;
        f.psb = psb;
        PsdBytes section;
        // Eight zero bytes say that there are no layers, whether the inner length takes four bytes
        // as in a PSD or eight as in a PSB.
        section.zeros(8);
        f.layerSection = section.b;
        FileBytes bytes = f.build();
        // The section length (right after the empty resources) runs past the end.
        const size_t at = 34;
        // A PSD's length has four bytes at 34, a PSB's has eight, whose lower half starts at 38.
        // Setting the top byte of those four turns a length of 8 into 0x7F000008 in both.
        bytes[at + (psb ? 4 : 0)] = 0x7F;
        LoaderRun run = runLoader(bytes);
        ASSERT_TRUE(run.failure) << psb;
        EXPECT_EQ(run.sentence, loaderCutShort) << psb;
        // A negative PSB length counts as running to the end too.
        if (psb) {
            // The highest byte of the eight holds the sign, so the 64-bit length becomes negative.
            bytes[at] = 0xFF;
            EXPECT_EQ(runLoader(bytes).sentence, loaderCutShort);
        }
    }
}

TEST(PsdLoader, ResolutionIsRoundedToTwoDecimalsWithinItsRange) {
    // Unit 2 is per centimetre, so 100 becomes 254, and 118.11 becomes 299.9994, rounded to 300.
    // Exact halves go to the even digit: 72.125 gives 72.12 and 72.375 gives 72.38. A value out of
    // range falls back to 72, not to the nearest limit, and the range is tested after conversion:
    // 8,000 per centimetre is 20,320 and is refused, while 19,999 per inch is kept.
    const struct {
        double value;
        uint16_t unit;
        double dpi;
    } cases[] = {
        {300, 1, 300},
        {100, 2, 254},
        {72.125, 1, 72.12},
        {72.375, 1, 72.38},
        {118.11, 2, 300},
        {0.5, 1, 72},
        {1, 1, 72},
        {25'000, 1, 72},
        {19'999, 1, 19'999},
        {8'000, 2, 72},
    };
    for (const auto& c : cases) {
        LoaderRun run = runLoader(loaderWithResources({{1005, loaderResolution(c.value, c.unit)}}));
        ASSERT_TRUE(run.built);
        EXPECT_NEAR(run.built->dpi, c.dpi, 1e-9) << c.value << " unit " << c.unit;
    }
    // Too short to hold a unit: skipped.
    EXPECT_EQ(runLoader(loaderWithResources({{1005, FileBytes{0, 150, 0, 0, 0}}})).built->dpi, 72);
}

TEST(PsdLoader, ADamagedResourceKeepsWhatCameBeforeWithOneWarning) {
    PsdFile f;
    const FileBytes first = loaderResolution(300, 1);
    f.resources = {{1005, first}, {1024, FileBytes{0, 3}}};
    FileBytes bytes = f.build();
    // The second block's data size (after "8BIM", its id and its 2-byte empty
    // name) claims more than the section holds.
    const size_t second = 34 + 12 + first.size() + 4 + 2 + 2;
    // The low half of the size still holds 2, so the claim becomes 0x00010002, or 65,538 bytes.
    bytes[second] = 0x00, bytes[second + 1] = 0x01;
    LoaderRun run = runLoader(bytes);
    ASSERT_TRUE(run.built);
    EXPECT_EQ(run.built->dpi, 300);
    // The damaged block would have set the target to 3; -1 shows that nothing of it was used.
    EXPECT_EQ(run.target, -1);
    EXPECT_EQ(std::count(run.warn.begin(), run.warn.end(), loaderSettingsDamaged), 1);
    // Damage inside the resources must not end the run as a file cut short, because the section's
    // own length is still right.
    EXPECT_NE(run.sentence, loaderCutShort);
}

TEST(PsdLoader, ResourcesSetTheLoadersSettings) {
    PsdBytes groups;
    // 65535 is the largest group number and has to come out as that, not as -1.
    for (uint32_t g : {0u, 5u, 5u, 65535u}) groups.u16(g);
    PsdBytes angle;
    angle.i32(-30);
    PsdBytes unicode;
    // The length is given because the text starts with a zero unit, at which a plain literal would
    // end. The zeros on both sides must be gone from the name, leaving "Sky".
    unicode.text(std::u16string(u"\0Sky\0", 5)).text(u"Sea");
    LoaderRun run = runLoader(loaderWithResources({
        {1024, FileBytes{0x01, 0x02}},
        {1026, groups.b},
        {1037, angle.b},
        {1047, FileBytes{0, 9}},
        {1045, unicode.b},
        {9999, FileBytes{1, 2, 3}},
    }));
    // Two bytes with the high one first: 0x01, 0x02 is 258. The unknown id 9999 in the same list
    // is passed over without a warning.
    EXPECT_EQ(run.target, 0x102);
    ASSERT_TRUE(run.linkGroups);
    EXPECT_EQ(*run.linkGroups, (std::vector<int64_t>{0, 5, 5, 65535}));
    EXPECT_EQ(run.globalAngle, -30);
    EXPECT_EQ(run.transparentIndex, 9);
    EXPECT_EQ(run.unicodeAlphaNames, (std::vector<std::string>{"Sky", "Sea"}));
    EXPECT_TRUE(std::find(run.warn.begin(), run.warn.end(), loaderSettingsDamaged) == run.warn.end());

    // Shorter than each id needs: all skipped.
    LoaderRun shortOnes = runLoader(
        loaderWithResources({{1024, FileBytes{1}}, {1026, FileBytes{1}}, {1037, FileBytes{0, 0, 1}}, {1047, FileBytes{2}}}));
    EXPECT_EQ(shortOnes.target, -1);
    EXPECT_FALSE(shortOnes.linkGroups);
    // 120 is the loader's own default, since runLoader overwrites the 0 that LoaderRun starts
    // with.
    EXPECT_EQ(shortOnes.globalAngle, 120);
    EXPECT_EQ(shortOnes.transparentIndex, -1);
}

TEST(PsdLoader, AlphaNamesStopAtSixtyFourAndAtTheResourcesEnd) {
    PsdBytes pascal;
    // 70 names are written and 64 kept, so the last one kept is number 63.
    for (int i = 0; i < 70; ++i) {
        const std::string name = "Alpha " + std::to_string(i);
        pascal.u8(uint32_t(name.size())).raw(name);
    }
    LoaderRun run = runLoader(loaderWithResources({{1006, pascal.b}}));
    ASSERT_EQ(run.alphaNames.size(), 64u);
    EXPECT_EQ(run.alphaNames.back(), "Alpha 63");
    EXPECT_EQ(run.firstAlphaName, "Alpha 0");

    // Latin-1 bytes; a name that would pass the end ends the list.
    PsdBytes cut;
    // The first name is four bytes, where E9 is a single Latin-1 letter that becomes two bytes in
    // UTF-8. The second claims nine bytes and only five follow, so it is dropped and the first is
    // kept.
    cut.u8(4).raw("Ca\xE9n").u8(9).raw("Short");
    LoaderRun latin = runLoader(loaderWithResources({{1006, cut.b}}));
    EXPECT_EQ(latin.alphaNames, (std::vector<std::string>{"Ca\u00E9n"}));

    PsdBytes unicode;
    for (int i = 0; i < 70; ++i) unicode.text(u"A");
    // This entry claims 50 units and has one. The limit of 64 has to end the list long before it
    // is reached.
    unicode.u32(50).u16('B');
    EXPECT_EQ(runLoader(loaderWithResources({{1045, unicode.b}})).unicodeAlphaNames.size(), 64u);
    PsdBytes cutUnicode;
    // Without the limit in play, the broken entry ends the list and the good name before it stays.
    cutUnicode.text(u"One").u32(50).u16('B');
    EXPECT_EQ(runLoader(loaderWithResources({{1045, cutUnicode.b}})).unicodeAlphaNames, (std::vector<std::string>{"One"}));
}

TEST(PsdLoader, OnlyAnRGBProfileThatIsNotSRGBIsKept) {
    const FileBytes own = loaderProfile(200, "RGB ", "Wide Gamut Display");
    // A profile that names sRGB is dropped, whatever the case of its letters and also when the
    // name is in UTF-16, where a zero byte precedes each letter. The CMYK file carries the very
    // profile that is kept in an RGB file, so the file's mode matters as well as the profile.
    const struct {
        const char* what;
        FileBytes bytes;
        uint16_t mode;
        bool kept;
    } cases[] = {
        {"a profile of its own", own, 3, true},
        {"sRGB in capitals", loaderProfile(200, "RGB ", "IEC SRGB"), 3, false},
        {"sRGB in small letters", loaderProfile(200, "RGB ", "my srgb copy"), 3, false},
        {"sRGB in UTF-16", loaderProfile(200, "RGB ", std::string_view("\0s\0R\0g\0B", 8)), 3, false},
        {"a CMYK file", own, 4, false},
        {"a grey profile", loaderProfile(200, "GRAY", "Dot Gain"), 3, false},
        {"too short", loaderProfile(127, "RGB ", "Wide"), 3, false},
    };
    for (const auto& c : cases) {
        LoaderRun run = runLoader(loaderWithResources({{1039, c.bytes}}, c.mode));
        ASSERT_TRUE(run.built) << c.what;
        const auto kept = run.built->meta.find(Psd::profileKey);
        EXPECT_EQ(kept != run.built->meta.end(), c.kept) << c.what;
        if (c.kept) {
            // The whole profile is stored in the document's meta as base64 text, byte for byte.
            EXPECT_EQ(kept->second, base64(c.bytes)) << c.what;
            EXPECT_EQ(run.notes, std::vector<std::string>{loaderProfileNote});
            EXPECT_TRUE(std::find(run.warn.begin(), run.warn.end(), loaderProfileNote) == run.warn.end());
        } else {
            EXPECT_TRUE(run.notes.empty()) << c.what;
        }
    }
    // The lookup above uses the constant and would follow a changed key unnoticed; comparing with
    // the literal makes such a change fail.
    EXPECT_EQ(std::string(Psd::profileKey), "psd.icc");
}

TEST(PsdLoader, RgbProfileNeedsItsSizeAndColourSpace) {
    // 128 bytes is the size of an ICC header and the least that is accepted; one byte less is
    // refused below.
    EXPECT_TRUE(Psd::rgbProfile(loaderProfile(128, "RGB ", "")));
    EXPECT_FALSE(Psd::rgbProfile(loaderProfile(127, "RGB ", "")));
    // All four bytes of the colour space count, so the space at the end of "RGB " is part of the
    // match.
    EXPECT_FALSE(Psd::rgbProfile(loaderProfile(128, "RGBA", "")));
    EXPECT_FALSE(Psd::rgbProfile(loaderProfile(128, "CMYK", "")));
    EXPECT_FALSE(Psd::rgbProfile({}));
}

TEST(PsdLoader, TheFormatFollowsTheHeaderAndResources) {
    FileBytes palette(768, 3);
    PsdFile f;
    f.psb = true;
    f.mode = 2;
    f.channels = 1;
    f.depth = 8;
    f.colourModeData = palette;
    f.resources = {{1047, FileBytes{0, 4}}};
    // The loader is used directly because format() has to be asked of the object itself, which
    // runLoader does not hand out.
    PsdLoader loader{PsdReader(f.build())};
    try {
        loader.run();
    } catch (const PsdFail&) {
        // The pixels are another reader's; the format is set before them.
    }
    // Four sources meet here: mode, depth and the PSB flag from the header, the palette from the
    // colour mode data, and the transparent index from resource 1047, whose bytes 0, 4 read as 4.
    Psd::PlaneFormat format = loader.format();
    EXPECT_EQ(format.mode, 2);
    EXPECT_EQ(format.depth, 8);
    EXPECT_TRUE(format.psb);
    EXPECT_EQ(format.palette, palette);
    EXPECT_EQ(format.transparentIndex, 4);
}

namespace {

// Two pixel layers over a 6 x 4 canvas.
PsdFile loaderTwoLayers() {
    PsdFile f;
    f.width = 6;
    f.height = 4;
    f.layers = {PsdLayerSpec::solid("Paper", 0, 0, 6, 4, {250, 250, 250}),
                PsdLayerSpec::solid("Ink", 1, 1, 2, 2, {10, 20, 30})};
    return f;
}

// The file with its layer section length (a PSD's 4 bytes after empty resources) made longer by extra.
FileBytes loaderLongerSection(FileBytes bytes, uint32_t extra) {
    // Right only for a PSD without colour mode data or resources; a PSB has an eight-byte length
    // here, and this would change its upper half.
    const size_t at = 34;
    uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
                      bytes[at + 3];
    length += extra;
    bytes[at] = uint8_t(length >> 24), bytes[at + 1] = uint8_t(length >> 16), bytes[at + 2] = uint8_t(length >> 8),
    bytes[at + 3] = uint8_t(length);
    return bytes;
}

} // namespace

TEST(PsdLoader, DamagedLayersGiveWayToTheFlattenedPicture) {
    PsdFile f;
    f.width = 3;
    f.height = 2;
    f.mergedValue = 90;
    // A layer info that claims five layers and ends inside the first.
    PsdBytes info;
    // After the count come 8 bytes, half of the 16 that the first layer's rectangle takes, so
    // reading runs out inside it.
    info.u16(5).i32(0).i32(0);
    PsdBytes section;
    // Only the inside of the section is damaged. Its parts are framed properly, so the loader can
    // still step over the section and reach the flattened picture.
    section.u32(uint32_t(info.b.size())).raw(info.b).u32(0);
    f.layerSection = section.b;
    LoaderRun run = runLoader(f.build());
    EXPECT_EQ(run.warn, std::vector<std::string>{"The layers in this file are damaged and could not be read; its "
                                                 "flattened picture was opened instead."});
    EXPECT_TRUE(run.lost);
    ASSERT_FALSE(run.failure) << run.sentence;
    ASSERT_EQ(run.doc->layers.size(), 1u);
    EXPECT_EQ(run.doc->layers[0]->name, "Background");
    // The layer made from the flattened picture has to be the active one as well.
    EXPECT_EQ(run.doc->active, run.doc->layers[0]);
}

TEST(PsdLoader, ReadableLayersOfACutShortFileOpenWithAWarning) {
    PsdFile f = loaderTwoLayers();
    // The fourth channel is one that would become an alpha channel if the merged image were read,
    // as the test of alpha channels further down shows.
    f.channels = 4;
    // The section claims a million bytes more than the file has, but its layers are whole. With
    // layers to show this is a warning; without them the same claim ends the run.
    LoaderRun run = runLoader(loaderLongerSection(f.build(), 1'000'000));
    ASSERT_FALSE(run.failure) << run.sentence;
    EXPECT_EQ(run.doc->layers.size(), 2u);
    EXPECT_EQ(run.warn, std::vector<std::string>{"The file is cut short: some of it may be missing."});
    // Nothing after the layer section is read: no alpha channel.
    EXPECT_TRUE(run.doc->channels.empty());
    EXPECT_TRUE(run.lost);
    EXPECT_EQ(run.doc->active, run.doc->layers.back());
}

namespace {

// PackBits data for planes x rows rows: each row's stored bytes are
// {0, value} (one literal byte) when short, else a run of width values.
FileBytes loaderPackBits(int64_t width, int64_t rows, bool shortRows, uint8_t value) {
    PsdBytes b;
    // The table of stored row lengths comes before the rows, two bytes for each row. Each row is
    // stored in 2 bytes either way, so short and whole data have the same size and differ only
    // once unpacked.
    for (int64_t r = 0; r < rows; ++r) b.u16(2);
    for (int64_t r = 0; r < rows; ++r) {
        // A header byte n above 128 repeats the next byte 257 - n times: for a width of 100 it is
        // 157, for 10 it is 247. That works for widths from 2 to 128. The short form unpacks to
        // one pixel, whatever the width.
        if (shortRows) b.u8(0).u8(value);
        else b.u8(uint32_t(257 - width)).u8(value);
    }
    return b.b;
}

// One PackBits layer channel of w x h, its rows short or whole.
FileBytes loaderPackedChannel(int64_t w, int64_t h, bool shortRows, uint8_t value) {
    PsdBytes b;
    // Compression code 1 stands for PackBits.
    b.u16(1).raw(loaderPackBits(w, h, shortRows, value));
    return b.b;
}

} // namespace

TEST(PsdLoader, PictureDataThatEndsEarlyOpensInPartWithANote) {
    const std::vector<std::string> inPart = {
        "Parts of this picture could not be read: the file ends before the picture does."};
    // 100 x 100 with transparency: 40,000 bytes of planes, 1,602 bytes stored.
    auto flat = [](bool shortRows) {
        PsdFile f;
        f.width = 100;
        f.height = 100;
        f.channels = 4;
        PsdBytes merged;
        // Four planes of 100 rows make 400 rows: 2 bytes of code, 800 of table and 800 of data.
        merged.u16(1).raw(loaderPackBits(100, 400, shortRows, 200));
        f.merged = merged.b;
        return f.build();
    };
    // A layer of 10 x 10 whose channels' rows are short, or whose zip stream ends early.
    auto layered = [](bool shortRows) {
        PsdFile f;
        f.width = 10;
        f.height = 10;
        PsdLayerSpec layer = PsdLayerSpec::solid("Cut", 0, 0, 10, 10, {9, 9, 9});
        // Every channel of the layer is replaced, so several of them fall short at once.
        for (auto& [id, data] : layer.channels) data = loaderPackedChannel(10, 10, shortRows, 255);
        f.layers = {layer};
        return f.build();
    };
    auto zipped = [](bool cut) {
        PsdFile f;
        f.width = 10;
        f.height = 10;
        PsdLayerSpec layer = PsdLayerSpec::solid("Cut", 0, 0, 10, 10, {9, 9, 9});
        // The stream is compressed whole but unpacks to 60 of the 100 bytes that a 10 x 10 plane
        // needs.
        const FileBytes plane(cut ? 60 : 100, 255);
        FileBytes packed(compressBound(uLong(plane.size())));
        uLongf size = uLongf(packed.size());
        compress(packed.data(), &size, plane.data(), uLong(plane.size()));
        // compressBound gives the worst case, so the buffer is trimmed to what was written before
        // it goes into the file.
        packed.resize(size);
        PsdBytes channel;
        // Compression code 2 stands for zip without prediction.
        channel.u16(2).raw(packed);
        for (auto& [id, data] : layer.channels) data = channel.b;
        f.layers = {layer};
        return f.build();
    };
    const struct {
        const char* what;
        FileBytes whole, cut;
    } cases[] = {
        {"merged PackBits rows", flat(false), flat(true)},
        {"layer PackBits rows", layered(false), layered(true)},
        {"layer zip stream", zipped(false), zipped(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole variant is the control: it shows that the warning comes from the missing
        // samples and not from the way the file is built.
        LoaderRun whole = runLoader(c.whole);
        ASSERT_FALSE(whole.failure) << whole.sentence;
        EXPECT_TRUE(whole.warn.empty());
        EXPECT_FALSE(whole.lost);
        LoaderRun cut = runLoader(c.cut);
        ASSERT_FALSE(cut.failure) << cut.sentence;
        ASSERT_EQ(cut.doc->layers.size(), 1u);
        // One warning in all, however many rows or channels fell short.
        EXPECT_EQ(cut.warn, inPart);
        EXPECT_TRUE(cut.lost);
    }
}

TEST(PsdLoader, AlphaChannelsAfterTheLayersAreReadOrLeftOut) {
    PsdFile f = loaderTwoLayers();
    // An RGB picture uses three channels, so the fourth in the merged image becomes the document's
    // one alpha channel.
    f.channels = 4;
    LoaderRun read = runLoader(f.build());
    ASSERT_FALSE(read.failure) << read.sentence;
    EXPECT_EQ(read.doc->layers.size(), 2u);
    EXPECT_EQ(read.doc->channels.size(), 1u);
    EXPECT_TRUE(read.warn.empty());
    EXPECT_FALSE(read.lost);

    // An unknown compression code for the merged image.
    PsdBytes bad;
    // The data has the size of four raw planes, 6 x 4 x 4 = 96 bytes, so only the unknown code 9
    // is wrong.
    bad.u16(9).zeros(6 * 4 * 4);
    f.merged = bad.b;
    LoaderRun dropped = runLoader(f.build());
    ASSERT_FALSE(dropped.failure) << dropped.sentence;
    // The layers come from their own section, so an unreadable merged image costs the alpha
    // channels alone.
    EXPECT_EQ(dropped.doc->layers.size(), 2u);
    EXPECT_TRUE(dropped.doc->channels.empty());
    EXPECT_EQ(dropped.warn, std::vector<std::string>{"The file's alpha channels (saved selections) could not be read "
                                                     "and were left out."});
    EXPECT_TRUE(dropped.lost);
}

TEST(PsdLoader, TheTopLayerIsActiveUnlessTheFileNamesOne) {
    PsdFile f = loaderTwoLayers();
    LoaderRun top = runLoader(f.build());
    ASSERT_FALSE(top.failure) << top.sentence;
    ASSERT_EQ(top.doc->layers.size(), 2u);
    // With no resource 1024 the last layer in the list, which is the top one, is active.
    EXPECT_EQ(top.doc->active, top.doc->layers.back());
    f.resources = {{1024, FileBytes{0, 0}}};
    LoaderRun named = runLoader(f.build());
    ASSERT_FALSE(named.failure) << named.sentence;
    ASSERT_EQ(named.doc->layers.size(), 2u);
    // Asks only that some layer is active when the file names number 0, not which one.
    EXPECT_TRUE(named.doc->active);
}
