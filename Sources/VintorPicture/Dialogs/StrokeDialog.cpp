#include "VintorPicture/Dialogs/StrokeDialog.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Commands/FillStrokeEntry.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace vintor {

std::function<void(StrokeDialog::Form&)> StrokeDialog::prepare;

void StrokeDialog::Form::ok() {
    if (dialog && dialog->isVisible())
        dialog->accept();
    else
        answered = true;
}

void StrokeDialog::Form::cancel() {
    if (dialog && dialog->isVisible())
        dialog->reject();
    else
        answered = false;
}

namespace {

void addStrokeRow(QGridLayout* grid, int row, const QString& label, QWidget* control, const QString& unit = {}) {
    grid->addWidget(Theme::label(label, 12, Theme::text()), row, 0, Qt::AlignRight | Qt::AlignVCenter);
    if (unit.isEmpty()) {
        grid->addWidget(control, row, 1);
        return;
    }
    auto* pair = new QWidget;
    auto* line = new QHBoxLayout(pair);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(control);
    line->addWidget(Theme::label(unit, 12, Theme::dim()));
    line->addStretch(1);
    grid->addWidget(pair, row, 1);
}

} // namespace

StrokeAnswer StrokeDialog::answerOf(const Form& form) {
    StrokeAnswer answer;
    answer.width = FillStrokeEntry::width(form.width->text().toStdString());
    answer.location = std::max(0, form.location->currentIndex());
    answer.colour = form.colour->colour() | 0xFF000000u;
    answer.opacity = FillStrokeEntry::opacity(form.opacity->text().toStdString());
    answer.mode = blendModeFromRaw(selectedTag(form.mode)).value_or(BlendMode::normal);
    return answer;
}

std::optional<StrokeAnswer> StrokeDialog::run(uint32_t fore, QWidget* parent) {
    QDialog dialog(parent);
    Form form;
    form.dialog = &dialog;

    auto* body = new QWidget;
    body->setFixedSize(320, 160);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(10);

    form.width = new QLineEdit("3");
    form.width->setFixedWidth(60);
    form.location = new QComboBox;
    form.location->addItems({"Inside", "Centre", "Outside"});
    form.location->setCurrentIndex(1);
    form.colour = new ColourWell(fore, "Colour", [](uint32_t) {});
    form.mode = new QComboBox;
    fillBlendMenu(form.mode, false);
    selectTag(form.mode, rawValue(BlendMode::normal));
    form.opacity = new QLineEdit("100");
    form.opacity->setFixedWidth(60);

    addStrokeRow(grid, 0, "Width", form.width, "pixels");
    addStrokeRow(grid, 1, "Location", form.location);
    addStrokeRow(grid, 2, "Colour", form.colour);
    addStrokeRow(grid, 3, "Mode", form.mode);
    addStrokeRow(grid, 4, "Opacity", form.opacity, "%");
    darkPrompt(dialog, "Stroke", body, "OK", [&dialog] { dialog.accept(); }, [&dialog] { dialog.reject(); });

    if (const auto prepared = UIAnswers::take("Stroke")) {
        if (!UIAnswers::confirmFrom(*prepared)) return std::nullopt;
        return answerOf(form);
    }
    if (prepare) prepare(form);
    if (!form.answered && UI::leftUnanswered("Stroke")) return std::nullopt;
    const bool accepted = form.answered ? *form.answered : dialog.exec() == QDialog::Accepted;
    if (!accepted) return std::nullopt;
    return answerOf(form);
}

} // namespace vintor
