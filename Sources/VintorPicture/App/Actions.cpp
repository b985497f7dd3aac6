#include "VintorPicture/App/Actions.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Core.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorRelease/Release.hpp"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <typeinfo>

namespace vintor {

namespace {
PictureApp* shared = nullptr;
} // namespace

PictureApp* app() { return shared; }

void configureEngine() {
    // Before any picture is read, so its buffers are reused by the edits that follow.
    detail::tuneHeap();
    // Before any document is opened, so its adjustment layers find their kinds.
    Adjustments::addAll();
    VintorFile::appName = "Vintorcraft Picture";
    VintorFile::fileExtension = "vcpic";
}

void bringToFront(QWidget* window) {
    if (!window) return;
    window->show();
    if (QGuiApplication::platformName() == "offscreen") return;
    window->raise();
    window->activateWindow();
}

PictureApp::PictureApp(int& argc, char** argv) : QApplication(argc, argv) {
    if (!shared) shared = this;
    setApplicationName("Vintorcraft Picture");
    setOrganizationName("Vintorcraft");
    setQuitOnLastWindowClosed(false);
}

bool PictureApp::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportException(typeid(e).name(), e.what());
    } catch (...) {
        reportException("unknown exception", "");
    }
    return false;
}

void PictureApp::reportException(const std::string& name, const std::string& reason) {
    ++caught;
    ReleaseApp::log(PictureRelease::exceptionEntry(name, reason, {}));
    // Told on the next turn: the event that failed may be in the middle of a paint or a menu.
    QTimer::singleShot(0, [reason] {
        UI::tell("Something went wrong.", reason.empty() ? "The command was stopped; your pictures are unchanged."
                                                         : reason);
    });
}

} // namespace vintor
