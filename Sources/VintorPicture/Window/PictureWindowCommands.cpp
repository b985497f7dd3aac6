// The window's commands and their validation: one table of what each action
// does, one rule of when it is enabled.

#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/App/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/RootView.hpp"
#include "VintorPicture/Canvas/Rulers.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <functional>
#include <map>
#include <set>

namespace vintor {

namespace {

using Handler = std::function<void(PictureWindowController&, const CommandInfo&)>;

// Settings are stored as numbers, with 0.5 and above counting as on. A key that was never set
// reads as the fallback: the grid (fallback 0) is first written as 1, the rulers (fallback 1) as
// 0. The fallback given here must match the one in validate's table, or the menu tick and the
// first toggle disagree.
void flipSetting(const char* key, double fallback) { Prefs::set(key, Prefs::get(key, fallback) >= 0.5 ? 0 : 1); }

// Maps an action name to the code that runs it. The handlers capture nothing and get the
// controller as an argument, so one table serves every picture window. To add a window command,
// add its row here and, if it is not always enabled, a rule in validate.
const std::map<std::string, Handler>& windowCommands() {
    // Built on the first call and kept for the life of the program, so handles and perform can
    // look it up twice per command at little cost.
    static const std::map<std::string, Handler> table{
        {"performClose:", [](PictureWindowController& c, const CommandInfo&) { c.window->close(); }},
        {"saveDocument:", [](PictureWindowController& c, const CommandInfo&) { c.pictureDocument->save(); }},
        {"saveDocumentAs:", [](PictureWindowController& c, const CommandInfo&) { c.pictureDocument->saveAs(); }},
        {"saveDocumentTo:", [](PictureWindowController& c, const CommandInfo&) { c.pictureDocument->saveTo(); }},
        {"revertDocumentToSaved:",
         [](PictureWindowController& c, const CommandInfo&) { c.pictureDocument->revertToSaved(); }},
        {"performMiniaturize:", [](PictureWindowController& c, const CommandInfo&) { c.window->showMinimized(); }},
        {"performZoom:",
         [](PictureWindowController& c, const CommandInfo&) {
             c.window->isMaximized() ? c.window->showNormal() : c.window->showMaximized();
         }},
        {"toggleFullScreen:",
         [](PictureWindowController& c, const CommandInfo&) {
             c.window->isFullScreen() ? c.window->showNormal() : c.window->showFullScreen();
         }},
        {"exportPicture:", [](PictureWindowController& c, const CommandInfo&) { c.exportPicture(); }},
        {"exportLayersToFiles:",
         [](PictureWindowController& c, const CommandInfo&) { c.exportLayers(std::nullopt); }},
        {"printPicture:", [](PictureWindowController& c, const CommandInfo&) { c.printPicture(); }},
        {"undoStep:", [](PictureWindowController& c, const CommandInfo&) { c.undoStep(); }},
        {"redoStep:", [](PictureWindowController& c, const CommandInfo&) { c.redoStep(); }},
        {"toggleLayersPanel:", [](PictureWindowController& c, const CommandInfo&) { c.toggleLayersPanel(); }},
        {"toggleOptionsBar:", [](PictureWindowController& c, const CommandInfo&) { c.toggleOptionsBar(); }},
        {"toggleInspector:", [](PictureWindowController& c, const CommandInfo&) { c.toggleInspector(); }},
        {"showPanelFromMenu:",
         [](PictureWindowController& c, const CommandInfo& i) { c.showPanelFromMenu(i.tag); }},
        {"zoomIn:",
         [](PictureWindowController& c, const CommandInfo&) {
             // Each step doubles the zoom, and zoomOut halves it, so 1 goes to 2 and back to 1.
             c.canvas->setZoom(c.canvas->zoom() * 2);
             // The status bar text is made from the canvas's zoom at the time of the call, so
             // every zoom command refreshes it after the change, not before.
             c.updateInfo();
         }},
        {"zoomOut:",
         [](PictureWindowController& c, const CommandInfo&) {
             c.canvas->setZoom(c.canvas->zoom() / 2);
             c.updateInfo();
         }},
        {"zoomToFit:",
         [](PictureWindowController& c, const CommandInfo&) {
             // The zoom that results depends on the view and picture sizes, so the status bar is
             // told afterwards here too.
             c.canvas->fitToView();
             c.updateInfo();
         }},
        {"zoomActual:",
         [](PictureWindowController& c, const CommandInfo&) {
             c.canvas->setZoom(1);
             c.updateInfo();
         }},
        {"zoom200:",
         [](PictureWindowController& c, const CommandInfo&) {
             c.canvas->setZoom(2);
             c.updateInfo();
         }},
        {"toggleRulers:",
         [](PictureWindowController& c, const CommandInfo&) {
             flipSetting("view.rulers", 1);
             // Rulers take room beside the canvas, so showing or hiding them asks for a new
             // layout; the grid and guides need just a repaint.
             c.root->setNeedsLayout();
         }},
        {"toggleGrid:",
         [](PictureWindowController& c, const CommandInfo&) {
             flipSetting("view.grid", 0);
             c.canvas->update();
         }},
        {"toggleGuides:",
         [](PictureWindowController& c, const CommandInfo&) {
             flipSetting("view.guides", 1);
             c.canvas->update();
         }},
        {"toggleSnap:", [](PictureWindowController&, const CommandInfo&) { flipSetting("view.snap", 1); }},
        {"toggleLockGuides:",
         [](PictureWindowController& c, const CommandInfo&) {
             // A static flag shared by all picture windows. It is flipped directly and not through
             // flipSetting, so it has no key in validate's settings table and gets a rule of its
             // own there.
             Prefs::lockGuides = !Prefs::lockGuides;
             c.toast(Prefs::lockGuides ? "Guides locked." : "Guides unlocked.", true);
         }},
        {"toggleSelectionEdges:",
         [](PictureWindowController& c, const CommandInfo&) {
             // Also static, so it holds for every canvas. The flag says hidden while the menu item
             // ticks shown, which is why validate inverts it.
             CanvasView::hideAnts = !CanvasView::hideAnts;
             c.canvas->update();
         }},
    };
    return table;
}

// Counts the layers that the document's walk visits, not just the top list. validate uses it to
// keep the last layer from being deleted.
int64_t layerCount(const Document& d) { return int64_t(d.walk(true).size()); }

// True for RasterLayer and whatever derives from it; a null layer gives false, so callers need not
// test for an active layer first.
bool isRaster(const LayerPtr& layer) { return layer && std::dynamic_pointer_cast<RasterLayer>(layer) != nullptr; }

} // namespace

bool PictureWindowController::handles(const std::string& action) const { return windowCommands().count(action) != 0; }

// False means that the action is not in the window's table and nothing ran. True means that the
// handler was called, not that it changed anything: undoStep, for one, may find nothing to undo.
bool PictureWindowController::perform(const CommandInfo& command) {
    auto it = windowCommands().find(command.action);
    if (it == windowCommands().end()) return false;
    it->second(*this, command);
    return true;
}

// Runs a command by name and beeps at an unknown one. It does not ask validate, so a handler
// reached this way must cope by itself with a busy tool or an empty history, as undoStep and
// redoStep do.
void PictureWindowController::runCommand(const std::string& action, int64_t tag) {
    if (!handles(action)) {
        UI::beep();
        return;
    }
    perform(CommandInfo{action, tag, {}});
}

// Answers whether a command is enabled and, when an item is given, sets its title and tick on the
// way. The item may be null, and then just the answer counts. The rules also cover actions that
// the window's own table lacks, such as "deleteLayer:". They are tried from top to bottom and the
// first match returns.
bool PictureWindowController::validate(const CommandInfo& command, QAction* item) {
    // While the window is busy every command is off, even one with an empty action, and titles and
    // ticks stay as they were.
    if (busy) return false;
    const std::string& a = command.action;
    if (a.empty()) return true;
    Document& d = doc();
    History& history = d.history();
    const bool idle = !tool->busy() && !(canvas->pressTool && canvas->pressTool->busy());
    const LayerPtr active = d.active;
    // The active layer's place within its own parent's list, not in the whole document. A higher
    // index is nearer the front: in a list of three, index 2 can only go backward and index 0 only
    // forward. With no active layer the index stays -1 and the count 0.
    int64_t index = -1;
    int64_t listCount = 0;
    if (active) {
        const auto where = d.locate(*active);
        index = where.index;
        listCount = int64_t(d.list(where.parent.get()).size());
    }
    const auto picked = d.pickedLayers();
    auto setTitle = [item](const std::string& title) {
        if (item) item->setText(QString::fromStdString(title));
    };
    // The item is made checkable first, because an action that is not checkable shows no tick.
    auto setChecked = [item](bool on) {
        if (!item) return;
        item->setCheckable(true);
        item->setChecked(on);
    };
    const bool hasSelection = d.selection != nullptr;
    const bool hasMask = active && active->mask != nullptr;

    if (a == "undoStep:") {
        // There are two ways to have something to undo: steps before the present position, or a
        // snapshot on show, which can be left even at position 0. With neither, the title is the
        // bare "Undo".
        const bool can = history.position() > 0 || history.shownSnapshot() >= 0;
        setTitle(can ? "Undo " + history.undoTitle() : "Undo");
        return idle && can;
    }
    if (a == "redoStep:") {
        setTitle(history.canRedo() ? "Redo " + history.redoTitle() : "Redo");
        return idle && history.canRedo();
    }
    static const std::set<std::string> needActive{"duplicateLayer:", "toggleLayerVisible:", "alignMenu:",
                                                  "artboardFromLayers:", "renameLayerDialog:"};
    if (needActive.count(a)) return active != nullptr;
    // A document keeps at least one layer, so deleting needs two or more.
    if (a == "deleteLayer:") return active && layerCount(d) >= 2;
    if (a == "bringForward:" || a == "bringToFront:") return active && index < listCount - 1;
    if (a == "sendBackward:" || a == "sendToBack:") return active && index > 0;
    static const std::set<std::string> needSelection{
        "deselect:",        "selectInverse:",   "featherSelection:", "expandSelection:", "contractSelection:",
        "borderSelection:", "growSelection:",   "similarSelection:", "clearPixels:",     "delete:",
        "refineEdge:",      "transformSelection:"};
    if (needSelection.count(a)) return hasSelection;
    if (a == "reselect:") return lastSelection != nullptr;
    // The text and shape tests run on a layer that has already passed as raster, so those two
    // kinds are refused even when they count as raster layers.
    if (a == "removeBackground:")
        return isRaster(active) && !std::dynamic_pointer_cast<TextLayer>(active) &&
               !std::dynamic_pointer_cast<ShapeLayer>(active);
    if (a == "toggleQuickMask:") {
        setChecked(d.quickMask != nullptr);
        return true;
    }
    if (a == "lastFilter:") {
        setTitle("Last Filter");
        return false;
    }
    if (a == "paste:") {
        // The clipboard may hold no data at all, hence the null test. Only an image enables Paste;
        // copied text does not.
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data && data->hasImage();
    }
    if (a == "linkLayers:") return picked.size() >= 2;
    // One linked layer among the picked ones is enough; a link of 0 means not linked.
    if (a == "unlinkLayers:") {
        for (const auto& l : picked)
            if (l->link != 0) return true;
        return false;
    }
    if (a == "selectLinked:") return active && active->link != 0;
    if (a == "mergeDown:") {
        // With two or more layers picked the command merges those, wherever they lie. Otherwise it
        // needs a layer below the active one in the same list, so index 0 is refused.
        setTitle(picked.size() >= 2 ? "Merge Layers" : "Merge Down");
        return picked.size() >= 2 || (active && index > 0);
    }
    if (a == "toggleClip:") {
        setTitle(active && active->clip ? "Release Clipping Mask" : "Create Clipping Mask");
        return active && index > 0;
    }
    if (a == "maskRevealAll:" || a == "maskHideAll:") return active && !hasMask;
    if (a == "maskRevealSelection:" || a == "maskHideSelection:") return hasSelection && !(active && hasMask);
    if (a == "deleteMask:" || a == "applyMask:") return hasMask;
    if (a == "toggleMaskEnabled:") {
        // The title is set even when there is no mask and the item ends up disabled; it then reads
        // "Disable Layer Mask" unless the active layer's maskEnabled is off.
        setTitle(active && !active->maskEnabled ? "Enable Layer Mask" : "Disable Layer Mask");
        return hasMask;
    }
    if (a == "toggleEditMask:") {
        setChecked(d.editMask);
        return hasMask;
    }
    if (a == "lockAlpha:" || a == "lockPixels:" || a == "lockPosition:") {
        bool on = false;
        // One rule serves the three locks: the action name picks which flag of the active layer
        // gives the tick. Without an active layer the tick is cleared and the item disabled.
        if (active) on = a == "lockAlpha:" ? active->lockAlpha : a == "lockPixels:" ? active->lockPixels : active->lockMove;
        setChecked(on);
        return active != nullptr;
    }
    static const std::set<std::string> transforms{"freeTransform:",     "transformFlipH:",      "transformFlipV:",
                                                  "transformRotate180:", "transformRotateCW:",  "transformRotateCCW:",
                                                  "transformDistort:",  "transformPerspective:", "transformWarp:"};
    if (transforms.count(a)) return isRaster(active);
    if (a == "layerStyle:") return active && !std::dynamic_pointer_cast<AdjustmentLayer>(active);
    if (a == "clearLayerStyle:") return active && active->effects && active->effects->any();
    if (a == "toggleLayersPanel:") {
        setChecked(root->showLayers);
        return true;
    }
    if (a == "toggleOptionsBar:") {
        setChecked(root->showOptions);
        return true;
    }
    if (a == "toggleInspector:") {
        setChecked(root->showInspector);
        return true;
    }
    if (a == "showPanelFromMenu:") {
        const int64_t tag = command.tag;
        // Tags below 10 are tabs of the layers panel, and tags from 10 up are inspector pages,
        // offset by 10: tag 4 is layers tab 4, tag 12 is inspector page 2. An inspector page is
        // ticked only if the layers side is showing as well.
        if (tag < 10) setChecked(root->showLayers && layersPanel->tab == tag);
        else setChecked(root->showLayers && root->showInspector && inspector->shown() == tag - 10);
        return true;
    }
    if (a == "toggleRulers:" || a == "toggleGrid:" || a == "toggleGuides:" || a == "toggleSnap:") {
        // Holds the same four actions as the condition above, so the lookup with at cannot fail. A
        // fifth toggle must be added in both places, with the fallback its handler uses.
        static const std::map<std::string, std::pair<const char*, double>> keys{
            {"toggleRulers:", {"view.rulers", 1}},
            {"toggleGrid:", {"view.grid", 0}},
            {"toggleGuides:", {"view.guides", 1}},
            {"toggleSnap:", {"view.snap", 1}}};
        const auto& [key, fallback] = keys.at(a);
        setChecked(Prefs::get(key, fallback) >= 0.5);
        return true;
    }
    if (a == "toggleLockGuides:") {
        setChecked(Prefs::lockGuides);
        return true;
    }
    if (a == "clearGuides:") return !d.guides.empty();
    if (a == "exportArtboardsToFiles:") return false;
    // Spacing layers out evenly needs at least one between the two outermost, hence three.
    if (a == "distributeMenu:") return picked.size() >= 3;
    if (a == "toggleTimeline:") {
        setChecked(timeline->shown);
        return true;
    }
    if (a == "toggleSelectionEdges:") {
        setChecked(!CanvasView::hideAnts);
        return true;
    }
    // Going back needs both a file to read again and changes to give up.
    if (a == "revertDocumentToSaved:") return pictureDocument->fileURL.has_value() && pictureDocument->edited();
    // A command without a rule above is enabled whenever the window is not busy.
    return true;
}

} // namespace vintor
