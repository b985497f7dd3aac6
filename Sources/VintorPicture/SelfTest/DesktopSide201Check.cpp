// This desktop's menus and dialogs of workspaces, Keyboard Shortcuts, Layers
// to Files and artboards over the shared logic: the version order, keys made
// from Qt's modifiers and from the shared ones, the shortcut table made from
// the menus as data against the menu bar's items, Window > Workspace and New
// Workspace, the shortcut editor's rules, Layers to Files with a good and a
// bad folder, and New Artboard made and undone.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/App/AppDelegate.hpp"
#include "VintorPicture/Dialogs/ArtboardDialogs.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/ExportLayersDialog.hpp"
#include "VintorPicture/Dialogs/KeyboardShortcutsWindow.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/SelfTest/DialogAnswers.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Artboards.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Window/CommandRegistry.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/WorkspaceCommands.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace vintor::SelfTest {

// Named, not anonymous: the unity build puts this file beside the other areas.
namespace desktopSide201Parts {

namespace fs = std::filesystem;

// Written as Shortcuts::path builds it from the menu titles. It has to match KeyBox::path and the
// key of Shortcuts::keys letter for letter, so renaming a menu on the way changes it too.
const std::string invertPath = "Image > Adjustments > Invert";
// workspaces201 makes a workspace of this name and removes it again by the same name.
constexpr const char* workspaceName = "Desktop 201";

// Every text a dialog shows: labels, fields, buttons and pop-up items, the
// view's own before its children's, depth first.
void texts201(const QObject* view, std::vector<std::string>& into) {
    // The text of the view handed in is not taken, just that of the objects below it. Null adds
    // nothing, so callers may pass a dialog that did not open and see their words missing.
    if (!view) return;
    for (const QObject* child : view->children()) {
        if (const auto* popup = qobject_cast<const QComboBox*>(child)) {
            for (int i = 0; i < popup->count(); ++i) into.push_back(popup->itemText(i).toStdString());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(child)) {
            into.push_back(button->text().toStdString());
        } else if (const auto* field = qobject_cast<const QLineEdit*>(child)) {
            into.push_back(field->text().toStdString());
        } else if (const auto* label = qobject_cast<const QLabel*>(child)) {
            into.push_back(label->text().toStdString());
        }
        // Runs for every child, also for those whose text was just taken, since a pop-up or a
        // button can hold further widgets. An editable pop-up therefore adds the text of its field
        // after its items.
        texts201(child, into);
    }
}

std::vector<std::string> texts201(const QObject* view) {
    std::vector<std::string> into;
    texts201(view, into);
    return into;
}

// Compares whole texts, so "Name prefix" does not count as "Name" and a sentence must match down
// to its full stop.
bool has201(const std::vector<std::string>& words, const std::string& word) {
    return std::ranges::find(words, word) != words.end();
}

std::string joined201(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : "; ") + item;
    return text;
}

