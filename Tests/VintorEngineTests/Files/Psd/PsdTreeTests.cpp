/*
 * Checks how PsdLoader::buildTree turns a flat list of layer records into a document's tree of
 * layers and groups. Records run from the bottom of the picture up: a divider opens a group, its
 * layers follow, and the folder record after them closes it and carries its name and settings.
 * Most tests make such records by hand, hand them to treeLoader, set further loader fields, call
 * buildTree once and then read doc, warn and lost. Others build the bytes of a whole file and go
 * through Psd::layerSection or Psd::load, so that pixels and the flattened picture can be checked
 * too.
 */
#include "PsdBlocks.hpp"
#include "PsdFile.hpp"

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Files/Psd/PsdRecords.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Blend.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vintor;

namespace {

// A loader over no bytes with an empty 4 x 4 RGB document.
std::unique_ptr<PsdLoader> treeLoader(std::vector<PsdRec> recs) {
    // With no bytes behind the reader, a record that points at channel data cannot be read, so
    // these trees are about structure and settings, not pixels. The fields below are filled by
    // hand in place of a file header. Anything else a test needs, such as target, linkGroups or
    // charge, has to be set before buildTree runs.
    auto loader = std::make_unique<PsdLoader>(PsdReader(std::vector<uint8_t>{}));
    loader->doc = std::make_shared<Document>(4, 4);
    loader->mode = 3;
    loader->depth = 8;
    loader->w = 4;
    loader->h = 4;
    loader->recs = std::move(recs);
    return loader;
}

// Gives only a name and clipping. The rectangle, channels, flags and opacity stay at PsdRec's
// defaults, so a test that depends on one of them sets it on the returned record.
PsdRec treeLayer(std::string name, bool clip = false) {
    PsdRec r;
    r.name = std::move(name);
    r.clip = clip;
    return r;
}

// Type 3 is the divider that opens a group; types 1 and 2 are the folder record that closes it,
// shown expanded or collapsed. The default name suits a divider, so folders pass their own.
PsdRec treeSection(int64_t type, std::string name = "</Layer group>") {
    PsdRec r;
    r.name = std::move(name);
    r.section = type;
    // Folder records start with a section blend of "pass", which is why groups are expected to
    // pass through unless a test replaces the key.
    if (type != 3) r.sectionBlend = "pass";
    return r;
}

// A record the layer builder leaves out (a gradient fill).
PsdRec treeLeftOut(std::string name, bool clip = false) {
    // The block has no content: its key alone is what has the record left out.
    PsdRec r = treeLayer(std::move(name), clip);
    r.blocks["GdFl"] = {};
    return r;
}

// Lists one level only, in stored order, without going down into groups. Comparing the result with
// a list checks count, order and names in one step.
std::vector<std::string> treeNames(const std::vector<std::shared_ptr<Layer>>& layers) {
    std::vector<std::string> out;
    for (const auto& l : layers) out.push_back(l->name);
    return out;
}

// Gives null both for a missing layer and for one that is not a group, so callers can test the
// kind and use it as a loop condition. The pointer is borrowed: the layer's shared_ptr keeps it
// alive.
GroupLayer* treeGroup(const std::shared_ptr<Layer>& layer) { return layer ? layer->as<GroupLayer>() : nullptr; }

// An artboard block: its version, then the board from (left, top) to (right,
// bottom) with the background type and, for type 4, its colour.
std::vector<uint8_t> treeBoard(double left, double top, double right, double bottom, int32_t type) {
    // The descriptor stores top before left and bottom before right, while the parameters come as
    // left, top, right, bottom; the keys, not the position, say which edge is which.
    psdtest::DescBuilder d;
    d.obj("artboardRect", psdtest::namedDesc("classFloatRect")
                              .num("Top ", top)
                              .num("Left", left)
                              .num("Btom", bottom)
                              .num("Rght", right));
    d.whole("artboardBackgroundType", type);
    // The colour is written for every type, so a test also shows that types other than 4 do not
    // take it. As a pixel it is 0xFF0A141E.
    d.obj("Clr ", psdtest::rgbDesc(10, 20, 30));
    psdtest::PsdBytes b;
    b.u32(16).raw(d.bytes());
    return b.b;
}


} // namespace

