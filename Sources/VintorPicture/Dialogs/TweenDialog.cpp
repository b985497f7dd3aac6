/*
 * Puts up a modal prompt for a tween's target, frame count and two check boxes, and turns the
 * accepted controls into a TweenChoice. run does it all on the stack: it fills a Form, lays out
 * the rows, publishes the dialog through open while answerPrompt holds it, then reads the controls
 * back and passes them to the callback.
 */
#include "VintorPicture/Dialogs/TweenDialog.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <algorithm>
#include <cmath>

namespace vintor::TweenDialog {

QPointer<QWidget> open;

namespace {

QString wholeNumber(double v) { return QString::number(int64_t(std::round(v))); }

} // namespace

void run(QWidget* parent, const std::vector<std::string>& choices, double frames,
         const std::function<void(const TweenChoice&)>& then) {
    QDialog dialog(parent);
    Form form;
    form.dialog = &dialog;

    auto* body = new QWidget;
    QGridLayout* grid = promptGrid(body, 330, 120);
    // As high as the rows need, at least 120, and spaced a little wider than a number prompt.
    body->setMaximumHeight(QWIDGETSIZE_MAX);
    grid->setVerticalSpacing(10);

    form.with = new QComboBox;
    form.with->setFixedWidth(160);
    for (const std::string& name : choices) form.with->addItem(QString::fromStdString(name));
    form.with->setCurrentIndex(choices.empty() ? -1 : 0);
    // NaN is caught first, as std::clamp would let it through. NaN and 0 both start at 1, 250
    // starts at 100.
    const double start = std::isnan(frames) ? 1 : std::clamp(frames, 1.0, 100.0);
    form.frames = new SliderField("", start, 1, 100, false, 160, 0, wholeNumber);
    form.frames->label->hide();
    form.frames->asDialogRow();
    form.position = check("Position", true, {});
    form.opacity = check("Opacity", true, {});

    // The Opacity box shares the Parameters row's label.
    const std::vector<std::string>& labels = Timeline::tweenLabels();
    QWidget* const rows[] = {form.with, form.frames, form.position};
    for (int row = 0; row < 3; ++row)
        addPromptRow(grid, row, size_t(row) < labels.size() ? QString::fromStdString(labels[size_t(row)]) : QString(),
                     rows[row]);
    grid->addWidget(form.opacity, 3, 1);
    darkPrompt(dialog, "Tween", body, "OK", [&dialog] { dialog.accept(); }, [&dialog] { dialog.reject(); });

    open = &dialog;
    const bool ok = answerPrompt(form, "Tween", [&form] {
        if (const auto& prepare = UIAnswers::prepared<Prepare>()) prepare(form);
    });
    // Cleared by hand because the dialog object is still alive while the callback below runs.
    open = nullptr;
    if (!ok || !then) return;
    const double chosen = form.frames->current();
    TweenChoice choice;
    // With no choices currentIndex is -1 and becomes 0, so index 0 alone does not prove that a
    // choice exists.
    choice.index = std::max(0, form.with->currentIndex());
    // Clamped before rounding, which keeps the result within the range: 100.4 gives 100 and 4.5
    // gives 5.
    choice.frames = int64_t(std::round(std::isnan(chosen) ? 1 : std::clamp(chosen, 1.0, 100.0)));
    choice.position = form.position->isChecked();
    choice.opacity = form.opacity->isChecked();
    then(choice);
}

} // namespace vintor::TweenDialog