// Step 3: keys made from Qt's modifiers, from the shared ones and put on a
// menu item agree.
void keyCombos201() {
    // Sends each mix of modifiers from the stored bits through Qt's modifiers and the shared ones
    // and back. A loss at any turn shows as a difference from the bits it began with.
    bool flags = true;
    // The four low bits of i pick the modifiers, which covers all 16 mixes: i = 5, for instance,
    // is command with option.
    for (uint64_t i = 0; i < 16; ++i) {
        const uint64_t set = ((i & 1) ? KeyCombo::commandFlag : 0) | ((i & 2) ? KeyCombo::shiftFlag : 0) |
                             ((i & 4) ? KeyCombo::optionFlag : 0) | ((i & 8) ? KeyCombo::controlFlag : 0);
        const uint64_t masked = set & KeyCombo::modifierMask;
        const Qt::KeyboardModifiers qt = modifiers(set);
        const KeyCombo combo("y", menuMods(qt));
        const std::optional<KeyCombo> fromFlags = KeyCombo::make("y", KeyCombo("y", set).menuMods());
        const std::optional<KeyCombo> fromShared = KeyCombo::make("y", menuMods(qt));
        // make() is to give a combination for the letter just when command or control is among the
        // modifiers. For i = 6, shift with option, both results must be empty; for i = 9, command
        // with control, both must hold the same key.
        const bool same = combo.key == "y" && combo.mods == masked && masked == set && modifierFlags(qt) == set &&
                          KeyCombo("y", masked).menuMods() == combo.menuMods() && fromFlags == fromShared &&
                          fromFlags.has_value() == ((i & 1) || (i & 8));
        if (!same) {
            flags = false;
            note("KeyCombo for flags " + std::to_string(set) + ": " + std::to_string(masked) + " and " +
                 std::to_string(combo.mods));
        }
    }
    // Built directly and not through make(), as it carries Alt alone. It is then compared with
    // Qt's own key sequence, with the text read back from the item and with the stored bits.
    const KeyCombo f9(KeyCombo::function(9), MenuMods{.alt = true});
    QAction item(nullptr);
    item.setShortcut(MenuBarBuilder::keySequence(f9));
    const bool onItem = item.shortcut() == QKeySequence(Qt::ALT | Qt::Key_F9) && keyTextOf(&item) == f9.shown() &&
                        f9.shown() == "Alt+F9" && f9.mods == KeyCombo::optionFlag;
    check(flags && onItem,
          "KeyCombo's modifier bits are the stored form's; made from Qt's modifiers or from the shared modifiers it is "
          "the same; put on a menu item and read back (Alt+F9) (" +
              list(std::vector<bool>{true, flags, onItem}) + ")");
}

// Every item of a menu bar that carries a command path, submenus entered but
// for those filled as they open (recent files, workspaces, the Library), which
// the menus as data leave to the desktop.
void pathItems201(const QList<QAction*>& actions, std::map<std::string, QAction*>& into) {
    // The names are values of the menus' "role" property, not titles, so a change of wording does
    // not affect them. A submenu with one of these roles is passed over with everything in it.
    static const std::set<QString> filledLater = {QStringLiteral("openRecent"), QStringLiteral("services"),
                                                  QStringLiteral("workspace"), QStringLiteral("placeLibrary")};
    for (QAction* action : actions) {
        // An action that opens a submenu is entered and not recorded itself, so the map holds the
        // commands at the ends of the branches.
        if (QMenu* menu = action->menu()) {
            if (!filledLater.contains(menu->property("role").toString())) pathItems201(menu->actions(), into);
            continue;
        }
        const QVariant path = action->property("path");
        // Items without a path are left out. emplace keeps the first item when two carry the same
        // path.
        if (path.isValid() && !action->isSeparator()) into.emplace(path.toString().toStdString(), action);
    }
}

