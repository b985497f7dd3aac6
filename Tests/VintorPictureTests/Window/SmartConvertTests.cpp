// Convert to Smart Object through a real window: one pixel layer kept as a PNG
// of its bounds, several side-by-side layers as their composite, the refusals,
// and the source kinds Place Embedded records.
#include "ToolWindow.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/SmartCreate.hpp"

#include <set>
#include <stdexcept>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// A raster layer named so, holding colour over the rectangle only.
std::shared_ptr<RasterLayer> smartConvertPatch(const std::string& name, const RectI& r, uint32_t colour) {
    // Pixels outside the rectangle stay empty, so the rectangle becomes the layer's bounds, which
    // the conversion tests rely on for sizes and corners.
    auto layer = std::make_shared<RasterLayer>();
    layer->name = name;
    layer->pixels->fill(r, colour);
    return layer;
}

// Stands in for the PNG encoder and throws on every call, so the conversion's failure path can be
// reached without a real encoding error.
std::vector<uint8_t> smartConvertFailingPng(const Bitmap32&) { throw std::runtime_error("no room"); }

class SmartConvert : public ToolWindowTest {
protected:
    // Goes through the command, so a refusal shows up as the window's message. The encoding test
    // calls SmartCreate directly and reads the refusal from the result.
    void convert() { Commands::run(Cmd::convertToSmartObject, *c); }
    // The flattened picture, compared before and after a conversion to show that it looks the
    // same.
    std::vector<uint32_t> picture() const { return held->flatten()->pixels(); }
    // The picture the source's bytes hold.
    static std::vector<uint32_t> sourcePixels(const SmartSource& source) {
        const DecodedPicture decoded = ImageFiles::decode(source.data, source.fileName);
        EXPECT_EQ(decoded.kind, ImageFiles::pngType);
        // Bytes that give no bitmap become an empty list, so the caller's comparison fails instead
        // of a null pointer being followed.
        return decoded.bitmap ? decoded.bitmap->pixels() : std::vector<uint32_t>{};
    }
};

TEST_F(SmartConvert, OneLayerKeepsItsSettingsAndPlaceAndItsSourceIsAPngOfItsBounds) {
    auto layer = smartConvertPatch("Leaf", {5, 6, 10, 8}, 0xFF20A040);
    // A half transparent spot inside the bounds, so the PNG has to carry alpha as well as colour.
    layer->pixels->fill({7, 8, 2, 2}, 0x80FF0000);
    layer->opacity = 0.5;
    layer->blend = BlendMode::multiply;
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    // The mask hides the canvas left of x = 8, which cuts off the layer's first three columns. The
    // source must still hold them, since the mask stays a setting of the layer.
    layer->mask->fill({0, 0, 8, 30}, 0xFF000000);
    openLayers({smartConvertPatch("Under", {0, 0, 40, 30}, 0xFFC0C0C0), layer}, 40, 30);
    held->picked = {layer->id};
    held->editMask = true;
    const std::vector<uint32_t> before = picture();
    // Read before converting and straight from the layer, so without the mask, opacity or blend
    // mode.
    const std::vector<uint32_t> own = layer->pixels->readRect({5, 6, 10, 8})->pixels();
    const int64_t steps0 = steps();

    convert();
    ASSERT_EQ(held->layers.size(), 2u);
    auto smart = as<SmartObjectLayer>(held->layers[1]);
    ASSERT_TRUE(smart);
    EXPECT_EQ(held->active, held->layers[1]);
    // A single layer keeps its id, so the picked set still points at it. Merging several layers
    // gives a new id instead.
    EXPECT_EQ(smart->id, layer->id);
    EXPECT_EQ(smart->name, "Leaf");
    EXPECT_EQ(smart->opacity, 0.5);
    EXPECT_EQ(smart->blend, BlendMode::multiply);
    EXPECT_TRUE(smart->mask);
    EXPECT_FALSE(held->editMask);
    EXPECT_EQ(held->picked, std::set<int64_t>{layer->id}) << "the picked set is left as it was";
    EXPECT_EQ(smart->source->fileName, "Leaf.png");
    EXPECT_EQ(smart->source->fileType, "png ");
    EXPECT_EQ(smart->source->width, 10);
    EXPECT_EQ(smart->source->height, 8);
    // The corners run clockwise from the top left: 5 + 10 = 15 on the right and 6 + 8 = 14 at the
    // bottom.
    EXPECT_EQ(smart->corners, (Corners{5, 6, 15, 6, 15, 14, 5, 14}));
    EXPECT_EQ(sourcePixels(*smart->source), own) << "the PNG gives back the layer's own pixels";
    EXPECT_EQ(picture(), before) << "converting changes nothing on screen";
    EXPECT_EQ(steps(), steps0 + 1);
    EXPECT_EQ(held->history().undoTitle(), "Convert to Smart Object");

    c->undoStep();
    EXPECT_EQ(held->layers[1]->kind(), LayerKind::raster);
}

