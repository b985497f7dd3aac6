/*
 * Builds a picture's window and keeps it in step with its document. The constructor makes the
 * views and panel hosts and loads the settings, then build wires the views to the controller, bind
 * hangs refresh hooks on the document and its history, and place sets the size and position. From
 * then on the tools call in here to set colours, move the view or redraw, while the hooks carry
 * document changes out to the canvas and panels. The hooks hold weak pointers and do nothing once
 * the controller is gone. A close request goes through the document, which may refuse it.
 */
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/SnapshotCommands.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Window/MenuBar.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Panels/PropertiesPanel.hpp"
#include "VintorPicture/Window/RootView.hpp"
#include "VintorPicture/Window/TimelineCommands.hpp"
#include "VintorPicture/Window/WindowPanelHosts.hpp"
#include "VintorPicture/Canvas/Rulers.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/Dialogs/CropRatioDialog.hpp"
#include "VintorPicture/Dialogs/GradientEditor.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"
#include "VintorPicture/Shared/Settings/WindowLayout.hpp"
#include "VintorPicture/Dialogs/WarpSheet.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"
#include "VintorPicture/Window/PictureWindowSettings.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cmath>

namespace vintor {

// The window

PictureWindow::PictureWindow(PictureWindowController* controller) : controller(controller) {
    // The controller's destructor deletes the window, so Qt must not delete it on close as well.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void PictureWindow::closeEvent(QCloseEvent* event) {
    // The document decides; closing it hides this window.
    event->ignore();
    // Without a controller the event stays ignored and the window stays open.
    if (!controller) return;
    // While its question waits, another path may close and delete the picture, this window with it.
    const QPointer<PictureDocument> document(controller->pictureDocument);
    if (controller->windowShouldClose() && document) document->close();
}

void PictureWindow::changeEvent(QEvent* event) {
    // This event comes both when the window gains and when it loses activation; isActiveWindow
    // lets only the gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && controller) controller->windowDidBecomeKey();
    QMainWindow::changeEvent(event);
}

// Construction

PictureWindowController::PictureWindowController(PictureDocument* document)
    : PictureWindowModel(document->doc), pictureDocument(document) {
    // These are plain pointers without a delete of their own. build makes the views children of
    // root and root the window's central widget, so deleting the window deletes them all.
    window = new PictureWindow(this);
    root = new RootView;
    canvas = new CanvasView;
    toolbox = new ToolboxView;
    inspector = new InspectorPanel;
    topRuler = new RulerView(false);
    leftRuler = new RulerView(true);
    rulerCorner = new RulerCorner;
    optionsBar = new OptionsBar;
    layersPanel = new LayersPanel;
    propertiesPanel = new PropertiesPanel;
    statusBar = new StatusBar;
    timeline = new TimelinePanel;
    panelHosts = std::make_unique<WindowPanelHosts>(*this);
    // One object plays every host role. These pointers do not own it; panelHosts does, and as a
    // member it outlives the window that the destructor deletes.
    layerHost = panelHosts.get();
    channelHost = panelHosts.get();
    pathHost = panelHosts.get();
    timelineHost = panelHosts.get();
    historyHost = panelHosts.get();
    sheetHost = panelHosts.get();
    commandHost = panelHosts.get();
    canvasHost = panelHosts.get();

    // This size stands only if place finds no screen; otherwise place sets another. The minimum
    // below holds in both cases.
    window->resize(1400, 880);
    window->setMinimumSize(820, 520);
    // Qt replaces "[*]" with its mark for unsaved changes while the window is flagged as modified.
    // Every title set later must carry it too, or the mark has nowhere to appear.
    window->setWindowTitle(QString::fromStdString(document->title()) + "[*]");
    window->setWindowModified(document->edited());
    QPointer<PictureWindow> weakWindow(window);
    QObject::connect(document, &PictureDocument::editedChanged, window, [weakWindow](bool edited) {
        if (weakWindow) weakWindow->setWindowModified(edited);
    });
    // The window is the context object, so the connection ends with it. As the controller deletes
    // the window, the captured pointer is valid whenever this runs.
    QObject::connect(document, &PictureDocument::titleChanged, window, [this] {
        window->setWindowTitle(QString::fromStdString(pictureDocument->title()) + "[*]");
    });
    MenuBar::install(window);

    // Comes before build, so that whatever the load puts into the controller is there when the
    // views are first filled.
    WindowSettings::load(*this);
    build();
    bind();

    // The connection is kept so that the destructor can end it before anything is taken apart.
    if (PictureDocumentController::tellsQuit)
        quitObserver = QObject::connect(&PictureDocumentController::shared(), &PictureDocumentController::willTerminate,
                                        this, [this] { WindowSettings::save(*this); });

    place();
}

// Sizes the window to its screen and sets it off from the last visible picture window. It goes on
// that window's screen, or on the primary one if there is none; with no screen at all it leaves
// the window as it is.
void PictureWindowController::place() {
    // The last picture window still open; this window's document has no controller yet.
    QWidget* last = nullptr;
    for (PictureDocument* d : PictureDocumentController::shared().documents())
        if (PictureWindowController* other = d->pictureController(); other && other->window->isVisible())
            last = other->window;
    QScreen* screen = last && last->screen() ? last->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect v = screen->availableGeometry();
    // Keeps a 40 pixel margin up to a fixed greatest size: an available area of 1920 x 1080 gives
    // 1400 x 900, and 1280 x 800 gives 1240 x 760.
    const int w = std::min(v.width() - 40, 1400);
    const int h = std::min(v.height() - 40, 900);
    window->resize(w, h);
    std::optional<WindowPlacement::Box> lastFrame;
    // No smaller than the window's minimum, whatever the screen.
    QSize frame = window->size();
    if (last) {
        const QRect f = last->frameGeometry();
        lastFrame = WindowPlacement::Box{f.x(), f.y(), f.width(), f.height()};
        // This window's frame will wear the same title bar and borders.
        frame += f.size() - last->size();
    }
    // The cascade works with outer frames, borders included, so the size passed in is this
    // window's frame. If the last window's frame is 16 wider and 38 taller than its content, 1400
    // x 900 becomes 1416 x 938.
    const WindowPlacement::Box placed =
        WindowPlacement::cascade(lastFrame, frame.width(), frame.height(), {v.x(), v.y(), v.width(), v.height()});
    window->move(placed.x, placed.y);
}

PictureWindowController::~PictureWindowController() {
    // Done first, so that a quit signal cannot save settings from a controller that is half taken
    // apart.
    QObject::disconnect(quitObserver);
    retire();
    delete window;
}

// The foreground colour also shows in the inspector; the background colour shows only in the
// toolbox, so its setter leaves the inspector alone.
void PictureWindowController::setForeColour(uint32_t colour) {
    foreColour = colour;
    toolbox->setColours(foreColour, backColour);
    inspector->showColour(colour);
}

void PictureWindowController::setBackColour(uint32_t colour) {
    backColour = colour;
    toolbox->setColours(foreColour, backColour);
}

// Wires the views to this controller and puts them under root. The host and canvas pointers come
// first, because selecting tabs and the first tool below already calls into the views.
void PictureWindowController::build() {
    root->host = this;
    canvas->host = this;
    toolbox->host = this;
    toolbox->canvas = canvas;
    optionsBar->host = this;
    optionsBar->canvas = canvas;
    layersPanel->connect(this, canvas);
    propertiesPanel->host = this;
    inspector->connect(this, canvas);
    layersPanel->selectTab(WindowSettings::layersTab());
    inspector->show(Workspaces::inspectorTab());
    topRuler->host = this;
    topRuler->windowCanvas = canvas;
    leftRuler->host = this;
    leftRuler->windowCanvas = canvas;
    timeline->host = this;
    // The step callback lives in the timeline's player, so it holds the controller weakly.
    timeline->player().onStep = [weak = QPointer<PictureWindowController>(this)] {
        if (weak) TimelineCommands::playStep(*weak);
    };
    // Becoming children of root gives the views their owner as well as their place.
    for (QWidget* view : std::initializer_list<QWidget*>{canvas, toolbox, optionsBar, inspector, layersPanel,
                                                         propertiesPanel, statusBar, topRuler, leftRuler,
                                                         rulerCorner, timeline})
        view->setParent(root);
    window->setCentralWidget(root);
    // The toolbox must have its tools before selectTool asks it to show one as selected.
    toolbox->setTools(tools());
    toolbox->setColours(foreColour, backColour);
    selectTool(brushTool.get());
    // Space and the tool keys must keep reaching the canvas.
    CanvasInput::keepFocusOffChrome(root);
    canvas->setFocus();
}

// Adds the hooks that refresh the window when its document changes, then brings every view up to
// date once. The hooks are appended, so a second call for the same document would make each
// refresh run twice; it is meant to run once for each document the window shows.
void PictureWindowController::bind() {
    Document& d = doc();
    QPointer<PictureWindowController> weak(this);
    d.onInvalidated.push_back([weak](const RectI& r) {
        if (!weak || !weak->canvas->display) return;
        // A width above 16,777,215 is taken to mean everything: the whole display is invalidated
        // and the whole canvas repainted. An area 500 wide takes the other branch, which redoes
        // that part alone.
        if (r.w > 16'777'215) {
            weak->canvas->display->invalidateAll();
            weak->canvas->update();
        } else {
            weak->canvas->display->invalidate(r);
            weak->canvas->updateDocumentArea(r);
        }
        if (weak->inspector->shown() == 2) weak->inspector->refreshNavigatorSoon();
        if (weak->inspector->shown() == 4) weak->inspector->refreshHistogramSoon();
    });
    d.onLayersChanged.push_back([weak] {
        if (weak) weak->layersPanel->reload();
    });
    // The properties follow each reload of the layers panel, so code that reloads it need not
    // refresh them too.
    layersPanel->onReload = [weak] {
        if (weak) weak->refreshProperties();
    };
    d.onResized.push_back([weak] {
        if (!weak) return;
        // Read before the new display, which refits a fitted view.
        const double kept = weak->canvas->zoom();
        weak->canvas->newDisplay();
        weak->canvas->keepZoomOrFit(kept);
    });
    d.onSelectionChanged.push_back([weak] {
        if (!weak) return;
        weak->canvas->selectionChanged();
        // Page 3 shows the information, and it is refreshed only while it is the page on show.
        if (weak->inspector->shown() == 3) weak->inspector->refreshInfo();
    });
    d.history().onChanged.push_back([weak] {
        if (weak) weak->historyChanged();
    });
    pictureDocument->onReplaced = [weak] {
        if (!weak) return;
        for (const auto& t : weak->tools()) t->finish();
        weak->bind();
        weak->canvas->newDisplay();
        weak->canvas->fitToView();
        weak->layersPanel->clearThumbnails();
        weak->layersPanel->reload();
        weak->updateInfo();
        if (weak->inspector->shown() == 4) weak->inspector->refreshHistogramSoon();
    };
    canvas->newDisplay();
    if (canvas->fit()) canvas->fitToView();
    canvas->updateScrollers();
    canvas->update();
    SnapshotMenu::firstSnapshot(*this);
    layersPanel->reload();
    updateInfo();
    quickMaskChanged();
    if (timeline->stopPlayer()) timeline->dirty();
    timeline->rebuild();
}

// Makes a tool current; null is ignored. The old tool finishes and commits while it is still the
// current one, and only then is it deactivated and replaced. Choosing the same tool again skips
// that part but still activates it and refreshes the toolbox, options, hint and cursor.
void PictureWindowController::selectTool(Tool* next) {
    if (!next) return;
    if (next != tool) {
        finishTool();
        if (tool) tool->deactivate();
    }
    tool = next;
    // Remembers the last tool chosen for each shortcut key. The key is lower-cased, so "B" and "b"
    // share one entry.
    lastByKey[asciiLower(next->key)] = next;
    // Choosing the crop tool, even again, starts its box over.
    if (next == cropTool.get()) cropTool->reset();
    next->activate();
    toolbox->showSelected(next);
    optionsBar->show(next);
    statusBar->setHint(QString::fromStdString(next->currentHint()));
    canvas->refreshCursor();
    canvas->update();
}

// Lays the window out again only if the room needed by the adjustment editor has changed. An
// editor 120 high counts as 164, and no adjustment counts as 0: swapping two editors of equal
// height costs no layout, while leaving an adjustment layer does.
void PictureWindowController::refreshProperties() {
    const double before = propertiesPanel->showsAdjustment() ? propertiesPanel->editorHeight() + 44 : 0;
    propertiesPanel->refresh();
    const double after = propertiesPanel->showsAdjustment() ? propertiesPanel->editorHeight() + 44 : 0;
    if (before != after) root->setNeedsLayout();
}

// The text combines the pointer, the zoom and the picture's size, and nothing here watches them,
// so code that changes one must call this afterwards.
void PictureWindowController::updateInfo() {
    statusBar->setInfo(QString::fromStdString(
        WindowLayout::infoText(pointer, canvas->zoom(), doc().width(), doc().height())));
}

void PictureWindowController::redrawCanvas() { canvas->update(); }

void PictureWindowController::redrawCanvasArea(const RectI& docArea) { canvas->updateDocumentArea(docArea); }

// The preview is put in place before the canvas is told, because selectionChanged is the same call
// a real change of selection makes. Passing null takes the preview away.
void PictureWindowController::setPreviewSelection(SelectionPtr preview) {
    canvas->previewSelection = std::move(preview);
    canvas->selectionChanged();
}

// Qt keeps override cursors on a stack, so each call with true needs exactly one with false; an
// extra true would leave the forbidden cursor up.
void PictureWindowController::showForbiddenCursor(bool shown) {
    if (shown) QGuiApplication::setOverrideCursor(QCursor(Qt::ForbiddenCursor));
    else QGuiApplication::restoreOverrideCursor();
}

void PictureWindowController::redrawRulers() {
    topRuler->update();
    leftRuler->update();
}

void PictureWindowController::pickColour(ToolPoint at, bool background) {
    const Document& d = doc();
    // Rounds down instead of towards zero, so -0.4 becomes -1 and is refused below, not taken as
    // column 0.
    const int64_t x = floorInt(at.x), y = floorInt(at.y);
    if (x < 0 || y < 0 || x >= d.width() || y >= d.height()) return;
    // Composites a single pixel from the document's layers, so the colour picked is the one seen,
    // not that of the active layer alone.
    const uint32_t c = (*Compositor::render(d.layers, RectI(x, y, 1, 1)))(0, 0);
    const int a = int(c >> 24);
    // A fully transparent pixel has no colour to give, so the present one is kept.
    if (a == 0) return;
    // A partly transparent pixel is laid over white, and its top byte is set to full, so a picked
    // colour is opaque.
    const uint32_t picked = Paint::over(c, a, 0xFFFFFFFFu) | 0xFF000000u;
    if (background)
        setBackColour(picked);
    else
        setForeColour(picked);
}

// The answer is empty when nothing is near enough to snap to or there is no canvas; the caller
// then keeps its own value.
std::optional<double> PictureWindowController::snapTarget(double value, bool vertical, bool guides) const {
    return canvas ? canvas->snapValue(value, vertical, guides) : std::nullopt;
}

// Points into the canvas's own state, so it is good only as long as the canvas lives, and null
// without one.
const ViewState* PictureWindowController::canvasView() const { return canvas ? &canvas->viewState() : nullptr; }

Display* PictureWindowController::canvasDisplay() { return canvas ? canvas->display.get() : nullptr; }

bool PictureWindowController::spaceHeld() const { return canvas && canvas->input->spaceDown(); }

void PictureWindowController::setCanvasPan(ToolPoint pan) {
    if (canvas) canvas->setPan(QPointF(pan.x, pan.y));
}

void PictureWindowController::setCanvasZoom(double zoom, ToolPoint anchor) {
    if (canvas) canvas->setZoom(zoom, QPointF(anchor.x, anchor.y));
}

void PictureWindowController::rotateCanvas(double degrees) {
    if (canvas) canvas->rotateTo(degrees);
}

void PictureWindowController::refreshCanvasCursor() {
    if (canvas) canvas->refreshCursor();
}

ToolPoint PictureWindowController::toView(ToolPoint at) const {
    const QPointF v = canvas->toView(QPointF(at.x, at.y));
    return {v.x(), v.y()};
}

ToolPoint PictureWindowController::toDoc(ToolPoint at) const {
    const QPointF d = canvas->toDocument(QPointF(at.x, at.y));
    return {d.x(), d.y()};
}

double PictureWindowController::viewScale() const { return canvas->viewState().scale(); }

// Shows the current tool again, so that the options bar reads its values anew after they were
// changed from elsewhere.
void PictureWindowController::rebuildOptions() { optionsBar->show(tool); }

void PictureWindowController::revertHistory() {
    doc().history().revert();
    canvas->update();
}

// Replays the last known mouse position, so that the pointer is updated without waiting for the
// mouse to move. With no position known, just the repaint is done.
void PictureWindowController::refreshPointer() {
    if (const auto at = canvas->mouse()) canvas->movePointer(*at);
    canvas->update();
}

void PictureWindowController::reloadLayers() { layersPanel->reload(); }

// The editor works on a copy of what the tool would draw now; OK makes the
// result the tool's own gradient.
void PictureWindowController::editGradient(GradientTool& gradient) {
    // The tool may have no gradient to give; the editor then starts from a default one.
    const GradientPtr current = gradient.gradient(foreground(), background());
    GradientEditor editor(current ? *current : Gradient(), window);
    GradientPtr edited = editor.run();
    // No result means that the editor was cancelled, and the tool keeps its gradient and name.
    if (!edited) return;
    gradient.custom = std::move(edited);
    gradient.customName = "Custom";
    rebuildOptions();
}

// Crop and straighten

void PictureWindowController::cropDone() {
    // The picture's size has changed, so the zoom is applied again or the view refitted.
    // Thumbnails are cleared before the reload, so that none from before the crop is shown.
    canvas->keepZoomOrFit(canvas->zoom());
    layersPanel->clearThumbnails();
    layersPanel->reload();
}

// True means that the question was put, not that the ratio changed. The options bar is rebuilt in
// either case, to show what the tool now holds.
bool PictureWindowController::askCropRatio(CropTool& crop) {
    if (!window) return false;
    CropRatioDialog::ask(crop, window);
    optionsBar->show(&crop);
    return true;
}

void PictureWindowController::toast(const std::string& message, bool good) {
    statusBar->toast(QString::fromStdString(message), good);
}

void PictureWindowController::showHint(const std::string& hint) { statusBar->setHint(QString::fromStdString(hint)); }

// Panel switches

void PictureWindowController::showActionsPanel() {
    constexpr int64_t actionsSegment = 3;
    // The segment's position is turned into a tab through the panel's own table, since the two
    // numberings need not agree.
    layersPanel->selectTab(LayersPanel::segmentTab[actionsSegment]);
}

// Window events

bool PictureWindowController::windowShouldClose() { return pictureDocument->canClose(); }

// Ends everything that depends on the window, in order: sheets, then the tool and its pending
// commit, then the settings. willClose comes last, so its receivers find the work committed and
// the settings saved.
void PictureWindowController::windowWillClose() {
    // A warp sheet left up would keep its session, the hooks and the current
    // sheet alive after the window: its session is cancelled as Cancel would.
    for (WarpSheet* sheet : window->findChildren<WarpSheet*>()) sheet->cancel();
    finishTool();
    WindowSettings::save(*this);
    Q_EMIT willClose();
}

// Gives the keyboard back to the canvas on each activation, so that Space and the tool keys work
// without a click.
void PictureWindowController::windowDidBecomeKey() { canvas->setFocus(); }

} // namespace vintor
