/*
 * Asks once for a guide and returns it, or nothing. buildGuideDialog fills a Form with the
 * orientation menu and the position field, a prepared hand may answer in place of the user, and
 * run then reads both controls back. Unlike a form that comes back after a bad entry, this one has
 * a single round.
 */
#include "VintorPicture/Dialogs/NewGuideDialog.hpp"

// The engine's headers name a member "slots", which Qt's headers turn into a
// keyword macro: they come first.
#include "VintorPicture/Shared/View/ViewAids.hpp"

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vintor {


namespace {

QLabel* guideLabel(const char* text) { return Theme::label(text, 12, Theme::text()); }

void buildGuideDialog(QDialog& dialog, NewGuideDialog::Form& form, int64_t height) {
    form.dialog = &dialog;
    form.orientation = new QComboBox;
    // The order of these two items matters: run tells the orientation from the index alone.
    form.orientation->addItem(NewGuideDialog::across);
    form.orientation->addItem(NewGuideDialog::down);
    form.orientation->setCurrentIndex(0);
    // The opening position is worked out from the picture's height, whichever orientation is
    // chosen later.
    form.position = new QLineEdit(QString::fromStdString(GuideDialog::initialText(height)));
    form.position->setFixedSize(90, 24);

    auto* row = new QWidget;
    row->setFixedSize(330, 28);
    auto* stack = new QHBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(form.orientation);
    stack->addWidget(guideLabel("at"));
    stack->addWidget(form.position);
    stack->addWidget(guideLabel("px"));
    stack->addStretch(1);

    darkPrompt(dialog, "New Guide", row, "Add", [&form] { form.add(); }, [&form] { form.cancel(); });
    // Typing starts in the position.
    form.position->setFocus();
    form.position->selectAll();
}

} // namespace

std::optional<Guide> NewGuideDialog::run(int64_t height, QWidget* parent) {
    // The form outlives the dialog whose signals reach it.
    Form form;
    QDialog dialog(parent);
    buildGuideDialog(dialog, form, height);
    if (const auto& prepare = UIAnswers::prepared<NewGuideDialog::Prepare>()) prepare(form);
    // An answer from the prepared hand is used as it is, and the dialog is then never shown.
    const bool added = form.answered ? *form.answered : dialog.exec() == QDialog::Accepted;
    if (!added) return std::nullopt;
    const std::optional<double> at = GuideDialog::readPosition(form.position->text().toStdString());
    // Text that gives no position ends the same way as Cancel, so the caller cannot tell the two
    // apart.
    if (!at) return std::nullopt;
    // Index 1 is the down item, so the first member is true for a vertical guide and false for a
    // horizontal one.
    return Guide{form.orientation->currentIndex() == 1, *at};
}

} // namespace vintor
