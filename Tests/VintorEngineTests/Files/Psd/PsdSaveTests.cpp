/*
 * Writes documents as Photoshop files and checks both the bytes and what comes back on loading.
 * PsdSaverFile drives PsdSaver directly: collect walks the layers into records, record and
 * channels write one of them, and write does the whole file. PsdSaveDriver goes through Psd::save
 * as well, to check the switch to PSB and that an old file survives a failed save. Expected
 * numbers are worked out from the file layout, so a change in field order or length shows up here.
 */
#include <gtest/gtest.h>

#include "TempFolder.hpp"
#include "VintorBase/Base64.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Psd/PsdCompression.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Files/Psd/PsdWrite.hpp"
#include "VintorEngine/Files/Psd/PsdWriter.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPlatform/ImageCodecs.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

using SaveBytes = std::vector<uint8_t>;

// Each step shifts the earlier bytes up by 8, so 0x01 and 0x2C give 300. The checked at() throws
// when a file is too short, and more than 4 bytes would push the first ones out of the result.
uint32_t saveBe(const SaveBytes& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b.at(at + size_t(i));
    return v;
}

// The image resources of a written file by id.
std::map<int, SaveBytes> saveResources(const SaveBytes& b) {
    std::map<int, SaveBytes> out;
    EXPECT_EQ(saveBe(b, 26, 4), 0u) << "the colour mode data is empty";
    // The header takes 26 bytes and the empty colour mode section 4, so the length of the
    // resources is at 30 and their data starts at 34. Colour mode data that wasn't empty would
    // move both.
    const size_t start = 34, end = start + saveBe(b, 30, 4);
    for (size_t at = start; at < end;) {
        EXPECT_EQ(std::string(b.begin() + long(at), b.begin() + long(at) + 4), "8BIM");
        // An entry is read as a signature of 4 bytes, an id of 2, an empty name of 2 and a size of
        // 4, which puts the data at offset 12.
        const int id = int(saveBe(b, at + 4, 2));
        const size_t size = saveBe(b, at + 8, 4);
        out[id] = SaveBytes(b.begin() + long(at + 12), b.begin() + long(at + 12 + size));
        // Data of odd length is followed by one filler byte that its size leaves out: 5 bytes of
        // data move the position by 12 + 5 + 1 = 18.
        at += 12 + size + (size % 2);
    }
    return out;
}

std::shared_ptr<RasterLayer> saveLayer(const std::string& name, RectI area, uint32_t colour) {
    auto layer = std::make_shared<RasterLayer>();
    layer->name = name;
    layer->pixels->fill(area, colour);
    return layer;
}

class PsdSaverFile : public testfiles::TempFolderTest {
protected:
    // Writes through the saver itself, as the save driver does.
    SaveBytes write(const Document& doc, bool psb = false, std::vector<std::string>* warn = nullptr) {
        // The same name is used for each write in a test, and O_TRUNC empties the file first so
        // that a shorter result can't keep the tail of a longer one.
        const fs::path p = dir / "out.psd";
        const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        PsdSaver saver(doc, psb, true);
        // The flattened picture is made by the caller and passed in, because the saver writes the
        // merged image without flattening the document itself.
        saver.write(fd, *doc.flatten());
        ::close(fd);
        if (warn) *warn = saver.warn;
        const std::string s = testfiles::readText(p);
        return SaveBytes(s.begin(), s.end());
    }
    std::shared_ptr<Document> back(const SaveBytes& bytes, Psd::Said* said = nullptr) {
        // Notes from loading go to a local object when the test doesn't ask for them.
        Psd::Said own;
        return Psd::load(bytes, said ? *said : own);
    }
};

} // namespace

TEST_F(PsdSaverFile, HeaderAndResolutionResource) {
    // The resolution is stored as 16.16 fixed point: 300.25 is 0x012C for 300 and 0x4000 for a
    // quarter. Values outside 1 to 30,000 are brought to the nearest end, and NaN becomes 72.
    const struct {
        double dpi;
        uint32_t fixed;
    } cases[] = {
        {72, 0x00480000}, {0.5, 0x00010000}, {40'000, 30'000u << 16}, {std::nan(""), 0x00480000}, {300.25, 0x012C4000},
    };
    for (const auto& c : cases) {
        Document doc(3, 2, c.dpi);
        const SaveBytes b = write(doc);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "8BPS");
        EXPECT_EQ(saveBe(b, 4, 2), 1u);
        EXPECT_EQ(saveBe(b, 12, 2), 4u) << "a picture without layers is transparent";
        // The header stores the height before the width; the 3 by 2 picture would hide a swap if
        // it were square.
        EXPECT_EQ(saveBe(b, 14, 4), 2u);
        EXPECT_EQ(saveBe(b, 18, 4), 3u);
        EXPECT_EQ(saveBe(b, 22, 2), 8u);
        EXPECT_EQ(saveBe(b, 24, 2), 3u);
        const auto res = saveResources(b);
        ASSERT_TRUE(res.count(1005)) << c.dpi;
        const SaveBytes& r = res.at(1005);
        ASSERT_EQ(r.size(), 16u);
        // The horizontal value is at 0 and the vertical one at 8, each followed by its units.
        EXPECT_EQ(saveBe(r, 0, 4), c.fixed) << c.dpi;
        EXPECT_EQ(saveBe(r, 8, 4), c.fixed) << c.dpi;
        EXPECT_EQ(saveBe(r, 4, 4), 0x00010001u);
        EXPECT_FALSE(res.count(1024)) << "no layers, no active layer";
        EXPECT_FALSE(res.count(1053)) << "no alpha channels, no alpha identifiers";
        auto doc2 = back(b);
        ASSERT_TRUE(doc2);
        EXPECT_EQ(doc2->width(), 3);
        // A dpi that was moved into range can't come back as it was, so only values the file holds
        // exactly are compared, and NaN against its replacement 72.
        if (std::isnan(c.dpi) || c.dpi == 72 || c.dpi == 300.25) {
            EXPECT_EQ(doc2->dpi, std::isnan(c.dpi) ? 72.0 : c.dpi);
        }
    }
}

