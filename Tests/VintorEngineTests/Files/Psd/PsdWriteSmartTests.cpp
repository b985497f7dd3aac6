/*
 * Checks how PsdSaver writes smart objects: the placed-layer blocks of a layer and the "lnk2" list
 * that holds the embedded sources. Most tests write with the saver and read back with a PsdLoader,
 * whose links must be filled before a layer is read, since a placed block names its source only by
 * id. Blocks and entries that came from a file are kept and changed as little as possible, while
 * new ones are built when nothing can be kept. The tests therefore compare untouched bytes as well
 * as the values that come back.
 */
#include "PsdBlocks.hpp"
#include "PsdBytes.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Files/Psd/PsdRecords.hpp"
#include "VintorEngine/Files/Psd/PsdWrite.hpp"
#include "VintorEngine/Files/Psd/PsdWriter.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vintor;
using psdtest::PsdBytes;

namespace {

using WsBytes = std::vector<uint8_t>;

// A legacy "PlLd" body: type, version, id, page, total pages, anti-alias, layer type, corners.
WsBytes wsLegacy(const std::string& id, const std::vector<double>& corners) {
    PsdBytes b;
    // The id is preceded by a single length byte, so the corners start at 25 plus the id's length:
    // byte 28 for "abc". Eight doubles follow, which makes that body 92 bytes.
    b.raw("plcL").u32(3).u8(uint32_t(id.size())).raw(id).u32(1).u32(1).u32(16).u32(2);
    for (double c : corners) b.f64(c);
    return b.b;
}

// The data is not a real picture, so width and height are set by hand and nothing has to be
// decoded to learn them.
std::shared_ptr<SmartSource> wsSource(const std::string& id, WsBytes data, const std::string& fileType = "png ") {
    auto s = std::make_shared<SmartSource>();
    s->id = id;
    s->fileName = "picture.png";
    s->fileType = fileType;
    s->data = std::move(data);
    s->width = 10;
    s->height = 20;
    return s;
}

std::shared_ptr<SmartObjectLayer> wsLayer(std::shared_ptr<SmartSource> source, const Corners& corners) {
    auto layer = std::make_shared<SmartObjectLayer>(std::move(source));
    layer->corners = corners;
    return layer;
}

// Appends a block the way a layer read from a file would hold it. The order of the calls is the
// order in which smartBlocks finds the blocks.
void wsKeep(SmartObjectLayer& layer, const std::string& key, WsBytes body) {
    layer.photoshop.push_back({key, std::make_shared<const Bytes>(std::move(body))});
}

// The "lnk2" block's body as written, after its key and its length field.
struct WsLinks {
    WsBytes whole;
    WsBytes body;
};

WsLinks wsWriteLinks(const std::vector<std::shared_ptr<SmartSource>>& sources, bool psb = false) {
    Document doc(4, 4);
    // The sources are put straight into the saver, so the document stays empty and no layer is
    // needed to get a list written.
    PsdSaver saver(doc, psb, true);
    saver.sources = sources;
    PsdWriter w;
    saver.links(w);
    WsLinks out;
    out.whole = w.buf;
    // A PSB file uses an 8-byte length for this block, a PSD file 4 bytes.
    const size_t field = psb ? 8 : 4;
    EXPECT_GE(w.buf.size(), 8 + field);
    EXPECT_EQ(WsBytes(w.buf.begin(), w.buf.begin() + 8), (PsdBytes().raw("8BIMlnk2").b));
    uint64_t length = 0;
    // Builds the length byte by byte from the most significant end, for either width. It has to
    // count the body alone, without the 8 key bytes and without itself.
    for (size_t i = 0; i < field; ++i) length = (length << 8) | w.buf[8 + i];
    EXPECT_EQ(length, w.buf.size() - 8 - field);
    out.body.assign(w.buf.begin() + int64_t(8 + field), w.buf.end());
    return out;
}

// Reads a written list back as a file's reader would.
std::unique_ptr<PsdLoader> wsReadLinks(const WsBytes& body) {
    // The loader is returned whole because the tests look at its links and its lost flag
    // afterwards, and some go on to read layers with it.
    auto loader = std::make_unique<PsdLoader>(PsdReader(body));
    loader->linkList(int64_t(body.size()));
    return loader;
}

std::shared_ptr<SmartObjectLayer> wsReadLayer(PsdLoader& loader, const std::vector<PsdSaver::Block>& blocks) {
    // The record maps a key to one body, so of two blocks with the same key the later one would
    // replace the earlier. The loader's links need to hold the source's id before this call.
    PsdRec rec;
    for (const PsdSaver::Block& b : blocks) rec.blocks[b.first] = b.second;
    return loader.smart(rec);
}

// The placed-layer descriptor of a "SoLd" or "SoLE" body.
std::shared_ptr<PsdDesc> wsDesc(const WsBytes& body) {
    PsdReader r(body);
    // Twelve bytes come before the descriptor: its own key and two words, 4 and 16. The reads move
    // the position forward, so their order matters.
    EXPECT_EQ(r.key(), "soLD");
    EXPECT_EQ(r.u32(), 4);
    EXPECT_EQ(r.u32(), 16);
    return Psd::readDesc(r, 0);
}

// Four x, y pairs, starting at the top left and going round by the top right. All eight values
// differ, so a swapped pair would show, and each is exact in binary, so they can be compared for
// equality.
const Corners wsCorners = {1.5, 2, 30, 2.25, 31, 40, 0.5, 41};

} // namespace

