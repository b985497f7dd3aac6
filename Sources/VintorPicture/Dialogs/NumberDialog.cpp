#include "VintorPicture/Dialogs/NumberDialog.hpp"

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Commands/NumberEntry.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace vintor::NumberDialog {

QPointer<QDialog> shown;
QPointer<QLineEdit> shownField;
int64_t asked = 0;

namespace {

// The value the prompt opens with: the one stored under the key when there
// is a number there, else the caller's.
double startingValue(const Prompt& prompt) {
    if (prompt.key.empty()) return prompt.value;
    return UserDefaults::standard().number(prompt.key).value_or(prompt.value);
}

void buildNumberPrompt(QDialog& dialog, Form& form, const Prompt& prompt, double start) {
    form.dialog = &dialog;
    form.field = new QLineEdit(QString::fromStdString(NumberEntry::format(start)));
    form.field->setFixedSize(80, 24);

    auto* row = new QWidget;
    row->setFixedSize(380, 24);
    auto* stack = new QHBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(Theme::label(prompt.label, 12, Theme::text()));
    stack->addWidget(form.field);
    stack->addWidget(Theme::label(prompt.unit, 12, Theme::dim()));
    stack->addStretch(1);

    darkPrompt(dialog, prompt.title, row, "OK", [&dialog] { dialog.accept(); }, [&dialog] { dialog.reject(); });
    // Typing goes straight into the field.
    form.field->setFocus();
    form.field->selectAll();
}

// One showing of the prompt: true for OK.
bool showOnce(Form& form, const Prompt& prompt) {
    if (const auto& prepare = UIAnswers::prepared<Prepare>()) prepare(form);
    if (form.answered) return *std::exchange(form.answered, std::nullopt);
    if (UI::leftUnanswered(prompt.title.toStdString())) return false;
    return form.dialog->exec() == QDialog::Accepted;
}

} // namespace

std::optional<double> ask(const Prompt& prompt, QWidget* parent) {
    QDialog dialog(parent);
    Form form;
    buildNumberPrompt(dialog, form, prompt, startingValue(prompt));
    // A refused text brings the same prompt back; that is still one question.
    ++asked;
    shown = &dialog;
    shownField = form.field;

    std::optional<double> result;
    for (;; ++form.round) {
        if (!showOnce(form, prompt)) break;
        result = NumberEntry::read(form.field->text().toStdString(), prompt.min, prompt.max);
        if (result) {
            if (!prompt.key.empty()) UserDefaults::standard().set(prompt.key, JSON::real(*result));
            break;
        }
        // The prompt comes back with the text as the user left it.
        UI::tell("Please check the numbers.", NumberEntry::rangeText(prompt.min, prompt.max), {}, parent);
    }
    shown = nullptr;
    return result;
}

std::optional<double> number(const Prompt& prompt, QWidget* parent) {
    if (replay && !replay->empty()) {
        const double next = replay->front();
        replay->erase(replay->begin());
        return NumberEntry::played(next, prompt.min, prompt.max);
    }
    const std::optional<double> taken = ask(prompt, parent);
    if (taken && recording) recording->push_back(*taken);
    return taken;
}

} // namespace vintor::NumberDialog
