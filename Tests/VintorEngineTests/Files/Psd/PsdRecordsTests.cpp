/*
 * Builds layer sections byte by byte and checks what Psd::layerSection makes of them. The helpers
 * nest: recBlock and recExtra make the tail of a record, recOf a record, recInfo the layer list
 * with its channel data, and recSection the whole section. recRead then returns layers, warnings
 * and end position, while recFailure returns the kind of failure. Damage is made by handing a
 * helper odd values or by patching bytes it has built, so the lengths around the damage still
 * agree.
 */
#include "PsdBytes.hpp"
#include "TempFolder.hpp"

#include "VintorEngine/Files/Psd/PsdRecords.hpp"

#include <gtest/gtest.h>

#include <bit>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

using namespace vintor;
using psdtest::PsdBytes;

namespace {

using Bytes = std::vector<uint8_t>;

// One additional information block; `width` 8 writes the length in 8 bytes.
Bytes recBlock(std::string_view key, const Bytes& data, int width = 4, std::string_view sig = "8BIM") {
    // No padding is added after the data, so a block with odd data is followed directly by the
    // next one unless the test inserts zeros itself.
    PsdBytes b;
    b.raw(sig).raw(key).size(width == 8, data.size()).raw(data);
    return b.b;
}

Bytes recLuni(std::u16string_view name, int width = 4) {
    PsdBytes d;
    d.text(name);
    return recBlock("luni", d.b, width);
}

// Everything after the extra data length: mask, ranges, Pascal name, blocks.
Bytes recExtra(const Bytes& mask, const Bytes& ranges, std::string_view name, const Bytes& blocks = {}) {
    PsdBytes b;
    // The count byte, the name and the zeros together fill a multiple of 4: "Pascal" takes 1 + 6 +
    // 1 = 8 bytes, and an empty name takes 1 + 0 + 3 = 4.
    b.u32(uint32_t(mask.size())).raw(mask).u32(uint32_t(ranges.size())).raw(ranges);
    b.u8(uint32_t(name.size())).raw(name).zeros(3 - name.size() % 4);
    return b.raw(blocks).b;
}

// The defaults describe a valid 4 by 4 layer with two channels of two bytes each, so a test
// changes only the field it is about.
struct RecSpec {
    int32_t top = 0, left = 0, bottom = 4, right = 4;
    std::vector<std::pair<int16_t, uint64_t>> channels = {{0, 2}, {-1, 2}};
    std::string sig = "8BIM";
    std::string blend = "norm";
    uint32_t opacity = 255, clip = 0, flags = 0;
    Bytes extra = recExtra({}, {}, "");
};

Bytes recOf(bool psb, const RecSpec& s) {
    PsdBytes b;
    // The sides go out as top, left, bottom, right. The channel count is taken from the list, so
    // count and entries agree even in the damaged cases.
    b.i32(s.top).i32(s.left).i32(s.bottom).i32(s.right).u16(uint32_t(s.channels.size()));
    for (const auto& [id, length] : s.channels) b.u16(uint16_t(id)).size(psb, length);
    // The last zero is a filler byte that brings opacity, clipping and flags to four bytes, ahead
    // of the extra data length.
    b.raw(s.sig).raw(s.blend).u8(s.opacity).u8(s.clip).u8(s.flags).u8(0);
    return b.u32(uint32_t(s.extra.size())).raw(s.extra).b;
}

// Layer info: count, records, then each channel's data (zeros as long as
// declared, up to 64 KiB so that damaged lengths stay cheap).
Bytes recInfo(bool psb, int16_t count, const std::vector<RecSpec>& recs) {
    PsdBytes b;
    b.u16(uint16_t(count));
    for (const RecSpec& s : recs) b.raw(recOf(psb, s));
    // This has to be a second loop: the channel data of the first record starts only after the
    // last record, not after its own.
    for (const RecSpec& s : recs)
        for (const auto& channel : s.channels) b.zeros(size_t(std::min<uint64_t>(channel.second, 65536)));
    return b.b;
}

// The section after its own length: layer info, an empty global mask info, global blocks.
Bytes recSection(bool psb, const Bytes& info, const Bytes& globals = {}) {
    // Only the layer info length widens to 8 bytes in a PSB; the global mask length stays at 4
    // bytes in both formats.
    PsdBytes b;
    b.size(psb, info.size()).raw(info).u32(0).raw(globals);
    return b.b;
}

struct RecRead {
    PsdLayers layers;
    PsdWarnings warnings;
    int64_t pos = 0;
};

RecRead recRead(const Bytes& section, bool psb) {
    RecRead out;
    PsdReader r(section);
    Psd::layerSection(r, r.len, psb, out.layers, out.warnings);
    out.pos = r.pos;
    return out;
}

// The layers belong to the caller, so a test can see what a failed read left in them. The sentence
// is checked here too, which covers it for each failing case.
std::optional<PsdFail::Case> recFailure(const Bytes& section, bool psb, PsdLayers& layers) {
    PsdReader r(section);
    PsdWarnings warnings;
    try {
        Psd::layerSection(r, r.len, psb, layers, warnings);
    } catch (const PsdFail& fail) {
        EXPECT_STREQ(fail.what(), psdDamaged);
        return fail.kind;
    }
    return std::nullopt;
}

// Two records over every field a record carries.
Bytes recTwoLayers(bool psb) {
    // This record uses a value other than the default in each field, with a negative top, so a
    // field that is skipped or swapped with its neighbour shows up.
    RecSpec bottom;
    bottom.top = -2;
    bottom.left = 3;
    bottom.bottom = 8;
    bottom.right = 13;
    bottom.channels = {{0, 10}, {1, 7}, {-1, 3}};
    bottom.blend = "mul ";
    bottom.opacity = 128;
    bottom.clip = 1;
    bottom.flags = 2;
    bottom.extra = recExtra({}, Bytes(16, 9), "Pascal",
                            [] {
                                Bytes b = recLuni(u"Über");
                                const Bytes fx = recBlock("lfx2", {1, 2, 3});
                                const Bytes unknown = recBlock("zzzz", {4, 5});
                                b.insert(b.end(), fx.begin(), fx.end());
                                b.insert(b.end(), unknown.begin(), unknown.end());
                                return b;
                            }());
    RecSpec group;
    group.channels = {{-1, 5}};
    PsdBytes divider;
    // The divider data is a type of 1, a signature and a blend key, 12 bytes in all. The blend key
    // is expected back in sectionBlend and not in blendKey.
    divider.u32(1).raw("8BIM").raw("scrn");
    group.extra = recExtra({}, {}, "Group", recBlock("lsct", divider.b));
    // The count is negative on purpose: its size gives two records, and its sign is what sets
    // mergedAlpha.
    return recSection(psb, recInfo(psb, -2, {bottom, group}));
}

} // namespace

