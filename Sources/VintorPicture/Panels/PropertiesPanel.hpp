#pragma once

// The editor of the active adjustment layer. It changes the layer's
// adjustment in place, repaints the picture on every change and makes one
// undo step per finished gesture; with no adjustment layer active it is
// empty and the window hides it. The window tells it when to look again.

#include "VintorPicture/Controls/Theme.hpp"

#include <QPointer>
#include <memory>

class QLabel;
class QScrollArea;

namespace vintor {

class AdjustmentLayer;
class PictureWindowModel;

// A plain container whose children are laid out from the top left.
class FlippedView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class PropertiesPanel : public FilledView {
    Q_OBJECT
public:
    explicit PropertiesPanel(QWidget* parent = nullptr);

    QPointer<PictureWindowModel> host;
    QLabel* title = nullptr;
    QScrollArea* scroll = nullptr;
    // The layer whose editor is shown; empty when none.
    std::weak_ptr<AdjustmentLayer> shownFor;

    // In line with the active layer; the same layer keeps its editor (and the
    // channel or family chosen in it).
    void refresh();
    bool showsAdjustment() const { return !shownFor.expired(); }
    // The shown editor's fitting height; 0 when empty.
    double editorHeight() const { return shownHeight; }
    // The shortest a curve graph is made to fit the panel.
    static constexpr int minGraph = 96;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void clear();
    // Shortens a curve graph so the whole editor fits the panel's height,
    // down to minGraph; the height the editor wants stays its full one.
    void fitGraph();
    double shownHeight = 0;
    QPointer<QWidget> graph;
    int graphHeight = 0;
};

} // namespace vintor
