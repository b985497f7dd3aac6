/*
 * Shows a one-line prompt and returns what was typed. Both run overloads end in ask, which builds
 * the dialog, offers it to a prepared hand, and otherwise runs it modally; run then trims the
 * result, while direct callers of ask get the raw text. A cancelled prompt and a blank name both
 * come out of run as no value. The length limit is a validator on the field, so it acts during
 * typing and not at OK.
 */
#include "VintorPicture/Dialogs/TextDialog.hpp"

#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

namespace vintor {

namespace {

// Counts characters as a saved file does: a surrogate pair is one.
class LengthHold : public QValidator {
public:
    LengthHold(int64_t longest, QObject* parent) : QValidator(parent), longest(longest) {}
    // Answers Invalid and never Intermediate, because a line edit refuses an edit that would make
    // its text Invalid.
    State validate(QString& input, int&) const override {
        int64_t n = 0;
        // An "a" followed by one emoji outside the basic plane is three UTF-16 units but counts as
        // 2, as the low surrogate is skipped.
        for (const QChar c : input)
            if (!c.isLowSurrogate()) ++n;
        return n <= longest ? Acceptable : Invalid;
    }

private:
    int64_t longest;
};

} // namespace

void TextDialog::holdTo(QLineEdit* field, int64_t longest) {
    // The field is the validator's parent and so deletes it. A limit of 0 or less installs none.
    if (field && longest > 0) field->setValidator(new LengthHold(longest, field));
}

// Moves both ends inward past blanks: a tab, "New name" and two spaces give "New name", with the
// inner space kept. Text of nothing but blanks makes the ends meet and gives none.
std::optional<QString> TextDialog::trimmedName(const QString& text) {
    qsizetype start = 0, end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    if (start == end) return std::nullopt;
    return text.mid(start, end - start);
}

std::optional<QString> TextDialog::ask(const QString& title, const Look& look, const QString& value,
                                       const std::function<void(Form&)>& prepareForm, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* column = new QVBoxLayout(&dialog);

    auto* heading = new QLabel(title);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    if (!look.label.isEmpty()) column->addWidget(new QLabel(look.label));

    Form form;
    form.dialog = &dialog;
    form.field = new QLineEdit(value);
    form.field->setFixedSize(look.fieldWidth, 24);
    holdTo(form.field, look.longest);
    column->addWidget(form.field);

    auto* buttons = new QDialogButtonBox;
    form.acceptButton = buttons->addButton(look.accept, QDialogButtonBox::AcceptRole);
    form.cancelButton = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    form.acceptButton->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);

    // Typing goes straight into the field.
    form.field->setFocus();
    form.field->selectAll();

    // The hand comes after the field is filled and selected, so it sees the proposed name and can
    // replace it.
    if (prepareForm) prepareForm(form);
    // An answer from the hand is taken first; only without one is the prompt checked for being
    // left unanswered, and only after that is it shown. exec is therefore not called when the hand
    // has answered.
    if (!form.answered && UI::leftUnanswered(title.toStdString())) return std::nullopt;
    const bool accepted = form.answered ? *form.answered : dialog.exec() == QDialog::Accepted;
    if (!accepted) return std::nullopt;
    // The text is copied out before the dialog, which owns the field, goes out of scope.
    return form.field->text();
}

std::optional<QString> TextDialog::run(const QString& title, const QString& label, const QString& value,
                                       QWidget* parent, int64_t longest) {
    return run(title, Look{.label = label, .longest = longest}, value, parent);
}

std::optional<QString> TextDialog::run(const QString& title, const Look& look, const QString& value,
                                       QWidget* parent) {
    // The hand itself, not a copy: a hand may keep answers of its own between prompts.
    Prepare::Hand& prepared = UIAnswers::prepared<Prepare>();
    const std::optional<QString> typed = ask(title, look, value, prepared, parent);
    if (!typed) return std::nullopt;
    return trimmedName(*typed);
}

} // namespace vintor
