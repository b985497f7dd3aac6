// Adjustments and the Image menu on a real window: an adjustment without
// settings at once, every settings sheet opened and cancelled, the Curves
// sheet's live preview and OK, a selection limiting an adjustment, Auto Tone,
// an adjustment layer with the Properties panel, Grayscale over it, and the
// Image menu's turns, flips, crop, canvas size, trim and image size, and the
// Crop tool.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Panels/PropertiesPanel.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"

namespace vintor::SelfTest {

namespace {

// Opaque, with red 0x40, green 0x80 and blue 0x40. Red and green differ, so taking the colour out
// shows as the two becoming equal, and green sits at 128, where the curve set further down has its
// middle point.
constexpr uint32_t adjImageGreen = 0xFF408040u;
constexpr int64_t adjImageSteps = 24;

// The shift binds tighter than the mask: 0xFF408040 >> 16 is 0xFF40, and the mask drops the alpha
// byte, leaving 0x40.
int adjImageRed(uint32_t colour) { return int(colour >> 16 & 0xFF); }
int adjImageGreenOf(uint32_t colour) { return int(colour >> 8 & 0xFF); }

// The bottom layer's pixel, 0 when it is not a raster layer.
uint32_t adjImageBackground(const Document& d, int64_t x, int64_t y) {
    // front() may not be called on an empty list, so that is tested first. The pixel comes from
    // the layer itself, so an adjustment layer above it makes no difference here; use
    // adjImagePictureAt to see the layers together.
    auto raster = d.layers.empty() ? nullptr : as<RasterLayer>(d.layers.front());
    return raster && raster->pixels ? raster->pixels->get(x, y) : 0;
}

// Renders all the layers for a rectangle of one pixel, so the canvas point x, y ends up at 0, 0 of
// the result.
uint32_t adjImagePictureAt(const Document& d, int64_t x, int64_t y) {
    return (*Compositor::render(d.layers, RectI(x, y, 1, 1)))(0, 0);
}

std::shared_ptr<Bitmap32> adjImageWhole(const Document& d) { return Compositor::render(d.layers, d.canvas()); }

bool adjImageSize(const Document& d, int64_t w, int64_t h) { return d.width() == w && d.height() == h; }

// A sheet can still be the active one after it has closed, so both are asked.
bool adjImageSheetOpen(const CheckWindow& w) {
    SettingsSheet* sheet = QtCheckDriver::activeSheet(w);
    return sheet && !sheet->closed();
}

// Runs the adjustment by its id through the menu's own command. For a kind with settings this
// leaves a sheet open, which the caller has to cancel or confirm before running the next.
void adjImageRun(const CheckWindow& w, const std::string& kind) {
    QtCheckDriver::performCommand(w, CommandInfo{std::string(Cmd::runAdjustmentMenu.action), 0, kind});
}

// Whether the Properties panel shows an adjustment's editor (44: its title row).
bool adjImageEditorShown(const CheckWindow& w) {
    PropertiesPanel* panel = QtCheckDriver::widgets(w).propertiesPanel;
    return panel && panel->showsAdjustment() && panel->editorHeight() + 44 > 0;
}

// c0 is the bottom layer's pixel at 100, 100 before any adjustment. Invert is undone and the
// settings sheets are cancelled, so c0 stays the measure up to the Curves check. From there on
// changes are kept, and the background ends as two greys, which the adjustment layer checks start
// from.
void adjImageAdjustments(CheckDriver& driver, const CheckWindow& w, uint32_t c0) {
    PictureWindowModel& c = *driver.model(w);
    Document& d = c.doc();
    adjImageRun(w, "invert");
    // Inverting flips each colour bit and leaves alpha alone: 0xFF408040 becomes 0xFFBF7FBF, and
    // the two differ by exactly 0x00FFFFFF.
    check((adjImageBackground(d, 100, 100) ^ c0) == 0x00FFFFFFu && d.history().undoTitle() == "Invert",
          "Invert runs at once, as one step");
    // Puts c0 back, which the loop below compares with after each Cancel.
    QtCheckDriver::undoStep(w);

    bool anyFailed = false;
    for (const AdjustmentKind& kind : Adjustments::all()) {
        // A kind with neither values nor an editor has no sheet to cancel. It would run at once
        // and change the picture for the kinds after it.
        if (kind.params.empty() && kind.editor.empty()) continue;
        adjImageRun(w, kind.id);
        if (!adjImageSheetOpen(w)) {
            note(kind.id + ": no sheet");
            anyFailed = true;
            continue;
        }
        if (kind.id == "curves") shot(QtCheckDriver::activeSheet(w), "04 curves sheet");
        if (kind.id == "levels") shot(QtCheckDriver::activeSheet(w), "04 levels sheet");
        QtCheckDriver::activeSheet(w)->cancel();
        // The sheet has to be gone as well as the pixel restored: one left over would pass for the
        // next kind's sheet.
        if (adjImageBackground(d, 100, 100) != c0 || QtCheckDriver::activeSheet(w)) {
            note(kind.id + ": cancel did not restore");
            anyFailed = true;
        }
    }
    // One verdict for the whole loop; the notes above name the kinds that failed.
    check(!anyFailed, "every adjustment with settings opens its sheet, and Cancel leaves the picture as it was");

    adjImageRun(w, "curves");
    if (!adjImageSheetOpen(w) || !QtCheckDriver::activeAdjustment(w)) {
        check(false, "Curves opens");
    } else {
        const std::shared_ptr<Adjustment> curves = QtCheckDriver::activeAdjustment(w);
        // The curves are optional and their list may be empty. Both are filled in first, because
        // front() below needs an entry.
        if (!curves->curves) curves->curves.emplace();
        if (curves->curves->empty()) curves->curves->emplace_back();
        // Read as pairs of input and output: 0 and 255 stay, and 128, the green level of c0, goes
        // up to 200.
        curves->curves->front() = {0, 0, 128, 200, 255, 255};
        curves->changed();
        SettingsSheet* sheet = QtCheckDriver::activeSheet(w);
        // The points were set in code and not through the sheet's controls, so the preview is
        // asked for by hand, and only if the sheet has it switched on.
        if (sheet->previewOn && sheet->onPreview) sheet->onPreview();
        // This reads the layer's own pixels, so the preview has to reach the layer and not just
        // the screen.
        check(adjImageGreenOf(adjImageBackground(d, 100, 100)) > adjImageGreenOf(c0),
              "the preview shows the curve while the sheet is open");
        QtCheckDriver::activeSheet(w)->ok();
        check(d.history().undoTitle() == "Curves" &&
                  adjImageGreenOf(adjImageBackground(d, 100, 100)) > adjImageGreenOf(c0),
              "OK applies it as one step");
    }

    // The selection covers x 0 to 99. Both points read below, x 50 and x 200, lie in the green
    // left half, so only the selection can make them differ.
    c.setSelection(Select::rect(640, 480, RectI{0, 0, 100, 480}), "Test");
    adjImageRun(w, "desaturate");
    const uint32_t inside = adjImageBackground(d, 50, 100);
    const uint32_t outside = adjImageBackground(d, 200, 100);
    // Without colour, red equals green. Outside the selection the green lifted by the curve still
    // stands apart from the red.
    check(adjImageRed(inside) == adjImageGreenOf(inside) && adjImageRed(outside) != adjImageGreenOf(outside),
          "an adjustment works only inside the selection");

    c.setSelection(nullptr, "Deselect");
    if (auto background = d.layers.empty() ? nullptr : as<RasterLayer>(d.layers.front())) {
        // The whole canvas gets level 0x60, then rows 0 to 239 get 0xA0. With just these two
        // levels, Auto Tone has to send 0xA0 to 255, read at y 10, and 0x60 to 0, read at y 400.
        background->pixels->fill(d.canvas(), 0xFF606060u);
        background->pixels->fill(RectI{0, 0, 640, 240}, 0xFFA0A0A0u);
    }
    d.invalidateAll();
    c.commit("Test grey");
    QtCheckDriver::run(w, Cmd::autoTone);
    check(adjImageRed(adjImageBackground(d, 10, 10)) == 0xFF && adjImageRed(adjImageBackground(d, 10, 400)) == 0,
          "Auto Tone stretches to black and white");
}

// False when no adjustment layer could be added: the area ends there.
bool adjImageLayers(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    const WindowWidgets v = QtCheckDriver::widgets(w);
    section("Adjustment layers (1.02)");
    Document& d = c.doc();
    // The command leaves the new layer active, which is how it is found on the next line.
    QtCheckDriver::performCommand(w, CommandInfo{std::string(Cmd::newAdjustmentLayerMenu.action), 0, "huesat"});
    auto layer = as<AdjustmentLayer>(d.active);
    if (!layer) {
        check(false, "a Hue/Saturation layer is added");
        return false;
    }
    // Layers are listed from the bottom up, so the last one is the topmost.
    check(layer->name == "Hue/Saturation 1" && !d.layers.empty() && d.layers.back() == d.active,
          "Layer > New Adjustment Layer adds one above");

    // The outcome of the wait is not used. The check after it asks the same again, so running out
    // of time shows as a failed check.
    wait(5, [&] { return adjImageEditorShown(w) && !v.propertiesPanel->isHidden(); });
    check(adjImageEditorShown(w) && !v.propertiesPanel->isHidden(), "the Properties panel shows its settings");

    // The size is tested because the third value is written by index.
    if (layer->adjust && layer->adjust->v.size() > 2) {
        layer->adjust->v[2] = 50;
        layer->adjust->changed();
    }
    d.invalidateAll();
    c.commit("Edit Hue/Saturation");
    // The value was set on the layer, not through the panel: the panel reads it afresh.
    v.propertiesPanel->shownFor.reset();
    QtCheckDriver::refreshProperties(w);
    // Auto Tone left this point black, so a red above 100 can only come from the value just set on
    // the layer.
    check(adjImageRed(adjImagePictureAt(d, 10, 400)) > 100, "changing it there changes the picture live");
    // Nothing to wait for: the change is drawn; this runs the repaint it posted.
    runPosted();
    shot(v.window, "05 adjustment layer");

    if (!d.layers.empty()) c.activate(d.layers.front());
    check(!adjImageEditorShown(w), "the Properties panel goes when a pixel layer is picked");

    c.finishTool();
    QtCheckDriver::run(w, Cmd::toGrayscale);
    // The new layer has to be the topmost: the Hue/Saturation layer stays in the picture, and what
    // it gives out must pass through the Black & White one.
    auto top = d.layers.empty() ? nullptr : as<AdjustmentLayer>(d.layers.back());
    check(top && top->adjust && top->adjust->kind == "bw",
          "Grayscale adds a Black & White layer when an adjustment could bring colour back");
    return true;
}

// Each step starts from the canvas the step before left: 640 x 480, turned and turned back,
// cropped to 200 x 100 and undone, widened to 680 x 520, trimmed to 640 x 480, resized to 320 x
// 240 and cropped to 200 x 150. A step added in between must leave the size the next one expects.
void adjImageMenu(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    const WindowWidgets v = QtCheckDriver::widgets(w);
    section("Image menu and Crop (1.02)");
    Document& d = c.doc();
    // Taken before the first turn, as the picture the turns and flips must give back pixel for
    // pixel.
    const std::shared_ptr<Bitmap32> b0 = adjImageWhole(d);

    QtCheckDriver::run(w, Cmd::rotate90CW);
    check(adjImageSize(d, 480, 640) && v.canvas->fit(), "Rotate 90° clockwise turns the canvas and fits it");
    QtCheckDriver::run(w, Cmd::rotate90CCW);
    check(flatEqual(*adjImageWhole(d), *b0), "and 90° counter clockwise turns it back");
    QtCheckDriver::run(w, Cmd::flipCanvasH);
    QtCheckDriver::run(w, Cmd::flipCanvasH);
    check(flatEqual(*adjImageWhole(d), *b0), "Flip Canvas twice is the same picture");

    c.setSelection(Select::rect(d.width(), d.height(), RectI{100, 50, 200, 100}), "Test");
    QtCheckDriver::run(w, Cmd::cropToSelection);
    // The crop must also drop the selection, not only change the size.
    check(adjImageSize(d, 200, 100) && !d.selection, "Image > Crop crops to the selection");
    QtCheckDriver::undoStep(w);
    check(adjImageSize(d, 640, 480), "Undo brings the canvas back");

    // Canvas Size and Image Size without their dialogs.
    c.finishTool();
    // The rectangle is in the old canvas's coordinates: it starts 20 left of and above the old
    // corner, and 640 + 2 * 20 by 480 + 2 * 20 gives 680 x 520. The old corner then lies at 20,
    // 20.
    DocOps::setCanvas(d, RectI{-20, -20, 680, 520}, false);
    QtCheckDriver::canvasChanged(w, "Canvas Size");
    // Below 0x01000000 the alpha byte is 0, whatever the colour bits hold. The point 5, 5 lies in
    // the new margin of 20.
    check(d.width() == 680 && adjImagePictureAt(d, 5, 5) < 0x01000000u,
          "Canvas Size adds transparent room round the picture");
    // The greys fill the old canvas to its edges, so trimming can take the margins and nothing
    // more.
    QtCheckDriver::run(w, Cmd::trim);
    check(adjImageSize(d, 640, 480), "Trim takes the transparent edges off again");

    c.finishTool();
    DocOps::resize(d, 320, 240, Resampling::bicubic);
    QtCheckDriver::canvasChanged(w, "Image Size");
    check(adjImageSize(d, 320, 240), "Image Size");

    c.selectTool(c.cropTool.get());
    // On the canvas of 320 x 240 this spans 240 - 40 = 200 by 180 - 30 = 150, the size the crop is
    // checked for below.
    drag(w, {40, 30}, {240, 180}, 1, adjImageSteps);
    check(c.cropTool->touched, "the Crop tool draws a frame");
    // Nothing to wait for: the frame is drawn; this runs the repaint it posted.
    runPosted();
    shot(v.window, "06 crop frame");
    keyDown(w, "\r", 36);
    check(adjImageSize(d, 200, 150) && d.history().undoTitle() == "Crop", "Return crops to it");
}

} // namespace

// Opens a picture of its own, colours its left half, and runs the three areas in order on that one
// document, each going on from what the last one left. The image menu checks are skipped when no
// adjustment layer could be added.
void adjustmentsAndImage(CheckDriver& driver) {
    section("Adjustments (1.02)");
    auto document = std::make_unique<PictureDocument>(SharedChecks::whitePicture(640, 480));
    // The controller takes over the document on the next line, so only this plain pointer is left
    // to find it by.
    PictureDocument* p = document.get();
    PictureDocumentController::shared().addDocument(std::move(document));
    p->makeWindowControllers();
    p->showWindows();
    // The pointer is looked up among the open documents before it is used, so a document that has
    // gone meanwhile is compared but not touched.
    wait(5, [p] {
        for (PictureDocument* d : PictureDocumentController::shared().documents())
            if (d == p) return onScreen(QtCheckDriver::widgets(QtCheckDriver::windowOf(p)).window);
        return false;
    });
    bool open = false;
    // The wait may have ended without a window, so the lookup is made once more. An empty
    // CheckWindow stands for a document no longer open.
    for (PictureDocument* d : PictureDocumentController::shared().documents()) open = open || d == p;
    const CheckWindow window = open ? QtCheckDriver::windowOf(p) : CheckWindow();
    PictureWindowModel* c = driver.model(window);
    if (!c || !QtCheckDriver::widgets(window).window) {
        check(false, "a window opens");
        return;
    }

    Document& d = c->doc();
    if (auto background = as<RasterLayer>(d.layers.front()))
        background->pixels->fill(RectI{0, 0, 320, 480}, adjImageGreen);
    c->commit("Test colours");
    d.invalidateAll();
    // Read after the fill, so it holds the green that the adjustments are measured against.
    const uint32_t c0 = adjImageBackground(d, 100, 100);

    adjImageAdjustments(driver, window, c0);
    if (!adjImageLayers(driver, window)) return;
    adjImageMenu(driver, window);

    driver.close(window);
}

} // namespace vintor::SelfTest