TEST(PsdTree, DividerLayersFolderMakeOneGroupHoldingTheLayersInOrder) {
    // Both folder types must give the same group; they differ only in whether it is expanded.
    for (int64_t type : {1, 2}) {
        auto loader = treeLoader({treeSection(3), treeLayer("A"), treeLayer("B"), treeSection(type, "G")});
        loader->buildTree();
        ASSERT_EQ(loader->doc->layers.size(), 1u);
        GroupLayer* g = treeGroup(loader->doc->layers[0]);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->name, "G");
        EXPECT_EQ(g->expanded, type == 1);
        EXPECT_EQ(g->blend, BlendMode::passThrough);
        EXPECT_EQ(treeNames(g->children), (std::vector<std::string>{"A", "B"}));
        EXPECT_TRUE(loader->warn.empty());
        EXPECT_FALSE(loader->lost);
    }
}

TEST(PsdTree, UnbalancedDividersNeverFail) {
    // A folder record without its divider is an empty group in place.
    auto folderOnly = treeLoader({treeLayer("A"), treeSection(1, "G"), treeLayer("B")});
    folderOnly->buildTree();
    EXPECT_EQ(treeNames(folderOnly->doc->layers), (std::vector<std::string>{"A", "G", "B"}));
    ASSERT_NE(treeGroup(folderOnly->doc->layers[1]), nullptr);
    EXPECT_TRUE(treeGroup(folderOnly->doc->layers[1])->children.empty());

    // A divider without its folder record dissolves into the level around it.
    auto dividerOnly = treeLoader({treeLayer("A"), treeSection(3), treeLayer("B"), treeLayer("C")});
    dividerOnly->buildTree();
    EXPECT_EQ(treeNames(dividerOnly->doc->layers), (std::vector<std::string>{"A", "B", "C"}));

    // The folder takes B from the inner level. A and the finished G then remain in the outer
    // level, whose contents move to the top level when the records run out, so no layer is lost
    // and nothing is warned about.
    auto insideGroup = treeLoader({treeSection(3), treeLayer("A"), treeSection(3), treeLayer("B"),
                                   treeSection(1, "G")});
    insideGroup->buildTree();
    // The folder closes the nearest divider; the outer one never closes.
    ASSERT_EQ(treeNames(insideGroup->doc->layers), (std::vector<std::string>{"A", "G"}));
    EXPECT_EQ(treeNames(treeGroup(insideGroup->doc->layers[1])->children), (std::vector<std::string>{"B"}));
    EXPECT_TRUE(insideGroup->warn.empty());
}

TEST(PsdTree, GroupsDeeperThanAHundredOpenInTheHundredthWithOneWarning) {
    std::vector<PsdRec> recs;
    // One group more than the limit. The folder records are added from 101 down to 1 because each
    // closes the nearest open divider, so G101 is the innermost and G1 the outermost.
    for (int i = 0; i < 101; ++i) recs.push_back(treeSection(3));
    recs.push_back(treeLayer("L"));
    for (int i = 101; i >= 1; --i) recs.push_back(treeSection(1, "G" + std::to_string(i)));
    auto loader = treeLoader(std::move(recs));
    loader->buildTree();

    ASSERT_EQ(loader->doc->layers.size(), 1u);
    // Walks down through the only child of each group until it meets something that is not a
    // group. A count of 100 with L at the end means that the 101st level was dropped while its
    // layer was kept.
    std::shared_ptr<Layer> at = loader->doc->layers[0];
    int depth = 0;
    while (treeGroup(at)) {
        ++depth;
        GroupLayer* g = treeGroup(at);
        ASSERT_EQ(g->children.size(), 1u);
        at = g->children[0];
    }
    EXPECT_EQ(depth, 100);
    EXPECT_EQ(at->name, "L");
    EXPECT_EQ(loader->warn, (std::vector<std::string>{
                                "Groups nested more deeply than Photoshop allows were opened as layers of the group above them."}));
    EXPECT_TRUE(loader->lost);
}