TEST_F(SmartConvert, RefusalsLeaveThePictureAsItWas) {
    auto text = std::make_shared<TextLayer>();
    auto smart = std::make_shared<SmartObjectLayer>();
    auto empty = std::make_shared<RasterLayer>();
    auto group = std::make_shared<GroupLayer>();
    const struct {
        LayerPtr active;
        const char* message;
    } cases[] = {
        {nullptr, SmartCreate::notPixels},
        {text, SmartCreate::notPixels},
        {group, SmartCreate::notPixels},
        {smart, SmartCreate::alreadySmart},
        {empty, SmartCreate::layerEmpty},
    };
    openLayers({text, smart, empty, group}, 40, 30);
    for (const auto& one : cases) {
        held->active = one.active;
        // With nothing picked, the active layer alone decides which refusal is given.
        held->picked.clear();
        const int64_t before = steps();
        convert();
        EXPECT_EQ(message(), one.message);
        EXPECT_EQ(steps(), before);
        // The cases share one picture, so each refusal must leave the four layers in place for the
        // next.
        EXPECT_EQ(held->layers.size(), 4u);
    }
    EXPECT_EQ(std::string(SmartCreate::notPixels),
              "Choose a layer of pixels to make a smart object of (text and shapes: Layer > Rasterize first).");
}

TEST_F(SmartConvert, SeveralSiblingsBecomeTheirCompositeInTheTopmostOnesPlace) {
    auto a = smartConvertPatch("A", {2, 2, 10, 10}, 0xFFFF0000);
    auto b = smartConvertPatch("B", {8, 4, 12, 6}, 0xFF0000FF);
    // Half opacity where B overlaps A, so the composite has to blend the two and not just copy
    // them.
    b->opacity = 0.5;
    auto c0 = smartConvertPatch("C", {0, 0, 40, 30}, 0x00000000);
    openLayers({std::make_shared<RasterLayer>(), a, b, c0}, 40, 30);
    held->active = a;
    held->picked = {a->id, b->id};
    const std::vector<uint32_t> before = picture();
    // Gathered before converting, since the merged layers' ids are gone from the picture
    // afterwards.
    std::set<int64_t> ids;
    for (const auto& e : held->walk(true)) ids.insert(e.layer->id);

    convert();
    ASSERT_EQ(held->layers.size(), 3u) << "A is gone, the new layer stands where B was";
    auto smart = as<SmartObjectLayer>(held->layers[1]);
    ASSERT_TRUE(smart);
    EXPECT_EQ(held->active, held->layers[1]);
    EXPECT_EQ(held->layers[2], c0);
    EXPECT_EQ(smart->name, "B");
    EXPECT_EQ(ids.count(smart->id), 0u) << "a fresh id";
    // Keeping 0.5 on the new layer would apply B's opacity a second time and change the picture.
    EXPECT_EQ(smart->opacity, 1.0) << "B's opacity is in the pixels, not a setting";
    EXPECT_TRUE(held->picked.empty());
    EXPECT_EQ(smart->source->fileName, "B.png");
    EXPECT_EQ(smart->source->width, 18);
    // The union of both patches: A covers x 2 to 12 and y 2 to 12, B x 8 to 20 and y 4 to 10.
    // Together they span x 2 to 20 and y 2 to 12, so 18 x 10.
    EXPECT_EQ(smart->source->height, 10);
    EXPECT_EQ(smart->corners, (Corners{2, 2, 20, 2, 20, 12, 2, 12}));
    EXPECT_EQ(sourcePixels(*smart->source), smart->pixels->readRect({2, 2, 18, 10})->pixels());
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(held->history().undoTitle(), "Convert to Smart Object");

    // A second conversion gets a source of its own.
    auto d = smartConvertPatch("D", {0, 20, 5, 5}, 0xFF00FF00);
    held->layers.push_back(d);
    // The layer is pushed straight into the list, so it is given its id here by hand.
    d->id = held->newId();
    held->active = d;
    held->picked.clear();
    convert();
    auto other = as<SmartObjectLayer>(held->active);
    ASSERT_TRUE(other);
    EXPECT_NE(other->source->id, smart->source->id);
    EXPECT_FALSE(other->source->id.empty());

    // The first undo takes back D's conversion, the second the merging of A and B.
    c->undoStep();
    c->undoStep();
    ASSERT_EQ(held->layers.size(), 4u) << "undo brings both layers back";
    EXPECT_EQ(held->layers[1]->name, "A");
    EXPECT_EQ(held->layers[2]->name, "B");
}

