/*
 * Turns an undo history into a flat list of rows and finds the row of the state shown, two steps
 * that must agree on one layout (snapshots, a separator if there are any, then steps), and holds
 * the table of footer buttons.
 */
#include "VintorPicture/Shared/Snapshots/HistoryPanelData.hpp"

#include "VintorEngine/Model/History.hpp"

namespace vintor::HistoryPanelData {

std::vector<HistoryRow> rows(const History& history) {
    const int64_t snapshots = int64_t(history.snapshots().size());
    const int64_t steps = int64_t(history.stateList().size());
    std::vector<HistoryRow> out;
    out.reserve(size_t(snapshots + steps + 1));
    for (int64_t i = 0; i < snapshots; ++i) out.push_back(HistoryRow::snapshot(i));
    if (snapshots > 0) out.push_back(HistoryRow::line());
    for (int64_t i = 0; i < steps; ++i) out.push_back(HistoryRow::step(i));
    return out;
}

int64_t shownRow(const History& history) {
    if (history.shownSnapshot() >= 0) return history.shownSnapshot();
    if (history.position() < 0) return -1;
    const int64_t snapshots = int64_t(history.snapshots().size());
    // With 2 snapshots and position 3 this gives 2 + 1 + 3 = 6: rows 0 and 1 are snapshots, 2 is
    // the separator, and 3 to 6 are steps 0 to 3.
    return snapshots + (snapshots > 0 ? 1 : 0) + history.position();
}

const std::vector<HistoryButton>& buttons() {
    // Alt stands for the Option key of the original keyboard; the tip says so in this computer's words.
    static const std::vector<HistoryButton> table = {
        {"plus.square.on.square", "New document from the state shown",
         [](HistoryCommands& window, bool) { window.newDocumentFromState(); }},
        {"camera", "New snapshot of the state shown  (Alt-click: name it)",
         [](HistoryCommands& window, bool alt) { window.newSnapshot(alt); }},
        {"trash", "Delete the snapshot shown, or the step shown and those after it",
         [](HistoryCommands& window, bool) { window.deleteHistoryItem(); }},
    };
    return table;
}

} // namespace vintor::HistoryPanelData
