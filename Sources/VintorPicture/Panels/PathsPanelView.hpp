#pragma once

// The Paths tab of the layers panel: the unsaved work path and the saved
// paths as rows, and a bar of six buttons. It keeps no path state: every
// refresh rebuilds the rows from the document, and every click goes to the
// window's path commands.

#include "VintorPicture/Shared/Window/PathsPanel.hpp"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vintor {

class PathRowView;
class PathsView;
class PictureWindowModel;

// The list's own space behind the rows: a click on it hides the shown path.
class PathsBackground : public QWidget {
    Q_OBJECT
public:
    explicit PathsBackground(PathsView* view);
    QPointer<PathsView> view;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class PathsView : public QWidget {
    Q_OBJECT
public:
    explicit PathsView(QWidget* parent = nullptr);

    QPointer<PictureWindowModel> host;
    QScrollArea* scroll = nullptr;
    PathsBackground* background = nullptr;
    // The rows, or the hint when there are none.
    QVBoxLayout* list = nullptr;
    std::vector<QToolButton*> bar;
    // Shown while there is no row; null otherwise.
    QPointer<QLabel> hint;

    // Throws the rows away and builds them again from the host's document.
    void refresh();
    int64_t refreshes = 0;
    // The row views, top to bottom.
    std::vector<PathRowView*> rows() const;

    // What a click, a double click and a click on empty space ask of the window.
    void rowClicked(const PathRow& row);
    void rowDoubleClicked(const PathRow& row);
    void emptyClicked();
    // The row the last click landed on; a double click acts on it.
    std::optional<PathRow> pressed;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    PathPanelHost* commands() const;
};

class PathRowView : public QWidget {
    Q_OBJECT
public:
    PathRowView(const QString& name, bool chosen, bool italic, std::function<void()> click,
                std::function<void()> twice);

    QLabel* icon = nullptr;
    QLabel* name = nullptr;
    const bool chosen;
    const bool italic;
    std::function<void()> click;
    std::function<void()> twice;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vintor
