#pragma once

// The one prompt for a short name: a title, a label, a line holding a proposed
// name, and OK and Cancel (a prompt may word its label and accepting button
// its own way). It changes nothing; callers decide what the name is for.

#include "VintorPicture/Dialogs/PromptForm.hpp"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QDialog;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vintor {

class TextDialog {
public:
    // The prompt's controls, built afresh for every run.
    struct Form : PromptForm {
        QLineEdit* field = nullptr;
        QPushButton* acceptButton = nullptr;
        QPushButton* cancelButton = nullptr;
    };

    // What a prompt shows besides its title and field.
    struct Look {
        // The line under the title; none when empty.
        QString label;
        int fieldWidth = 280;
        // The first button, the default one.
        QString accept = "OK";
        // Characters (code points) the field takes at most; 0 for no limit.
        int64_t longest = 0;
    };

    // Runs application-modally. The typed name with spaces and tabs trimmed
    // from both ends, or none when cancelled or left blank. With longest, the
    // field takes no more than that many characters (code points).
    static std::optional<QString> run(const QString& title, const QString& label, const QString& value,
                                      QWidget* parent = nullptr, int64_t longest = 0);
    static std::optional<QString> run(const QString& title, const Look& look, const QString& value,
                                      QWidget* parent = nullptr);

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
    static std::optional<QString> ask(const QString& title, const Look& look, const QString& value,
                                      const std::function<void(Form&)>& prepareForm, QWidget* parent = nullptr);

    // The name an answer gives: trimmed of spaces and tabs (not line breaks),
    // none when nothing is left.
    static std::optional<QString> trimmedName(const QString& text);
};

} // namespace vintor