TEST(PsdTree, ClippedLayersOfALeftOutBaseLoseTheirClipping) {
    // B was clipped to Gone. If it kept its clipping once Gone is left out, it would be clipped to
    // Base, a layer it never belonged to. C is unclipped and so starts a new base, which is why D
    // above it stays clipped.
    auto loader = treeLoader({treeLayer("Base"), treeLeftOut("Gone"), treeLayer("B", true), treeLayer("C"),
                              treeLayer("D", true)});
    loader->buildTree();
    const auto& layers = loader->doc->layers;
    ASSERT_EQ(treeNames(layers), (std::vector<std::string>{"Base", "B", "C", "D"}));
    EXPECT_FALSE(layers[1]->clip);
    EXPECT_FALSE(layers[2]->clip);
    EXPECT_TRUE(layers[3]->clip);
    EXPECT_TRUE(loader->lost);

    // A clipped layer that is left out does not take the base from those above it.
    auto clippedGone = treeLoader({treeLayer("Base"), treeLeftOut("Gone", true), treeLayer("B", true)});
    clippedGone->buildTree();
    ASSERT_EQ(clippedGone->doc->layers.size(), 2u);
    EXPECT_TRUE(clippedGone->doc->layers[1]->clip);
}

TEST(PsdTree, DamagedAndTooLargeLayersAreLeftOutByName) {
    PsdRec damaged = treeLayer("Bad");
    damaged.right = damaged.bottom = 2;
    // The channel entry asks for data that the empty reader cannot supply, which makes the layer
    // damaged.
    damaged.ch = {{0, 100, 10}};
    PsdRec huge = treeLayer("Huge");
    // The size is what rules this one out: its channel entry is all zeros and asks for no data.
    // Each failure costs one layer and one warning by name, and building goes on to the next
    // record.
    huge.right = huge.bottom = 40'000;
    huge.ch = {{0, 0, 0}};
    auto loader = treeLoader({damaged, huge, treeLayer("Fine")});
    loader->buildTree();
    EXPECT_EQ(treeNames(loader->doc->layers), (std::vector<std::string>{"Fine"}));
    EXPECT_EQ(loader->warn, (std::vector<std::string>{"Layer 'Bad' is damaged and was left out.",
                                                      "Layer 'Huge' is too large to open and was left out."}));
    EXPECT_TRUE(loader->lost);
}

TEST(PsdTree, GroupBlendComesFromTheSectionKey) {
    struct Case {
        std::optional<std::string> section;
        std::string key;
        BlendMode want;
    };
    // A section key, when present, decides alone, even when it is unknown: "zzzz" gives pass
    // through and not the record's "norm". Without one the record's own blend key is used, and an
    // unknown key there also falls back to pass through. Neither fallback is warned about.
    const Case cases[] = {
        {"pass", "norm", BlendMode::passThrough},
        {"zzzz", "norm", BlendMode::passThrough},
        {"mul ", "norm", BlendMode::multiply},
        {std::nullopt, "mul ", BlendMode::multiply},
        {std::nullopt, "what", BlendMode::passThrough},
    };
    for (const Case& c : cases) {
        PsdRec folder = treeSection(1, "G");
        folder.sectionBlend = c.section;
        folder.blendKey = c.key;
        auto loader = treeLoader({treeSection(3), folder});
        loader->buildTree();
        ASSERT_EQ(loader->doc->layers.size(), 1u);
        EXPECT_EQ(loader->doc->layers[0]->blend, c.want) << c.key;
        EXPECT_TRUE(loader->warn.empty());
    }
}

TEST(PsdTree, CommonSettingsOfARecord) {
    PsdRec a = treeLayer("A", true);
    // This flag bit marks the layer as hidden. B leaves its flags at the default and must come out
    // visible.
    a.flags = 2;
    a.opacity = 51;
    auto loader = treeLoader({a, treeLayer("B")});
    loader->buildTree();
    const auto& layers = loader->doc->layers;
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0]->name, "A");
    EXPECT_FALSE(layers[0]->visible);
    // Opacity is stored as a byte and becomes a fraction of 255, so 51 gives 0.2.
    EXPECT_DOUBLE_EQ(layers[0]->opacity, 51 / 255.0);
    // A is the lowest layer and has nothing to clip to, yet the setting is kept as read. Only a
    // base that was left out takes the clipping away.
    EXPECT_TRUE(layers[0]->clip);
    EXPECT_TRUE(layers[1]->visible);
    // Ids have to be distinct within the document, and 0 is not a valid one.
    EXPECT_NE(layers[0]->id, 0);
    EXPECT_NE(layers[0]->id, layers[1]->id);
}

