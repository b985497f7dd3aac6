/*
 * Builds Photoshop files in memory, loads them and checks the resulting document: its layers,
 * masks, effects, embedded picture, text, warnings and the mark for lost content. Most tests start
 * from one content file that holds many kinds of layer, which contentLayers then looks up by name.
 * One test carries the document on through a native save and load and compares both ends. The last
 * two build their own files, to check the order of layers and warnings, and reading in a fresh
 * process.
 */
#include "PsdBlocks.hpp"
#include "PsdFile.hpp"
#include "TempFolder.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace vintor;
using psdtest::FileBytes;
using psdtest::PsdFile;

namespace {

// The coordinates in the tests below are written for this size; (12, 3), for example, is in the
// top-right quarter only while the side is 16.
constexpr int32_t contentSide = 16;

// The layers of the content file by kind, found by name.
struct ContentLayers {
    std::shared_ptr<GroupLayer> group;
    std::shared_ptr<RasterLayer> paper, masked, shape, styled;
    std::shared_ptr<AdjustmentLayer> levels;
    std::shared_ptr<SmartObjectLayer> placed, copy;
    std::shared_ptr<TextLayer> title;
};

// Looks through each top layer and everything below it and takes the first match, so names in the
// test file must be unique. A missing name is recorded as a failure but the search carries on with
// a null pointer, so a test should assert the pointers before following them.
ContentLayers contentLayers(const Document& doc) {
    ContentLayers out;
    auto find = [&doc](const std::string& name) {
        for (const LayerPtr& top : doc.layers)
            for (const LayerPtr& l : subtree(top))
                if (l->name == name) return l;
        // ASSERT macros cannot be used here, because they return nothing and this lambda must
        // return a layer.
        ADD_FAILURE() << "no layer " << name;
        return LayerPtr();
    };
    out.group = as<GroupLayer>(find("Group"));
    out.paper = as<RasterLayer>(find("Paper"));
    out.masked = as<RasterLayer>(find("Masked"));
    out.shape = as<RasterLayer>(find("Shape"));
    out.styled = as<RasterLayer>(find("Styled"));
    out.levels = as<AdjustmentLayer>(find("Levels"));
    out.placed = as<SmartObjectLayer>(find("Placed"));
    out.copy = as<SmartObjectLayer>(find("Placed copy"));
    out.title = as<TextLayer>(find("Title"));
    return out;
}

// The layer must have a mask, which callers assert first. Only the low byte is the mask value,
// from 0 (hidden) to 255 (shown).
int contentMaskAt(const Layer& layer, int64_t x, int64_t y) { return int(layer.mask->get(x, y) & 255); }

std::shared_ptr<Document> contentRead(const PsdFile& file, Psd::Said& said) {
    return Psd::load(file.build(), said);
}

using PsdContent = testfiles::TempFolderTest;

} // namespace

