/*
 * Asks for two ratio numbers in a modal dialog and repeats the question until they parse or the
 * user cancels. build sets up the fields once, and the loop in run reuses them each round. A round
 * is answered either by a prepared function through form.answered or by the dialog's own event
 * loop. ask ties this to the crop tool, which changes only through then.
 */
#include "VintorPicture/Dialogs/CropRatioDialog.hpp"

// The engine's headers name a member "slots", which Qt's headers turn into a
// keyword macro: they come first.
#include "VintorPicture/Shared/Tools/CropTool.hpp"

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vintor {


namespace {

void build(QDialog& dialog, CropRatioDialog::Form& form, double width, double height) {
    form.dialog = &dialog;
    form.width = new QLineEdit(qtext(formatCropRatio(width)));
    form.height = new QLineEdit(qtext(formatCropRatio(height)));
    form.width->setFixedWidth(70);
    form.height->setFixedWidth(70);

    auto* stack = new QWidget;
    stack->setFixedSize(320, 24);
    auto* row = new QHBoxLayout(stack);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(Theme::label("Width", 12, Theme::text()));
    row->addWidget(form.width);
    row->addWidget(Theme::label(":", 12, Theme::text()));
    row->addWidget(Theme::label("Height", 12, Theme::text()));
    row->addWidget(form.height);
    row->addStretch(1);

    // The buttons call the form's own ok and cancel, the same calls a prepared function makes.
    darkPrompt(dialog, "Custom Ratio", stack, "OK", [&form] { form.ok(); }, [&form] { form.cancel(); });
    form.width->setFocus();
    form.width->selectAll();
}

} // namespace

bool CropRatioDialog::run(double width, double height, const std::function<void(double, double)>& then,
                          QWidget* parent) {
    // The form outlives the dialog whose signals reach it.
    Form form;
    QDialog dialog(parent);
    build(dialog, form, width, height);

    for (;;) {
        // An answer left from the round before would be taken again, and the dialog would not open
        // for the corrected numbers.
        form.answered.reset();
        if (const auto& prepare = UIAnswers::prepared<CropRatioDialog::Prepare>()) prepare(form);
        // A prepared answer skips exec, so nothing shows on screen in that round.
        const bool accepted = form.answered ? *form.answered : dialog.exec() == QDialog::Accepted;
        if (!accepted) return false;
        const auto numbers = parseCropRatio(form.width->text().toStdString(), form.height->text().toStdString());
        if (numbers) {
            if (then) then(numbers->first, numbers->second);
            return true;
        }
        // The fields keep what was typed for the next round.
        UI::tell("Please check the numbers.", "Enter a width and a height from 0.01 to 100.", {}, parent);
        form.width->setFocus();
    }
}

bool CropRatioDialog::ask(CropTool& tool, QWidget* parent) {
    // The tool can be captured by reference because run calls the lambda before it returns and
    // does not keep it.
    return run(tool.customW, tool.customH, [&tool](double w, double h) { tool.setRatio(w, h); }, parent);
}

} // namespace vintor