// Step 4: the table the menus as data make against this desktop's menu bar.
void shortcutTable201(QWidget* window) {
    // collect() fills the table that the whole app shares. It is copied first and put back as soon
    // as the result has been taken, and the check at the end compares the sizes to see that it is
    // back.
    const Shortcuts::Table kept = Shortcuts::table;
    const std::vector<MenuEntry>& menus = AppDelegate::menu();
    Shortcuts::collect(menus);
    const Shortcuts::Table data = Shortcuts::table;
    Shortcuts::table = kept;

    // Three kinds of command may differ between data and bar. Those whose title changes are known
    // by their action, since their path changes with the title; the optional ones and those left
    // out on Linux are known by their path.
    std::set<std::string> retitled, optional, leftOut;
    for (const MenuCommandPath& command : MenuSpec::commands(menus)) {
        // The titles are those of the menus above the command. Its own title has to be added
        // before the path matches the keys of the table.
        std::vector<std::string> titles = command.titles;
        titles.push_back(command.item.title);
        const std::string p = Shortcuts::path(titles);
        if (command.item.retitled) retitled.insert(command.item.action);
        if (command.item.optional) optional.insert(p);
        // Linux's bar leaves these out; the data keeps them for the shortcut list.
        if (command.item.omitOnLinux) leftOut.insert(p);
    }

    // Stays empty when the window has no menu bar, which the check refuses through its test of
    // bar.empty().
    std::map<std::string, QAction*> bar;
    if (QMenuBar* menuBar = mainMenuBar(window)) pathItems201(menuBar->actions(), bar);
    const auto actionOf = [](const QAction* item) { return MenuBarBuilder::info(item).action; };

    std::vector<std::string> onlyData, onlyBar, differ;
    // First direction: each command in the data, apart from the three exempt kinds, must be in the
    // bar with the key it should have.
    for (const auto& [p, entry] : data) {
        if (retitled.contains(entry.command.action) || optional.contains(p) || leftOut.contains(p)) continue;
        const auto found = bar.find(p);
        if (found == bar.end()) {
            onlyData.push_back(p);
            continue;
        }
        const auto change = Shortcuts::changed.find(p);
        // A key changed by the user goes before the one the command comes with. Having no key is
        // compared as an empty text and printed as "none" in the note.
        const std::optional<KeyCombo> expected = change != Shortcuts::changed.end() ? change->second : entry.own;
        const std::string wanted = expected ? expected->shown() : std::string();
        const std::string shown = keyTextOf(found->second);
        if (wanted != shown)
            differ.push_back(p + " " + (shown.empty() ? "none" : shown) + " " + (wanted.empty() ? "none" : wanted));
    }
    // Second direction: what the bar has beyond the data. Retitled commands are recognised by
    // their action here as well, and the items that place something from the Library are exempt
    // because the data does not list them.
    for (const auto& [p, item] : bar) {
        if (data.contains(p) || retitled.contains(actionOf(item)) || actionOf(item) == "placeFromLibrary:") continue;
        onlyBar.push_back(p);
    }
    std::ranges::sort(onlyData);
    std::ranges::sort(onlyBar);
    std::ranges::sort(differ);
    if (!onlyData.empty()) note("in the menus as data, not this desktop's menu bar: " + joined201(onlyData));
    if (!onlyBar.empty()) note("in this desktop's menu bar, not the menus as data: " + joined201(onlyBar));
    if (!differ.empty()) note("keys that differ: " + joined201(differ));
    // The lower bound of 201 commands keeps a nearly empty table from agreeing with a nearly empty
    // bar.
    check(onlyData.empty() && onlyBar.empty() && differ.empty() && data.size() >= 201 &&
              Shortcuts::table.size() == kept.size() && !bar.empty(),
          "the shortcuts' table made from the menus as data has every command of this desktop's menu bar, by the "
          "same place, with the same key (" +
              std::to_string(data.size()) + " and " + std::to_string(bar.size()) + " commands)");
}

// Separators are skipped here and in titled201, and both put the text through menusPlain, so a
// title from one can be looked up with the other.
std::vector<std::string> menuTitles201(QMenu& menu) {
    std::vector<std::string> titles;
    for (const QAction* item : menu.actions())
        if (!item->isSeparator()) titles.push_back(menusPlain(item->text()));
    return titles;
}

// Gives the first item with the title, or null, which the callers test before they use it.
QAction* titled201(QMenu& menu, const std::string& title) {
    for (QAction* item : menu.actions())
        if (!item->isSeparator() && menusPlain(item->text()) == title) return item;
    return nullptr;
}