TEST(PsdRecords, ReadsEveryRecordFieldBottomFirst) {
    for (bool psb : {false, true}) {
        SCOPED_TRACE(psb ? "PSB" : "PSD");
        const Bytes section = recTwoLayers(psb);
        const RecRead read = recRead(section, psb);
        ASSERT_EQ(read.layers.recs.size(), 2u);
        EXPECT_TRUE(read.layers.mergedAlpha);
        EXPECT_TRUE(read.warnings.warn.empty());
        // The reader must stop exactly at the end of the section, since whatever follows in a file
        // is read from there.
        EXPECT_EQ(read.pos, int64_t(section.size()));

        const PsdRec& a = read.layers.recs[0];
        EXPECT_EQ((std::vector<int64_t>{a.top, a.left, a.bottom, a.right}), (std::vector<int64_t>{-2, 3, 8, 13}));
        EXPECT_EQ(a.blendKey, "mul ");
        EXPECT_EQ(a.opacity, 128);
        EXPECT_TRUE(a.clip);
        EXPECT_EQ(a.flags, 2);
        EXPECT_EQ(a.name, "Über");
        EXPECT_FALSE(a.mask);
        EXPECT_EQ(a.section, 0);
        // Three blocks were written but one is kept: "luni" became the name, and the unknown
        // "zzzz" was dropped.
        ASSERT_EQ(a.blocks.size(), 1u);
        EXPECT_EQ(a.blocks.at("lfx2"), (Bytes{1, 2, 3}));

        const PsdRec& b = read.layers.recs[1];
        EXPECT_EQ(b.name, "Group");
        EXPECT_EQ(b.section, 1);
        EXPECT_EQ(b.sectionBlend, "scrn");
        EXPECT_FALSE(b.ranges);
        EXPECT_TRUE(b.blocks.empty());

        // Channel data follows the last record, in record and channel order.
        const int64_t data = int64_t(section.size()) - 4 - 25;
        // The data start is counted back from the end: 4 bytes of global mask length and 10 + 7 +
        // 3 + 5 = 25 bytes of channel data. The offsets are positions in the whole section, so the
        // group's channel sits at data + 20.
        std::vector<std::vector<int64_t>> channels;
        for (const PsdRec& rec : read.layers.recs)
            for (const PsdChannel& c : rec.ch) channels.push_back({c.id, c.offset, c.length});
        EXPECT_EQ(channels, (std::vector<std::vector<int64_t>>{{0, data, 10},
                                                               {1, data + 10, 7},
                                                               {-1, data + 17, 3},
                                                               {-1, data + 20, 5}}));
    }
}

