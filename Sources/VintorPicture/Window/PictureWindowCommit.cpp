// Commit, undo and history: every change a tool or command makes becomes one
// undo step through the window.

#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/Dialogs/UI.hpp"

#include <algorithm>

namespace vintor {

void PictureWindowController::flushCommit() {
    if (!pendingCommit) return;
    const std::string title = pendingCommit->title;
    delete pendingCommit->timer;
    pendingCommit.reset();
    doc().history().commit(title);
}

void PictureWindowController::commitSoon(const std::string& title) {
    if (pendingCommit && pendingCommit->title != title) flushCommit();
    if (pendingCommit) delete pendingCommit->timer;
    // The timer belongs to the window: closing the window drops a pending
    // step with it, and a timer replaced in the meantime finds itself stale.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(int(std::clamp<int64_t>(commitDelayMs, 0, 60'000)));
    QObject::connect(timer, &QTimer::timeout, this, [this, timer] {
        if (!pendingCommit || pendingCommit->timer != timer) return;
        const std::string t = pendingCommit->title;
        pendingCommit.reset();
        timer->deleteLater();
        doc().history().commit(t);
    });
    pendingCommit = PendingCommit{title, timer};
    timer->start();
}

namespace {

const char* const wholeSteps[] = {
    "Image Size", "Canvas Size", "Crop", "Trim", "Rotate", "Flip", "Straighten", "Perspective Crop", "Arbitrary",
    "Image Rotation", "Apply Layer Mask", "Apply Mask", "Merge", "Flatten", "Rasterize", "Delete Layer", "New Layer",
    "Duplicate", "Group", "Ungroup", "Convert to Smart Object", "Place", "Create Frame Animation", "New Frame",
    "Delete Frame", "Change Frame Delay", "Change Looping", "Make Frames From Layers", "Reverse Frames",
    "Delete Animation", "Tween"};

LayerPtr findLayer(const std::vector<LayerPtr>& layers, int64_t id) {
    for (const auto& layer : layers) {
        if (layer->id == id) return layer;
        if (auto group = as<GroupLayer>(layer))
            if (auto found = findLayer(group->children, id)) return found;
    }
    return nullptr;
}

} // namespace

bool PictureWindowController::wholeStep(const std::string& title) {
    const QString t = QString::fromStdString(title);
    for (const char* name : wholeSteps)
        if (t.startsWith(QLatin1String(name), Qt::CaseInsensitive)) return true;
    return false;
}

void PictureWindowController::keepOtherChannels() {
    Document& d = doc();
    auto layer = as<RasterLayer>(d.active);
    const auto before = d.history().current();
    if (!layer || !before) return;
    // A state of another size has no pixels that line up with these.
    if (before->width != d.width() || before->height != d.height()) return;
    auto old = as<RasterLayer>(findLayer(before->layers, layer->id));
    if (!old || old->pixels == layer->pixels) return;
    // Only the picked colours keep what the step made: the others and the
    // transparency come back from before it.
    uint32_t keep = 0;
    if (d.colourChannels & 1) keep |= 0x00FF0000u;
    if (d.colourChannels & 2) keep |= 0x0000FF00u;
    if (d.colourChannels & 4) keep |= 0x000000FFu;
    RectI changed;
    layer->pixels->keepChannels(keep, *old->pixels, [&](int64_t tx, int64_t ty) {
        changed = changed.unionWith({tx * Tiles::size, ty * Tiles::size, Tiles::size, Tiles::size});
    });
    if (!changed.isEmpty()) d.invalidate(changed);
}

void PictureWindowController::commit(const std::string& title) {
    flushCommit();
    Document& d = doc();
    if (d.colourChannels != 7 && d.editChannel < 0 && !d.quickMask && !d.editMask && !wholeStep(title))
        keepOtherChannels();
    d.history().commit(title);
}

void PictureWindowController::finishTool() {
    if (timeline->stopPlayer()) timeline->dirty();
    for (const auto& t : tools())
        if (t->busy()) t->finish();
    if (transformTool && transformTool->busy()) transformTool->finish();
    canvas->input->clearPressTool();
    flushCommit();
}

void PictureWindowController::undoStep() {
    if (tool == transformTool.get()) {
        layersPanel->reload();
        selectTool(moveTool.get());
        canvas->update();
        return;
    }
    flushCommit();
    const bool toolBusy = tool->busy() || (canvas->pressTool() && canvas->pressTool()->busy());
    const bool penLike = tool == toolFields.at("penTool").get() || tool == toolFields.at("curvaturePenTool").get();
    History& history = doc().history();
    const auto before = history.current();
    finishTool();
    const auto after = history.current();
    if (!(toolBusy && !penLike && before == after)) {
        if (history.undo()) toast("Undone: " + history.redoTitle(), false);
    }
    layersPanel->reload();
}

void PictureWindowController::redoStep() {
    History& history = doc().history();
    if (!history.canRedo()) return;
    if (tool == transformTool.get() || tool->busy() || (canvas->pressTool() && canvas->pressTool()->busy())) {
        UI::beep();
        return;
    }
    flushCommit();
    if (history.shownSnapshot() >= 0) return;
    if (history.go(history.position() + 1)) toast("Redone: " + history.undoTitle(), false);
}

void PictureWindowController::goToHistory(int64_t index) {
    History& history = doc().history();
    const auto& states = history.stateList();
    if (index < 0 || index >= int64_t(states.size())) return;
    const auto target = states[size_t(index)];
    if (tool->busy() || (canvas->pressTool() && canvas->pressTool()->busy()) || busy) {
        UI::beep();
        layersPanel->historyChanged();
        return;
    }
    flushCommit();
    finishTool();
    tool->deactivate();
    const auto& now = history.stateList();
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i] == target) {
            history.go(int64_t(i));
            return;
        }
}

void PictureWindowController::historyChanged() {
    layersPanel->refreshThumbnails();
    layersPanel->historyChanged();
    if (inspector->shown() == 2) inspector->refreshNavigatorSoon();
    if (inspector->shown() == 4) inspector->refreshHistogramSoon();
    statusBar->update();
    timeline->dirty();
    if (viewColours != 7 || !viewAlphas.empty() || doc().editChannel >= 0)
        channelViewAfterStep();
    else if (layersPanel->tab == 4)
        layersPanel->channelsView->refresh();
    // Undo and redo can bring a quick mask back or take it away.
    toolbox->setQuickMask(doc().quickMask != nullptr);
}

} // namespace vintor
