/*
 * Asks for a new size in a modal dialog built on the stack and hands whole numbers to then on OK.
 * run builds a row for each side and, when protectable, a check box, then publishes the dialog
 * through shown while answerPrompt waits for the answer. The rows are read after that, while the
 * dialog still exists.
 */
#include "VintorPicture/Dialogs/ContentAwareScaleDialog.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace vintor::ContentAwareScaleDialog {

QPointer<QDialog> shown;

namespace {

ParamRow* scaleRow(const char* name, int64_t start) {
    const double value = double(start);
    // A start of 200 gives a range of 3 to 600. A start of 0 or 1 still gets an upper bound of 3,
    // so the range cannot turn round.
    return new ParamRow(ParamSpec::make(name, 3, std::max(3.0, 3 * value), value, 0, "px"), value, 90, 24);
}

} // namespace

void run(int64_t width, int64_t height, bool protectable,
         const std::function<void(int64_t, int64_t, bool)>& then, QWidget* parent) {
    QDialog dialog(parent);
    Form form;
    form.dialog = &dialog;

    auto* body = new QWidget;
    body->setFixedWidth(400);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->setAlignment(Qt::AlignLeft);
    form.width = scaleRow("Width", width);
    form.height = scaleRow("Height", height);
    stack->addWidget(form.width);
    stack->addWidget(form.height);
    if (protectable) {
        form.protect = check("Protect what is selected", true, {});
        stack->addWidget(form.protect);
    }
    QLabel* note = Theme::wholeLabel("The layer's contents are made narrower or wider (shorter or taller) where "
                                     "it matters least, so people and things keep their shape. Select what must "
                                     "not change first, to protect it.",
                                     11, Theme::dim());
    note->setWordWrap(true);
    note->setFixedWidth(380);
    stack->addWidget(note);
    darkPrompt(dialog, "Content-Aware Scale", body, "OK", [&dialog] { dialog.accept(); },
               [&dialog] { dialog.reject(); });

    shown = &dialog;
    const bool ok = answerPrompt(form, "Content-Aware Scale", [&form] {
        if (const auto& prepare = UIAnswers::prepared<Prepare>()) prepare(form);
    });
    // Cleared by hand, since the dialog object lives until run returns and would otherwise still
    // count as shown while then runs.
    shown = nullptr;
    if (!ok || !then) return;
    // Rows hold doubles; halves round away from zero, so 120.5 becomes 121.
    const auto whole = [](const ParamRow* row) { return int64_t(std::round(row->value)); };
    then(whole(form.width), whole(form.height), form.protect && form.protect->isChecked());
}

} // namespace vintor::ContentAwareScaleDialog
