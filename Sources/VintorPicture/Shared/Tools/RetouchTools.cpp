/*
 * Gives the retouching brushes their source of paint and their options bar items. The two stamps
 * and the history brush override prepare, which fills a Stroke with a source plane or a pattern,
 * and an offset where one is needed, or shows a toast and returns false when there is nothing to
 * paint from. The tone and focus families override only the stroke kind, picked by a mode that
 * their tool row fixes at construction. Options bar callbacks run long after the list was made, so
 * they check that the tool or host still exists and that the row index is in range before they
 * change anything.
 */
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <algorithm>
#include <array>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration retouchToolsRows{
    {Tools::stamp, "Clone Stamp", "seal", "S",
     "Alt-click where to copy from, then paint somewhere else to copy it there.", ToolSlots::stamp, 0, makeTool<StampTool>},
    {Tools::patternStamp, "Pattern Stamp", "square.grid.3x3.fill", "S",
     "Drag to paint with the pattern chosen in the options bar.", ToolSlots::stamp, 1, makeTool<PatternStampTool>},
    {Tools::historyBrush, "History Brush", "clock.arrow.circlepath", "Y",
     "Paint to bring back this layer as it was at the step chosen in the options bar.", ToolSlots::history, 0, makeTool<HistoryBrushTool>},
    {Tools::blur, "Blur", "drop", "",
     "Drag to soften: over skin, backgrounds, hard edges. Bigger brushes blur more.", ToolSlots::focus, 0, makeTool<FocusTool>},
    {Tools::sharpen, "Sharpen", "triangle", "",
     "Drag to crisp up detail, a little more with each stroke. Easy to overdo: keep the strength low.",
     ToolSlots::focus, 1, makeTool<FocusTool>},
    {Tools::smudge, "Smudge", "hand.point.up.left", "",
     "Drag to push the colour along, like a finger through wet paint.", ToolSlots::focus, 2, makeTool<FocusTool>},
    {Tools::dodge, "Dodge", "sun.max", "O",
     "Drag to lighten (Dodge), darken (Burn) or wash out colour (Sponge), a little more with every stroke.",
     ToolSlots::tone, 0, makeTool<ToneTool>},
    {Tools::burn, "Burn", "flame", "O",
     "Drag to lighten (Dodge), darken (Burn) or wash out colour (Sponge), a little more with every stroke.",
     ToolSlots::tone, 1, makeTool<ToneTool>},
    {Tools::sponge, "Sponge", "drop.halffull", "O",
     "Drag to lighten (Dodge), darken (Burn) or wash out colour (Sponge), a little more with every stroke.",
     ToolSlots::tone, 2, makeTool<ToneTool>},
};

// The families' tools in mode order.
constexpr std::array<ToolId, 3> toneFamily = {Tools::dodge, Tools::burn, Tools::sponge};
// The order here has to match the kinds array in FocusTool::strokeKind and the labels in
// FocusTool::options, because one mode number indexes all three. The same holds for toneFamily and
// ToneTool.
constexpr std::array<ToolId, 3> focusFamily = {Tools::blur, Tools::sharpen, Tools::smudge};

// The place of a row among its family, in mode order; 0 for another.
int64_t modeOf(const ToolEntry& row, const std::array<ToolId, 3>& family) {
    // The index found becomes the tool's mode. The burn row matches toneFamily[1], so its tool
    // gets mode 1, and kinds[1] in ToneTool::strokeKind is StrokeKind::burn.
    for (size_t i = 0; i < family.size(); ++i)
        if (row.tool() == family[i]) return static_cast<int64_t>(i);
    return 0;
}

// An "Aligned" check over a tool held weakly; it reads on once the tool is gone.
template <class T>
OptionItem alignedCheck(std::string id, T& tool, std::string tip) {
    // The callbacks below stay in the options bar; a strong pointer in them would keep the tool
    // alive for as long as the bar holds the item.
    std::weak_ptr<T> weak = weakSelf(tool);
    return OptionItem{std::move(id), "Aligned",
                      OptionItem::Check{[weak] {
                                            auto t = weak.lock();
                                            return t ? t->aligned : true;
                                        },
                                        [weak](bool on) {
                                            if (auto t = weak.lock()) t->aligned = on;
                                        }},
                      std::move(tip), std::nullopt, 90};
}

} // namespace

