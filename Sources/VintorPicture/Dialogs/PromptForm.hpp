#pragma once

// What every prompt's form shares: its dialog and the press of its accepting
// button or Cancel, which a test or a prepared answer may make before the
// dialog shows; and the labelled rows of a prompt's grid.

#include <functional>
#include <optional>
#include <string>

class QDialog;
class QString;
class QGridLayout;
class QWidget;

namespace vintor {

struct PromptForm {
    QDialog* dialog = nullptr;
    // The answer given before the dialog was shown, if any.
    std::optional<bool> answered;
    // Press the accepting button or Cancel. Called before the dialog would
    // be shown, they answer without showing it.
    void ok();
    void cancel();
};

// A row of a prompt's grid: the label at the trailing edge, then the control
// with its unit (dim) after it when there is one.
void addPromptRow(QGridLayout* grid, int row, const QString& label, QWidget* control);
void addPromptRow(QGridLayout* grid, int row, const QString& label, QWidget* control, const QString& unit);

// A prompt's body of the given size in points with its grid, spaced as the
// prompts are.
QGridLayout* promptGrid(QWidget* body, int width, int height);

// Asks through the form's dialog: a prepared answer to the title first, then
// the tests' hook, then (unless nobody is there to answer in self-check mode)
// the dialog itself. Whether the accepting button was chosen.
bool answerPrompt(PromptForm& form, const std::string& title, const std::function<void()>& prepareHook);

} // namespace vintor
