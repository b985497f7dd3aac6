#pragma once

// The strip along the top of a picture window that shows the active tool's
// options. It is rebuilt from nothing for every tool from the tool's option
// items; when the row is wider than the bar its slider fields fold, and what
// still does not fit slides behind two chevrons and under the wheel.

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QToolButton;
class QWheelEvent;

namespace vintor {

class CanvasView;
class PictureWindowModel;
class SliderField;

class OptionsBar : public FilledView {
    Q_OBJECT
public:
    explicit OptionsBar(QWidget* parent = nullptr);

    // Empty until the window controller sets it.
    QPointer<PictureWindowModel> host;
    // The window's canvas, which number boxes hand the keyboard back to.
    QPointer<CanvasView> canvas;
    // The current tool's controls, left to right.
    QWidget* stack = nullptr;
    QHBoxLayout* stackRow = nullptr;
    // The current tool's brush-size field, when it has one.
    QPointer<SliderField> sizeField;
    // Holds stack; only what lies inside it is seen.
    QWidget* clip = nullptr;
    QToolButton* slideLeft = nullptr;
    QToolButton* slideRight = nullptr;
    // How far stack is shifted left inside clip, in points.
    double slid = 0;
    // Shows or hides the side panels.
    QToolButton* panels = nullptr;

    // Rebuilds the bar for a tool of the host's, found by its address; a tool
    // the host does not hold shows its name and hint.
    void show(Tool* tool);
    void show(const ToolPtr& tool);
    // Showing the bar itself stays as for any widget.
    using QWidget::show;
    // Counts rebuilds, so a control can tell whether its own action rebuilt the bar.
    uint64_t generation() const { return rebuilds; }

    // Every slider field in stack, depth first; a field is taken whole.
    std::vector<SliderField*> fields() const;
    // The width stack asks for.
    double fittingWidth() const;
    // Places clip, stack, the chevrons and the panels button.
    void layOutSlide();
    // Adds dx to slid when the content overflows; gives whether it does.
    bool slide(double dx);
    // A chevron's action: d is its tag, -1 or 1.
    void slideClicked(int d);
    // Unfolds every slider field, then folds them all when the row is too wide.
    void fit();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void clear();
    bool overflows() const;
    uint64_t rebuilds = 0;
};

// The font pop-up: the installed families, sorted, with family selected; a
// family that is not installed is added at the end, selected, and the tip
// names the family shown in its place. set gets the chosen family.
QComboBox* fontPopup(const std::string& family, std::function<void(const std::string&)> set);

} // namespace vintor
