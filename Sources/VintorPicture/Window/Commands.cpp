/*
 * Carries a menu item, a key or a direct call to the registry record that answers its action.
 * trigger finds the picture window and hands over to perform, which validates, runs the record and
 * reports to the action recorder when an item started it; run skips both validation and recorder.
 * Items are greyed only while their menu is open, so perform cannot rely on an item's enabled
 * state and validates afresh each time.
 */
#include "VintorPicture/Window/Commands.hpp"

#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPicture/Window/BatchWindows.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <stdexcept>

namespace vintor {

namespace Commands {

PictureWindowController& controller(const CommandCall& call) { return controller(call.window()); }

PictureWindowController& controller(PictureWindowModel& model) {
    // A plain window model fails the cast and throws, so callers can use the reference without a
    // null check.
    auto* window = dynamic_cast<PictureWindowController*>(&model);
    if (!window) throw std::logic_error("a window command ran on a window model without its widgets");
    return *window;
}

PictureWindowController* frontController(const CommandCall& call) {
    return dynamic_cast<PictureWindowController*>(call.front);
}

const CommandRegistry& registry() {
    // Built once, on the first call, and const from then on: a new area has to add its records
    // inside this initialiser.
    static const CommandRegistry commands = [] {
        CommandRegistry r;
        addAppCommands(r);
        addFileCommands(r);
        addEditCommands(r);
        addViewCommands(r);
        addWindowCommands(r);
        addWorkspaceCommands(r);
        addLayerCommands(r);
        addLayerTreeCommands(r);
        addSelectCommands(r);
        addChannelCommands(r);
        addFillCommands(r);
        addLayerMenuCommands(r);
        addLibraryCommands(r);
        addArtboardCommands(r);
        addImageCommands(r);
        addLinkMaskCommands(r);
        addAdjustCommands(r);
        addFilterCommands(r);
        addCameraRawCommands(r);
        addAlignCommands(r);
        addAutoAlignCommands(r);
        addBatchCommands(r);
        addLiquifyCommands(r);
        addSmartConvertCommands(r);
        addStyleCommands(r);
        addWarpCommands(r);
        return r;
    }();
    return commands;
}

namespace {

QWidget* frontWindow() { return QApplication::activeWindow(); }

PictureWindowController* controllerOf(QWidget* window) {
    // The walk starts at the widget itself and climbs its parents, so a child or dialog parented
    // to a picture window leads to that window's controller.
    for (QWidget* w = window; w; w = w->parentWidget())
        if (auto* pw = qobject_cast<PictureWindow*>(w)) return pw->controller;
    return nullptr;
}

} // namespace

bool validate(PictureWindowController* front, const CommandInfo& command, QAction* item) {
    // A long job of the window refuses everything, and retitles nothing.
    if (front && front->busy) return front->loading && command.action == Cmd::performClose.action;
    // Validation passes an item without an action, yet perform turns it away before running
    // anything.
    if (command.action.empty()) return true;
    const Command* found = registry().find(command.action);
    if (!found) return false;
    // Decided before any callback below, since those may reach for the window. Paste, for example,
    // stays enabled with no picture open because its record has withoutWindow.
    if (found->scope == Command::Scope::window && !front) return bool(found->withoutWindow);
    const CommandCall call{front, command};
    // Title and check mark are set before needs and enabled are tested, so a greyed item still
    // shows its current wording.
    if (item && found->title) item->setText(QString::fromStdString(found->title(call)));
    if (item && found->checked) {
        item->setCheckable(true);
        item->setChecked(found->checked(call));
    }
    // Needs are tested against the front document, so an application command with no window skips
    // them.
    if (front && !CommandNeeds::met(found->needs, front->doc())) return false;
    return !found->enabled || found->enabled(call);
}

bool perform(PictureWindowController* front, const CommandInfo& command, QAction* item) {
    if (command.action.empty()) return false;
    if (!validate(front, command, item)) {
        UI::beep();
        return false;
    }
    const Command* found = registry().find(command.action);
    const CommandCall call{front, command};
    // A menu item or key passes the action recorder; other callers do not.
    ActionRecorder& recorder = ActionRecorder::shared();
    // The watch has to be taken before the command changes anything; it is handed back through
    // didRun once the command has finished.
    std::optional<ActionRecorder::Watch> watch = item ? ActionMenus::willRun(item, command, front) : std::nullopt;
    try {
        // validate lets a window command through without a window only when withoutWindow is set,
        // so it is called here unchecked.
        if (found->scope == Command::Scope::window && !front)
            found->withoutWindow(call);
        else
            found->run(call);
    } catch (...) {
        // A command that failed half way records nothing.
        if (item) recorder.didRun(std::nullopt);
        throw;
    }
    if (item) recorder.didRun(std::move(watch));
    return true;
}

// Needs, enabled and the window's busy state are not looked at here, and the recorder is not told.
// An application command counts as not found and beeps.
void run(PictureWindowController& window, const std::string& action, int64_t tag) {
    const Command* found = registry().find(action);
    if (!found || found->scope != Command::Scope::window) {
        UI::beep();
        return;
    }
    found->run(CommandCall{&window, CommandInfo{action, tag, {}}});
}

void run(CommandId id, PictureWindowController& window, int64_t tag) { run(window, std::string(id.action), tag); }

bool perform(CommandId id, PictureWindowController* window, int64_t tag) {
    // No item is passed, so nothing is retitled and the recorder is left out.
    return perform(window, CommandInfo{std::string(id.action), tag, {}});
}

void trigger(QAction* action, QWidget* window) {
    perform(controllerOf(window ? window : frontWindow()), MenuBarBuilder::info(action), action);
}

void aboutToShow(QMenu* menu, QWidget* window) {
    PictureWindowController* front = controllerOf(window);
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->menu()) continue;
        const CommandInfo info = MenuBarBuilder::info(action);
        // Items without an action keep whatever enabled state they already have.
        if (info.action.empty()) continue;
        action->setEnabled(validate(front, info, action));
    }
}

// A disabled QAction does not answer its shortcut, so an item left grey here would keep its key
// dead even after the command became possible again.
void aboutToHide(QMenu* menu) {
    // Re-enabled after the menu has closed, once the chosen item has been triggered.
    QTimer::singleShot(0, menu, [menu] {
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && !action->menu()) action->setEnabled(true);
    });
}

} // namespace Commands

// The window's own entry points

bool PictureWindowController::validate(const CommandInfo& command, QAction* item) {
    return Commands::validate(this, command, item);
}

void PictureWindowController::runCommand(CommandId command, int64_t tag) { Commands::run(command, *this, tag); }

} // namespace vintor