TEST_F(SmartConvert, AnAdjustmentTakesTheWholeCanvasAndATextBesideAnotherLayerIsMerged) {
    auto patch = smartConvertPatch("Patch", {4, 4, 6, 6}, 0xFF336699);
    auto adjust = std::make_shared<AdjustmentLayer>();
    adjust->name = "Adjust";
    auto text = std::make_shared<TextLayer>();
    text->name = "Words";
    text->pixels->fill({20, 10, 5, 5}, 0xFF000000);
    openLayers({patch, adjust, text}, 40, 30);
    held->active = patch;
    // The adjustment has no painted area to take bounds from, so the merged source spans the
    // canvas of 40 x 30 and not the patch's 6 x 6.
    held->picked = {patch->id, adjust->id};
    convert();
    auto smart = as<SmartObjectLayer>(held->layers[0]);
    ASSERT_TRUE(smart);
    EXPECT_EQ(smart->name, "Adjust");
    EXPECT_EQ(smart->source->width, 40);
    EXPECT_EQ(smart->source->height, 30);

    held->active = text;
    // A text layer alone is refused, but beside another layer it can be merged, because what is
    // kept is the composite's pixels.
    held->picked = {smart->id, text->id};
    convert();
    ASSERT_EQ(held->layers.size(), 1u);
    auto merged = as<SmartObjectLayer>(held->layers[0]);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->name, "Words");
    EXPECT_EQ(merged->pixels->get(22, 12), 0xFF000000u) << "the text's pixels are in the composite";
}

TEST_F(SmartConvert, LayersInDifferentListsOrPaintingNothingAreRefused) {
    auto inGroup = smartConvertPatch("Inside", {0, 0, 5, 5}, 0xFFFF0000);
    auto group = std::make_shared<GroupLayer>();
    group->children = {inGroup};
    auto top = smartConvertPatch("Top", {0, 0, 5, 5}, 0xFF00FF00);
    auto e1 = std::make_shared<RasterLayer>();
    auto e2 = std::make_shared<RasterLayer>();
    openLayers({group, top, e1, e2}, 40, 30);
    held->active = top;
    // One layer is in the group's list and the other in the picture's own, so no single place in
    // the stack could take the result.
    held->picked = {inGroup->id, top->id};
    convert();
    EXPECT_EQ(message(), SmartCreate::notSideBySide);
    held->active = e1;
    held->picked = {e1->id, e2->id};
    convert();
    EXPECT_EQ(message(), SmartCreate::layersEmpty);
    EXPECT_EQ(held->layers.size(), 4u);
    // Still at the opening position, so neither refusal made a step.
    EXPECT_EQ(held->history().position(), 0);
}