TEST_F(PsdContent, EveryKindOfLayerReadsFromOneFile) {
    Psd::Said said;
    const PsdFile file = psdtest::contentFile(contentSide);
    std::shared_ptr<Document> doc = contentRead(file, said);
    ASSERT_TRUE(doc);
    const ContentLayers l = contentLayers(*doc);
    ASSERT_TRUE(l.group && l.paper && l.masked && l.shape && l.styled && l.levels && l.placed && l.copy && l.title);

    ASSERT_EQ(l.group->children.size(), 2u);
    // Compares pointers, so the group must hold the very layers found by name, with the masked one
    // first.
    EXPECT_EQ(l.group->children[0], l.masked);
    EXPECT_EQ(l.group->children[1], l.shape);
    EXPECT_EQ(l.paper->kind(), LayerKind::raster);
    EXPECT_EQ(l.masked->kind(), LayerKind::raster);
    EXPECT_EQ(l.shape->kind(), LayerKind::raster);

    // The user mask shows the left half of the red layer; outside it the default hides.
    ASSERT_TRUE(l.masked->mask);
    EXPECT_EQ(contentMaskAt(*l.masked, 1, 1), 255);
    EXPECT_EQ(contentMaskAt(*l.masked, 3, 7), 255);
    EXPECT_EQ(contentMaskAt(*l.masked, 5, 1), 0);
    EXPECT_EQ(contentMaskAt(*l.masked, 12, 12), 0);
    EXPECT_EQ(l.masked->pixels->get(1, 1), 0xFFDC2828u);

    // The shape is its colour everywhere, shown through its outline over the top-right quarter.
    ASSERT_TRUE(l.shape->mask);
    // This point lies outside the outline, where the mask hides it, yet it still has the fill
    // colour: the outline goes into the mask and does not cut the pixels.
    EXPECT_EQ(l.shape->pixels->get(2, 12), 0xFF2850DCu);
    EXPECT_EQ(contentMaskAt(*l.shape, 12, 3), 255);
    EXPECT_EQ(contentMaskAt(*l.shape, 3, 3), 0);
    EXPECT_EQ(contentMaskAt(*l.shape, 12, 12), 0);

    ASSERT_TRUE(l.levels->adjust);
    EXPECT_EQ(l.levels->adjust->kind, "levels");

    ASSERT_TRUE(l.styled->effects);
    ASSERT_TRUE(l.styled->effects->dropShadow);
    ASSERT_TRUE(l.styled->effects->stroke);
    EXPECT_EQ(l.styled->effects->dropShadow->distance, 6);
    EXPECT_EQ(l.styled->effects->stroke->color, 0xFFFFDC00u);
    // Effects that the file does not describe must stay unset, not appear with default settings.
    EXPECT_FALSE(l.styled->effects->innerShadow || l.styled->effects->outerGlow || l.styled->effects->innerGlow ||
                 l.styled->effects->colorOverlay);

    // Both placed layers share the one embedded picture, which decodes.
    ASSERT_TRUE(l.placed->source);
    // Compares the pointers, not the contents: two equal copies of the picture would fail here.
    EXPECT_EQ(l.placed->source, l.copy->source);
    EXPECT_EQ(l.placed->source->id, "src");
    EXPECT_EQ(l.placed->source->fileName, "dot.png");
    // The corners run clockwise from the top left as x, y pairs. The 2 x 2 picture therefore fills
    // a 4 x 4 square from (8, 8) to (12, 12), twice its own size.
    EXPECT_EQ(l.placed->corners, (Corners{8, 8, 12, 8, 12, 12, 8, 12}));
    std::shared_ptr<Bitmap32> picture = l.placed->source->pictureNow();
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->w, 2);
    ASSERT_EQ(picture->h, 2);
    EXPECT_EQ((*picture)(0, 0), 0xFFFF0000u);
    EXPECT_EQ((*picture)(1, 0), 0xFF00FF00u);
    EXPECT_EQ((*picture)(0, 1), 0xFF0000FFu);
    // Only the alpha of the half-transparent pixel is checked; its colour is left open.
    EXPECT_EQ((*picture)(1, 1) >> 24, 0x80u);
    ASSERT_EQ(l.placed->photoshop.size(), 1u);
    EXPECT_EQ(l.placed->photoshop[0].key, "SoLd");

    ASSERT_TRUE(l.title->text && l.title->photoshop && l.title->photoshopRead);
    // The words are held twice, in the layer's own text and in the record of what was read from
    // Photoshop, and after loading the two must agree.
    EXPECT_EQ(l.title->text->text, "Hello world");
    EXPECT_EQ(l.title->photoshopRead->text, "Hello world");

    // Only the shape's outline is worth a word, and it is what makes the file lost.
    EXPECT_EQ(said.warnings, (std::vector<std::string>{"Shape layer 'Shape' was opened as pixels with a mask for its "
                                                       "outline: the outline can no longer be edited as a path."}));
    EXPECT_TRUE(doc->lostOnOpening);
}

// Ties the two reports together: a document is marked as lost exactly when there is a warning. The
// first row matters most, since it shows that a file read in full gets neither.
TEST_F(PsdContent, LostOnlyWhenSomethingIsLeftOut) {
    struct Case {
        const char* name;
        bool withShape;
        bool withSelectiveColour;
        bool lost;
    };
    const Case cases[] = {
        {"everything read", false, false, false},
        {"a shape's outline becomes a mask", true, false, true},
        {"an adjustment left out", false, true, true},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because the lines below remove and add layers.
        PsdFile file = psdtest::contentFile(contentSide);
        std::erase_if(file.layers, [&c](const psdtest::PsdLayerSpec& s) { return !c.withShape && s.name == "Shape"; });
        if (c.withSelectiveColour)
            file.layers.push_back(psdtest::blankLayer("Selective", {{"selc", FileBytes{0, 1, 0, 0}}}));
        Psd::Said said;
        std::shared_ptr<Document> doc = contentRead(file, said);
        ASSERT_TRUE(doc) << c.name;
        EXPECT_EQ(bool(doc->lostOnOpening), c.lost) << c.name;
        EXPECT_EQ(said.warnings.empty(), !c.lost) << c.name;
    }
}

