// The command records against the menu table, and the routing that judges
// and runs them for the front window.

#include "AppTestSupport.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/BatchWindows.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Commands/CommandDefs.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Window/StepOperation.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/RootView.hpp"
#include "VintorPicture/Window/WindowListMenu.hpp"
#include "VintorPicture/Window/WorkspaceCommands.hpp"
#include "VintorPicture/Window/LibraryCommands.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

using namespace vintor;

namespace {

using namespace AppTests;

// Every item a Linux menu bar can show, the fixed items of submenus filled at
// run time (Open Recent > Clear Menu) included, in both editions' menus.
void linuxItems(const std::vector<MenuEntry>& entries, std::vector<MenuEntry>& out) {
    for (const MenuEntry& e : entries) {
        if (e.omitOnLinux) continue;
        if (e.kind == MenuEntry::Kind::submenu) linuxItems(e.children, out);
        else if (e.kind == MenuEntry::Kind::item) out.push_back(e);
    }
}

// The menus as this desktop shows them, with the engine's
// registries and with registries that fill every generated submenu.
std::vector<MenuEntry> linuxItems() {
    MenuCatalogue filled;
    filled.adjustments["levels"] = {"Levels", true};
    filled.filterMenus = {"Blur"};
    filled.filters = {{"gaussian", "Gaussian Blur", "Blur", true}};
    filled.tonal["equalize"] = {"equalize", "Equalize", "Adjustments", false};
    std::vector<MenuEntry> out;
    for (const std::optional<MenuCatalogue>& catalogue : {std::optional<MenuCatalogue>(), std::optional(filled)}) {
        MenuOptions options;
        options.catalogue = catalogue;
        linuxItems(DesktopMenus::arrange(MenuSpec::menuBar(options)), out);
    }
    return out;
}

std::set<std::string> menuActions() {
    std::set<std::string> actions;
    for (const MenuEntry& e : linuxItems())
        if (!e.action.empty()) actions.insert(e.action);
    // The Workspace submenu's items are made as it opens.
    QMenu workspaces;
    WorkspaceMenu::fill(&workspaces, nullptr);
    for (const QAction* item : workspaces.actions())
        if (!item->isSeparator()) actions.insert(MenuBarBuilder::info(item).action);
    // So are the Place from Library submenu's, from the Library's overlays.
    QMenuBar bar;
    QMenu* library = new QMenu(&bar);
    library->setProperty("role", QStringLiteral("placeLibrary"));
    bar.addMenu(library);
    EXPECT_EQ(MenuBarBuilder::menuWithRole(&bar, "placeLibrary"), library);
    LibraryMenu::install(&bar, nullptr);
    for (const QAction* item : library->actions())
        if (!item->isSeparator()) actions.insert(MenuBarBuilder::info(item).action);
    // And the Window menu's list of the open pictures.
    PictureDocument* open = openInWindow(std::make_unique<PictureDocument>(std::make_shared<Document>(8, 8)));
    QMenu windows;
    WindowListMenu::fill(&windows, open->pictureController()->window);
    for (const QAction* item : windows.actions())
        if (!item->isSeparator()) actions.insert(MenuBarBuilder::info(item).action);
    closeAllPictures();
    return actions;
}

} // namespace

TEST(CommandRegistry, EveryMenuItemAndEveryRecordHasADefinition) {
    const std::set<std::string> inMenu = menuActions();
    ASSERT_GT(inMenu.size(), 100u);
    for (const std::string& action : inMenu) EXPECT_NE(CommandDefs::find(action), nullptr) << action;
    for (const auto& [action, command] : Commands::registry().all()) {
        EXPECT_EQ(command.id.action, action);
        EXPECT_NE(CommandDefs::find(action), nullptr) << action;
    }
    // One definition per command.
    std::set<std::string_view> defined;
    for (const CommandDef& def : CommandDefs::all())
        EXPECT_TRUE(defined.insert(def.id.action).second) << def.id.action << " is defined twice";
}

