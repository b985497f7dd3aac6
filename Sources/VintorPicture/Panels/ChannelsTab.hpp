#pragma once

// The Channels tab of the layers panel: one row per channel with its eye,
// thumbnail, name and key, and a bar of four buttons. It keeps no channel
// state: every refresh rebuilds the rows from the window's channel rows, and
// every click goes to the window's channel operations.

#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vintor {

class ChannelPanelHost;
class PictureWindowModel;

// What a click on a row asks for: with Ctrl the row is loaded as a selection
// (Shift adds, Alt subtracts, both intersect); a double click on an alpha row
// renames it; anything else picks the row, adding to the colours with Shift.
struct ChannelClick {
    enum class Kind { load, rename, pick };
    Kind kind = Kind::pick;
    SelectMode mode = SelectMode::new_;
    bool add = false;
};
ChannelClick channelClick(int64_t row, Qt::KeyboardModifiers modifiers, int clickCount);

// Where a row draws a thumbnail of that size in its box: as large as fits,
// keeping its shape, centred; empty for an empty image or box.
QRectF channelThumbRect(QSizeF image, QSizeF box);

class ChannelRowView;

class ChannelsView : public QWidget {
    Q_OBJECT
public:
    explicit ChannelsView(QWidget* parent = nullptr);

    QPointer<PictureWindowModel> host;
    QScrollArea* scroll = nullptr;
    // The row views, in row order.
    QVBoxLayout* list = nullptr;
    std::vector<QToolButton*> bar;

    // Throws the rows away and builds them again from the host's channel rows.
    void refresh();
    // The ids of the rows shown, top to bottom.
    std::vector<int64_t> rowIds() const;
    std::vector<ChannelRowView*> rowViews() const;
    int64_t refreshes = 0;

    // A click on a row, handed to the window's channel operations.
    void rowClicked(int64_t row, Qt::KeyboardModifiers modifiers, int clickCount);
    void eyeClicked(int64_t row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    QWidget* rowsView = nullptr;
};

class ChannelRowView : public QWidget {
    Q_OBJECT
public:
    ChannelRowView(int64_t row, const QString& name, const QString& keys, const QImage& thumb, bool shown, bool on,
                   ChannelsView* view);

    int64_t row;
    QPointer<ChannelsView> view;
    bool on;
    QToolButton* eye = nullptr;
    QLabel* thumbnail = nullptr;
    QLabel* name = nullptr;
    QLabel* keys = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vintor
