// Image > Adjustments with the live-preview sheet, Auto Tone and new
// adjustment layers, through a real window.

#include "RecordingAction.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/AdjustCommands.hpp"

#include <QCheckBox>
#include <QLabel>
#include <gtest/gtest.h>

#include <new>

namespace vintor::AppTests {

namespace {

// Within the default 40 x 20 photo red and green do not wrap (39 * 6 = 234, 19 * 11 = 209), so
// each pixel has its own colour and a shifted or misplaced result cannot pass for the right one.
// Pixel (30, 10) gets red 180, green 110 and blue 300 % 256 = 44.
uint32_t adjustMark(int64_t x, int64_t y) { return Px::rgb(int(x * 6 % 256), int(y * 11 % 256), int((x * y) % 256)); }

std::shared_ptr<RasterLayer> adjustPhoto(int64_t w, int64_t h) { return paintedLayer(w, h, adjustMark); }

// A kind the test controls: brightens by its value, or fails to build its
// pixel function for want of memory while adjustThrows is set.
bool adjustThrows = false;
// Registers the kind once per process: the registry outlives a single test, so a second call finds
// the id and returns.
void adjustRegisterFailingKind() {
    if (Adjustments::has("testfailing")) return;
    AdjustmentKind kind;
    kind.id = "testfailing";
    kind.title = "Failing";
    ParamSpec amount;
    amount.name = "Amount";
    amount.max = 100;
    amount.defaultValue = 10;
    kind.params = {amount};
    // The flag is read while the pixel function is built, not while it runs. A function built
    // earlier goes on working after adjustThrows is set, so a test must make the adjustment build
    // a new one to see the failure.
    kind.compile = [](const Adjustment& a) -> PixelFunction {
        if (adjustThrows) throw std::bad_alloc();
        // The value is copied into the returned function, which therefore does not follow later
        // edits of the adjustment. Only red is raised, clamped to the channel's range; alpha,
        // green and blue pass through.
        const int add = int(a.v.at(0));
        return [add](uint32_t* p, int64_t n) {
            for (int64_t i = 0; i < n; ++i)
                p[i] = Px::pack(Px::a(p[i]), Px::clamp(Px::r(p[i]) + add), Px::g(p[i]), Px::b(p[i]));
        };
    };
    Adjustments::add(std::move(kind));
}

// Drives the commands as the menu would and compares three things: the pixels of the active
// target, the count of history steps and the recorded action steps. A typical test opens a photo,
// keeps its pixels, runs a command, changes the open sheet's adjustment through edit() and ends
// with ok() or cancel(). The expected pixels come from adjusted(), which works on a plain array
// without the window.
class AdjustCommandsTest : public ToolWindowTest {
protected:
    void SetUp() override {
        adjustThrows = false;
        recording.start();
    }
    // The flag is global, so it is cleared here as well as in SetUp; a test that ends early while
    // it is set must not make later ones fail. Recording stops before the base class takes the
    // window down.
    void TearDown() override {
        adjustThrows = false;
        recording.stop();
        ToolWindowTest::TearDown();
    }
    void openPhoto(int64_t w = 40, int64_t h = 20) { openLayers({adjustPhoto(w, h)}, w, h); }
    // Reads the canvas rectangle only, row by row, so pixel (x, y) of the default photo is at y *
    // 40 + x. Content outside the canvas does not show up in a comparison.
    std::vector<uint32_t> pixels() { return activePixels().readRect(held->canvas())->pixels(); }
    bool run(const std::string& action, const std::string& kind = {}) {
        return Commands::perform(c, CommandInfo{action, 0, kind});
    }
    // What the open sheet's editor does after each edit of its controls.
    void edit(const std::function<void(Adjustment&)>& change) {
        // A fatal assertion leaves only this helper, not the calling test, which goes on with its
        // next line.
        ASSERT_TRUE(c->activeSheet && c->activeAdjustment);
        change(*c->activeAdjustment);
        c->activeAdjustment->changed();
        // With the preview off the new values are stored but nothing is drawn, which is what the
        // test of the preview box relies on.
        if (c->activeSheet->previewOn) c->activeSheet->onPreview();
    }
    // Covers every pixel in full and knows nothing of selections, so it suits only tests that
    // adjust the whole picture. The input is copied and stays usable as the "before" state.
    std::vector<uint32_t> adjusted(const std::vector<uint32_t>& from, const std::string& kind,
                                   const std::function<void(Adjustment&)>& change) {
        Adjustment a(kind);
        change(a);
        // The values were written directly, so the adjustment has to be told before it is applied.
        a.changed();
        std::vector<uint32_t> out = from;
        a.apply(out.data(), int64_t(out.size()));
        return out;
    }