TEST(PsdRecords, LayerCountsAndEmptyLayerInfo) {
    const RecSpec plain;
    // A count of -3 still means three records; taken as it stands, it would give none or a huge
    // number.
    EXPECT_EQ(recRead(recSection(false, recInfo(false, -3, {plain, plain, plain})), false).layers.recs.size(), 3u);
    EXPECT_FALSE(recRead(recSection(false, recInfo(false, 3, {plain, plain, plain})), false).layers.mergedAlpha);
    EXPECT_TRUE(recRead(recSection(false, recInfo(false, 0, {})), false).layers.recs.empty());

    // No layer info: the global blocks still run, and a 16-bit layer block gives the records.
    for (bool psb : {false, true}) {
        // The data of the block has the same form as ordinary layer info, count first, so one
        // helper builds both. In a PSB this block carries an 8-byte length.
        const Bytes info = recInfo(psb, 2, {plain, plain});
        const Bytes globals = recBlock("Lr16", info, psb ? 8 : 4);
        const RecRead read = recRead(recSection(psb, {}, globals), psb);
        EXPECT_EQ(read.layers.recs.size(), 2u) << psb;
        EXPECT_TRUE(read.warnings.warn.empty()) << psb;
    }
}

TEST(PsdRecords, GlobalMaskInfoPastTheEndStopsQuietly) {
    const RecSpec plain;
    PsdBytes b;
    const Bytes info = recInfo(false, 1, {plain});
    // The mask length claims 1000 bytes, far more than follow. The block behind it holds two
    // records, so a result of one record proves that reading stopped before it.
    b.size(false, info.size()).raw(info).u32(1000).raw(recBlock("Lr16", recInfo(false, 2, {plain, plain})));
    const RecRead read = recRead(b.b, false);
    EXPECT_EQ(read.layers.recs.size(), 1u);
    EXPECT_TRUE(read.warnings.warn.empty());
}

TEST(PsdRecords, LinkedFileBlocksAreLocatedForTheirReader) {
    const Bytes globals = recBlock("lnk2", {7, 7, 7});
    const Bytes section = recSection(false, recInfo(false, 0, {}), globals);
    const RecRead read = recRead(section, false);
    ASSERT_EQ(read.layers.links.size(), 1u);
    EXPECT_EQ(read.layers.links[0].key, "lnk2");
    // The block's three data bytes are the last of the section, so they start at its size minus 3.
    // Only key, place and length are checked, because the content is left to another reader.
    EXPECT_EQ(read.layers.links[0].start, int64_t(section.size()) - 3);
    EXPECT_EQ(read.layers.links[0].length, 3);
}

