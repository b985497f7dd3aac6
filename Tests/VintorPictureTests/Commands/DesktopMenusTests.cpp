// The menu bar as this desktop shows it: the places of the application
// menu's commands, what is left out, the desktop's own keys and the rule that
// takes Meta off every default key; and shortcuts stored by the data's paths.

#include "KeptShortcutHooks.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

namespace vintor {
namespace {

// Modifier bits as the shortcut table stores them. Kept settings write their sum in decimal:
// 0x100000 alone is 1048576, and with 0x20000 it is 1179648.
constexpr uint64_t deskCtrl = 0x100000, deskShift = 0x20000;

// Tests that touch the process-wide shortcut tables put them back.
class DesktopMenuBar : public testing::Test {
protected:
    // Points the setting hooks at the fixture's own members. The reader returns kept as it stands
    // at the moment of the call, so a test can fill it after SetUp and before loadKept. Both
    // setting names are ignored, and putKeys does nothing here.
    void SetUp() override {
        Shortcuts::readSetting = [this](const std::string&) { return kept; };
        Shortcuts::writeSetting = [this](const std::string&, const std::string& text) { written.push_back(text); };
        Shortcuts::putKeys = [] {};
    }

    // Titles are compared after plainText, so "File" finds the menu whose text is "&File". Entries
    // without a menu are skipped, and the result is null when no title matches.
    static QMenu* topMenu(QMenuBar* bar, const QString& title) {
        for (QAction* a : bar->actions())
            if (a->menu() && MenuBarBuilder::plainText(a->text()) == title) return a->menu();
        return nullptr;
    }
    // Separators become "---" so that a test can check where groups begin and end, not just which
    // items exist. Item text is taken raw, ellipsis included.
    static QStringList texts(QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions()) out << (a->isSeparator() ? QStringLiteral("---") : a->text());
        return out;
    }
    // findChildren searches recursively, so items inside submenus are found as well. The first
    // match wins; null means the bar has no such item, which the tests use to prove that something
    // was left out.
    static QAction* byAction(QMenuBar* bar, const std::string& action) {
        for (QAction* a : bar->findChildren<QAction*>())
            if (MenuBarBuilder::info(a).action == action) return a;
        return nullptr;
    }

