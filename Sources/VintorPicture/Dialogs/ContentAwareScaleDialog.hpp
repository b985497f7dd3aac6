#pragma once

// The dialog of Edit > Content-Aware Scale: the new width and height of the
// layer's contents and, when something is selected, whether to protect it.
// It only asks; the command scales.

#include "VintorPicture/Dialogs/PromptForm.hpp"

#include <QPointer>
#include <cstdint>
#include <functional>

class QCheckBox;
class QDialog;

namespace vintor {

class ParamRow;

namespace ContentAwareScaleDialog {

struct Form : PromptForm {
    ParamRow* width = nullptr;
    ParamRow* height = nullptr;
    // Only when a protect choice is offered.
    QCheckBox* protect = nullptr;
};

// Asks with the starting size (each row 3 to three times it); then gets the
// chosen width and height, rounded, and the protect choice, on OK only. A
// prepared answer to "Content-Aware Scale" is taken first (OK keeps the
// starting values); in self-check mode a question nobody answers is cancelled.
void run(int64_t width, int64_t height, bool protectable,
         const std::function<void(int64_t width, int64_t height, bool protect)>& then, QWidget* parent = nullptr);

// The dialog while it is on screen.
extern QPointer<QDialog> shown;
// Tests fill in the form and press a button before it would show.
struct Prepare {
    using Hand = std::function<void(Form&)>;
};

} // namespace ContentAwareScaleDialog

} // namespace vintor
