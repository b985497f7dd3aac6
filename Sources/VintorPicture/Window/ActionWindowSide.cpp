// The window side of playing recorded actions: the menu bars a menu step is
// found and sent in, the open pictures, the events served while a step's
// sheet, job or develop window is up, and the command records whose
// operations with settings play themselves, for the player in
// Shared/Actions/ActionPlayer.cpp.

#include "VintorPicture/Window/ActionWindowSide.hpp"

#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Actions/ActionPlayer.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

namespace vintor {

namespace {

// A menu or item title as a command path names it, as the recorder reads it.
std::string playCleaned(const QString& title) {
    return MenuSpec::actionPath({title.toStdString()}, MenuSpec::Marks::mnemonics);
}

QAction* playFindItem(const QList<QAction*>& items, const std::string& prefix, const std::string& path) {
    for (QAction* item : items) {
        if (item->isSeparator()) continue;
        const std::string name = prefix.empty() ? playCleaned(item->text()) : prefix + "/" + playCleaned(item->text());
        if (name == path) return item;
        // A title holding "/" still matches: the path is only ever compared whole.
        if (item->menu() && path.size() > name.size() && path.compare(0, name.size() + 1, name + "/") == 0)
            if (QAction* found = playFindItem(item->menu()->actions(), name, path)) return found;
    }
    return nullptr;
}

// One turn of the event loop: the events that came, else the first to come
// within 30 ms.
void playServeEvents() {
    QTimer slice;
    slice.setSingleShot(true);
    slice.start(30);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// While the step's sheet, busy job or develop window is open, the user
// answers it; a window closed meanwhile ends the wait.
void playWait(PictureWindowModel* model) {
    const QPointer<PictureWindowModel> window(model);
    auto sheetOpen = [&] {
        PictureWindowController* c = ActionWindowSide::controllerOf(window.data());
        return c && attachedSheet(c->window);
    };
    while (BusySheet::running > 0 || DevelopWindow::current || sheetOpen()) playServeEvents();
}

bool playSame(const CommandInfo& a, const CommandInfo& b) {
    return a.action == b.action && a.tag == b.tag && a.represented == b.represented;
}

QAction* playFindCommand(const QList<QAction*>& items, const CommandInfo& command) {
    for (QAction* item : items) {
        if (item->isSeparator()) continue;
        if (item->menu()) {
            if (QAction* found = playFindCommand(item->menu()->actions(), command)) return found;
        } else if (playSame(MenuBarBuilder::info(item), command)) {
            return item;
        }
    }
    return nullptr;
}

// A menu step's item in the window's menu bar: the one at its path when that
// runs its command, else its command's wherever it sits now.
QAction* playItem(const ActionStep& step, PictureWindowModel& window) {
    PictureWindowController* c = ActionWindowSide::controllerOf(&window);
    QWidget* shown = c ? c->window : nullptr;
    QAction* atPath = ActionMenus::item(step.command, shown);
    if (!step.commandId || (atPath && playSame(MenuBarBuilder::info(atPath), *step.commandId))) return atPath;
    auto* main = qobject_cast<QMainWindow*>(shown);
    auto* bar = main ? qobject_cast<QMenuBar*>(main->menuWidget()) : nullptr;
    QAction* byCommand = bar ? playFindCommand(bar->actions(), *step.commandId) : nullptr;
    return byCommand ? byCommand : atPath;
}

// The controller of an open window; a model of no open window is a fault of the player.
PictureWindowController& playController(PictureWindowModel& window) {
    if (PictureWindowController* c = ActionWindowSide::controllerOf(&window)) return *c;
    throw ActionError("The picture was closed, so the action stops here.");
}

class AppActionWindows : public ActionWindows {
public:
    const CommandRegistry& commands() override { return Commands::registry(); }
    bool isOpen(const PictureWindowModel* window) override { return ActionWindowSide::controllerOf(window); }
    PictureWindowModel* front() override { return PictureDocumentController::shared().frontPicture(); }
    std::vector<PictureWindowModel*> pictures() override {
        std::vector<PictureWindowModel*> open;
        for (PictureDocument* d : PictureDocumentController::shared().documents())
            if (PictureWindowController* c = d ? d->pictureController() : nullptr) open.push_back(c);
        return open;
    }
    std::optional<CommandInfo> menuCommand(const ActionStep& step, PictureWindowModel& window) override {
        QAction* found = playItem(step, window);
        CommandInfo command = MenuBarBuilder::info(found);
        if (!found || command.action.empty()) return std::nullopt;
        return command;
    }
    bool menuEnabled(const ActionStep& step, PictureWindowModel& window) override {
        QAction* found = playItem(step, window);
        return found && Commands::validate(&playController(window), MenuBarBuilder::info(found), found);
    }
    void performMenu(const ActionStep& step, PictureWindowModel& window) override {
        if (QAction* found = playItem(step, window))
            Commands::perform(&playController(window), MenuBarBuilder::info(found), found);
    }
    void waitForDialogs(PictureWindowModel* window) override { playWait(window); }
    void beep() override { UI::beep(); }
    void tellStopped(const std::string& message, const std::string& information,
                     PictureWindowModel* window) override {
        PictureWindowController* c = ActionWindowSide::controllerOf(window);
        UI::tellOn(message, information, c ? c->window : nullptr);
    }
};

} // namespace

namespace ActionMenus {

QAction* item(const std::string& path, QWidget* window) {
    if (!window) {
        if (PictureWindowController* f = PictureDocumentController::shared().frontPicture()) window = f->window;
        else window = QApplication::activeWindow();
    }
    auto* main = qobject_cast<QMainWindow*>(window ? window->window() : nullptr);
    // menuBar() would make one for a window without.
    auto* bar = main ? qobject_cast<QMenuBar*>(main->menuWidget()) : nullptr;
    return bar ? playFindItem(bar->actions(), {}, path) : nullptr;
}

} // namespace ActionMenus

namespace ActionWindowSide {

PictureWindowController* controllerOf(const PictureWindowModel* model) {
    if (!model) return nullptr;
    for (PictureDocument* d : PictureDocumentController::shared().documents())
        if (PictureWindowController* c = d ? d->pictureController() : nullptr;
            c && static_cast<const PictureWindowModel*>(c) == model)
            return c;
    return nullptr;
}

void install() {
    static AppActionWindows windows;
    ActionPlayer::windows = &windows;
}

} // namespace ActionWindowSide

} // namespace vintor

