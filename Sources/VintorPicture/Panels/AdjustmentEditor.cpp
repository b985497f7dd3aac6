#include "VintorPicture/Panels/AdjustmentEditor.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"

#include <QVBoxLayout>

namespace vintor::AdjustmentEditor {

QWidget* build(const std::shared_ptr<Adjustment>&, HistogramSource, std::function<void()>, std::function<void()>,
               double width) {
    auto* root = new QWidget;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    root->setFixedWidth(int(width));
    return root;
}

} // namespace vintor::AdjustmentEditor