// Step 6: Window > Workspace and New Workspace.
void workspaces201(CheckDriver& driver, const CheckWindow& window) {
    const WindowWidgets views = QtCheckDriver::widgets(window);
    // This step changes the rulers, the front tabs and the list of workspaces. The setting is read
    // first so that the end of the function can put it back.
    const double keptRulers = Prefs::get("view.rulers", 1.0);
    bool listed = false;
    {
        QMenu menu;
        // The menu is filled by the same call into a QMenu of its own, so the one in the window's
        // menu bar need not be opened.
        WorkspaceMenu::fill(&menu, views.window);
        std::vector<std::string> expected;
        for (const Workspace& w : Workspaces::all()) expected.push_back(w.name);
        expected.push_back("Reset " + Workspaces::current());
        expected.push_back("New Workspace\u2026");
        expected.push_back("Delete Workspace\u2026");
        if (menuTitles201(menu) == expected) {
            const QAction* deleteItem = titled201(menu, "Delete Workspace\u2026");
            const QAction* current = titled201(menu, Workspaces::current());
            // Delete has to be greyed out here, because at this point there should be no workspace
            // of one's own. The current workspace must carry the tick.
            listed = deleteItem && !deleteItem->isEnabled() && current && current->isChecked();
        } else {
            note("      the Workspace menu " + list(menuTitles201(menu)));
        }
    }

    bool asked = false;
    const auto keptPrepare = UIAnswers::prepared<WorkspaceMenu::Prepare>();
    // Acts in the user's place when the dialog comes up: checks the words, types the name and
    // presses OK. It refers to a local variable, so the former handler is put back right after
    // newWorkspace() returns.
    UIAnswers::prepared<WorkspaceMenu::Prepare>() = [&asked](TextDialog::Form& form) {
        const std::vector<std::string> words = texts201(form.dialog);
        asked = form.dialog &&
                (form.dialog->windowTitle() == QStringLiteral("New Workspace") || has201(words, "New Workspace")) &&
                has201(words, "The panels as they show now, and the rulers, kept under a name.") && form.field &&
                form.field->text().toStdString() == "Workspace " + std::to_string(Workspaces::mine().size() + 1);
        if (form.dialog) shot(form.dialog, "139a new workspace");
        if (form.field) form.field->setText(QString::fromLatin1(workspaceName));
        form.ok();
    };
    // Tabs other than 0 and 0 are brought to the front, so that a workspace which merely kept the
    // first tabs would not pass. The comparison below looks for the same 3 and 2 in the panels.
    driver.showTabs(window, CardTabs{3, 2});
    WorkspaceMenu::newWorkspace();
    UIAnswers::prepared<WorkspaceMenu::Prepare>() = keptPrepare;

    const std::optional<CardTabs> front =
        Workspaces::hooks.frontTabs ? Workspaces::hooks.frontTabs() : std::optional<CardTabs>();
    const CardTabs tabs = front.value_or(CardTabs{0, 0});
    bool kept = false;
    for (const Workspace& w : Workspaces::mine())
        if (w.name == workspaceName) {
            kept = Workspaces::current() == workspaceName && w.top == tabs.top && w.lower == tabs.lower &&
                   w.rulers == (Prefs::get("view.rulers", 1.0) >= 0.5) && views.inspector->shown() == 3 &&
                   views.layersPanel->tab == 2;
            break;
        }

    bool menuAfter = false;
    {
        // A second, fresh menu, because the first was filled before the workspace existed. Delete
        // has to be enabled by now and Reset has to carry the new name.
        QMenu menu;
        WorkspaceMenu::fill(&menu, views.window);
        const QAction* deleteItem = titled201(menu, "Delete Workspace\u2026");
        menuAfter = deleteItem && deleteItem->isEnabled() && !MenuBarBuilder::info(deleteItem).action.empty() &&
                    titled201(menu, std::string("Reset ") + workspaceName);
    }

    // The order matters: the workspace is removed, then Essentials is taken up, and the rulers
    // come last because a workspace brings a rulers setting of its own, which would otherwise win
    // over the user's.
    Workspaces::remove(workspaceName);
    Workspaces::use(Workspace{"Essentials", 0, 0, true});
    Prefs::set("view.rulers", keptRulers >= 0.5 ? 1.0 : 0.0);
    QtCheckDriver::layOut(window);
    check(listed && asked && kept && menuAfter,
          "Window > Workspace lists the shared workspaces and words; New Workspace asks in this desktop's dialog with "
          "the shared words and keeps the panels as they show (" +
              list(std::vector<bool>{listed, asked, kept, menuAfter}) + ")");
}