// Stamps

StampTool::StampTool() : StampTool(toolRow(Tools::stamp)) {}

StampTool::StampTool(const ToolEntry& row)
    : SourcedPaintTool(row, "Copying from here. Now paint where it should go.", "stamp.aligned") {
    brush.size = 30;
    brush.hardness = 0.5;
}

// Refuses the stroke until a source point is set. After that the stroke gets a frozen copy of the
// target and the whole-pixel offset to read it at.
bool StampTool::prepare(Stroke& stroke, const PointerInfo& info, Tiles& target) {
    if (!source) {
        if (auto h = host.lock()) h->toast("Hold Alt and click the spot to copy from first.", false);
        return false;
    }
    // Has to come before offset is read below, since the stroke takes its distances from that
    // field.
    fixOffset(info);
    // The stroke copies from the plane as it stands now, so its own paint never feeds back.
    stroke.source = target.snapshot();
    // The stroke takes whole pixels, so an offset.x of 12.4 is passed on as 12.
    stroke.sourceDx = roundInt(offset.x);
    stroke.sourceDy = roundInt(offset.y);
    return true;
}

void StampTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    // The reference is not const because each arm's points are moved out of the temporary list
    // into a line shape of their own.
    for (std::vector<ToolPoint>& arm : sourceCross(view)) {
        OverlayShape line;
        line.kind = OverlayShape::Kind::line;
        line.points = std::move(arm);
        overlay.shapes.push_back(std::move(line));
    }
}

PatternStampTool::PatternStampTool() : PatternStampTool(toolRow(Tools::patternStamp)) {}

PatternStampTool::PatternStampTool(const ToolEntry& row) : PaintTool(row, false) {
    brush.size = 60;
    brush.hardness = 0.8;
}

std::vector<std::string> PatternStampTool::patternNames() {
    std::vector<std::string> names;
    for (const Fills::Pattern& p : PatternLibrary::all()) names.push_back(p.name);
    // Asking for the names can therefore change the tool. A name that is set but no longer in the
    // library is kept: the pop-up then shows row 0, and prepare falls back to the first pattern
    // that has a bitmap.
    if (patternName.empty() && !names.empty()) patternName = names.front();
    return names;
}

bool PatternStampTool::prepare(Stroke& stroke, const PointerInfo& info, Tiles&) {
    auto h = host.lock();
    if (!h) return false;
    std::vector<Fills::Pattern> list = PatternLibrary::all();
    // Entries without a bitmap go first, so neither the fallback to front() nor the dereference of
    // use.pattern below can meet a null pointer.
    std::erase_if(list, [](const Fills::Pattern& p) { return !p.pattern; });
    if (list.empty()) {
        h->toast("There is no pattern to paint with: make one with Edit > Define Pattern.", false);
        return false;
    }
    // The library is read afresh for each stroke, so the choice is looked up by name; a stored
    // index could point at another pattern after the library changed.
    auto chosen = std::find_if(list.begin(), list.end(), [&](const Fills::Pattern& p) { return p.name == patternName; });
    const Fills::Pattern& use = chosen == list.end() ? list.front() : *chosen;
    const Document& doc = h->document();
    // An editChannel that is negative or past the end of the list counts as no channel being
    // edited.
    const bool channel = doc.editChannel >= 0 && doc.editChannel < int64_t(doc.channels.size());
    // The layer mask counts only when mask editing is on and the active layer really has a mask;
    // otherwise the paint goes to the layer's pixels and the pattern keeps its colours.
    const bool onMask = doc.quickMask || channel || (doc.editMask && doc.active && doc.active->mask);
    // The engine only reads the pattern; the shared bitmap is never written.
    stroke.pattern = onMask ? grayPattern(*use.pattern) : std::const_pointer_cast<Bitmap32>(use.pattern);
    // Without Aligned the pattern's origin moves to the pixel under the press: a stroke begun at
    // (12.7, 30.2) gets 12 and 30. Floor rather than truncation keeps this right left of the
    // canvas too, where -0.5 lies in pixel -1. With Aligned the stroke's offset is left as it
    // came.
    if (!aligned) {
        stroke.sourceDx = floorInt(info.doc.x);
        stroke.sourceDy = floorInt(info.doc.y);
    }
    return true;
}

