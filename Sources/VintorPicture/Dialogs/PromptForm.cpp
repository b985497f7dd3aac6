/*
 * Settles a prompt by a prepared answer, by a press made ahead of time or by showing its dialog,
 * and lays out the labelled rows of its grid. ok() and cancel() end a visible dialog; otherwise
 * they leave the press in answered. answerPrompt reads answered right after the hook, so a press
 * made inside the hook decides the prompt and exec() never runs.
 */
#include "VintorPicture/Dialogs/PromptForm.hpp"

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace vintor {

void PromptForm::ok() {
    if (dialog && dialog->isVisible())
        dialog->accept();
    else
        answered = true;
}

void PromptForm::cancel() {
    if (dialog && dialog->isVisible())
        dialog->reject();
    else
        answered = false;
}

void addPromptRow(QGridLayout* grid, int row, const QString& label, QWidget* control) {
    grid->addWidget(Theme::wholeLabel(label, 12, Theme::text()), row, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(control, row, 1);
}

void addPromptRow(QGridLayout* grid, int row, const QString& label, QWidget* control, const QString& unit) {
    if (unit.isEmpty()) {
        addPromptRow(grid, row, label, control);
        return;
    }
    grid->addWidget(Theme::wholeLabel(label, 12, Theme::text()), row, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto* pair = new QWidget;
    auto* line = new QHBoxLayout(pair);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(control);
    line->addWidget(Theme::label(unit, 12, Theme::dim()));
    line->addStretch(1);
    grid->addWidget(pair, row, 1);
}

QGridLayout* promptGrid(QWidget* body, int width, int height) {
    body->setFixedSize(width, height);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(10);
    return grid;
}

bool answerPrompt(PromptForm& form, const std::string& title, const std::function<void()>& prepareHook) {
    // take() comes first and returns at once, so with a prepared answer the hook never runs.
    if (const auto prepared = UIAnswers::take(title)) return UIAnswers::confirmFrom(*prepared);
    if (prepareHook) prepareHook();
    // A press from the hook outranks the unattended check, which otherwise counts as Cancel.
    if (!form.answered && UI::leftUnanswered(title)) return false;
    return form.answered ? *form.answered : form.dialog->exec() == QDialog::Accepted;
}

} // namespace vintor