TEST(PsdRecords, NamesFillWholeWordsAndMayNotPassTheExtraData) {
    // name, bytes given for it (count, characters, padding), whether it reads
    const std::vector<std::tuple<std::string, size_t, bool>> cases = {
        {"", 4, true}, {"abc", 4, true}, {"abcd", 8, true}, {"abcdefg", 8, true}, {"abcd", 7, false}};
    for (const auto& [name, given, reads] : cases) {
        SCOPED_TRACE(name + " in " + std::to_string(given));
        RecSpec s;
        PsdBytes extra;
        // The count byte and the name are part of the given size. For "abcd" in 7 bytes that
        // leaves two zeros, while the name rounded up to whole words needs 8, one more than the
        // extra data has.
        extra.u32(0).u32(0).u8(uint32_t(name.size())).raw(name).zeros(given - 1 - name.size());
        s.extra = extra.b;
        PsdLayers layers;
        const auto fail = recFailure(recSection(false, recInfo(false, 1, {s})), false, layers);
        if (reads) {
            EXPECT_FALSE(fail);
            ASSERT_EQ(layers.recs.size(), 1u);
            EXPECT_EQ(layers.recs[0].name, name);
        } else {
            EXPECT_EQ(fail, PsdFail::Case::broken);
        }
    }
}

TEST(PsdRecords, BlendingRangesOverlayTheOpenRanges) {
    Bytes stored(40);
    // The values run from 100 to 139 and so can't be mistaken for the 0 and 255 of the open
    // ranges.
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = uint8_t(100 + i);
    for (size_t length : {size_t(4), size_t(8), size_t(16), size_t(40)}) {
        SCOPED_TRACE(length);
        RecSpec s;
        s.extra = recExtra({}, Bytes(stored.begin(), stored.begin() + int64_t(length)), "x");
        const RecRead read = recRead(recSection(false, recInfo(false, 1, {s})), false);
        ASSERT_EQ(read.layers.recs.size(), 1u);
        const auto& ranges = read.layers.recs[0].ranges;
        // Four bytes are too few for ranges and leave the field unset, which differs from ranges
        // that happen to be fully open.
        if (length < 8) {
            EXPECT_FALSE(ranges);
            continue;
        }
        ASSERT_TRUE(ranges);
        // The result is 32 bytes long whatever was stored. With 8 stored bytes the other 24 keep
        // the open pattern 0, 0, 255, 255; with 40 the last 8 are left out.
        for (size_t i = 0; i < 32; ++i) {
            const uint8_t open = (i % 4 < 2) ? 0 : 255;
            EXPECT_EQ((*ranges)[i], i < length ? stored[i] : open) << i;
        }
    }
}