    // The JSON text that loadKept will read; empty until a test sets it.
    std::string kept;
    // Texts passed to writeSetting, in order, so a test can check both how often the table was
    // stored and what was stored.
    std::vector<std::string> written;
    // Declared last, so it is destroyed first, while kept and written, which the hook lambdas
    // reach through this, still exist.
    KeptShortcutHooks hooks;
};

TEST_F(DesktopMenuBar, TheLiveBarHasNoApplicationMenuAndKeepsItsCommandsWhereThisDesktopDoes) {
    // The table is collected before the bar is built, because the built items carry the keys that
    // Shortcuts holds in effect.
    Shortcuts::collect(DesktopMenus::arrange(MenuSpec::menuBar()));
    QWidget window;
    QMenuBar* bar = MenuBarBuilder::build(DesktopMenus::arrange(MenuSpec::menuBar()), &window, {}, {});

    QStringList top;
    for (QAction* a : bar->actions()) top << a->text();
    // Each with its access key, as GNOME and KDE menus have: Alt+W opens Window.
    EXPECT_EQ(top, (QStringList{"&File", "&Edit", "&Image", "&Layer", "&Select", "Fil&ter", "&View", "&Window", "&Help"}));

    // Quit ends File, Settings… ends Edit, each after a separator.
    const QStringList file = texts(topMenu(bar, "File"));
    // The size is asserted before the tail is cut: with fewer than three items, size() - 3 would
    // be negative and the comparison below would say little.
    ASSERT_GE(file.size(), 3);
    EXPECT_EQ(file.mid(file.size() - 3), (QStringList{"Print…", "---", "Quit"}));
    const QStringList edit = texts(topMenu(bar, "Edit"));
    ASSERT_GE(edit.size(), 2);
    EXPECT_EQ(edit.mid(edit.size() - 2), (QStringList{"---", "Settings…"}));
    // Help offers Check for Updates, and About ends it.
    EXPECT_EQ(texts(topMenu(bar, "Help")), (QStringList{"Keyboard Shortcuts", "Visit vintorcraft.com", "---",
                                                        "Check for Updates…", "---", "About Vintorcraft Picture"}));
    QAction* updates = byAction(bar, "checkForUpdates:");
    ASSERT_NE(updates, nullptr);
    // The item has no key but must still have a command record, or choosing it would do nothing.
    EXPECT_TRUE(updates->shortcut().isEmpty());
    EXPECT_NE(Commands::registry().find("checkForUpdates:"), nullptr) << "the item runs a command";
    // The window manager zooms and raises windows; Minimize stays.
    const QStringList windowMenu = texts(topMenu(bar, "Window"));
    EXPECT_FALSE(windowMenu.contains("Zoom"));
    EXPECT_FALSE(windowMenu.contains("Bring All to Front"));
    EXPECT_EQ(windowMenu.mid(windowMenu.size() - 2), (QStringList{"---", "Minimize"}));
    for (const char* gone : {"performZoom:", "arrangeInFront:", "hide:", "unhideAllApplications:"})
        EXPECT_EQ(byAction(bar, gone), nullptr) << gone;

    QAction* quit = byAction(bar, "terminate:");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The path property names the place after arranging, not the one in the menu data. It also
    // drops the ellipsis, so "Settings…" gives "Edit > Settings" below.
    EXPECT_EQ(quit->property("path").toString(), "File > Quit");
    EXPECT_EQ(byAction(bar, "showSettings:")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(byAction(bar, "showSettings:")->property("path").toString(), "Edit > Settings");

    // The keys: F11 for full screen, Ctrl+/ for the list, Ctrl++ beside Ctrl+=, and Meta nowhere.
    EXPECT_EQ(byAction(bar, "toggleFullScreen:")->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::Key_F11)});
    EXPECT_EQ(byAction(bar, "showShortcuts:")->shortcuts(),
              QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Slash)});
    // The order of the list matters: QAction::shortcut() returns the first entry, and that is the
    // one a menu displays. Ctrl++ therefore has to come second.
    EXPECT_EQ(byAction(bar, "zoomIn:")->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)}));
    EXPECT_EQ(byAction(bar, "zoomIn:")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Equal)) << "the menu shows Ctrl+=";
    // Collects keys over the whole bar, second keys such as Ctrl++ included. insert reports false
    // for a key already seen; Qt treats a shortcut shared by two enabled actions as ambiguous and
    // triggers neither.
    std::set<QString> everyKey;
    for (QAction* a : bar->findChildren<QAction*>()) {
        for (const QKeySequence& key : a->shortcuts()) {
            EXPECT_FALSE(key[0].keyboardModifiers() & Qt::MetaModifier) << a->text().toStdString();
            EXPECT_TRUE(everyKey.insert(key.toString()).second) << "two items answer " << key.toString().toStdString();
        }
    }
}

// Every item that came with Meta in the data, and the key it has here.
TEST(DesktopMenus, FormerlyMetaItemsDropTheMetaWhereTheKeyIsFreeElseHaveNone) {
    const std::vector<MenuEntry> data = MenuSpec::menuBar();
    const std::vector<MenuCommandPath> arranged = MenuSpec::commands(DesktopMenus::arrange(data));
    const std::map<std::string, std::string> expected = {
        {"toggleSelectionEdges:", "Ctrl+H"}, // free: Hide is not on this desktop's bar
        {"toggleFullScreen:", "F11"},        // this desktop's own key
        {"performMiniaturize:", ""},         // Ctrl+M is Curves
    };
    std::map<std::string, std::string> found;
    // Picks the items by what the data says, then looks up their arranged form by action. A new
    // Meta item in the data makes found differ from expected until it is listed, and so does a
    // listed item that arranging drops.
    for (const MenuCommandPath& command : MenuSpec::commands(data)) {
        if (!command.item.mods.meta || command.item.omitOnLinux) continue;
        for (const MenuCommandPath& now : arranged)
            if (now.item.action == command.item.action) found[now.item.action] = MenuSpec::keyText(now.item);
    }
    EXPECT_EQ(found, expected);
    // Goes over the whole arranged bar, so a Meta added by arranging itself would be caught too.
    for (const MenuCommandPath& now : arranged) EXPECT_FALSE(now.item.mods.meta) << now.item.title;
}