TEST_F(SmartConvert, AFailedEncodingIsSaidOnBothPathsAndChangesNothing) {
    auto a = smartConvertPatch("A", {0, 0, 5, 5}, 0xFFFF0000);
    auto b = smartConvertPatch("B", {5, 5, 5, 5}, 0xFF00FF00);
    openLayers({a, b}, 40, 30);
    held->active = b;
    held->picked = {a->id, b->id};
    // Two picked layers take the path that merges. Once the picked set is cleared below, the
    // active layer alone takes the other path, which has its own refusal text.
    SmartCreate::Converted several = SmartCreate::convert(*held, smartConvertFailingPng);
    EXPECT_FALSE(several.changed);
    EXPECT_EQ(several.refusal, SmartCreate::layersNotKept);
    held->picked.clear();
    SmartCreate::Converted one = SmartCreate::convert(*held, smartConvertFailingPng);
    EXPECT_FALSE(one.changed);
    EXPECT_EQ(one.refusal, SmartCreate::layerNotKept);
    // The same layer pointers in the same order: the encoding failed before anything in the
    // picture was replaced.
    EXPECT_EQ(held->layers, (std::vector<LayerPtr>{a, b}));
    EXPECT_EQ(held->active, b);
    EXPECT_EQ(held->picked, std::set<int64_t>{}) << "nothing taken from the picture";
}

TEST(SmartCreateTypes, ASourceRecordsFourCharactersByExtension) {
    // Each type is exactly four characters, so the three letter ones end in a space.
    const std::pair<const char*, const char*> cases[] = {
        {"psd", "8BPS"}, {"psb", "8BPS"}, {"jpg", "JPEG"}, {"jpeg", "JPEG"},
        {"png", "png "}, {"tiff", "tiff"}, {"gif", "gif "}, {"webp", "webp"},
    };
    for (const auto& [ext, type] : cases) EXPECT_EQ(SmartCreate::fileType(ext), type) << ext;
}

TEST(SmartCreateTypes, APlacedSourceRefusesNativeAndRawFilesUnreadAndADamagedPictureWithItsReason) {
    const std::string unplaceable =
        "Camera raw files and " + VintorFile::appName + " files cannot be placed; open them, then copy and paste.";
    const std::string damaged =
        "It is not a kind of picture " + VintorFile::appName + " can place, or the file is damaged.";
    struct Case {
        const char* name;
        const char* ext;
        std::vector<uint8_t> bytes;
        std::string message;
        // Whether the reader may be called. Native and raw files must be turned away by their kind
        // alone, before any bytes are fetched.
        bool read;
    };
    const Case cases[] = {
        {"a.vinpic", "vinpic", {}, unplaceable, false},
        {"a.vcpic", "vcpic", {}, unplaceable, false},
        {"x.dng", "dng", {}, unplaceable, false},
        {"X.NEF", "nef", {}, unplaceable, false},
        {"bad.png", "png", {1, 2, 3, 4, 5, 6, 7, 8}, damaged, true},
    };
    for (const Case& c : cases) {
        bool read = false;
        std::string message;
        try {
            // The bytes come from a callback, so the flag can show whether they were asked for.
            SmartCreate::placedSource(c.name, c.ext, [&] {
                read = true;
                return c.bytes;
            });
        } catch (const std::exception& e) {
            message = e.what();
        }
        // If nothing is thrown the message stays empty, and this comparison fails.
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(read, c.read) << c.name;
    }

    Bitmap32 picture(6, 4);
    picture.fill(0xFF30A060);
    // A real PNG made by the same encoder, so a good file goes through the path that refused the
    // damaged one.
    const std::vector<uint8_t> png = SmartCreate::encodePng(picture);
    const std::shared_ptr<SmartSource> source = SmartCreate::placedSource("Leaf.png", "png", [&] { return png; });
    ASSERT_TRUE(source);
    EXPECT_EQ(source->fileName, "Leaf.png");
    EXPECT_EQ(source->fileType, "png ");
    EXPECT_EQ(source->width, 6);
    EXPECT_EQ(source->height, 4);
    // The source holds the file's bytes exactly as they were read, not a second encoding of the
    // decoded picture.
    EXPECT_EQ(source->data, png);
}

} // namespace
