/*
 * Tests that read Photoshop linked files and placed layers from bytes built in memory, and check
 * the sources, corners, pages, crops, sizes, warps and charges that result. linkList fills the
 * loader's links map from a list of entries; smart then takes the identifier from a record's
 * blocks, finds the source in links and returns a layer that shares it, or null. Reading a
 * placement also writes page, crop and size into that shared source, so the range tests build a
 * new fixture for each case. Cut and altered bytes go through both readers, and the last test
 * sends layers through a native save and load.
 */
#include "PsdBlocks.hpp"
#include "PsdBytes.hpp"

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace vintor;
using psdtest::PsdBytes;

namespace {

using SmartBytes = std::vector<uint8_t>;

constexpr double smartNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double smartInf = std::numeric_limits<double>::infinity();

using SmartLinkEntry = psdtest::LinkEntry;
constexpr auto smartLinks = psdtest::linkList;

// Reads the list that fills the whole of bytes.
std::unique_ptr<PsdLoader> smartLinked(const SmartBytes& bytes) {
    auto loader = std::make_unique<PsdLoader>(PsdReader(bytes));
    // The length given equals the bytes held, so the list and its data end together. A test that
    // needs a list reaching beyond its data must call linkList itself.
    loader->linkList(int64_t(bytes.size()));
    return loader;
}

TEST(PsdSmartTest, LinkListKeepsEachSourceWithItsHeadAndTail) {
    SmartLinkEntry a;
    a.id = "a";
    a.tail = {7}; // an odd length: the next entry starts after padding
    SmartLinkEntry repeated;
    // The same id with other data: three entries give two sources, and the data check for "a"
    // below shows that the first entry is kept, not {9, 9}.
    repeated.id = "a";
    repeated.data = {9, 9};
    SmartLinkEntry c;
    c.id = "c";
    c.type = "liFE";
    c.version = 3;
    c.fileType = "PDF ";
    c.data = {6, 6, 6};
    c.tail = {1, 2};
    auto loader = smartLinked(smartLinks({a, repeated, c}));

    ASSERT_EQ(loader->links.size(), 2u);
    for (const SmartLinkEntry* e : {&a, &c}) {
        SCOPED_TRACE(e->id);
        const auto& s = loader->links.at(e->id);
        EXPECT_EQ(s->id, e->id);
        EXPECT_EQ(s->fileName, "file.png");
        EXPECT_EQ(s->fileType, e->fileType);
        EXPECT_EQ(s->data, e->data);
        // Head, data and tail give back the entry unchanged, its length included.
        SmartBytes whole = *s->photoshopHead;
        whole.insert(whole.end(), s->data.begin(), s->data.end());
        whole.insert(whole.end(), s->photoshopTail->begin(), s->photoshopTail->end());
        const SmartBytes stored = e->bytes();
        // The built entry may end in padding that belongs to none of the three parts, so only its
        // first whole.size() bytes are compared.
        EXPECT_EQ(whole, SmartBytes(stored.begin(), stored.begin() + int64_t(whole.size())));
        // A lost tail would only make the compared prefix shorter and still pass there, so the
        // tail is checked by itself.
        EXPECT_EQ(*s->photoshopTail, e->tail);
    }
}

TEST(PsdSmartTest, LinkEntriesThatGiveNoSource) {
    SmartLinkEntry plain;
    SmartLinkEntry liFE2 = plain;
    liFE2.type = "liFE";
    liFE2.version = 2;
    SmartLinkEntry liFE5 = liFE2;
    liFE5.version = 5; // reads past the date
    SmartLinkEntry other = plain;
    other.type = "liFA";
    SmartLinkEntry noId = plain;
    noId.id = "";
    SmartLinkEntry empty = plain;
    empty.data = {};
    // source says whether the entry must appear in links. Each case is followed by a sound entry,
    // so an entry that gives nothing must still be stepped over by its full length.
    const struct {
        const char* what;
        SmartLinkEntry entry;
        bool source;
    } cases[] = {
        {"liFD", plain, true},     {"liFE version 2", liFE2, false}, {"liFE version 5", liFE5, true},
        {"other type", other, false}, {"empty id", noId, false},     {"no file bytes", empty, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmartLinkEntry after;
        after.id = "after";
        auto loader = smartLinked(smartLinks({c.entry, after}));
        // The second condition keeps the trailing entry from being counted as the case's own
        // source.
        EXPECT_EQ(loader->links.count(c.entry.id) == 1 && c.entry.id != "after", c.source);
        ASSERT_EQ(loader->links.count("after"), 1u); // the list goes on behind it
        if (c.source) {
            EXPECT_EQ(loader->links.at(c.entry.id)->data, c.entry.data);
        }
    }
}

TEST(PsdSmartTest, DamagedEntryIsSkippedAndBadLengthsEndTheList) {
    SmartLinkEntry first;
    first.id = "first";
    SmartLinkEntry last;
    last.id = "last";

    SmartLinkEntry damaged;
    damaged.id = "damaged";
    // The item has a type the descriptor reader does not know, so reading fails inside the entry.
    // The entry's own length is still right, which is how the reader finds the start of the next
    // one.
    damaged.openDesc = PsdBytes().u32(16).desc("null", 1).item("Bad ", "????").zeros(8).b;
    // The same list without the damaged entry leaves lost false, so the flag checked below can
    // only come from the damage.
    EXPECT_FALSE(smartLinked(smartLinks({first, last}))->lost);
    auto loader = smartLinked(smartLinks({first, damaged, last}));
    EXPECT_EQ(loader->links.count("first"), 1u);
    EXPECT_EQ(loader->links.count("damaged"), 0u);
    EXPECT_EQ(loader->links.count("last"), 1u);
    EXPECT_TRUE(loader->lost);

    // One length too small for an entry, one far beyond the data and one negative. None gives a
    // place where the next entry could start, so "last" is not reached and one source remains.
    for (int64_t length : {int64_t(19), int64_t(1) << 40, int64_t(-8)}) {
        SCOPED_TRACE(length);
        SmartLinkEntry bad;
        bad.id = "bad";
        bad.length = length;
        auto stopped = smartLinked(smartLinks({first, bad, last}));
        EXPECT_EQ(stopped->links.size(), 1u);
        EXPECT_EQ(stopped->links.count("first"), 1u);
        EXPECT_TRUE(stopped->lost);
    }
    // A length of 19 that truly ends where it says still ends the list.
    SmartBytes shortEntry = smartLinks({first});
    // Eight bytes of length, then 20 zeros: 19 for the entry and one of padding. The next entry
    // therefore starts at the right place, and only the length itself can be the reason to stop.
    const SmartBytes nineteen = PsdBytes().i64(19).zeros(20).b;
    shortEntry.insert(shortEntry.end(), nineteen.begin(), nineteen.end());
    const SmartBytes lastBytes = last.bytes();
    shortEntry.insert(shortEntry.end(), lastBytes.begin(), lastBytes.end());
    EXPECT_EQ(smartLinked(shortEntry)->links.size(), 1u);
    SmartBytes twenty = shortEntry;
    // The length is big-endian and starts where the first list ends, so offset 7 is its lowest
    // byte. Changing 19 to 20 leaves all other bytes alone; the zero entry gives no source, and
    // "first" and "last" make two.
    twenty[smartLinks({first}).size() + 7] = 20;
    EXPECT_EQ(smartLinked(twenty)->links.size(), 2u); // the same place with a length of 20 is read past
}

TEST(PsdSmartTest, EntryCutByTheEndOfTheFileGivesNoSource) {
    SmartLinkEntry e;
    e.tail = {1, 2, 3, 4};
    SmartBytes bytes = e.bytes();
    // Two bytes go from the end, while the list length passed below still counts them.
    bytes.resize(bytes.size() - 2);
    PsdLoader loader{PsdReader(bytes)};
    // A cut entry throws and is not just skipped, since nothing can follow it. The source must not
    // be in links by then, or a half-read file would stay behind.
    EXPECT_THROW(loader.linkList(int64_t(bytes.size()) + 2), PsdFail);
    EXPECT_TRUE(loader.links.empty());
    EXPECT_TRUE(loader.lost);
}

TEST(PsdSmartTest, LinkListChargesItsSources) {
    SmartLinkEntry e;
    e.data = SmartBytes(5000, 3);
    const SmartBytes bytes = smartLinks({e});
    int64_t charged = 0;
    PsdLoader loader(PsdReader(bytes), [&](int64_t n) { charged += n; });
    loader.linkList(int64_t(bytes.size()));
    // A lower bound, because the loader may charge for more than the file's own 5000 bytes.
    EXPECT_GE(charged, 5000);

    // A charge that throws must pass out through linkList, unlike damage in one descriptor, which
    // costs only that entry. The source it refused must not stay in links.
    PsdLoader refusing(PsdReader(bytes), [](int64_t) { throw PsdOverAllowance(); });
    EXPECT_THROW(refusing.linkList(int64_t(bytes.size())), PsdOverAllowance);
    EXPECT_TRUE(refusing.links.empty());
}

TEST(PsdSmartTest, EightTakesOnlyEightNumbers) {
    auto numbers = [](int n) {
        // Builds a list value of n doubles in steps of 1.5, so a number that is dropped or moved
        // changes the result.
        PsdValue v;
        auto& list = v.v.emplace<std::vector<PsdValue>>();
        for (int i = 0; i < n; ++i) list.emplace_back().v.emplace<double>(i * 1.5);
        return v;
    };
    const PsdValue eightNumbers = numbers(8);
    const auto got = PsdLoader::eight(&eightNumbers);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (std::array<double, 8>{0, 1.5, 3, 4.5, 6, 7.5, 9, 10.5}));
    PsdValue seven = numbers(7);
    PsdValue withText = numbers(8);
    // One text among eight items makes the whole list unusable; the other seven numbers are not
    // returned.
    std::get<std::vector<PsdValue>>(withText.v)[3].v = std::string("x");
    PsdValue notList;
    notList.v = 4.0;
    // A null pointer is a valid argument and gives no value, just like a list of the wrong length
    // or a value that is no list.
    for (const PsdValue* v : std::array<const PsdValue*, 4>{&seven, &withText, &notList, nullptr})
        EXPECT_FALSE(PsdLoader::eight(v));
}

using SmartPlaced = psdtest::PlacedBlock;

// A legacy "PlLd" block.
SmartBytes smartLegacy(const std::string& id, uint32_t page, const std::vector<double>& corners) {
    PsdBytes b;
    // The identifier follows a one-byte length, so it can be at most 255 bytes long.
    b.raw("plcL").u32(3).u8(uint32_t(id.size())).raw(id).u32(page).zeros(12);
    // The corners come last, as x, y pairs. A block one byte short thus has an incomplete last
    // number, which a case below relies on.
    for (double c : corners) b.f64(c);
    return b.b;
}

// A loader whose links hold one source under "src".
struct SmartFixture {
    // smart reads the blocks it is handed in a record, so this reader needs no bytes of its own.
    PsdLoader loader{PsdReader(SmartBytes{})};
    // The fixture and the loader's map hold the same object, so a test sees here what smart writes
    // into page, crop, width and height.
    std::shared_ptr<SmartSource> source = std::make_shared<SmartSource>();