TEST(DesktopMenus, TheMetaRuleOnASmallBar) {
    // The action is the title plus a colon. The title also serves as the key of the result map
    // below, so titles on this bar must differ.
    const auto keyed = [](std::string title, std::string key, MenuMods mods) {
        return MenuEntry::command(title, title + ":", std::move(key), mods);
    };
    const MenuMods metaCtrl{.ctrl = true, .meta = true};
    // With Meta gone, "taken" would be Ctrl+S, which "save" holds in the later menu, so it ends
    // without a key. "free" gets Ctrl+K first, which leaves "again" with none. "metaOnly" would be
    // a bare x and loses its key, while "function" keeps Shift+F4. "channel" has none although no
    // item here holds Ctrl+3.
    std::vector<MenuEntry> bar = {
        MenuEntry::menu("One", {keyed("taken", "s", metaCtrl), keyed("free", "k", metaCtrl),
                                keyed("again", "k", metaCtrl), keyed("channel", "3", metaCtrl),
                                keyed("metaOnly", "x", {.meta = true}), keyed("function", MenuSpec::functionKey(4),
                                                                                 {.shift = true, .meta = true})}),
        // A plain key counts wherever it stands, before or after.
        MenuEntry::menu("Two", {keyed("save", "s", {.ctrl = true}), keyed("plain", "p", {.ctrl = true})}),
    };
    // Works in place on the entries, so the same bar is read back afterwards.
    DesktopMenus::dropMeta(bar);
    std::map<std::string, std::string> keys;
    for (const MenuCommandPath& c : MenuSpec::commands(bar)) keys[c.item.title] = MenuSpec::keyText(c.item);
    const std::map<std::string, std::string> expected = {
        {"taken", ""},          {"free", "Ctrl+K"}, {"again", ""}, {"channel", ""},
        {"metaOnly", ""},       {"function", "Shift+F4"}, {"save", "Ctrl+S"}, {"plain", "Ctrl+P"},
    };
    EXPECT_EQ(keys, expected);
    // An item that lost its key must lose its modifiers as well; a leftover Ctrl without a key
    // would describe half a shortcut.
    for (const MenuCommandPath& c : MenuSpec::commands(bar)) EXPECT_TRUE(!c.item.key.empty() || c.item.mods.empty());
}

// Shortcuts are looked up by path, so two items with one path could not be told apart. The map of
// kept paths is compared whole: an item that gains or loses a keptPath fails here, not just a
// wrong one.
TEST(DesktopMenus, MovedItemsKeepTheDataPathsAndEveryLivePathIsOne) {
    const std::vector<MenuEntry> bar = DesktopMenus::arrange(MenuSpec::menuBar());
    std::map<std::string, std::string> kept;
    std::set<std::string> paths;
    for (const MenuCommandPath& c : MenuSpec::commands(bar)) {
        const std::string path = MenuSpec::shortcutPath(c.titles);
        EXPECT_TRUE(paths.insert(path).second) << path;
        if (!c.item.keptPath.empty()) kept[path] = c.item.keptPath;
    }
    EXPECT_EQ(kept, (std::map<std::string, std::string>{
                        {"Edit > Settings", "Vintorcraft Picture > Settings"},
                        {"File > Quit", "Vintorcraft Picture > Quit Vintorcraft Picture"},
                        {"Help > About Vintorcraft Picture", "Vintorcraft Picture > About Vintorcraft Picture"},
                    }));
}

// A key kept for Settings… before it moved still applies, and is kept as it was.
TEST_F(DesktopMenuBar, AKeptShortcutFollowsTheMovedItemAndIsStoredAsBefore) {
    const std::vector<MenuEntry> menus = DesktopMenus::arrange(MenuSpec::menuBar());
    // Collecting comes before loading: the arranged entries carry the keptPath that ties a stored
    // name such as "Vintorcraft Picture > Settings" to the live "Edit > Settings".
    Shortcuts::collect(menus);
    // Values are the modifier sum, a colon and the key: 1179648 is 0x100000 + 0x20000, so Settings
    // gets Ctrl+Shift+comma. An empty value means the user removed the shortcut, which differs
    // from having no entry and keeping the default.
    kept = R"({"Vintorcraft Picture > Settings": "1179648:,",
               "Vintorcraft Picture > Quit Vintorcraft Picture": "",
               "File > Save": "1572864:s"})";
    Shortcuts::loadKept();
    EXPECT_EQ(Shortcuts::effective("Edit > Settings"), KeyCombo(",", deskCtrl | deskShift));
    // The stored empty value overrides the default Ctrl+Q, so the result is nullopt and the built
    // item below has no shortcut.
    EXPECT_EQ(Shortcuts::effective("File > Quit"), std::nullopt);
    EXPECT_EQ(Shortcuts::effective("File > Save"), KeyCombo("s", deskCtrl | 0x80000));

    QWidget window;
    QMenuBar* bar = MenuBarBuilder::build(menus, &window, {}, {});
    EXPECT_EQ(byAction(bar, "showSettings:")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma));
    EXPECT_TRUE(byAction(bar, "terminate:")->shortcut().isEmpty());

    // loadKept stored what it read: each under the path it was kept by.
    ASSERT_EQ(written.size(), 1u);
    // The text is compared whole, so order counts. The entries stand in the order of their live
    // paths: Edit > Settings, File > Quit, File > Save.
    EXPECT_EQ(written[0], R"({"Vintorcraft Picture > Settings":"1179648:,",)"
                          R"("Vintorcraft Picture > Quit Vintorcraft Picture":"","File > Save":"1572864:s"})");
    // Reading the stored text back must give the same changes, so another start would neither lose
    // nor rename a shortcut.
    EXPECT_EQ(Shortcuts::decode(written[0]), Shortcuts::changed);
}