TEST(CommandRegistry, EveryDefinitionHasAMenuItemUnlessReachedOtherwise) {
    // This desktop's menus, and the menu data's items that only another desktop shows.
    std::set<std::string> inMenu = menuActions();
    for (const MenuCommandPath& command : MenuSpec::commands(MenuSpec::menuBar())) inMenu.insert(command.item.action);
    std::set<std::string_view> offMenu;
    for (const CommandDef& def : CommandDefs::all()) {
        EXPECT_EQ(inMenu.count(std::string(def.id.action)) != 0, def.inMenu) << def.id.action;
        if (!def.inMenu) offMenu.insert(def.id.action);
    }
    // Save To is reached by action playback only, Add Mask by the layer row menu, the link
    // button's command by the layers panel and the self-check; all three are built.
    EXPECT_EQ(offMenu, (std::set<std::string_view>{"saveDocumentTo:", "addMaskButton:", "toggleLink:"}));
    for (std::string_view action : offMenu) EXPECT_NE(Commands::registry().find(action), nullptr) << action;
}

TEST(CommandRegistry, ADefinitionWithoutARecordIsGreyedAndNeverRuns) {
    PictureDocument* open = openInWindow(std::make_unique<PictureDocument>(std::make_shared<Document>(8, 8)));
    PictureWindowController* c = open->pictureController();
    std::set<std::string_view> waiting;
    for (const CommandDef& def : CommandDefs::all()) {
        if (Commands::registry().find(def.id.action)) continue;
        waiting.insert(def.id.action);
        const CommandInfo item{std::string(def.id.action), 0, {}};
        EXPECT_FALSE(Commands::validate(c, item, nullptr)) << def.id.action;
        EXPECT_FALSE(Commands::perform(c, item)) << def.id.action;
        EXPECT_TRUE(def.inMenu) << def.id.action << " is not built and reachable from nowhere";
    }
    // Every command is built but the window system's own, which this desktop's menus leave out:
    // its window manager zooms and raises windows, and nothing here hides a program.
    const std::set<std::string_view> windowSystem = {Cmd::performZoom.action, Cmd::arrangeInFront.action,
                                                     Cmd::hide.action, Cmd::hideOtherApplications.action,
                                                     Cmd::unhideAllApplications.action};
    EXPECT_EQ(waiting, windowSystem);
    const std::set<std::string> shown = menuActions();
    for (std::string_view action : windowSystem) EXPECT_EQ(shown.count(std::string(action)), 0u) << action;
    closeAllPictures();
}

// Every built window command runs on a fresh picture with two painted
// layers and a selection, its dialogs answered Cancel, without a crash; the
// window still answers afterwards (when the command did not close it).
TEST(CommandRegistry, EveryBuiltWindowCommandRunsOnAFreshPicture) {
    // Dialogs that wait in an event loop of their own are cancelled as they show.
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        else if (modal) modal->close();
    });
    dismiss.start(5);
    // The settings the commands switch (grid, rulers, panels) are put back afterwards.
    UserDefaults& defaults = UserDefaults::standard();
    std::map<std::string, JSON> settings;
    for (const std::string& key : defaults.keys())
        if (const JSON* value = defaults.object(key)) settings.emplace(key, *value);
    size_t ran = 0;
    for (const auto& [action, command] : Commands::registry().all()) {
        if (command.scope != Command::Scope::window) continue;
        auto picture = std::make_shared<Document>(24, 16);
        for (const char* name : {"Bottom", "Top"}) {
            auto layer = std::make_shared<RasterLayer>();
            layer->name = name;
            layer->pixels->fill(RectI(2, 2, 12, 8), 0xFF3366CCu);
            picture->add(layer);
        }
        picture->selection = Select::rect(24, 16, RectI(4, 4, 8, 6));
        picture->history().reset("Open");
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(picture));
        QPointer<PictureWindowController> c = d->pictureController();
        ASSERT_TRUE(c) << action;
        // A switch runs twice, so what it switches for every window (selection edges) is as it was.
        for (int times = command.checked ? 2 : 1; times > 0 && c; --times) {
            Commands::run(*c, action, 0);
            settle();
            // Sheets opened with open() wait for no loop: cancel them too.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* sheet = qobject_cast<QDialog*>(top); sheet && sheet->isVisible()) sheet->reject();
            settle();
        }
        // A command's background job (Remove Background, Select Subject) ends on its own time.
        EXPECT_TRUE(BusySheet::waitForAll()) << action;
        settle();
        if (c) {
            EXPECT_FALSE(c->busy) << action;
            EXPECT_TRUE(Commands::validate(c, CommandInfo{"selectAll:", 0, {}}, nullptr)) << action;
        }
        closeAllPictures();
        ++ran;
    }
    EXPECT_GT(ran, 100u);
    for (const std::string& key : defaults.keys())
        if (!settings.count(key)) defaults.remove(key);
    for (const auto& [key, value] : settings) defaults.set(key, value);
}

