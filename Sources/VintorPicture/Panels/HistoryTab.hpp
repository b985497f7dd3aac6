#pragma once

// The History tab of the layers panel: the picture's snapshots, a separator,
// then every undo step oldest first, with the row of the state shown selected.
// Clicking a row asks the window to jump there and double-clicking a snapshot
// renames it; the list itself changes nothing and is reloaded afterwards.

#include "VintorPicture/Shared/Snapshots/HistoryPanelData.hpp"

#include <QListView>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <vector>

class QToolButton;

namespace vintor {

class PictureWindowModel;
class HistoryListModel;

class HistoryList : public QListView {
    Q_OBJECT
public:
    explicit HistoryList(QWidget* parent = nullptr);

    static constexpr int stepHeight = 26;
    static constexpr int lineHeight = 9;

    QPointer<PictureWindowModel> host;
    // True only while reload sets the selection, so it is not taken as the user's.
    bool quiet = false;
    // The rows as last loaded.
    std::vector<HistoryRow> rows;

    // Rows from the document's history, and the row of the state shown selected.
    void reload();
    // The row's text: a snapshot's name, a step's title, nothing for the separator.
    QString textOf(int64_t row) const;
    // A step that redo would bring back, or any step while a snapshot is shown.
    bool dimmed(int64_t row) const;
    int heightOfRow(int64_t row) const;
    bool selectable(int64_t row) const;
    // The table's notifications, as the user's clicks reach them.
    void selectionDidChange();
    void doubleClicked(int64_t row);
    // A press on the row as the mouse gives it, the separator left unselectable.
    void pressRow(int64_t row);

protected:
    // A click on the separator leaves the selection as it is.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    HistoryListModel* rowModel = nullptr;
};

// The footer buttons of the History tab, one per HistoryPanelData::buttons entry, hidden at
// first; a click runs its entry on the window host() gives, with whether Alt is held.
std::vector<QToolButton*> makeHistoryButtons(QWidget* parent, std::function<PictureWindowModel*()> host);

} // namespace vintor