TEST(PsdWriteSmartTest, FindGivesTheFirstOccurrence) {
    struct Case {
        WsBytes bytes, pattern;
        std::optional<size_t> at;
    };
    // In the first case the pattern also occurs at 4, and 1 must win. An empty pattern counts as
    // not found, not as a match at 0, and a pattern longer than the bytes must not lead to a read
    // past their end.
    const std::vector<Case> cases = {
        {{1, 2, 3, 1, 2, 3}, {2, 3}, 1},
        {{1, 2, 3}, {1, 2, 3}, 0},
        {{1, 2, 3}, {3}, 2},
        {{1, 2, 3}, {3, 4}, std::nullopt},
        {{1, 2, 3}, {}, std::nullopt},
        {{1, 2}, {1, 2, 3}, std::nullopt},
        {{}, {1}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PsdSaver::find(c.bytes, c.pattern), c.at);
}

TEST(PsdWriteSmartTest, PlacedCornersGoIntoTheLegacyBodyOnly) {
    // The old corners form a unit square that shares few values with wsCorners, so a body that was
    // not changed cannot pass.
    const WsBytes body = wsLegacy("abc", {0, 0, 1, 0, 1, 1, 0, 1});
    WsBytes longer = body;
    longer.push_back(0x77);
    const WsBytes written = PsdSaver::placedCorners(longer, wsCorners);
    ASSERT_EQ(written.size(), longer.size());
    // Read back through the reader: same id, new corners; the byte after them kept.
    PsdLoader loader{PsdReader(WsBytes{})};
    loader.links["abc"] = wsSource("abc", {1});
    PsdRec rec;
    rec.blocks["PlLd"] = written;
    auto layer = loader.smart(rec);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->corners, wsCorners);
    EXPECT_EQ(written.back(), 0x77);
    // Everything before the transform stays the same: type 4, version 4, id length 1, id 3 and
    // four words of 16, together 28 bytes.
    EXPECT_EQ(WsBytes(written.begin(), written.begin() + 28), WsBytes(body.begin(), body.begin() + 28));

    // Too short for its transform by one byte, or no more than its head: unchanged.
    const WsBytes shortBody(body.begin(), body.end() - 1);
    EXPECT_EQ(PsdSaver::placedCorners(shortBody, wsCorners), shortBody);
    // Eight bytes end just before the id's length, so even the place of the corners cannot be
    // worked out.
    const WsBytes head(body.begin(), body.begin() + 8);
    EXPECT_EQ(PsdSaver::placedCorners(head, wsCorners), head);
    EXPECT_EQ(PsdSaver::placedCorners({}, wsCorners), WsBytes{});
}