std::vector<OptionItem> PatternStampTool::extraItems(const std::weak_ptr<ToolHost>&) {
    std::weak_ptr<PatternStampTool> weak = weakSelf(*this);
    // Both callbacks keep their own copy of this list, so a row number means the name that was
    // shown in that row even if the library changes while the bar is up.
    const std::vector<std::string> names = patternNames();
    std::vector<OptionItem> list;
    list.push_back(OptionItem{"patternstamp.pattern", "Pattern",
                              OptionItem::Popup{names,
                                                [weak, names] {
                                                    auto t = weak.lock();
                                                    if (!t) return int64_t(0);
                                                    // A chosen name that is not in the list shows as row
                                                    // 0; only the display falls back, patternName itself
                                                    // stays.
                                                    auto it = std::find(names.begin(), names.end(), t->patternName);
                                                    return it == names.end() ? int64_t(0) : int64_t(it - names.begin());
                                                },
                                                [weak, names](int64_t i) {
                                                    auto t = weak.lock();
                                                    if (!t || i < 0 || i >= int64_t(names.size())) return;
                                                    t->patternName = names[size_t(i)];
                                                }},
                              "The pattern to paint with (Edit > Define Pattern adds your own)", std::nullopt, 90});
    list.push_back(alignedCheck("patternstamp.aligned", *this,
                                "On: the pattern runs on from the canvas corner across strokes. Off: it starts "
                                "again where each stroke begins"));
    return list;
}

// History brush

HistoryBrushTool::HistoryBrushTool() : HistoryBrushTool(toolRow(Tools::historyBrush)) {}

HistoryBrushTool::HistoryBrushTool(const ToolEntry& row) : PaintTool(row, false) {
    brush.size = 30;
    brush.hardness = 0.5;
}

DocStatePtr HistoryBrushTool::source(const History& history) const {
    const auto& states = history.stateList();
    const auto& snaps = history.snapshots();
    if (from) {
        // States are compared by pointer, not by content, so two steps that look the same remain
        // separate choices.
        if (std::find(states.begin(), states.end(), from) != states.end()) return from;
        for (const SnapshotPtr& s : snaps)
            if (s && s->state == from) return from;
        // A choice that neither list holds gives null here, not the default below. prepare relies
        // on that to refuse the stroke, and extraItems to drop the choice.
        return nullptr;
    }
    // Only the first snapshot is tried; if that slot is null the oldest step is used, and with no
    // steps either the result is null.
    if (!snaps.empty() && snaps.front()) return snaps.front()->state;
    return states.empty() ? nullptr : states.front();
}

int64_t HistoryBrushTool::step(const History& history) const {
    if (!from) return 0;
    const DocStatePtr chosen = from;
    const auto& states = history.stateList();
    auto it = std::find(states.begin(), states.end(), chosen);
    // A state that only a snapshot holds ends as -1; extraItems raises it to 0 and then looks for
    // its row among the snapshots.
    return it == states.end() ? -1 : int64_t(it - states.begin());
}

void HistoryBrushTool::setStep(const History& history, std::optional<int64_t> place) {
    const auto& states = history.stateList();
    if (place && *place >= 0 && *place < int64_t(states.size()))
        from = states[size_t(*place)];
    else
        from.reset();
}

void HistoryBrushTool::fromSnapshot(const History& history, int64_t index) {
    const auto& snaps = history.snapshots();
    // An index outside the list or an empty slot clears the choice, which puts source back on its
    // default.
    if (index >= 0 && index < int64_t(snaps.size()) && snaps[size_t(index)])
        from = snaps[size_t(index)]->state;
    else
        from.reset();
}

