#pragma once

// The windows of a running batch: the progress window, each picture in a
// window of its own while its action plays, closing them again, and the
// develop window of a raw file. What Shared/Actions/BatchRun reaches through
// BatchWindows. Main thread only.

#include "VintorPicture/Shared/Actions/BatchRun.hpp"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

class QLabel;
class QProgressBar;

namespace vintor {

class CommandRegistry;
class PictureDocument;
class PictureWindowController;
class PictureWindowModel;

namespace BatchSheet {

// The documents open when the run began.
extern std::set<const void*> before;
extern QPointer<QWidget> progressWindow;
// The progress window's picture line.
extern QPointer<QLabel> which;
extern QPointer<QProgressBar> bar;
// The window of the picture the run began on.
extern QPointer<QWidget> startedOn;
// The batch's picture shown now.
extern QPointer<PictureDocument> shown;

void begin(const std::string& title, int64_t count, PictureWindowModel* host);
PictureWindowController* show(std::shared_ptr<Document> picture);
void finished(int64_t handled);
void end();
std::pair<std::shared_ptr<DevelopSettings>, DevelopContext> develop(const DevelopSource& source,
                                                                    const std::string& title);

// The application's BatchWindows over the functions above; install puts it in Batch::windows.
BatchWindows& windows();
void install();

} // namespace BatchSheet

// File > Automate > Batch…
void addBatchCommands(CommandRegistry& r);

} // namespace vintor
