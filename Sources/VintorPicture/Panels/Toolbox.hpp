#pragma once

// The toolbox along the left edge of a picture window: one button per slot of
// tools, in one or two columns, then the colour wells with their swap and
// default buttons and the quick mask button. None of it takes the keyboard.

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QToolButton;

namespace vintor {

class CanvasView;
class PictureWindowModel;

// A slot's button: the shown tool's symbol on a rounded accent when the slot
// holds the active tool. It tells a double click's second press from a plain
// one, for the toolbox's double-click rule.
class ToolSlotButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToolSlotButton(QWidget* parent = nullptr);
    // The symbol drawn, and whether the slot shows as selected.
    void display(const QString& symbol, bool selected);
    const QString& symbol() const { return shownSymbol; }
    bool selected() const { return isSelected; }
    // The clicks of the press that made the last click: 2 for the second
    // press of a double click, else 1.
    int clickCount() const { return clicks; }
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString shownSymbol;
    QIcon icon;
    bool isSelected = false;
    bool doublePress = false;
    int clicks = 1;
};

// A toolbox colour well: the whole well is the colour, framed by a rule.
class ToolboxWell : public ColourWell {
    Q_OBJECT
public:
    ToolboxWell(const QString& tip, std::function<void(uint32_t)> changed, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ToolboxView : public FilledView {
    Q_OBJECT
public:
    explicit ToolboxView(QWidget* parent = nullptr);

    // Where the parts of a toolbox go for its slots' first-tool ids and a
    // height: the slot frames in slot order, the colour group's origin and
    // the column count.
    struct Places {
        std::vector<QRect> frames;
        double x = 0;
        double y = 0;
        int64_t columns = 1;
    };
    static Places places(const std::vector<std::string>& slotIds, double height);
    // Tools that begin a section: a slot of one gets a gap above it unless it
    // heads its column.
    static const std::vector<std::string>& sections();

    PictureWindowModel* host = nullptr;
    // The window's canvas; set by the window.
    QPointer<CanvasView> canvas;

    // Builds the slots from the tools in toolbox order: tools of one group
    // share a slot where its first tool stands.
    void setTools(const std::vector<ToolPtr>& tools);
    // Marks the slot of the tool as selected; every slot shows the tool last
    // selected in it, with that tool's tip.
    void showSelected(const Tool* tool);
    // How many columns the slots need in a toolbox of that height.
    int64_t columns(double height) const;
    // Shows the two colours, opaque.
    void setColours(uint32_t fore, uint32_t back);
    // Shows the quick mask as on or off.
    void setQuickMask(bool on);

    // The menu of the slot whose button holds the point; null for no slot, a
    // slot of one tool, or no window. The caller owns it.
    QMenu* slotMenu(const QPoint& point);

    // The tools of every slot, in toolbox order.
    const std::vector<std::vector<ToolPtr>>& toolSlots() const { return slotTools; }
    ToolSlotButton* slotButton(size_t slot) const { return slot < buttons.size() ? buttons[slot] : nullptr; }
    // The tool a slot shows: the one last selected in it, else its first.
    Tool* shownTool(size_t slot) const;
    ToolboxWell* foreWell() const { return fore; }
    ToolboxWell* backWell() const { return back; }
    QToolButton* swapButton() const { return swap; }
    QToolButton* resetButton() const { return reset; }
    QToolButton* quickMaskButton() const { return quickMask; }
    // The slot menu a second click has opened, while it is open.
    QMenu* openMenu() const { return popped; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layoutParts();
    void toolClicked(size_t slot);
    void colourChanged(bool foreground, uint32_t colour);
    QMenu* menuFor(size_t slot);
    std::vector<std::string> slotIds() const;

    std::vector<std::vector<ToolPtr>> slotTools;
    std::vector<ToolSlotButton*> buttons;
    std::map<size_t, Tool*> current;
    ToolboxWell* fore = nullptr;
    ToolboxWell* back = nullptr;
    QToolButton* swap = nullptr;
    QToolButton* reset = nullptr;
    QToolButton* quickMask = nullptr;
    // The colour the quick mask button's symbol is drawn in.
    QColor quickMaskTint;
    QPointer<QMenu> popped;
};

} // namespace vintor
