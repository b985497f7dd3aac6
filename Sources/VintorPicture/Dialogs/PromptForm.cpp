#include "VintorPicture/Dialogs/PromptForm.hpp"

#include "VintorPicture/Controls/Theme.hpp"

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
    grid->addWidget(Theme::label(label, 12, Theme::text()), row, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(control, row, 1);
}

void addPromptRow(QGridLayout* grid, int row, const QString& label, QWidget* control, const QString& unit) {
    if (unit.isEmpty()) {
        addPromptRow(grid, row, label, control);
        return;
    }
    grid->addWidget(Theme::label(label, 12, Theme::text()), row, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto* pair = new QWidget;
    auto* line = new QHBoxLayout(pair);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(control);
    line->addWidget(Theme::label(unit, 12, Theme::dim()));
    line->addStretch(1);
    grid->addWidget(pair, row, 1);
}

} // namespace vintor
