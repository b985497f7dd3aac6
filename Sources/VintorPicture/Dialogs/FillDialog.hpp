#pragma once

// The dialog of Edit > Fill: what to fill with (a colour or a pattern of the
// pattern list), the blend mode and the opacity. It only asks; the command
// applies the answer. Every showing starts from the defaults.

#include "VintorPicture/Dialogs/PromptForm.hpp"

#include "VintorEngine/Pixels/Blend.hpp"

#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QDialog;
class QLineEdit;
class QWidget;

namespace vintor {

struct FillAnswer {
    uint32_t colour = 0xFF000000;
    // A place in the pattern list; none unless Contents is "Pattern".
    std::optional<int64_t> pattern;
    int opacity = 255;
    BlendMode mode = BlendMode::normal;
};

class FillDialog {
public:
    // The dialog's controls, built afresh for every run.
    struct Form : PromptForm {
        QComboBox* contents = nullptr;
        QComboBox* pattern = nullptr;
        QComboBox* mode = nullptr;
        QLineEdit* opacity = nullptr;
    };

    // The answer, or none on Cancel. A prepared answer to "Fill" is taken
    // first (OK answers with the defaults); in self-check mode a question
    // nobody answers is cancelled.
    static std::optional<FillAnswer> run(uint32_t fore, uint32_t back, QWidget* parent = nullptr);

    // The answer the controls give, read as OK reads them.
    static FillAnswer answerOf(const Form& form, uint32_t fore, uint32_t back);

    // Called once the controls hold their defaults, before the dialog is
    // shown: tests set them and call ok() or cancel().
    struct Prepare {
        using Hand = std::function<void(Form&)>;
    };
};

} // namespace vintor
