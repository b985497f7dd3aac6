// What played filter, adjustment and develop steps change: the plane they
// choose, the area, the selection's coverage, the smart-object route and the
// refusals, through a real window.

#include "RecordingAction.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/StepOperation.hpp"
#include "VintorPicture/Window/AdjustCommands.hpp"
#include "VintorPicture/Window/CameraRawCommand.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/FilterCommands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vintor::AppTests {

namespace {

// Tests compare this with the whole message of the ActionError, so it must match the application's
// wording to the letter, punctuation included.
const std::string effectsNoPixels =
    "There is no layer of pixels to work on here (a text, shape or smart object layer must be rasterized first).";

// A black grey plane with a white square at (10, 6), 6 on a side.
std::shared_ptr<Tiles> effectsGreyPlane() {
    // The constructor's colour is what the plane reads outside the painted area, so pixels beyond
    // the 30 x 20 canvas are opaque black. Tests rely on that when they read at x = -3 or over a
    // margin.
    auto plane = std::make_shared<Tiles>(0xFF000000u);
    plane->fill(RectI(0, 0, 30, 20), 0xFF000000u);
    // The square covers x 10 to 15 and y 6 to 11. The pixel (9, 8) is therefore black but touches
    // the square, and a blur has to change it.
    plane->fill(RectI(10, 6, 6, 6), 0xFFFFFFFFu);
    return plane;
}

// Gives neighbouring pixels different colours, so a result written at a wrong offset shows up in a
// comparison. At (10, 5) it is rgb(30 + 70, 50 + 45, 70 + 20), which is (100, 95, 90). The
// remainders keep the channels at or below 209, 219 and 219, so none overflows a byte.
uint32_t effectsMark(int64_t x, int64_t y) {
    return Px::rgb(int(30 + x * 7 % 180), int(50 + y * 9 % 170), int(70 + (x + 2 * y) % 150));
}

// One plane's pixels over a rectangle.
std::vector<uint32_t> effectsRead(const Tiles& plane, const RectI& r) { return plane.readRect(r)->pixels(); }

// Every pixel opaque red; counts its runs.
int effectsRedRuns = 0;
// The kind ignores both its input and its Amount and returns a new bitmap of the input's size. The
// expected pixels are then known without running it, and the run counter can show that a refusal
// came before the kernel was called.
FilterKindPtr effectsRedKind() {
    static const FilterKindPtr kind = std::make_shared<const FilterKind>(
        "testeffectsred", "Test Red", "Other", std::vector<ParamSpec>{ParamSpec::make("Amount", 0, 100, 10)},
        [](const Bitmap32& in, const std::vector<double>&, FilterContext&) {
            ++effectsRedRuns;
            auto out = std::make_shared<Bitmap32>(in.w, in.h);
            for (int64_t i = 0; i < out->count(); ++i) out->px[i] = 0xFFFF0000u;
            return out;
        });
    return kind;
}

FilterKindPtr effectsBlur() { return Filters::get("gaussian"); }

// The kind over the bitmap as a played step runs it, without a selection.
std::vector<uint32_t> effectsFiltered(const FilterKind& kind, const Bitmap32& source,
                                      const std::vector<double>& values) {
    // The result is compared pixel for pixel with a played step's, so the colours and the other
    // arguments here have to give the same output as the context the step builds for itself.
    FilterContext context(std::make_shared<CancelToken>(), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
    return kind.run(source, values, context)->pixels();
}

// Makes a new object per call, so the runs share no adjustment state.
std::shared_ptr<Adjustment> effectsInvert() { return std::make_shared<Adjustment>("invert"); }

// Takes the pixel by value and lets the engine invert that copy in place. Expectations built on it
// test where the inversion is applied and how it is mixed, not the inversion formula itself.
uint32_t effectsInverted(uint32_t p) {
    Adjustment invert("invert");
    invert.apply(&p, 1);
    return p;
}

// One changed field is enough to make the settings differ from the default ones, with which
// developing commits nothing.
DevelopSettings effectsBrighter() {
    DevelopSettings settings;
    settings.exposure = 1;
    return settings;
}

// The source developed as a played step develops it.
std::vector<uint32_t> effectsDeveloped(const Bitmap32& source, const DevelopSettings& settings) {
    // The source wants a shared bitmap, while the caller passes a plain reference. The clone gives
    // it one of its own that lives as long as the source needs it.
    const DevelopSource src(std::shared_ptr<const Bitmap32>(source.clone()));
    // Region and context both come from the same source, so the bitmap passed in is treated as the
    // whole picture. Passing a cut-out instead of the canvas may therefore matter to the result.
    return Develop::render(src.region(RectI(0, 0, src.w, src.h)), settings, Develop::context(src))->pixels();
}

// A played step as the player calls its applier, and what it makes of an
// area's pixels when nothing limits it.
struct EffectsApplier {
    // Labels the failure trace, while the title below is the undo title the step must leave in the
    // history.
    const char* name;
    std::string title;
    // Takes the controller as an argument, so one table serves the new window that is opened for
    // each round of a test.
    std::function<void(PictureWindowController&)> apply;
    // Takes the pixels of the affected area alone and returns as many, row by row from the top
    // left. Callers index the result by position within that area, not within the canvas.
    std::function<std::vector<uint32_t>(const Bitmap32&)> result;
};
// Built on first use and then shared by the tests that loop over the three kinds of step. An entry
// added here is checked against both the refusals and the selection mixing.
const std::vector<EffectsApplier>& effectsAppliers() {
    static const std::vector<EffectsApplier> appliers = {
        {"filter", "Test Red",
         [](PictureWindowController& w) {
             FilterMenu::runFilter(w, effectsRedKind(), RunMode::played, std::vector<double>{10});
         },
         [](const Bitmap32& source) { return std::vector<uint32_t>(size_t(source.count()), 0xFFFF0000u); }},
        {"adjust", "Invert",
         [](PictureWindowController& w) { AdjustMenu::runAdjustment(w, effectsInvert(), "Invert", RunMode::played); },
         [](const Bitmap32& source) {
             // The bitmap is const, so the inversion works on a copy of its pixels.
             std::vector<uint32_t> out = source.pixels();
             for (uint32_t& p : out) p = effectsInverted(p);
             return out;
         }},
        {"develop", "Camera Raw Filter",
         [](PictureWindowController& w) { FilterMenu::applyDevelop(w, effectsBrighter()); },
         [](const Bitmap32& source) { return effectsDeveloped(source, effectsBrighter()); }},
    };
    return appliers;
}

class ActionEffects : public ToolWindowTest {
protected:
    void SetUp() override {
        // The counter is a global that outlives a test. Without the reset, the test that expects
        // zero runs would depend on which tests ran before it in the same process.
        effectsRedRuns = 0;
        // The decoder is a static shared by the whole process. It is kept here so that TearDown
        // can put it back and later tests do not get the substitute.
        savedDecoder = SmartSource::decoder;
        SmartSource::decoder = halvesDecoder(16, 12);
    }
    void TearDown() override {
        // The base class tears down first, while the substitute decoder is still installed. The
        // real one returns after that.
        ToolWindowTest::TearDown();
        SmartSource::decoder = savedDecoder;
    }

    // A 30 x 20 picture of one layer painted over the whole canvas.
    void openPhoto() { openLayers({paintedLayer(30, 20, effectsMark)}, 30, 20); }
    std::string undoTitle() const { return held->history().undoTitle(); }

    // A smart object of the decoder's source at (4, 2) over a plain layer, active.
    std::shared_ptr<SmartObjectLayer> openSmart() {
        // The three bytes just make the data non-empty, as the substitute decoder supplies the
        // picture. The width and height repeat the 16 x 12 given to that decoder in SetUp and must
        // stay in step with it.
        auto source = std::make_shared<SmartSource>();
        source->data = {1, 2, 3};
        source->width = 16;
        source->height = 12;
        auto smart = std::make_shared<SmartObjectLayer>(source);
        smart->corners = SmartObjects::cornersOf(4, 2, 16, 12);
        openLayers({paintedLayer(30, 20, effectsMark), smart}, 30, 20);
        // Drawn before the history is reset, so the starting state already holds the object's
        // pixels. A filter run afterwards counts as step 1, and undoing it leads back to these
        // pixels.
        EXPECT_TRUE(SmartObjects::render(*smart, held->canvas()));
        held->history().reset("New");
        return smart;
    }
    // Looks the layer up by its id in the document as it is now. After a step or an undo the
    // document may hold a different object for the same layer, so the pointer from openSmart is
    // not relied on for the result.
    std::shared_ptr<SmartObjectLayer> liveSmart(const Layer& smart) const {
        return as<SmartObjectLayer>(held->find(smart.id));
    }

    // The applier throws the no-pixels sentence as an ActionError; nothing changes.
    void expectNoPixels(const char* what, const std::function<void(PictureWindowController&)>& apply) {
        SCOPED_TRACE(what);
        // Compared with the count at entry rather than with zero, so the helper can be called
        // several times on one picture.
        const int64_t before = steps();
        try {
            apply(*c);
            // Reached when the applier returns normally, so a silent no-op also fails here. An
            // exception of a type other than ActionError is not caught and fails the test by
            // itself.
            ADD_FAILURE() << "applied with nothing to change";
        } catch (const ActionError& error) {
            EXPECT_EQ(error.message(), effectsNoPixels);
        }
        EXPECT_EQ(steps(), before);
    }

    // Holds the process-wide decoder between SetUp and TearDown.
    SmartSource::Decoder savedDecoder;
};

// One picture state for the target choice. The function prepares the document and returns the very
// plane object expected, and a null plane means that no target may be found.
struct EffectsTargetCase {
    const char* what;
    // Sets the picture up; gives the plane expected, null for none.
    std::function<std::shared_ptr<Tiles>(Document&)> make;
    // Read only when a plane is expected, so the refused cases leave it at its default.
    bool onMask = false;
};

// The layer added on top and made active; as a raster layer, or null.
std::shared_ptr<RasterLayer> effectsActive(Document& d, LayerPtr layer) {
    // These layers are added directly to the document, so the id that identifies them there has to
    // be assigned here.
    layer->id = d.newId();
    d.layers.push_back(layer);
    d.active = layer;
    return as<RasterLayer>(layer);
}

} // namespace

// The first case sets up a quick mask, an edited alpha channel and a text layer together, so it
// passes only if the quick mask wins. The later cases take candidates away or make them invalid to
// show what comes next.
TEST(ActionTarget, ChoosesTheQuickMaskTheChannelTheMaskOrTheLayerInThatOrder) {
    const auto raster = [](Document& d) { return effectsActive(d, std::make_shared<RasterLayer>()); };
    // Takes a function that makes the layer rather than a layer, so the layer is created when its
    // case runs. The returned function gives a null plane, which the loop reads as a refusal.
    const auto refused = [](std::function<LayerPtr()> layer) {
        return [layer](Document& d) {
            effectsActive(d, layer());
            return std::shared_ptr<Tiles>();
        };
    };
    const EffectsTargetCase cases[] = {
        {"quick mask over a text layer",
         [](Document& d) {
             effectsActive(d, std::make_shared<TextLayer>());
             d.editChannel = 0;
             d.channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", effectsGreyPlane()));
             d.quickMask = effectsGreyPlane();
             return d.quickMask;
         },
         true},
        {"quick mask without a layer",
         [](Document& d) {
             d.active = nullptr;
             d.quickMask = effectsGreyPlane();
             return d.quickMask;
         },
         true},
        {"alpha channel over locked pixels",
         [](Document& d) {
             // Locked pixels alone would be refused, as a later case shows. Here the edited
             // channel is chosen first, so the lock does not matter. Index 1 must lead to the
             // second channel.
             effectsActive(d, std::make_shared<RasterLayer>())->lockPixels = true;
             d.channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", effectsGreyPlane()));
             d.channels.push_back(std::make_shared<AlphaChannel>("Alpha 2", effectsGreyPlane()));
             d.editChannel = 1;
             return d.channels[1]->pixels;
         },
         true},
        {"a channel index past the channels",
         [&raster](Document& d) {
             // With a single channel the only valid index is 0. Index 1 must be treated as no
             // channel being edited, so the choice falls through to the layer's pixels instead of
             // reading past the list.
             d.channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", effectsGreyPlane()));
             d.editChannel = 1;
             return raster(d)->pixels;
         },
         false},
        {"layer mask being edited",
         [&raster](Document& d) {
             auto layer = raster(d);
             layer->mask = effectsGreyPlane();
             d.editMask = true;
             return layer->mask;
         },
         true},
        {"editing a mask the layer lacks",
         [&raster](Document& d) {
             // The flag is set but the layer has no mask, so the flag has no effect and the pixels
             // are the target.
             d.editMask = true;
             return raster(d)->pixels;
         },
         false},
        {"a layer's pixels", [&raster](Document& d) { return raster(d)->pixels; }, false},
        {"no active layer",
         [](Document& d) {
             d.active = nullptr;
             return std::shared_ptr<Tiles>();
         }},
        {"text", refused([] { return std::make_shared<TextLayer>(); })},
        {"shape", refused([] { return std::make_shared<ShapeLayer>(); })},
        {"smart object", refused([] { return std::make_shared<SmartObjectLayer>(); })},
        {"group", refused([] { return std::make_shared<GroupLayer>(); })},
        {"adjustment layer", refused([] { return std::make_shared<AdjustmentLayer>(); })},
        {"locked pixels", refused([] {
             auto layer = std::make_shared<RasterLayer>();
             layer->lockPixels = true;
             return layer;
         })},
        {"artboard", refused([] {
             // An artboard is a group whose frame carries the artboard flag, so the frame has to
             // be created before the flag can be set.
             auto board = std::make_shared<GroupLayer>();
             board->frame = std::make_shared<FrameSpec>();
             board->frame->artboard = true;
             return board;
         })},
        {"artboard with its mask edited", [](Document& d) {
             auto board = std::make_shared<GroupLayer>();
             board->frame = std::make_shared<FrameSpec>();
             board->frame->artboard = true;
             board->mask = effectsGreyPlane();
             effectsActive(d, board);
             // The mask exists and is being edited, which is enough for a raster layer, yet an
             // artboard is still refused.
             d.editMask = true;
             return std::shared_ptr<Tiles>();
         }},
    };
    for (const EffectsTargetCase& k : cases) {
        SCOPED_TRACE(k.what);
        Document d(30, 20);
        // Must run before the target is asked for, as it is what prepares the document. Comparing
        // the returned pointer with the target's then checks identity, not equal content.
        const std::shared_ptr<Tiles> expected = k.make(d);
        const std::optional<PixelTarget> target = PictureWindowModel::actionTarget(d);
        if (!expected) {
            EXPECT_FALSE(target);
            // A refused case ends here, since there is no target whose plane and mask flag could
            // be checked.
            continue;
        }
        ASSERT_TRUE(target);
        EXPECT_EQ(target->tiles, expected) << "the plane itself, not a copy";
        EXPECT_EQ(target->onMask, k.onMask);
    }
}

TEST(ActionTarget, RequiringOneThrowsTheNoPixelsSentence) {
    Document d(30, 20);
    effectsActive(d, std::make_shared<TextLayer>());
    try {
        PictureWindowModel::requireActionTarget(d);
        ADD_FAILURE() << "a text layer taken as pixels";
    } catch (const ActionError& error) {
        EXPECT_EQ(error.message(), effectsNoPixels);
    }
    // The raster layer goes on top of the text layer and becomes the active one. The same document
    // that was refused must now give a target, so the choice follows the active layer.
    effectsActive(d, std::make_shared<RasterLayer>());
    EXPECT_EQ(PictureWindowModel::requireActionTarget(d).tiles, as<RasterLayer>(d.active)->pixels);
}

TEST_F(ActionEffects, WithoutALayerOfPixelsEveryApplierRefusesAndNothingMoves) {
    struct Case {
        const char* what;
        std::function<void(Document&)> spoil;
    };
    const Case cases[] = {
        {"no active layer", [](Document& d) { d.active = nullptr; }},
        {"text", [](Document& d) { effectsActive(d, std::make_shared<TextLayer>()); }},
        {"shape", [](Document& d) { effectsActive(d, std::make_shared<ShapeLayer>()); }},
        {"artboard",
         [](Document& d) {
             auto board = std::make_shared<GroupLayer>();
             board->frame = std::make_shared<FrameSpec>();
             board->frame->artboard = true;
             effectsActive(d, board);
         }},
        {"locked pixels", [](Document& d) { as<RasterLayer>(d.active)->lockPixels = true; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Reopened for each case because the previous one changed the document, for instance by
        // locking its layer.
        openPhoto();
        // Kept because several cases make another layer active or none at all. The check that the
        // photo is untouched must still reach the original layer.
        const LayerPtr photo = held->layers.front();
        const std::vector<uint32_t> before = effectsRead(*as<RasterLayer>(photo)->pixels, held->canvas());
        k.spoil(*held);
        // The appliers can share one picture because each must leave it as it was. A step that
        // slipped through would show in the step count or in the photo's pixels.
        for (const EffectsApplier& applier : effectsAppliers()) expectNoPixels(applier.name, applier.apply);
        EXPECT_EQ(effectsRead(*as<RasterLayer>(photo)->pixels, held->canvas()), before);
        closeAllPictures();
    }
}

TEST_F(ActionEffects, ASelectionLimitsEveryApplierToItsBoundsAndMixesByItsCoverage) {
    // Full inside (6, 4)-(20, 14), half along its left column, a hole at (12, 9).
    const RectI box(6, 4, 14, 10);
    const auto coverage = [&box](int64_t x, int64_t y) -> uint8_t {
        // The hole has coverage 0 inside the box, so it must keep its old colour although the area
        // being processed includes it.
        if (!box.contains(x, y) || (x == 12 && y == 9)) return 0;
        return x == box.x ? 128 : 255;
    };
    for (const EffectsApplier& applier : effectsAppliers()) {
        SCOPED_TRACE(applier.name);
        openPhoto();
        auto selection = std::make_shared<Selection>(30, 20);
        // Coverage is stored row by row, 30 entries to a row, so the hole at (12, 9) is entry 9 *
        // 30 + 12 = 282.
        for (int64_t y = 0; y < 20; ++y)
            for (int64_t x = 0; x < 30; ++x) selection->a[y * 30 + x] = coverage(x, y);
        held->selection = selection;
        const std::shared_ptr<Bitmap32> before = activePixels().readRect(held->canvas());
        // Computed from the box's pixels alone, since the step is expected to process the
        // selection's bounds and not the whole canvas. It has to be read before the applier
        // changes those pixels.
        const std::vector<uint32_t> full = applier.result(*activePixels().readRect(box));
        const int64_t start = steps();
        applier.apply(*c);
        EXPECT_EQ(steps(), start + 1);
        EXPECT_EQ(undoTitle(), applier.title);
        const std::shared_ptr<Bitmap32> after = activePixels().readRect(held->canvas());
        int64_t changed = 0;
        for (int64_t y = 0; y < 20; ++y)
            for (int64_t x = 0; x < 30; ++x) {
                const uint32_t was = (*before)(x, y);
                // Inside the box the old and the fully processed colour are mixed by coverage;
                // outside it the old colour must remain. The index is relative to the box: (6, 4)
                // is entry 0 and (12, 9) is entry 5 * 14 + 6 = 76.
                const uint32_t want =
                    box.contains(x, y) ? Px::mix(was, full[size_t((y - box.y) * box.w + x - box.x)], coverage(x, y))
                                       : was;
                if ((*after)(x, y) != want) {
                    ADD_FAILURE() << "at " << x << ", " << y;
                    // Stops at the first wrong pixel, as a misplaced area could otherwise report
                    // hundreds of failures.
                    return;
                }
                changed += (*after)(x, y) != was;
            }
        // The box has 139 pixels with some coverage. Requiring more than 100 changes keeps the
        // comparison from passing on an expected result that hardly differs from the source.
        EXPECT_GT(changed, 100) << "the step changed the selected pixels";
        closeAllPictures();
    }
}

TEST_F(ActionEffects, AnAlphaChannelBeingEditedTakesTheAdjustmentOverTheWholeCanvas) {
    openPhoto();
    const std::vector<uint32_t> photo = effectsRead(activePixels(), held->canvas());
    held->channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", effectsGreyPlane()));
    held->editChannel = 0;
    // The result is read through this same reference later, so the test relies on the step
    // changing the channel's plane in place.
    Tiles& channel = *held->channels[0]->pixels;
    // The canvas with a margin of 4 on all sides. Canvas pixel (0, 0) is therefore entry 4 * 38 +
    // 4 = 156 of the arrays read over it, and the margin entries are expected to stay as they
    // were.
    const RectI wider(-4, -4, 38, 28);
    std::vector<uint32_t> expected = effectsRead(channel, wider);
    for (int64_t y = 0; y < wider.h; ++y)
        for (int64_t x = 0; x < wider.w; ++x)
            if (held->canvas().contains(wider.x + x, wider.y + y))
                expected[size_t(y * wider.w + x)] = effectsInverted(expected[size_t(y * wider.w + x)]);
    AdjustMenu::runAdjustment(*c, effectsInvert(), "Invert", RunMode::played);
    EXPECT_EQ(effectsRead(channel, wider), expected) << "the canvas inverted, nothing beyond it";
    EXPECT_EQ(undoTitle(), "Invert");
    EXPECT_EQ(effectsRead(activePixels(), held->canvas()), photo) << "the layer is left alone";
}

TEST_F(ActionEffects, AnAdjustmentChangesOnlyTheLayersContent) {
    // 10 x 10 of content at (10, 5) on a 30 x 20 canvas.
    auto layer = std::make_shared<RasterLayer>();
    // Painted at the origin and then written at (10, 5), which leaves an empty border on every
    // side of the content.
    layer->pixels->writeRect(10, 5, *paintedLayer(10, 10, effectsMark)->pixels->readRect(RectI(0, 0, 10, 10)));
    openLayers({layer}, 30, 20);
    // A condition of the test itself: if inverting an empty pixel gave 0 again, the bounds check
    // below would pass even with the whole canvas adjusted.
    ASSERT_NE(effectsInverted(0), 0u) << "an inversion over the canvas would show outside the content";
    const std::vector<uint32_t> content = effectsRead(activePixels(), RectI(10, 5, 10, 10));
    AdjustMenu::runAdjustment(*c, effectsInvert(), "Invert", RunMode::played);
    EXPECT_EQ(activePixels().bounds(), RectI(10, 5, 10, 10));
    EXPECT_EQ(activePixels().get(9, 9), 0u);
    std::vector<uint32_t> inverted = content;
    for (uint32_t& p : inverted) p = effectsInverted(p);
    EXPECT_EQ(effectsRead(activePixels(), RectI(10, 5, 10, 10)), inverted);
}

TEST_F(ActionEffects, AnAdjustmentOverAnEmptyAreaCommitsNothingAndSaysNothing) {
    openPhoto();
    // Bounds that miss the canvas: a selection of nothing.
    held->selection = std::make_shared<Selection>(30, 20);
    const std::vector<uint32_t> before = effectsRead(activePixels(), held->canvas());
    // An empty area is not an error, unlike a missing layer of pixels. The player can go on to its
    // next step.
    EXPECT_NO_THROW(AdjustMenu::runAdjustment(*c, effectsInvert(), "Invert", RunMode::played));
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(effectsRead(activePixels(), held->canvas()), before);
}

// The photo starts at (0, 0) and the stray pixel is at (25000, 25000), so the bounds are 25,001 x
// 25,001, or 625,050,001 pixels. The stray pixel lies outside the canvas and still counts, because
// an adjustment works over the layer's content.
TEST_F(ActionEffects, AnAreaTooLargeToHoldIsRefusedBeforeAnyPixelIsRead) {
    openPhoto();
    // One stray pixel far off: the content's bounds reach past 400,000,000 pixels.
    activePixels().set(25'000, 25'000, 0xFF123456u);
    try {
        AdjustMenu::runAdjustment(*c, effectsInvert(), "Invert", RunMode::played);
        ADD_FAILURE() << "applied over more than it can hold";
    } catch (const ActionError& error) {
        EXPECT_EQ(error.message(), "This area is too large to adjust: it holds more than 400,000,000 pixels.");
    }
    EXPECT_EQ(steps(), 0);
}

TEST_F(ActionEffects, WithTheQuickMaskOnAFilterChangesTheMaskOverTheWholeCanvas) {
    openPhoto();
    const std::vector<uint32_t> photo = effectsRead(activePixels(), held->canvas());
    held->quickMask = effectsGreyPlane();
    // Computed before the run, because the run changes the mask this reads. The input is limited
    // to the canvas, the same area the step is expected to filter.
    const std::vector<uint32_t> expected =
        effectsFiltered(*effectsBlur(), *held->quickMask->readRect(held->canvas()), {2});
    FilterMenu::runFilter(*c, effectsBlur(), RunMode::played, std::vector<double>{2});
    EXPECT_EQ(effectsRead(*held->quickMask, held->canvas()), expected);
    EXPECT_NE(held->quickMask->get(9, 8), 0xFF000000u) << "the square's edge is blurred";
    EXPECT_EQ(held->quickMask->get(-3, 8), 0xFF000000u) << "nothing beyond the canvas";
    EXPECT_EQ(effectsRead(activePixels(), held->canvas()), photo) << "the layer is left alone";
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Gaussian Blur");
}

TEST_F(ActionEffects, ABlurMaySpreadPastTheLayersContent) {
    // 10 x 10 of content at (10, 5) on a 30 x 20 canvas.
    auto layer = std::make_shared<RasterLayer>();
    layer->pixels->writeRect(10, 5, *paintedLayer(10, 10, effectsMark)->pixels->readRect(RectI(0, 0, 10, 10)));
    openLayers({layer}, 30, 20);
    // The input is the whole canvas with its empty border, not the content's 10 x 10 bounds. This
    // is where a filter differs from an adjustment, since a blur needs room to spread.
    const std::vector<uint32_t> expected =
        effectsFiltered(*effectsBlur(), *activePixels().readRect(held->canvas()), {2});
    FilterMenu::runFilter(*c, effectsBlur(), RunMode::played, std::vector<double>{2});
    // One pixel to the left of the content, which starts at x = 10, so it was fully transparent
    // before the run.
    EXPECT_NE(Px::a(activePixels().get(9, 9)), 0) << "blurred into what was empty";
    EXPECT_EQ(effectsRead(activePixels(), held->canvas()), expected);
    EXPECT_EQ(undoTitle(), "Gaussian Blur");
}

TEST_F(ActionEffects, ASmartObjectTakesTheFilterAsASmartFilterInOneStepThatUndoes) {
    const std::shared_ptr<SmartObjectLayer> smart = openSmart();
    // Read before the filter is added. It serves twice: the filtered drawing must differ from it,
    // and undo must bring it back exactly.
    const std::vector<uint32_t> before = effectsRead(*smart->pixels, held->canvas());
    FilterMenu::runFilter(*c, effectsBlur(), RunMode::played, std::vector<double>{3});
    const std::shared_ptr<SmartObjectLayer> now = liveSmart(*smart);
    ASSERT_TRUE(now);
    ASSERT_EQ(now->filters.size(), 1u);
    EXPECT_EQ(now->filters[0]->id, "gaussian");
    EXPECT_EQ(now->filters[0]->values, std::vector<double>{3});
    EXPECT_NE(effectsRead(*now->pixels, held->canvas()), before) << "drawn again with the filter";
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Gaussian Blur");
    EXPECT_TRUE(c->filterValues.empty()) << "a played step leaves the sheet's values alone";
    // One undo has to remove the filter and also restore the drawn pixels. If the two were
    // recorded separately, the checks below would not both hold.
    ASSERT_TRUE(held->history().undo());
    EXPECT_TRUE(liveSmart(*smart)->filters.empty());
    EXPECT_EQ(effectsRead(*liveSmart(*smart)->pixels, held->canvas()), before);
}

TEST_F(ActionEffects, ASmartObjectThatCannotTakeASmartFilterHasNoPixels) {
    const std::shared_ptr<SmartObjectLayer> smart = openSmart();
    // Set directly on the layer, so it adds no step to the history. The object can then take no
    // smart filter and, having no pixels of its own to edit, is refused.
    smart->warped = true;
    expectNoPixels("warped", [](PictureWindowController& w) {
        FilterMenu::runFilter(w, effectsBlur(), RunMode::played, std::vector<double>{3});
    });
    EXPECT_TRUE(smart->filters.empty());
    // With the quick mask on the mask is filtered, not the object.
    smart->warped = false;
    // The object could take a smart filter again at this point, so an empty filter list afterwards
    // shows that the quick mask comes before the smart-object route.
    held->quickMask = effectsGreyPlane();
    FilterMenu::runFilter(*c, effectsBlur(), RunMode::played, std::vector<double>{3});
    EXPECT_TRUE(liveSmart(*smart)->filters.empty());
    EXPECT_NE(held->quickMask->get(9, 8), 0xFF000000u);
    EXPECT_EQ(steps(), 1);
}

TEST_F(ActionEffects, WhatTheFilterThrowsIsPassedOnAndNothingIsWritten) {
    openPhoto();
    // The kind is handed straight to the run and needs no entry in the filter list. It declares no
    // parameters, so the run passes an empty list of values.
    const auto failing = std::make_shared<const FilterKind>(
        "testeffectsfails", "Test Fails", "Other", std::vector<ParamSpec>{},
        [](const Bitmap32&, const std::vector<double>&, FilterContext&) -> std::shared_ptr<Bitmap32> {
            throw std::runtime_error("The kernel gave up.");
        });
    const std::vector<uint32_t> before = effectsRead(activePixels(), held->canvas());
    try {
        FilterMenu::runFilter(*c, failing, RunMode::played, std::vector<double>{});
        ADD_FAILURE() << "a failing filter reported as done";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "The kernel gave up.");
    }
    EXPECT_EQ(effectsRead(activePixels(), held->canvas()), before);
    EXPECT_EQ(steps(), 0);
}

TEST_F(ActionEffects, AFilterOverMoreThanItCanHoldIsRefusedBeforeItRuns) {
    openPhoto();
    // Stretches the content's bounds to 625,050,001 pixels, as in the adjustment test. The filter
    // reports the same limit with its own wording.
    activePixels().set(25'000, 25'000, 0xFF123456u);
    try {
        FilterMenu::runFilter(*c, effectsRedKind(), RunMode::played, std::vector<double>{10});
        ADD_FAILURE() << "filtered more than it can hold";
    } catch (const ActionError& error) {
        EXPECT_EQ(error.message(), "This area is too large to filter: it holds more than 400,000,000 pixels.");
    }
    // The kernel counts its calls, so zero shows that the size was checked before any filtering
    // and not after a run whose result was dropped.
    EXPECT_EQ(effectsRedRuns, 0);
    EXPECT_EQ(steps(), 0);
}

// An operation with settings run from its menu item, and what its sheet is set to.
struct EffectsMenuCase {
    const char* name;
    CommandInfo command;
    std::function<void(PictureWindowController&)> set;
};

// Each case is run twice on identical pictures, first through the menu and its sheet while
// recording, then by handing the recorded step to its registered operation. Pixels and title must
// match, so a setting lost in the recording shows up as a difference.
TEST_F(ActionEffects, TheStepAMenuRunRecordsPlaysBackToTheSamePixelsUnderTheSameTitle) {
    const EffectsMenuCase cases[] = {
        {"filter", {"runFilterMenu:", 0, "gaussian"},
         [](PictureWindowController& w) { w.activeFilterPanel->set(0, 2.5, false); }},
        {"adjustment", {"runAdjustmentMenu:", 0, "levels"},
         [](PictureWindowController& w) { w.activeAdjustment->v[1] = 128; }},
        {"curves", {"runAdjustmentMenu:", 0, "curves"},
         [](PictureWindowController& w) { (*w.activeAdjustment->curves)[0] = {0, 0, 128, 180, 255, 255}; }},
    };
    // Both runs start from this state, so it has to give the same picture each time. The feathered
    // selection adds partial coverage, which playback must mix just as the menu run did.
    const auto prepare = [this] {
        openPhoto();
        held->selection = Select::feather(Select::rect(30, 20, RectI(0, 0, 15, 20)), 3);
        return effectsRead(activePixels(), held->canvas());
    };
    for (const EffectsMenuCase& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<uint32_t> before = prepare();
        RecordingAction recording;
        recording.start();
        ASSERT_TRUE(Commands::perform(c, k.command));
        ASSERT_TRUE(c->activeSheet);
        k.set(*c);
        // The setters for levels and curves write into the adjustment directly, so it has to be
        // told of the change. The filter case has no active adjustment and sets its value through
        // the panel.
        if (c->activeAdjustment) c->activeAdjustment->changed();
        c->activeSheet->ok();
        // The OK may leave work running behind a busy sheet. Waiting comes before the recording is
        // stopped and the pixels are read, so that the run has finished by then.
        ASSERT_TRUE(BusySheet::waitForAll());
        recording.stop();
        ASSERT_EQ(recording.steps().size(), 1u);
        // Copied out of the recording so that it can be played after the first picture is closed.
        const ActionStep step = *recording.steps()[0];
        const std::vector<uint32_t> fromMenu = effectsRead(activePixels(), held->canvas());
        const std::string title = undoTitle();
        // Without this, a menu run that did nothing would match a playback that did nothing.
        EXPECT_NE(fromMenu, before);
        EXPECT_EQ(step.title, title);
        closeAllPictures();

        EXPECT_EQ(prepare(), before);
        // The operation is found by the kind stored in the step, the link between a recorded step
        // and the code that plays it. An unregistered kind gives null, which ends the test before
        // the call.
        const StepOperation* operation = Commands::registry().step(step.kind);
        ASSERT_TRUE(operation);
        operation->apply(step, *c);
        EXPECT_EQ(effectsRead(activePixels(), held->canvas()), fromMenu);
        EXPECT_EQ(undoTitle(), title);
        // Playback runs in a newly opened picture, so the count starts at zero and must come to
        // exactly one.
        EXPECT_EQ(steps(), 1);
        closeAllPictures();
    }
}

TEST_F(ActionEffects, DevelopingDevelopsTheCanvasAsOneStep) {
    openPhoto();
    // Content beyond the canvas is not developed.
    activePixels().set(-2, -2, 0xFF405060u);
    // Read after the stray pixel is set, but over the canvas alone, so that pixel cannot influence
    // the expected result.
    const std::vector<uint32_t> expected =
        effectsDeveloped(*activePixels().readRect(held->canvas()), effectsBrighter());
    FilterMenu::applyDevelop(*c, effectsBrighter());
    EXPECT_EQ(effectsRead(activePixels(), held->canvas()), expected);
    EXPECT_EQ(activePixels().get(-2, -2), 0xFF405060u);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Camera Raw Filter");
}

TEST_F(ActionEffects, DevelopingWithDefaultSettingsOrOverNothingCommitsNothing) {
    struct Case {
        const char* what;
        DevelopSettings settings;
        bool emptySelection;
    };
    // The cases reach the same outcome by different routes: the first has a full area but nothing
    // to change, the second has settings that would change pixels but no area.
    const Case cases[] = {
        {"default settings", DevelopSettings(), false},
        {"a selection of nothing", effectsBrighter(), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        openPhoto();
        if (k.emptySelection) held->selection = std::make_shared<Selection>(30, 20);
        const std::vector<uint32_t> before = effectsRead(activePixels(), held->canvas());
        EXPECT_NO_THROW(FilterMenu::applyDevelop(*c, k.settings));
        EXPECT_EQ(steps(), 0);
        EXPECT_EQ(effectsRead(activePixels(), held->canvas()), before);
        closeAllPictures();
    }
}

TEST_F(ActionEffects, DevelopingWorksOnALayersPixelsOnly) {
    struct Case {
        const char* what;
        std::function<void(Document&)> make;
    };
    // In all three the active layer has ordinary pixels, but a mask or channel is what is being
    // edited. Developing must refuse instead of changing that plane or falling back to the layer.
    const Case cases[] = {
        {"layer mask",
         [](Document& d) {
             d.active->mask = effectsGreyPlane();
             d.editMask = true;
         }},
        {"quick mask", [](Document& d) { d.quickMask = effectsGreyPlane(); }},
        {"alpha channel",
         [](Document& d) {
             d.channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", effectsGreyPlane()));
             d.editChannel = 0;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        openPhoto();
        k.make(*held);
        const std::vector<uint32_t> before = effectsRead(activePixels(), held->canvas());
        // Default settings are refused here too, although on plain pixels they are quietly
        // ignored. The target is therefore checked before the settings are found to change
        // nothing, and that order must be kept.
        for (const DevelopSettings& settings : {DevelopSettings(), effectsBrighter()})
            expectNoPixels(settings.isDefault() ? "default settings" : "brighter",
                           [&settings](PictureWindowController& w) { FilterMenu::applyDevelop(w, settings); });
        EXPECT_EQ(effectsRead(activePixels(), held->canvas()), before);
        closeAllPictures();
    }
}

} // namespace vintor::AppTests