// Step 7: the Keyboard Shortcuts dialog and its rules.
void keyboardShortcuts201(const CheckWindow& window) {
    // Three keys for three outcomes: the one Invert is expected to have, one that another rule
    // holds back, and one that is free to be given.
    const KeyCombo ctrlI("i", KeyCombo::commandFlag);
    const KeyCombo ctrl3("3", KeyCombo::commandFlag);
    const KeyCombo given("y", KeyCombo::controlFlag | KeyCombo::commandFlag);
    // The refusal as the shared rules word it, from a scratch set of changes.
    Shortcuts::KeyTable scratch;
    // Asks the shared rules directly for the refusal, so the dialog's sentence is compared with
    // theirs and not with a copy kept here. The scratch table keeps the question away from the
    // real changes.
    const Shortcuts::Pressed refusal = Shortcuts::pressed(invertPath, ctrl3.key, ctrl3.menuMods(), scratch);
    const std::string refusedNote =
        std::holds_alternative<Shortcuts::Refused>(refusal) ? std::get<Shortcuts::Refused>(refusal).note : "?";

    bool words = false, refused = false, plain = false, givenOk = false;
    const auto keptPrepare = UIAnswers::prepared<KeyboardShortcutsWindow::Prepare>();
    UIAnswers::prepared<KeyboardShortcutsWindow::Prepare>() = [&](KeyboardShortcutsWindow& dialog) {
        // Goes on just for the dialog that is registered as the open one; otherwise the results
        // stay false and the check fails.
        if (KeyboardShortcutsWindow::dialog != &dialog) return;
        words = dialog.windowTitle() == QStringLiteral("Keyboard Shortcuts") && dialog.search &&
                dialog.search->placeholderText() == QStringLiteral("Find a command") && dialog.hint &&
                dialog.hint->text() == QStringLiteral("Click a command's key, then press the new key (Ctrl or Meta "
                                                      "with a key, or F1-F12). Backspace: none.") &&
                dialog.useDefaultsButton && dialog.useDefaultsButton->text() == QStringLiteral("Use Defaults") &&
                dialog.useDefaultsButton->toolTip() == QStringLiteral("Put back every key the commands come with");
        KeyBox* box = nullptr;
        for (KeyBox* b : dialog.findChildren<KeyBox*>())
            if (b->path == invertPath) {
                box = b;
                break;
            }
        if (box && box->onKey) {
            // The refused key and the plain letter are tried first, while the box still shows its
            // original key, so that "unchanged" can be seen. After the third key the box shows a
            // different text.
            box->onKey(ctrl3);
            refused = has201(texts201(&dialog), refusedNote) && box->text.toStdString() == ctrlI.shown();
            // The letter comes without modifiers, so the box must keep the key it had.
            box->onKey(KeyCombo("k", 0));
            plain = box->text.toStdString() == ctrlI.shown();
            box->onKey(given);
            givenOk = box->text.toStdString() == given.shown() &&
                      has201(texts201(&dialog), invertPath + ": " + given.shown() + ".");
        }
        // Pictured with the command's row in view, as a search for it shows it.
        if (dialog.search) dialog.search->setText(QStringLiteral("Invert"));
        shot(&dialog, "139b keyboard shortcuts");
        // Left by Cancel, or by reject() if there is no such button, so the dialog is dismissed
        // either way and the key given above is dropped.
        if (dialog.cancelButton) dialog.cancelButton->click();
        else dialog.reject();
    };
    KeyboardShortcutsWindow::run(QtCheckDriver::widgets(window).window);
    UIAnswers::prepared<KeyboardShortcutsWindow::Prepare>() = keptPrepare;
    const std::optional<KeyCombo> after = Shortcuts::keys(invertPath);
    // Read after the dialog has gone: the command must have its first key again, which shows that
    // the box's new key was not carried into the shared table.
    const bool left = after && after->shown() == ctrlI.shown() && !KeyboardShortcutsWindow::dialog;
    check(words && refused && plain && givenOk && left,
          "the Keyboard Shortcuts dialog says the shared words and follows the shared rules (" + ctrl3.shown() +
              " refused, a plain letter not taken, " + given.shown() + " given); Cancel leaves the keys (" +
              list(std::vector<bool>{words, refused, plain, givenOk}) + ")");
}

