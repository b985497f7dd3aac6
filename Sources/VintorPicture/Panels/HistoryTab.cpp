/*
 * Lists a document's snapshots and undo steps and turns clicks into requests to the window's
 * history host. The rows hold only a kind and an index as used here; texts and dimming are read
 * from the live history whenever a row is drawn. Model and delegate both work on the list's own
 * rows vector, which the model replaces between reset signals. reload sets the selection itself
 * under the quiet flag, so that only a user's selection reaches selectionDidChange's requests to
 * the host.
 */
#include "VintorPicture/Panels/HistoryTab.hpp"

#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <QAbstractListModel>
#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace vintor {

namespace {

constexpr const char* snapshotTip = "Snapshot: click to show the picture as it was then; double-click to rename";

// Fainter than the ordinary dim colour; used for the steps that HistoryList::dimmed picks out.
QColor dimmedText() {
    QColor colour = Theme::dim();
    colour.setAlphaF(0.6f);
    return colour;
}

// Draws a row as the layer rows draw: the selected one on the same blue.
class HistoryRowDelegate : public QStyledItemDelegate {
public:
    HistoryRowDelegate(HistoryList* list) : QStyledItemDelegate(list), list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {option.rect.width(), list->heightOfRow(index.row())};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int64_t r = index.row();
        // The rows can be replaced between a layout and a paint, so an index beyond them draws
        // nothing. This comes before save, which keeps save and restore paired.
        if (r < 0 || r >= int64_t(list->rows.size())) return;
        const QRect box = option.rect;
        painter->save();
        if (option.state & QStyle::State_Selected) {
            QColor highlight = Theme::blue();
            highlight.setAlphaF(0.32f);
            painter->fillRect(box, highlight);
        }
        const HistoryRow& row = list->rows[size_t(r)];
        switch (row.kind) {
        case HistoryRow::Kind::line:
            // In a separator row 9 high, the rule at offset 4 leaves 4 pixels above and 4 below.
            painter->fillRect(QRect(box.left() + 6, box.top() + 4, std::max(0, box.width() - 12), 1), Theme::line());
            break;
        case HistoryRow::Kind::snapshot: {
            const QIcon camera = Theme::symbolIcon("camera", 13);
            if (!camera.isNull()) camera.paint(painter, QRect(box.left() + 10, box.top() + 5, 18, 16));
            // The font comes from the model, so the italics of a dimmed row are decided in one
            // place.
            painter->setFont(index.data(Qt::FontRole).value<QFont>());
            painter->setPen(Theme::text());
            // Text starts at 34 to clear the camera, which ends at 28, and stops 6 short of the
            // right edge: a row 200 wide leaves 160 for the name, and a longer one is elided.
            const QRect text(box.left() + 34, box.top() + 4, std::max(0, box.width() - 40), 17);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(list->textOf(r), Qt::ElideRight, text.width()));
            break;
        }
        case HistoryRow::Kind::step: {
            painter->setFont(index.data(Qt::FontRole).value<QFont>());
            painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
            const QRect text(box.left() + 12, box.top() + 4, std::max(0, box.width() - 18), 17);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(list->textOf(r), Qt::ElideRight, text.width()));
            break;
        }
        }
        painter->restore();
    }

private:
    HistoryList* list;
};

} // namespace

// The list's rows as a model; the list holds the rows themselves.
class HistoryListModel : public QAbstractListModel {
public:
    explicit HistoryListModel(HistoryList* list) : QAbstractListModel(list), list(list) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: only the invisible root has rows. Answering for a valid parent would give
        // each row children.
        return parent.isValid() ? 0 : int(list->rows.size());
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        // The separator stays enabled but cannot be selected, which keeps it out of keyboard and
        // mouse selection alike.
        return list->selectable(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const int64_t r = index.row();
        // A valid index has a row of at least 0, so only the upper end needs checking.
        if (!index.isValid() || r >= int64_t(list->rows.size())) return {};
        const HistoryRow& row = list->rows[size_t(r)];
        switch (role) {
        case Qt::DisplayRole: return list->textOf(r);
        case Qt::ToolTipRole: return row.kind == HistoryRow::Kind::snapshot ? QString(snapshotTip) : QVariant();
        case Qt::FontRole: {
            QFont font = Theme::font(12);
            font.setItalic(list->dimmed(r));
            return font;
        }
        case Qt::ForegroundRole: return list->dimmed(r) ? dimmedText() : Theme::text();
        case Qt::SizeHintRole: return QSize(-1, list->heightOfRow(r));
        default: return {};
        }
    }

    // Same rows: the texts and looks may have changed, the rows have not.
    void setRows(std::vector<HistoryRow> rows) {
        // An unchanged list avoids the reset, which would drop the selection and the view's state.
        // dataChanged is still sent because names, titles and dimming come from the history and
        // can change while the rows compare equal. An empty list has no first or last index to
        // report.
        if (rows == list->rows) {
            if (!rows.empty()) Q_EMIT dataChanged(index(0), index(int(rows.size()) - 1));
            return;
        }
        // The view must not read the rows while they are swapped, so the assignment stays between
        // these two calls. The reset also clears the selection, which reload then sets again.
        beginResetModel();
        list->rows = std::move(rows);
        endResetModel();
    }

private:
    HistoryList* list;
};

HistoryList::HistoryList(QWidget* parent) : QListView(parent) {
    rowModel = new HistoryListModel(this);
    setModel(rowModel);
    setItemDelegate(new HistoryRowDelegate(this));
    // The separator is lower than the other rows, so the view has to ask for each height instead
    // of reusing the first.
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    Theme::fill(viewport(), Theme::panel());
    Theme::fill(this, Theme::panel());
    // Connected after setModel, because setModel gives the view a new selection model and a
    // connection to the earlier one would hear nothing.
    QObject::connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionDidChange(); });
    QObject::connect(this, &QAbstractItemView::doubleClicked, this,
                     [this](const QModelIndex& index) { doubleClicked(index.isValid() ? index.row() : -1); });
}

