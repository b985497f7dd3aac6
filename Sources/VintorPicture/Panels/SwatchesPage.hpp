#pragma once

// The inspector's swatches page: the built-in colours, then the user's own
// (at most Swatches::maxStored), then a "+" cell that adds the foreground
// colour. The user's list is read from the swatch store at every use.

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class QMenu;

namespace vintor {

class PictureWindowModel;

class SwatchesTab : public QWidget {
    Q_OBJECT
public:
    explicit SwatchesTab(QWidget* parent = nullptr);

    QPointer<PictureWindowModel> host;
    const double cell = 22.0;
    const double gap = 3.0;

    static const std::vector<uint32_t>& builtIn();
    static std::vector<uint32_t> own();
    // builtIn() followed by own(); index all().size() is the "+" cell.
    static std::vector<uint32_t> all();

    int64_t columns() const;
    QRectF rect(int64_t index) const;
    // The cell under the point, the "+" cell included even when not drawn.
    std::optional<int64_t> index(QPointF point) const;
    void add(uint32_t colour);

    // The context menu of one of the user's swatches, and its two actions.
    QMenu* menuFor(int64_t index);
    void menuBack(int64_t tag);
    void menuDelete(int64_t tag);

    static const QString& hint();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vintor