TEST(CommandRegistry, ItemsForTheDelegateRunApplicationCommands) {
    for (const MenuEntry& e : linuxItems()) {
        if (!e.toDelegate) continue;
        if (const Command* command = Commands::registry().find(e.action)) {
            EXPECT_EQ(command->scope, Command::Scope::application) << e.action;
        }
    }
    // About, Settings, New, Open, Quit and the list of open pictures answer without a picture window.
    for (const char* action : {"showAbout:", "showSettings:", "newDocument:", "openDocument:", "closeAllPictures:",
                               "clearRecentDocuments:", "terminate:", "visitWebsite:", "makeKeyAndOrderFront:"}) {
        const Command* command = Commands::registry().find(action);
        ASSERT_NE(command, nullptr) << action;
        EXPECT_EQ(command->scope, Command::Scope::application) << action;
    }
}

TEST(CommandRegistry, RefusesASecondRecordAnUndefinedCommandAndARecordThatRunsNothing) {
    CommandRegistry r;
    r.add({.id = Cmd::zoomIn, .run = [](const CommandCall&) {}});
    EXPECT_THROW(r.add({.id = Cmd::zoomIn, .run = [](const CommandCall&) {}}), std::logic_error);
    EXPECT_THROW(r.add({.id = Cmd::zoomOut}), std::logic_error);
    EXPECT_THROW(r.add({.id = CommandId{"noSuchThing:"}, .run = [](const CommandCall&) {}}), std::logic_error);
    EXPECT_THROW(r.add({.run = [](const CommandCall&) {}}), std::logic_error);
    EXPECT_NE(r.find("zoomIn:"), nullptr);
    EXPECT_EQ(r.find("zoomOut:"), nullptr);
    EXPECT_EQ(r.all().size(), 1u);
    // Every area's records go in once together.
    CommandRegistry all;
    addAppCommands(all);
    addFileCommands(all);
    addEditCommands(all);
    addViewCommands(all);
    addWindowCommands(all);
    addWorkspaceCommands(all);
    addLayerCommands(all);
    addLayerTreeCommands(all);
    addSelectCommands(all);
    addChannelCommands(all);
    addFillCommands(all);
    addLayerMenuCommands(all);
    addLibraryCommands(all);
    addArtboardCommands(all);
    addImageCommands(all);
    addLinkMaskCommands(all);
    addAdjustCommands(all);
    addFilterCommands(all);
    addCameraRawCommands(all);
    addAlignCommands(all);
    addAutoAlignCommands(all);
    addBatchCommands(all);
    addLiquifyCommands(all);
    addSmartConvertCommands(all);
    addStyleCommands(all);
    addWarpCommands(all);
    EXPECT_EQ(all.all().size(), Commands::registry().all().size());
    EXPECT_EQ(all.steps().size(), Commands::registry().steps().size());
}