TEST(PsdRecords, MaskDataReadsWhatItsLengthAndFlagsAllow) {
    PsdBytes rect;
    rect.i32(1).i32(2).i32(11).i32(22);
    PsdBytes realRect;
    realRect.i32(5).i32(6).i32(7).i32(9);
    {
        // 20 bytes, parameters flag clear: the last two bytes are skipped.
        PsdBytes m;
        // The flags value 2 lacks the bit 0x10 that announces parameters, so 0x55 must not be
        // taken for parameter bits nor 0x66 for a density.
        m.raw(rect.b).u8(0).u8(2).u8(0x55).u8(0x66);
        RecSpec s;
        s.extra = recExtra(m.b, {}, "m", recLuni(u"After"));
        const RecRead read = recRead(recSection(false, recInfo(false, 1, {s})), false);
        ASSERT_EQ(read.layers.recs.size(), 1u);
        const PsdRec& rec = read.layers.recs[0];
        ASSERT_TRUE(rec.mask);
        // Stored as top 1, left 2, bottom 11, right 22, the rectangle becomes x 2, y 1, width 20
        // and height 10.
        EXPECT_EQ(rec.mask->rect, RectI(2, 1, 20, 10));
        EXPECT_EQ(rec.mask->def, 0);
        EXPECT_EQ(rec.mask->flags, 2);
        EXPECT_EQ(rec.mask->density, 255);
        EXPECT_FALSE(rec.mask->hasReal);
        // The name comes from a block behind the mask data, so it reads correctly only if the
        // reader moved on by the full mask length.
        EXPECT_EQ(rec.name, "After");
    }
    {
        // Real mask fields (a -3 channel), then the parameters with a density.
        PsdBytes m;
        // After the default and the flags come the real flags 0, the real default 7 and the real
        // rectangle; only then the parameter bits 1 and the density 90.
        m.raw(rect.b).u8(255).u8(0x10).u8(0).u8(7).raw(realRect.b).u8(1).u8(90).zeros(2);
        RecSpec s;
        s.channels = {{0, 2}, {-3, 2}};
        s.extra = recExtra(m.b, {}, "m");
        const RecRead read = recRead(recSection(false, recInfo(false, 1, {s})), false);
        ASSERT_EQ(read.layers.recs.size(), 1u);
        const PsdMaskInfo& mask = *read.layers.recs[0].mask;
        EXPECT_TRUE(mask.hasReal);
        EXPECT_EQ(mask.realDefault, 7);
        EXPECT_EQ(mask.realRect, RectI(6, 5, 3, 2));
        EXPECT_EQ(mask.density, 90);
        // Without the -3 channel the same bytes are parameters after the flags.
        s.channels = {{0, 2}};
        // Now the byte after the flags, 0, is taken as the parameter bits. No bit is set, so the
        // density keeps its default of 255 and the rest is skipped.
        const RecRead plain = recRead(recSection(false, recInfo(false, 1, {s})), false);
        EXPECT_FALSE(plain.layers.recs[0].mask->hasReal);
        EXPECT_EQ(plain.layers.recs[0].mask->density, 255);
    }
    {
        // Short mask data is skipped; an out-of-bounds rectangle reads empty.
        RecSpec s;
        // With 17 bytes the mask is missing altogether, whereas the 18 bytes further down, a
        // rectangle, a default and flags, are enough to give one.
        s.extra = recExtra(Bytes(17, 1), {}, "m");
        EXPECT_FALSE(recRead(recSection(false, recInfo(false, 1, {s})), false).layers.recs[0].mask);
        PsdBytes m;
        // The bottom of -5 lies above the top of 0. This does not fail the file: the mask is kept,
        // with an empty rectangle.
        m.i32(0).i32(0).i32(-5).i32(5).u8(0).u8(0);
        s.extra = recExtra(m.b, {}, "m");
        EXPECT_EQ(recRead(recSection(false, recInfo(false, 1, {s})), false).layers.recs[0].mask->rect, RectI());
    }
}

TEST(PsdRecords, DamagedRecordsFailAndKeepTheEarlierRecords) {
    std::vector<std::pair<std::string, RecSpec>> broken;
    RecSpec s;
    s.right = -1;
    broken.push_back({"negative width", s});
    s = RecSpec();
    // This is 2^24 + 1, and the position below for the left side is one beyond -2^28.
    s.bottom = 16777217;
    broken.push_back({"too tall", s});
    s = RecSpec();
    s.left = -268435457;
    s.right = 0;
    broken.push_back({"far left", s});
    s = RecSpec();
    s.channels.assign(65, {0, 2});
    broken.push_back({"65 channels", s});
    s = RecSpec();
    // The declared length is 1 GiB, but recInfo writes at most 65,536 bytes for it, so the length
    // must be checked against the bytes really there.
    s.channels = {{0, 1u << 30}};
    broken.push_back({"channel longer than the file", s});
    s = RecSpec();
    s.sig = "8B64";
    broken.push_back({"record signature", s});
    s = RecSpec();
    s.extra = recExtra({}, {}, "");
    // Byte 3 is the low byte of the mask length. The extra data is 12 bytes long and 8 remain
    // after this field, so a length of 9 misses by one.
    s.extra[3] = 9;
    broken.push_back({"mask past the extra data", s});
    s = RecSpec();
    s.extra = recExtra({}, {}, "");
    // Byte 7 is the low byte of the ranges length, with only the 4 name bytes behind it.
    s.extra[7] = 9;
    broken.push_back({"ranges past the extra data", s});
    for (const auto& [what, spec] : broken) {
        SCOPED_TRACE(what);
        PsdLayers layers;
        // Five placeholder records stand for a list read earlier. A good record comes before the
        // damaged one, so the count stays at 5 only if a failing list adds nothing, not even its
        // good part.
        layers.recs.resize(5);
        EXPECT_EQ(recFailure(recSection(false, recInfo(false, 2, {RecSpec(), spec})), false, layers),
                  PsdFail::Case::broken);
        EXPECT_EQ(layers.recs.size(), 5u);
    }
    // A negative PSB channel length.
    {
        PsdLayers layers;
        RecSpec negative;
        // Cast to 64 bits, -4 has its top bit set, and the 8-byte PSB field brings it back as a
        // negative number.
        negative.channels = {{0, uint64_t(-4)}};
        EXPECT_EQ(recFailure(recSection(true, recInfo(true, 1, {negative})), true, layers), PsdFail::Case::broken);
    }
    // Extra data reaching past the layer info is short data.
    {
        PsdBytes b;
        const Bytes info = recInfo(false, 1, {RecSpec()});
        // Shortening the length by 8 cuts off the 4 bytes of channel data and the last 4 of the
        // record's extra data. The bytes are still in the section, yet reading past the declared
        // end must fail.
        b.u32(uint32_t(info.size()) - 8).raw(info);
        PsdLayers layers;
        EXPECT_EQ(recFailure(b.b, false, layers), PsdFail::Case::end);
        EXPECT_TRUE(layers.recs.empty());
    }
}

