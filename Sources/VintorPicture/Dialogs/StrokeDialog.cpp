/*
 * Builds the stroke prompt from fresh controls, lets a prepared hand or the user fill them in, and
 * reads them back as a StrokeAnswer. run keeps the dialog on its own stack and shares the controls
 * through a Form of plain pointers. answerPrompt settles whether the prompt was accepted, and only
 * then does answerOf turn texts, indices and tags into values.
 */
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


namespace {

} // namespace

StrokeAnswer StrokeDialog::answerOf(const Form& form) {
    StrokeAnswer answer;
    answer.width = FillStrokeEntry::width(form.width->text().toStdString());
    // A combo box with nothing selected reports -1, which becomes 0 here.
    answer.location = std::max(0, form.location->currentIndex());
    // Setting the top byte makes the colour opaque: 0x00123456 becomes 0xFF123456, so see-through
    // strokes come from the opacity field alone.
    answer.colour = form.colour->colour() | 0xFF000000u;
    answer.opacity = FillStrokeEntry::opacity(form.opacity->text().toStdString());
    // A tag that names no blend mode falls back to normal.
    answer.mode = blendModeFromRaw(selectedTag(form.mode)).value_or(BlendMode::normal);
    return answer;
}

std::optional<StrokeAnswer> StrokeDialog::run(uint32_t fore, QWidget* parent) {
    QDialog dialog(parent);
    Form form;
    form.dialog = &dialog;

    auto* body = new QWidget;
    QGridLayout* grid = promptGrid(body, 320, 160);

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

    addPromptRow(grid, 0, "Width", form.width, "pixels");
    addPromptRow(grid, 1, "Location", form.location);
    addPromptRow(grid, 2, "Colour", form.colour);
    addPromptRow(grid, 3, "Mode", form.mode);
    addPromptRow(grid, 4, "Opacity", form.opacity, "%");
    darkPrompt(dialog, "Stroke", body, "OK", [&dialog] { dialog.accept(); }, [&dialog] { dialog.reject(); });

    if (!answerPrompt(form, "Stroke", [&form] {
            if (const auto& prepare = UIAnswers::prepared<StrokeDialog::Prepare>()) prepare(form);
        }))
        return std::nullopt;
    // The controls are read here, while the dialog on this stack frame is still alive.
    return answerOf(form);
}

} // namespace vintor