// A folder that does not exist sets the error code and gives an empty list without throwing. The
// names are sorted because the order of a directory's entries is not fixed, and names that begin
// with a dot are left out.
std::vector<std::string> filesIn201(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (const std::string name = it->path().filename().string(); !name.starts_with(".")) names.push_back(name);
    std::ranges::sort(names);
    return names;
}

// Step 8: Layers to Files into a folder of the run's, then into a folder that
// is no full path.
void layersToFiles201(const CheckWindow& window, PictureWindowModel& c) {
    const fs::path folder = out / "layers201desktop";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    // A run stores its destination as the last folder. The old one is kept here and put back once
    // the result has been checked.
    const std::string keptFolder = LayerExport::lastFolder();
    const PictureDocument* document = QtCheckDriver::document(window);
    const std::optional<fs::path> file = document ? document->fileURL : std::nullopt;
    // Worked out before the command runs, since the run changes the last folder and with it
    // possibly what the shared code would suggest.
    const std::string startFolder = LayerExport::startFolder(file);
    const std::string stem = LayerExport::stem(file, c.doc().name);

    bool starts = false, words = false;
    // The handler is moved out and later moved back rather than copied. In between, the one below
    // stands in for the person at the dialog.
    auto keptAnswer = std::move(UIAnswers::prepared<LayerExport::Answer>());
    UIAnswers::prepared<LayerExport::Answer>() = [&](ExportLayersForm& form) {
        if (form.dialog) {
            // The dialog is polished and laid out first, so that the picture taken below shows it
            // at its final sizes even if it has not yet been on the screen.
            form.dialog->ensurePolished();
            if (QLayout* layout = form.dialog->layout()) layout->activate();
        }
        const std::vector<QLineEdit*> fields = editableFields(form.dialog);
        // The destination is expected as the first field and the prefix as the second. The count
        // is tested before either is read.
        starts = fields.size() == 2 && fields[0]->text().toStdString() == startFolder &&
                 fields[1]->text().toStdString() == stem;
        const std::vector<std::string> shown = texts201(form.dialog);
        words = form.dialog && form.dialog->windowTitle() == QStringLiteral("Export Layers to Files") &&
                has201(shown, "Destination") && has201(shown, "Name prefix") && has201(shown, "File type") &&
                has201(shown, "Browse\u2026") && has201(shown, "Visible Layers Only") &&
                has201(shown, "Trim Layers (each file only as big as its layer)") && has201(shown, "Run");
        if (!words) note("      the Layers to Files dialog shows " + list(shown));
        if (form.dialog) shot(form.dialog, "139c layers to files");
        if (fields.size() == 2) {
            fields[0]->setText(QString::fromStdString(folder.string()));
            fields[1]->setText(QStringLiteral("Desktop201"));
        }
        return true;
    };
    QtCheckDriver::run(window, Cmd::exportLayersToFiles);
    UIAnswers::prepared<LayerExport::Answer>() = std::move(keptAnswer);
    // The export goes on after the command returns, so the folder is not listed until the window
    // is no longer busy.
    wait(20, [&c] { return !c.busy; });

    const std::vector<std::string> files = filesIn201(folder);
    // The picture has one layer, so there must be exactly one file: the prefix, a four-digit
    // number from 0000, and the layer's name.
    const bool ran = files == std::vector<std::string>{"Desktop201_0000_Layer 1.png"} &&
                     LayerExport::lastFolder() == folder.string() && !c.busy && BusySheet::running == 0;
    fs::remove_all(folder, ignored);
    LayerExport::setLastFolder(keptFolder);

    // Said over the window as a person sees it, answered once it is up.
    bool said = false, answered = false;
    QWidget* over = QtCheckDriver::widgets(window).window;
    // Set up before the export is started: the first function looks for the alert over the window
    // and the second reads and closes it. Both use local variables by reference, so the object
    // stays within this function.
    const DialogAnswer refusal([over] { return static_cast<QWidget*>(alertOver(over)); },
                 [&said, &answered, &c](QWidget* alert) {
                     const std::vector<std::string> shown = QtCheckDriver::viewTexts(alert);
                     said = has201(shown, "The layers could not all be exported.") &&
                            has201(shown, "Choose a destination folder.") && !c.busy;
                     answered = true;
                     shot(alert, "139d layers to files refused");
                     if (auto* box = qobject_cast<QMessageBox*>(alert)) box->accept();
                 });
    LayerExportChoice wrong;
    // A relative path, which the export must turn down with a message instead of writing beside
    // the program.
    wrong.folder = "not/a/full/path";
    wrong.prefix = "R";
    QtCheckDriver::askInPerson([&] {
        QtCheckDriver driver;
        driver.exportLayers(window, wrong);
        // The wait stands inside askInPerson so that the alert is read and closed while questions
        // are still being put on the screen.
        wait(10, [&answered] { return answered; });
    });
    check(starts && words && ran && said,
          "Layers to Files: this desktop's dialog starts in the shared folder and name, says the shared words, and Run "
          "goes into the shared run (one file here); a folder that is no full path is said in a sheet over the "
          "window (" +
              list(std::vector<bool>{starts, words, ran, said}) + ", " + list(files) + ")");
}