std::vector<OptionItem> HistoryBrushTool::extraItems(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    list.push_back(OptionItem{"historybrush.fromLabel", "From", OptionItem::Label{}, "", std::nullopt, 90});
    std::vector<std::string> labels;
    int64_t snapCount = 0;
    // With nothing chosen the pop-up stays on row 0: the first snapshot if there is one, else the
    // oldest step.
    int64_t selected = 0;
    if (auto h = host.lock()) {
        const History& history = h->document().history();
        // A choice the history no longer has is dropped before the list is made.
        if (from && !source(history)) from.reset();
        for (const SnapshotPtr& s : history.snapshots()) labels.push_back("Snapshot: " + (s ? s->name : ""));
        // Snapshots fill the first rows and the steps follow, so a row at or past snapCount is
        // step row - snapCount. With 2 snapshots, row 4 is the step at place 2, labelled "3.". The
        // callback below undoes the same sum, so the two must change together.
        snapCount = int64_t(labels.size());
        int64_t n = 1;
        for (const DocStatePtr& s : history.stateList())
            labels.push_back(std::to_string(n++) + ". " + (s ? s->title : ""));
        if (const DocStatePtr chosen = from) {
            // The step's row is set first and the loop then overrides it, so a state that is both
            // a step and a snapshot shows as the snapshot.
            selected = snapCount + std::max<int64_t>(step(history), 0);
            for (int64_t i = 0; i < snapCount; ++i)
                if (history.snapshots()[size_t(i)] && history.snapshots()[size_t(i)]->state == chosen) {
                    selected = i;
                    break;
                }
        }
    }
    // Without a host there are no labels yet. One row is added so that the limit on the next line
    // is 0 and not -1.
    if (labels.empty()) labels.push_back("1. Open");
    selected = std::min<int64_t>(selected, int64_t(labels.size()) - 1);
    std::weak_ptr<HistoryBrushTool> weak = weakSelf(*this);
    const int64_t count = int64_t(labels.size());
    // The getter returns the row worked out above, so the pop-up follows a later change of the
    // choice only after the options bar is rebuilt.
    list.push_back(OptionItem{"historybrush.from", "From",
                              OptionItem::Popup{labels, [selected] { return selected; },
                                                [weak, host, snapCount, count](int64_t i) {
                                                    auto t = weak.lock();
                                                    auto h = host.lock();
                                                    if (!t || !h || i < 0 || i >= count) return;
                                                    // The history is read again at the click and may
                                                    // have changed since the labels were made; setStep
                                                    // and fromSnapshot check the place against it and
                                                    // clear the choice if it no longer exists.
                                                    const History& history = h->document().history();
                                                    if (i < snapCount)
                                                        t->fromSnapshot(history, i);
                                                    else
                                                        t->setStep(history, i - snapCount);
                                                }},
                              "The snapshot or step to paint back from", std::nullopt, 90});
    return list;
}

std::shared_ptr<RasterLayer> HistoryBrushTool::find(const std::vector<LayerPtr>& layers, int64_t id) {
    return as<RasterLayer>(findById(layers, id));
}

bool HistoryBrushTool::prepare(Stroke& stroke, const PointerInfo&, Tiles&) {
    auto h = host.lock();
    if (!h) return false;
    Document& doc = h->document();
    if (!doc.active) return false;
    const DocStatePtr state = source(doc.history());
    // The chosen state can drop out of the history between two strokes without the options bar
    // noticing. A history with no snapshots and no steps ends here as well.
    if (!state) {
        h->toast("The step chosen to paint back from is no longer in the history (only the latest steps are kept). "
                 "Choose another in the options bar.",
                 false);
        // The pop-up drops the lost choice.
        h->rebuildOptions();
        return false;
    }
    // The layer is matched by id because the old state has a layer tree of its own. An id that is
    // absent there, or that names a layer without pixels, has nothing to paint back.
    const std::shared_ptr<RasterLayer> then = find(state->layers, doc.active->id);
    if (!then || !then->pixels) {
        h->toast("This layer did not exist at \u201C" + state->title + "\u201D. Choose a later step.", false);
        return false;
    }
    // The stroke shares the old layer's plane, and the zero offset makes each pixel come back to
    // the place it had.
    stroke.source = then->pixels;
    stroke.sourceDx = 0;
    stroke.sourceDy = 0;
    stroke.cloneReplaces = true;
    return true;
}

