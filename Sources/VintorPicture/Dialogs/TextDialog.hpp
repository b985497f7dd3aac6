#pragma once

// The one prompt for a short name: a title, a label, a line holding a proposed
// name, and OK and Cancel. It changes nothing; callers decide what the name is for.

#include "VintorPicture/Dialogs/PromptForm.hpp"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QDialog;
class QLineEdit;
class QWidget;

namespace vintor {

class TextDialog {
public:
    // The prompt's controls, built afresh for every run.
    struct Form : PromptForm {
        QLineEdit* field = nullptr;
    };

    // Runs application-modally. The typed name with spaces and tabs trimmed
    // from both ends, or none when cancelled or left blank. With longest, the
    // field takes no more than that many characters (code points).
    static std::optional<QString> run(const QString& title, const QString& label, const QString& value,
                                      QWidget* parent = nullptr, int64_t longest = 0);

    // Makes the field take no more than longest characters (code points): a
    // keystroke or a paste that would pass them is not taken.
    static void holdTo(QLineEdit* field, int64_t longest);

    // Called once the prompt's field holds the proposed name, before it is
    // shown: tests fill the field and call ok() or cancel().
    struct Prepare {
        using Hand = std::function<void(Form&)>;
    };

    // The prompt itself, for name prompts of their own (New Workspace): the
    // text as typed, untrimmed, or none when cancelled. prepareForm plays the
    // part of prepare; in self-check mode a prompt nobody answers is cancelled.
    static std::optional<QString> ask(const QString& title, const QString& label, const QString& value,
                                      int fieldWidth, const std::function<void(Form&)>& prepareForm,
                                      QWidget* parent = nullptr);

    // The name an answer gives: trimmed of spaces and tabs (not line breaks),
    // none when nothing is left.
    static std::optional<QString> trimmedName(const QString& text);
};

} // namespace vintor
