// The key combinations, the shortcut store's stored form and editor rules,
// and the command table collected from the menu data.

#include "KeptShortcutHooks.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <utility>

namespace vintor {
namespace {

// The function keys are single characters that run on from U+F704 for F1: F5 is four further on,
// F12 eleven.
const std::string storeF5 = "\xEF\x9C\x88";  // U+F708
const std::string storeF12 = "\xEF\x9C\x8F"; // U+F70F
// The modifier bits as the stored form has them, where they are written as one decimal number:
// Ctrl alone is 1048576, and with Shift's 131072 it is 1179648.
constexpr uint64_t storeCtrl = 0x100000, storeShift = 0x20000, storeAlt = 0x80000, storeMeta = 0x40000;

MenuEntry storeItem(std::string title, std::string action, std::string key = {}, MenuMods mods = {},
                    int64_t tag = 0) {
    MenuEntry e = MenuEntry::command(std::move(title), std::move(action), std::move(key), mods);
    if (tag) e.tag = tag;
    return e;
}

MenuEntry storeMenu(std::string title, std::vector<MenuEntry> children, std::string role = {}) {
    return MenuEntry::menu(std::move(title), std::move(children), std::move(role));
}

MenuEntry storeSeparator() {
    MenuEntry e;
    e.kind = MenuEntry::Kind::separator;
    return e;
}

// A small menu bar with the commands the store's worked examples name.
std::vector<MenuEntry> storeBar() {
    // Beside plain commands the bar has entries that collect must leave out: dictation and the
    // symbol palette, an action with a leading underscore, an empty action, a window's item and
    // the submenus that carry a role. The two Inverse items share a path but differ in action and
    // key, which shows whose entry is kept. The two Steps share an action and differ in tag.
    return {
        storeMenu("File",
                  {storeItem("Close", "performClose:"), storeItem("Revert to Saved", "revert:", storeF12),
                   storeMenu("Open Recent", {storeItem("Clear Menu", "clearRecentDocuments:", "x", {.ctrl = true})},
                             "openRecent"),
                   storeItem("Step 10", "step:", {}, {}, 10), storeItem("Step 2", "step:", {}, {}, 2)}),
        storeMenu("Image", {storeMenu("Adjustments", {storeItem("Levels…", "levels:", "l", {.ctrl = true}),
                                                      storeItem("Invert", "invert:", "i", {.ctrl = true})})}),
        storeMenu("Select", {storeItem("Inverse", "selectInverse:", "I", {.ctrl = true}), storeSeparator(),
                             storeItem("Quick Mask  (Q)", "toggleQuickMask:"),
                             storeItem("Inverse", "selectInverseAgain:", "j", {.ctrl = true})}),
        storeMenu("Edit", {storeItem("Start Dictation…", "startDictation:", "d", {.ctrl = true}),
                           storeItem("Emoji & Symbols", "orderFrontCharacterPalette:"),
                           storeItem("Private", "_private:"), storeItem("No Action", ""),
                           storeMenu("AutoFill", {storeItem("Contact", "autofill:")}, "autofill"),
                           storeItem("Keyboard Shortcuts…", "keyboardShortcuts:", "k",
                                     {.ctrl = true, .shift = true, .alt = true})}),
        storeMenu("Window", {storeItem("Untitled", "makeKeyAndOrderFront:"),
                             storeMenu("Workspace", {storeItem("Essentials", "applyWorkspace:")}, "workspace")}),
    };
}

// Tests that touch the process-wide shortcut tables and hooks put them back.
class ShortcutStore : public testing::Test {
protected:
    // The hooks go in before collect and stand between the store and the real settings and menu
    // bars: reads give kept for any key, writes are listed, and key updates are counted. Writes
    // don't flow back into kept, so a load through these hooks sees just what the test put there.
    void SetUp() override {
        Shortcuts::readSetting = [this](const std::string&) { return kept; };
        Shortcuts::writeSetting = [this](const std::string& key, const std::string& text) {
            written.emplace_back(key, text);
        };
        Shortcuts::putKeys = [this] { ++putCount; };
        Shortcuts::collect(storeBar());
    }
    // The settings hooks as the program sets them: through the store chosen
    // as the run started.
    static void settingsHooks() {
        Shortcuts::readSetting = [](const std::string& key) { return Prefs::string(key); };
        Shortcuts::writeSetting = [](const std::string& key, const std::string& text) { Prefs::setString(key, text); };
    }

