// The Window menu's panel items and keys, workspaces used, saved and listed,
// a menu command's key changed, taken from another, kept and read back, put
// back, the keys a menu command may take, and the Keyboard Shortcuts editor
// worked while it runs. Every setting, workspace and key it changes is put
// back.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Dialogs/KeyboardShortcutsWindow.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/WorkspaceCommands.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <memory>

namespace vintor::SelfTest {

namespace {

// Command paths in the form the menu items carry in their "path" property and the key table uses;
// they are compared as whole strings, so a renamed menu or command has to be renamed here too.
const std::string workspacesInvert = "Image > Adjustments > Invert";
const std::string workspacesLevels = "Image > Adjustments > Levels";
const std::string workspacesInverse = "Select > Inverse";
// The workspace is found again and removed by this name, so adding, looking up and cleaning up
// have to share it.
constexpr const char* workspacesMine = "Test Space";

std::shared_ptr<Document> workspacesPicture() {
    auto doc = SharedChecks::newDocument(40, 40, "Keys");
    auto background = SharedChecks::newLayer(*doc, "Background");
    // Opaque black, so that one Invert gives 0xFFFFFFFF; workspacesKeys reads that pixel back to
    // prove that the command really ran.
    background->pixels->fill(RectI{0, 0, 40, 40}, 0xFF000000u);
    SharedChecks::finish(*doc, {background}, background);
    return doc;
}

// The setting is kept as a number: 0.5 and above counts as on, and a setting never written counts
// as on through the default of 1.
bool workspacesRulers() { return Prefs::get("view.rulers", 1) >= 0.5; }

// Every item under the menu, submenus entered.
void workspacesItems(const QList<QAction*>& actions, std::vector<QAction*>& out) {
    for (QAction* a : actions) {
        // An item that opens a submenu is replaced by what is in it and is not listed itself, so
        // the list holds just the items that can be chosen, in menu order.
        if (a->menu()) workspacesItems(a->menu()->actions(), out);
        else if (!a->isSeparator()) out.push_back(a);
    }
}

std::vector<QAction*> workspacesAllItems(const WindowWidgets& c) {
    // Gathered anew on each call, so no item pointer is held over a change to the menus; without a
    // menu bar the list is empty.
    std::vector<QAction*> out;
    if (QMenuBar* bar = mainMenuBar(c.window)) workspacesItems(bar->actions(), out);
    return out;
}

// The live item that owns a command path on the window's bar; null for none.
QAction* workspacesItem(const WindowWidgets& c, const std::string& path) {
    const QString wanted = QString::fromStdString(path);
    for (QAction* a : workspacesAllItems(c))
        if (a->property("path").toString() == wanted) return a;
    return nullptr;
}

// The live item a key reaches on the window's bar; null when no item answers it.
QAction* workspacesAnswering(const WindowWidgets& c, const KeyCombo& combo) {
    const QKeySequence sequence = MenuBarBuilder::keySequence(combo);
    // Looks through all the shortcuts of an item, not just the first one it shows. When two items
    // share a key, the one earlier in the menus is returned.
    for (QAction* a : workspacesAllItems(c))
        if (a->shortcuts().contains(sequence)) return a;
    return nullptr;
}

// What an item shows as its key: "none" when it is missing, empty without a key.
std::string workspacesKey(const QAction* item) { return item ? keyTextOf(item) : "none"; }

bool workspacesFunctionKey(const QAction* item, Qt::Key key) {
    // Compares the main shortcut with the bare key, so F7 together with a modifier does not pass,
    // nor does a missing item.
    return item && item->shortcut() == QKeySequence(key);
}

// A Window menu item chosen as from the menu, waiting at most 5 s for the
// panel it brings up; nothing when it is missing.
void workspacesClick(const WindowWidgets& c, QMenu* windowMenu, const QString& title,
                     const std::function<bool()>& broughtUp) {
    QAction* item = menuItem(windowMenu, title);
    // An item that carries no action is left alone, and the caller's own look at the panels then
    // fails the check.
    if (!item || MenuBarBuilder::info(item).action.empty()) return;
    Commands::trigger(item, c.window);
    // The result of the wait is dropped on purpose of the flow here: callers read the panel state
    // again, so a time-out shows up as a false value in their report.
    wait(5, broughtUp);
}

// Chooses three panel items in turn and reads after each which tab is in front, then looks at the
// function keys and the Workspace submenu. The panel tabs are left at Histogram and Layers;
// workspaces145 sets them back later.
void workspacesMenu(const WindowWidgets& c) {
    QAction* windowEntry = menuItem(c.window, {"Window"});
    QMenu* windowMenu = windowEntry ? windowEntry->menu() : nullptr;
    workspacesClick(c, windowMenu, "Histogram", [&c] { return c.inspector->shown() == 4; });
    const bool histogram = c.inspector->shown() == 4;
    workspacesClick(c, windowMenu, "Channels", [&c] { return c.layersPanel->tab == 4; });
    const bool channels = c.layersPanel->tab == 4;
    // Layers comes after Channels, so the tab has to go from 4 back to 0; a tab that already stood
    // at 0 would prove nothing.
    workspacesClick(c, windowMenu, "Layers", [&c] { return c.layersPanel->tab == 0; });
    QAction* layersItem = menuItem(windowMenu, "Layers");
    const bool keys = workspacesFunctionKey(layersItem, Qt::Key_F7) &&
                      workspacesFunctionKey(menuItem(windowMenu, "Color"), Qt::Key_F6) &&
                      workspacesFunctionKey(menuItem(windowMenu, "Info"), Qt::Key_F8) &&
                      workspacesFunctionKey(menuItem(windowMenu, "Brush Settings"), Qt::Key_F5);
    QAction* workspace = menuItem(windowMenu, "Workspace");
    const bool layers = c.layersPanel->tab == 0;
    check(histogram && channels && windowMenu && layers && keys && workspace && workspace->menu(),
          "the Window menu lists the panels (Histogram, Channels, Layers ...) and brings each up, with panel keys "
          "(F5 to F8) (histogram " +
              value(histogram) + ", channels " + value(channels) + ", layers " + value(layers) + ", keys " +
              value(keys) + ")");
}

// Chooses a built-in workspace, arranges the panels by hand and keeps that as a new workspace,
// moves away from it, and then uses it again. The new workspace stays in the list when this
// returns; workspaces145 removes it.
void workspacesUsed(CheckDriver& driver, const CheckWindow& window, const WindowWidgets& c) {
    // Compares all three things a workspace brings back: the inspector's tab, the layers panel's
    // tab and the rulers.
    const auto shows = [&c](int64_t top, int64_t lower, bool rulers) {
        return c.inspector->shown() == top && c.layersPanel->tab == lower && workspacesRulers() == rulers;
    };
    Workspaces::choose("Photography");
    const bool photography = shows(4, 0, true);

    // By hand; segment 4 of the layers panel's tabs is the Paths tab.
    driver.showInspectorTab(window, 1);
    // Segment and tab numbers differ: segment 4 chosen here is tab 3 of the layers panel, which is
    // the number tested once the workspace is used again.
    driver.selectLayersSegment(window, 4);
    Prefs::set("view.rulers", 0);
    driver.markForLayout(window);
    // Must come after the changes above, since it is the arrangement of this moment that is
    // expected back. A window that reports no tabs gives a default CardTabs.
    Workspaces::add(workspacesMine, driver.tabs(window).value_or(CardTabs{}));

    // A menu of its own, filled the way the Workspace submenu is, so the listing can be read
    // without opening anything; it goes when the function returns.
    QMenu menu;
    WorkspaceMenu::fill(&menu, c.window);
    QAction* mine = menuItem(&menu, workspacesMine);
    QAction* deleteItem = menuItem(&menu, "Delete Workspace\u2026");
    const bool listed = mine && mine->isChecked() && deleteItem && deleteItem->isEnabled() &&
                        !MenuBarBuilder::info(deleteItem).action.empty();

    // Moves every value away from the kept ones: inspector tab 1 to 0, layers tab 3 to 0, rulers
    // off to on. Using the new workspace afterwards therefore has to change all three to pass.
    Workspaces::use(Workspace{"Essentials", 0, 0, true});
    const bool essentials = shows(0, 0, true);

    // Stays false when no workspace of that name is in the list, so a workspace that was not kept
    // fails the check as well.
    bool own = false;
    for (const Workspace& w : Workspaces::mine()) {
        if (w.name != workspacesMine) continue;
        Workspaces::use(w);
        own = shows(1, 3, false);
        break;
    }
    check(photography && essentials && listed && own,
          "workspaces: Photography shows the Histogram; a new workspace keeps the panels as they were and brings "
          "them back (Window > Workspace lists it, ticked) (photography " +
              value(photography) + ", essentials " + value(essentials) + ", own " + value(own) + ", listed " +
              value(listed) + ")");
}

// Works through one story in order: Invert moves to a free key, then takes Ctrl+L from Levels, the
// stored keys are read back, Ctrl+L inverts the picture, and the defaults return. Each part relies
// on the keys the part before it left. It needs the black picture from workspacesPicture as the
// model's document.
void workspacesKeys(const WindowWidgets& c, PictureWindowModel& model) {
    const KeyCombo ctrlI("i", KeyCombo::commandFlag);
    const KeyCombo ctrlL("l", KeyCombo::commandFlag);
    const KeyCombo moved("y", KeyCombo::commandFlag | KeyCombo::shiftFlag | KeyCombo::optionFlag);

    // The new key goes into this copy first; the menus follow once the copy is assigned to
    // Shortcuts::changed and apply has run, so both steps are repeated after each set.
    Shortcuts::KeyTable changes = Shortcuts::changed;
    Shortcuts::set(workspacesInvert, moved, changes);
    Shortcuts::changed = changes;
    Shortcuts::apply();
    const bool movedShown = workspacesKey(workspacesItem(c, workspacesInvert)) == moved.shown() &&
                            !workspacesAnswering(c, ctrlI) && !Shortcuts::command(ctrlI);

    // Returns the path of the command that lost the key, which has to be Levels here.
    const std::optional<std::string> takenFrom = Shortcuts::set(workspacesInvert, ctrlL, changes);
    Shortcuts::changed = changes;
    Shortcuts::apply();
    const bool kept = Prefs::string("shortcuts").find(workspacesInvert) != std::string::npos;

    // Emptying the table in memory first means that a Ctrl+L found below can only come from the
    // stored setting; Invert's default would be Ctrl+I.
    Shortcuts::changed.clear();
    Shortcuts::loadKept();
    const std::optional<KeyCombo> inEffect = Shortcuts::keys(workspacesInvert, nullptr);
    const bool back = inEffect && inEffect->key == "l" && inEffect->mods == KeyCombo::commandFlag;

    // Ctrl+L through the menu: the item that answers it now.
    Document& doc = model.document();
    // The item is looked up by key and not by path. If Ctrl+L still belonged to another command,
    // that one would run and the picture would not be inverted.
    if (QAction* answering = workspacesAnswering(c, ctrlL); answering && !MenuBarBuilder::info(answering).action.empty())
        Commands::trigger(answering, c.window);
    // The undo title tells that the command has reached the history, so the pixel is not read too
    // early.
    wait(5, [&doc] { return doc.history().undoTitle() == "Invert"; });
    const auto* raster = as<RasterLayer>(doc.active.get());
    const bool inverted = raster && raster->pixels->get(5, 5) == 0xFFFFFFFFu;

    // An empty key text is wanted, not "none": Levels has to be in the menu still, only without a
    // key.
    QAction* levels = workspacesItem(c, workspacesLevels);
    const KeyCombo editorKey("k", KeyCombo::commandFlag | KeyCombo::shiftFlag | KeyCombo::optionFlag);
    QAction* editor = menuItem(c.window, {"Edit", "Keyboard Shortcuts\u2026"});
    check(movedShown && takenFrom == workspacesLevels && inverted && levels && workspacesKey(levels).empty() &&
              kept && back && editor && workspacesKey(editor) == editorKey.shown(),
          "Edit > Keyboard Shortcuts (" + editorKey.shown() +
              "): a command's key changed (the menu shows it); a key another command had is taken from it (Levels' " +
              ctrlL.shown() + ", now Invert); kept for next time (moved " + value(movedShown) + ", taken from " +
              takenFrom.value_or("none") + ", inverted " + value(inverted) + ", kept " + value(kept) + ", back " +
              value(back) + ")");

    // Use Defaults, as the editor's button does.
    Shortcuts::changed.clear();
    Shortcuts::apply();
    QAction* invert = workspacesItem(c, workspacesInvert);
    levels = workspacesItem(c, workspacesLevels);
    const std::string invertKey = workspacesKey(invert);
    const std::string levelsKey = workspacesKey(levels);
    check(invertKey == ctrlI.shown() && levelsKey == ctrlL.shown() && invert &&
              workspacesAnswering(c, ctrlI) == invert,
          "Use Defaults puts every key back (" + invertKey + ", " + levelsKey + ")");

    // KeyCombo::make gives nothing for a combination a menu command may not take. A bare "k" is
    // refused, F3 passes without a modifier, and Ctrl+Shift+4 has to keep the digit in its text.
    const std::optional<KeyCombo> plain = KeyCombo::make("k", MenuMods{});
    const std::optional<KeyCombo> f3 = KeyCombo::make(KeyCombo::function(3), MenuMods{});
    const std::optional<KeyCombo> four = KeyCombo::make("4", MenuMods{.ctrl = true, .shift = true});
    const std::vector<KeyCombo>& reserved = Shortcuts::reserved();
    // One key stands for the whole reserved range: only Ctrl+2 is looked up.
    const bool ctrl2 = std::find(reserved.begin(), reserved.end(), KeyCombo("2", KeyCombo::commandFlag)) !=
                       reserved.end();
    const std::string f3Text = f3 ? f3->shown() : "none";
    const std::string fourText = four ? four->shown() : "none";
    check(!plain && f3Text == "F3" && fourText == "Ctrl+Shift+4" && ctrl2,
          "a plain letter is a tool's, not a menu command's; F-keys and Ctrl or Meta keys are; Ctrl+2 to Ctrl+9 "
          "stay the channels' (" +
              f3Text + ", " + fourText + ")");
}

// What the editor's driver found while the editor ran.
struct WorkspacesEditorFound {
    // All three start false and are set only by the driver, so an editor that never opens fails
    // the check.
    bool listed = false;
    bool pressed = false;
    bool taken = false;
};

// The command paths under Edit > AutoFill on the window's live menu bar.
std::vector<std::string> workspacesAutoFill(const WindowWidgets& c) {
    std::vector<std::string> paths;
    const QAction* autoFill = menuItem(c.window, {"Edit", "AutoFill"});
    std::vector<QAction*> items;
    if (autoFill && autoFill->menu()) workspacesItems(autoFill->menu()->actions(), items);
    // Builds the path from the visible text without its menu markup, to match the form in which
    // the editor's boxes would name such a command.
    for (const QAction* item : items)
        paths.push_back(Shortcuts::path({"Edit", "AutoFill", MenuBarBuilder::plainText(item->text()).toStdString()}));
    return paths;
}

// Opens the editor with a driver standing by, which reads the boxes, presses a key and cancels
// while KeyboardShortcutsWindow::run is still going. What it saw comes back through found and is
// judged once the dialog has closed.
void workspacesEditor(const WindowWidgets& c) {
    WorkspacesEditorFound found;
    // This desktop adds nothing under Edit; a stand-in AutoFill submenu with a keyed command takes the place of
    // what other desktops add there, and goes again once the dialog has closed.
    QPointer<QMenu> standIn;
    if (const QAction* edit = menuItem(c.window, {"Edit"}); edit && edit->menu()) {
        standIn = edit->menu()->addMenu("AutoFill");
        standIn->addAction("Contacts\u2026")->setShortcut(QKeySequence("Ctrl+Alt+Shift+F"));
    }
    const std::vector<std::string> autoFill = workspacesAutoFill(c);
    const auto answerEditor = [&found, &autoFill](QWidget* shown) {
        auto* dialog = qobject_cast<KeyboardShortcutsWindow*>(shown);
        // A dialog of another kind is not touched, and found then keeps its false values.
        if (!dialog) return;
        const QList<KeyBox*> boxes = dialog->findChildren<KeyBox*>();
        KeyBox* invert = nullptr;
        KeyBox* inverse = nullptr;
        bool systemAdded = false;
        for (KeyBox* box : boxes) {
            if (!invert && box->path == workspacesInvert) invert = box;
            if (!inverse && box->path == workspacesInverse) inverse = box;
            // Tested both by the path's beginning and against the list read from the menu, so a
            // listed AutoFill command is noticed either way.
            systemAdded = systemAdded || box->path.starts_with("Edit > AutoFill") ||
                          std::find(autoFill.begin(), autoFill.end(), box->path) != autoFill.end();
        }
        // One box for each entry of the key table is expected. The test for a non-empty autoFill
        // makes sure there was something to leave out; otherwise its absence would mean nothing.
        found.listed = !autoFill.empty() && size_t(boxes.size()) == Shortcuts::table.size() && invert &&
                        invert->text.toStdString() == KeyCombo("i", KeyCombo::commandFlag).shown() && !systemAdded;
        if (invert && invert->onKey) invert->onKey(KeyCombo("i", KeyCombo::shiftFlag | KeyCombo::commandFlag));
        found.pressed =
            invert && invert->text.toStdString() == KeyCombo("i", KeyCombo::shiftFlag | KeyCombo::commandFlag).shown();
        found.taken = inverse && inverse->text.isEmpty();
        // Paints at once rather than at the next turn of the loop, so the picture taken below has
        // the new key texts.
        dialog->repaint();
        shot(dialog, "18m keyboard shortcuts");
        // The dialog has to be ended on either path, since run comes back only when it has closed.
        if (dialog->cancelButton)
            dialog->cancelButton->click();
        else
            dialog->reject();
    };
    // Set up before run, which does not return while the dialog is open. The driver refers to
    // found and autoFill, so both are declared earlier and outlive it.
    const DialogAnswer answer([] { return static_cast<QWidget*>(KeyboardShortcutsWindow::dialog); }, answerEditor);
    KeyboardShortcutsWindow::run(c.window);
    // Deleting the menu takes its entry out of Edit as well; when no menu was added the pointer is
    // null and this does nothing.
    delete standIn.data();
    // Nothing to wait for: the dialog ended with run; this proves Cancel changes no key afterwards.
    spin(0.1);
    const bool keysKept =
        workspacesKey(workspacesItem(c, workspacesInvert)) == KeyCombo("i", KeyCombo::commandFlag).shown() &&
        workspacesKey(workspacesItem(c, workspacesInverse)) ==
            KeyCombo("i", KeyCombo::shiftFlag | KeyCombo::commandFlag).shown();
    check(found.listed && found.pressed && found.taken && keysKept,
          "the Keyboard Shortcuts dialog lists every command with its key; a key pressed in a box takes it from the "
          "command that had it (Select > Inverse); Cancel leaves the keys (listed " +
              value(found.listed) + ", pressed " + value(found.pressed) + ", taken " + value(found.taken) + ")");
}

} // namespace

// Opens a picture, notes the settings, runs the four parts and puts everything back. The workspace
// parts are undone before the key parts begin, and the picture is closed last because all parts
// work on its window.
void workspaces145(CheckDriver& driver) {
    section("The Window menu, workspaces and keyboard shortcuts (" + VintorFile::appName + " 1.44)");
    const CheckWindow window = driver.show(workspacesPicture());
    PictureWindowModel* c = driver.model(window);
    const WindowWidgets widgets = QtCheckDriver::widgets(window);
    // Nothing has been changed up to here, so leaving early has nothing to put back.
    if (!c) {
        check(false, "a picture for the Window menu opens");
        return;
    }
    // These three have to be read before the first part runs, as the parts overwrite them.
    const double keptRulers = Prefs::get("view.rulers", 1);
    const std::string keptWorkspace = Workspaces::current();
    const Shortcuts::KeyTable keptKeys = Shortcuts::changed;

    workspacesMenu(widgets);
    workspacesUsed(driver, window, widgets);
    Workspaces::remove(workspacesMine);
    Workspaces::use(Workspace{"Essentials", 0, 0, true});
    Workspaces::choose(keptWorkspace);
    // Comes after the workspaces are used, because using one sets the rulers too and would
    // overwrite the value put back here.
    Prefs::set("view.rulers", keptRulers >= 0.5 ? 1 : 0);
    driver.markForLayout(window);

    workspacesKeys(widgets, *c);
    workspacesEditor(widgets);

    // workspacesKeys ends with the table of changes emptied, so keys the user had changed before
    // the run return only through this copy, and reach the menus through apply.
    Shortcuts::changed = keptKeys;
    Shortcuts::apply();
    driver.close(window);
}

} // namespace vintor::SelfTest
