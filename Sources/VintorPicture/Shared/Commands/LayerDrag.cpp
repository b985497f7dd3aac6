/*
 * Carries a layer row through a drag as decimal text and decides where it may land. mimeFor()
 * writes the row number under rowType(), readRow() turns it back into a checked index, and
 * validateRow() and dropRow() apply the rules while hovering and on release. The overloads that
 * take mime data just read the row and pass it on. Both steps refuse a layer that would land
 * inside itself.
 */
#include "VintorPicture/Shared/Commands/LayerDrag.hpp"

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"

#include <QByteArray>
#include <QMimeData>
#include <charconv>
#include <string>

namespace vintor::LayerDrag {

const QString& rowType() {
    static const QString type = QStringLiteral("application/x-") +
                                QString::fromLatin1(PictureRelease::bundleIdentifier) + QStringLiteral(".layer-row");
    return type;
}

// The lambda checks the range itself, so any row outside the walk gives a null layer instead of
// reading past the vector.
Rows Rows::of(const std::vector<Document::WalkEntry>& walk) {
    return Rows{int64_t(walk.size()), [&walk](int64_t row) {
                    return row >= 0 && row < int64_t(walk.size()) ? walk[size_t(row)].layer : LayerPtr();
                }};
}

// Compares addresses, not contents, so a duplicate with the same name and pixels is not mistaken
// for the layer.
bool isInside(const Layer& layer, const Layer& group) {
    return anyInTree(group, [&layer](const Layer& inside) { return &inside == &layer; });
}

std::optional<QString> dragText(int64_t row, bool toolBusy, bool filtering) {
    // Mid-edit the layers may be swapped under the drag; filtered rows are not
    // the tree's order, so a drop line between them means nothing.
    if (toolBusy || filtering || row < 0) return std::nullopt;
    return QString::number(row);
}

QMimeData* mimeFor(int64_t row, bool toolBusy, bool filtering) {
    const std::optional<QString> text = dragText(row, toolBusy, filtering);
    if (!text) return nullptr;
    auto* mime = new QMimeData;
    mime->setData(rowType(), text->toUtf8());
    return mime;
}

// With 5 rows "+3" gives 3, while "5", "-1", "3 " and "" give none. "-0" passes as row 0.
std::optional<int64_t> readRow(std::string_view text, int64_t count) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading "+".
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    int64_t value = 0;
    // A number too large for 64 bits comes back as an error here, and negating an accepted value
    // cannot overflow because it is never below zero.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) value = -value;
    if (value < 0 || value >= count) return std::nullopt;
    return value;
}

std::optional<int64_t> readRow(const QMimeData* mime, int64_t count) {
    if (!mime || !mime->hasFormat(rowType())) return std::nullopt;
    const QByteArray bytes = mime->data(rowType());
    // A row index is a few digits; anything long is not one.
    if (bytes.size() > 32) return std::nullopt;
    return readRow(std::string_view(bytes.constData(), size_t(bytes.size())), count);
}

std::optional<int64_t> validateRow(const Rows& rows, std::optional<int64_t> dragged, int64_t proposed, bool onto,
                                   bool fromThisPanel) {
    // Another table's row number would name the wrong layer here.
    if (!fromThisPanel || !dragged || *dragged < 0 || *dragged >= rows.count) return std::nullopt;
    // Drops always fall between rows: onto a row is above it.
    (void)onto;
    if (proposed < 0) return std::nullopt;
    // Any position past the end means below the last row: with 5 rows, 7 becomes 5.
    if (proposed >= rows.count) return rows.count;
    const LayerPtr below = rows.at(proposed);
    const LayerPtr moving = rows.at(*dragged);
    // Refuses a drop above the dragged row itself or above any row within the dragged group, which
    // would put the group inside itself.
    if (!below || !moving || isInside(*below, *moving)) return std::nullopt;
    return proposed;
}

std::optional<int64_t> validate(const Rows& rows, const QMimeData* mime, int64_t proposed, bool onto,
                                bool fromThisPanel) {
    return validateRow(rows, readRow(mime, rows.count), proposed, onto, fromThisPanel);
}

std::optional<Move> dropRow(const Rows& rows, std::optional<int64_t> dragged, int64_t proposed, bool onto,
                            bool fromThisPanel) {
    (void)onto;
    // A dragged index below rows.count also proves there is at least one row, so
    // rows.at(rows.count - 1) below has a row to ask for.
    if (!fromThisPanel || !dragged || *dragged < 0 || *dragged >= rows.count || proposed < 0) return std::nullopt;
    Move move;
    move.layer = rows.at(*dragged);
    if (proposed < rows.count) {
        move.target = rows.at(proposed);
        move.above = true;
    } else {
        move.target = rows.at(rows.count - 1);
        move.above = false;
    }
    if (!move.layer || !move.target) return std::nullopt;
    // This covers the drop below the last row too: dragging the last row there makes target and
    // layer the same, and no move results.
    if (isInside(*move.target, *move.layer)) return std::nullopt;
    return move;
}

std::optional<Move> drop(const Rows& rows, const QMimeData* mime, int64_t proposed, bool onto, bool fromThisPanel) {
    return dropRow(rows, readRow(mime, rows.count), proposed, onto, fromThisPanel);
}

} // namespace vintor::LayerDrag
