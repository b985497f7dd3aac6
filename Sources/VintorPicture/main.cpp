// Start-up: the engine's settings, release support, the three objects of the
// shell, then the event loop.

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/App/AppDelegate.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/App/SingleInstance.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/StartWindow.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/App/StartupTiming.hpp"
#include "VintorPicture/Shared/Files/RecentThumbs.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorRelease/Checks/ReleaseChecks.hpp"
#include "VintorRelease/SystemReport.hpp"

#include <QApplication>
#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace vintor;

namespace {

// Files handed over on the command line: everything after the program name
// that is not an option.
std::vector<std::filesystem::path> filesOf(const std::vector<std::string>& args) {
    std::vector<std::filesystem::path> files;
    for (size_t i = 1; i < args.size(); ++i)
        if (!args[i].empty() && args[i][0] != '-') files.emplace_back(args[i]);
    return files;
}

// For the benchmark: the time to the start window, then to a picture on screen.
void timeStartAndOpen() {
    auto* waitForStart = new QTimer;
    QObject::connect(waitForStart, &QTimer::timeout, [waitForStart] {
        if (!StartWindow::shown || !StartWindow::shown->isVisible()) return;
        waitForStart->stop();
        waitForStart->deleteLater();
        StartWindow::shown->repaint();
        StartupTiming::report("launch", StartupTiming::sinceStart());
        const std::string file = StartupTiming::fileToOpen();
        if (file.empty()) {
            QCoreApplication::exit(0);
            return;
        }
        const auto opened = std::chrono::steady_clock::now();
        PictureDocumentController::shared().openDocument(
            file, true, [opened](PictureDocument* document, bool, const std::exception_ptr& error) {
                if (error || !document || !document->pictureController()) {
                    std::fputs("open failed\n", stderr);
                    QCoreApplication::exit(1);
                    return;
                }
                auto* poll = new QTimer;
                QObject::connect(poll, &QTimer::timeout, [poll, document, opened] {
                    CanvasView* canvas = document->pictureController()->canvas;
                    if (!canvas->display || canvas->display->hasDirty()) return;
                    canvas->repaint();
                    StartupTiming::report(
                        "open", std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count());
                    // Megabytes the picture's planes hold, read by the benchmark beside the time.
                    if (document->doc) StartupTiming::report("held_mb", double(document->doc->pixelBytes()) / 1e6);
                    poll->stop();
                    poll->deleteLater();
                    QCoreApplication::exit(0);
                });
                poll->start(1);
            });
    });
    waitForStart->start(1);
}

// For the benchmark: once the pictures named on the command line are all on
// screen, the moment of the quit command, which goes to the front window's
// Quit item as Ctrl+Q does.
void timeQuit(size_t pictures) {
    if (pictures == 0) {
        std::fputs("VINTOR_TIMING=quit needs pictures to open\n", stderr);
        QCoreApplication::exit(1);
        return;
    }
    auto* poll = new QTimer;
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(poll, &QTimer::timeout, [poll, pictures, started] {
        // A picture that cannot open never comes: the run fails rather than waits for ever.
        if (std::chrono::steady_clock::now() - started > std::chrono::minutes(5)) {
            std::fputs("the pictures did not open\n", stderr);
            QCoreApplication::exit(1);
            return;
        }
        const auto& open = PictureDocumentController::shared().documents();
        if (open.size() < pictures) return;
        for (PictureDocument* d : open) {
            const PictureWindowController* c = d->pictureController();
            if (!c || !c->canvas->display || c->canvas->display->hasDirty()) return;
        }
        poll->stop();
        poll->deleteLater();
        QMainWindow* front = open.back()->pictureController()->window;
        front->repaint();
        for (QAction* item : front->menuBar()->findChildren<QAction*>()) {
            if (MenuBarBuilder::info(item).action != Cmd::terminate.action) continue;
            StartupTiming::report("quit_at", StartupTiming::steadyNow());
            item->trigger();
            return;
        }
        std::fputs("no Quit item\n", stderr);
        QCoreApplication::exit(1);
    });
    poll->start(1);
}

// Files handed over by a later launch: the editor comes forward and opens them.
void openHandedFiles(const SingleInstance::Files& files) {
    QWidget* front = QApplication::activeWindow();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!front && qobject_cast<QMainWindow*>(w) && w->isVisible()) front = w;
    bringToFront(front);
    AppDelegate::openFiles(files);
}

bool hasDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv) {
    StartupTiming::markStart();
    std::vector<std::string> args(argv, argv + argc);
    SelfCheck::setArguments(args);
    // A self-check run's usage error needs no display; its user folders are
    // pointed into the report folder before anything reads them.
    if (const auto status = SelfTest::prepare(args)) return *status;
    PictureRelease::bundleVersion = VINTOR_VERSION;

    {
        // A crash-test child names the screens in its report, as the program's own reports do.
        std::unique_ptr<QGuiApplication> screens;
        if (std::find(args.begin(), args.end(), "--crashreport-test") != args.end() && hasDisplay()) {
            screens = std::make_unique<QGuiApplication>(argc, argv);
            SystemReport::displayLister = AppDelegate::screensForReports;
        }
        // The crash-report test child, when args ask for it; then it never returns.
        ReleaseChecks::crashTest(args, PictureRelease::productName, PictureRelease::bundleIdentifier,
                                 PictureRelease::feedAddress, PictureRelease::bundleVersion);
        SystemReport::displayLister = nullptr;
    }
    configureEngine();
    PictureRelease::configure(args);

    if (!hasDisplay()) {
        std::fputs("Vintorcraft Picture needs a graphical desktop: no display was found (DISPLAY and "
                   "WAYLAND_DISPLAY are not set).\nStart it from a desktop session, or run it under Xvfb "
                   "(xvfb-run vintorcraft-picture), or set QT_QPA_PLATFORM=offscreen to run without a screen.\n",
                   stderr);
        return 2;
    }

    // Self-check runs and timed launches stand alone; any other launch with
    // files first offers them to the editor already running.
    const auto files = filesOf(args);
    const bool single = !SelfCheck::active() && !StartupTiming::enabled();
    SingleInstance instance(single ? SingleInstance::defaultPath() : QString());
    if (single && !files.empty() && instance.handOffOrClaim(files)) return 0;
    if (single) instance.claim();

    PictureApp application(argc, argv);
    // Lets the desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(PictureRelease::bundleIdentifier);
    Q_INIT_RESOURCE(resources);
    PictureDocumentController controller;
    AppDelegate delegate;
    // The entry alone reaches the self-check, which drives this program's
    // windows through the Qt check driver.
    AppDelegate::startSelfCheck = [] { SelfTest::start(SelfCheck::arguments()); };

    delegate.applicationWillFinishLaunching();
    QTimer::singleShot(0, [&delegate, &instance, files] {
        delegate.applicationDidFinishLaunching();
        instance.listen(openHandedFiles);
        delegate.applicationOpen(files);
        if (StartupTiming::timingQuit())
            timeQuit(files.size());
        else if (StartupTiming::enabled())
            timeStartAndOpen();
    });
    const int status = application.exec();
    // A thumbnail still being read would meet OpenSSL's exit-time cleanup on its thread.
    RecentThumbs::endRequests();
    return status;
}
