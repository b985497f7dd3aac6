#include "VintorPicture/Window/Actions.hpp"

#include "VintorEngine/Core/Allocation.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Window/ChannelView.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorRelease/Release.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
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

bool PictureApp::channelKey(QEvent* event, QWidget* keyWindow) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Keypad digits count as digits.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
    if (key->key() < Qt::Key_2 || key->key() > Qt::Key_9) return false;
    auto* window = qobject_cast<PictureWindow*>(keyWindow ? keyWindow->window() : nullptr);
    if (!window || !window->controller) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return ChannelView::shortcut(*window->controller, int64_t(key->key() - Qt::Key_0));
}

bool PictureApp::notify(QObject* receiver, QEvent* event) {
    try {
        if (channelKey(event, activeWindow())) return true;
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportException(typeid(e).name(), e.what());
    } catch (...) {
        reportException("unknown exception", "");
    }
    return false;
}

bool PictureApp::event(QEvent* event) {
    // Qt's own answer would close the windows one by one, each asking alone,
    // and stop at the first picture window, which always refuses its close.
    if (event->type() == QEvent::Quit) {
        event->setAccepted(PictureDocumentController::terminate());
        return true;
    }
    return QApplication::event(event);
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
