#include "VintorPicture/Shared/Commands/LayerDrag.hpp"

#include <QMimeData>

namespace vintor::LayerDrag {

const QString& rowType() {
    static const QString type = QStringLiteral("application/x-com.vintorcraft.picture.layer-row");
    return type;
}

Rows Rows::of(const std::vector<Document::WalkEntry>& walk) {
    return Rows{int64_t(walk.size()), [&walk](int64_t row) {
                    return row >= 0 && row < int64_t(walk.size()) ? walk[size_t(row)].layer : LayerPtr();
                }};
}

bool isInside(const Layer&, const Layer&) { return false; }
std::optional<QString> dragText(int64_t, bool, bool) { return std::nullopt; }
QMimeData* mimeFor(int64_t, bool, bool) { return nullptr; }
std::optional<int64_t> readRow(std::string_view, int64_t) { return std::nullopt; }
std::optional<int64_t> readRow(const QMimeData*, int64_t) { return std::nullopt; }
std::optional<int64_t> validate(const Rows&, const QMimeData*, int64_t, bool, bool) { return std::nullopt; }
std::optional<int64_t> validateRow(const Rows&, std::optional<int64_t>, int64_t, bool, bool) { return std::nullopt; }
std::optional<Move> drop(const Rows&, const QMimeData*, int64_t, bool, bool) { return std::nullopt; }
std::optional<Move> dropRow(const Rows&, std::optional<int64_t>, int64_t, bool, bool) { return std::nullopt; }

} // namespace vintor::LayerDrag
