#pragma once

// The one prompt for a single number within a range: a title, a label, a
// number field and a unit. It remembers each command's last accepted value,
// takes numbers from a recorded step being played instead of asking, and
// collects the numbers taken while an action is recorded. Main thread only.

#include "VintorPicture/Dialogs/PromptForm.hpp"
#include "VintorPicture/Shared/Actions/ActionNumbers.hpp"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QLineEdit;
class QWidget;

namespace vintor::NumberDialog {

// What a command asks for. The value is shown when nothing is stored under key.
struct Prompt {
    QString title;
    QString label;
    QString unit;
    double value = 0;
    double min = 0;
    double max = 0;
    std::string key;
};

// The prompt's controls, built afresh for every showing.
struct Form : PromptForm {
    QLineEdit* field = nullptr;
    // 0 when first shown, then 1, 2... each time a refused text brings it back.
    int round = 0;
};

// recording and replay, the lists shared with the action recorder and
// player, are in Shared/Actions/ActionNumbers.hpp.
// The prompt while it is on screen, and the field of the one last shown.
extern QPointer<QDialog> shown;
extern QPointer<QLineEdit> shownField;
// How many times the prompt has been put up in this run (a refused text
// bringing it back is the same time); only grows.
extern int64_t asked;

// Called at every showing once the field holds its text: tests fill the
// field and call ok() or cancel(). In self-check mode a showing nobody
// answers is cancelled.
struct Prepare {
    using Hand = std::function<void(Form&)>;
};

// Shows the prompt until a number within the range is accepted, storing it
// under the prompt's key; none on Cancel.
std::optional<double> ask(const Prompt& prompt, QWidget* parent = nullptr);

// The rule every command uses: the next played-back number when there is
// one (limited to the range, none when it is not finite), else ask; the
// number taken is added to recording.
std::optional<double> number(const Prompt& prompt, QWidget* parent = nullptr);

} // namespace vintor::NumberDialog