TEST(PsdRecords, BlockFramingFindsPaddingAndStopsAtJunk) {
    // Up to three zeros between blocks are accepted as padding. Four end the search, so the second
    // block is missed, but the first is kept and no warning is given.
    for (size_t pad = 0; pad <= 4; ++pad) {
        SCOPED_TRACE(pad);
        Bytes blocks = recBlock("iOpa", {200});
        blocks.insert(blocks.end(), pad, uint8_t(0));
        const Bytes second = recBlock("lspf", {0, 0, 0, 1});
        blocks.insert(blocks.end(), second.begin(), second.end());
        RecSpec s;
        s.extra = recExtra({}, {}, "", blocks);
        const RecRead read = recRead(recSection(false, recInfo(false, 1, {s})), false);
        ASSERT_EQ(read.layers.recs.size(), 1u);
        EXPECT_EQ(read.layers.recs[0].blocks.count("iOpa"), 1u);
        EXPECT_EQ(read.layers.recs[0].blocks.count("lspf"), pad < 4 ? 1u : 0u);
        EXPECT_TRUE(read.warnings.warn.empty());
    }
}

TEST(PsdRecords, DamagedBlockLengthsWarnOncePerFile) {
    for (bool psb : {false, true}) {
        SCOPED_TRACE(psb ? "PSB" : "PSD");
        PsdBytes bad;
        // The length claims 5000 bytes where 12 follow. Read as an 8-byte PSB length it would only
        // be larger, so neither width makes the block fit.
        bad.raw("8BIM").raw("iOpa").u32(5000).u32(0).u32(0).u32(0);
        RecSpec s;
        Bytes blocks = recBlock("lfx2", {1});
        blocks.insert(blocks.end(), bad.b.begin(), bad.b.end());
        s.extra = recExtra({}, {}, "kept", blocks);
        PsdWarnings warnings;
        PsdLayers layers;
        // The same damage sits in three records, yet one warning is expected, and the names and
        // the blocks read before the damage survive.
        const Bytes section = recSection(psb, recInfo(psb, 3, {s, s, s}));
        PsdReader r(section);
        Psd::layerSection(r, r.len, psb, layers, warnings);
        ASSERT_EQ(layers.recs.size(), 3u);
        for (const PsdRec& rec : layers.recs) {
            EXPECT_EQ(rec.name, "kept");
            EXPECT_EQ(rec.blocks.count("lfx2"), 1u);
        }
        EXPECT_EQ(warnings.warn, std::vector<std::string>{Psd::blocksDamaged});
        // The sink carries the warning over to the next list of the same file.
        PsdReader again(section);
        Psd::layerSection(again, again.len, psb, layers, warnings);
        EXPECT_EQ(warnings.warn.size(), 1u);
    }
}

