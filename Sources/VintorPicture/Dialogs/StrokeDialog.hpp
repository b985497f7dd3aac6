#pragma once

// The dialog of Edit > Stroke: the line's width, where it lies against the
// selection's edge, its colour, blend mode and opacity. It only asks; the
// command draws. Every showing starts from the defaults.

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

class ColourWell;

struct StrokeAnswer {
    double width = 3;
    // 0 inside the selection's edge, 1 centred on it, 2 outside.
    int64_t location = 1;
    // Always opaque.
    uint32_t colour = 0xFF000000;
    int opacity = 255;
    BlendMode mode = BlendMode::normal;
};

class StrokeDialog {
public:
    struct Form : PromptForm {
        QLineEdit* width = nullptr;
        QComboBox* location = nullptr;
        ColourWell* colour = nullptr;
        QComboBox* mode = nullptr;
        QLineEdit* opacity = nullptr;
    };

    // The answer, or none on Cancel; a prepared answer to "Stroke" is taken
    // first (OK answers with the defaults); in self-check mode a question
    // nobody answers is cancelled.
    static std::optional<StrokeAnswer> run(uint32_t fore, QWidget* parent = nullptr);

    static StrokeAnswer answerOf(const Form& form);

    struct Prepare {
        using Hand = std::function<void(Form&)>;
    };
};

} // namespace vintor