void HistoryList::reload() {
    if (!host) return;
    // Both the model reset and the selection below can signal a change. Without this flag, showing
    // the current state would itself ask the host to jump in the history.
    quiet = true;
    const History& history = host->doc().history();
    rowModel->setRows(HistoryPanelData::rows(history));
    const int64_t shown = HistoryPanelData::shownRow(history);
    // With no row to show, or one beyond the list, nothing stays selected.
    if (shown >= 0 && shown < int64_t(rows.size())) {
        const QModelIndex index = rowModel->index(int(shown));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    } else {
        selectionModel()->clear();
    }
    quiet = false;
}

// The rows date from the last reload while the history is live, so a row's index may by now lie
// past the end of the snapshots or steps. Such a row gives an empty text until the next reload.
QString HistoryList::textOf(int64_t r) const {
    if (!host || r < 0 || r >= int64_t(rows.size())) return {};
    const History& history = host->doc().history();
    const HistoryRow& row = rows[size_t(r)];
    switch (row.kind) {
    case HistoryRow::Kind::snapshot:
        if (row.index < int64_t(history.snapshots().size()))
            return QString::fromStdString(history.snapshots()[size_t(row.index)]->name);
        return {};
    case HistoryRow::Kind::step:
        if (row.index < int64_t(history.stateList().size()))
            return QString::fromStdString(history.stateList()[size_t(row.index)]->title);
        return {};
    case HistoryRow::Kind::line: return {};
    }
    return {};
}

bool HistoryList::dimmed(int64_t r) const {
    if (!host || r < 0 || r >= int64_t(rows.size()) || rows[size_t(r)].kind != HistoryRow::Kind::step) return false;
    const History& history = host->doc().history();
    // With the history at position 3, steps 4 and up are dimmed and step 3 is not. A shown
    // snapshot has an index of 0 or more and dims every step, whatever the position.
    return rows[size_t(r)].index > history.position() || history.shownSnapshot() >= 0;
}

int HistoryList::heightOfRow(int64_t r) const {
    return r >= 0 && r < int64_t(rows.size()) && rows[size_t(r)].kind == HistoryRow::Kind::line ? lineHeight
                                                                                                 : stepHeight;
}

bool HistoryList::selectable(int64_t r) const {
    // Only the separator is refused; a row out of range counts as selectable, so callers check the
    // range themselves.
    return r < 0 || r >= int64_t(rows.size()) || rows[size_t(r)].kind != HistoryRow::Kind::line;
}

QItemSelectionModel::SelectionFlags HistoryList::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    // NoUpdate keeps the present selection; the base class could clear it when the pressed row
    // cannot be selected.
    if (index.isValid() && !selectable(index.row())) return QItemSelectionModel::NoUpdate;
    return QListView::selectionCommand(index, event);
}

void HistoryList::selectionDidChange() {
    if (quiet) return;
    const QModelIndexList picked = selectionModel()->selectedRows();
    const int64_t r = picked.isEmpty() ? -1 : picked.front().row();
    if (r < 0 || r >= int64_t(rows.size()) || !host || !host->historyHost) return;
    // Taken as a copy: a reload during the host's call would replace the rows and leave a
    // reference dangling.
    const HistoryRow row = rows[size_t(r)];
    switch (row.kind) {
    case HistoryRow::Kind::snapshot: host->historyHost->showSnapshot(row.index); break;
    case HistoryRow::Kind::step: host->historyHost->goToHistory(row.index); break;
    case HistoryRow::Kind::line: break;
    }
}

void HistoryList::pressRow(int64_t r) {
    if (r < 0 || r >= int64_t(rows.size())) return;
    const QModelIndex index = rowModel->index(int(r));
    // Goes through selectionCommand as a mouse press does, so the separator changes nothing and
    // another row reaches the host by way of selectionDidChange.
    selectionModel()->select(index, selectionCommand(index));
}

// An invalid index arrives as -1 and stops at the range check. Steps and the separator have no
// double-click action.
void HistoryList::doubleClicked(int64_t r) {
    if (r < 0 || r >= int64_t(rows.size()) || !host || !host->historyHost) return;
    const HistoryRow row = rows[size_t(r)];
    if (row.kind == HistoryRow::Kind::snapshot) host->historyHost->renameSnapshot(row.index, std::nullopt);
}

// The buttons belong to parent; the returned pointers are for the caller to place and show, and
// are not to be deleted separately.
std::vector<QToolButton*> makeHistoryButtons(QWidget* parent, std::function<PictureWindowModel*()> host) {
    std::vector<QToolButton*> made;
    for (const HistoryButton& entry : HistoryPanelData::buttons()) {
        QPointer<QWidget> owner(parent);
        QToolButton* button = Theme::iconButton(QString::fromStdString(entry.symbol), QString::fromStdString(entry.tip),
                                                [owner, host, run = entry.run] {
                                                    // The window is looked up at each click rather than
                                                    // when the button is made, so the buttons follow
                                                    // whichever window host() gives then. A destroyed
                                                    // owner, an empty function or a window without a
                                                    // history host makes the click do nothing.
                                                    PictureWindowModel* window = owner && host ? host() : nullptr;
                                                    if (!window || !window->historyHost) return;
                                                    const bool alt = QApplication::keyboardModifiers() & Qt::AltModifier;
                                                    run(*window->historyHost, alt);
                                                });
        button->setParent(parent);
        button->hide();
        made.push_back(button);
    }
    return made;
}

} // namespace vintor
