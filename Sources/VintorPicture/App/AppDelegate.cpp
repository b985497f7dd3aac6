#include "VintorPicture/App/Actions.hpp"
#include "VintorPicture/App/AppDelegate.hpp"
#include "VintorPicture/App/Commands.hpp"

#include "VintorEngine/Render/Effects.hpp"
#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorPicture/App/PictureDocument.hpp"
#include "VintorPicture/App/PictureDocumentController.hpp"
#include "VintorPicture/App/RecentMenu.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/WindowListMenu.hpp"
#include "VintorPicture/Window/WorkspaceCommands.hpp"
#include "VintorPicture/Window/LibraryCommands.hpp"
#include "VintorPicture/App/StartWindow.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Settings/WindowLayout.hpp"
#include "VintorRelease/Release.hpp"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QTimer>
#include <functional>

#ifndef VINTOR_VERSION
#define VINTOR_VERSION ""
#endif
#ifndef VINTOR_BUILD
#define VINTOR_BUILD ""
#endif

namespace vintor {

namespace {

AppDelegate* theDelegate = nullptr;

MenuOptions menuOptions() {
    MenuOptions options;
    options.fromStore = ReleaseApp::fromStore();
    return options;
}

std::string orQuestionMark(const char* text) { return text && *text ? std::string(text) : std::string("?"); }

QWidget* frontWindow() {
    if (QWidget* w = QApplication::activeWindow()) return w;
    return nullptr;
}

} // namespace

AppDelegate::AppDelegate() {
    if (!theDelegate) theDelegate = this;
}

AppDelegate::~AppDelegate() {
    if (theDelegate == this) theDelegate = nullptr;
}

AppDelegate* AppDelegate::instance() { return theDelegate; }

std::function<void()> AppDelegate::quitLoop = [] { QCoreApplication::exit(0); };

const std::vector<MenuEntry>& AppDelegate::menu() {
    static const std::vector<MenuEntry> entries = DesktopMenus::arrange(MenuSpec::menuBar(menuOptions()));
    return entries;
}

void AppDelegate::installMenu(QMainWindow* window) {
    QMenuBar* bar = MenuBarBuilder::build(
        menu(), window, [window](QAction* action) { Commands::trigger(action, window); },
        [window](QMenu* m) { Commands::aboutToShow(m, window); });
    for (QMenu* m : bar->findChildren<QMenu*>())
        QObject::connect(m, &QMenu::aboutToHide, m, [m] { Commands::aboutToHide(m); });
    WorkspaceMenu::install(bar, window);
    LibraryMenu::install(bar, window);
    WindowListMenu::install(bar, window);
    RecentMenu::install(bar);
    window->setMenuBar(bar);
}

void AppDelegate::applicationWillFinishLaunching() {
    Theme::applyDark();
    Shortcuts::readSetting = [](const std::string& key) { return Prefs::string(key); };
    Shortcuts::writeSetting = [](const std::string& key, const std::string& text) { Prefs::setString(key, text); };
    Shortcuts::putKeys = [] { MenuBarBuilder::putKeys(); };
    PictureSaving::jpegQuality = [] { return Prefs::jpegQuality(); };
    Updates::tell = [](const std::string& message) { UI::tell(message, ""); };
    CrashReports::onPending = [](const std::vector<std::string>& reports) {
        UI::tell(reports.size() == 1 ? "Vintorcraft Picture ended unexpectedly last time."
                                     : "Vintorcraft Picture ended unexpectedly " + std::to_string(reports.size()) +
                                           " times.",
                 "The reports are kept in " + CrashReports::folder() + ".");
    };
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
    if (SelfCheck::active()) {
        SelfTest::start(SelfCheck::arguments());
        return;
    }
    Recovery::startTicking();
    Updates::startDailyCheck();
    CrashReports::askPending();
    QTimer::singleShot(0, [] {
        Recovery::offer();
        StartWindow::showIfNothingOpen();
    });
}

void AppDelegate::applicationOpen(const std::vector<std::filesystem::path>& files) {
    if (SelfCheck::active()) return;
    openFiles(files);
}

void AppDelegate::openFiles(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        PictureDocumentController::shared().openDocument(
            file, true, [](PictureDocument*, bool, const std::exception_ptr& error) {
                PictureDocumentController::presentError(error);
            });
    }
}

bool AppDelegate::terminate() {
    // A quit asked for while this one's questions wait is this same quit.
    static bool running = false;
    if (running) return false;
    const QScopedValueRollback<bool> busy(running, true);
    PictureDocumentController& controller = PictureDocumentController::shared();
    if (!controller.reviewUnsaved()) return false;
    {
        // Every window keeps its tool settings, written once for them all.
        const UserDefaults::Batch settings(UserDefaults::standard());
        if (theDelegate) Q_EMIT theDelegate->willTerminate();
        controller.closeAllToQuit();
    }
    Recovery::waitForWriting();
    quitLoop();
    return true;
}

void AppDelegate::showAbout() {
    const auto lines = AboutText::lines(orQuestionMark(VINTOR_VERSION), orQuestionMark(VINTOR_BUILD));
    QString text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += QString::fromStdString(lines[i]);
    }
    QMessageBox box(frontWindow());
    box.setWindowTitle("About Vintorcraft Picture");
    box.setText(text);
    box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box.exec();
}

} // namespace vintor