TEST(PsdWriteSmartTest, DescCornersChangeOnlyTheTransformDoubles) {
    // Four shapes of descriptor: with both transforms, with "Trnf" alone, with a list of three
    // numbers, and with no transform.
    psdtest::PlacedBlock both;
    both.nonAffine = std::vector<double>{9, 9, 9, 9, 9, 9, 9, 9};
    both.size = std::make_pair(10.0, 20.0);
    psdtest::PlacedBlock trnfOnly;
    psdtest::PlacedBlock shortList;
    shortList.trnf = std::vector<double>{1, 2, 3};
    psdtest::PlacedBlock neither;
    neither.trnf.reset();

    for (const psdtest::PlacedBlock* p : {&both, &trnfOnly}) {
        const WsBytes body = p->bytes();
        const WsBytes written = PsdSaver::descCorners(body, wsCorners);
        // The doubles are overwritten in place. A different size would break the layout of
        // everything that follows them.
        ASSERT_EQ(written.size(), body.size());
        auto d = wsDesc(written);
        ASSERT_TRUE(d);
        EXPECT_EQ(PsdLoader::eight(d->item("Trnf")), wsCorners);
        if (p->nonAffine) {
            EXPECT_EQ(PsdLoader::eight(d->item("nonAffineTransform")), wsCorners);
        }
        // Items other than the transforms must still parse and keep their values, which shows that
        // the overwrite stayed inside the lists.
        EXPECT_EQ(d->str("Idnt"), "src");
        if (p->size) {
            ASSERT_TRUE(d->obj("Sz  "));
            EXPECT_EQ(d->obj("Sz  ")->num("Hght"), 20.0);
        }
        // Only the 128 (or 64) bytes of the doubles differ.
        size_t changed = 0;
        // Adds one for each differing byte. The check is an upper limit because a new double can
        // share some bytes with the old one: two lists of eight doubles are 2 × 8 × 8 = 128 bytes.
        for (size_t i = 0; i < body.size(); ++i) changed += body[i] != written[i];
        EXPECT_LE(changed, p->nonAffine ? 128u : 64u);
    }
    // A list of another count, or no transform at all: nothing found, nothing changed.
    for (const psdtest::PlacedBlock* p : {&shortList, &neither})
        EXPECT_EQ(PsdSaver::descCorners(p->bytes(), wsCorners), p->bytes());
}

TEST(PsdWriteSmartTest, DescCornersStopAtTheEndOrAtAnotherType) {
    // The pattern, then two doubles and a long: only the two doubles change.
    PsdBytes b;
    // The list claims eight doubles but holds two before a value of another type. Writing on past
    // that point by count alone would overwrite the "long" and its number.
    b.raw("xx").u32(0).raw("Trnf").raw("VlLs").u32(8).raw("doub").f64(0).raw("doub").f64(0).raw("long").u32(5);
    // This double lies after the foreign value and must stay 0, so the saver stops there for good
    // and doesn't skip ahead to the next match.
    b.raw("doub").f64(0);
    const WsBytes written = PsdSaver::descCorners(b.b, wsCorners);
    PsdBytes expected;
    expected.raw("xx").u32(0).raw("Trnf").raw("VlLs").u32(8).raw("doub").f64(wsCorners[0]).raw("doub");
    expected.f64(wsCorners[1]).raw("long").u32(5).raw("doub").f64(0);
    EXPECT_EQ(written, expected.b);
    // Cut inside the first double: unchanged.
    WsBytes cut(b.b.begin(), b.b.begin() + 2 + 16 + 11);
    // The cut leaves 2 bytes, the 16-byte pattern, the "doub" type and 7 of the 8 bytes of its
    // number. One missing byte is enough to leave the double alone.
    EXPECT_EQ(PsdSaver::descCorners(cut, wsCorners), cut);
}

