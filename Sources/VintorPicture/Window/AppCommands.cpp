// The application's own commands: they need no picture and answer from the
// start window as well as from any picture window.

#include "VintorPicture/Dialogs/AboutBox.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Dialogs/KeyboardShortcutsWindow.hpp"
#include "VintorPicture/Window/PreferencesWindow.hpp"
#include "VintorPicture/Dialogs/ShortcutListWindow.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorRelease/Widgets/UpdateWindow.hpp"

#include <QDesktopServices>
#include <QUrl>
#include <optional>

namespace vintor {

namespace {

// Leaves enabled at its default; a caller that needs a condition sets it on the returned command
// before adding it, as clearRecent does below.
Command application(CommandId id, Command::Run run) {
    return Command{.id = id, .scope = Command::Scope::application, .run = std::move(run)};
}

PictureDocumentController& documents() { return PictureDocumentController::shared(); }

// The maker's web site: the "website" setting, else the site the Help menu names.
// Only a web address is opened, never a file or another program's scheme.
std::optional<QUrl> websiteAddress() {
    // Read afresh at each call, so a changed setting counts from the next click. An empty setting
    // is the same as none.
    std::string text = Prefs::string("website");
    if (text.empty()) text = "https://" + MenuOptions().websiteHost;
    const QUrl address(QString::fromStdString(text), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() || (scheme != "https" && scheme != "http")) return std::nullopt;
    return address;
}

// The front picture's controller, else the current document's, else any picture's.
PictureWindowController* pictureController(const CommandCall& c) {
    // Tried from the most to the least specific. A document can be without a controller, so a
    // current document that has none doesn't end the search but falls through to the loop.
    if (auto* front = Commands::frontController(c)) return front;
    if (auto* d = documents().currentDocument())
        if (auto* controller = d->pictureController()) return controller;
    for (auto* d : documents().documents())
        if (auto* controller = d->pictureController()) return controller;
    // Reached when no document has a controller, as with only the start window up; callers must
    // take null.
    return nullptr;
}

} // namespace

// The handlers capture nothing and look up documents and settings when they run, so adding them
// needs no open picture. Those that use c.front check it first, because application commands also
// run with no front window.
void addAppCommands(CommandRegistry& r) {
    r.add(application(Cmd::showAbout, [](const CommandCall&) { AboutBox::show(); }));
    r.add(application(Cmd::showSettings, [](const CommandCall&) { PreferencesWindow::show(); }));
    r.add(application(Cmd::newDocument, [](const CommandCall&) { documents().newDocument(); }));
    r.add(application(Cmd::openDocument, [](const CommandCall&) { documents().openDocument(); }));
    r.add(application(Cmd::closeAllPictures, [](const CommandCall& c) {
        // The tool is finished while its picture is still open; after closeAll its window may be
        // on the way out. From the start window there is no front, hence no tool to finish.
        if (c.front) c.front->finishTool();
        documents().closeAll();
    }));
    // Built as a named command because enabled has to be set before the move into the registry;
    // with an empty recent list the item is off.
    Command clearRecent = application(Cmd::clearRecentDocuments, [](const CommandCall&) { RecentFiles::clear(); });
    clearRecent.enabled = [](const CommandCall&) { return !RecentFiles::list().empty(); };
    r.add(std::move(clearRecent));
    r.add(application(Cmd::terminate, [](const CommandCall&) { PictureDocumentController::terminate(); }));
    r.add(application(Cmd::visitWebsite, [](const CommandCall&) {
        // An address that websiteAddress refuses makes the command do nothing, without a message.
        if (const std::optional<QUrl> address = websiteAddress()) QDesktopServices::openUrl(*address);
    }));
    r.add(application(Cmd::checkForUpdates, [](const CommandCall&) { Updates::checkNow(); }));
    r.add(application(Cmd::keyboardShortcuts, [](const CommandCall& c) {
        // Commands::controller is asked only when there is a front window; otherwise the dialog
        // gets no parent.
        KeyboardShortcutsWindow::run(c.front ? static_cast<QWidget*>(Commands::controller(c).window) : nullptr);
    }));
    // The list is shown even with no picture open; pictureController then hands it null.
    r.add(application(Cmd::showShortcuts,
                      [](const CommandCall& c) { ShortcutListWindow::show(pictureController(c)); }));
}

} // namespace vintor