// Step 9: New Artboard, made through its dialog and undone.
void newArtboard201(const CheckWindow& window, PictureWindowModel& c) {
    Document& doc = c.doc();
    // Taken before the dialog opens and copied into the handler, so the fields are compared with
    // what the shared command asked at the start.
    const NewArtboardAsk asked = Artboards::asked(doc);
    bool seen = false;
    const auto keptPrepare = UIAnswers::prepared<NewArtboardDialog::Prepare>();
    UIAnswers::prepared<NewArtboardDialog::Prepare>() = [&seen, asked](NewArtboardDialog::Form& form) {
        QDialog* dialog = NewArtboardDialog::shown;
        // Does nothing without an open dialog or once the form has been answered, so a further
        // call cannot fill it in twice.
        if (!dialog || form.answered) return;
        dialog->ensurePolished();
        if (QLayout* layout = dialog->layout()) layout->activate();
        const std::vector<QLineEdit*> fields = editableFields(dialog);
        const std::vector<std::string> shown = texts201(dialog);
        std::vector<std::string> items;
        for (int i = 0; form.background && i < form.background->count(); ++i)
            items.push_back(form.background->itemText(i).toStdString());
        seen = fields.size() == 3 && fields[0]->text().toStdString() == asked.name &&
               fields[1]->text().toStdString() == std::to_string(asked.width) &&
               fields[2]->text().toStdString() == std::to_string(asked.height) && form.background &&
               form.background->currentIndex() == asked.background &&
               items == std::vector<std::string>{"White", "Black", "Transparent"} && has201(shown, "Name") &&
               has201(shown, "Width") && has201(shown, "Height") && has201(shown, "Background");
        if (!seen) note("      the New Artboard dialog shows " + list(shown));
        shot(dialog, "139e new artboard");
        if (fields.size() == 3) {
            // The spaces around the name and before the height are deliberate: the board has to
            // come out as "Desktop Board" and 40, which shows that the dialog trims what is typed.
            fields[0]->setText(QStringLiteral("  Desktop Board "));
            fields[1]->setText(QStringLiteral("50"));
            fields[2]->setText(QStringLiteral(" 40"));
        }
        // Index 1 is Black in the list just compared, so the board's back is expected to be
        // 0xFF000000, opaque black.
        if (form.background) form.background->setCurrentIndex(1);
        form.ok();
    };
    QtCheckDriver::run(window, Cmd::newArtboardDialog);
    UIAnswers::prepared<NewArtboardDialog::Prepare>() = keptPrepare;
    wait(2, [] { return !NewArtboardDialog::shown; });

    const std::vector<std::shared_ptr<GroupLayer>> boards = Artboards::all(doc);
    const std::shared_ptr<GroupLayer> board = boards.empty() ? nullptr : boards.front();
    const bool made = board && board->name == "Desktop Board" && board->frame && board->frame->w == 50 &&
                      board->frame->h == 40 && board->frame->back == 0xFF000000u &&
                      doc.history().undoTitle() == "New Artboard" && !NewArtboardDialog::shown;
    // A single undo has to remove the board entirely. The check tests for an empty list of boards
    // after it, which is what makes the command one step.
    QtCheckDriver::undoStep(window);
    // fromRgba keeps the alpha, where QColor's plain constructor from a packed value would make it
    // 255. The four parts below correspond to 0x96A0A4AC.
    const QColor outline = QColor::fromRgba(Artboards::outline);
    const bool outlined = outline.red() == 160 && outline.green() == 164 && outline.blue() == 172 &&
                          outline.alpha() == 150;
    // The size is that of the picture made in desktopSide201, the name is the first one while
    // there are no boards, and background 2 is Transparent in the dialog's list.
    const bool asExpected = asked == NewArtboardAsk{"Artboard 1", 300, 200, 2};
    check(asExpected && seen && made && Artboards::all(doc).empty() && outlined,
          "New Artboard: this desktop's dialog starts as the shared command asks and OK makes the board, one step; a "
          "board is outlined in the shared colour (" +
              list(std::vector<bool>{seen, made, outlined}) + ")");
}

} // namespace desktopSide201Parts