// A kept RGB profile goes back as it came; anything else gets lcms2's sRGB profile.
TEST_F(PsdSaverFile, ColourProfileResource) {
    const SaveBytes& srgb = ImageCodecs::srgbProfile();
    ASSERT_GE(srgb.size(), 128u);
    ASSERT_EQ(std::string(srgb.begin() + 16, srgb.begin() + 20), "RGB ");
    ASSERT_EQ(std::string(srgb.begin() + 36, srgb.begin() + 40), "acsp");
    // These 12 bytes are the creation date in the profile header. They hold a fixed 1 January 2000
    // (0x07D0 is 2000), where a current time would change the file with each save.
    EXPECT_EQ(SaveBytes(srgb.begin() + 24, srgb.begin() + 36), (SaveBytes{0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}))
        << "no clock in the profile, so saves are the same byte for byte";
    SaveBytes ownRgb(200, 0x11), cmyk(200, 0x22);
    // Bytes 16 to 19 of a profile name its colour space. The rest is filler, so the two test
    // profiles differ in what the saver has to look at.
    for (int i = 0; i < 4; ++i) ownRgb[size_t(16 + i)] = uint8_t("RGB "[i]), cmyk[size_t(16 + i)] = uint8_t("CMYK"[i]);
    const struct {
        std::optional<std::string> kept;
        const SaveBytes* written;
    } cases[] = {
        {std::nullopt, &srgb}, {base64(ownRgb), &ownRgb}, {base64(cmyk), &srgb}, {"not base64 at all!", &srgb},
    };
    for (const auto& c : cases) {
        Document doc(2, 2);
        doc.layers.push_back(saveLayer("Dot", RectI(0, 0, 2, 2), 0xFF102030));
        if (c.kept) doc.meta[Psd::profileKey] = *c.kept;
        const SaveBytes bytes = write(doc);
        const auto res = saveResources(bytes);
        ASSERT_TRUE(res.count(1039)) << c.kept.value_or("none");
        EXPECT_EQ(res.at(1039), *c.written) << c.kept.value_or("none");
        // Our own sRGB profile is not kept as the picture's when it comes back.
        auto reopened = back(bytes);
        ASSERT_TRUE(reopened);
        const auto kept = reopened->meta.find(Psd::profileKey);
        // The pointer comparison picks out the one case in which the document's own profile was
        // written; only then may the reopened document carry a kept profile.
        if (c.written == &ownRgb) {
            ASSERT_NE(kept, reopened->meta.end());
            EXPECT_EQ(kept->second, base64(ownRgb));
        } else {
            EXPECT_EQ(kept, reopened->meta.end()) << c.kept.value_or("none");
        }
    }
}

TEST_F(PsdSaverFile, SixtyAlphaChannelsKeepFiftyTwo) {
    for (bool transparent : {false, true}) {
        Document doc(4, 4);
        // When transparent, the layer covers two of the four columns, so the merged image needs an
        // alpha channel of its own beside the extra ones.
        doc.layers.push_back(saveLayer("Dot", RectI(0, 0, transparent ? 2 : 4, 4), 0xFF102030));
        for (int i = 0; i < 60; ++i) {
            // The width of the filled part depends on the number of the channel, which lets a
            // channel read back be told from its neighbours.
            auto plane = std::make_shared<Tiles>(0u);
            plane->fill(RectI(0, 0, 1 + i % 4, 1), 0xFF0000FF);
            doc.channels.push_back(std::make_shared<AlphaChannel>("A" + std::to_string(i), plane));
        }
        const SaveBytes b = write(doc);
        // That gives 55 channels for an opaque picture and 56 for a transparent one. The alpha
        // channels are cut to 52 in both cases, not filled up to 56 when opaque.
        EXPECT_EQ(saveBe(b, 12, 2), (transparent ? 4u : 3u) + 52u);
        const auto res = saveResources(b);
        ASSERT_TRUE(res.count(1006));
        const SaveBytes& names = res.at(1006);
        size_t count = 0;
        // The names are Pascal strings without padding, so the step is the length byte plus the
        // length. The transparency has a name too, which makes 53.
        for (size_t at = 0; at < names.size(); at += 1 + names[at]) ++count;
        EXPECT_EQ(count, transparent ? 53u : 52u);
        EXPECT_EQ(saveBe(res.at(1077), 0, 4), 1u);
        // The resource holds a 4-byte version and then 13 bytes for each extra channel, the
        // transparency included.
        EXPECT_EQ(res.at(1077).size(), 4 + 13 * count);
        // One identifier per extra channel: 0, the transparency, first when there
        // is one, then one distinct non-zero identifier per alpha channel.
        ASSERT_TRUE(res.count(1053));
        const SaveBytes& ids = res.at(1053);
        ASSERT_EQ(ids.size(), 4 * count);
        std::set<uint32_t> seen;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t id = saveBe(ids, 4 * i, 4);
            EXPECT_EQ(id == 0, transparent && i == 0) << i;
            EXPECT_TRUE(seen.insert(id).second) << "identifier " << id << " twice";
        }
        auto loaded = back(b);
        ASSERT_EQ(loaded->channels.size(), 52u);
        EXPECT_EQ(loaded->channels[51]->name, "A51");
        const auto got = loaded->channels[2]->pixels->readRect(RectI(0, 0, 4, 1))->pixels();
        // Channel 2 was filled 1 + 2 % 4 = 3 pixels wide, so its fourth pixel must still be 0. The
        // value of a channel is in the low byte.
        for (size_t x = 0; x < 4; ++x) EXPECT_EQ(got[x] & 0xFF, x < 3 ? 255u : 0u) << x;
    }
}