TEST(PsdTree, FillOpacityGoesToFillOnLayersAndIntoOpacityOnGroups) {
    PsdRec layer = treeLayer("A");
    // The byte is a fraction of 255, so 128 gives about 0.502. The same value is put on a layer
    // and on its group to show that it ends up in different fields.
    layer.blocks["iOpa"] = {128};
    PsdRec folder = treeSection(1, "G");
    folder.blocks["iOpa"] = {128};
    PsdRec full = treeLayer("F");
    full.opacity = 200;
    full.blocks["iOpa"] = {255};
    auto loader = treeLoader({treeSection(3), layer, folder, full});
    loader->buildTree();
    ASSERT_EQ(loader->doc->layers.size(), 2u);
    // The group is the first top-level entry, with A inside it, and F comes second. A group's fill
    // stays at 1 and its opacity takes the value instead.
    const auto& g = loader->doc->layers[0];
    EXPECT_DOUBLE_EQ(g->opacity, 128 / 255.0);
    EXPECT_DOUBLE_EQ(g->fill, 1);
    const auto& a = treeGroup(g)->children.at(0);
    EXPECT_DOUBLE_EQ(a->fill, 128 / 255.0);
    EXPECT_DOUBLE_EQ(a->opacity, 1);
    // A fill of 255 is exactly 1 and leaves the layer's opacity at 200/255, about 0.784: on a
    // layer the two stay separate.
    EXPECT_DOUBLE_EQ(loader->doc->layers[1]->fill, 1);
    EXPECT_DOUBLE_EQ(loader->doc->layers[1]->opacity, 200 / 255.0);
}

TEST(PsdTree, LocksFromTheLockBlockAndTheFlags) {
    struct Case {
        std::vector<uint8_t> lspf;
        int flags;
        bool alpha, pixels, move;
    };
    // The top bit of the first byte sets all three locks. In the last byte, 4 locks movement and 3
    // locks transparency and pixels together. Flag bit 1 locks transparency on its own, whether
    // the block is all zeros or absent. The three-byte block is too short and is ignored: had its
    // 7 counted, 4 + 3 would have set every lock.
    const Case cases[] = {
        {{0x80, 0, 0, 0}, 0, true, true, true},
        {{0, 0, 0, 4}, 0, false, false, true},
        {{0, 0, 0, 3}, 0, true, true, false},
        {{0, 0, 0, 0}, 1, true, false, false},
        {{}, 1, true, false, false},
        {{0, 0, 7}, 0, false, false, false},
    };
    for (const Case& c : cases) {
        PsdRec r = treeLayer("A");
        r.flags = c.flags;
        // An empty list stands for a record without the block, not for a block of no bytes.
        if (!c.lspf.empty()) r.blocks["lspf"] = c.lspf;
        auto loader = treeLoader({r});
        loader->buildTree();
        const auto& l = loader->doc->layers.at(0);
        EXPECT_EQ(l->lockAlpha, c.alpha);
        EXPECT_EQ(l->lockPixels, c.pixels);
        EXPECT_EQ(l->lockMove, c.move);
    }
}

