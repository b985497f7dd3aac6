#pragma once

// File > New: asks for the new picture's name, size, resolution and
// background, checks the numbers and remembers them for next time.

#include "VintorPicture/Dialogs/PromptForm.hpp"

#include "VintorPicture/Shared/Files/NewPicture.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QDialog;
class QLineEdit;
class QString;
class QWidget;

namespace vintor {

class NewDocumentDialog {
public:
    struct Spec {
        int64_t width = 0;
        int64_t height = 0;
        double dpi = 72;
        int64_t back = 0; // index into NewPicture::backgrounds
        std::string name;
    };

    static constexpr const auto& presets = NewPicture::presets;

    // The dialog's controls, built afresh for every run.
    struct Form : PromptForm {
        QComboBox* preset = nullptr;
        QLineEdit* width = nullptr;
        QLineEdit* height = nullptr;
        QLineEdit* dpi = nullptr;
        QComboBox* back = nullptr;
        QLineEdit* name = nullptr;

        // The preset menu's action: fills the numbers of the chosen preset.
        void presetChanged();
        // Press Create.
        void create() { ok(); }
    };

    // Runs the dialog application-modally until the user creates a picture
    // with usable numbers (a Spec) or cancels (none; nothing is stored).
    static std::optional<Spec> run(const std::string& proposedName, QWidget* parent = nullptr);

    // Called each time the dialog is about to be shown (again after a failed
    // check), once its controls hold their texts: tests and the self-check
    // mode fill the fields and call create() or cancel(). The alerts of a
    // failed check go through the prepared answers like every question.
    struct Prepare {
        using Hand = std::function<void(Form&)>;
    };

    // A field 90 wide beside its unit.
    static QWidget* unit(QLineEdit* field, const QString& title);
};

} // namespace vintor