TEST_F(PsdSaverFile, LayersGroupsMasksAndSettingsComeBack) {
    Document doc(20, 10, 150);
    auto bottom = saveLayer("Bottom", RectI(0, 0, 20, 10), 0xFF204060);
    bottom->lockMove = true;
    // A name of 300 characters doesn't fit the 255 a Pascal string can count, so it comes back
    // whole only through the Unicode name.
    auto top = saveLayer(std::string(300, 'n'), RectI(3, 2, 5, 4), 0x80FF0000);
    top->blend = BlendMode::multiply;
    top->opacity = 0.5;
    top->fill = 0.5;
    top->lockAlpha = true;
    top->lockPixels = true;
    top->visible = false;
    // The mask has a background of 128 outside its tiles and one black spot, so both the spot and
    // the value around it have to survive.
    top->mask = std::make_shared<Tiles>(128u);
    top->mask->fill(RectI(1, 1, 2, 2), 0xFF000000);
    top->maskEnabled = false;
    auto clipped = saveLayer("Clipped \xE2\x82\xAC", RectI(4, 4, 2, 2), 0xFF00FF00);
    clipped->clip = true;
    auto inner = saveLayer("Inner", RectI(1, 1, 1, 1), 0xFF0000FF);
    auto group = std::make_shared<GroupLayer>();
    group->name = "Group";
    group->expanded = false;
    group->visible = false;
    group->children = {inner};
    auto empty = std::make_shared<GroupLayer>();
    empty->name = "Empty";
    // The list runs from the bottom layer to the top one, and "Clipped" must follow the layer it
    // is clipped to.
    doc.layers = {bottom, top, clipped, group, empty};
    doc.active = top;

    std::vector<std::string> warn;
    const SaveBytes b = write(doc, false, &warn);
    EXPECT_TRUE(warn.empty()) << warn.front();
    EXPECT_TRUE(saveResources(b).count(1024));
    Psd::Said said;
    auto loaded = back(b, &said);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->dpi, 150.0);
    ASSERT_EQ(loaded->layers.size(), 5u);
    const Layer& l0 = *loaded->layers[0];
    EXPECT_EQ(l0.name, "Bottom");
    EXPECT_TRUE(l0.lockMove);
    EXPECT_EQ(l0.as<RasterLayer>()->pixels->readRect(RectI(19, 9, 1, 1))->pixels()[0], 0xFF204060u);
    const Layer& l1 = *loaded->layers[1];
    EXPECT_EQ(l1.name, std::string(300, 'n'));
    EXPECT_EQ(l1.blend, BlendMode::multiply);
    // Half of 255 is 127.5, which rounds up to 128 for both opacity and fill.
    EXPECT_EQ(l1.opacity255(), 128);
    EXPECT_EQ(l1.fill255(), 128);
    EXPECT_FALSE(l1.visible);
    EXPECT_TRUE(l1.lockAlpha);
    EXPECT_TRUE(l1.lockPixels);
    EXPECT_FALSE(l1.clip);
    ASSERT_TRUE(l1.mask);
    EXPECT_FALSE(l1.maskEnabled);
    // Row 0 lies above the black spot that starts at (1, 1), so these pixels show the background.
    for (uint32_t v : l1.mask->readRect(RectI(0, 0, 3, 1))->pixels()) EXPECT_EQ(v & 0xFF, 128u);
    EXPECT_EQ(l1.mask->readRect(RectI(1, 1, 1, 1))->pixels()[0] & 0xFF, 0u);
    EXPECT_EQ(l1.as<RasterLayer>()->pixels->readRect(RectI(3, 2, 1, 1))->pixels()[0], 0x80FF0000u);
    // The layer keeps its own width of 5 and is not padded to the 20 pixels of the canvas.
    EXPECT_EQ(l1.as<RasterLayer>()->pixels->bounds().w, 5);
    // The active layer must be the very object in the loaded tree, since a copy with equal content
    // could not stand for it.
    EXPECT_EQ(loaded->active.get(), loaded->layers[1].get());
    EXPECT_EQ(loaded->layers[2]->name, "Clipped \xE2\x82\xAC");
    EXPECT_TRUE(loaded->layers[2]->clip);
    const auto* g = loaded->layers[3]->as<GroupLayer>();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->name, "Group");
    EXPECT_FALSE(g->expanded);
    EXPECT_FALSE(g->visible);
    ASSERT_EQ(g->children.size(), 1u);
    EXPECT_TRUE(g->children[0]->visible) << "the divider carries no hidden bit";
    EXPECT_EQ(g->children[0]->name, "Inner");
    EXPECT_EQ(g->blend, BlendMode::passThrough);
    const auto* e = loaded->layers[4]->as<GroupLayer>();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->children.empty());
}