    std::string kept;
    std::vector<std::pair<std::string, std::string>> written;
    int putCount = 0;
    // Declared after the fields that the hooks reach through this, so it is destroyed before them.
    KeptShortcutHooks hooks;
    AppTests::UserStoreSandbox sandbox;
};

TEST(KeyComboTables, DataTextWordsAndScreenText) {
    struct Case {
        std::string key;
        uint64_t mods;
        std::string text, input, shown;
    };
    // Ctrl's bit is ⌘ in the data text and Ctrl on screen, Meta's is ⌃ and Meta. The order differs
    // too: the text puts Ctrl's sign last, the screen puts Ctrl second, after Meta. A letter is
    // shown as a capital with or without Shift, as Y is, while input() keeps it small.
    const Case cases[] = {
        {"s", storeShift | storeCtrl, "⇧⌘S", "s", "Ctrl+Shift+S"},
        {storeF5, storeMeta | storeAlt | storeShift | storeCtrl, "⌃⌥⇧⌘F5", "F5", "Meta+Ctrl+Alt+Shift+F5"},
        {"\x7F", storeCtrl, "⌘⌫", "delete", "Ctrl+Backspace"},
        {"\x08", 0, "⌫", "delete", "Backspace"},
        {"\r", 0, "↩", "return", "Return"},
        {"\x1B", 0, "Esc", "escape", "Esc"},
        {"\t", 0, "⇥", "tab", "Tab"},
        {" ", storeCtrl, "⌘Space", "space", "Ctrl+Space"},
        {"\xEF\x9C\xA8", 0, "⌦", "forwardDelete", "Del"},
        {"\xEF\x9C\x82", 0, "←", "left", "Left"},
        {"\xEF\x9C\x83", 0, "→", "right", "Right"},
        {"\xEF\x9C\x80", 0, "↑", "up", "Up"},
        {"\xEF\x9C\x81", 0, "↓", "down", "Down"},
        {storeF12, 0, "F12", "F12", "F12"},
        {"[", storeCtrl, "⌘[", "[", "Ctrl+["},
        {"y", storeMeta, "⌃Y", "y", "Meta+Y"},
    };
    for (const Case& c : cases) {
        const KeyCombo combo(c.key, c.mods);
        EXPECT_EQ(combo.text(), c.text) << c.shown;
        EXPECT_EQ(combo.input(), c.input) << c.shown;
        EXPECT_EQ(combo.shown(), c.shown) << c.text;
    }
    // Backspace and Delete look alike and are different keys.
    EXPECT_NE(KeyCombo("\x08", storeCtrl), KeyCombo("\x7F", storeCtrl));
    EXPECT_EQ(KeyCombo::function(1), "\xEF\x9C\x84");
    EXPECT_EQ(KeyCombo::function(12), storeF12);
}

TEST(KeyComboTables, WhatMayBeAMenuKey) {
    struct Case {
        std::string key;
        MenuMods mods;
        bool made;
    };
    // A letter needs Ctrl or Meta, alone or with others; Alt or Shift by themselves don't do. A
    // function key such as F5 needs none. U+F710 comes right after F12's character and is refused,
    // and so is an empty key even with Ctrl.
    const Case cases[] = {
        {"a", {}, false},
        {"a", {.alt = true}, false},
        {"a", {.shift = true}, false},
        {"\r", {}, false},
        {"", {.ctrl = true}, false},
        {"a", {.ctrl = true, .alt = true}, true},
        {"a", {.meta = true}, true},
        {storeF5, {}, true},
        {storeF5, {.shift = true, .alt = true}, true},
        {"\xEF\x9C\x90", {}, false}, // F13
    };
    for (const Case& c : cases) {
        const auto combo = KeyCombo::make(c.key, c.mods);
        EXPECT_EQ(combo.has_value(), c.made) << c.key << " " << c.mods.rawValue();
        if (combo) {
            EXPECT_EQ(*combo, KeyCombo(c.key, c.mods));
        }
    }
    // Taken as given: no Shift added, not lower-cased.
    EXPECT_EQ(KeyCombo::make("A", {.ctrl = true}), KeyCombo("A", storeCtrl));
}

TEST_F(ShortcutStore, CollectCleansTitlesSkipsTheDesktopsItemsAndLetsTheFirstWin) {
    // name() drops the closing ellipsis, as one character or three dots, and the blanks at the
    // ends. The "(Q)" after two spaces goes as well, whereas "(Legacy)" after one space stays part
    // of the name.
    EXPECT_EQ(Shortcuts::name("Keyboard Shortcuts…"), "Keyboard Shortcuts");
    EXPECT_EQ(Shortcuts::name("Save for Web (Legacy)…"), "Save for Web (Legacy)");
    EXPECT_EQ(Shortcuts::name("Quick Mask  (Q)"), "Quick Mask");
    EXPECT_EQ(Shortcuts::name("Levels..."), Shortcuts::name("Levels…"));
    EXPECT_EQ(Shortcuts::name(" \tBrightness/Contrast \t"), "Brightness/Contrast");
    EXPECT_EQ(Shortcuts::path({}), "");

    std::vector<std::string> paths;
    // The table runs in plain text order, so Step 10 comes before Step 2 because 1 sorts before 2;
    // paths() orders the same two by number.
    for (const auto& [path, entry] : Shortcuts::table) paths.push_back(path);
    EXPECT_EQ(paths, (std::vector<std::string>{"Edit > Keyboard Shortcuts", "File > Close",
                                               "File > Revert to Saved", "File > Step 10", "File > Step 2",
                                               "Image > Adjustments > Invert", "Image > Adjustments > Levels",
                                               "Select > Inverse", "Select > Quick Mask"}));
    // The first "Inverse" owns the path, with its key read as the shifted key.
    const Shortcuts::Entry& inverse = Shortcuts::table.at("Select > Inverse");
    EXPECT_EQ(inverse.command.action, "selectInverse:");
    EXPECT_EQ(inverse.own, KeyCombo("i", storeShift | storeCtrl));
    EXPECT_EQ(Shortcuts::table.at("File > Step 10").command.tag, 10);
    EXPECT_EQ(Shortcuts::table.at("File > Close").own, std::nullopt);
}

TEST_F(ShortcutStore, StoredFormKeepsOnlyOneCharacterKeysAndReadsCapitalsAsShifted) {
    // Each value is the modifier bits in decimal, a colon and one character. Only the first colon
    // divides, so "1048576::" is Ctrl with the colon key. Two characters after it drop the entry,
    // as does a path that the table lacks. 1114112 is 1048576 + 65536 and 9437184 is 1048576 +
    // 8388608; the added bits are masked off, leaving Ctrl. This local hides the fixture's kept.
    const Shortcuts::KeyTable kept = Shortcuts::decode(R"({
        "File > Close": "1048576:ab",
        "File > Step 2": "1048576:\uF704\uF705",
        "Select > Quick Mask": "1048576:Q",
        "Image > Adjustments > Levels": "1114112:l",
        "Image > Adjustments > Invert": "9437184:n",
        "File > Step 10": "1048576::",
        "File > Revert to Saved": "",
        "Gone > Away": "1048576:g"
    })");
    // An empty value stays as an entry without a key: it says that the command's own F12 is taken
    // away, which a missing entry would not.
    const Shortcuts::KeyTable expected = {
        {"Select > Quick Mask", KeyCombo("q", storeShift | storeCtrl)},
        // Caps Lock and the function bit never belong to a shortcut.
        {"Image > Adjustments > Levels", KeyCombo("l", storeCtrl)},
        {"Image > Adjustments > Invert", KeyCombo("n", storeCtrl)},
        {"File > Step 10", KeyCombo(":", storeCtrl)},
        {"File > Revert to Saved", std::nullopt},
    };
    EXPECT_EQ(kept, expected);
}

TEST_F(ShortcutStore, LoadKeptAppliesWhatItReadsAndForgetsCommandsThatAreGone) {
    kept = R"({"Gone > Away": "1048576:g", "File > Close": "1048576:w"})";
    Shortcuts::loadKept();
    EXPECT_EQ(putCount, 1);
    // Loading ends in an apply, which writes the table back; that is how the entry for the lost
    // command leaves the stored text.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], std::make_pair(std::string("shortcuts"), std::string(R"({"File > Close":"1048576:w"})")));

    // Only dropped entries: nothing is applied and the text stays as stored.
    written.clear();
    kept = R"({"Gone > Away": "1048576:g"})";
    Shortcuts::loadKept();
    // Still the one call from the first load: with no entry left there is nothing to apply, and so
    // no write that would clear the stored text.
    EXPECT_EQ(putCount, 1);
    EXPECT_TRUE(written.empty());
}

TEST_F(ShortcutStore, ApplyStoresOnlyWhatDiffersFromTheOwnKeys) {
    struct Case {
        const char* why;
        Shortcuts::KeyTable changes;
        std::string stored;
    };
    const Case cases[] = {
        {"own key given back", {{"Image > Adjustments > Invert", KeyCombo("i", storeCtrl)}}, "{}"},
        {"no key for a command without one", {{"File > Close", std::nullopt}}, "{}"},
        {"no key for a command with one", {{"Image > Adjustments > Invert", std::nullopt}},
         R"({"Image > Adjustments > Invert":""})"},
        {"a new key", {{"Image > Adjustments > Invert", KeyCombo("i", storeShift | storeCtrl)}},
         R"({"Image > Adjustments > Invert":"1179648:i"})"},
        {"a path the menus lost", {{"Gone > Away", KeyCombo("g", storeCtrl)}}, "{}"},
    };
    for (const Case& c : cases) {
        written.clear();
        Shortcuts::changed = c.changes;
        Shortcuts::apply();
        // One write is expected even when the result is "{}", since otherwise an older stored
        // change would stay in force.
        ASSERT_EQ(written.size(), 1u) << c.why;
        EXPECT_EQ(written[0].second, c.stored) << c.why;
    }

    // A self-check run keeps the text in memory only.
    written.clear();
    settingsHooks();
    AppTests::UserStoreSandbox::selfCheck(true);
    Shortcuts::changed = {{"File > Close", KeyCombo("w", storeCtrl)}};
    Shortcuts::apply();
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(UserDefaults::standard().string("shortcuts"), R"({"File > Close":"1048576:w"})");
    AppTests::UserStoreSandbox::selfCheck(false);
    // With the self-check off again the key has no value, so the text seen above was not in the
    // user's store.
    EXPECT_EQ(UserDefaults::standard().object("shortcuts"), nullptr);
}

TEST_F(ShortcutStore, SelfCheckRunReadsBackOnlyWhatItKeptInMemory) {
    settingsHooks();
    // Stored before the self-check starts, so there is a user's key that the load could wrongly
    // pick up.
    Prefs::setString("shortcuts", R"({"File > Close": "1048576:w"})");
    AppTests::UserStoreSandbox::selfCheck(true);
    // The user's own keys are never read by a self-check run.
    Shortcuts::loadKept();
    EXPECT_TRUE(Shortcuts::changed.empty());
    EXPECT_EQ(putCount, 0);

    // What its own apply kept comes back, a key taken from another included.
    const Shortcuts::KeyTable changes = {{"Image > Adjustments > Invert", KeyCombo("l", storeCtrl)},
                                         {"Image > Adjustments > Levels", std::nullopt}};
    // Invert gets Ctrl+L, which is Levels' own key. Levels therefore needs an entry without a key;
    // were it lost on reading back, both commands would have Ctrl+L.
    Shortcuts::changed = changes;
    Shortcuts::apply();
    Shortcuts::changed.clear();
    Shortcuts::loadKept();
    EXPECT_EQ(Shortcuts::changed, changes);
    EXPECT_EQ(Shortcuts::keys("Image > Adjustments > Invert"), KeyCombo("l", storeCtrl));
    EXPECT_TRUE(written.empty());
}

TEST_F(ShortcutStore, PressedFollowsTheEditorsRules) {
    // pressed edits this copy and leaves Shortcuts::changed alone. The steps below share it, so
    // each starts from the keys that the earlier ones gave or took.
    Shortcuts::KeyTable copy;
    // Gives null when the key was refused or ignored, which the ASSERTs catch. The pointer leads
    // into the outcome and holds until that is assigned again.
    const auto given = [](const Shortcuts::Pressed& p) { return std::get_if<Shortcuts::Given>(&p); };

    // Shift-Ctrl-I on Invert takes it from Inverse.
    auto outcome = Shortcuts::pressed("Image > Adjustments > Invert", "i", {.ctrl = true, .shift = true}, copy);
    ASSERT_TRUE(given(outcome));
    EXPECT_EQ(given(outcome)->combo, KeyCombo("i", storeShift | storeCtrl));
    EXPECT_EQ(given(outcome)->taken, "Select > Inverse");
    EXPECT_EQ(given(outcome)->note, "Ctrl+Shift+I was taken from Select > Inverse.");
    // The loser gets an entry without a key. Simply having no entry would bring back its own key.
    EXPECT_EQ(copy.at("Select > Inverse"), std::nullopt);
    EXPECT_EQ(Shortcuts::keys("Select > Inverse", &copy), std::nullopt);
    EXPECT_TRUE(Shortcuts::changed.empty());

    // Backspace takes a key away; the command's own plain key brings it back.
    outcome = Shortcuts::pressed("File > Revert to Saved", "\x7F", {}, copy);
    ASSERT_TRUE(given(outcome));
    EXPECT_EQ(given(outcome)->combo, std::nullopt);
    EXPECT_EQ(given(outcome)->note, "File > Revert to Saved has no key now.");
    outcome = Shortcuts::pressed("File > Revert to Saved", storeF12, {}, copy);
    ASSERT_TRUE(given(outcome));
    EXPECT_EQ(given(outcome)->note, "File > Revert to Saved: F12.");
    EXPECT_EQ(copy.at("File > Revert to Saved"), KeyCombo(storeF12, uint64_t(0)));
    outcome = Shortcuts::pressed("File > Close", "\xEF\x9C\xA8", {}, copy);
    ASSERT_TRUE(given(outcome));
    EXPECT_EQ(given(outcome)->note, "File > Close has no key now.");

    // Ctrl+3 picks a channel.
    const Shortcuts::KeyTable before = copy;
    outcome = Shortcuts::pressed("File > Close", "3", {.ctrl = true}, copy);
    ASSERT_TRUE(std::holds_alternative<Shortcuts::Refused>(outcome));
    EXPECT_EQ(std::get<Shortcuts::Refused>(outcome).note, "Ctrl+3 is the app's own key: choose another.");
    EXPECT_EQ(copy, before);

    const std::pair<std::string, MenuMods> notMenuKeys[] = {
        {"f", {.alt = true}}, {"f", {}}, {"f", {.shift = true}}, {"", {.ctrl = true}}, {"", {}}};
    for (const auto& [key, mods] : notMenuKeys) {
        EXPECT_TRUE(std::holds_alternative<Shortcuts::Ignored>(Shortcuts::pressed("File > Close", key, mods, copy)))
            << key << mods.rawValue();
        EXPECT_EQ(copy, before);
    }

    outcome = Shortcuts::pressed("File > Close", "y", {.ctrl = true, .meta = true}, copy);
    ASSERT_TRUE(given(outcome));
    EXPECT_EQ(given(outcome)->note, "File > Close: Meta+Ctrl+Y.");
    outcome = Shortcuts::pressed("File > Step 2", storeF5, {}, copy);
    ASSERT_TRUE(given(outcome));
    EXPECT_EQ(given(outcome)->combo, KeyCombo(storeF5, uint64_t(0)));
    // Ctrl with Backspace is a key like any other.
    outcome = Shortcuts::pressed("File > Step 10", "\x7F", {.ctrl = true}, copy);
    ASSERT_TRUE(given(outcome));
    EXPECT_EQ(given(outcome)->combo, KeyCombo("\x7F", storeCtrl));
}

TEST_F(ShortcutStore, SearchLookupAndKeyedCommands) {
    // The search ignores case, and an empty one lists the whole table.
    EXPECT_EQ(Shortcuts::paths("").size(), Shortcuts::table.size());
    EXPECT_EQ(Shortcuts::paths("LEVELS"), std::vector<std::string>{"Image > Adjustments > Levels"});
    // Numbers in order of their value.
    EXPECT_EQ(Shortcuts::paths("step"), (std::vector<std::string>{"File > Step 2", "File > Step 10"}));

    Shortcuts::changed = {{"Image > Adjustments > Invert", std::nullopt},
                          {"File > Close", KeyCombo("i", storeCtrl)}};
    EXPECT_EQ(Shortcuts::place(KeyCombo("i", storeCtrl)), "File > Close");
    EXPECT_EQ(Shortcuts::command(KeyCombo("i", storeCtrl))->action, "performClose:");
    EXPECT_EQ(Shortcuts::place(KeyCombo("l", storeCtrl)), "Image > Adjustments > Levels");
    EXPECT_EQ(Shortcuts::place(KeyCombo("z", storeCtrl)), std::nullopt);
    EXPECT_EQ(Shortcuts::command(KeyCombo("z", storeCtrl)), std::nullopt);

    const MenuEntry invert = storeItem("Invert", "invert:", "i", {.ctrl = true});
    // keyed gives back the entry with the key now in effect for the path. No key empties the
    // modifiers too, and a path the table lacks leaves the entry as it was.
    const MenuEntry unkeyed = Shortcuts::keyed(invert, "Image > Adjustments > Invert");
    EXPECT_EQ(unkeyed.key, "");
    EXPECT_TRUE(unkeyed.mods.empty());
    EXPECT_EQ(unkeyed.action, "invert:");
    EXPECT_EQ(Shortcuts::keyed(invert, "File > Close").key, "i");
    EXPECT_EQ(Shortcuts::keyed(invert, "Gone > Away").mods, invert.mods);
}

// Every window has its own bar; a key change reaches all of them, and a
// second collect after the keys went on the bars keeps the own keys.
TEST_F(ShortcutStore, KeysReachEveryBarAndOwnKeysSurviveASecondCollect) {
    // Puts the real update in place of the counter, so apply reaches the bars built below.
    Shortcuts::putKeys = [] { MenuBarBuilder::putKeys(); };
    QMainWindow first, second;
    first.setMenuBar(MenuBarBuilder::build(storeBar(), &first, {}, {}));
    second.setMenuBar(MenuBarBuilder::build(storeBar(), &second, {}, {}));
    const auto actionsOf = [](QMainWindow& w, const QString& path) {
        QList<QAction*> found;
        // findChildren also looks inside the submenus, so a command is found however deep it sits.
        for (QAction* a : w.menuBar()->findChildren<QAction*>())
            if (a->property("path").toString() == path) found << a;
        return found;
    };
    // The second "Inverse" is not the path's item.
    ASSERT_EQ(actionsOf(first, "Select > Inverse").size(), 1);
    EXPECT_EQ(actionsOf(first, "Select > Inverse")[0]->property("action").toString(), "selectInverse:");

    Shortcuts::changed = {{"File > Close", KeyCombo("i", storeShift | storeCtrl)},
                          {"Select > Inverse", std::nullopt}};
    Shortcuts::apply();
    for (QMainWindow* w : {&first, &second}) {
        EXPECT_EQ(actionsOf(*w, "File > Close")[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
        EXPECT_TRUE(actionsOf(*w, "Select > Inverse")[0]->shortcut().isEmpty());
        for (QAction* a : w->menuBar()->findChildren<QAction*>())
            if (a->property("action").toString() == "selectInverseAgain:") {
                // This Inverse owns no path, so clearing Select > Inverse must leave its Ctrl+J
                // alone.
                EXPECT_EQ(a->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_J));
            }
    }
    // A bar built now carries the keys in effect.
    QMainWindow third;
    third.setMenuBar(MenuBarBuilder::build(storeBar(), &third, {}, {}));
    EXPECT_EQ(actionsOf(third, "File > Close")[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));

    Shortcuts::collect(storeBar());
    EXPECT_EQ(Shortcuts::table.at("File > Close").own, std::nullopt);
    EXPECT_EQ(Shortcuts::table.at("Select > Inverse").own, KeyCombo("i", storeShift | storeCtrl));
    written.clear();
    // The own keys are what apply compares with. Had the second collect taken the keys on the bars
    // for own ones, both changes would look like no change and the text would be "{}".
    Shortcuts::apply();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].second, R"({"File > Close":"1179648:i","Select > Inverse":""})");
}

} // namespace
} // namespace vintor
