// Workspaces in open windows: the Window > Workspace submenu, switching in
// every window, card tabs and the panel items.
#include "AppTestSupport.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Canvas/Rulers.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/RootView.hpp"
#include "VintorPicture/Window/WorkspaceCommands.hpp"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Drives workspaces through open windows: making, choosing, resetting and deleting them must
// change the menu, the card tabs and the rulers. A choice goes to the stored keys and to the open
// windows, and a new window starts from the stored keys, so these are cleared around each test.
// Dialogs are answered through the shared UIAnswers, which must be set before the menu item is
// triggered. The menu is brought up to date when it is about to show, so it is fetched again after
// a change.
const char* const wsWindowKeys[] = {"workspaces", "workspaces.damaged", "workspace", "inspector.tab", "layers.tab",
                                    "view.rulers"};

class WorkspaceWindows : public ::testing::Test {
protected:
    // Cleared here as well as afterwards, so keys left by tests outside this fixture can't change
    // the workspace or tabs a window starts with.
    void SetUp() override { clear(); }
    void TearDown() override {
        // Windows close before the keys go, so anything they stored is removed too. The answers
        // are reset because they are shared, and a prepared one may refer to a local of the
        // finished test.
        closeAllPictures();
        UIAnswers::prepared<WorkspaceMenu::Prepare>() = nullptr;
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        clear();
    }
    static void clear() {
        for (const char* key : wsWindowKeys) UserDefaults::standard().remove(key);
    }

    static PictureWindowController& newWindow() {
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(std::make_shared<Document>(64, 48)));
        return *d->pictureController();
    }

    // The menu is never opened on screen, so the signal that brings its items up to date is sent
    // by hand. Gives null when the menu bar has no such menu.
    static QMenu* workspaceMenu(PictureWindowController& c) {
        QMenu* menu = MenuBarBuilder::menuWithRole(c.window->menuBar(), "workspace");
        if (menu) Q_EMIT menu->aboutToShow();
        return menu;
    }

    // Each item as its title, with "*" for a tick and "-" for a disabled item;
    // a separator as "|".
    static std::vector<std::string> items(QMenu* menu) {
        std::vector<std::string> out;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) {
                out.push_back("|");
                continue;
            }
            std::string text = a->text().toStdString();
            if (a->isChecked()) text += " *";
            if (!a->isEnabled()) text += " -";
            out.push_back(text);
        }
        return out;
    }

    // The title must match exactly, and null means there is no such item, so a caller that
    // triggers the result relies on the item being there.
    static QAction* item(QMenu* menu, const QString& title) {
        for (QAction* a : menu->actions())
            if (a->text() == title) return a;
        return nullptr;
    }

    // The position in the tab bar is not the panel's tab number: tabs 0, 1, 2, 3 and 4 stand at
    // segments 0, 2, 3, 4 and 1.
    static int64_t selectedSegment(PictureWindowController& c) {
        return c.layersPanel->findChild<QTabBar*>()->currentIndex();
    }

    // A null string keeps the suggested name, while blanks are typed as they are. Both values are
    // captured by copy because the dialog asks for its answer after this function has returned.
    static void answerNewWorkspace(const QString& typed, bool ok) {
        UIAnswers::prepared<WorkspaceMenu::Prepare>() = [typed, ok](TextDialog::Form& form) {
            if (!typed.isNull()) form.field->setText(typed);
            ok ? form.ok() : form.cancel();
        };
    }
};

} // namespace

