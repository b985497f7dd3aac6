#pragma once

// The New Artboard dialog (a name, a size and a background; it only asks,
// the command makes the board) and the folder panel of Artboards to Files.

#include "VintorPicture/Dialogs/PromptForm.hpp"
#include "VintorPicture/Shared/Artboards.hpp"

#include <QPointer>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QDialog;
class QLineEdit;
class QWidget;

namespace vintor {

class NewArtboardDialog {
public:
    struct Form : PromptForm {
        QLineEdit* name = nullptr;
        QLineEdit* width = nullptr;
        QLineEdit* height = nullptr;
        QComboBox* background = nullptr;
        // 0 when first shown, then 1, 2... each time refused sizes bring it back.
        int round = 0;
    };

    // The answers, or none on Cancel. Sizes that are not whole numbers from 1
    // to 30,000 are refused with an alert and the dialog comes back as typed.
    static std::optional<NewArtboardAsk> run(const NewArtboardAsk& ask, QWidget* parent = nullptr);

    // Called at every showing: tests fill the fields and call ok() or cancel().
    struct Prepare {
        using Hand = std::function<void(Form&)>;
    };
    // The dialog while it is open.
    static QPointer<QDialog> shown;
};

namespace ExportArtboardsDialog {

// Each prepared answer is a folder, or none for Cancel.
extern std::deque<std::optional<std::filesystem::path>> prepared;
// A folder chosen (it may be made in the panel), starting at start; none when cancelled.
std::optional<std::filesystem::path> run(const std::string& start, QWidget* parent);

} // namespace ExportArtboardsDialog

} // namespace vintor
