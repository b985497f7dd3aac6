#include "VintorPicture/Panels/BrushPresetPopup.hpp"

#include <QComboBox>

namespace vintor {

QComboBox* presetPopup(const std::shared_ptr<PaintTool>& tool, std::function<void()>, std::weak_ptr<ToolHost>) {
    auto* popup = new QComboBox;
    popup->addItem(QString::fromStdString(tool->brush.preset));
    popup->setToolTip("Brush presets: the brush's shape and how it behaves");
    return popup;
}

} // namespace vintor