TEST_F(WorkspaceWindows, SubmenuListsTheWorkspacesAndFollowsNewAndDelete) {
    PictureWindowController& c = newWindow();
    QMenu* menu = workspaceMenu(c);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(items(menu), (std::vector<std::string>{"Essentials *", "Photography", "Painting", "Graphic and Web", "|",
                                                     "Reset Essentials", "New Workspace…", "Delete Workspace… -"}));

    // Accepted with the suggested name.
    QString offered;
    UIAnswers::prepared<WorkspaceMenu::Prepare>() = [&offered](TextDialog::Form& form) {
        offered = form.field->text();
        form.ok();
    };
    item(menu, "New Workspace…")->trigger();
    EXPECT_EQ(offered, "Workspace 1");
    // Making a workspace also chooses it, so the tick and the Reset title move to it. Delete is
    // enabled now because the one in use is not built in.
    menu = workspaceMenu(c);
    EXPECT_EQ(items(menu),
              (std::vector<std::string>{"Essentials", "Photography", "Painting", "Graphic and Web", "Workspace 1 *", "|",
                                        "Reset Workspace 1", "New Workspace…", "Delete Workspace…"}));

    // An underscore shows as typed; blanks only do nothing; a built-in's name is refused in the status bar.
    answerNewWorkspace(" My_Space ", true);
    item(menu, "New Workspace…")->trigger();
    menu = workspaceMenu(c);
    EXPECT_NE(item(menu, "My_Space"), nullptr);
    EXPECT_NE(item(menu, "Reset My_Space"), nullptr);
    answerNewWorkspace("   ", true);
    item(menu, "New Workspace…")->trigger();
    answerNewWorkspace("Another", false);
    item(menu, "New Workspace…")->trigger();
    // Still only Workspace 1 and My_Space: neither the blank name nor the cancelled one was added.
    EXPECT_EQ(Workspaces::mine().size(), 2u);
    EXPECT_FALSE(c.statusBar->showingToast());
    answerNewWorkspace("Painting", true);
    item(menu, "New Workspace…")->trigger();
    EXPECT_EQ(c.statusBar->message(), "That name belongs to a workspace that comes with the app: choose another.");
    EXPECT_EQ(Workspaces::mine().size(), 2u);

    // Delete, answered Delete from the prepared answers.
    UIAnswers::queued = {1};
    item(workspaceMenu(c), "Delete Workspace…")->trigger();
    EXPECT_EQ(UIAnswers::asked, (std::vector<std::string>{"Delete the workspace \u201CMy_Space\u201D?"}));
    menu = workspaceMenu(c);
    EXPECT_EQ(item(menu, "My_Space"), nullptr);
    EXPECT_TRUE(item(menu, "Essentials")->isChecked());
    // Workspace 1 still exists, but Essentials is in use now, and a built-in workspace can't be
    // deleted.
    EXPECT_FALSE(item(menu, "Delete Workspace…")->isEnabled());
}

// The choice is made in one window's menu and checked in both, so a change that reached only the
// window asked would fail.
TEST_F(WorkspaceWindows, SwitchingReachesEveryWindowAndNewWindowsStartFromIt) {
    PictureWindowController& a = newWindow();
    PictureWindowController& b = newWindow();
    item(workspaceMenu(b), "Photography")->trigger();
    for (PictureWindowController* c : {&a, &b}) {
        EXPECT_EQ(c->inspector->shown(), 4);
        EXPECT_EQ(WorkspaceMenu::cardTabs(*c), (CardTabs{4, 0}));
    }
    EXPECT_EQ(UserDefaults::standard().integer("inspector.tab"), 4);
    EXPECT_EQ(UserDefaults::standard().integer("layers.tab"), 0);

    item(workspaceMenu(a), "Graphic and Web")->trigger();
    for (PictureWindowController* c : {&a, &b}) {
        EXPECT_EQ(c->layersPanel->tab, 3);
        EXPECT_EQ(selectedSegment(*c), 4) << "Paths is the fifth segment";
    }

    // Chosen directly instead of through a menu, so the event loop gets its turn before the
    // windows are looked at.
    Workspaces::choose("Painting");
    settle();
    for (PictureWindowController* c : {&a, &b}) {
        EXPECT_EQ(WorkspaceMenu::cardTabs(*c), (CardTabs{1, 0}));
        // isHidden() tells whether the ruler itself was hidden, whatever the state of its window.
        EXPECT_TRUE(c->topRuler->isHidden());
    }
    // The default of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(Prefs::get("view.rulers", -1), 0);
    PictureWindowController& later = newWindow();
    EXPECT_EQ(WorkspaceMenu::cardTabs(later), (CardTabs{1, 0}));

    // Reset puts the stored layout back after the tabs were moved by hand.
    WorkspaceMenu::showCardTabs(a, 3, 2);
    item(workspaceMenu(a), "Reset Painting")->trigger();
    settle();
    EXPECT_EQ(WorkspaceMenu::cardTabs(a), (CardTabs{1, 0}));
    EXPECT_TRUE(a.topRuler->isHidden());
    Workspaces::choose("Essentials");
    settle();
    EXPECT_FALSE(a.topRuler->isHidden());
}