// Toning and focus

ToneTool::ToneTool(const ToolEntry& row) : PaintTool(row, false), mode(modeOf(row, toneFamily)) {
    // A fully soft edge at half opacity; the options bar shows that opacity as Strength.
    brush.size = 80;
    brush.hardness = 0;
    brush.opacity = 0.5;
}

// The mask argument is ignored, so the kind is the same on a mask as on pixels. The clamp keeps
// the index inside the three entries.
StrokeKind ToneTool::strokeKind(bool) const {
    static constexpr StrokeKind kinds[] = {StrokeKind::dodge, StrokeKind::burn, StrokeKind::sponge};
    return kinds[std::clamp<int64_t>(mode, 0, 2)];
}

FocusTool::FocusTool(const ToolEntry& row) : PaintTool(row, false), mode(modeOf(row, focusFamily)) {
    brush.size = 60;
    brush.hardness = 0;
    brush.opacity = 0.5;
    // Applies in all three modes, though the options bar offers the setting for smudge alone,
    // where showsSmoothing is true.
    brush.smoothing = 0.2;
}

StrokeKind FocusTool::strokeKind(bool) const {
    static constexpr StrokeKind kinds[] = {StrokeKind::blur, StrokeKind::sharpen, StrokeKind::smudge};
    return kinds[std::clamp<int64_t>(mode, 0, 2)];
}

// The options bar's items

namespace ToolOptions {

namespace {

// A family's switch between its sibling tools (dodge, burn, sponge), in mode
// order; the sibling takes a copy of this tool's brush.
OptionItem siblingSwitch(std::string id, const std::array<const char*, 3>& labels,
                         const std::array<ToolId, 3>& family, const std::shared_ptr<PaintTool>& tool,
                         int64_t mode, const std::weak_ptr<ToolHost>& host) {
    std::string title = std::string(labels[0]) + ", " + labels[1] + ", " + labels[2];
    // The getter returns a fixed mode because each sibling is a tool object of its own. Choosing
    // another entry leaves this tool as it is and makes the sibling current, whose own switch then
    // shows its own mode.
    return item(std::move(id), std::move(title),
                OptionItem::Choice{{labels.begin(), labels.end()}, [mode] { return mode; },
                                   [tool, family, host](int64_t i) {
                                       auto h = host.lock();
                                       if (!h || i < 0 || i >= int64_t(family.size())) return;
                                       ToolPtr sibling = h->toolByField(family[size_t(i)]);
                                       // Choosing the tool already in use ends here, so it is
                                       // neither given a copy of its own brush nor selected again.
                                       if (!sibling || sibling.get() == h->currentTool()) return;
                                       // The brush is handed over before the sibling is selected,
                                       // so the sibling already has it when it becomes current: a
                                       // Dodge brush set to 120 goes on as a Burn brush of 120.
                                       if (PaintTool* paint = sibling->asPaintTool())
                                           paint->brush = *tool->brush.clone();
                                       h->selectTool(sibling.get());
                                   }});
}

} // namespace

} // namespace ToolOptions

// The family switch goes first and addPaintItems appends the usual paint settings after it. The
// labels have to stand in the order of toneFamily, since the chosen row is used as an index into
// it.
std::optional<std::vector<OptionItem>> ToneTool::options(const std::weak_ptr<ToolHost>& host) {
    const auto self = ToolOptions::held(*this);
    std::vector<OptionItem> list{ToolOptions::siblingSwitch(
        "tone.which", {"Dodge", "Burn", "Sponge"}, toneFamily, self, mode, host)};
    ToolOptions::addPaintItems(list, self, host);
    return list;
}

// Built as in ToneTool::options, with the labels in the order of focusFamily.
std::optional<std::vector<OptionItem>> FocusTool::options(const std::weak_ptr<ToolHost>& host) {
    const auto self = ToolOptions::held(*this);
    std::vector<OptionItem> list{ToolOptions::siblingSwitch(
        "focus.which", {"Blur", "Sharpen", "Smudge"}, focusFamily, self, mode, host)};
    ToolOptions::addPaintItems(list, self, host);
    return list;
}

} // namespace vintor