TEST(PsdRecords, PsbBlocksTryTheOtherLengthWidth) {
    // A 4-byte "luni", and one written with 8 bytes, both read; so does an 8-byte "8B64" block.
    for (int width : {4, 8}) {
        SCOPED_TRACE(width);
        // The name is the first block, and a wrong guess of its length width would lose the two
        // blocks after it. Their contents therefore check the place where each search continued.
        Bytes blocks = recLuni(u"Wide", width);
        const Bytes wide = recBlock("lfx2", {3, 4}, 8, "8B64");
        blocks.insert(blocks.end(), wide.begin(), wide.end());
        const Bytes tail = recBlock("iOpa", {9});
        blocks.insert(blocks.end(), tail.begin(), tail.end());
        RecSpec s;
        s.extra = recExtra({}, {}, "narrow", blocks);
        const RecRead read = recRead(recSection(true, recInfo(true, 1, {s})), true);
        ASSERT_EQ(read.layers.recs.size(), 1u);
        EXPECT_EQ(read.layers.recs[0].name, "Wide");
        EXPECT_EQ(read.layers.recs[0].blocks.at("lfx2"), (Bytes{3, 4}));
        EXPECT_EQ(read.layers.recs[0].blocks.at("iOpa"), Bytes{9});
        EXPECT_TRUE(read.warnings.warn.empty());
    }
}

TEST(PsdRecords, UnusableNameAndDividerBlocksKeepTheDefaults) {
    PsdBytes longCount;
    // The count promises 50 units but the block holds one, so the name is given up and the Pascal
    // name stays.
    longCount.u32(50).u16('A');
    PsdBytes shortDivider;
    shortDivider.u16(3);
    Bytes blocks = recBlock("luni", longCount.b);
    const Bytes divider = recBlock("lsct", shortDivider.b);
    blocks.insert(blocks.end(), divider.begin(), divider.end());
    const Bytes big = recBlock("lfx2", Bytes(8, 1));
    blocks.insert(blocks.end(), big.begin(), big.end());
    // A second block with the same key replaces the first, even though it is shorter: one byte of
    // 2 is expected instead of eight of 1.
    const Bytes later = recBlock("lfx2", Bytes{2});
    blocks.insert(blocks.end(), later.begin(), later.end());
    RecSpec s;
    s.extra = recExtra({}, {}, "Pascal", blocks);
    const RecRead read = recRead(recSection(false, recInfo(false, 1, {s})), false);
    ASSERT_EQ(read.layers.recs.size(), 1u);
    EXPECT_EQ(read.layers.recs[0].name, "Pascal");
    EXPECT_EQ(read.layers.recs[0].section, 0);
    EXPECT_FALSE(read.layers.recs[0].sectionBlend);
    // The divider block too short for its type marks the record, for the tree to leave out.
    EXPECT_TRUE(read.layers.recs[0].sectionCut);
    EXPECT_EQ(read.layers.recs[0].blocks.at("lfx2"), Bytes{2});
}

