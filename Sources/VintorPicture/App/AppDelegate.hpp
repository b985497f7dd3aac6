#pragma once

// The application delegate: the two stages of launch, files handed over at
// start and the quit path. The menu bar, the opening of files and the quit
// are the windows' own (Window/MenuBar, PictureDocumentController), which
// these calls hand over to; its commands are records of Window/AppCommands.cpp.

#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QWidget;

namespace vintor {

class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // Files named on the command line; ignored in self-check mode.
    void applicationOpen(const std::vector<std::filesystem::path>& files);

    // The menu bar as data, as this desktop lays it out (DesktopMenus), built once.
    static const std::vector<MenuEntry>& menu();
    // Gives a window its own menu bar (there is no global one here).
    static void installMenu(QMainWindow* window);

    static void openFiles(const std::vector<std::filesystem::path>& files);
    // Quit: reviews unsaved pictures, lets windows keep their settings, closes
    // every picture, waits for a recovery copy, then ends the event loop.
    // False when cancelled, or when a quit is already under way.
    static bool terminate();
    // Ends the event loop; tests replace it. The documents' own, which run the quit.
    static std::function<void()>& quitLoop;
    // What a self-check run does once launched, in place of the usual start;
    // the program's entry sets it, as only the entry reaches the self-check.
    static std::function<void()> startSelfCheck;

    static void showAbout();
    // The screens as a crash report names them: "2880x1800 at 200% (main)".
    static std::vector<std::string> screensForReports();

    // The delegate made first, while it lives; the documents tell its quit
    // (PictureDocumentController::willTerminate).
    static AppDelegate* instance();
};

} // namespace vintor