    // The file type matters to the crop tests: a placement's crop is taken only for "PDF ", with
    // its trailing space.
    explicit SmartFixture(const std::string& fileType = "png ") {
        source->id = "src";
        source->fileType = fileType;
        loader.links["src"] = source;
    }
    // Gives smart a record with nothing but blocks. A null result means that no placed layer could
    // be made from them.
    std::shared_ptr<SmartObjectLayer> read(std::map<std::string, SmartBytes> blocks) {
        PsdRec rec;
        rec.blocks = std::move(blocks);
        return loader.smart(rec);
    }
};

TEST(PsdSmartTest, PlacedLayerSharesItsSourceAndKeepsItsBlocks) {
    SmartFixture f;
    SmartPlaced p;
    p.nonAffine = std::vector<double>{1, 2, 30, 2, 30, 40, 1, 40};
    const SmartBytes soLd = p.bytes();
    // This block names another source, page 3 and other corners. None of them may reach the layer,
    // yet the block must be kept byte for byte.
    const SmartBytes plLd = smartLegacy("other", 3, {5, 5, 6, 5, 6, 6, 5, 6});
    auto a = f.read({{"PlLd", plLd}, {"SoLd", soLd}});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->source, f.source);
    EXPECT_EQ(a->corners, (Corners{1, 2, 30, 2, 30, 40, 1, 40}));
    EXPECT_FALSE(a->warped);
    ASSERT_EQ(a->photoshop.size(), 2u);
    // The order is smart's own: the std::map handed in sorts "PlLd" before "SoLd".
    EXPECT_EQ(a->photoshop[0].key, "SoLd");
    EXPECT_EQ(*a->photoshop[0].data, soLd);
    EXPECT_EQ(a->photoshop[1].key, "PlLd");
    EXPECT_EQ(*a->photoshop[1].data, plLd);
    EXPECT_EQ(f.source->page, 1); // a descriptor's page wins over the legacy block only when above 1