TEST_F(PsdSaverFile, RecordsOfTheWalk) {
    // Clipping over adjustments, empty and hidden groups, duplicate ids, fill and long names.
    Document doc(8, 8);
    // The name says whether the adjustment was visible, so the records can be searched for it
    // later.
    auto adjust = [](bool visible) {
        auto a = std::make_shared<AdjustmentLayer>();
        a->visible = visible;
        a->name = visible ? "Seen" : "Unseen";
        return a;
    };
    auto plain = [](const std::string& name, bool clip, int64_t id) {
        auto l = saveLayer(name, RectI(0, 0, 1, 1), 0xFFFFFFFF);
        l->clip = clip;
        l->id = id;
        return l;
    };
    auto hidden = std::make_shared<GroupLayer>();
    hidden->visible = false;
    hidden->id = 9;
    // The order matters: "a" follows a visible adjustment and "c" a hidden one. The ids hold a
    // duplicate 5, a 0 and a taken 1, which together test the handing out of new ids.
    doc.layers = {plain("first", true, 5), adjust(true), plain("a", true, 5), plain("b", true, 0),
                  adjust(false), plain("c", true, 1), hidden};
    PsdSaver saver(doc, false, true);
    saver.collect(doc.layers);
    PsdWriter w;
    for (auto& rec : saver.recs) saver.record(w, rec);
    // The map holds pointers into saver.recs, so nothing may be added to that list once the map is
    // filled.
    std::map<std::string, const PsdSaver::Out*> by;
    for (const auto& rec : saver.recs) by[rec.name] = &rec;
    ASSERT_TRUE(by.count("first") && by.count("a") && by.count("b") && by.count("c"));
    // Over the visible adjustment "a" is the base of "b"; over the hidden one "c" stays clipped;
    // the bottom layer's clipping is never written.
    EXPECT_FALSE(by["first"]->clip);
    EXPECT_FALSE(by["a"]->clip);
    EXPECT_TRUE(by["b"]->clip);
    EXPECT_TRUE(by["c"]->clip);
    // The hidden empty group: its divider below, then the group with the hidden bit.
    ASSERT_GE(saver.recs.size(), 2u);
    const PsdSaver::Out& divider = saver.recs[saver.recs.size() - 2];
    const PsdSaver::Out& group = saver.recs.back();
    EXPECT_EQ(divider.name, "</Layer group>");
    EXPECT_EQ(divider.section, 3);
    // The value 24 is the bits 8 and 16; the group record further down has 26, the same plus the
    // hidden bit 2.
    EXPECT_EQ(divider.flags, 24);
    EXPECT_EQ(divider.id, 0) << "a divider uses up no id";
    EXPECT_EQ(group.section, 1);
    EXPECT_EQ(group.flags, 26);
    EXPECT_EQ(group.id, 9);
    // The first of two with id 5 keeps it; the other and id 0 get fresh ones, all different.
    EXPECT_EQ(by["first"]->id, 5);
    EXPECT_EQ(by["c"]->id, 1);
    std::set<int64_t> seen;
    for (const auto& rec : saver.recs) {
        // Section 3 marks the divider, which has id 0 and so would break the rule that ids are
        // positive and differ.
        if (rec.section != 3) {
            EXPECT_TRUE(rec.id > 0 && seen.insert(rec.id).second) << rec.name;
        }
    }
    // Id 1 belongs to "c", so 2 is the lowest free one. If the visible adjustment has a record of
    // its own it comes first and takes 2, which leaves 3 for "a".
    EXPECT_EQ(by["a"]->id, by.count("Seen") ? 3 : 2);
}

TEST_F(PsdSaverFile, FillAndNameBytes) {
    Document doc(4, 4);
    // 300 UTF-16 code units, the last two beyond what the Pascal name keeps.
    auto l = saveLayer(std::string(298, 'x') + "\xC3\xA9\xE2\x82\xAC", RectI(0, 0, 1, 1), 0xFFFFFFFF);
    l->fill = 0.5;
    doc.layers = {l};
    PsdSaver saver(doc, false, true);
    saver.collect(doc.layers);
    ASSERT_EQ(saver.recs.size(), 1u);
    ASSERT_EQ(saver.recs[0].blocks.size(), 1u);
    // Only the fill differs from its default, so there is one block: 0.5 becomes 128 in the first
    // byte, followed by three zeros.
    EXPECT_EQ(saver.recs[0].blocks[0], (PsdSaver::Block{"iOpa", {128, 0, 0, 0}}));
    PsdWriter w;
    saver.record(w, saver.recs[0]);
    // Rectangle, count, four channels, blend, extra length, no mask, the ranges: then the name.
    const size_t nameAt = 16 + 2 + 4 * 6 + 12 + 4 + 4 + 44;
    // The name starts at 106, where the 44 bytes before it are the ranges with their length. A
    // count byte and 255 characters make 256, already a multiple of 4, so no padding follows.
    ASSERT_GT(w.buf.size(), nameAt + 256);
    EXPECT_EQ(w.buf[nameAt], 255);
    EXPECT_EQ(w.buf[nameAt + 255], 'x');
    const std::string luni = "luni";
    size_t at = nameAt + 256;
    EXPECT_EQ(std::string(w.buf.begin() + long(at) + 4, w.buf.begin() + long(at) + 8), luni);
    // From the start of the block there are 4 bytes of signature, 4 of key and 4 of length, so the
    // number of units is at 12. It counts UTF-16 units: 298 + 1 + 1 = 300, although the UTF-8 name
    // is longer.
    EXPECT_EQ(saveBe(w.buf, at + 12, 4), 300u);
}

TEST_F(PsdSaverFile, ChannelsAreReadInStripsAndPackedAsOneRead) {
    Document doc(4, 600);
    auto plane = std::make_shared<Tiles>(0u);
    // Each row gets its own colour and a width of 1 to 3 pixels, so rows lost, repeated or swapped
    // where two strips meet would change the bytes. The largest product, 599 * 7919 = 4,743,481,
    // stays below 2^24 and leaves the alpha byte alone.
    for (int64_t y = 0; y < 600; ++y) plane->fill(RectI(0, y, 1 + y % 3, 1), 0xFF000000u | uint32_t(y * 7919));
    PsdSaver saver(doc, false, true);
    PsdWriter w;
    const RectI area(0, 0, 3, 600);
    const std::vector<int64_t> lengths = saver.rle(w, *plane, area, {24, 16, 8, 0});
    ASSERT_EQ(lengths.size(), 4u);
    // Each channel again, from one read of the whole rectangle.
    const auto whole = plane->readRect(area);
    // The expected bytes are built the plain way: for each channel the compression code 1, then
    // the table of row lengths, then the packed rows. The table has to be gathered apart from the
    // rows, since it comes first.
    SaveBytes expected;
    const int shifts[] = {24, 16, 8, 0};
    for (int s : shifts) {
        SaveBytes rows, table;
        for (int64_t y = 0; y < 600; ++y) {
            uint8_t row[3], out[8];
            for (int x = 0; x < 3; ++x) row[x] = uint8_t((*whole)(x, y) >> s);
            const int64_t n = Psd::pack(row, 3, out);
            // A row length is stored in two bytes, high byte first, as in an ordinary PSD.
            table.push_back(uint8_t(n >> 8));
            table.push_back(uint8_t(n));
            rows.insert(rows.end(), out, out + n);
        }
        expected.push_back(0);
        expected.push_back(1);
        expected.insert(expected.end(), table.begin(), table.end());
        expected.insert(expected.end(), rows.begin(), rows.end());
    }
    EXPECT_EQ(w.buf, expected);
    int64_t sum = 0;
    for (int64_t n : lengths) sum += n;
    // The lengths returned include the code and the table of each channel, so together they
    // account for the whole output.
    EXPECT_EQ(sum, int64_t(expected.size()));
}