// A command's operation with settings is found by its stored kind, one a kind,
// and only whole: a kind, a way to play it and its dialog.
TEST(CommandRegistry, FindsEachStepByItsKindAndRefusesASecondOrAHalfDescribedOne) {
    const StepOperation::Play play = [](const ActionStep&, PictureWindowModel&) {};
    const auto described = [&play](std::string_view kind, bool withAsk) {
        return std::make_shared<const StepOperation>(
            StepOperation{.kind = kind, .title = "Test", .apply = play, .ask = withAsk ? play : StepOperation::Play{}});
    };
    CommandRegistry r;
    const std::shared_ptr<const StepOperation> sized = described("testsize", true);
    r.add({.id = Cmd::imageSize, .run = [](const CommandCall&) {}, .step = sized});
    r.add({.id = Cmd::zoomIn, .run = [](const CommandCall&) {}});
    EXPECT_EQ(r.step("testsize"), sized.get());
    EXPECT_EQ(r.find(Cmd::imageSize.action)->step, sized);
    EXPECT_EQ(r.step("menu"), nullptr);
    EXPECT_THROW(r.add({.id = Cmd::canvasSize, .run = [](const CommandCall&) {}, .step = described("testsize", true)}),
                 std::logic_error);
    EXPECT_THROW(r.add({.id = Cmd::trim, .run = [](const CommandCall&) {}, .step = described("testtrim", false)}),
                 std::logic_error);
    EXPECT_THROW(r.add({.id = Cmd::flipCanvasH, .run = [](const CommandCall&) {}, .step = described("", true)}),
                 std::logic_error);
    // A refused record leaves neither its command nor its operation behind.
    EXPECT_EQ(r.find(Cmd::canvasSize.action), nullptr);
    EXPECT_EQ(r.find(Cmd::trim.action), nullptr);
    EXPECT_EQ(r.step("testtrim"), nullptr);
    EXPECT_EQ(r.steps().size(), 1u);
    EXPECT_EQ(r.all().size(), 2u);
    // The application's operations with settings, each on its command's record.
    std::set<std::string_view> kinds;
    for (const auto& [action, command] : Commands::registry().all())
        if (command.step) kinds.insert(command.step->kind);
    EXPECT_EQ(kinds, (std::set<std::string_view>{"filter", "adjust", "cameraraw", "imagesize", "canvassize"}));
    EXPECT_EQ(Commands::registry().find(Cmd::imageSize.action)->step.get(), Commands::registry().step("imagesize"));
}

// Routing for a window

namespace {

class CommandRouting : public ::testing::Test {
protected:
    void SetUp() override {
        auto picture = std::make_shared<Document>(32, 24);
        auto layer = std::make_shared<RasterLayer>();
        layer->id = picture->newId();
        layer->name = "Background";
        picture->layers = {layer};
        picture->active = layer;
        picture->history().reset("Open");
        d = openInWindow(std::make_unique<PictureDocument>(picture));
        c = d->pictureController();
        savedGrid = Prefs::get("view.grid", 0);
        savedSnap = Prefs::get("view.snap", 1);
    }
    void TearDown() override {
        Prefs::set("view.grid", savedGrid);
        Prefs::set("view.snap", savedSnap);
        closeAllPictures();
    }

    struct Judged {
        bool enabled;
        std::string title;
        bool checkable;
        bool checked;
    };
    // Validates a fresh item titled "Item" with the command.
    Judged judge(PictureWindowController* front, const std::string& action, int64_t tag = 0) {
        QAction item("Item");
        const bool enabled = Commands::validate(front, CommandInfo{action, tag, {}}, &item);
        return {enabled, item.text().toStdString(), item.isCheckable(), item.isChecked()};
    }

    PictureDocument* d = nullptr;
    PictureWindowController* c = nullptr;
    double savedGrid = 0;
    double savedSnap = 1;
};

} // namespace

TEST_F(CommandRouting, AFreshPictureJudgesItsItems) {
    Prefs::set("view.grid", 0);
    c->root->showLayers = true;
    c->layersPanel->tab = 1;
    struct Case {
        std::string action;
        int64_t tag;
        bool enabled;
        std::string title;
        bool checkable;
        bool checked;
    };
    const Case cases[] = {
        {"undoStep:", 0, false, "Undo", false, false},
        {"redoStep:", 0, false, "Redo", false, false},
        // No file to go back to.
        {"revertDocumentToSaved:", 0, false, "Item", false, false},
        {"saveDocument:", 0, true, "Item", false, false},
        {"toggleGrid:", 0, true, "Item", true, false},
        {"showPanelFromMenu:", 1, true, "Item", true, true},
        {"showPanelFromMenu:", 0, true, "Item", true, false},
        {"newDocument:", 0, true, "Item", false, false},
        // The application's own answers with a picture open too.
        {"batch:", 0, true, "Item", false, false},
        // No command at all.
        {"noSuchThing:", 0, false, "Item", false, false},
        // An item without an action only opens its submenu.
        {"", 0, true, "Item", false, false},
    };
    for (const Case& k : cases) {
        const Judged j = judge(c, k.action, k.tag);
        EXPECT_EQ(j.enabled, k.enabled) << k.action << " " << k.tag;
        EXPECT_EQ(j.title, k.title) << k.action;
        EXPECT_EQ(j.checkable, k.checkable) << k.action;
        EXPECT_EQ(j.checked, k.checked) << k.action << " " << k.tag;
    }
}

