#pragma once

// What the History tab shows, as plain data: its rows (snapshots, a separator,
// then the undo steps), the row of the state shown, and its footer buttons.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vintor {

class History;

// One row of the History list. Two rows are equal when kind and index are.
struct HistoryRow {
    enum class Kind { snapshot, step, line };
    Kind kind = Kind::line;
    // The snapshot's or the step's index; 0 for the separator.
    int64_t index = 0;

    static HistoryRow snapshot(int64_t i) { return {Kind::snapshot, i}; }
    static HistoryRow step(int64_t i) { return {Kind::step, i}; }
    static HistoryRow line() { return {Kind::line, 0}; }
    bool operator==(const HistoryRow&) const = default;
};

// What the footer buttons ask of a window.
class HistoryCommands {
public:
    virtual ~HistoryCommands() = default;
    virtual void newDocumentFromState() = 0;
    virtual void newSnapshot(bool ask) = 0;
    virtual void deleteHistoryItem() = 0;
};

// One footer button: its symbol, its tool tip, and what a click runs, given the
// window and whether Alt was held.
struct HistoryButton {
    std::string symbol;
    std::string tip;
    std::function<void(HistoryCommands&, bool)> run;
};

namespace HistoryPanelData {

// The snapshots in order, a separator when there is at least one, then every
// undo state oldest first.
std::vector<HistoryRow> rows(const History& history);
// The row of the state shown: the shown snapshot's row, else the current
// step's; -1 when the history holds no state.
int64_t shownRow(const History& history);
// New document, new snapshot and delete, in that order.
const std::vector<HistoryButton>& buttons();

} // namespace HistoryPanelData

} // namespace vintor