TEST_F(PsdSaverFile, TheCompositeIsWrittenOverWhite) {
    Document doc(3, 1);
    Bitmap32 flat(3, 1);
    flat(0, 0) = 0x00000000;
    flat(1, 0) = 0x80000000;
    flat(2, 0) = 0xFF123456;
    PsdSaver saver(doc, false, true);
    PsdWriter w;
    saver.merged(w, flat, true);
    // Compression, four 2-byte row lengths, then four literal rows of 3 bytes.
    ASSERT_EQ(w.buf.size(), 2u + 8u + 16u);
    EXPECT_EQ(saveBe(w.buf, 2, 2), 4u);
    const SaveBytes red(w.buf.begin() + 10, w.buf.begin() + 14);
    // The 2 announces three literal bytes. The clear pixel becomes white, 255; black at alpha 128
    // lets 255 - 128 = 127 of the white through; the opaque pixel keeps its red of 0x12.
    EXPECT_EQ(red, (SaveBytes{2, 255, 127, 0x12}));
    // The fourth row starts at 10 + 3 * 4 = 22. Alpha is written as it is, without the white.
    const SaveBytes alpha(w.buf.begin() + 22, w.buf.end());
    EXPECT_EQ(alpha, (SaveBytes{2, 0, 0x80, 0xFF}));
}

TEST_F(PsdSaverFile, HostileDocuments) {
    // Pixels 2^31 apart: the layer keeps what lies near the canvas, and says so.
    Document far(10, 10);
    // The far pixel would stretch the layer's rectangle to some two thousand million columns, so
    // it has to be dropped before any rows are made.
    auto wide = saveLayer("Wide", RectI(2, 2, 1, 1), 0xFFFF0000);
    wide->pixels->fill(RectI((int64_t(1) << 31) - 300, 0, 1, 1), 0xFF00FF00);
    wide->opacity = std::nan("");
    wide->fill = std::nan("");
    far.layers = {wide};
    std::vector<std::string> warn;
    const SaveBytes b = write(far, false, &warn);
    ASSERT_EQ(warn.size(), 1u);
    EXPECT_EQ(warn[0], "Layer 'Wide': pixels far outside the canvas were left out of the Photoshop file.");
    auto loaded = back(b);
    ASSERT_EQ(loaded->layers.size(), 1u);
    EXPECT_EQ(loaded->layers[0]->as<RasterLayer>()->pixels->bounds(), RectI(2, 2, 1, 1));
    // An opacity that is not a number is written as 0, so the layer comes back fully see-through.
    EXPECT_EQ(loaded->layers[0]->opacity255(), 0);
}

TEST_F(PsdSaverFile, MaskDataOfTheRecord) {
    // After the rectangle, the channel count, five channel entries, the blend fields and the extra length.
    const size_t at = 16 + 2 + 5 * 6 + 12 + 4;
    // The test uses a position near the edge of what a signed 32-bit coordinate can hold.
    const int64_t far = (int64_t(1) << 31) - 300;
    const struct {
        const char* what;
        uint32_t background;
        std::vector<RectI> spots;
        bool enabled;
        RectI rect;
        int colour, flags;
        bool warned;
    } cases[] = {
        {"black", Px::gray(0), {RectI(2, 1, 3, 2)}, true, RectI(2, 1, 3, 2), 0, 0, false},
        {"grey 128, switched off", Px::gray(128), {RectI(2, 1, 3, 2)}, false, RectI(0, 0, 8, 6), 255, 2, false},
        {"grey 128, a spot left of the canvas", Px::gray(128), {RectI(-4, 2, 1, 1)}, true, RectI(-4, 0, 12, 6), 255, 0,
         false},
        {"white", Px::gray(255), {RectI(-3, -2, 1, 1)}, true, RectI(-3, -2, 1, 1), 255, 0, false},
        {"black, a spot 2^31 away", Px::gray(0), {RectI(1, 1, 1, 1), RectI(far, 0, 1, 1)}, true, RectI(1, 0, 15, 2), 0,
         0, true},
    };
    // A background of 0 or 255 goes into the record as it is, and the rectangle holds just the
    // spots. Grey 128 gets a default of 255 instead, and the rectangle must grow over the canvas
    // to store the grey: a spot at x -4 beside a canvas 8 wide gives -4 to 8, so a width of 12.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc(8, 6);
        auto layer = saveLayer("Masked", RectI(0, 0, 1, 1), 0xFF000000);
        layer->mask = std::make_shared<Tiles>(c.background);
        // The value 60 differs from all the backgrounds used, so a spot can't be confused with the
        // area around it.
        for (const RectI& spot : c.spots) layer->mask->fill(spot, Px::gray(60));
        layer->maskEnabled = c.enabled;
        doc.layers = {layer};
        PsdSaver saver(doc, false, true);
        saver.collect(doc.layers);
        ASSERT_EQ(saver.recs.size(), 1u);
        PsdWriter w;
        saver.record(w, saver.recs[0]);
        EXPECT_EQ(saveBe(w.buf, 16, 2), 5u);
        // The field holds the length of the mask data: 16 bytes of rectangle, the default colour,
        // the flags and two bytes of filler.
        EXPECT_EQ(saveBe(w.buf, at, 4), 20u);
        // The casts to int32_t bring back negative positions, which saveBe returns as large
        // unsigned numbers.
        EXPECT_EQ(int32_t(saveBe(w.buf, at + 4, 4)), c.rect.y);
        EXPECT_EQ(int32_t(saveBe(w.buf, at + 8, 4)), c.rect.x);
        EXPECT_EQ(int32_t(saveBe(w.buf, at + 12, 4)), c.rect.bottom());
        EXPECT_EQ(int32_t(saveBe(w.buf, at + 16, 4)), c.rect.right());
        EXPECT_EQ(w.buf.at(at + 20), c.colour);
        EXPECT_EQ(w.buf.at(at + 21), c.flags);
        // Only the far spot costs a warning. There the rectangle ends at 1 + 15 = 16, twice the
        // canvas width, and not at the spot.
        EXPECT_EQ(saver.warn.size(), c.warned ? 1u : 0u);
        // Read back: the spot, and the background where the document has no spot.
        auto loaded = back(write(doc));
        ASSERT_TRUE(loaded && loaded->layers.size() == 1 && loaded->layers[0]->mask);
        const Layer& got = *loaded->layers[0];
        EXPECT_EQ(got.maskEnabled, c.enabled);
        EXPECT_EQ(got.mask->get(c.spots[0].x, c.spots[0].y) & 255, 60u);
        // The pixel (7, 5) is in the last column and row of the canvas and outside every spot, so
        // it shows whether the background reached the far corner.
        EXPECT_EQ(got.mask->get(7, 5) & 255, c.background & 255);
    }
}