// A key the user kept for one command before it became another's default stays the user's.
TEST_F(DesktopMenuBar, AKeptKeyWinsOverANewDefaultOfTheSameKey) {
    const std::vector<MenuEntry> menus = DesktopMenus::arrange(MenuSpec::menuBar());
    Shortcuts::collect(menus);
    // The precondition of the test: Ctrl+H must be a default of this item, or the kept key below
    // would meet no conflict.
    ASSERT_EQ(Shortcuts::effective("View > Show Selection Edges"), KeyCombo("h", deskCtrl));
    // 1048576 is 0x100000, Ctrl alone, so this gives Save the key Ctrl+H.
    kept = R"({"File > Save": "1048576:h"})";
    Shortcuts::loadKept();
    EXPECT_EQ(Shortcuts::effective("File > Save"), KeyCombo("h", deskCtrl));
    EXPECT_EQ(Shortcuts::effective("View > Show Selection Edges"), std::nullopt);
    // The reverse lookup has to agree with effective: one combination leads to one path, the
    // user's choice.
    EXPECT_EQ(Shortcuts::place(KeyCombo("h", deskCtrl)), "File > Save");

    QWidget window;
    QMenuBar* bar = MenuBarBuilder::build(menus, &window, {}, {});
    EXPECT_EQ(byAction(bar, "saveDocument:")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    EXPECT_TRUE(byAction(bar, "toggleSelectionEdges:")->shortcut().isEmpty());
    ASSERT_EQ(written.size(), 1u);
    // The item that gave way is stored with an empty value beside the user's entry, so its loss of
    // Ctrl+H is recorded and not just worked out in memory.
    EXPECT_NE(written[0].find(R"("View > Show Selection Edges":"")"), std::string::npos) << written[0];
}

// Ctrl++ answers wherever Ctrl+= does, unless "+" is another command's key.
TEST_F(DesktopMenuBar, PlusGoesWithEqualsUnlessItIsTaken) {
    const std::vector<MenuEntry> menus = {MenuEntry::menu(
        "View", {MenuEntry::command("Zoom In", "zoomIn:", "=", {.ctrl = true}),
                 MenuEntry::command("Other", "other:", "=", {.ctrl = true, .alt = true}),
                 MenuEntry::command("Shifted", "shifted:", "=", {.ctrl = true, .shift = true})})};
    // Collected from a small bar on which no item holds "+", so the first checks see the second
    // key free.
    Shortcuts::collect(menus);
    EXPECT_EQ(MenuBarBuilder::keySequences(KeyCombo("=", deskCtrl)),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)}));
    // The second key is added with the extra modifier bit too, but not with Shift on the next
    // line. Without a combination the list is empty.
    EXPECT_EQ(MenuBarBuilder::keySequences(KeyCombo("=", deskCtrl | 0x80000)).size(), 2);
    EXPECT_EQ(MenuBarBuilder::keySequences(KeyCombo("=", deskCtrl | deskShift)).size(), 1);
    EXPECT_TRUE(MenuBarBuilder::keySequences(std::nullopt).isEmpty());
    // The user gave Ctrl++ to another command: it keeps it alone.
    Shortcuts::changed = {{"View > Other", KeyCombo("+", deskCtrl)}};
    EXPECT_EQ(MenuBarBuilder::keySequences(KeyCombo("=", deskCtrl)),
              QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Equal)});
}

} // namespace
} // namespace vintor
