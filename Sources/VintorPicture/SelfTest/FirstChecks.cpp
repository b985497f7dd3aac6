// The first checks of the run: a new picture in a real window, the brush with
// and without pen pressure, the eraser and the pen's eraser end, undo and redo
// (also in the middle of a stroke) and the Layers panel's commands. The
// picture stays open: the closing checks use its window again.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Canvas/CanvasInput.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/LayerControls.hpp"
#include "VintorPicture/Panels/LayerThumbnails.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPlatform/Memory.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace vintor::SelfTest {

// Set once the first picture exists and null before that. It lies outside the unnamed namespace so
// that later checks can reach the same picture, and as a QPointer it turns null by itself should
// the picture be destroyed in between.
QPointer<PictureDocument> firstPicture;

namespace {

// Alpha is the top byte, then red, green and blue. The green byte, 0x48 or 72, is the lower bound
// in the half opacity check further down, so changing this colour means changing that check too.
constexpr uint32_t red = 0xFFE5484D;
constexpr uint32_t white = 0xFFFFFFFF;
// Passed as the last argument of each drag below.
constexpr int64_t steps = 24;

// True when the alpha byte is 0, whatever the colour bytes hold: 0x00FFFFFF passes, 0x01000000
// does not. A partly covered edge pixel is neither transparent nor opaque, so the probes below
// keep clear of the edges of strokes.
bool transparent(uint32_t colour) { return colour <= 0x00FFFFFF; }
bool opaque(uint32_t colour) { return colour >> 24 == 255; }

std::string rectText(const QRect& r) { return rect(r.x(), r.y(), r.width(), r.height()); }

std::string namesText(const Document& d) {
    std::vector<std::string> names;
    for (const LayerPtr& layer : d.layers) names.push_back(layer->name);
    return list(names);
}

// A raster layer's pixel; 0 (transparent) for any other layer or none, so
// checks of paint fail and checks of clearing pass without one.
uint32_t rasterAt(const LayerPtr& layer, int64_t x, int64_t y) {
    auto raster = as<RasterLayer>(layer);
    return raster && raster->pixels ? raster->pixels->get(x, y) : 0;
}

uint32_t activeAt(const Document& d, int64_t x, int64_t y) { return rasterAt(d.active, x, y); }

// The Background is taken to be the bottom layer, the front of the list. While another layer lies
// beneath it, as after Send Backward, this reads that other layer instead.
uint32_t backgroundAt(const Document& d, int64_t x, int64_t y) {
    return d.layers.empty() ? 0 : rasterAt(d.layers.front(), x, y);
}

// Composes a single pixel of all the layers together, so opacity, blending and visibility count,
// unlike in rasterAt. The result is indexed from the corner of the rectangle asked for, hence (0,
// 0) and not (x, y).
uint32_t pictureAt(const Document& d, int64_t x, int64_t y) {
    return (*Compositor::render(d.layers, RectI(x, y, 1, 1)))(0, 0);
}

// Having no tool at all counts as not busy.
bool toolBusy(const PictureWindowModel& c) { return c.tool && c.tool->busy(); }

// The panel's first row is the topmost layer, while the document's list begins with the bottom
// one, so rows.front() answers to layers.back().
bool firstRowNamed(const CheckWindow& w, const std::string& name) {
    const auto& rows = QtCheckDriver::widgets(w).layersPanel->rows;
    return !rows.empty() && rows.front().layer && rows.front().layer->name == name;
}

// A raw mouse event straight to the canvas, outside any drag helper.
void send(const CheckWindow& w, MouseType type, QPointF at) {
    CanvasView* canvas = QtCheckDriver::widgets(w).canvas;
    // sendEvent delivers before it returns, so a check may follow at once, and it leaves the event
    // with its owner here. Without an event or a canvas nothing is sent, and the check after it
    // has to notice.
    if (auto made = event(type, w, at, 1); made && canvas) QCoreApplication::sendEvent(canvas, made.get());
}

// Sections 1 and 2 need the window; false ends the run.
bool newPictureInAWindow(CheckDriver& driver, CheckWindow& found) {
    section("A new picture in a window");
    {
        // This picture is never handed to the controller and gets no window; it goes away at the
        // end of the block, before the picture used by the later sections is made.
        std::unique_ptr<PictureDocument> untitled =
            PictureDocumentController::makeUntitledDocument(VintorFile::fileType());
        if (!untitled || !untitled->doc) {
            check(false, "the picture at start can be made");
        } else {
            const Document& d = *untitled->doc;
            check(d.width() == 1920 && d.height() == 1080 && !d.layers.empty() && d.layers.front()->name == "Background",
                  "the picture at start is white, 1920 x 1080");
        }
    }

    auto document = std::make_unique<PictureDocument>(SharedChecks::whitePicture(1200, 800));
    // Ownership moves to the controller two lines below and leaves the unique_ptr empty, so the
    // plain pointer has to be taken first.
    PictureDocument* p = document.get();
    firstPicture = p;
    PictureDocumentController::shared().addDocument(std::move(document));
    p->makeWindowControllers();
    p->showWindows();
    waitUntilShown(5, QtCheckDriver::widgets(QtCheckDriver::windowOf(p)).window);
    // Asked for through the QPointer rather than p, since p would not show that the picture had
    // gone during the wait.
    const CheckWindow window = QtCheckDriver::windowOf(firstPicture);
    PictureWindowModel* c = driver.model(window);
    const WindowWidgets v = QtCheckDriver::widgets(window);
    // Everything later works on this window, so without it the report is finished here and the
    // caller stops. The out parameter is left untouched in that case.
    if (!c || !v.window) {
        check(false, "the window opens");
        finish();
        return false;
    }
    found = window;
    Document& d = c->doc();
    check(v.window->isVisible(), "the picture's window opens");
    check(v.canvas->fit() && v.canvas->zoom() > 0.1 && v.canvas->zoom() <= 8,
          "the picture is fitted to the window (zoom " + fixedDecimals(v.canvas->zoom(), 3) + ")");

    // With 16 GB of memory the quarter is 4 GB. When no amount has been given, value_or puts the
    // quarter itself in its place and that half of the check passes; an amount that was given must
    // equal it. The history's own limit is compared with historyLimit() because the open pictures
    // share the amount.
    const int64_t quarter = int64_t(platform::physicalMemory() / 4);
    check(d.history().memoryLimit == PictureDocument::historyLimit() &&
              PictureSaving::undoMemoryGiven.value_or(quarter) == quarter,
          "undo keeps within a quarter of this computer's memory, shared by the open pictures");
    LayersPanel& panel = *v.layersPanel;
    check(panel.rows.size() == 1 && panel.rows.front().layer && panel.rows.front().layer->name == "Background",
          "the Layers panel lists the Background");
    check(panel.controls && panel.controls->blend && panel.controls->blend->currentText() == "Normal",
          "the blend menu shows Normal for it");

    const std::pair<const char*, QWidget*> parts[] = {{"options bar", v.optionsBar},
                                                      {"toolbox", v.toolbox},
                                                      {"canvas", v.canvas},
                                                      {"layers panel", v.layersPanel},
                                                      {"status bar", v.statusBar}};
    // These lines are for the report's reader and fail nothing. A missing part is noted with an
    // empty frame and false for each property.
    for (const auto& [name, view] : parts) {
        const bool has = view != nullptr;
        note(std::string(name) + ": frame " + rectText(has ? view->geometry() : QRect()) + ", hidden " +
             value(has && view->isHidden()) + ", in window " + value(has && view->window() == v.window) +
             ", layer-backed " + value(has && view->testAttribute(Qt::WA_NativeWindow)));
        shotView(view, std::string("00 part - ") + name);
    }

    const LayerPtr background = d.layers.empty() ? nullptr : d.layers.front();
    // Looks in the cache afresh at each call, by the layer's id, so that a thumbnail arriving
    // during the wait is seen. Null means no entry yet; an entry may also exist while its image is
    // still null, so callers test both.
    auto entryOf = [&]() -> const LayerThumbnails::Entry* {
        if (!background || !panel.thumbnails) return nullptr;
        const auto& cache = panel.thumbnails->thumbs();
        const auto at = cache.find(background->id);
        return at == cache.end() ? nullptr : &at->second;
    };
    // The thumbnail is made on the panel's worker; a loaded machine may need a moment more.
    wait(5, [&] {
        const auto* entry = entryOf();
        return entry && !entry->image.isNull();
    });
    // The wait may have ended by running out of time, so the entry is fetched again and can still
    // be null. The note puts the key stored with the thumbnail beside the layer's present
    // signature, so the two can be compared when the check fails.
    const LayerThumbnails::Entry* entry = entryOf();
    note("thumbnail: key " + (entry ? entry->key : std::string("none")) + ", image " +
         (entry && !entry->image.isNull() ? size(entry->image.width(), entry->image.height()) : std::string("none")) +
         ", signature now " + (background ? Thumbnails::signature(*background) : std::string("none")));
    check(entry && !entry->image.isNull(), "the Layers panel shows the Background's thumbnail");
    shot(v.window, "00 new picture");
    return true;
}

// Until the canvas has composed every tile its picture cache holds stale, so a
// shot shows the picture as it is.
void waitUntilCanvasCached(const WindowWidgets& v) {
    // The canvas might be destroyed while waiting, so the condition holds a QPointer and not the
    // plain pointer. A canvas that is gone, or has no display, leaves nothing to wait for and ends
    // the wait at once.
    const QPointer<CanvasView> canvas(v.canvas);
    wait(5, [&canvas] { return !canvas || !canvas->display || !canvas->display->hasDirty(); });
}

// Leaves behind what the next sections build on: red lines on Layer 1, the Eraser stroke and then
// the pen's eraser stroke as the last two steps, and the brush selected with the eraser tip off.
void brushPressureEraser(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    const WindowWidgets v = QtCheckDriver::widgets(w);
    section("Brush, pressure, eraser");
    Document& d = c.doc();
    QtCheckDriver::run(w, Cmd::newLayer);
    check(d.layers.size() == 2 && d.active && d.active->name == "Layer 1",
          "New Layer adds Layer 1 above the Background and makes it active");
    check(firstRowNamed(w, "Layer 1"), "the Layers panel shows it on top");

    c.selectTool(c.brushTool.get());
    c.setForeColour(red);
    c.brushTool->brush.size = 40;
    c.brushTool->brush.hardness = 1;
    // The brush's values were set directly on the tool, so the options bar is told to show it
    // after they have changed.
    v.optionsBar->show(c.brushTool.get());
    drag(w, {200, 200}, {600, 200}, 1, steps);
    check(activeAt(d, 400, 200) == red, "the brush paints the foreground colour along the drag");
    // A brush 40 wide reaches 20 to either side of y = 200, that is from 180 to 220, so y = 240
    // must stay clear.
    check(transparent(activeAt(d, 400, 240)) && backgroundAt(d, 400, 200) == white,
          "and nowhere else (not below, not on the Background)");
    check(d.history().undoTitle() == "Brush", "the stroke is one step in the history, named Brush");
    check(QtCheckDriver::document(w)->edited(), "the window shows unsaved changes");
    waitUntilCanvasCached(v);
    shot(v.window, "01 brush stroke");

    // From here the pressure given to drag counts. It is switched off again after the two pressure
    // strokes so that later strokes do not depend on it.
    v.canvas->input->useEventPressure = true;
    drag(w, {200, 400}, {600, 400}, 0.1f, steps);
    // At full width the line would reach 20 below its middle. Finding nothing 12 below shows that
    // pressure 0.1 narrowed it.
    check(opaque(activeAt(d, 400, 400)) && transparent(activeAt(d, 400, 412)),
          "light pen pressure paints a thinner line");
    drag(w, {200, 520}, {600, 520}, 1, steps);
    // y = 538 is 18 below the middle of the line, inside the 20 of full width and beyond what the
    // light stroke may reach.
    check(opaque(activeAt(d, 400, 538)), "full pressure paints the full width");
    v.canvas->input->useEventPressure = false;

    c.selectTool(c.eraserTool.get());
    c.eraserTool->brush.size = 30;
    c.eraserTool->brush.hardness = 1;
    drag(w, {400, 150}, {400, 250}, 1, steps);
    // The eraser is 30 wide and runs down x = 400, so it clears about 385 to 415 of the first
    // line. x = 300 stays red, and the Layers panel's checks probe that spot again.
    check(transparent(activeAt(d, 400, 200)) && activeAt(d, 300, 200) == red,
          "the eraser rubs out to transparency where it goes");
    check(d.history().undoTitle() == "Eraser", "the history names it Eraser");

    c.selectTool(c.brushTool.get());
    // The brush remains the selected tool while the tip is set; the stroke still erases, with the
    // eraser's own size. The tip must be reset afterwards, or the next section's brush strokes
    // would erase.
    v.canvas->input->setEraserTip(true);
    check(c.currentTool(true) == c.eraserTool.get(), "the pen's eraser end picks the eraser");
    drag(w, {500, 150}, {500, 250}, 1, steps);
    v.canvas->input->setEraserTip(false);
    check(transparent(activeAt(d, 500, 200)), "turning the pen over erases");
}

// Expects the two eraser strokes to be the newest steps, the pen's last, so the first Undo
// restores x = 500 and the second x = 400.
void undoAndRedo(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    section("Undo and redo");
    Document& d = c.doc();
    History& history = d.history();
    QtCheckDriver::undoStep(w);
    check(activeAt(d, 500, 200) == red, "Undo brings back what the pen's eraser took");
    QtCheckDriver::undoStep(w);
    check(activeAt(d, 400, 200) == red, "Undo again brings back what the Eraser took");
    QtCheckDriver::redoStep(w);
    check(transparent(activeAt(d, 400, 200)), "Redo erases it again");

    // One Redo has been made for two Undos, so the pen's eraser stroke is still waiting to be
    // redone here. That is why the check below asks for the title Brush: it shows that the
    // interrupted stroke was recorded, replacing that step, and then undone to the same position.
    const int64_t position = history.position();
    // Sent as single events because Undo has to fall between the press and the release.
    send(w, MouseType::down, {700, 650});
    send(w, MouseType::dragged, {760, 650});
    QtCheckDriver::undoStep(w);
    check(!toolBusy(c) && history.position() == position && history.redoTitle() == "Brush" &&
              transparent(activeAt(d, 760, 650)),
          "Undo in the middle of a stroke ends it and takes it back (Redo brings it back)");
    send(w, MouseType::dragged, {820, 650});
    send(w, MouseType::up, {820, 650});
    // Had the late events painted, a new step would have moved the position on and dropped the
    // Redo.
    check(history.position() == position && history.canRedo(), "and the rest of that drag paints nothing more");

    send(w, MouseType::down, {700, 720});
    send(w, MouseType::dragged, {800, 720});
    QtCheckDriver::run(w, Cmd::newLayer);
    // The order matters: Brush must come before New Layer, so that one Undo removes the layer and
    // leaves the stroke in place.
    const auto& states = history.stateList();
    const bool lastTwo = states.size() >= 2 && states[states.size() - 2]->title == "Brush" &&
                         states.back()->title == "New Layer";
    check(!toolBusy(c) && lastTwo, "a command during a stroke finishes and records the stroke first");
    // The stroke is already recorded, but the press still needs its release before the next
    // section uses the canvas.
    send(w, MouseType::up, {800, 720});
    QtCheckDriver::undoStep(w);
    check(d.layers.size() == 2, "Undo takes the new layer away again");
}

void theLayersPanel(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    const WindowWidgets v = QtCheckDriver::widgets(w);
    section("The Layers panel");
    Document& d = c.doc();
    History& history = d.history();
    if (d.layers.size() < 2) {
        check(false, "the Layers panel's checks have Layer 1 to work on");
        return;
    }
    // Layer 1 is found by its place above the Background, so the section before must leave exactly
    // that order. From here on it is followed by its id, which outlasts the object.
    const LayerPtr l1 = d.layers[1];
    const int64_t id = l1->id;
    // The layer as the document holds it now; commands may hand back another object.
    auto live = [&] { return d.find(id); };
    auto isL1 = [&](const LayerPtr& layer) { return layer && layer->id == id; };

    // The opacity and blend calls below name no layer, so Layer 1 has to be the active one first.
    c.activate(l1);
    QtCheckDriver::setLayerOpacity(w, 0.5, false);
    check(live() && live()->opacity == 0.5 && history.undoTitle() != "Opacity",
          "dragging the opacity slider shows the change without recording yet");
    // The same 0.5 is given again, so the step has to be recorded on letting go even though the
    // value no longer changes.
    QtCheckDriver::setLayerOpacity(w, 0.5, true);
    check(history.undoTitle() == "Opacity", "letting go records it");

    const uint32_t pixel = pictureAt(d, 300, 200);
    // Half of red's green byte 72 over white's 255 gives about 163. The check accepts a range,
    // above 72 and not 255, so rounding does not matter: 72 would mean full opacity and 255 no
    // layer at all.
    const int green = int(pixel >> 8 & 0xFF);
    check(green > 72 && green != 255, "the picture shows the layer at half opacity (" + hex(pixel) + "; layer pixel " +
                                          hex(rasterAt(live(), 300, 200)) + ", background " +
                                          hex(backgroundAt(d, 300, 200)) + ", layers " + namesText(d) + ")");

    QtCheckDriver::setLayerBlend(w, BlendMode::multiply);
    check(live() && live()->blend == BlendMode::multiply && history.undoTitle() == "Blend Mode",
          "the blend mode menu sets Multiply");

    // With the layer hidden the white Background shows alone at this point. It is made visible
    // again straight away for the steps and the picture that follow.
    if (LayerPtr layer = live()) QtCheckDriver::setLayerVisible(w, layer, false);
    check(pictureAt(d, 300, 200) == white, "the eye hides the layer");
    if (LayerPtr layer = live()) QtCheckDriver::setLayerVisible(w, layer, true);

    QtCheckDriver::run(w, Cmd::sendBackward);
    check(!d.layers.empty() && isL1(d.layers[0]), "Send Backward moves it under the Background");
    QtCheckDriver::run(w, Cmd::bringForward);
    check(d.layers.size() > 1 && isL1(d.layers[1]), "Bring Forward moves it back");

    QtCheckDriver::run(w, Cmd::duplicateLayer);
    check(d.layers.size() == 3 && d.active && d.active->name == "Layer 1 copy", "Duplicate Layer adds a copy above");
    // Delete acts on the active layer, which is the copy just made. The check then wants Layer 1
    // active again, not the Background.
    QtCheckDriver::run(w, Cmd::deleteLayer);
    check(d.layers.size() == 2 && isL1(d.active), "Delete Layer takes it away");

    if (LayerPtr layer = live()) QtCheckDriver::renameLayer(w, layer, "Red lines");
    check(live() && live()->name == "Red lines" && firstRowNamed(w, "Red lines"), "renaming shows in the panel");

    QtCheckDriver::run(w, Cmd::newGroup);
    if (auto group = as<GroupLayer>(d.active)) {
        check(d.layers.size() == 3, "New Group adds a group");
        // The new group has to be in the document before Layer 1 can be moved next to it. Layer 1
        // should end last in the list, which is the top, as a neighbour of the group and not
        // inside it.
        if (LayerPtr layer = live()) QtCheckDriver::moveLayer(w, layer, true, group);
    } else {
        check(false, "New Group adds a group");
    }
    check(!d.layers.empty() && isL1(d.layers.back()), "dragging a layer in the panel moves it (above the group)");

    // One Undo for the move and one for the group; both have to be single steps for the layer
    // count to return to 2.
    QtCheckDriver::undoStep(w);
    QtCheckDriver::undoStep(w);
    check(d.layers.size() == 2 && d.layers[1] == d.find(id), "Undo takes the move and the group back");
    // The panel's rows may follow the document a little later, so the shot waits until their
    // number agrees.
    wait(5, [&v, &d] { return v.layersPanel && v.layersPanel->rows.size() == d.layers.size(); });
    waitUntilCanvasCached(v);
    shot(v.window, "02 layers");
}

} // namespace

// The order is fixed, as each section starts from the layers, history and selected tool the one
// before left behind. The window is tested once more because the sections use its model without
// asking.
void firstChecks(CheckDriver& driver) {
    CheckWindow window;
    if (!newPictureInAWindow(driver, window) || window.expired()) return;
    brushPressureEraser(driver, window);
    undoAndRedo(driver, window);
    theLayersPanel(driver, window);
}

} // namespace vintor::SelfTest