TEST_F(PsdSaverFile, ALayerWithNothingToShowHasEmptyChannels) {
    // No pixels and a mask of nothing but its background: five raw channels of no rows.
    Document doc(4, 4);
    auto clear = saveLayer("Clear", RectI(), 0);
    clear->mask = std::make_shared<Tiles>(Px::gray(255));
    doc.layers = {saveLayer("Base", RectI(0, 0, 4, 4), 0xFF336699), clear};
    PsdSaver saver(doc, false, true);
    saver.collect(doc.layers);
    ASSERT_EQ(saver.recs.size(), 2u);
    PsdWriter w;
    saver.record(w, saver.recs[1]);
    EXPECT_EQ(SaveBytes(w.buf.begin(), w.buf.begin() + 16), SaveBytes(16, 0)) << "the zero rectangle";
    const size_t before = w.buf.size();
    saver.channels(w, saver.recs[1]);
    // Five channels of two bytes each: just the compression code 0 with no rows behind it.
    EXPECT_EQ(SaveBytes(w.buf.begin() + long(before), w.buf.end()), SaveBytes(10, 0));
    // The channel entries start at 18, after the rectangle and the count, and take 6 bytes each.
    // The length follows the 2-byte id and must be 2, the size of the bare code, or the channels
    // after it would be read from the wrong place.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(saveBe(w.buf, 18 + 6 * i + 2, 4), 2u) << i;
    auto loaded = back(write(doc));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->layers.size(), 2u);
    const Layer& got = *loaded->layers[1];
    EXPECT_EQ(got.name, "Clear");
    EXPECT_TRUE(got.as<RasterLayer>()->pixels->bounds().isEmpty());
    ASSERT_TRUE(got.mask);
    EXPECT_EQ(got.mask->get(1, 1) & 255, 255u);
}

TEST_F(PsdSaverFile, WhatCannotBeKeptIsToldInTheOrderOfTheWalk) {
    Document doc(6, 6);
    auto words = std::make_shared<TextLayer>();
    words->name = "Words";
    words->pixels->fill(RectI(0, 0, 2, 1), 0xFF000000);
    auto star = std::make_shared<ShapeLayer>();
    star->name = "Star";
    star->pixels->fill(RectI(1, 1, 2, 2), 0xFFFF0000);
    auto warmth = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("temperature"));
    warmth->name = "Warmth";
    auto set = std::make_shared<GroupLayer>();
    set->name = "Set";
    // The shape and the adjustment sit inside the group, so their messages must come between those
    // of "Words" and "Placed".
    set->children = {star, warmth};
    auto placed = std::make_shared<SmartObjectLayer>();
    placed->name = "Placed";
    placed->pixels->fill(RectI(2, 2, 2, 2), 0xFF00FF00);
    auto blur = std::make_shared<SmartFilter>();
    blur->id = "gaussian";
    blur->title = "Gaussian Blur";
    // A filter this program no longer has keeps the title it was saved with.
    auto gone = std::make_shared<SmartFilter>();
    gone->id = "no such filter";
    gone->title = "Old Look";
    placed->filters = {blur, gone};
    doc.layers = {words, set, placed};
    // The active layer is the one that will be left out, which tests that no resource points at a
    // record that isn't there.
    doc.active = warmth;
    std::vector<std::string> warn;
    const SaveBytes b = write(doc, false, &warn);
    EXPECT_EQ(warn, (std::vector<std::string>{
                        "Text layer 'Words' was saved as pixels: in the Photoshop file its text can no longer be "
                        "edited.",
                        "Shape layer 'Star' was saved as pixels: in the Photoshop file its shape can no longer be "
                        "edited.",
                        "Adjustment layer 'Warmth' (Temperature/Tint) is not written to Photoshop files yet and was "
                        "left out.",
                        "The Smart Filters of 'Placed' (Gaussian Blur, Old Look) are not kept in Photoshop files: the "
                        "layer keeps their look as pixels, until it is drawn again.",
                    }));
    EXPECT_FALSE(saveResources(b).count(1024)) << "the active layer was left out";
    auto loaded = back(b);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->layers.size(), 3u);
    const auto* group = loaded->layers[1]->as<GroupLayer>();
    ASSERT_TRUE(group);
    // The group survives the loss of one child, and the shape in it comes back as a plain pixel
    // layer.
    ASSERT_EQ(group->children.size(), 1u);
    EXPECT_EQ(group->children[0]->name, "Star");
    EXPECT_EQ(group->children[0]->as<RasterLayer>()->pixels->get(2, 2), 0xFFFF0000u);
}

