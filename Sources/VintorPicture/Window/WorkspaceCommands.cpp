// The workspace commands of the Window menu, and the submenu that lists them.

#include "VintorPicture/Window/WorkspaceCommands.hpp"

#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/RootView.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vintor {

namespace WorkspaceMenu {


namespace {

// The window controllers of the open pictures, in the documents' order.
std::vector<PictureWindowController*> pictureWindows() {
    std::vector<PictureWindowController*> out;
    // Documents without a window controller are left out, so the result can be shorter than the
    // document list and holds no null.
    for (PictureDocument* d : PictureDocumentController::shared().documents())
        if (PictureWindowController* c = d->pictureController()) out.push_back(c);
    return out;
}

// Null when there is no front picture; the callers below test for that.
PictureWindowController* frontWindow() { return PictureDocumentController::shared().frontPicture(); }

// The command properties an item of the menu bar carries (see MenuBarBuilder).
QAction* commandItem(QMenu* menu, const QString& title, CommandId id, QWidget* window,
                     const std::string& represented = {}) {
    auto* item = new QAction(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")), menu);
    item->setProperty("action", QString::fromLatin1(id.action.data(), qsizetype(id.action.size())));
    // Set only for a name, so the Reset, New and Delete items carry no represented property.
    if (!represented.empty()) item->setProperty("represented", QString::fromStdString(represented));
    item->setMenuRole(QAction::NoRole);
    // The guarded pointer turns null when the window is destroyed, and the item then does nothing.
    QPointer<QWidget> target(window);
    QObject::connect(item, &QAction::triggered, item, [item, target] {
        if (target) Commands::trigger(item, target);
    });
    menu->addAction(item);
    return item;
}

} // namespace

// Shows both tabs, then stores what the panels report rather than what was asked, so the saved
// values match the screen. The order matters: reading shown() or tab before the switch would save
// the old tab.
void showCardTabs(PictureWindowController& c, int64_t top, int64_t lower) {
    c.inspector->show(Workspaces::clampTab(top));
    Workspaces::setInspectorTab(c.inspector->shown());
    c.layersPanel->selectTab(Workspaces::clampTab(lower));
    Workspaces::setLayersTab(c.layersPanel->tab);
    c.root->setNeedsLayout();
}

CardTabs cardTabs(const PictureWindowController& c) { return {c.inspector->shown(), c.layersPanel->tab}; }

// Fills the store's hooks with lambdas that capture nothing and look up the windows when called.
// Calling this again only assigns the same behaviour, so each menu bar may do it.
void connectStore() {
    Workspaces::Hooks& h = Workspaces::hooks;
    // With no picture window open the loop does not run, and no tab is stored either.
    h.applyToWindows = [](const CardTabs& tabs) {
        for (PictureWindowController* c : pictureWindows()) showCardTabs(*c, tabs.top, tabs.lower);
    };
    h.frontTabs = []() -> std::optional<CardTabs> {
        if (PictureWindowController* c = frontWindow()) return cardTabs(*c);
        return std::nullopt;
    };
    // The result tells the store whether there was a window to show the message in.
    h.toastFront = [](const std::string& message) {
        PictureWindowController* c = frontWindow();
        if (c) c->toast(message, false);
        return c != nullptr;
    };
    h.tell = [](const std::string& message) { UI::tell(message, ""); };
    h.confirm = [](const std::string& question, const std::string& informative) {
        return UI::confirm(question, informative, "Delete");
    };
}

void fill(QMenu* menu, QWidget* window) {
    // The items belong to the menu, so clear() deletes them; a pointer kept from an earlier fill
    // is no longer valid.
    menu->clear();
    // Read once, so the ticked item and the name after Reset agree.
    const std::string current = Workspaces::current();
    for (const Workspace& w : Workspaces::all()) {
        // The label and the command's argument differ on purpose: for Ink & Paint the text becomes
        // Ink && Paint for Qt, while the represented name stays Ink & Paint for the store to
        // match.
        QAction* item = commandItem(menu, QString::fromStdString(w.name), Cmd::choose, window, w.name);
        item->setCheckable(true);
        item->setChecked(w.name == current);
    }
    menu->addSeparator();
    commandItem(menu, QString::fromStdString("Reset " + current), Cmd::reset, window);
    commandItem(menu, QStringLiteral("New Workspace…"), Cmd::newWorkspace, window);
    // Sets the state at once; the registered command asks the same canDelete() when it is
    // validated.
    commandItem(menu, QStringLiteral("Delete Workspace…"), Cmd::deleteWorkspace, window)
        ->setEnabled(Workspaces::canDelete());
}

void install(QMenuBar* bar, QWidget* window) {
    // Comes before the menu is looked up, so the hooks are set even for a bar without this
    // submenu.
    connectStore();
    QMenu* menu = MenuBarBuilder::menuWithRole(bar, "workspace");
    if (!menu) return;
    // Connected after the builder's own validation, so the fresh items are validated here.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, window] {
        fill(menu, window);
        Commands::aboutToShow(menu, window);
    });
    // Gives the submenu its items before it is first opened; this first fill is not followed by
    // Commands::aboutToShow.
    fill(menu, window);
}

void newWorkspace() {
    // Without a front picture the prompt has no parent widget. An empty result leaves the store
    // untouched.
    const std::optional<QString> typed =
        TextDialog::ask("New Workspace",
                        {.label = "The panels as they show now, and the rulers, kept under a name.", .fieldWidth = 260},
                        QString::fromStdString(Workspaces::suggestedName()), UIAnswers::prepared<Prepare>(),
                        frontWindow() ? frontWindow()->window : nullptr);
    // The store trims the name and refuses blank and built-in ones itself.
    if (typed) Workspaces::made(typed->toStdString());
}

} // namespace WorkspaceMenu

// The items of the Workspace submenu, which is filled as it opens.
void addWorkspaceCommands(CommandRegistry& r) {
    // Sets the hooks at registration too, so the commands do not depend on a menu bar having been
    // installed first.
    WorkspaceMenu::connectStore();
    using Scope = Command::Scope;
    r.add({.id = Cmd::choose,
           .scope = Scope::application,
           .run =
               [](const CommandCall& c) {
                   // The name comes from the item's represented property, set in fill; a call
                   // without one changes nothing.
                   if (!c.item.represented.empty()) Workspaces::choose(c.item.represented);
               }});
    r.add({.id = Cmd::reset, .scope = Scope::application, .run = [](const CommandCall&) { Workspaces::reset(); }});
    r.add({.id = Cmd::newWorkspace,
           .scope = Scope::application,
           .run = [](const CommandCall&) { WorkspaceMenu::newWorkspace(); }});
    // enabled is asked afresh on each validation, so the answer follows the current workspace
    // rather than the state when the menu was filled.
    r.add({.id = Cmd::deleteWorkspace,
           .scope = Scope::application,
           .enabled = [](const CommandCall&) { return Workspaces::canDelete(); },
           .run = [](const CommandCall&) { Workspaces::deleteCurrent(); }});
}

} // namespace vintor
