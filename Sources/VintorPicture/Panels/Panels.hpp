#pragma once

// The window chrome: toolbox with colour wells, options bar and status bar.

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QToolButton;
class QTimer;

namespace vintor {

class PictureWindowController;

class ToolboxView : public QWidget {
    Q_OBJECT
public:
    explicit ToolboxView(QWidget* parent = nullptr);

    PictureWindowController* host = nullptr;
    void setTools(const std::vector<ToolPtr>& tools);
    // The tools of every slot, in toolbox order.
    const std::vector<std::vector<ToolPtr>>& toolSlots() const { return slotTools; }
    void showSelected(const Tool* tool);
    // How many columns the tools need for a height.
    int64_t columns(double height) const;
    void setColours(uint32_t fore, uint32_t back);
    bool quickMask = false;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void slotClicked(size_t slot);
    // The first tool's id of every slot.
    std::vector<std::string> slotIds() const;
    std::vector<ToolPtr> tools;
    std::vector<QToolButton*> buttons;
    // The tools of every slot, and the one each slot last showed selected.
    std::vector<std::vector<ToolPtr>> slotTools;
    std::vector<Tool*> shown;
    QWidget* fore = nullptr;
    QWidget* back = nullptr;
};

class OptionsBar : public QWidget {
    Q_OBJECT
public:
    explicit OptionsBar(QWidget* parent = nullptr);

    PictureWindowController* host = nullptr;
    // Rebuilds the bar for a tool.
    void show(Tool* tool);
    // Whose tint shows the panel column state.
    QToolButton* panels = nullptr;

private:
    QLabel* title = nullptr;
    QLabel* settings = nullptr;
};

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    void setHint(const QString& hint);
    // Shown for 4 s, green when good; then the hint comes back.
    void toast(const QString& message, bool good);
    void setInfo(const QString& info);
    QString message() const;
    QString info() const;

private:
    QLabel* text = nullptr;
    QLabel* infoLabel = nullptr;
    QTimer* timer = nullptr;
    QString hint;
};

} // namespace vintor