TEST_F(PsdSaverFile, SmartObjectsSharingASourceShareOneEntry) {
    auto source = [](const std::string& id, uint32_t colour) {
        auto s = std::make_shared<SmartSource>();
        s->id = id;
        s->fileName = id + ".png";
        s->fileType = "png ";
        const std::vector<uint32_t> px(4, colour);
        // The embedded file is a real PNG of 2 by 2 pixels, so its size agrees with the width and
        // height set beside it.
        s->data = ImageCodecs::encodePng(px.data(), 2, 2, 72);
        s->width = 2;
        s->height = 2;
        return s;
    };
    auto shared = source("shared-source", 0xFFFF0000), own = source("own-source", 0xFF0000FF);
    auto placed = [](const std::shared_ptr<SmartSource>& s, int64_t x) {
        auto l = std::make_shared<SmartObjectLayer>(s);
        l->name = s->id + std::to_string(x);
        // The corners are four x, y pairs, running from the top left to the top right, the bottom
        // right and the bottom left.
        l->corners = {double(x), 0, double(x + 2), 0, double(x + 2), 2, double(x), 2};
        l->pixels->fill(RectI(x, 0, 2, 2), 0xFF808080);
        return l;
    };
    Document doc(8, 2);
    doc.layers = {placed(shared, 0), placed(own, 2), placed(shared, 4)};
    const SaveBytes b = write(doc);
    const std::string text(b.begin(), b.end());
    size_t entries = 0;
    // The search goes on one byte after each hit, so the loop counts the entries without needing
    // to know how long they are.
    for (size_t at = text.find("liFD"); at != std::string::npos; at = text.find("liFD", at + 1)) ++entries;
    EXPECT_EQ(entries, 2u) << "one embedded file for each source";
    auto loaded = back(b);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->layers.size(), 3u);
    std::vector<const SmartObjectLayer*> got;
    for (const auto& l : loaded->layers) got.push_back(l->as<SmartObjectLayer>());
    ASSERT_TRUE(got[0] && got[1] && got[2]);
    // Comparing the pointers checks that both layers share one source object after loading, not
    // just two with the same content.
    EXPECT_EQ(got[0]->source, got[2]->source);
    EXPECT_EQ(got[0]->source->id, "shared-source");
    EXPECT_EQ(got[1]->source->id, "own-source");
    EXPECT_EQ(got[1]->source->data, own->data);
    EXPECT_EQ(got[2]->corners, (Corners{4, 0, 6, 0, 6, 2, 4, 2}));
}

TEST_F(PsdSaverFile, BlendIfAndLinksComeBack) {
    Document doc(4, 4);
    auto a = saveLayer("a", RectI(0, 0, 1, 1), 0xFF000000);
    auto b = saveLayer("b", RectI(1, 1, 1, 1), 0xFF000000);
    auto plain = saveLayer("plain", RectI(2, 2, 1, 1), 0xFF000000);
    a->link = b->link = 3;
    b->blendIf = std::make_shared<BlendRanges>();
    b->blendIf->set(1, true, 10, 20, 200, 240);
    doc.layers = {a, b, plain};
    const SaveBytes bytes = write(doc);
    const auto res = saveResources(bytes);
    // The resource has one 2-byte group number per layer in record order, here 3, 3 and 0 for the
    // layer that isn't linked.
    EXPECT_EQ(res.count(1026) ? res.at(1026) : SaveBytes{}, (SaveBytes{0, 3, 0, 3, 0, 0}));
    auto loaded = back(bytes);
    ASSERT_TRUE(loaded && loaded->layers.size() == 3);
    // The number itself may change on loading; what counts is that the two linked layers have the
    // same one and that it isn't 0.
    EXPECT_NE(loaded->layers[0]->link, 0);
    EXPECT_EQ(loaded->layers[0]->link, loaded->layers[1]->link);
    EXPECT_EQ(loaded->layers[2]->link, 0);
    ASSERT_TRUE(loaded->layers[1]->blendIf);
    EXPECT_EQ(loaded->layers[1]->blendIf->v, b->blendIf->v);
    EXPECT_FALSE(loaded->layers[0]->blendIf);
}

// Tests here start with a file that already holds the word "old", so its text afterwards tells
// whether a save has touched it.
class PsdSaveDriver : public testfiles::TempFolderTest {
protected:
    fs::path old(const std::string& name) {
        const fs::path p = dir / name;
        std::ofstream(p) << "old";
        return p;
    }
};

