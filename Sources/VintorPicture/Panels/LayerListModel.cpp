/*
 * Flattens the layer tree of a document into list rows and tells views about the smallest single
 * span that changed. reload walks the tree and hands the result to setRows, which compares it with
 * the present rows, announces a removal and an insertion, finds the active row again and calls
 * refresh. Rows hold layers, not texts, so data reads names at the moment a view asks. setDocument
 * only stores the pointer; the rows follow at the next reload.
 */
#include "VintorPicture/Panels/LayerListModel.hpp"

#include "VintorEngine/Model/Layers.hpp"

#include <algorithm>
#include <limits>

namespace vintor {

namespace {

// Deeper nesting is shown no further in, so a pathological tree keeps its names in sight.
constexpr int64_t deepestIndent = 32;
// The display text's indent per level of nesting.
constexpr int indentPerLevel = 4;
// A list view counts its rows in int.
constexpr size_t mostRows = size_t(std::numeric_limits<int>::max());

// Compares identity and depth, not names. A renamed layer keeps its row and is repainted by
// refresh, while one that moves into a group without changing its position counts as a different
// row.
bool sameRow(const Document::WalkEntry& a, const Document::WalkEntry& b) {
    return a.layer == b.layer && a.depth == b.depth;
}

} // namespace

LayerListModel::LayerListModel(QObject* parent) : QAbstractListModel(parent) {}

// Not owned: the document has to outlive its use here or be replaced, with null if there is none.
void LayerListModel::setDocument(const Document* document) { doc = document; }

void LayerListModel::reload() {
    std::vector<Document::WalkEntry> next;
    if (doc) next = doc->walk(true);
    setRows(std::move(next), doc ? doc->active.get() : nullptr);
}

void LayerListModel::setRows(std::vector<Document::WalkEntry> next, const Layer* activeLayer) {
    // Cut to what int can count, so the int casts of row numbers below cannot overflow.
    if (next.size() > mostRows) next.resize(mostRows);

    // Rows equal at both ends stay; only the span between them is replaced.
    const size_t oldCount = rows.size(), newCount = next.size();
    // With old rows A B C D and new rows A X D, head is 1 and tail is 1, so two rows are removed
    // and one is inserted, both at row 1.
    size_t head = 0;
    while (head < oldCount && head < newCount && sameRow(rows[head], next[head])) ++head;
    size_t tail = 0;
    // The tail may use only what the head has left, or a row could be counted twice: going from A
    // A to A gives head 1, tail 0 and one removal.
    while (tail < oldCount - head && tail < newCount - head &&
           sameRow(rows[oldCount - 1 - tail], next[newCount - 1 - tail]))
        ++tail;
    const size_t removed = oldCount - head - tail, inserted = newCount - head - tail;

    // The rows must change between the begin and end calls, as views rely on that. Removing first
    // leaves head as the right place for the insertion.
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        rows.erase(rows.begin() + ptrdiff_t(head), rows.begin() + ptrdiff_t(head + removed));
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        rows.insert(rows.begin() + ptrdiff_t(head), std::make_move_iterator(next.begin() + ptrdiff_t(head)),
                    std::make_move_iterator(next.begin() + ptrdiff_t(head + inserted)));
        endInsertRows();
    }

    // Looked up in the new rows and before refresh, so a view reacting to the change reads the
    // right active row. It is -1 when the layer was filtered out.
    active = rowOf(activeLayer);
    refresh();
}

void LayerListModel::refresh() {
    // An empty list has no last row to build an index from.
    if (!rows.empty()) Q_EMIT dataChanged(index(0), index(int(rows.size() - 1)));
}

int LayerListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant LayerListModel::data(const QModelIndex& index, int role) const {
    const LayerPtr layer = layerAt(index.isValid() ? index.row() : -1);
    if (!layer) return {};
    switch (role) {
    case Qt::DisplayRole: {
        // Depth 3 gives 12 spaces; depth 40 is held at 32 and gives 128. DepthRole reports the
        // depth uncapped.
        const int indent = int(std::min(depthAt(index.row()), deepestIndent)) * indentPerLevel;
        return QString(indent, QChar(' ')) + QString::fromStdString(layer->name);
    }
    case NameRole:
        return QString::fromStdString(layer->name);
    case DepthRole:
        return qint64(depthAt(index.row()));
    case IdRole:
        return qint64(layer->id);
    default:
        return {};
    }
}

Qt::ItemFlags LayerListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= int(rows.size())) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QHash<int, QByteArray> LayerListModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(NameRole, "name");
    names.insert(DepthRole, "depth");
    names.insert(IdRole, "layerId");
    return names;
}

LayerPtr LayerListModel::layerAt(int64_t row) const {
    return row >= 0 && row < int64_t(rows.size()) ? rows[size_t(row)].layer : nullptr;
}

int64_t LayerListModel::depthAt(int64_t row) const {
    return row >= 0 && row < int64_t(rows.size()) ? rows[size_t(row)].depth : 0;
}

int64_t LayerListModel::rowOf(const Layer* layer) const {
    if (!layer) return -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].layer.get() == layer) return int64_t(i);
    return -1;
}

} // namespace vintor
