#pragma once

// File > Automate > Batch…: the refusal without any action, the Batch sheet
// (which action, which folders, how to save), its refusals, the kept
// settings and the end alert; and the progress window a run shows. The run
// itself is Shared/Actions/BatchRun's. None of the sheet's alerts consults the
// prepared answers; the self-check finds the sheet through Batch::dialog.

#include "VintorPicture/Shared/Actions/BatchRun.hpp"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vintor {

class PictureWindowModel;
class SliderField;

namespace Batch {

// The Batch sheet from just before it first shows until run returns; null otherwise.
extern QPointer<QDialog> dialog;

// The command: with no action anywhere, "There is no action to play yet."
// (a prepared answer first); else the sheet, on host's picture or none.
void run(PictureWindowModel* host);

} // namespace Batch

namespace BatchSheet {

// The sheet, its refusals, the run and the end alert.
void run(PictureWindowModel* host);

// Choose…: a folder, or none when the chooser was cancelled. The tests put their own in.
struct ChooseFolder {
    using Hand = std::function<std::optional<std::filesystem::path>(QWidget* parent, const QString& message,
                                                                    const QString& start)>;
};

// The controls of the sheet that is open, kept through every showing of it.
struct Form {
    QComboBox* set = nullptr;
    QComboBox* action = nullptr;
    QLineEdit* source = nullptr;
    QPushButton* chooseSource = nullptr;
    QCheckBox* subfolders = nullptr;
    QCheckBox* quiet = nullptr;
    QLineEdit* destination = nullptr;
    QPushButton* chooseDestination = nullptr;
    QComboBox* format = nullptr;
    SliderField* quality = nullptr;
    QLineEdit* suffix = nullptr;
    QPushButton* runButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
// The open sheet's controls; null while no sheet is open.
Form* form();

// Called at every showing with Batch::dialog set, before the sheet runs: a
// press of Run or Cancel made here answers that showing without showing it.
struct Showing {
    using Hand = std::function<void()>;
};
// Runs the batch Run asked for. Unset, Batch::runBatch through the installed
// windows; the tests put their own in.
struct Runner {
    using Hand = std::function<BatchResult(const BatchOptions& options, PictureWindowModel* host)>;
};
// Shows a refusal or the end alert and returns once it is dismissed. Unset,
// an application-modal alert with one "OK"; the tests put their own in.
struct Tell {
    using Hand = std::function<void(const std::string& message, const std::string& informative)>;
};

// The sheet's words.
namespace Words {
inline constexpr const char* noAction = "There is no action to play yet.";
inline constexpr const char* recordOne =
    "Record one first in the Actions panel (the Actions tab beside Layers and History, or Alt+F9).";
inline constexpr const char* chooseSource = "Choose the folder of pictures to play the action on.";
inline constexpr const char* chooseDestination = "Choose a folder to save the results in.";
inline constexpr const char* badSuffix = "The suffix cannot hold / or :";
inline constexpr const char* cannotMake = "The destination folder cannot be made.";
inline constexpr const char* sourceTip = "The folder of pictures to play the action on";
inline constexpr const char* destinationTip = "The folder to save the results in";
} // namespace Words

} // namespace BatchSheet

// The window a run shows: its title line, the picture in hand, the bar and
// Cancel. Cancel and the close box stop the run after the picture in hand;
// the close box leaves the window up until the run ends.
class BatchProgressWindow : public QDialog {
    Q_OBJECT
public:
    BatchProgressWindow(const QString& title, int64_t count, QWidget* parent = nullptr);

    QLabel* titleLine = nullptr;
    QLabel* which = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* cancel = nullptr;

    // Cancel's action: stops the run after the picture in hand.
    void stop();

protected:
    // The close box and Escape ask the run to stop; only the run closes the window.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
};

} // namespace vintor