// The keys are checked without a window, and the remaining steps share one. workspaces201 runs
// before the dialogs and puts the panels back, and newArtboard201 comes last of them and expects a
// picture without boards.
void desktopSide201(CheckDriver& driver) {
    using namespace desktopSide201Parts;
    section("Workspaces, Keyboard Shortcuts, Layers to Files and artboards on this desktop over the shared code "
            "(2.01)");

    // 2. Version order, as the update check compares versions.
    const std::string version = PictureRelease::bundleVersion;
    // The whole part is 2 on both sides, so the second part decides: 1 comes after 0.
    check(versionAfter("2.01", "2.00"),
          "the version " + version + " is read as after 2.00, by the update check as by the app");

    // 3. Keys.
    keyCombos201();

    // 5. The picture, for the menu bar and the dialogs.
    Bitmap32 white(300, 200);
    // Opaque white, 300 by 200, on one layer. newArtboard201 expects this size in its dialog, and
    // layersToFiles201 expects one file for the one layer.
    white.fill(0xFFFFFFFFu);
    const CheckWindow window = driver.show(SharedChecks::oneLayer197("Exports 201", white));
    if (!driver.model(window)) {
        check(false, "a picture for this desktop's side opens");
        return;
    }

    // 4. The shortcut table, against this window's menu bar.
    shortcutTable201(QtCheckDriver::widgets(window).window);

    workspaces201(driver, window);
    // The model is fetched anew before each dialog step and the step is skipped if it is gone,
    // because a step before it may have taken the window down.
    if (driver.model(window)) keyboardShortcuts201(window);
    if (PictureWindowModel* c = driver.model(window)) layersToFiles201(window, *c);
    if (PictureWindowModel* c = driver.model(window)) newArtboard201(window, *c);

    // The Move tool is selected before closing, so the run does not end with another tool in hand.
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace vintor::SelfTest
