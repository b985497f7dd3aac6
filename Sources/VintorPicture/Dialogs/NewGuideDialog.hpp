#pragma once

// View > New Guide: asks for a guide's orientation and its position in
// document pixels.

#include "VintorPicture/Dialogs/PromptForm.hpp"

#include "VintorEngine/Model/Document.hpp"

#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QDialog;
class QLineEdit;
class QWidget;

namespace vintor {

class NewGuideDialog {
public:
    // The orientation menu's items, in order.
    static constexpr const char* across = "Across (horizontal)";
    static constexpr const char* down = "Down (vertical)";

    // The dialog's controls, built afresh for every run.
    struct Form : PromptForm {
        QComboBox* orientation = nullptr;
        QLineEdit* position = nullptr;
        // Press Add.
        void add() { ok(); }
    };

    // Runs the dialog application-modally for a picture of the given height.
    // Gives the guide when the user adds one at a finite position (not yet
    // clamped into the picture: the window's addGuide does that); none on
    // Cancel, or when the text is not a number, which is refused without a
    // word.
    static std::optional<Guide> run(int64_t height, QWidget* parent = nullptr);

    // Called when the dialog is about to be shown, once its controls hold
    // their texts: tests and the self-check mode fill the fields and call
    // add() or cancel().
    struct Prepare {
        using Hand = std::function<void(Form&)>;
    };
};

} // namespace vintor