    RecordingAction recording;
};

TEST_F(AdjustCommandsTest, InvertAppliesAtOnceMixedByAFeatheredHalfSelection) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    // The selection's edge lies at x = 20 and the feather of 3 softens it on both sides. The
    // checks below expect full coverage left of x = 10 and none from x = 30 on.
    held->selection = Select::feather(Select::rect(40, 20, RectI(0, 0, 20, 20)), 3);
    const int64_t start = steps();
    ASSERT_TRUE(run("runAdjustmentMenu:", "invert"));
    EXPECT_FALSE(c->activeSheet);
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(held->history().undoTitle(), "Invert");
    const std::vector<uint32_t> after = pixels();
    Adjustment invert("invert");
    int feathered = 0;
    for (int64_t y = 0; y < 20; ++y)
        for (int64_t x = 0; x < 40; ++x) {
            const size_t i = size_t(y * 40 + x);
            const int cov = held->selection->at(x, y);
            if (x < 10) {
                ASSERT_EQ(after[i], invert.apply(before[i]));
            }
            if (x >= 30) {
                ASSERT_EQ(after[i], before[i]);
            }
            // Adds 1 for each partly covered pixel. Without such pixels the mixing check would
            // only ever see all or nothing, so the count must end above zero.
            feathered += cov > 0 && cov < 255;
            ASSERT_EQ(after[i], Px::mix(before[i], invert.apply(before[i]), cov)) << x << "," << y;
        }
    EXPECT_GT(feathered, 0);
}

TEST_F(AdjustCommandsTest, CancelAfterPreviewsRestoresEveryPixelAndCommitsNothing) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    const int64_t start = steps();
    run("runAdjustmentMenu:", "brightness");
    ASSERT_TRUE(c->activeSheet);
    EXPECT_EQ(c->activeSheet->title, "Brightness/Contrast");
    // Each preview must start from the source, not from the preview before it: after 40 and then
    // -60 the expected result is -60 applied to the original pixels, not the sum of both.
    for (double b : {40.0, -60.0, 90.0}) {
        edit([b](Adjustment& a) { a.v[0] = b; });
        EXPECT_EQ(pixels(), adjusted(before, "brightness", [b](Adjustment& a) { a.v[0] = b; }));
    }
    c->activeSheet->cancel();
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(steps(), start);
    EXPECT_FALSE(c->activeSheet);
    EXPECT_FALSE(c->activeAdjustment);
    EXPECT_TRUE(recording.steps().empty());
}

TEST_F(AdjustCommandsTest, PreviewOffKeepsTheSheetActiveAndOKStillCommitsTheAdjustedResult) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    const int64_t start = steps();
    run("runAdjustmentMenu:", "brightness");
    // A QPointer turns null if the sheet is deleted, so the comparison after the click also shows
    // that the sheet still exists.
    QPointer<SettingsSheet> sheet = c->activeSheet;
    edit([](Adjustment& a) { a.v[0] = 50; });
    sheet->previewBox->click();
    EXPECT_EQ(pixels(), before);
    // Still open: action playback must go on waiting for it.
    EXPECT_EQ(c->activeSheet, sheet);
    EXPECT_TRUE(c->activeAdjustment);
    // Changes the value from 50 to 70 while nothing is drawn. OK must then commit 70, the latest
    // value, and not 50, the last one previewed.
    edit([](Adjustment& a) { a.v[0] = 70; });
    EXPECT_EQ(pixels(), before);
    sheet->ok();
    const auto expected = adjusted(before, "brightness", [](Adjustment& a) { a.v[0] = 70; });
    EXPECT_EQ(pixels(), expected);
    // Guards the comparison above: if 70 changed no pixel, equality would prove nothing.
    EXPECT_NE(expected, before);
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(held->history().undoTitle(), "Brightness/Contrast");
    EXPECT_FALSE(c->activeSheet);
    ASSERT_EQ(recording.steps().size(), 1u);
    const ActionStep& step = *recording.steps()[0];
    EXPECT_EQ(step.kind, "adjust");
    EXPECT_EQ(step.title, "Brightness/Contrast");
    ASSERT_TRUE(param(step, "kind"));
    ASSERT_TRUE(param(step, "v"));
    EXPECT_EQ(param(step, "kind")->stringValue(), "brightness");
    EXPECT_EQ(param(step, "v")->elements().at(0).doubleValue(), 70);
    // A kind without curves leaves the entry out of the recorded step.
    EXPECT_FALSE(param(step, "curves"));
}