// Reads the Photoshop file, saves it in the native format, loads that and compares it with the
// first document, which stays in memory as the reference.
TEST_F(PsdContent, NativeSaveKeepsEveryStoredBlock) {
    Psd::Said said;
    std::shared_ptr<Document> doc = contentRead(psdtest::contentFile(contentSide), said);
    ASSERT_TRUE(doc);
    const ContentLayers was = contentLayers(*doc);
    const auto path = dir / "content.vcpic";
    VintorFile::save(*doc, path);
    std::shared_ptr<Document> back = VintorFile::load(path);
    ASSERT_TRUE(back);
    const ContentLayers now = contentLayers(*back);
    ASSERT_TRUE(now.placed && now.copy && now.title && now.masked && now.shape && now.styled && now.levels);

    ASSERT_TRUE(now.placed->source);
    // The sharing has to survive as well: after loading, both layers must again point to one
    // source, not to a copy each.
    EXPECT_EQ(now.placed->source, now.copy->source);
    EXPECT_EQ(now.placed->source->data, was.placed->source->data);
    // The originals must be present first; two absent blocks would compare equal and prove
    // nothing.
    ASSERT_TRUE(was.placed->source->photoshopHead && was.placed->source->photoshopTail);
    EXPECT_EQ(now.placed->source->photoshopHead, was.placed->source->photoshopHead);
    EXPECT_EQ(now.placed->source->photoshopTail, was.placed->source->photoshopTail);
    for (const auto& [then, later] : {std::pair{was.placed, now.placed}, std::pair{was.copy, now.copy}}) {
        // Asserted, so that the loop below cannot index past the end of a shorter list.
        ASSERT_EQ(later->photoshop.size(), then->photoshop.size());
        for (size_t i = 0; i < then->photoshop.size(); ++i) {
            EXPECT_EQ(later->photoshop[i].key, then->photoshop[i].key);
            // Follows the pointers to compare the bytes, since the loaded document has its own
            // storage.
            EXPECT_EQ(*later->photoshop[i].data, *then->photoshop[i].data);
        }
        EXPECT_EQ(later->corners, then->corners);
    }

    ASSERT_TRUE(now.title->photoshop && now.title->photoshopRead);
    EXPECT_EQ(*now.title->photoshop, *was.title->photoshop);
    EXPECT_EQ(now.title->photoshopRead->text, "Hello world");
    EXPECT_EQ(now.title->text->text, "Hello world");

    // What was made of the other blocks stays too.
    ASSERT_TRUE(now.masked->mask && now.shape->mask);
    EXPECT_EQ(contentMaskAt(*now.masked, 1, 1), 255);
    EXPECT_EQ(contentMaskAt(*now.masked, 5, 1), 0);
    EXPECT_EQ(contentMaskAt(*now.shape, 12, 3), 255);
    EXPECT_EQ(now.levels->adjust->kind, "levels");
    EXPECT_EQ(now.levels->adjust->v, was.levels->adjust->v);
    ASSERT_TRUE(now.styled->effects && now.styled->effects->dropShadow && now.styled->effects->stroke);
    EXPECT_EQ(*now.styled->effects->stroke, *was.styled->effects->stroke);
}

