#pragma once

// Reordering layers by dragging rows of the layers panel, as plain rules over
// the dragged row's text, so they hold without a real drag.
//
// How the panel uses them (its table view):
//   starting a drag on row r:  if (auto text = LayerDrag::dragText(r, toolBusy, filtering))
//                                  mime->setData(LayerDrag::rowType(), text->toUtf8());
//                              (or LayerDrag::mimeFor(r, toolBusy, filtering); none: no drag)
//   drag move over the table:  LayerDrag::validate(rows, event->mimeData(), proposed, onto,
//                                                  event->source() == <this panel's table>)
//                              gives the row the drop line falls above, or none to refuse;
//                              proposed is the row under the line (rows.count below the last),
//                              onto is true for a drop onto a row (shown as a drop above it).
//   drop:                      if (!host) refuse; auto move = LayerDrag::drop(rows, mime, proposed,
//                                  onto, fromThisPanel); accepted = move &&
//                                  host->moveLayer(move->layer, move->above, move->target);
//                              moveLayer records the one "Move Layer" step and reloads.
// A drag that began anywhere else (another window's layers panel, another
// program) is refused: its row index belongs to another table.

#include "VintorEngine/Model/Document.hpp"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QMimeData;

namespace vintor::LayerDrag {

// "application/x-" + the application id + ".layer-row"; made once, shared.
const QString& rowType();

// The panel's rows as the rules read them: how many, and the layer of each
// (none outside 0..<count). The panel's list model gives both without copying.
struct Rows {
    int64_t count = 0;
    std::function<LayerPtr(int64_t)> at;
    // Over a walk of the tree, kept by reference: the walk must outlive the value.
    static Rows of(const std::vector<Document::WalkEntry>& walk);
};

// Whether layer is group itself or lies anywhere inside it.
bool isInside(const Layer& layer, const Layer& group);

// The text a drag of row r carries, or none when no drag may start: a tool is
// in the middle of an edit, or the layer filter is in effect.
std::optional<QString> dragText(int64_t row, bool toolBusy, bool filtering);
// The same as a new mime item (owned by the caller), or null.
QMimeData* mimeFor(int64_t row, bool toolBusy, bool filtering);

// The dragged row from its text: an optional sign then decimal digits, without
// overflow, inside 0..<count; none otherwise.
std::optional<int64_t> readRow(std::string_view text, int64_t count);
// The same from a drag's data under rowType; none without it.
std::optional<int64_t> readRow(const QMimeData* mime, int64_t count);

// Where a drop may fall: the row the drop line lies above (count: below the
// last row), or none to refuse. A drop onto a row becomes a drop above it.
std::optional<int64_t> validate(const Rows& rows, const QMimeData* mime, int64_t proposed, bool onto,
                                bool fromThisPanel);
std::optional<int64_t> validateRow(const Rows& rows, std::optional<int64_t> dragged, int64_t proposed, bool onto,
                                   bool fromThisPanel);

// The move a drop makes: layer goes above (or, below the last row, below) target.
struct Move {
    LayerPtr layer;
    bool above = true;
    LayerPtr target;
};
// The move for a drop, or none when it is refused.
std::optional<Move> drop(const Rows& rows, const QMimeData* mime, int64_t proposed, bool onto, bool fromThisPanel);
std::optional<Move> dropRow(const Rows& rows, std::optional<int64_t> dragged, int64_t proposed, bool onto,
                            bool fromThisPanel);

} // namespace vintor::LayerDrag
