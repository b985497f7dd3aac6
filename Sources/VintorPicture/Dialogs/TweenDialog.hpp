#pragma once

// The Tween dialog: what to tween towards, how many frames, which looks.

#include "VintorPicture/Dialogs/PromptForm.hpp"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;

namespace vintor {

class SliderField;

struct TweenChoice {
    int64_t index = 0;
    int64_t frames = 5;
    bool position = true;
    bool opacity = true;
};

namespace TweenDialog {

// The dialog's controls, built afresh for every showing.
struct Form : PromptForm {
    QComboBox* with = nullptr;
    SliderField* frames = nullptr;
    QCheckBox* position = nullptr;
    QCheckBox* opacity = nullptr;
};

// The dialog while it is open, for the self-check mode to reach.
extern QPointer<QWidget> open;
// Called at every showing once the form is filled: tests set the controls and
// press a button. In self-check mode a showing nobody answers is cancelled.
struct Prepare {
    using Hand = std::function<void(Form&)>;
};

// Modal over parent; then is called on OK only, with the frames held within
// 1...100 and rounded, halves away from zero.
void run(QWidget* parent, const std::vector<std::string>& choices, double frames,
         const std::function<void(const TweenChoice&)>& then);

} // namespace TweenDialog

} // namespace vintor
