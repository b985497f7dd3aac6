// Stand-in until the dialog is written: it holds a session and shows nothing.

#include "VintorPicture/Dialogs/StyleDialog.hpp"

#include "VintorPicture/Shared/StyleSession.hpp"

#include <QAbstractButton>

namespace vintor {

StyleDialog::StyleDialog(const LayerPtr& layer, std::function<void()> changed, QWidget* parent)
    : QDialog(parent), session(std::make_unique<StyleSession>(layer, std::move(changed))) {}
StyleDialog::~StyleDialog() = default;
void StyleDialog::showPage(int64_t page, bool) { session->shown = page; }
void StyleDialog::set(int64_t page, bool on) { session->set(page, on); }
void StyleDialog::ok() {}
void StyleDialog::cancel() {}
void StyleDialog::run(QWidget*) {}
QColor StyleDialog::tintOf(const QAbstractButton* button) {
    return button ? button->palette().color(QPalette::ButtonText) : QColor();
}

} // namespace vintor