// Writes the content file, a few hundred pixels on a side, where VINTOR_LOOK_FILE says,
// for opening in the editor by hand.
TEST(PsdContentLook, DISABLED_Write) {
    // The DISABLED_ prefix keeps this test out of normal runs; it must be asked for with
    // --gtest_also_run_disabled_tests, and is skipped even then unless the variable is set.
    const char* where = std::getenv("VINTOR_LOOK_FILE");
    if (!where) GTEST_SKIP() << "VINTOR_LOOK_FILE names the file to write";
    const FileBytes bytes = psdtest::contentFile(320).build();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    std::ofstream(where, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Psd::Said said;
    EXPECT_TRUE(Psd::load(bytes, said));
}

// Pixels are decoded side by side before the tree is built; a layer that
// fails there still costs only itself, and the sentences come in file order.
TEST(PsdContentAhead, LayersDecodedAheadKeepTheirOrderAndTheirFailures) {
    using psdtest::PsdLayerSpec;
    PsdFile file;
    file.width = 300;
    file.height = 300;
    PsdLayerSpec damaged = PsdLayerSpec::solid("Damaged", 0, 0, 300, 300, {9, 9, 9});
    // Only one channel is spoiled, yet the whole layer is given up: a layer is never kept with
    // some of its channels missing.
    damaged.channels[1].second = FileBytes{0, 7, 1, 2, 3};
    PsdLayerSpec gradient = PsdLayerSpec::solid("Gradient", 0, 0, 2, 2, {1, 2, 3});
    // The layer has ordinary pixels too, but this block, even when empty, is enough to have it
    // treated as a gradient fill and left out.
    gradient.blocks.push_back({"GdFl", {}});
    file.layers = {PsdLayerSpec::solid("Bottom", 0, 0, 300, 300, {10, 20, 30}), damaged, gradient,
                   PsdLayerSpec::solid("Top", 50, 60, 256, 200, {200, 100, 50}, 128)};
    Psd::Said said;
    std::shared_ptr<Document> doc = Psd::load(file.build(), said);
    ASSERT_EQ(doc->layers.size(), 2u);
    EXPECT_EQ(doc->layers[0]->name, "Bottom");
    EXPECT_EQ(doc->layers[1]->name, "Top");
    // The damaged layer comes before the gradient in the file, so its warning must come first,
    // whichever finishes decoding first.
    EXPECT_EQ(said.warnings, (std::vector<std::string>{"Layer 'Damaged' is damaged and was left out.",
                                                       "Gradient fill layer 'Gradient' is not supported and was left out."}));
    const Tiles& top = *doc->layers[1]->as<RasterLayer>()->pixels;
    // Alpha 128 is 0x80, and 200, 100, 50 are 0xC8, 0x64, 0x32: the colour is stored as it is, not
    // multiplied by alpha.
    EXPECT_EQ(top.get(50, 60), 0x80C86432u);
    // The last pixel of the layer: 50 + 256 - 1 = 305 and 60 + 200 - 1 = 259. The canvas is only
    // 300 wide, so this also shows that pixels beyond its edge are kept.
    EXPECT_EQ(top.get(305, 259), 0x80C86432u);
    EXPECT_EQ(top.get(49, 60), 0u);
    EXPECT_EQ(doc->layers[0]->as<RasterLayer>()->pixels->get(299, 299), 0xFF0A141Eu);
    EXPECT_TRUE(doc->lostOnOpening.has_value());
}

// A program that uses the engine alone (a thumbnailer, a batch tool) calls no
// start-up of the application's, yet finds every adjustment kind. The reading is
// done in a process of its own, so no earlier test has looked a kind up first.
TEST(PsdContentAlone, AdjustmentLayersOpenWithoutAnyStartUp) {
    // Reports through its return value and stderr instead of test macros, because it runs in a
    // child process whose recorded failures would not reach the parent.
    const auto readAlone = [] {
        using psdtest::blankLayer;
        PsdFile file;
        file.layers = {psdtest::PsdLayerSpec::solid("Paper", 0, 0, 4, 4, {10, 20, 30}),
                       blankLayer("Inverted", {{"nvrt", {}}}),
                       blankLayer("Levels", {{"levl", psdtest::levelsBlock({{0, 255, 0, 255, 130}, {0, 255, 0, 255, 100},
                                                                            {0, 255, 0, 255, 100},
                                                                            {0, 255, 0, 255, 100}})}})};
        Psd::Said said;
        const std::shared_ptr<Document> doc = Psd::load(file.build(), said);
        for (const std::string& warning : said.warnings) std::fprintf(stderr, "said: %s\n", warning.c_str());
        const struct {
            size_t at;
            const char* name;
            const char* kind;
        } expected[] = {{1, "Inverted", "invert"}, {2, "Levels", "levels"}};
        // The layer count is checked before the loop uses fixed indices. Once ok is false the
        // lookup is skipped, so after one miss the next entry is reported as missing too.
        bool ok = doc && doc->layers.size() == 3 && said.warnings.empty();
        for (const auto& e : expected) {
            const auto adjustment = ok ? as<AdjustmentLayer>(doc->layers[e.at]) : nullptr;
            const bool found =
                adjustment && adjustment->name == e.name && adjustment->adjust && adjustment->adjust->kind == e.kind;
            if (!found) std::fprintf(stderr, "no adjustment layer %s of kind %s\n", e.name, e.kind);
            ok = ok && found;
        }
        return ok;
    };
    // In this style the child starts the test program again and runs only this test, instead of
    // inheriting the memory of a parent in which other tests may have run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must exit in either case; the code carries the result, 0 for success and 1 for
    // failure.
    EXPECT_EXIT(std::exit(readAlone() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