TEST_F(WorkspaceWindows, CardTabsAreShownClampedAndReadBack) {
    PictureWindowController& c = newWindow();
    struct Case {
        int64_t top, lower;
        CardTabs shown;
        int64_t segment;
    };
    // Asked top and lower tabs, the tabs then shown, and the segment of the lower one. Both are
    // held to 0 to 4: 9 becomes 4, -5 becomes 0, and 7 becomes 4, which stands at segment 1.
    const Case cases[] = {{3, 2, {3, 2}, 3}, {9, -5, {4, 0}, 0}, {-1, 7, {0, 4}, 1}, {2, 1, {2, 1}, 2}};
    for (const Case& k : cases) {
        WorkspaceMenu::showCardTabs(c, k.top, k.lower);
        EXPECT_EQ(WorkspaceMenu::cardTabs(c), k.shown) << k.top << ", " << k.lower;
        EXPECT_EQ(selectedSegment(c), k.segment) << k.top << ", " << k.lower;
    }
    // A window saved as a workspace keeps what it shows.
    WorkspaceMenu::showCardTabs(c, 3, 2);
    Workspaces::made("Shown");
    // made() is given only a name, so the 3 and 2 must come from the open window.
    EXPECT_EQ(Workspaces::mine(), (std::vector<Workspace>{{"Shown", 3, 2, true}}));
    EXPECT_EQ(Workspaces::current(), "Shown");
}

TEST_F(WorkspaceWindows, PanelItemsShowTheirTabAndTickIt) {
    PictureWindowController& c = newWindow();
    // Starts hidden, so the command has to bring the panels back as well as choose the tab.
    c.root->showLayers = false;
    // validate() puts the tick on whatever action it is given, so a bare one can be asked without
    // a menu.
    const auto ticked = [&c](int64_t tag) {
        QAction probe;
        Commands::validate(&c, CommandInfo{"showPanelFromMenu:", tag, {}}, &probe);
        return probe.isChecked();
    };
    // One command serves both cards: tag 14 shows the inspector's tab 4, while tag 3 below shows
    // tab 3 of the layers panel.
    Commands::perform(&c, CommandInfo{"showPanelFromMenu:", 14, {}});
    EXPECT_TRUE(c.root->showLayers);
    EXPECT_TRUE(c.root->showInspector);
    EXPECT_EQ(c.inspector->shown(), 4);
    EXPECT_EQ(UserDefaults::standard().integer("inspector.tab"), 4);

    Commands::perform(&c, CommandInfo{"showPanelFromMenu:", 3, {}});
    EXPECT_EQ(selectedSegment(c), 4);
    EXPECT_TRUE(ticked(3));
    EXPECT_FALSE(ticked(0));
    EXPECT_EQ(UserDefaults::standard().integer("layers.tab"), 3);

    // A tab chosen by hand is recorded for new windows too.
    c.layersPanel->findChild<QTabBar*>()->setCurrentIndex(1);
    EXPECT_EQ(c.layersPanel->tab, 4);
    EXPECT_EQ(UserDefaults::standard().integer("layers.tab"), 4);
}