TEST(PsdWriteSmartTest, KeptBlocksComeBackInOrderAndANewOneOnlyWhenNoneDescribes) {
    struct Case {
        std::vector<std::string> kept;
        std::vector<std::string> written;
    };
    // "SoLd" and "SoLE" both describe the placement fully, so either one prevents a new block. A
    // legacy "PlLd" does not, and a new "SoLd" goes after it. Kept blocks are not sorted, as the
    // last case shows.
    const std::vector<Case> cases = {
        {{}, {"SoLd"}},
        {{"PlLd", "SoLd"}, {"PlLd", "SoLd"}},
        {{"PlLd"}, {"PlLd", "SoLd"}},
        {{"SoLE"}, {"SoLE"}},
        {{"SoLd", "PlLd"}, {"SoLd", "PlLd"}},
    };
    for (const Case& c : cases) {
        auto layer = wsLayer(wsSource("src", {1, 2}), wsCorners);
        for (const std::string& key : c.kept)
            wsKeep(*layer, key, key == "PlLd" ? wsLegacy("src", {0, 0, 1, 0, 1, 1, 0, 1}) : psdtest::PlacedBlock().bytes());
        const std::vector<PsdSaver::Block> blocks = PsdSaver::smartBlocks(*layer);
        std::vector<std::string> keys;
        for (const PsdSaver::Block& b : blocks) keys.push_back(b.first);
        EXPECT_EQ(keys, c.written);
        // Every block, kept or new, carries the layer's corners.
        for (const PsdSaver::Block& b : blocks) {
            SCOPED_TRACE(b.first);
            // A new loader and a record with one block for each check, so a block with old corners
            // cannot hide behind another that was updated.
            PsdLoader loader{PsdReader(WsBytes{})};
            loader.links["src"] = layer->source;
            auto read = wsReadLayer(loader, {b});
            ASSERT_TRUE(read);
            EXPECT_EQ(read->corners, wsCorners);
        }
    }
}

TEST(PsdWriteSmartTest, NonFiniteCornersBecomeTheLayersBounds) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -inf}) {
        // One bad value out of eight is enough to drop all the corners; the seven good ones are
        // not mixed with the bounds.
        auto layer = wsLayer(wsSource("src", {1}), {0, 0, 10, bad, 10, 10, 0, 10});
        // Two pixels some way apart give the layer an area that isn't empty. The expected corners
        // come from bounds() itself, so the test doesn't depend on how closely it fits the pixels.
        layer->pixels->set(3, 4, 0xFF112233);
        layer->pixels->set(12, 9, 0xFF112233);
        const RectI b = layer->bounds();
        ASSERT_FALSE(b.isEmpty());
        const Corners expected = {double(b.x),       double(b.y),        double(b.right()), double(b.y),
                                  double(b.right()), double(b.bottom()), double(b.x),       double(b.bottom())};
        // Both kinds of kept block are present, so the replacement is checked in the legacy layout
        // and in the descriptor.
        wsKeep(*layer, "PlLd", wsLegacy("src", {0, 0, 1, 0, 1, 1, 0, 1}));
        wsKeep(*layer, "SoLE", psdtest::PlacedBlock().bytes());
        for (const PsdSaver::Block& block : PsdSaver::smartBlocks(*layer)) {
            SCOPED_TRACE(block.first);
            PsdLoader loader{PsdReader(WsBytes{})};
            loader.links["src"] = layer->source;
            auto read = wsReadLayer(loader, {block});
            ASSERT_TRUE(read);
            EXPECT_EQ(read->corners, expected);
        }
    }
}