TEST_F(AdjustCommandsTest, NothingToAdjustOnAnEmptyLayerOrOutsideTheContent) {
    // Two ways to have no pixels to work on: a picture opened with an empty layer list, and one
    // whose content and selection do not meet.
    for (bool empty : {true, false}) {
        if (empty) openLayers({}, 40, 20);
        else {
            auto layer = std::make_shared<RasterLayer>();
            Bitmap32 b(10, 10);
            b.fill(0xFF336699);
            layer->pixels->writeRect(0, 0, b);
            openLayers({layer}, 40, 20);
            // The content covers x 0 to 9 and the selection x 20 to 29, so they share no pixel
            // although both lie inside the canvas.
            held->selection = Select::rect(40, 20, RectI(20, 5, 10, 10));
        }
        const int64_t start = steps();
        run("runAdjustmentMenu:", "levels");
        EXPECT_FALSE(c->activeSheet);
        EXPECT_EQ(message(), "There is nothing here to adjust.");
        EXPECT_EQ(steps(), start);
        closeAllPictures();
    }
}

TEST_F(AdjustCommandsTest, AnAreaTooLargeToAdjustIsRefusedWithAMessageAndNoStep) {
    // Both routes need the limit: levels would open a sheet, while Auto Tone applies without one.
    for (const auto& [command, kind] : {std::pair<std::string, std::string>{"runAdjustmentMenu:", "levels"},
                                        {"autoTone:", ""}}) {
        openPhoto();
        // Two pixels far apart: the content would hold about 600 million pixels.
        activePixels().set(30000, 20000, 0xFFFF0000);
        const int64_t start = steps();
        run(command, kind);
        EXPECT_FALSE(c->activeSheet) << command;
        EXPECT_EQ(message(), "This area is too large to adjust: it holds more than 400,000,000 pixels.") << command;
        EXPECT_EQ(steps(), start) << command;
        closeAllPictures();
    }
}

TEST_F(AdjustCommandsTest, OnAMaskTheAreaIsTheWholeDocument) {
    auto layer = adjustPhoto(10, 10);
    // The mask holds no painted pixels, only its white background value. An area taken from the
    // painted content would be empty here, and one taken from the layer would be just 10 x 10.
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFF);
    openLayers({layer}, 30, 20);
    held->editMask = true;
    run("runAdjustmentMenu:", "invert");
    // The mask was empty (all background); inverting it reaches every pixel of the document.
    for (auto [x, y] : {std::pair<int64_t, int64_t>{0, 0}, {29, 19}, {15, 10}})
        EXPECT_EQ(layer->mask->get(x, y), 0xFF000000u) << x << "," << y;
    // The point (30, 20) lies just past the last document pixel (29, 19) and must keep the
    // background, so the inversion stops at the document's edge.
    EXPECT_EQ(layer->mask->get(30, 20), 0xFFFFFFFFu);
    EXPECT_EQ(held->history().undoTitle(), "Invert");
}

TEST_F(AdjustCommandsTest, NewAdjustmentLayersGoAboveTheActiveLayerBesideAGroupOrOnTop) {
    auto group = std::make_shared<GroupLayer>();
    group->children = {std::make_shared<RasterLayer>()};
    openLayers({std::make_shared<RasterLayer>(), group}, 20, 20);
    const LayerPtr bottom = held->layers[0];
    // With a group active the first new layer goes beside it and becomes active itself; the second
    // then goes above the first. The group must keep its single child.
    held->active = group;
    const int64_t start = steps();
    run("newAdjustmentLayerMenu:", "levels");
    run("newAdjustmentLayerMenu:", "levels");
    EXPECT_EQ(steps(), start + 2);
    EXPECT_EQ(held->history().undoTitle(), "New Levels Layer");
    ASSERT_EQ(held->layers.size(), 4u);
    EXPECT_EQ(group->children.size(), 1u);
    EXPECT_EQ(held->layers[0], bottom);
    EXPECT_EQ(held->layers[1], group);
    EXPECT_EQ(held->layers[2]->name, "Levels 1");
    EXPECT_EQ(held->layers[3]->name, "Levels 2");
    EXPECT_EQ(held->active, held->layers[3]);
    auto* made = dynamic_cast<AdjustmentLayer*>(held->layers[3].get());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->adjust->kind, "levels");
    EXPECT_NE(held->layers[2]->id, held->layers[3]->id);

    // With no active layer there is nothing to go above, so the new one lands on top. The
    // numbering in the name is per kind: "Curves 1" follows "Levels 2".
    held->active = nullptr;
    run("newAdjustmentLayerMenu:", "curves");
    ASSERT_EQ(held->layers.size(), 5u);
    EXPECT_EQ(held->layers.back()->name, "Curves 1");
    EXPECT_EQ(held->active, held->layers.back());
    EXPECT_EQ(held->history().undoTitle(), "New Curves Layer");

    // A menu item without a kind, or with one no kind answers, does nothing.
    const int64_t now = steps();
    run("newAdjustmentLayerMenu:");
    run("newAdjustmentLayerMenu:", "nosuchkind");
    run("runAdjustmentMenu:");
    EXPECT_EQ(steps(), now);
    EXPECT_EQ(held->layers.size(), 5u);
    EXPECT_FALSE(c->activeSheet);
}

