#pragma once

// The window chrome: the toolbox with its colour wells; the options bar and
// the status bar have files of their own.

#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QToolButton;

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


} // namespace vintor
