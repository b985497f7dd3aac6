#include "VintorPicture/Window/Actions.hpp"

#include "VintorEngine/Core/Allocation.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/SheetHost.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Shared/Window/CommandRegistry.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPicture/Window/ChannelView.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorRelease/Release.hpp"

#include <QAction>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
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
    ActionRecorder::commandOpen = [](PictureWindowModel* watched) {
        if (BusySheet::running > 0) return true;
        return watched && watched->sheetHost && attachedSheet(watched->sheetHost->sheetParent());
    };
}

QWidget* attachedSheet(QWidget* window) {
    if (!window) return nullptr;
    for (QDialog* d : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (d->isVisible() && d->windowModality() == Qt::WindowModal) return d;
    return nullptr;
}

// The action recorder's menu lookups

namespace {

// What holds an item or a menu's own item in a menu bar: its menu, or the bar itself.
QWidget* holderOf(const QAction* item) {
    for (QObject* o : item->associatedObjects())
        if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o)) return static_cast<QWidget*>(o);
    return nullptr;
}

// The command's item in the menu data this desktop shows: its titles, top menu first.
const MenuCommandPath* dataItem(const CommandInfo& command) {
    static const std::vector<MenuCommandPath> items = MenuSpec::commands(DesktopMenus::menuBar());
    for (const MenuCommandPath& p : items)
        if (p.item.action == command.action && p.item.tag.value_or(0) == command.tag &&
            p.item.represented.value_or(std::string()) == command.represented)
            return &p;
    return nullptr;
}

} // namespace

namespace ActionMenus {

std::optional<std::string> path(const QAction* item, const CommandInfo& command) {
    if (!item) return std::nullopt;
    if (item->associatedObjects().isEmpty()) {
        const MenuCommandPath* p = command.action.empty() ? nullptr : dataItem(command);
        if (!p) return std::nullopt;
        return MenuSpec::actionPath(p->titles);
    }
    std::vector<std::string> titles{item->text().toStdString()};
    for (const QAction* current = item;;) {
        QWidget* holder = holderOf(current);
        if (qobject_cast<QMenuBar*>(holder)) break;
        auto* menu = qobject_cast<QMenu*>(holder);
        // A context menu, or a menu outside any bar.
        if (!menu) return std::nullopt;
        current = menu->menuAction();
        titles.insert(titles.begin(), current->text().toStdString());
    }
    return MenuSpec::actionPath(titles, MenuSpec::Marks::mnemonics);
}

std::optional<ActionRecorder::Watch> willRun(QAction* item, const CommandInfo& command, PictureWindowModel* on) {
    // Read after the command, for an item that retitles itself; an item the
    // command took away keeps its title from before.
    QPointer<QAction> held(item);
    const MenuCommandPath* data = item && item->text().isEmpty() ? dataItem(command) : nullptr;
    std::string before = data ? data->item.title : MenuBarBuilder::plainText(item ? item->text() : QString()).toStdString();
    auto title = [held, before] {
        if (!held || held->text().isEmpty()) return before;
        return MenuBarBuilder::plainText(held->text()).toStdString();
    };
    return ActionRecorder::shared().willRun(title, [item, &command] { return path(item, command); },
                                            [on] { return on; });
}

} // namespace ActionMenus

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
    // Nothing here knows how far the event got, so the alert promises nothing
    // of the pictures. Told on the next turn: the event that failed may be in
    // the middle of a paint or a menu.
    const std::string partWay = "The command stopped before it was done, so the picture it worked on may be changed.";
    QTimer::singleShot(0, [reason, partWay] {
        UI::tell("Something went wrong.", reason.empty() ? partWay : reason + "\n\n" + partWay);
    });
}

} // namespace vintor
