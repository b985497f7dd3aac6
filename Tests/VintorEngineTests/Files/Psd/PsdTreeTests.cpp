#include "PsdFile.hpp"

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Files/Psd/PsdRecords.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Blend.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vintor;

namespace {

// A loader over no bytes with an empty 4 x 4 RGB document.
std::unique_ptr<PsdLoader> treeLoader(std::vector<PsdRec> recs) {
    auto loader = std::make_unique<PsdLoader>(PsdReader(std::vector<uint8_t>{}));
    loader->doc = std::make_shared<Document>(4, 4);
    loader->mode = 3;
    loader->depth = 8;
    loader->w = 4;
    loader->h = 4;
    loader->recs = std::move(recs);
    return loader;
}

PsdRec treeLayer(std::string name, bool clip = false) {
    PsdRec r;
    r.name = std::move(name);
    r.clip = clip;
    return r;
}

PsdRec treeSection(int64_t type, std::string name = "</Layer group>") {
    PsdRec r;
    r.name = std::move(name);
    r.section = type;
    if (type != 3) r.sectionBlend = "pass";
    return r;
}

// A record the layer builder leaves out (a gradient fill).
PsdRec treeLeftOut(std::string name, bool clip = false) {
    PsdRec r = treeLayer(std::move(name), clip);
    r.blocks["GdFl"] = {};
    return r;
}

std::vector<std::string> treeNames(const std::vector<std::shared_ptr<Layer>>& layers) {
    std::vector<std::string> out;
    for (const auto& l : layers) out.push_back(l->name);
    return out;
}

GroupLayer* treeGroup(const std::shared_ptr<Layer>& layer) { return layer ? layer->as<GroupLayer>() : nullptr; }


} // namespace

TEST(PsdTree, DividerLayersFolderMakeOneGroupHoldingTheLayersInOrder) {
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
    for (int i = 0; i < 101; ++i) recs.push_back(treeSection(3));
    recs.push_back(treeLayer("L"));
    for (int i = 101; i >= 1; --i) recs.push_back(treeSection(1, "G" + std::to_string(i)));
    auto loader = treeLoader(std::move(recs));
    loader->buildTree();

    ASSERT_EQ(loader->doc->layers.size(), 1u);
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
    damaged.ch = {{0, 100, 10}};
    PsdRec huge = treeLayer("Huge");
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
    a.flags = 2;
    a.opacity = 51;
    auto loader = treeLoader({a, treeLayer("B")});
    loader->buildTree();
    const auto& layers = loader->doc->layers;
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0]->name, "A");
    EXPECT_FALSE(layers[0]->visible);
    EXPECT_DOUBLE_EQ(layers[0]->opacity, 51 / 255.0);
    EXPECT_TRUE(layers[0]->clip);
    EXPECT_TRUE(layers[1]->visible);
    EXPECT_NE(layers[0]->id, 0);
    EXPECT_NE(layers[0]->id, layers[1]->id);
}

TEST(PsdTree, FillOpacityGoesToFillOnLayersAndIntoOpacityOnGroups) {
    PsdRec layer = treeLayer("A");
    layer.blocks["iOpa"] = {128};
    PsdRec folder = treeSection(1, "G");
    folder.blocks["iOpa"] = {128};
    PsdRec full = treeLayer("F");
    full.opacity = 200;
    full.blocks["iOpa"] = {255};
    auto loader = treeLoader({treeSection(3), layer, folder, full});
    loader->buildTree();
    ASSERT_EQ(loader->doc->layers.size(), 2u);
    const auto& g = loader->doc->layers[0];
    EXPECT_DOUBLE_EQ(g->opacity, 128 / 255.0);
    EXPECT_DOUBLE_EQ(g->fill, 1);
    const auto& a = treeGroup(g)->children.at(0);
    EXPECT_DOUBLE_EQ(a->fill, 128 / 255.0);
    EXPECT_DOUBLE_EQ(a->opacity, 1);
    EXPECT_DOUBLE_EQ(loader->doc->layers[1]->fill, 1);
    EXPECT_DOUBLE_EQ(loader->doc->layers[1]->opacity, 200 / 255.0);
}

TEST(PsdTree, LocksFromTheLockBlockAndTheFlags) {
    struct Case {
        std::vector<uint8_t> lspf;
        int flags;
        bool alpha, pixels, move;
    };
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
    EXPECT_EQ(rgb->doc->layers.at(0)->blendIf, nullptr);
    ASSERT_NE(rgb->doc->layers.at(1)->blendIf, nullptr);
    BlendRanges::Range grey = rgb->doc->layers.at(1)->blendIf->range(0, false);
    EXPECT_LE(grey.b0, grey.b1);
    EXPECT_LE(grey.b1, grey.w0);
    EXPECT_FALSE(rgb->doc->layers.at(1)->blendIf->isOpen());
    EXPECT_TRUE(rgb->warn.empty());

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
    atLayer->target = 1;
    atLayer->buildTree();
    ASSERT_NE(atLayer->doc->active, nullptr);
    EXPECT_EQ(atLayer->doc->active->name, "A");

    auto atDivider = treeLoader({treeSection(3), treeLayer("A"), treeSection(1, "G")});
    atDivider->target = 0;
    atDivider->buildTree();
    EXPECT_EQ(atDivider->doc->active, nullptr);

    auto beyond = treeLoader({treeLayer("A")});
    beyond->target = 1;
    beyond->buildTree();
    EXPECT_EQ(beyond->doc->active, nullptr);
}

TEST(PsdTree, LinkGroupsLinkLayersThatShareANumber) {
    auto loader = treeLoader({treeLayer("A"), treeLayer("B"), treeLayer("C"), treeLayer("D")});
    loader->linkGroups = std::vector<int64_t>{5, 5, 7, 0};
    loader->buildTree();
    const auto& l = loader->doc->layers;
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0]->link, 5);
    EXPECT_EQ(l[1]->link, 5);
    EXPECT_EQ(l[2]->link, 0);
    EXPECT_EQ(l[3]->link, 0);

    auto mismatched = treeLoader({treeLayer("A"), treeLayer("B")});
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
    reader.pos = 34;
    int64_t length = reader.u32();
    PsdLayers layers;
    PsdWarnings warnings;
    Psd::layerSection(reader, reader.pos + length, false, layers, warnings);

    PsdLoader loader{PsdReader(bytes)};
    loader.doc = std::make_shared<Document>(4, 4);
    loader.mode = 3;
    loader.depth = 8;
    loader.w = loader.h = 4;
    loader.recs = layers.recs;
    loader.target = 2;
    loader.buildTree();

    const auto& top = loader.doc->layers;
    ASSERT_EQ(treeNames(top), (std::vector<std::string>{"Back", "Group"}));
    EXPECT_EQ(top[0]->as<RasterLayer>()->pixels->get(3, 3), 0xFF0A141Eu);
    GroupLayer* g = treeGroup(top[1]);
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->expanded);
    EXPECT_EQ(g->blend, BlendMode::multiply);
    ASSERT_EQ(treeNames(g->children), (std::vector<std::string>{"Dot"}));
    const Tiles& dot = *g->children[0]->as<RasterLayer>()->pixels;
    EXPECT_EQ(dot.get(1, 2), 0x80FF0000u);
    EXPECT_EQ(dot.bounds(), RectI(1, 2, 1, 1));
    EXPECT_EQ(loader.doc->active, g->children[0]);
    EXPECT_TRUE(loader.warn.empty());
    EXPECT_FALSE(loader.lost);
}