TEST(PsdRecords, MaskParametersFollowTheirBitsInOrder) {
    // After the rectangle, default and flags (bit 4: parameters follow): the
    // parameter bits, then user density, user feather, vector density, vector
    // feather, each only when its bit is set.
    auto feather = [](double f) {
        PsdBytes b;
        // The double is moved bit for bit into an integer and written high half first, giving the
        // 8 big-endian bytes of a feather.
        const uint64_t v = std::bit_cast<uint64_t>(f);
        b.u32(uint32_t(v >> 32)).u32(uint32_t(v));
        return b.b;
    };
    struct Case {
        const char* name;
        uint8_t bits;
        Bytes params;
        int density, vectorDensity;
        bool feathered;
    };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // The bits add up: 1 for user density, 2 for user feather, 4 for vector density and 8 for
    // vector feather, so 7 is the first three and 12 the last two. A density whose bit is clear
    // stays at 255, and a feather of 0 does not count as feathered.
    const Case cases[] = {
        {"user density alone", 1, {90}, 90, 255, false},
        {"vector density alone", 4, {40}, 255, 40, false},
        {"both densities", 5, {90, 40}, 90, 40, false},
        {"a user feather between the densities", 7, cat({{90}, feather(2.5), {40}}), 90, 40, true},
        {"a vector feather of nothing", 12, cat({{40}, feather(0)}), 255, 40, false},
        {"a vector feather", 8, feather(0.5), 255, 255, true},
        // The one byte left cannot hold the feather, so the density after it is not read either.
        {"a feather cut off by the end of the mask data", 6, {}, 255, 255, false},
    };
    PsdBytes rect;
    rect.i32(0).i32(0).i32(2).i32(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PsdBytes m;
        m.raw(rect.b).u8(255).u8(0x10).u8(c.bits).raw(c.params);
        // The rectangle, default, flags and bits take 19 bytes. With no parameters, one zero
        // brings the data to 20; it must not be read as a vector density, which would give 0
        // instead of 255.
        if (m.b.size() < 20) m.zeros(20 - m.b.size());
        RecSpec s;
        s.extra = recExtra(m.b, {}, "m", recLuni(u"After"));
        const RecRead read = recRead(recSection(false, recInfo(false, 1, {s})), false);
        ASSERT_EQ(read.layers.recs.size(), 1u);
        const PsdMaskInfo& mask = *read.layers.recs[0].mask;
        EXPECT_EQ(mask.density, c.density);
        EXPECT_EQ(mask.vectorDensity, c.vectorDensity);
        EXPECT_EQ(mask.feathered, c.feathered);
        EXPECT_EQ(read.layers.recs[0].name, "After");
    }
}

TEST(PsdRecords, EveryCutShortSectionFailsOrReadsWithinItsBytes) {
    const Bytes whole = recTwoLayers(false);
    // Each length from 0 to one short of the whole is tried, so a cut falls inside every field in
    // turn. Some cuts still read, for example when only the end is missing, and then the position
    // must stay within the bytes.
    for (size_t n = 0; n < whole.size(); ++n) {
        const Bytes cut(whole.begin(), whole.begin() + int64_t(n));
        PsdReader r(cut);
        PsdLayers layers;
        PsdWarnings warnings;
        try {
            Psd::layerSection(r, r.len, false, layers, warnings);
            EXPECT_LE(r.pos, r.len) << n;
        } catch (const PsdFail& fail) {
            EXPECT_TRUE(fail.kind == PsdFail::Case::end || fail.kind == PsdFail::Case::broken) << n;
            // A failed read must leave no partial list behind, or a caller could take half the
            // layers for the whole picture.
            EXPECT_TRUE(layers.recs.empty()) << n;
        }
    }
}

TEST(PsdRecords, FuzzSeedsAreWholeSections) {
    // A seed's first byte says PSB; the rest is the section. VINTOR_WRITE_FUZZ_SEEDS=1 writes them afresh.
    const auto seedOf = [](bool psb, const Bytes& section) {
        Bytes b{uint8_t(psb ? 1 : 0)};
        b.insert(b.end(), section.begin(), section.end());
        return b;
    };
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"two-layers", seedOf(false, recTwoLayers(false))},
        {"two-layers-psb", seedOf(true, recTwoLayers(true))},
        {"global-lr16", seedOf(true, recSection(true, {}, recBlock("Lr16", recInfo(true, 1, {RecSpec()}), 8)))},
    };
    for (const auto& [name, built] : seeds) {
        EXPECT_EQ(psdtest::fuzzSeed("PsdRecords", name, built), built) << name;
        // The first byte is the PSB flag put there by seedOf; it has to be taken off before the
        // rest can be read as a section.
        const Bytes section(built.begin() + 1, built.end());
        const RecRead read = recRead(section, built[0] != 0);
        EXPECT_FALSE(read.layers.recs.empty()) << name;
        EXPECT_TRUE(read.warnings.warn.empty()) << name;
    }
}