TEST(PsdTree, BlendIfRanges) {
    BlendRanges::Bytes32 open = BlendRanges::open();
    BlendRanges::Bytes32 reversed = open;
    // Grey of this layer: black 200 ... 10 out of order.
    reversed[0] = 200;
    reversed[1] = 10;

    PsdRec openRec = treeLayer("Open");
    openRec.ranges = open;
    PsdRec set = treeLayer("Set");
    set.ranges = reversed;
    auto rgb = treeLoader({openRec, set});
    rgb->buildTree();
    // Ranges that restrict nothing are stored as no settings at all, so null means fully open.
    EXPECT_EQ(rgb->doc->layers.at(0)->blendIf, nullptr);
    ASSERT_NE(rgb->doc->layers.at(1)->blendIf, nullptr);
    // The reversed pair must come out in order. The checks ask only for rising limits, not for
    // particular values, and the result must still restrict something.
    BlendRanges::Range grey = rgb->doc->layers.at(1)->blendIf->range(0, false);
    EXPECT_LE(grey.b0, grey.b1);
    EXPECT_LE(grey.b1, grey.w0);
    EXPECT_FALSE(rgb->doc->layers.at(1)->blendIf->isOpen());
    EXPECT_TRUE(rgb->warn.empty());

    // Modes 4 and 9 are CMYK and Lab. Their ranges describe channels the RGB document does not
    // have, so the settings are dropped with a warning while the layer itself is kept.
    for (int64_t mode : {4, 9}) {
        auto other = treeLoader({set});
        other->mode = mode;
        other->buildTree();
        EXPECT_EQ(other->doc->layers.at(0)->blendIf, nullptr);
        std::string name = mode == 4 ? "CMYK" : "Lab";
        EXPECT_EQ(other->warn, (std::vector<std::string>{"Layer 'Set' has Blend If settings for " + name +
                                                         " channels, which were left out."}));
        EXPECT_TRUE(other->lost);
    }
}

TEST(PsdTree, TargetRecordBecomesTheActiveLayer) {
    auto atLayer = treeLoader({treeSection(3), treeLayer("A"), treeSection(1, "G")});
    // The target counts records, dividers and folders included, not finished layers: index 1 is A
    // although A is the first child of its group.
    atLayer->target = 1;
    atLayer->buildTree();
    ASSERT_NE(atLayer->doc->active, nullptr);
    EXPECT_EQ(atLayer->doc->active->name, "A");

    auto atDivider = treeLoader({treeSection(3), treeLayer("A"), treeSection(1, "G")});
    // A divider makes no layer, so there is nothing to activate.
    atDivider->target = 0;
    atDivider->buildTree();
    EXPECT_EQ(atDivider->doc->active, nullptr);

    auto beyond = treeLoader({treeLayer("A")});
    // One past the last record: with a single record only index 0 is valid, and an index out of
    // range leaves no active layer.
    beyond->target = 1;
    beyond->buildTree();
    EXPECT_EQ(beyond->doc->active, nullptr);
}

TEST(PsdTree, LinkGroupsLinkLayersThatShareANumber) {
    auto loader = treeLoader({treeLayer("A"), treeLayer("B"), treeLayer("C"), treeLayer("D")});
    // One number per record, in the same order. The two records with 5 are linked. The 7 occurs
    // once and becomes 0, since a link needs a partner, and 0 itself means unlinked.
    loader->linkGroups = std::vector<int64_t>{5, 5, 7, 0};
    loader->buildTree();
    const auto& l = loader->doc->layers;
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0]->link, 5);
    EXPECT_EQ(l[1]->link, 5);
    EXPECT_EQ(l[2]->link, 0);
    EXPECT_EQ(l[3]->link, 0);

    auto mismatched = treeLoader({treeLayer("A"), treeLayer("B")});
    // Three numbers for two records cannot be matched up, so the whole list is ignored, even
    // though the first two would have linked A and B.
    mismatched->linkGroups = std::vector<int64_t>{5, 5, 5};
    mismatched->buildTree();
    EXPECT_EQ(mismatched->doc->layers.at(0)->link, 0);
    EXPECT_EQ(mismatched->doc->layers.at(1)->link, 0);
}

