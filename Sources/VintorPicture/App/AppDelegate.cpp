/*
 * Carries the application through launch and quit, passing most of the work on to other classes.
 * The first launch stage fills in hooks that the shortcut, saving, crash report and update code
 * call later, then prepares commands, menu shortcuts, icon and pattern lookup. The second stage
 * starts recovery and then either runs the self-check or goes on to the usual start. One delegate
 * at a time is registered in a file-wide pointer. Opening files and quitting go straight to the
 * document controller.
 */
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/App/AppDelegate.hpp"
#include "VintorPicture/Window/CloseInTurn.hpp"
#include "VintorPicture/Window/Commands.hpp"

#include "VintorEngine/Render/Effects.hpp"
#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/MenuBar.hpp"
#include "VintorPicture/Window/StartWindow.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/AboutBox.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/SystemReport.hpp"
#include "VintorRelease/UpdateInstall.hpp"
#include "VintorRelease/Widgets/CrashQuestion.hpp"
#include "VintorRelease/Widgets/UpdateWindow.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

namespace {

AppDelegate* theDelegate = nullptr;

// A crash report's "displays": "2880x1800 at 200% (main)", in pixels.
std::vector<std::string> crashReportScreens() {
    std::vector<std::string> list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize size = screen->geometry().size();
        // Qt gives screen geometry in device-independent pixels, so the ratio turns it into real
        // ones: 1440 wide at ratio 2 is 2880, and 2880 * 100 / 1440 gives 200 percent. A width
        // below 1 reports 100 and avoids dividing by zero.
        const int width = qRound(size.width() * screen->devicePixelRatio());
        const int height = qRound(size.height() * screen->devicePixelRatio());
        const int scale = size.width() >= 1 ? width * 100 / size.width() : 100;
        list.push_back(std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(scale) + "%" +
                       (screen == primary ? " (main)" : ""));
    }
    return list;
}

} // namespace

std::vector<std::string> AppDelegate::screensForReports() { return crashReportScreens(); }

AppDelegate::AppDelegate() {
    // A delegate made while another is registered changes nothing, so the first keeps both the
    // pointer and the quit flag.
    if (theDelegate) return;
    theDelegate = this;
    PictureDocumentController::tellsQuit = true;
}

AppDelegate::~AppDelegate() {
    // An unregistered delegate must leave the pointer and flag alone, as they belong to the one
    // still living.
    if (theDelegate != this) return;
    theDelegate = nullptr;
    PictureDocumentController::tellsQuit = false;
}

AppDelegate* AppDelegate::instance() { return theDelegate; }

// A reference to the controller's own function, not a copy, so assigning through either name
// replaces both.
std::function<void()>& AppDelegate::quitLoop = PictureDocumentController::quitLoop;
std::function<void()> AppDelegate::startSelfCheck;

const std::vector<MenuEntry>& AppDelegate::menu() { return DesktopMenus::menuBar(); }

void AppDelegate::installMenu(QMainWindow* window) { MenuBar::install(window); }

void AppDelegate::applicationWillFinishLaunching() {
    Theme::applyDark();
    // The shortcut hooks are set before collect and loadKept run further down.
    Shortcuts::readSetting = [](const std::string& key) { return Prefs::string(key); };
    Shortcuts::writeSetting = [](const std::string& key, const std::string& text) { Prefs::setString(key, text); };
    Shortcuts::putKeys = [] { MenuBarBuilder::putKeys(); };
    PictureSaving::jpegQuality = [] { return Prefs::jpegQuality(); };
    // Crash capture was installed before there were screens to list.
    SystemReport::displayLister = crashReportScreens;
    CrashReports::noteDisplays();
    // Installing an update closes the pictures as Close All does, asking
    // about unsaved changes, and then quits as Quit does.
    Updates::closeApp = [](std::function<void(bool)> done) { CloseInTurn::closeAll(std::move(done)); };
    Updates::showFolder = [](const std::string& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
    };
    // The result is dropped, so the update code does not learn from this call that a quit was
    // cancelled.
    Updates::quitApp = [] { PictureDocumentController::terminate(); };
    Commands::registry();
    Shortcuts::collect(menu());
    Shortcuts::loadKept();
    QIcon icon(":/AppIcon.svg");
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
    // Layer effects find patterns by name: built-in fills first, then the
    // library, then the user's own.
    PatternLibrary::installLookup();
}

void AppDelegate::applicationDidFinishLaunching() {
    PictureRelease::keepCrashHandler();
    Recovery::start();
    // A self-check run returns here even when no function is set, so it gets no recovery ticking,
    // update check, crash question or start window. The inner test matters because calling an
    // empty std::function throws.
    if (SelfCheck::active()) {
        if (startSelfCheck) startSelfCheck();
        return;
    }
    Recovery::startTicking();
    Updates::startDailyCheck();
    CrashReports::askPending();
    // Runs once the event loop turns, after this function has returned. The recovery offer goes
    // first, so the start window's test comes after it.
    QTimer::singleShot(0, [] {
        Recovery::offer();
        StartWindow::showIfNothingOpen();
    });
}

void AppDelegate::applicationOpen(const std::vector<std::filesystem::path>& files) {
    // Only this entry has the self-check test; the static openFiles opens files in either mode.
    if (SelfCheck::active()) return;
    openFiles(files);
}

void AppDelegate::openFiles(const std::vector<std::filesystem::path>& files) {
    PictureDocumentController::openFiles(files);
}

bool AppDelegate::terminate() { return PictureDocumentController::terminate(); }

void AppDelegate::showAbout() { AboutBox::show(); }

} // namespace vintor