TEST_F(AdjustCommandsTest, AutoToneStretchesEachChannelBetweenItsClippedEnds) {
    auto layer = std::make_shared<RasterLayer>();
    Bitmap32 b(40, 25);
    for (int64_t i = 0; i < 1000; ++i) {
        // Red gets 4 pixels of 0, 496 of 50, 496 of 200 and 4 of 255. The 4 at each end are 0.4
        // percent of the 1000 and must be ignored as outliers, which leaves 50 and 200 as the ends
        // to stretch.
        const int red = i < 4 ? 0 : i < 500 ? 50 : i < 996 ? 200 : 255;
        b.px[i] = Px::rgb(red, 100, 120 + int(i % 2));
    }
    layer->pixels->writeRect(0, 0, b);
    openLayers({layer}, 40, 25);
    const std::vector<uint32_t> before = pixels();
    const int64_t start = steps();
    ASSERT_TRUE(run("autoTone:"));
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(held->history().undoTitle(), "Auto Tone");
    // Only red's two ends are set. Green is flat at 100 and blue alternates between 120 and 121;
    // both are expected to stay as they are.
    const auto expected = adjusted(before, "levels", [](Adjustment& a) {
        a.v[5] = 50;
        a.v[6] = 200;
    });
    EXPECT_EQ(pixels(), expected);
    // Pixel 10 held red 50 and pixel 600 red 200, so they land on 0 and 255.
    EXPECT_EQ(Px::r(pixels()[10]), 0);
    EXPECT_EQ(Px::r(pixels()[600]), 255);
    EXPECT_EQ(Px::g(pixels()[600]), 100);
}

TEST_F(AdjustCommandsTest, AutoToneOnAFlatColourCommitsButOnAnEmptyAreaDoesNothing) {
    auto layer = std::make_shared<RasterLayer>();
    Bitmap32 b(20, 20);
    b.fill(0xFF406080);
    layer->pixels->writeRect(0, 0, b);
    openLayers({layer}, 20, 20);
    const std::vector<uint32_t> before = pixels();
    int64_t start = steps();
    run("autoTone:");
    EXPECT_EQ(pixels(), before);
    // A flat colour leaves every pixel unchanged yet still counts as a step. Only an area without
    // pixels, as in the second half, is skipped.
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(held->history().undoTitle(), "Auto Tone");
    closeAllPictures();

    openLayers({}, 20, 20);
    start = steps();
    run("autoTone:");
    EXPECT_EQ(steps(), start);
}

TEST_F(AdjustCommandsTest, OnlyALookLoadedFromAFileIsRecordedWithItsTable) {
    openPhoto();
    // Despite the variable's name the table is not neutral: it rotates the channels, giving green,
    // blue, red for red, green, blue.
    const auto identity = Lut3D::from("Mine", 2, [](double r, double g, double b) {
        return std::array<double, 3>{g, b, r};
    });
    // The built-in looks take the choices from 0 to size - 1, so the first number after them
    // stands for the table loaded from a file.
    const double loaded = double(Lut3D::builtIn().size());
    struct Case {
        double choice;
        std::shared_ptr<const Lut3D> lut;
        bool cube;
    };
    for (const Case& k : {Case{2, Lut3D::look(2), false}, Case{loaded, identity, true}}) {
        // Each round expects exactly one recorded step, so the one from the round before has to
        // go.
        recording.steps().clear();
        run("runAdjustmentMenu:", "colorlookup");
        edit([&k](Adjustment& a) {
            a.v[0] = k.choice;
            a.lut = k.lut;
        });
        c->activeSheet->ok();
        ASSERT_EQ(recording.steps().size(), 1u);
        const JSON* cube = param(*recording.steps()[0], "cube");
        EXPECT_EQ(cube != nullptr, k.cube) << k.choice;
        if (k.cube && cube) {
            EXPECT_EQ(cube->stringValue(), identity->toCube());
        }
        EXPECT_EQ(held->history().undoTitle(), "Color Lookup");
    }
}

