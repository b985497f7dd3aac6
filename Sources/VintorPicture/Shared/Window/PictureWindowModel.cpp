// The window's state and its undo steps, without widgets.

#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include "VintorEngine/Pixels/LayerMasks.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"

#include <QString>
#include <QTimer>
#include <algorithm>

namespace vintor {

// The named tool members share ownership of the same objects as toolFields, so a setting changed
// through either is seen by both. The Brush is in use from the start.
PictureWindowModel::PictureWindowModel(std::shared_ptr<Document>& picture) : picture(&picture) {
    ToolSet made = makeToolSet();
    toolFields = std::move(made.fields);
    toolOrder = std::move(made.toolbox);
    brushTool = toolOf<PaintTool>(toolFields, Tools::brush);
    eraserTool = toolOf<PaintTool>(toolFields, Tools::eraser);
    moveTool = toolOf<MoveTool>(toolFields, Tools::move);
    transformTool = toolOf<TransformTool>(toolFields, Tools::transform);
    cropTool = toolOf<CropTool>(toolFields, Tools::crop);
    gradientTool = toolOf<GradientTool>(toolFields, Tools::gradient);
    typeTool = toolOf<TypeTool>(toolFields, Tools::type);
    mixerBrushTool = toolOf<MixerBrushTool>(toolFields, Tools::mixerBrush);
    rotateViewTool = toolOf<RotateViewTool>(toolFields, Tools::rotateView);
    tool = brushTool.get();
    // Goes over toolFields rather than the toolbox order, so tools without a slot get their host
    // too.
    for (const auto& [field, t] : toolFields) t->host = handle();
}

// Runs in the destructor's body, while the tools and other members still exist.
PictureWindowModel::~PictureWindowModel() { retire(); }

Tool* PictureWindowModel::currentTool(bool eraserTip) const {
    // Only the Brush gives way to the Eraser; with another tool chosen, the eraser end works as
    // that tool.
    if (eraserTip && tool && tool == brushTool.get() && eraserTool) return eraserTool.get();
    return tool;
}

Tool* PictureWindowModel::toolForKey(const std::string& key, bool next) {
    return Tools::toolForKey(tools(), tool, lastByKey, key, next);
}

ToolPtr PictureWindowModel::toolByField(ToolId tool) const {
    // The parameter hides the member of the same name here. A field the table lacks gives null.
    auto it = toolFields.find(std::string(tool.field));
    return it == toolFields.end() ? nullptr : it->second;
}

void PictureWindowModel::flushCommit() {
    if (!pendingCommit) return;
    // The title is copied out and the pending step cleared before the history is called, so a
    // flush made during that commit finds nothing left to do.
    const std::string title = pendingCommit->title;
    delete pendingCommit->timer;
    pendingCommit.reset();
    doc().history().commit(title);
}

void PictureWindowModel::commitSoon(const std::string& title) {
    // A different title ends the waiting step at once, keeping the two apart in the history. The
    // same title only starts the wait again: with a delay of 600 ms, edits at 0 and 400 ms make
    // one step at about 1000 ms.
    if (pendingCommit && pendingCommit->title != title) flushCommit();
    if (pendingCommit) delete pendingCommit->timer;
    // The timer belongs to the window: closing the window drops a pending
    // step with it, and a timer replaced in the meantime finds itself stale.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // A negative delay becomes 0, and the upper bound of one minute keeps the value within an int.
    timer->setInterval(int(std::clamp<int64_t>(commitDelayMs, 0, 60'000)));
    QObject::connect(timer, &QTimer::timeout, this, [this, timer] {
        if (!pendingCommit || pendingCommit->timer != timer) return;
        const std::string t = pendingCommit->title;
        pendingCommit.reset();
        // The timer is still sending its signal here, so it is deleted later rather than on the
        // spot.
        timer->deleteLater();
        doc().history().commit(t);
    });
    pendingCommit = PendingCommit{title, timer};
    timer->start();
}

namespace {

// Titles beginning with one of these keep every channel the step made, so "Flip Horizontal" is
// covered by "Flip". A new command that changes the whole picture or its layers needs an entry, or
// commit puts back the colours not chosen.
const char* const wholeSteps[] = {
    "Image Size", "Canvas Size", "Crop", "Trim", "Rotate", "Flip", "Straighten", "Perspective Crop", "Arbitrary",
    "Image Rotation", "Apply Layer Mask", "Apply Mask", "Merge", "Flatten", "Rasterize", "Delete Layer", "New Layer",
    "Duplicate", "Group", "Ungroup", "Convert to Smart Object", "Place", "Create Frame Animation", "New Frame",
    "Delete Frame", "Change Frame Delay", "Change Looping", "Make Frames From Layers", "Reverse Frames",
    "Delete Animation", "Tween"};

ChannelViewState viewOf(const PictureWindowModel& m) { return {m.viewColours, m.viewAlphas}; }

} // namespace

std::shared_ptr<Tiles> PictureWindowModel::maskFrom(const Selection& selection) {
    return LayerMasks::fromSelection(selection, false);
}

bool PictureWindowModel::wholeStep(const std::string& title) {
    const QString t = QString::fromStdString(title);
    for (const char* name : wholeSteps)
        if (t.startsWith(QLatin1String(name), Qt::CaseInsensitive)) return true;
    return false;
}

void PictureWindowModel::keepOtherChannels() {
    Document& d = doc();
    auto layer = as<RasterLayer>(d.active);
    // The history's current state is still the one before this step, which is why this must run
    // ahead of the history's commit.
    const auto before = d.history().current();
    if (!layer || !before) return;
    // A state of another size has no pixels that line up with these.
    if (before->width != d.width() || before->height != d.height()) return;
    // The layer is matched by id, since its place may have changed. A layer new in this step has
    // no earlier pixels, and one still sharing the same tiles was not painted on.
    auto old = as<RasterLayer>(findById(before->layers, layer->id));
    if (!old || old->pixels == layer->pixels) return;
    // Only the picked colours keep what the step made: the others and the
    // transparency come back from before it.
    uint32_t keep = 0;
    // Bits 1, 2 and 4 are red, green and blue. With 5 chosen, keep is 0x00FF00FF: red and blue
    // stay as the step left them, green and alpha return.
    if (d.colourChannels & 1) keep |= 0x00FF0000u;
    if (d.colourChannels & 2) keep |= 0x0000FF00u;
    if (d.colourChannels & 4) keep |= 0x000000FFu;
    RectI changed;
    layer->pixels->keepChannels(keep, *old->pixels, [&](int64_t tx, int64_t ty) {
        // The callback gets tile positions, scaled here to pixels. Tiles (0, 0) and (2, 1) join
        // into an area three tiles wide and two high.
        changed = changed.unionWith({tx * Tiles::size, ty * Tiles::size, Tiles::size, Tiles::size});
    });
    if (!changed.isEmpty()) d.invalidate(changed);
}

void PictureWindowModel::commit(const std::string& title) {
    // A delayed step goes into the history first, so the steps stay in the order they were made.
    flushCommit();
    Document& d = doc();
    // 7 means all three colours are chosen and nothing needs restoring. Edits to an alpha channel,
    // the quick mask or a layer mask are left out, as they do not go to the colours.
    if (d.colourChannels != 7 && d.editChannel < 0 && !d.quickMask && !d.editMask && !wholeStep(title))
        keepOtherChannels();
    d.history().commit(title);
    // A menu step waiting for its dialog is recorded once the dialog commits.
    if (commitWatch) commitWatch->committed(d, title);
}

void PictureWindowModel::finishTools() {
    for (const auto& t : tools())
        if (t->busy()) t->finish();
    // The transform tool is asked separately because the loop sees only tools with a toolbox slot.
    if (transformTool && transformTool->busy()) transformTool->finish();
}

void PictureWindowModel::finishTool() {
    // Tools settle first, so a delayed step left by their finishing is flushed as well.
    finishTools();
    flushCommit();
}

void PictureWindowModel::swapColours() {
    std::swap(foreColour, backColour);
    // Both fields already hold their new values when this virtual call is made, so an override can
    // read the pair.
    setForeColour(foreColour);
}

void PictureWindowModel::defaultColours() {
    foreColour = 0xFF000000u;
    backColour = 0xFFFFFFFFu;
    setForeColour(foreColour);
}

void PictureWindowModel::setSelection(SelectionPtr selection, const std::string& title) {
    // An unfinished edit is settled and committed before the selection changes, so it stays a step
    // of its own.
    finishTool();
    Document& d = doc();
    if (selection && !selection->bounds().isEmpty()) {
        lastSelection = selection;
    } else {
        // Deselecting nothing is no step.
        if (!d.selection) return;
        // An empty selection is stored as null, so the document holds one form of "nothing
        // selected". lastSelection is left as it was, which lets Reselect bring the old one back.
        selection = nullptr;
    }
    d.selection = std::move(selection);
    d.notifySelection();
    commit(title);
}

int64_t PictureWindowModel::pickedRow() const { return ChannelsPanel::pickedRow(doc()); }

std::string PictureWindowModel::channelViewKey() const { return ChannelsPanel::viewKey(doc(), viewOf(*this)); }

std::shared_ptr<Tiles> PictureWindowModel::alphaAlone() const {
    // The opposite test to alphaOverlay's: for a given view at most one of the two returns a
    // plane.
    return viewColours == 0 ? ChannelsPanel::lowestShownAlpha(doc(), viewOf(*this)) : nullptr;
}

std::shared_ptr<Tiles> PictureWindowModel::alphaOverlay() const {
    return viewColours != 0 ? ChannelsPanel::lowestShownAlpha(doc(), viewOf(*this)) : nullptr;
}

std::vector<ChannelRow> PictureWindowModel::channelRows() const { return ChannelsPanel::rows(doc(), viewOf(*this)); }

} // namespace vintor
