#pragma once

// One row of the Layers panel (the eye, the group arrow, the pixel and mask
// thumbnails, the name renamed in place, the badge line and the smart-filter
// lines) and the table that shows the rows: it makes row widgets only for the
// rows in sight and reuses them as the list scrolls, so a picture of very many
// layers scrolls as freely as one of a few.

#include "VintorEngine/Model/Layers.hpp"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

class QLineEdit;
class QMimeData;
class QToolButton;

namespace vintor {

class LayerListModel;
class LayersPanel;

// A thumbnail that reports clicks with their modifiers.
class ThumbView : public QLabel {
    Q_OBJECT
public:
    explicit ThumbView(QWidget* parent = nullptr);
    std::function<void(Qt::KeyboardModifiers)> tapped;
    // The frame drawn round the picture: colour and width in points.
    QColor border;
    int borderWidth = 1;
    // Set when the view shows a symbol instead of a picture.
    QString symbol;
    QColor symbolTint;
    int symbolSide = 16;
    std::optional<QImage> image;
    QColor background = Qt::transparent;
    // Of the whole view: a disabled mask is drawn faint.
    double opacity = 1;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class LayerCell : public QWidget {
    Q_OBJECT
public:
    explicit LayerCell(QWidget* parent = nullptr);

    static constexpr const char* id = "LayerCell";

    QPointer<LayersPanel> panel;
    std::weak_ptr<Layer> item;
    QToolButton* eye = nullptr;
    QToolButton* disclosure = nullptr;
    ThumbView* thumb = nullptr;
    ThumbView* maskThumb = nullptr;
    QLineEdit* name = nullptr;
    QLabel* badges = nullptr;
    int64_t depth = 0;
    QWidget* filtersBox = nullptr;

    // What the eye and the arrow show, for the panel's readers and tests.
    QString eyeSymbol;
    QColor eyeTint;
    QString disclosureSymbol;
    QColor nameColour;
    // Drawn behind the row while its layer is picked or active.
    bool selected = false;

    void show(const LayerPtr& layer, int64_t depth, const std::optional<QImage>& thumb, bool shown);
    // What a frame of an animation changes in the row: the eye, the name's shade and the
    // badges (opacity among them); the rest of the row stays as it is.
    void showLook(const Layer& layer, bool shown);
    void markTarget(bool onMask, bool active);
    void eyeClicked();
    void disclosureClicked();
    void thumbTapped(Qt::KeyboardModifiers modifiers);
    void maskTapped(Qt::KeyboardModifiers modifiers);
    void beginRename();
    void endRename();
    // Ends renaming and shows the layer's name again, renaming nothing.
    void cancelRename();
    bool renaming() const;
    void showFilters(const LayerPtr& layer);
    // Places the subviews for the row's size.
    void layoutRow();

    // Where the name and the badges begin in a row of that depth, with or
    // without a mask thumbnail.
    static int textLeft(int64_t depth, bool mask);
    // The height a row needs beyond its first badge line, so that badges
    // too long for one line wrap onto more instead of being cut: 0 when
    // they fit (or there are none).
    static int badgeExtra(const QString& badges, int rowWidth, int64_t depth, bool mask);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void nameEntered();
    void stopEditing();
    void setNameColour(const QColor& colour);
    // The layer the row shows, looked up again in the document; none when gone.
    LayerPtr liveLayer() const;
};

// The rows' table: a scroll area over the panel's rows whose row widgets exist
// only for the rows in sight. Row heights come from the panel.
class LayerTable : public QAbstractScrollArea {
    Q_OBJECT
public:
    // One point between rows.
    static constexpr int rowGap = 1;
    explicit LayerTable(QWidget* parent = nullptr);

    // The number of rows and each row's height, asked again by reloadData.
    std::function<int64_t()> rowCount;
    std::function<int(int64_t row)> rowHeight;
    // Fills the widget for the row; the widget may have shown another row before.
    std::function<void(int64_t row, LayerCell* cell)> fill;
    // The user changed the selection.
    std::function<void()> selectionChanged;
    std::function<void(int64_t row, QPoint at)> doubleClicked;
    std::function<void(int64_t row, QPoint at)> contextMenu;
    // Rows came into sight that were not shown before.
    std::function<void()> rowsShown;
    // Dragging rows: the data a drag of the row carries (none: no drag), where a drop may
    // fall (the row the line lies above, or none), and the drop itself (true when it moved).
    std::function<QMimeData*(int64_t row)> dragData;
    std::function<std::optional<int64_t>(const QMimeData*, int64_t proposed, bool onto, bool fromHere)> validateDrop;
    std::function<bool(const QMimeData*, int64_t proposed, bool onto, bool fromHere)> acceptDrop;
    // Where a drop at y of the viewport falls: the row under the line and whether it is onto the row.
    std::pair<int64_t, bool> dropPlace(int y) const;

    // Reads the rows again and fills the rows in sight.
    void reloadData();
    // Whether the rows, as many as before, still ask for the heights they were placed at.
    bool heightsHold() const;
    // Selects the rows, quietly.
    void selectRows(const std::set<int64_t>& rows, int64_t anchorRow);
    const std::set<int64_t>& selectedRows() const { return selection; }
    void scrollRowToVisible(int64_t row);
    // The row under a point of the viewport, or -1.
    int64_t rowAt(int y) const;
    int64_t rowTop(int64_t row) const;
    // The widget showing the row when it is in sight; none otherwise.
    LayerCell* cellAt(int64_t row) const;
    // The rows in sight, top first.
    std::vector<int64_t> rowsInSight() const;
    // The row of the last click, or -1.
    int64_t clickedRow = -1;
    // How many row widgets were ever made.
    int64_t cellsMade = 0;
    // Each row given to fill, counted since the last reset; tests read which rows were vended.
    std::set<int64_t> vended;

    // A click on a row with the keyboard's modifiers, as the mouse makes it.
    void click(int64_t row, Qt::KeyboardModifiers modifiers);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void placeCells();
    void updateRange();
    std::vector<int64_t> tops; // tops[i] is row i's top; one more entry for the end
    std::map<int64_t, LayerCell*> shown;
    std::vector<LayerCell*> spare;
    std::set<int64_t> selection;
    int64_t anchor = -1;
    QPoint pressedAt;
    int64_t pressedRow = -1;
};

} // namespace vintor