TEST_F(PsdSaveDriver, TooManyRecordsFailBeforeWriting) {
    // 16,384 groups make 32,768 records, one more than the count field holds.
    Document doc(2, 2);
    for (int i = 0; i < 16'384; ++i) doc.layers.push_back(std::make_shared<GroupLayer>());
    const fs::path t = old("many.psd");
    // The file is opened without O_TRUNC, so opening alone leaves its text in place and any change
    // must come from the saver.
    const int fd = ::open(t.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    PsdSaver saver(doc, false, true);
    try {
        saver.write(fd, Bitmap32(2, 2));
        ADD_FAILURE() << "32,768 records were written";
    } catch (const PsdError& e) {
        EXPECT_EQ(std::string(e.what()), "The picture has 32,768 layer records (groups count twice), more than the 32,767 "
                                         "a Photoshop file can hold.");
    }
    ::close(fd);
    EXPECT_EQ(testfiles::readText(t), "old");
    doc.layers.pop_back();
    // One group, worth two records, makes way for a plain layer worth one: 16,383 * 2 + 1 =
    // 32,767, the largest number that is still allowed.
    doc.layers.push_back(saveLayer("one", RectI(0, 0, 1, 1), 0xFF000000));
    PsdSaver fits(doc, false, true);
    fits.collect(doc.layers);
    EXPECT_EQ(int64_t(fits.recs.size()), PsdSaver::maxRecords);
}

TEST_F(PsdSaveDriver, ARowTooLongForPsdIsWrittenAsPsb) {
    // A layer reaching past a 30,000-pixel canvas packs a row beyond 65,535 bytes.
    Document doc(30'000, 1);
    auto noise = std::make_shared<RasterLayer>();
    noise->name = "Noise";
    Bitmap32 row(70'000, 1);
    uint32_t seed = 1;
    for (int64_t x = 0; x < 70'000; ++x) {
        // A fixed seed gives the same noise in each run, and unsigned arithmetic wraps by
        // definition. Noise hardly packs, so the 70,000 pixels stay longer than a 2-byte row
        // length can say. The shift leaves 24 bits, which keeps alpha at 0xFF.
        seed = seed * 1'103'515'245u + 12'345u;
        row(x, 0) = 0xFF000000u | (seed >> 8);
    }
    // The row runs from -20,000 to 50,000, past both sides of the canvas. The canvas alone would
    // fit a PSD, so the need for PSB shows only once the layer's rows are packed.
    noise->pixels->writeRect(-20'000, 0, row);
    doc.layers = {noise};
    const fs::path t = old("noise.psd");
    std::vector<std::string> warnings;
    Psd::save(doc, t, warnings);
    EXPECT_EQ(warnings, (std::vector<std::string>{"The picture is too big for an ordinary Photoshop file, so it was "
                                                  "written in Photoshop's large document format (PSB)."}));
    Psd::Said said;
    auto loaded = Psd::load(t, said);
    ASSERT_TRUE(loaded);
    // Byte 5 is the low byte of the version in the header, which is 1 for PSD and 2 for PSB.
    EXPECT_EQ(testfiles::readText(t)[5], 2);
    EXPECT_EQ(loaded->layers[0]->as<RasterLayer>()->pixels->bounds(), RectI(-20'000, 0, 70'000, 1));
    EXPECT_EQ(loaded->layers[0]->as<RasterLayer>()->pixels->readRect(RectI(-20'000, 0, 70'000, 1))->pixels(),
              row.pixels());
}

TEST_F(PsdSaveDriver, ASideOver30000IsPsbAndAFullDiskLeavesTheOldFile) {
    Document doc(30'001, 2);
    // The line ends at 29,990 + 11 = 30,001, so its last pixel, at 30,000, is one that a PSD could
    // not hold.
    doc.layers = {saveLayer("Line", RectI(29'990, 1, 11, 1), 0xFF0000FF)};
    const fs::path t = old("long.psd");
    std::vector<std::string> warnings;
    SafeFile::fullDiskForTesting = true;
    try {
        Psd::save(doc, t, warnings);
        ADD_FAILURE() << "a full disk took the file";
    } catch (const PsdError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("The Photoshop file could not be written: ", 0), 0u) << e.what();
    }
    // The switch is shared by the whole program, so it must be off again before the second save
    // and before any later test.
    SafeFile::fullDiskForTesting = false;
    EXPECT_EQ(testfiles::readText(t), "old");
    // The unfinished file next to the target has to be gone as well, not just the old file
    // unharmed.
    EXPECT_FALSE(fs::exists(t.string() + ".saving"));
    Psd::save(doc, t, warnings);
    // A side over 30,000 is known to need PSB from the start and gives no message, unlike the long
    // row in the test above.
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(testfiles::readText(t)[5], 2);
    Psd::Said said;
    auto loaded = Psd::load(t, said);
    EXPECT_EQ(loaded->width(), 30'001);
    EXPECT_EQ(loaded->layers[0]->as<RasterLayer>()->pixels->readRect(RectI(30'000, 1, 1, 1))->pixels()[0], 0xFF0000FFu);
}

TEST_F(PsdSaverFile, AdjustmentsAndStylesTravelInTheirBlocks) {
    Document doc(6, 6);
    auto base = saveLayer("Base", RectI(0, 0, 6, 6), 0xFF808080);
    auto adjust = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("invert"));
    adjust->name = "Inverted";
    const struct {
        bool satin, pattern;
        std::string warning;
    } cases[] = {
        {false, false, ""},
        {true, false, "Layer 'Styled': Satin is not kept in Photoshop files (the other styles are)."},
        {true, true, "Layer 'Styled': Satin, Pattern Overlay are not kept in Photoshop files (the other styles are)."},
    };
    for (const auto& c : cases) {
        auto styled = saveLayer("Styled", RectI(1, 1, 2, 2), 0xFFFF0000);
        styled->effects = std::make_shared<LayerEffects>();
        // The drop shadow is present in every case, so each one also checks that dropping a style
        // the file can't hold leaves the others in place.
        styled->effects->dropShadow = std::make_shared<ShadowFx>();
        if (c.satin) styled->effects->satin = std::make_shared<SatinFx>();
        if (c.pattern) styled->effects->patternOverlay = std::make_shared<PatternFx>();
        doc.layers = {base, adjust, styled};
        std::vector<std::string> warn;
        const SaveBytes b = write(doc, false, &warn);
        // The styles that were lost are gathered into one message per layer, in a fixed order,
        // instead of one message each.
        EXPECT_EQ(warn, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
        Psd::Said said;
        auto loaded = back(b, &said);
        // The loss is told when saving; the file written is sound in itself, so reading it back
        // must give no warning.
        EXPECT_TRUE(said.warnings.empty()) << said.warnings.front();
        ASSERT_EQ(loaded->layers.size(), 3u);
        EXPECT_EQ(loaded->layers[1]->kind(), LayerKind::adjustment);
        EXPECT_EQ(loaded->layers[1]->name, "Inverted");
        ASSERT_TRUE(loaded->layers[2]->effects);
        EXPECT_TRUE(loaded->layers[2]->effects->dropShadow);
    }
}