TEST_F(AdjustCommandsTest, CurvesRecordTheirPointLists) {
    openPhoto();
    run("runAdjustmentMenu:", "curves");
    // The list is flat, input and output in turn: the points (0, 0), (128, 180) and (255, 255).
    // That makes six numbers, with the middle point's output of 180 at index 3.
    edit([](Adjustment& a) { (*a.curves)[0] = {0, 0, 128, 180, 255, 255}; });
    c->activeSheet->ok();
    ASSERT_EQ(recording.steps().size(), 1u);
    ASSERT_TRUE(param(*recording.steps()[0], "curves"));
    const JSON& curves = *param(*recording.steps()[0], "curves");
    // All four curves are recorded, although only the first was edited.
    ASSERT_EQ(curves.elements().size(), 4u);
    EXPECT_EQ(curves.elements()[0].elements().size(), 6u);
    EXPECT_EQ(curves.elements()[0].elements()[3].doubleValue(), 180);
}

TEST_F(AdjustCommandsTest, AnAllocationFailurePutsTheSourceBackAndIsReported) {
    adjustRegisterFailingKind();
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    const int64_t start = steps();
    run("runAdjustmentMenu:", "testfailing");
    QPointer<SettingsSheet> sheet = c->activeSheet;
    ASSERT_TRUE(sheet);
    // Opening the sheet already previews the default amount of 10, before any edit.
    EXPECT_NE(pixels(), before);

    // A preview that fails: the source comes back and the sheet says why.
    adjustThrows = true;
    edit([](Adjustment& a) { a.v[0] = 30; });
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(sheet->status->text().toStdString(), "Failing could not be applied: there is not enough memory.");
    EXPECT_TRUE(sheet->isVisible());

    // The next preview that works clears the message.
    adjustThrows = false;
    edit([](Adjustment& a) { a.v[0] = 40; });
    EXPECT_NE(pixels(), before);
    EXPECT_TRUE(sheet->status->text().isEmpty());

    // OK that fails: nothing is committed, the source is back, the status bar says why.
    adjustThrows = true;
    // The value stays at 40, whose pixel function was built successfully for the last preview.
    // Marking the adjustment as changed makes OK build it again and so run into the failure.
    c->activeAdjustment->changed();
    sheet->ok();
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(steps(), start);
    EXPECT_EQ(message(), "Failing could not be applied: there is not enough memory.");
    EXPECT_FALSE(c->activeSheet);
    EXPECT_TRUE(recording.steps().empty());
}

TEST_F(AdjustCommandsTest, ApplyingWithoutASheetCommitsOrThrowsTheReason) {
    openPhoto();
    const std::vector<uint32_t> before = pixels();
    auto invert = std::make_shared<Adjustment>("invert");
    // In this mode the adjustment is applied straight away, with no sheet, and a refusal reaches
    // the caller as an exception instead of a status message.
    AdjustMenu::runAdjustment(*c, invert, "Invert", RunMode::played);
    EXPECT_EQ(pixels(), adjusted(before, "invert", [](Adjustment&) {}));
    EXPECT_EQ(held->history().undoTitle(), "Invert");

    held->active = nullptr;
    try {
        AdjustMenu::runAdjustment(*c, invert, "Invert", RunMode::played);
        // Reached only if nothing was thrown; without it a call that wrongly succeeded would pass
        // unnoticed.
        ADD_FAILURE() << "no target, yet applied";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "There is no layer of pixels to work on here (a text, shape or smart "
                                             "object layer must be rasterized first).");
    }

    // An empty layer: nothing to do, no step, no error.
    held->active = held->layers.front();
    // The layer is put into the model by hand, so it needs an id of its own, and no history step
    // is made for it. Having no pixels is not an error, unlike having no target above.
    auto empty = std::make_shared<RasterLayer>();
    empty->id = held->newId();
    held->layers.push_back(empty);
    held->active = empty;
    const int64_t stepsBefore = steps();
    AdjustMenu::runAdjustment(*c, invert, "Invert", RunMode::played);
    EXPECT_EQ(steps(), stepsBefore);
}

} // namespace

} // namespace vintor::AppTests
