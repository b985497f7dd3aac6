#pragma once

// The Layers panel's rows as an item model: one row per layer in the panel's order (top
// first, a group before its children). Rows are plain references to the document's layers;
// what a row shows is read from its layer only when a view asks, so a view builds and paints
// only the rows in sight however many layers the picture has.

#include "VintorEngine/Model/Document.hpp"

#include <QAbstractListModel>
#include <cstdint>
#include <vector>

namespace vintor {

class LayerListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // The layer's own name, without the indent the display text carries.
        NameRole = Qt::UserRole + 1,
        // 0 at the top level, one more for each group around the layer.
        DepthRole,
        IdRole,
    };

    explicit LayerListModel(QObject* parent = nullptr);

    // Follows the document's tree at the next reload; none empties the list.
    void setDocument(const Document* document);
    const Document* document() const { return doc; }

    // Brings the rows up to date with the document: rows that stay keep their place, the
    // span that differs is removed and inserted, and every row is marked changed so a view
    // repaints what it shows. One walk over the tree; nothing is made per layer.
    void reload();
    // The same with the rows given (the panel's filtered rows) in place of the whole tree;
    // active is the layer whose row activeRow gives.
    void setRows(std::vector<Document::WalkEntry> next, const Layer* active);
    // The rows are unchanged but what they show may have changed (names, thumbnails).
    void refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // None outside 0..<rowCount.
    LayerPtr layerAt(int64_t row) const;
    int64_t depthAt(int64_t row) const;
    // The row of the document's active layer at the last reload, or -1.
    int64_t activeRow() const { return active; }
    // By identity; -1 when the layer has no row. Linear in the rows.
    int64_t rowOf(const Layer* layer) const;

private:
    const Document* doc = nullptr;
    std::vector<Document::WalkEntry> rows;
    int64_t active = -1;
};

} // namespace vintor