TEST_F(CommandRouting, UndoIsTitledWithTheStepItTakes) {
    d->doc->history().commit("Brush");
    Judged undo = judge(c, "undoStep:");
    EXPECT_TRUE(undo.enabled);
    EXPECT_EQ(undo.title, "Undo Brush");
    c->undoStep();
    const Judged redo = judge(c, "redoStep:");
    EXPECT_TRUE(redo.enabled);
    EXPECT_EQ(redo.title, "Redo Brush");
    undo = judge(c, "undoStep:");
    EXPECT_FALSE(undo.enabled);
    EXPECT_EQ(undo.title, "Undo");
}

TEST_F(CommandRouting, WithoutAPictureWindowOnlyApplicationCommandsAnswer) {
    EXPECT_FALSE(judge(nullptr, "saveDocument:").enabled);
    EXPECT_FALSE(judge(nullptr, "toggleGrid:").enabled);
    EXPECT_EQ(judge(nullptr, "undoStep:").title, "Item") << "nothing to retitle from";
    EXPECT_TRUE(judge(nullptr, "newDocument:").enabled);
    EXPECT_TRUE(judge(nullptr, "showAbout:").enabled);
    EXPECT_FALSE(Commands::perform(nullptr, CommandInfo{"toggleSnap:", 0, {}}));

    // Clear Menu is greyed while there is nothing to clear.
    RecentFiles::clear();
    EXPECT_FALSE(judge(nullptr, "clearRecentDocuments:").enabled);
    RecentFiles::add("/tmp/some picture.png");
    ASSERT_FALSE(RecentFiles::list().empty());
    EXPECT_TRUE(judge(nullptr, "clearRecentDocuments:").enabled);
    EXPECT_TRUE(Commands::perform(nullptr, CommandInfo{"clearRecentDocuments:", 0, {}}));
    EXPECT_TRUE(RecentFiles::list().empty());
    EXPECT_FALSE(judge(nullptr, "clearRecentDocuments:").enabled);
}

TEST_F(CommandRouting, ABusyWindowRefusesEveryCommandAndRetitlesNothing) {
    d->doc->history().commit("Brush");
    c->busy = true;
    for (const char* action : {"undoStep:", "toggleGrid:", "showPanelFromMenu:", "saveDocument:", "newDocument:",
                               "terminate:", ""}) {
        const Judged j = judge(c, action);
        EXPECT_FALSE(j.enabled) << action;
        EXPECT_EQ(j.title, "Item") << action;
        EXPECT_FALSE(j.checkable) << action;
    }
    Prefs::set("view.snap", 1);
    EXPECT_FALSE(Commands::perform(c, CommandInfo{"toggleSnap:", 0, {}}));
    EXPECT_EQ(Prefs::get("view.snap", 1), 1);
    c->busy = false;
    EXPECT_TRUE(Commands::perform(c, CommandInfo{"toggleSnap:", 0, {}}));
    EXPECT_EQ(Prefs::get("view.snap", 1), 0);
}

TEST_F(CommandRouting, ActionPlaybackRunsTheWindowsCommandsByName) {
    Prefs::set("view.grid", 0);
    c->runCommand(Cmd::toggleGrid, 0);
    EXPECT_EQ(Prefs::get("view.grid", 0), 1) << "flips the grid as the View menu does";
    Commands::run(Cmd::showPanelFromMenu, *c, 0);
    c->runCommand(Cmd::showPanelFromMenu, 1);
    EXPECT_EQ(c->layersPanel->tab, 1) << "the tag reaches the command";

    // Unknown names and the application's own (Batch, Close All) change nothing.
    const size_t open = PictureDocumentController::shared().documents().size();
    const int64_t position = d->doc->history().position();
    for (const char* action : {"noSuchThing:", "batch:", "closeAllPictures:"}) c->runCommand(CommandId{action}, 0);
    settle();
    ASSERT_EQ(PictureDocumentController::shared().documents().size(), open);
    EXPECT_EQ(d->doc->history().position(), position);
    EXPECT_EQ(d->doc->layers.size(), 1u);
}