TEST(PsdWriteSmartTest, NewLinksReadBackWithTheirFieldsFitted) {
    struct Case {
        std::string id, fileType, fileName;
        std::string readId, readType;
    };
    const std::string longId(300, 'x');
    // The file type is always four characters: "png" gets a space, "TIFFF" loses its last letter
    // and an empty type becomes four spaces. The id's length has to fit in one byte, so 300
    // characters are cut to 255. The file name holds a letter outside ASCII that must survive.
    const std::vector<Case> cases = {
        {"0f1e2d3c-aaaa-4bbb-8ccc-123456789abc", "PDF ", "Brochure.pdf", "0f1e2d3c-aaaa-4bbb-8ccc-123456789abc", "PDF "},
        {"a", "png", "b\xc3\xa9.png", "a", "png "},
        {"b", "TIFFF", "t.tif", "b", "TIFF"},
        {longId, "", "x", longId.substr(0, 255), "    "},
    };
    std::vector<std::shared_ptr<SmartSource>> sources;
    for (const Case& c : cases) {
        // Length and content of the data depend on the id: 36 % 7 + 1 = 2 bytes for the first, and
        // 300 % 7 + 1 = 7 for the last. This varies the entry sizes, and so the padding between
        // them.
        auto s = wsSource(c.id, WsBytes(c.id.size() % 7 + 1, uint8_t(c.id.size())), c.fileType);
        s->fileName = c.fileName;
        sources.push_back(s);
    }
    const WsLinks written = wsWriteLinks(sources);
    auto loader = wsReadLinks(written.body);
    EXPECT_FALSE(loader->lost);
    // The loader keys its links by the id it read, so ids that became equal after the cut would
    // show up here as a smaller count.
    ASSERT_EQ(loader->links.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].readId);
        ASSERT_TRUE(loader->links.count(cases[i].readId));
        const auto& s = loader->links.at(cases[i].readId);
        EXPECT_EQ(s->fileType, cases[i].readType);
        EXPECT_EQ(s->fileName, cases[i].fileName);
        EXPECT_EQ(s->data, sources[i]->data);
    }
    // The list is the new entries, each padded to a multiple of 4.
    WsBytes expected;
    for (const auto& s : sources) {
        WsBytes entry = PsdSaver::newLink(*s);
        // Rounds up to the next multiple of 4: 13 becomes 16, and 12 stays 12. newLink returns the
        // bare entry, and the padding is added when the list is written.
        entry.resize((entry.size() + 3) / 4 * 4, 0);
        expected.insert(expected.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(written.body, expected);
}

TEST(PsdWriteSmartTest, AnEntryOfFourNPlusOneBytesGetsThreeZeros) {
    // Entries of every remainder: each is padded, and the next still reads.
    for (size_t extra = 0; extra < 4; ++extra) {
        auto first = wsSource("first", WsBytes(3 + extra, 0xEE));
        auto second = wsSource("second", {5, 6});
        const size_t size = PsdSaver::newLink(*first).size();
        const WsLinks written = wsWriteLinks({first, second});
        // The outer remainder turns 4 into 0 for entries that already fit. A size of 4n + 1 needs
        // 3 zeros, and 4n + 3 needs 1.
        const size_t padding = (4 - size % 4) % 4;
        ASSERT_GE(written.body.size(), size + padding);
        for (size_t i = 0; i < padding; ++i) EXPECT_EQ(written.body[size + i], 0);
        EXPECT_EQ(written.body.size() % 4, 0u);
        auto loader = wsReadLinks(written.body);
        // The second entry is found only if the reader and the writer agree on the padding after
        // the first.
        ASSERT_TRUE(loader->links.count("second"));
        EXPECT_EQ(loader->links.at("second")->data, second->data);
    }
    auto odd = wsSource("a", {});
    // Adds a data byte at a time until the entry's size leaves a remainder of 1. Four steps cover
    // all remainders, and the assertion below confirms that the loop got there.
    for (size_t n = 0; n < 4 && PsdSaver::newLink(*odd).size() % 4 != 1; ++n) odd->data.push_back(1);
    const size_t size = PsdSaver::newLink(*odd).size();
    ASSERT_EQ(size % 4, 1u);
    EXPECT_EQ(wsWriteLinks({odd}).body.size(), size + 3);
}

TEST(PsdWriteSmartTest, PsbListHasAWideLength) {
    const WsLinks written = wsWriteLinks({wsSource("a", {1, 2, 3})}, true);
    // Eight key bytes and eight length bytes come before the body. Only the length field of the
    // block is wider; the entries inside are read in the same way.
    EXPECT_EQ(written.whole.size(), 16 + written.body.size());
    auto loader = wsReadLinks(written.body);
    EXPECT_EQ(loader->links.at("a")->data, (WsBytes{1, 2, 3}));
}

TEST(PsdWriteSmartTest, KeptEntriesAreWrittenBackAsRead) {
    psdtest::LinkEntry a;
    a.id = "kept-a";
    // A newly built entry would lose these bytes, so finding them in the output proves that the
    // entry was kept.
    a.tail = {7, 8, 9}; // something after the data the writer does not know
    psdtest::LinkEntry b;
    b.id = "kept-b";
    b.type = "liFE";
    b.version = 3;
    b.fileType = "PDF ";
    b.data = {6, 6, 6, 6};
    const WsBytes original = psdtest::linkList({a, b});
    auto read = wsReadLinks(original);
    ASSERT_EQ(read->links.size(), 2u);

    const WsLinks written = wsWriteLinks({read->links.at("kept-a"), read->links.at("kept-b")});
    // Equality of the whole body covers the unusual type and version of the second entry, the
    // extra tail of the first and the padding of both.
    EXPECT_EQ(written.body, original);
}

TEST(PsdWriteSmartTest, AKeptSourceWhoseDataChangedSizeGetsANewEntry) {
    psdtest::LinkEntry a;
    a.id = "changed";
    a.tail = {7, 8, 9};
    psdtest::LinkEntry b;
    b.id = "after";
    b.data = {4, 4};
    auto read = wsReadLinks(psdtest::linkList({a, b}));
    auto changed = read->links.at("changed");
    const auto after = read->links.at("after");
    // The same source object is changed again on each pass, so the decision to keep its entry has
    // to be made anew at every write, from the data's present size.
    for (size_t size : {size_t(0), size_t(2), size_t(5), size_t(9), size_t(4000)}) {
        SCOPED_TRACE(size);
        changed->data = WsBytes(size, 0x5A);
        const WsLinks written = wsWriteLinks({changed, after});
        auto again = wsReadLinks(written.body);
        EXPECT_FALSE(again->lost);
        // A source without data may be missing from the links after reading, and the test allows
        // that. The entry after it must still be found.
        ASSERT_TRUE(again->links.count("changed") || size == 0);
        if (size > 0) {
            // This also holds when the entry is kept: the new bytes have to be put into it in
            // place of the old ones, not just the old entry copied out.
            EXPECT_EQ(again->links.at("changed")->data, changed->data);
        }
        ASSERT_TRUE(again->links.count("after"));
        EXPECT_EQ(again->links.at("after")->data, after->data);
        // The same length keeps the entry as read; any other is a new one.
        const bool kept = size == a.data.size();
        // The tail 7, 8, 9 occurs only in the entry as read, since the new data is all 0x5A. Its
        // presence therefore tells a kept entry from a new one.
        EXPECT_EQ(std::search(written.body.begin(), written.body.end(), a.tail.begin(), a.tail.end()) !=
                      written.body.end(),
                  kept);
    }
}

TEST(PsdWriteSmartTest, NewPlacedDescribesTheSource) {
    struct Case {
        std::string fileType;
        int64_t page, crop, width, height;
        double wantPage, wantCrop, wantWidth, wantHeight;
    };
    // A page below 1 is raised to 1. For a PDF a crop of -1 becomes 2, while 0 and 4 are written
    // as they are; for the other types the crop is 1 whatever the source says, as with the PNG's
    // 3.
    const std::vector<Case> cases = {
        {"PDF ", 1, -1, 10, 20, 1, 2, 10, 20},
        {"PDF ", 3, 0, 10, 20, 3, 0, 10, 20},
        {"PDF ", 0, 4, 7, 8, 1, 4, 7, 8},
        {"png ", 2, 3, 5, 6, 2, 1, 5, 6},
        // No size and a picture that cannot be decoded: one pixel.
        {"zzzz", 1, -1, 0, 0, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileType + std::to_string(c.page));
        auto source = wsSource("id-" + std::to_string(c.page), {0, 1, 2}, c.fileType);
        source->page = c.page;
        source->crop = c.crop;
        source->width = c.width;
        source->height = c.height;
        auto layer = wsLayer(source, wsCorners);
        const WsBytes body = PsdSaver::newPlaced(*layer);
        auto d = wsDesc(body);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->cls, "null");
        EXPECT_EQ(d->str("Idnt"), source->id);
        EXPECT_EQ(d->num("PgNm"), c.wantPage);
        // The page count repeats the page number, so the chosen page never lies beyond the total.
        EXPECT_EQ(d->num("totalPages"), c.wantPage);
        EXPECT_EQ(d->num("Crop"), c.wantCrop);
        // Both transforms hold the layer's corners, so a reader that prefers either one gets the
        // same placement.
        EXPECT_EQ(PsdLoader::eight(d->item("Trnf")), wsCorners);
        EXPECT_EQ(PsdLoader::eight(d->item("nonAffineTransform")), wsCorners);
        const auto size = d->obj("Sz  ");
        ASSERT_TRUE(size);
        EXPECT_EQ(size->num("Wdth"), c.wantWidth);
        EXPECT_EQ(size->num("Hght"), c.wantHeight);
        const auto warp = d->obj("warp");
        ASSERT_TRUE(warp);
        // The warp is present but does nothing: the loader must see it as plain, and its bounds
        // must match the source's size.
        EXPECT_TRUE(PsdLoader::plainWarp(*warp));
        ASSERT_TRUE(warp->obj("bounds"));
        EXPECT_EQ(warp->obj("bounds")->num("Rght"), c.wantWidth);
        EXPECT_EQ(d->num("Rslt"), 72.0);
    }
}

