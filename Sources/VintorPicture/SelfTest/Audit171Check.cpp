// The third audit's minors 141 to 143: a key combination is one key whatever
// order its modifiers come in, is taken from the command that had it, is
// named as typed and read back so; the Keyboard Shortcuts editor refuses the
// channels' keys and keys no menu may take; Help > Keyboard Shortcuts lists
// the keys in effect; new windows keep the rulers as left, a workspace sets
// them, and a workspace named with "_" is listed and deleted only when asked.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/Rulers.hpp"
#include "VintorPicture/Dialogs/KeyboardShortcutsWindow.hpp"
#include "VintorPicture/Dialogs/ShortcutListWindow.hpp"
#include "VintorPicture/App/AppDelegate.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/WorkspaceCommands.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <memory>

namespace vintor::SelfTest {

namespace {

const std::string keys171Invert = "Image > Adjustments > Invert";
const std::string keys171Levels = "Image > Adjustments > Levels";
// The "/" belongs to the command's own name; levels of a path are parted by " > ". The first check
// looks this whole string up in the key table.
const std::string keys171Brightness = "Image > Adjustments > Brightness/Contrast";
const std::string keys171Revert = "File > Revert to Saved";
// The underscore is the case under test: the menu titles are compared with this text exactly.
constexpr const char* keys171Space = "My_Space";

std::shared_ptr<Document> keys171Picture(const std::string& name, bool black) {
    auto doc = SharedChecks::newDocument(60, 40, name);
    auto background = SharedChecks::newLayer(*doc, "Background");
    if (black) background->pixels->fill(RectI{0, 0, 60, 40}, 0xFF000000u);
    SharedChecks::finish(*doc, {background}, background);
    return doc;
}

// Walks submenus depth first and gathers the leaves in menu order. An action that opens a submenu
// is not gathered itself, and separators are skipped. The pointers stay owned by their menus, so
// the list is good only while those menus stand.
void keys171Items(const QList<QAction*>& actions, std::vector<QAction*>& out) {
    for (QAction* a : actions) {
        if (a->menu())
            keys171Items(a->menu()->actions(), out);
        else if (!a->isSeparator())
            out.push_back(a);
    }
}

// The key the window's live menu item for the path shows; "" for no item or no key.
std::string keys171Item(QWidget* window, const std::string& path) {
    std::vector<QAction*> items;
    if (QMenuBar* bar = mainMenuBar(window)) keys171Items(bar->actions(), items);
    const QString wanted = QString::fromStdString(path);
    // Matches the "path" property and not the visible title, since items in different menus may
    // share a title. The first match wins.
    for (QAction* a : items)
        if (a->property("path").toString() == wanted) return keyTextOf(a);
    return {};
}

// Every label's text under the widget, depth first, joined by single spaces.
std::string keys171Words(QWidget* root) {
    std::string out;
    if (!root) return out;
    // findChildren goes down through all descendants and takes hidden labels too, so a word found
    // here was set on a label but need not be on screen.
    for (QLabel* label : root->findChildren<QLabel*>()) {
        const std::string text = label->text().toStdString();
        if (text.empty()) continue;
        out += (out.empty() ? "" : " ") + text;
    }
    return out;
}

// A key pressed in a key box as the keyboard would send it.
void keys171Press(QWidget* box, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
    // sendEvent delivers at once and does not take ownership, so the events can live on the stack
    // and the box has dealt with the press by the time this returns.
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(box, &release);
}

// Gives one combination to Levels and then, built from modifiers in another form, to Invert. set
// returns the command that lost the key, so Levels coming back proves both spellings compare
// equal; if they differed, nothing would be taken. The second half sends Ctrl+. through the kept
// settings and back.
void keys171OneKey() {
    const std::string f11 = KeyCombo::function(11);
    const KeyCombo typed(f11, KeyCombo::controlFlag | KeyCombo::optionFlag | KeyCombo::shiftFlag);
    // The same keys held in the other order, as the editor's event gives them.
    const KeyCombo otherOrder(f11, MenuMods{.shift = true, .alt = true, .meta = true});
    // A table of its own, so this part leaves the keys in effect alone.
    Shortcuts::KeyTable fresh;
    Shortcuts::set(keys171Levels, typed, fresh);
    const std::optional<std::string> takenFrom = Shortcuts::set(keys171Invert, otherOrder, fresh);

    const KeyCombo dot(".", KeyCombo::commandFlag);
    Shortcuts::changed.clear();
    Shortcuts::set(keys171Invert, dot, Shortcuts::changed);
    Shortcuts::apply();
    // Read back as a new start would.
    Shortcuts::changed.clear();
    if (!AppDelegate::menu().empty()) {
        // The table is emptied and rebuilt from the menu before the kept keys are loaded, so a "."
        // found afterwards has come from what was kept and not from the earlier set. With an empty
        // menu this is skipped, as there would be nothing to refill the table from.
        Shortcuts::table.clear();
        Shortcuts::collect(AppDelegate::menu());
        Shortcuts::loadKept();
    }
    // Has to be read before the clear and apply below, which take the test key away again.
    const std::optional<KeyCombo> inEffect = Shortcuts::keys(keys171Invert);
    const bool readBack = inEffect && inEffect->key == "." && inEffect->mods == KeyCombo::commandFlag;
    Shortcuts::changed.clear();
    Shortcuts::apply();
    const std::string name = dot.shown();
    const bool whole = Shortcuts::table.count(keys171Brightness) > 0;
    check(takenFrom == keys171Levels && name == "Ctrl+." && readBack && whole,
          "minor 141: " + typed.shown() + " and Shift+Alt+Meta+F11 are one key (taken from the other command); a "
          "key is named as typed (Ctrl+.) and read back so; a name with \"/\" shows whole, " + keys171Brightness +
              " (taken from " + takenFrom.value_or("none") + ", " + name + ", read back " + value(readBack) +
              ", whole " + value(whole) + ")");
}

// What the editor callback found out. All start false, so a callback that does not run, or does
// not find its boxes, fails the check.
struct Keys171Editor {
    bool listed = false;
    bool ctrl3Refused = false;
    bool altFRefused = false;
    bool f12Back = false;
};

// The whole visit takes place in the prepare callback, which works the editor and then cancels it;
// run returns after that, and the results are read from the shared struct.
void keys171Editor(QWidget* window) {
    auto found = std::make_shared<Keys171Editor>();
    const std::function<void(KeyboardShortcutsWindow&)> keptPrepare =
        UIAnswers::prepared<KeyboardShortcutsWindow::Prepare>();
    // The hook is shared by the whole run, so the former one is put back after run; otherwise a
    // later opening of the editor would be driven by this callback too.
    UIAnswers::prepared<KeyboardShortcutsWindow::Prepare>() = [found](KeyboardShortcutsWindow& editor) {
        editor.show();
        // Keys go to the window in front, as a user's would.
        editor.activateWindow();
        wait(5, [&editor] { return editor.isVisible() && QApplication::activeWindow() == &editor; });
        KeyBox* invert = nullptr;
        KeyBox* revert = nullptr;
        // The boxes are told apart by command path, and the first box for each path is used.
        for (KeyBox* box : editor.findChildren<KeyBox*>()) {
            if (!invert && box->path == keys171Invert) invert = box;
            if (!revert && box->path == keys171Revert) revert = box;
        }
        if (invert && revert) {
            found->listed = true;
            // Built through shown() so that it is spelled just as the box spells it.
            const QString ctrlI = QString::fromStdString(KeyCombo("i", KeyCombo::commandFlag).shown());
            keys171Press(invert, Qt::Key_3, Qt::ControlModifier, "3");
            // A refusal has two signs: the box still shows its old key, and a label in the editor
            // gives the reason. Alt+F below is judged by the unchanged box alone.
            found->ctrl3Refused =
                invert->text == ctrlI && keys171Words(&editor).find("app's own key") != std::string::npos;
            keys171Press(invert, Qt::Key_F, Qt::AltModifier, "f");
            found->altFRefused = invert->text == ctrlI;
            keys171Press(revert, Qt::Key_Backspace, Qt::NoModifier, "\b");
            // Noted between the two presses, since a Backspace that did nothing would also leave
            // "F12" in the box at the end.
            const bool emptied = revert->text.isEmpty();
            keys171Press(revert, Qt::Key_F12, Qt::NoModifier, QString());
            found->f12Back = emptied && revert->text == "F12";
        }
        editor.repaint();
        shot(&editor, "18z keyboard shortcuts refused");
        // The editor has to be ended here, by its button or else by reject, because run is waiting
        // for it.
        if (editor.cancelButton)
            editor.cancelButton->click();
        else
            editor.reject();
    };
    KeyboardShortcutsWindow::run(window);
    UIAnswers::prepared<KeyboardShortcutsWindow::Prepare>() = keptPrepare;
    // Nothing to wait for: the editor ended with run; this proves Cancel changes no key afterwards.
    spin(0.1);
    // Read from the window's live menu items and not from the key table, so the check covers what
    // the user would see after Cancel.
    const std::string invertKey = keys171Item(window, keys171Invert);
    const std::string revertKey = keys171Item(window, keys171Revert);
    check(found->listed && found->ctrl3Refused && found->altFRefused && found->f12Back && invertKey == "Ctrl+I" &&
              revertKey == "F12",
          "minor 141 (a desktop check): in Keyboard Shortcuts, Ctrl+3 (the app's own) and Alt+F are refused, and a "
          "command's own plain key (F12) typed back after Backspace took it away; Cancel leaves the keys (listed " +
              value(found->listed) + ", Ctrl+3 refused " + value(found->ctrl3Refused) + ", Alt+F refused " +
              value(found->altFRefused) + ", F12 back " + value(found->f12Back) + ")");
}

// Puts Invert on Ctrl+Shift+F11, opens the list and searches its words for that key. If no list
// window comes up the text stays empty and both checks fail.
void keys171List(PictureWindowModel& c) {
    const KeyCombo changedKey(KeyCombo::function(11), KeyCombo::shiftFlag | KeyCombo::commandFlag);
    Shortcuts::changed.clear();
    Shortcuts::set(keys171Invert, changedKey, Shortcuts::changed);
    Shortcuts::apply();
    ShortcutListWindow::show(&c);
    std::string text;
    if (QPointer<ShortcutListWindow> list = ShortcutListWindow::shown) {
        // Copied before the window is closed, since the searches below run after it has gone.
        text = list->words;
        list->repaint();
        shot(list, "18za help keyboard shortcuts");
        list->close();
    }
    Shortcuts::changed.clear();
    Shortcuts::apply();
    int64_t lines = 0;
    size_t from = 0;
    // Counts the lines that are not empty. For "a\n\nb" the ends are 1, 2 and 4: the first and
    // last pieces count, the middle one has no length, and from becomes 5, past the size of 4,
    // which stops the loop. min turns "not found" into the end of the text.
    while (from <= text.size()) {
        const size_t end = std::min(text.find('\n', from), text.size());
        if (end > from) ++lines;
        from = end + 1;
    }
    const std::string shown = changedKey.shown();
    check(text.find(shown) != std::string::npos && text.find("F5 Brush Settings") != std::string::npos,
          "minor 142: Help > Keyboard Shortcuts lists the keys as they are now (a changed one, " + shown +
              "; F5 Brush Settings too) (" + std::to_string(lines) + " lines)");
    // These shorter searches go into the message; the check itself asks for the longer strings,
    // with "Channels" and "Wet" in them.
    const bool channels = text.find("Ctrl+2 \u2026 9") != std::string::npos;
    const bool mixer = text.find("Mixer Brush") != std::string::npos;
    check(channels && text.find("Ctrl+2 \u2026 9 Channels") != std::string::npos &&
              text.find("Mixer Brush: Wet") != std::string::npos,
          "minor 142 (a desktop check): Help > Keyboard Shortcuts lists Ctrl+2 to Ctrl+9 (the channels) and the "
          "number keys' Wet on the Mixer Brush (channels " +
              value(channels) + ", Mixer Brush " + value(mixer) + ")");
}

// isHidden asks whether the ruler itself was hidden, whereas isVisible would also be false when a
// parent is not on screen. A window without a top ruler counts as having it off.
bool keys171TopRuler(const CheckWindow& window) {
    const WindowWidgets w = QtCheckDriver::widgets(window);
    return w.topRuler && !w.topRuler->isHidden();
}

// Compares the full title and looks at the menu's top level only, not into submenus.
bool keys171Titled(QMenu& menu, const QString& title) {
    for (QAction* a : menu.actions())
        if (a->text() == title) return true;
    return false;
}

void keys171Rulers(CheckDriver& driver) {
    // Set before the window opens, because the first check is about what opening does to a
    // preference already left off.
    Prefs::set("view.rulers", 0);
    const CheckWindow window = driver.show(keys171Picture("Rulers", false));
    QWidget* shown = QtCheckDriver::widgets(window).window;
    if (window.expired() || !shown) {
        // Two failures are reported, matching the two checks made when the window does open.
        check(false, "minor 143: a picture for the rulers opens");
        check(false, "minor 143: (not tried)");
        return;
    }
    driver.markForLayout(window);
    QtCheckDriver::layOut(window);
    // The fallback of 1 means a preference that has gone missing reads as on and fails this.
    // Preference and widget must agree.
    const bool keptOff = Prefs::get("view.rulers", 1) < 0.5 && !keys171TopRuler(window);
    {
        QMenu menu;
        WorkspaceMenu::fill(&menu, shown);
        if (QAction* essentials = menuItem(&menu, "Essentials")) Commands::trigger(essentials, shown);
    }
    QtCheckDriver::layOut(window);
    const bool onWhenChosen = Prefs::get("view.rulers", 1) >= 0.5 && keys171TopRuler(window);
    check(keptOff && onWhenChosen,
          "minor 143: a window opened as at start leaves the rulers as they were left (hidden ones came back); "
          "choosing a workspace sets them (kept off " +
              value(keptOff) + ", on when chosen " + value(onWhenChosen) + ")");

    // The steps below count on the added workspace being the current one: the menu must offer
    // Reset with its name, and deleteCurrent is not told which to delete.
    Workspaces::add(keys171Space, driver.tabs(window));
    bool inMenu = false;
    {
        // A new menu is filled, as the one above was filled before the workspace was added.
        QMenu menu;
        WorkspaceMenu::fill(&menu, shown);
        inMenu = keys171Titled(menu, keys171Space) &&
                 keys171Titled(menu, QString("Reset ") + keys171Space);
    }
    UIAnswers::asked.clear();
    // Cancel, the question's second answer.
    UIAnswers::queued = {0};
    Workspaces::deleteCurrent();
    // An answer left in the queue could be taken by a later question.
    UIAnswers::queued.clear();
    wait(5, [] { return !UIAnswers::asked.empty(); });
    std::string recorded;
    for (const std::string& asked : UIAnswers::asked) recorded += (recorded.empty() ? "" : " ") + asked;
    UIAnswers::asked.clear();
    bool kept = false;
    for (const Workspace& w : Workspaces::mine()) kept = kept || w.name == keys171Space;
    check(inMenu && kept && recorded.find("Delete the workspace") != std::string::npos,
          "minor 143 (a desktop check): a workspace named with \"_\" keeps it in the menu; Delete Workspace asks "
          "first, and Cancel keeps it (in the menu " +
              value(inMenu) + ", asked " + value(!recorded.empty()) + ", kept " + value(kept) + ")");
    // Cancel has just kept the workspace, so it is removed here without a question; otherwise it
    // would stay in the user's list after the run. Essentials is then made current again.
    Workspaces::remove(keys171Space);
    Workspaces::use(Workspace{"Essentials", 0, 0, true});
    // Marked as saved so that closing has no changes to ask about.
    if (PictureWindowModel* model = driver.model(window)) model->doc().history().markSaved();
    driver.close(window);
    wait(5, [&window] { return window.expired(); });
}

} // namespace

void audit171(CheckDriver& driver) {
    section("Third audit: minors 141, 142, 143 (" + VintorFile::appName + " 1.70)");
    const CheckWindow window = driver.show(keys171Picture("Keys 2", true));
    PictureWindowModel* c = driver.model(window);
    QWidget* shown = QtCheckDriver::widgets(window).window;
    if (!c || !shown) {
        check(false, "a picture for the keys opens");
        if (!window.expired()) driver.close(window);
        return;
    }
    const Shortcuts::KeyTable keptKeys = Shortcuts::changed;
    // A preference that was not set reads as 1, and so is written back as on.
    const double keptRulers = Prefs::get("view.rulers", 1);

    keys171OneKey();
    keys171Editor(shown);
    keys171List(*c);
    keys171Rulers(driver);

    Prefs::set("view.rulers", keptRulers >= 0.5 ? 1 : 0);
    // The rulers may have changed while this window stood open, so it is marked for a new layout
    // after the preference is restored.
    driver.markForLayout(window);
    Shortcuts::changed = keptKeys;
    Shortcuts::apply();
    c->doc().history().markSaved();
    driver.close(window);
    wait(5, [&window] { return window.expired(); });
}

} // namespace vintor::SelfTest