TEST(PsdTree, LayerSectionOfAFileBecomesItsTree) {
    psdtest::PsdFile file;
    file.layers = {psdtest::PsdLayerSpec::solid("Back", 0, 0, 4, 4, {10, 20, 30}),
                   psdtest::PsdLayerSpec::divider(3),
                   psdtest::PsdLayerSpec::solid("Dot", 1, 2, 1, 1, {255, 0, 0}, 128),
                   psdtest::PsdLayerSpec::divider(2, "Group", "mul ")};
    const std::vector<uint8_t> bytes = file.build();
    // No colour mode data and no resources: the section's length sits at 34.
    PsdReader reader(bytes);
    // The header takes 26 bytes, and the empty colour mode data and resources add a four-byte
    // length each: 26 + 4 + 4 = 34.
    reader.pos = 34;
    // The length must be read in a statement of its own before the end is worked out, because the
    // section's end counts from the position after the length field.
    int64_t length = reader.u32();
    PsdLayers layers;
    PsdWarnings warnings;
    Psd::layerSection(reader, reader.pos + length, false, layers, warnings);

    // Filled by hand as in treeLoader, but with a reader over the real file bytes, so pixel values
    // can be checked as well.
    PsdLoader loader{PsdReader(bytes)};
    loader.doc = std::make_shared<Document>(4, 4);
    loader.mode = 3;
    loader.depth = 8;
    loader.w = loader.h = 4;
    loader.recs = layers.recs;
    // Record 2 is Dot, after Back at 0 and the divider at 1.
    loader.target = 2;
    loader.buildTree();

    const auto& top = loader.doc->layers;
    ASSERT_EQ(treeNames(top), (std::vector<std::string>{"Back", "Group"}));
    // Pixels are alpha, red, green, blue from the top byte down, so the colour 10, 20, 30 reads as
    // 0A 14 1E behind a full alpha.
    EXPECT_EQ(top[0]->as<RasterLayer>()->pixels->get(3, 3), 0xFF0A141Eu);
    GroupLayer* g = treeGroup(top[1]);
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->expanded);
    EXPECT_EQ(g->blend, BlendMode::multiply);
    ASSERT_EQ(treeNames(g->children), (std::vector<std::string>{"Dot"}));
    const Tiles& dot = *g->children[0]->as<RasterLayer>()->pixels;
    // The layer's alpha of 128 is 0x80, and red stays at FF: the colour is not multiplied by the
    // alpha.
    EXPECT_EQ(dot.get(1, 2), 0x80FF0000u);
    EXPECT_EQ(dot.bounds(), RectI(1, 2, 1, 1));
    EXPECT_EQ(loader.doc->active, g->children[0]);
    EXPECT_TRUE(loader.warn.empty());
    EXPECT_FALSE(loader.lost);
}

