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

class QLabel;
class QProgressBar;
class QPushButton;

namespace vintor {

class PictureWindowModel;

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
extern std::function<std::optional<std::filesystem::path>(QWidget* parent, const QString& message,
                                                          const QString& start)>
    chooseFolder;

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
};

} // namespace vintor
