/*
 * Builds two modal dialogs on the stack, gets one yes or no for each, and turns the controls into
 * a plain answer struct. Each run fills a Form with fresh controls, hands the body to darkPrompt
 * together with the OK and Cancel actions, then lets channelDialogAccepted decide. The controls
 * are read by answerOf only after an acceptance and while the dialog still exists, because the
 * Form holds bare pointers to them. then is called before run returns, so the caller has its
 * answer by that time.
 */
#include "VintorPicture/Dialogs/ChannelDialogs.hpp"

// The engine's headers name a member "slots", which Qt's headers turn into a
// keyword macro: they come first.
#include "VintorEngine/Files/Native/VintorFile.hpp"

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vintor {

bool ChannelDialogs::answerOK = false;

namespace {

// A row of a channel dialog: its label, then the control.
QHBoxLayout* channelDialogRow(QVBoxLayout* column, const QString& label, QWidget* control) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(Theme::label(label, 12, Theme::text()));
    row->addWidget(control);
    // The stretch takes the spare width, so label and control stay side by side at the leading
    // edge.
    row->addStretch(1);
    column->addLayout(row);
    return row;
}

// The layout is installed on body, so the widgets put into it become body's children and go with
// it.
QVBoxLayout* channelDialogColumn(QWidget* body) {
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return column;
}

// OK without showing while answerOK is set; otherwise a prepared answer,
// the tests' hook, then the dialog itself.
bool channelDialogAccepted(PromptForm& form, const std::string& title, const std::function<void()>& hook) {
    // This comes before the hook, so a prepared answer is not consulted either: Save Selection
    // then answers with a new channel, the suggested name and operation 0.
    if (ChannelDialogs::answerOK) return true;
    return answerPrompt(form, title, hook);
}

} // namespace

SaveSelectionAnswer SaveSelectionDialog::answerOf(const Form& form) {
    SaveSelectionAnswer answer;
    // Entry 0 is "New", so the channels sit one place down: index 0 gives -1 and index 3 gives
    // channel 2.
    answer.into = int64_t(form.channel->currentIndex()) - 1;
    // A combo box without a selection reports -1, which the shift turns into -2; that counts as a
    // new channel too.
    if (answer.into < -1) answer.into = -1;
    // The name is read even when its field is disabled, so into decides whether it matters: with
    // an existing channel chosen, the suggested name is still in the answer.
    if (const std::optional<QString> name = TextDialog::trimmedName(form.name->text())) answer.name = name->toStdString();
    answer.operation = std::max(0, form.operation->currentIndex());
    return answer;
}

void SaveSelectionDialog::run(const std::vector<std::string>& channels, const std::string& suggested,
                              const std::function<void(std::optional<SaveSelectionAnswer>)>& then, QWidget* parent) {
    QDialog dialog(parent);
    Form form;
    form.dialog = &dialog;

    auto* body = new QWidget;
    body->setFixedSize(360, 96);
    QVBoxLayout* column = channelDialogColumn(body);

    form.channel = new QComboBox;
    form.channel->addItem("New");
    for (const std::string& name : channels) form.channel->addItem(QString::fromStdString(name));
    form.name = new QLineEdit(QString::fromStdString(suggested));
    form.name->setFixedWidth(220);
    TextDialog::holdTo(form.name, VintorFile::maxNameLength);
    form.operation = new QComboBox;
    form.operation->addItems({"Replace Channel", "Add to Channel", "Subtract from Channel", "Intersect with Channel"});
    // Set by hand because the box already stands at "New" before the connection below exists, so
    // no signal reports that first state.
    form.operation->setEnabled(false);
    // A name is for a new channel, an operation for an existing one.
    QObject::connect(form.channel, &QComboBox::currentIndexChanged, &dialog, [&form](int index) {
        form.name->setEnabled(index <= 0);
        form.operation->setEnabled(index > 0);
    });
    channelDialogRow(column, "Channel", form.channel);
    channelDialogRow(column, "Name", form.name);
    channelDialogRow(column, "Operation", form.operation);
    darkPrompt(dialog, "Save Selection", body, "OK", [&dialog] { dialog.accept(); }, [&dialog] { dialog.reject(); });

    // channelDialogAccepted knows only the PromptForm base; the lambda keeps the full Form, so a
    // prepared function can reach the controls.
    const bool accepted = channelDialogAccepted(form, "Save Selection", [&form] {
        if (const auto& prepare = UIAnswers::prepared<SaveSelectionDialog::Prepare>()) prepare(form);
    });
    if (!accepted) {
        if (then) then(std::nullopt);
        return;
    }
    const SaveSelectionAnswer answer = answerOf(form);
    if (then) then(answer);
}

LoadSelectionAnswer LoadSelectionDialog::answerOf(const Form& form) {
    LoadSelectionAnswer answer;
    // The index is the position in sources, with no leading entry to subtract as in Save
    // Selection. Without a selection, as with an empty list, it is 0 as well.
    answer.source = std::max(0, form.source->currentIndex());
    answer.invert = form.invert->isChecked();
    // The pointer stays null when run was called without operations, so it is tested before use.
    answer.operation = form.operation ? std::max(0, form.operation->currentIndex()) : 0;
    return answer;
}

void LoadSelectionDialog::run(const std::vector<std::string>& sources, bool operations,
                              const std::function<void(std::optional<LoadSelectionAnswer>)>& then, QWidget* parent) {
    QDialog dialog(parent);
    Form form;
    form.dialog = &dialog;

    auto* body = new QWidget;
    const int rows = operations ? 3 : 2;
    // 30 points a row: 60 without the operation row, 90 with it.
    body->setFixedSize(360, 30 * rows);
    QVBoxLayout* column = channelDialogColumn(body);

    form.source = new QComboBox;
    for (const std::string& name : sources) form.source->addItem(QString::fromStdString(name));
    channelDialogRow(column, "Channel", form.source);
    form.invert = new QCheckBox("Invert");
    column->addWidget(form.invert);
    if (operations) {
        form.operation = new QComboBox;
        form.operation->addItems(
            {"New Selection", "Add to Selection", "Subtract from Selection", "Intersect with Selection"});
        channelDialogRow(column, "Operation", form.operation);
    }
    darkPrompt(dialog, "Load Selection", body, "OK", [&dialog] { dialog.accept(); }, [&dialog] { dialog.reject(); });

    const bool accepted = channelDialogAccepted(form, "Load Selection", [&form] {
        if (const auto& prepare = UIAnswers::prepared<LoadSelectionDialog::Prepare>()) prepare(form);
    });
    if (!accepted) {
        if (then) then(std::nullopt);
        return;
    }
    const LoadSelectionAnswer answer = answerOf(form);
    if (then) then(answer);
}

} // namespace vintor