TEST(PsdTree, ADividerCutShortIsLeftOutAsDamagedNotDrawnBlack) {
    // The divider spans the canvas with empty colour planes and no
    // transparency: read as a layer it would be an opaque black sheet.
    psdtest::PsdFile file;
    psdtest::PsdLayerSpec cut = psdtest::PsdLayerSpec::divider(3);
    cut.bottom = cut.right = 4;
    cut.channels = {{0, {0, 0}}, {1, {0, 0}}, {2, {0, 0}}};
    // Two bytes are too few for the four-byte section type, so the record can no longer be told to
    // be a divider.
    cut.blocks = {{"lsct", {0, 0}}};
    file.layers = {psdtest::PsdLayerSpec::solid("Paper", 0, 0, 4, 4, {255, 255, 255}), cut,
                   psdtest::PsdLayerSpec::solid("Ink", 1, 1, 1, 1, {200, 10, 30}),
                   psdtest::PsdLayerSpec::divider(1, "Sketch")};
    Psd::Said said;
    std::shared_ptr<Document> doc = Psd::load(file.build(), said);
    ASSERT_TRUE(doc);
    // With the divider gone, Sketch has nothing to close and becomes an empty group above Ink,
    // while Ink stays at the top level.
    EXPECT_EQ(treeNames(doc->layers), (std::vector<std::string>{"Paper", "Ink", "Sketch"}));
    // This pixel lies outside Ink, so a black sheet above Paper would show here. White means that
    // none was made.
    EXPECT_EQ(doc->flatten()->operator()(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(doc->flatten()->operator()(1, 1), 0xFFC80A1Eu);
    EXPECT_EQ(said.warnings, std::vector<std::string>{"Layer '</Layer group>' is damaged and was left out."});
    // Damaged, so a plain Save asks for a new name.
    EXPECT_TRUE(doc->lostOnOpening);
}

TEST(PsdTree, AnArtboardOpensWithItsBackgroundCutToItsBoard) {
    // An 8 x 6 picture; the board covers (2, 1)-(6, 5); its one layer is red
    // over the left half of the canvas. Probes: red inside the board, the
    // background inside the board, red outside the board, nothing outside.
    const struct {
        // Types 1, 2 and 3 are white, black and transparent, and type 4 uses the colour stored by
        // treeBoard.
        int32_t type;
        uint32_t back;
    } cases[] = {{1, 0xFFFFFFFFu}, {2, 0xFF000000u}, {3, 0}, {4, 0xFF0A141Eu}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        psdtest::PsdFile file;
        file.width = 8;
        file.height = 6;
        psdtest::PsdLayerSpec folder = psdtest::PsdLayerSpec::divider(1, "Board");
        folder.blocks.push_back({"artb", treeBoard(2, 1, 6, 5, c.type)});
        file.layers = {psdtest::PsdLayerSpec::divider(3), psdtest::PsdLayerSpec::solid("Red", 0, 0, 4, 6, {255, 0, 0}),
                       folder};
        Psd::Said said;
        std::shared_ptr<Document> doc = Psd::load(file.build(), said);
        ASSERT_TRUE(doc);
        EXPECT_TRUE(said.warnings.empty());
        ASSERT_EQ(doc->layers.size(), 1u);
        GroupLayer* board = treeGroup(doc->layers[0]);
        ASSERT_NE(board, nullptr);
        ASSERT_TRUE(board->frame);
        EXPECT_TRUE(board->frame->artboard);
        // The box is a corner with a size, not two corners: 6 - 2 and 5 - 1 give 4 by 4.
        EXPECT_EQ(board->frame->box(), RectI(2, 1, 4, 4));
        EXPECT_EQ(board->frame->back, c.back);
        // A transparent background, stored as 0, adds no layer. Any other colour becomes a layer
        // at the bottom of the group, under Red.
        EXPECT_EQ(treeNames(board->children), c.back ? (std::vector<std::string>{"Background", "Red"})
                                                     : (std::vector<std::string>{"Red"}));
        const std::shared_ptr<Bitmap32> flat = doc->flatten();
        // The board spans x from 2 to 5 and Red covers x from 0 to 3. So x = 3 is red, x = 5 shows
        // the background, x = 1 is red cut away by the board's edge, and (7, 0) lies outside both.
        EXPECT_EQ((*flat)(3, 2), 0xFFFF0000u);
        EXPECT_EQ((*flat)(5, 2), c.back);
        EXPECT_EQ((*flat)(1, 2), 0u);
        EXPECT_EQ((*flat)(7, 0), 0u);
        EXPECT_FALSE(doc->lostOnOpening);
    }
}

TEST(PsdTree, AnArtboardThatCannotBeReadIsNamed) {
    // The first block is shorter than the four-byte version. The second has a complete version of
    // 16 and then a single byte where the descriptor should start. The empty board has its left
    // and right edges both at 5, so it is 4 high but has no width. The last one's right edge of
    // 1e12 is far above what a 32-bit coordinate can hold.
    const struct {
        const char* what;
        std::vector<uint8_t> block;
    } cases[] = {
        {"too short for its version", {0, 0}},
        {"a damaged descriptor", {0, 0, 0, 16, 1}},
        {"no board", [] {
             psdtest::PsdBytes b;
             b.u32(16).raw(psdtest::DescBuilder().whole("artboardBackgroundType", 1).bytes());
             return b.b;
         }()},
        {"an empty board", treeBoard(5, 5, 5, 9, 1)},
        {"a board beyond every picture", treeBoard(0, 0, 1e12, 10, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PsdRec folder = treeSection(1, "Board");
        folder.blocks["artb"] = c.block;
        auto loader = treeLoader({treeSection(3), treeLayer("A"), folder});
        loader->buildTree();
        ASSERT_EQ(loader->doc->layers.size(), 1u);
        GroupLayer* g = treeGroup(loader->doc->layers[0]);
        ASSERT_NE(g, nullptr);
        // Only the board is given up: the group keeps its name and its layer, and no Background
        // layer is added.
        EXPECT_FALSE(g->frame);
        EXPECT_EQ(treeNames(g->children), std::vector<std::string>{"A"});
        EXPECT_EQ(loader->warn, std::vector<std::string>{"The artboard of group 'Board' could not be read; the group "
                                                         "was opened as an ordinary group."});
        EXPECT_TRUE(loader->lost);
    }
}

TEST(PsdTree, ChannelRestrictionsAndKnockoutsAreNamed) {
    const std::string restricted =
        "blends only some of its colour channels; it was opened blending all of them, so it may look different.";
    const std::string knocked = "knocks out the layers below it, which this program does not do; it was opened "
                                "without the knockout, so it may look different.";
    // A restriction block lists channel numbers of four bytes each, so 0, 0, 0, 2 names blue and
    // an empty block names none. Four zero bytes name channel 0, which is why the last case does
    // warn. For a knockout the first byte decides: 0 is none, 1 shallow, 2 deep. When both apply,
    // the restriction is reported first.
    const struct {
        const char* what;
        bool group;
        std::map<std::string, std::vector<uint8_t>> blocks;
        std::vector<std::string> warnings;
    } cases[] = {
        {"blue left out", false, {{"brst", {0, 0, 0, 2}}}, {"Layer 'L' " + restricted}},
        {"no channel left out", false, {{"brst", {}}}, {}},
        {"shallow knockout", false, {{"knko", {1, 0, 0, 0}}}, {"Layer 'L' " + knocked}},
        {"deep knockout of a group", true, {{"knko", {2, 0, 0, 0}}}, {"Layer 'L' " + knocked}},
        {"no knockout", false, {{"knko", {0, 0, 0, 0}}}, {}},
        {"both", false, {{"knko", {1, 0, 0, 0}}, {"brst", {0, 0, 0, 0}}}, {"Layer 'L' " + restricted, "Layer 'L' " + knocked}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PsdRec rec = c.group ? treeSection(1, "L") : treeLayer("L");
        // Replaces the whole block map. The group case still works because the section type is a
        // field of the record and not one of its blocks.
        rec.blocks = c.blocks;
        // A folder record needs a divider before it to form a regular group, while a plain layer
        // stands alone; both give one top-level entry.
        auto loader = c.group ? treeLoader({treeSection(3), rec}) : treeLoader({rec});
        loader->buildTree();
        ASSERT_EQ(loader->doc->layers.size(), 1u);
        EXPECT_EQ(loader->warn, c.warnings);
        EXPECT_EQ(loader->lost, !c.warnings.empty());
    }
}

TEST(PsdTree, ABoardFarBeyondTheCanvasBuildsOnlyWhatShows) {
    PsdRec folder = treeSection(1, "Board");
    // The board is 16 million pixels on each side, about 2.56e14 in all, so filling it completely
    // is out of the question. Its background may cover only the 4 x 4 canvas.
    folder.blocks["artb"] = treeBoard(-8e6, -8e6, 8e6, 8e6, 2);
    auto loader = treeLoader({treeSection(3), treeLayer("A"), folder});
    int64_t charged = 0;
    // Adds up what the builder reports as its cost; it must be in place before buildTree runs. The
    // total has to be above 0, to show that the work is counted, and below 16,777,216, which a
    // cost in proportion to the board's area would far exceed.
    loader->charge = [&charged](int64_t n) { charged += n; };
    loader->buildTree();
    ASSERT_EQ(loader->doc->layers.size(), 1u);
    GroupLayer* g = treeGroup(loader->doc->layers[0]);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->frame);
    // The frame keeps the full board as read; only the pixels made for it are limited to the
    // canvas.
    EXPECT_EQ(g->frame->box(), RectI(-8'000'000, -8'000'000, 16'000'000, 16'000'000));
    ASSERT_EQ(treeNames(g->children), (std::vector<std::string>{"Background", "A"}));
    EXPECT_EQ(g->children[0]->as<RasterLayer>()->pixels->bounds(), RectI(0, 0, 4, 4));
    EXPECT_EQ(g->children[0]->as<RasterLayer>()->pixels->get(3, 3), 0xFF000000u);
    ASSERT_TRUE(g->mask);
    // The canvas lies wholly inside the board, so the mask that cuts the group to its board is
    // fully open even at the far corner.
    EXPECT_EQ(g->mask->get(3, 3), 0xFFFFFFFFu);
    EXPECT_GT(charged, 0);
    EXPECT_LT(charged, int64_t(1) << 24);
}