TEST(PsdWriteSmartTest, PlacedLayersAndTheirListReadBackTogether) {
    auto pdf = wsSource("3d1c2b4a-0000-4000-8000-00000000000a", {9, 8, 7, 6, 5}, "PDF ");
    pdf->page = 4;
    pdf->crop = 3;
    auto png = wsSource("png-source", {1, 2, 3}, "png ");
    // Two layers share the PDF: one entry serves both.
    const auto a = wsLayer(pdf, wsCorners);
    const auto b = wsLayer(pdf, {5, 5, 6, 5, 6, 6, 5, 6});
    const auto c = wsLayer(png, {0, 0, 3, 0, 3, 3, 0, 3});
    // Sources, not layers, make up the list, so the three layers below are served by two entries.
    const WsLinks written = wsWriteLinks({pdf, png});
    auto loader = wsReadLinks(written.body);
    ASSERT_EQ(loader->links.size(), 2u);

    std::vector<std::string> placed;
    for (const auto& layer : {a, b, c}) {
        const std::vector<PsdSaver::Block> blocks = PsdSaver::smartBlocks(*layer);
        // These layers have no kept blocks, so each gets exactly one new block, and wsDesc checks
        // that it is a placed-layer descriptor.
        ASSERT_EQ(blocks.size(), 1u);
        auto d = wsDesc(blocks[0].second);
        ASSERT_TRUE(d);
        // A missing id becomes an empty string, which then fails the length check of 36 below.
        placed.push_back(d->str("placed").value_or(""));
        auto read = wsReadLayer(*loader, blocks);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->corners, layer->corners);
        EXPECT_EQ(read->source->id, layer->source->id);
        EXPECT_EQ(read->source->data, layer->source->data);
        EXPECT_EQ(read->source->fileType, layer->source->fileType);
        EXPECT_EQ(read->source->page, layer->source->page);
        EXPECT_EQ(read->source->crop, layer->source->crop);
        EXPECT_EQ(read->source->width, layer->source->width);
    }
    // Compares pointers, not contents: the layer must take the source that the loader already
    // holds, so that layers placed from one file go on sharing it after reading.
    EXPECT_EQ(loader->links.at(pdf->id), wsReadLayer(*loader, PsdSaver::smartBlocks(*b))->source);
    // Each placement gets its own new id, in lower case.
    for (const std::string& p : placed) {
        EXPECT_EQ(p.size(), 36u);
        EXPECT_EQ(p, asciiLower(p));
    }
    // The first two layers share a source, so an id derived from the source alone would be the
    // same for both.
    EXPECT_NE(placed[0], placed[1]);
}
