#pragma once

// The crop tool's Custom Ratio dialog: a width and a height from 0.01 to 100,
// asked again until they read or the user cancels.

#include "VintorPicture/Dialogs/PromptForm.hpp"

#include <functional>
#include <optional>

class QDialog;
class QLineEdit;
class QWidget;

namespace vintor {

class CropTool;

class CropRatioDialog {
public:
    // The dialog's controls, built afresh for every run.
    struct Form : PromptForm {
        QLineEdit* width = nullptr;
        QLineEdit* height = nullptr;
    };

    // Shows width and height; on good numbers hands them to then and gives
    // true; on Cancel changes nothing and gives false.
    static bool run(double width, double height, const std::function<void(double, double)>& then,
                    QWidget* parent = nullptr);

    // Runs the dialog on the tool's custom ratio and sets the ratio when
    // accepted; true then.
    static bool ask(CropTool& tool, QWidget* parent = nullptr);

    // Called each time the dialog is about to be shown (again after a failed
    // check), once its fields hold their texts: tests fill the fields and
    // call ok() or cancel().
    struct Prepare {
        using Hand = std::function<void(Form&)>;
    };
};

} // namespace vintor