    // SoLE is read in the same way as SoLd, and a second placement gets the same source object,
    // not a copy.
    auto b = f.read({{"SoLE", soLd}});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->source, a->source);

    // An identifier not among the links, or no placed-layer block at all.
    SmartPlaced unknown;
    unknown.id = "elsewhere";
    EXPECT_FALSE(f.read({{"SoLd", unknown.bytes()}}));
    // The block's key decides, not its content: the bytes are a sound placed block under a key
    // that smart does not take.
    EXPECT_FALSE(f.read({{"TySh", soLd}}));
}

TEST(PsdSmartTest, WhichBlockGivesIdentifierAndCorners) {
    SmartPlaced good;
    SmartPlaced v15 = good;
    v15.descVersion = 15;
    // Readable, but its id is not in links. Placed before a sound SoLE, it shows that the loader
    // does not go on looking once a descriptor has been read.
    SmartPlaced other = good;
    other.id = "other";
    // Four numbers where eight are needed, so the descriptor gives an identifier but no corners.
    SmartPlaced fourCorners = good;
    fourCorners.trnf = std::vector<double>{0, 0, 1, 1};
    // Lacks both identifier and transform while PlLd could supply both. A readable descriptor
    // without an identifier must still give no layer.
    SmartPlaced noId = good;
    noId.id.reset();
    noId.trnf.reset();
    const SmartBytes damaged = [&] {
        SmartBytes b = good.bytes();
        b.resize(b.size() - 3);
        return b;
    }();
    const SmartBytes plLd = smartLegacy("src", 0, {0, 0, 7, 0, 7, 7, 0, 7});
    // The two squares have sides of 10 and 7, so the corners of a layer tell which block they were
    // taken from.
    const Corners fromDesc{0, 0, 10, 0, 10, 10, 0, 10};
    const Corners fromLegacy{0, 0, 7, 0, 7, 7, 0, 7};
    const struct {
        const char* what;
        std::map<std::string, SmartBytes> blocks;
        // No corners here means that no layer is expected.
        std::optional<Corners> corners;
    } cases[] = {
        {"version 15 passes to SoLE", {{"SoLd", v15.bytes()}, {"SoLE", good.bytes()}}, fromDesc},
        {"damaged SoLd passes to SoLE", {{"SoLd", damaged}, {"SoLE", good.bytes()}}, fromDesc},
        {"short SoLd passes to SoLE", {{"SoLd", SmartBytes(11, 0)}, {"SoLE", good.bytes()}}, fromDesc},
        {"the first descriptor read decides", {{"SoLd", other.bytes()}, {"SoLE", good.bytes()}}, std::nullopt},
        {"four numbers take PlLd's corners", {{"SoLd", fourCorners.bytes()}, {"PlLd", plLd}}, fromLegacy},
        {"four numbers alone", {{"SoLd", fourCorners.bytes()}}, std::nullopt},
        {"no Idnt is not taken from PlLd", {{"SoLd", noId.bytes()}, {"PlLd", plLd}}, std::nullopt},
        {"PlLd alone", {{"PlLd", plLd}}, fromLegacy},
        {"short PlLd", {{"PlLd", SmartBytes(plLd.begin(), plLd.end() - 1)}}, std::nullopt},
        {"unreadable SoLd with PlLd", {{"SoLd", damaged}, {"PlLd", plLd}}, fromLegacy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmartFixture f;
        auto layer = f.read(c.blocks);
        ASSERT_EQ(bool(layer), bool(c.corners));
        if (layer) {
            EXPECT_EQ(layer->corners, *c.corners);
        }
    }
}

TEST(PsdSmartTest, CornersMustBeFiniteAndWithinTenMillion) {
    // The limit itself is allowed on both sides: 10,000,000 is kept and 10,000,001 is not. One bad
    // number among the eight rejects the layer.
    const struct {
        double corner;
        bool kept;
    } cases[] = {{1e7, true}, {-1e7, true}, {10'000'001, false}, {-2e7, false}, {smartNaN, false}, {smartInf, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corner);
        SmartFixture f;
        SmartPlaced p;
        p.trnf = std::vector<double>{0, 0, c.corner, 0, 10, 10, 0, 10};
        EXPECT_EQ(bool(f.read({{"SoLd", p.bytes()}})), c.kept);
        // The same value goes through the legacy block, as the last corner number this time, so
        // both ways of reading corners keep the same limit.
        SmartFixture g;
        EXPECT_EQ(bool(g.read({{"PlLd", smartLegacy("src", 1, {0, 0, 1, 0, 1, 1, 0, c.corner})}})), c.kept);
    }
}

TEST(PsdSmartTest, PageAndCropAreHeldToTheirRanges) {
    // A page is cut to a whole number and held to 1 through 100,000: 2.9 gives 2, 250,000 and
    // infinity give 100,000. NaN has no place in the range and gives 1.
    const struct {
        std::optional<double> page;
        int64_t want;
    } pages[] = {{std::nullopt, 1}, {0, 1}, {1, 1}, {2.9, 2}, {250'000, 100'000}, {smartInf, 100'000}, {smartNaN, 1}};
    for (const auto& c : pages) {
        SCOPED_TRACE(c.page.value_or(-99));
        SmartFixture f;
        SmartPlaced p;
        p.page = c.page;
        ASSERT_TRUE(f.read({{"SoLd", p.bytes()}}));
        EXPECT_EQ(f.source->page, c.want);
    }
    // The legacy block's page counts only while the descriptor says page 1.
    for (uint32_t legacyPage : {0u, 7u, 4'000'000'000u}) {
        SCOPED_TRACE(legacyPage);
        SmartFixture f;
        SmartPlaced p;
        // With the transform gone, the layer needs the legacy block for its corners, so that block
        // has to be read.
        p.trnf.reset();
        ASSERT_TRUE(f.read({{"SoLd", p.bytes()}, {"PlLd", smartLegacy("src", legacyPage, {0, 0, 1, 0, 1, 1, 0, 1})}}));
        EXPECT_EQ(f.source->page, std::clamp<int64_t>(legacyPage, 1, 100'000));
        SmartFixture g;
        // Page 3 in the descriptor now stands against each of the legacy pages 0, 7 and
        // 4,000,000,000.
        p.page = 3;
        ASSERT_TRUE(g.read({{"SoLd", p.bytes()}, {"PlLd", smartLegacy("src", legacyPage, {0, 0, 1, 0, 1, 1, 0, 1})}}));
        EXPECT_EQ(g.source->page, 3);
    }

    // For a PDF the crop is cut to a whole number and limited at 5: 3.9 gives 3 and 7 gives 5. A
    // negative number or NaN is ignored, not raised to 0, so the 2 set below stays. Zero is a real
    // crop and replaces it.
    const struct {
        std::string fileType;
        double crop;
        int64_t want;
    } crops[] = {{"PDF ", 7, 5}, {"PDF ", -3, 2}, {"PDF ", 3.9, 3}, {"PDF ", 0, 0},
                 {"PDF ", smartNaN, 2}, {"PDF", 4, 2},   {"png ", 4, 2}};
    for (const auto& c : crops) {
        SCOPED_TRACE(c.fileType + " " + std::to_string(c.crop));
        SmartFixture f(c.fileType);
        f.source->crop = 2; // a crop the placement does not set stays
        SmartPlaced p;
        p.crop = c.crop;
        ASSERT_TRUE(f.read({{"SoLd", p.bytes()}}));
        EXPECT_EQ(f.source->crop, c.want);
    }
}

TEST(PsdSmartTest, StoredSizeIsUsedOnlyWhenSound) {
    // Sizes are rounded with halves going to the even number: 100.5 gives 100 and 51.5 gives 52.
    // After rounding each side must lie in 1 through 300,000, so 0.4 fails as 0. One bad side
    // discards both, as 300,001 x 10 shows.
    const struct {
        double w, h;
        int64_t wantW, wantH;
    } cases[] = {
        {640, 480, 640, 480},  {100.5, 51.5, 100, 52}, {300'000, 1, 300'000, 1}, {300'001, 10, 0, 0},
        {smartNaN, 10, 0, 0},       {10, smartNaN, 0, 0},        {1e300, 10, 0, 0},        {-smartInf, 10, 0, 0},
        {-5, 10, 0, 0},        {0, 10, 0, 0},          {0.4, 10, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        SmartFixture f;
        SmartPlaced p;
        p.size = {c.w, c.h};
        ASSERT_TRUE(f.read({{"SoLd", p.bytes()}}));
        EXPECT_EQ(f.source->width, c.wantW);
        EXPECT_EQ(f.source->height, c.wantH);
    }
    // A source that knows its size keeps it.
    SmartFixture f;
    f.source->width = 3;
    f.source->height = 4;
    SmartPlaced p;
    p.size = {640, 480};
    ASSERT_TRUE(f.read({{"SoLd", p.bytes()}}));
    EXPECT_EQ(f.source->width, 3);
    EXPECT_EQ(f.source->height, 4);
}

// A warp descriptor's bytes after its class: style and value.
SmartBytes smartWarp(const std::string& style, double value) {
    PsdBytes b;
    // The 2 is the number of items that follow and must change with them, or the descriptor cannot
    // be read to its end.
    b.desc("warp", 2).item("warpStyle", "enum").id("warpStyle").id(style).item("warpValue", "doub").f64(value);
    return b.b;
}

TEST(PsdSmartTest, StoredWarpMarksTheLayerWarped) {
    // An arc with value 0 bends nothing and a value under warpNone has no effect, so neither marks
    // the layer. A quilt marks it even without warp bytes.
    const struct {
        const char* what;
        SmartBytes warp;
        bool quilt;
        bool warped;
    } cases[] = {
        {"none", {}, false, false},
        {"arc of 0", smartWarp("warpArc", 0), false, false},
        {"arc of 0.3", smartWarp("warpArc", 0.3), false, true},
        {"warpNone of 0.3", smartWarp("warpNone", 0.3), false, false},
        {"quilt", {}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmartFixture f;
        SmartPlaced p;
        p.warp = c.warp;
        p.quilt = c.quilt;
        auto layer = f.read({{"SoLd", p.bytes()}});
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->warped, c.warped);
    }
}

PsdValue smartNum(double v) {
    PsdValue out;
    out.v = v;
    return out;
}

// A custom warp of u x v mesh points on the grid of 0, 0 ... 30, 60, one point moved by shift.
PsdDesc smartCustomWarp(double u, double v, double shift) {
    auto bounds = std::make_shared<PsdDesc>();
    bounds->items = {{"Top ", smartNum(0)}, {"Left", smartNum(0)}, {"Btom", smartNum(60)}, {"Rght", smartNum(30)}};
    auto mesh = std::make_shared<PsdDesc>();
    PsdValue hrzn, vrtc;
    auto& h = hrzn.v.emplace<std::vector<PsdValue>>();
    auto& w = vrtc.v.emplace<std::vector<PsdValue>>();
    // Rows of four points, x in steps of 10 up to 30 and y in steps of 20 up to 60, which fits the
    // bounds exactly. Point 5, in the second row and column, then has its y of 20 moved by shift.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            h.push_back(smartNum(j * 10.0));
            w.push_back(smartNum(i * 20.0));
        }
    *std::get_if<double>(&w[5].v) += shift;
    mesh->items = {{"Hrzn", hrzn}, {"Vrtc", vrtc}};
    auto envelope = std::make_shared<PsdDesc>();
    envelope->items = {{"meshPoints", PsdValue{mesh}}};
    // u and v are only stored as the orders. The mesh has 16 points whatever they say, which lets
    // a test state orders that do not match it.
    PsdDesc d;
    d.items = {{"warpStyle", PsdValue{std::string("warpCustom")}},
               {"bounds", PsdValue{bounds}},
               {"customEnvelopeWarp", PsdValue{envelope}},
               {"uOrder", smartNum(u)},
               {"vOrder", smartNum(v)}};
    return d;
}

TEST(PsdSmartTest, CustomWarpIsPlainOnlyOnItsGrid) {
    EXPECT_TRUE(PsdLoader::plainWarp(smartCustomWarp(4, 4, 0)));
    // A small tolerance absorbs rounding in stored points: a y of 20.009 still counts as on the
    // grid, 20.02 does not.
    EXPECT_TRUE(PsdLoader::plainWarp(smartCustomWarp(4, 4, 0.009)));
    EXPECT_FALSE(PsdLoader::plainWarp(smartCustomWarp(4, 4, 0.02)));
    // NaN makes every ordered comparison false, so a test for "too far off" alone would let this
    // point pass.
    EXPECT_FALSE(PsdLoader::plainWarp(smartCustomWarp(4, 4, smartNaN)));
    // 1 x 16 matches the number of points, but a single point along one side leaves no step from
    // which to work out a grid.
    EXPECT_FALSE(PsdLoader::plainWarp(smartCustomWarp(1, 16, 0)));
    EXPECT_FALSE(PsdLoader::plainWarp(smartCustomWarp(2, 8, 0))); // the right count, off the grid
    // 1e300 fits no integer type, so the orders must be checked before they are converted or
    // multiplied into a count.
    EXPECT_FALSE(PsdLoader::plainWarp(smartCustomWarp(1e300, 1e300, 0)));
    PsdDesc noMesh = smartCustomWarp(4, 4, 0);
    // A custom warp without its mesh cannot be shown to be flat, so it does not count as plain.
    noMesh.items.erase("customEnvelopeWarp");
    EXPECT_FALSE(PsdLoader::plainWarp(noMesh));
    // Without its orders a mesh is taken as 4 x 4.
    PsdDesc defaults = smartCustomWarp(4, 4, 0);
    defaults.items.erase("uOrder");
    defaults.items.erase("vOrder");
    EXPECT_TRUE(PsdLoader::plainWarp(defaults));
}

TEST(PsdSmartTest, ChargesItsKeptBlocks) {
    SmartFixture f;
    SmartPlaced p;
    const SmartBytes soLd = p.bytes();
    int64_t charged = 0;
    // charge can be replaced on an existing loader, so the same fixture serves for counting first
    // and for refusing afterwards.
    f.loader.charge = [&](int64_t n) { charged += n; };
    ASSERT_TRUE(f.read({{"SoLd", soLd}}));
    EXPECT_GE(charged, int64_t(soLd.size()));
    f.loader.charge = [](int64_t) { throw PsdOverAllowance(); };
    // Running over the allowance must leave smart as an exception, whereas damage in the blocks is
    // dealt with inside it.
    EXPECT_THROW(f.read({{"SoLd", soLd}}), PsdOverAllowance);
}

// Every cut of good bytes, and every one of them with one byte changed.
std::vector<SmartBytes> smartDamaged(const SmartBytes& good) {
    std::vector<SmartBytes> out;
    // Starts at the empty cut and stops one byte short of the whole. For n good bytes the result
    // holds 4n inputs, n cuts and 3n changes, so memory grows with the square of n and the input
    // should stay small.
    for (size_t n = 0; n < good.size(); ++n) out.emplace_back(good.begin(), good.begin() + int64_t(n));
    for (size_t i = 0; i < good.size(); ++i)
        for (uint8_t v : {uint8_t(0), uint8_t(0x7F), uint8_t(0xFF)}) {
            out.push_back(good);
            // Where the byte already holds this value the copy equals the good bytes, so callers
            // cannot expect each input to fail.
            out.back()[i] = v;
        }
    return out;
}

TEST(PsdSmartTest, DamagedBytesCostOnlyWhatTheyHold) {
    SmartLinkEntry liFE;
    liFE.type = "liFE";
    liFE.version = 4;
    liFE.openDesc = PsdBytes().u32(16).desc("null", 1).item("Nm  ", "TEXT").text(u"x").b;
    for (const SmartBytes& b : smartDamaged(smartLinks({SmartLinkEntry(), liFE}))) {
        // Damage to a list may throw or be skipped over, and both are accepted. What is thrown
        // must be a failure that PsdFail counts as soft.
        try {
            smartLinked(b);
        } catch (...) {
            EXPECT_TRUE(PsdFail::soft(std::current_exception()));
        }
    }

    // Size, page and warp are set so that the cuts and changes also fall into those parts of the
    // descriptor.
    SmartPlaced placed;
    placed.size = {10, 10};
    placed.page = 3;
    placed.warp = smartWarp("warpArc", 1);
    const SmartBytes plLd = smartLegacy("src", 2, {0, 0, 1, 0, 1, 1, 0, 1});
    // Damage inside a placed layer's blocks never escapes the layer.
    for (const SmartBytes& b : smartDamaged(placed.bytes())) {
        SmartFixture f;
        // Only the absence of an exception is checked: depending on the damage the result may be a
        // layer or null.
        EXPECT_NO_THROW(f.read({{"SoLd", b}, {"PlLd", plLd}}));
    }
    for (const SmartBytes& b : smartDamaged(plLd)) {
        SmartFixture f;
        EXPECT_NO_THROW(f.read({{"PlLd", b}}));
    }
}

TEST(PsdSmartTest, FuzzSeedsReadWhole) {
    // The fuzz target's first byte picks the reader: 0 a linked-file list, 1 placed-layer blocks.
    // VINTOR_WRITE_FUZZ_SEEDS=1 writes the seeds afresh from the builders.
    SmartLinkEntry liFE;
    liFE.type = "liFE";
    liFE.version = 4;
    liFE.id = "two";
    SmartPlaced placed;
    placed.size = {10, 10};
    placed.page = 3;
    placed.crop = 1;
    placed.warp = smartWarp("warpArc", 0.5);
    const SmartBytes list = smartLinks({SmartLinkEntry(), liFE});
    const SmartBytes soLd = placed.bytes();
    // Puts the byte that picks the reader in front of the input.
    auto seed = [](uint8_t pick, const SmartBytes& bytes) {
        SmartBytes out{pick};
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    };
    // The seed that comes back must equal what the builders make now, so a change in the builders
    // shows up here.
    EXPECT_EQ(psdtest::fuzzSeed("PsdSmart", "links", seed(0, list)), seed(0, list));
    EXPECT_EQ(psdtest::fuzzSeed("PsdSmart", "placed", seed(1, soLd)), seed(1, soLd));
    EXPECT_EQ(smartLinked(list)->links.size(), 2u);
    // The file type has to be a PDF for the placement's crop of 1 to reach the source.
    SmartFixture f("PDF ");
    // The PlLd entry holds SoLd's bytes, which are no legacy block. The layer must still come from
    // the descriptor.
    auto layer = f.read({{"SoLd", soLd}, {"PlLd", soLd}});
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->warped);
    EXPECT_EQ(f.source->crop, 1);
}

class PsdSmartSaveTest : public testfiles::TempFolderTest {};

TEST_F(PsdSmartSaveTest, NativeSaveKeepsEveryStoredBlock) {
    SmartLinkEntry entry;
    entry.id = "src";
    entry.tail = {4, 4, 4};
    const SmartBytes list = smartLinks({entry});
    PsdLoader loader{PsdReader(list)};
    // Must run before smart, which finds the source only through links.
    loader.linkList(int64_t(list.size()));
    PsdRec rec;
    rec.blocks = {{"SoLd", SmartPlaced().bytes()}, {"PlLd", smartLegacy("src", 1, {0, 0, 10, 0, 10, 10, 0, 10})}};
    auto smart = loader.smart(rec);
    ASSERT_TRUE(smart);
    smart->id = 1;

    // A vertical type layer: version, transform, text and descriptor versions, its descriptor.
    PsdBytes tySh;
    tySh.u16(1);
    // The transform's six numbers: no scaling or turning, and an offset of 5, 6.
    for (double v : {1.0, 0.0, 0.0, 1.0, 5.0, 6.0}) tySh.f64(v);
    tySh.u16(50).u32(16).desc("TxLr", 2).item("Txt ", "TEXT").text(u"Kept");
    tySh.item("Ornt", "enum").id("Ornt").id("Vrtc");
    auto text = std::make_shared<TextLayer>();
    text->id = 2;
    std::vector<std::string> notes;
    text->text = loader.text(tySh.b, "Type", notes);
    ASSERT_TRUE(text->text);
    EXPECT_TRUE(text->text->vertical);
    // Vertical type says nothing; a note of the layer's own must survive the file.
    EXPECT_TRUE(notes.empty());
    notes.push_back("This text is warped in Photoshop; edited here, it is set straight.");
    text->photoshop = std::make_shared<const Bytes>(tySh.b);
    // A separate copy, so that editing text later leaves the state read from the file as it was.
    text->photoshopRead = text->text->clone();
    text->editNotes = notes;

    Document doc(20, 20);
    doc.layers = {smart, text};
    const auto path = dir / "kept.vcpic";
    VintorFile::save(doc, path);
    auto back = VintorFile::load(path);
    ASSERT_EQ(back->layers.size(), 2u);
    auto s = as<SmartObjectLayer>(back->layers[0]);
    auto t = as<TextLayer>(back->layers[1]);
    // Both casts must succeed before the checks below follow the pointers.
    ASSERT_TRUE(s && t);

    // The loader's source is the one to compare with, since it still holds the head, data and tail
    // as they were read.
    const auto& source = loader.links.at("src");
    EXPECT_EQ(s->source->id, "src");
    EXPECT_EQ(s->source->data, source->data);
    EXPECT_EQ(s->source->photoshopHead, source->photoshopHead);
    EXPECT_EQ(s->source->photoshopTail, source->photoshopTail);
    EXPECT_EQ(s->corners, smart->corners);
    ASSERT_EQ(s->photoshop.size(), 2u);
    // Keys are compared along with data, so the order of the blocks has to survive the file too.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(s->photoshop[i].key, smart->photoshop[i].key);
        EXPECT_EQ(*s->photoshop[i].data, *smart->photoshop[i].data);
    }

    // The raw block and the text read from it are stored separately, so each must come back by
    // itself.
    ASSERT_TRUE(t->photoshop && t->photoshopRead);
    EXPECT_EQ(*t->photoshop, tySh.b);
    EXPECT_EQ(t->text->text, "Kept");
    EXPECT_EQ(t->photoshopRead->text, "Kept");
    EXPECT_EQ(t->editNotes, notes);
    EXPECT_TRUE(t->text->vertical);
}

} // namespace
