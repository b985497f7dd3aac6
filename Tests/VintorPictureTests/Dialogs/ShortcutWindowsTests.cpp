// The Keyboard Shortcuts editor, the reading of key events, the shortcut
// list and its window.

#include "AppTestSupport.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/KeyboardShortcutsWindow.hpp"
#include "VintorPicture/Dialogs/ShortcutListWindow.hpp"
#include "VintorPicture/Shared/ShortcutList.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vintor {
namespace {

// Builds small menu bars by hand and follows their keys through the shortcut editor, the shared
// store and the printed and windowed lists. The store is static, so the fixture fills it from a
// test bar, replaces its two outgoing hooks and puts everything back afterwards. Keys go straight
// to the editor's boxes as events; they change the editor's working copy, and OK passes that copy
// to the store. The list tests check grouping, column balance and text on plain data, then how the
// real window lays out its labels.
MenuEntry editorItem(std::string title, std::string action, std::string key = {}, MenuMods mods = {}) {
    MenuEntry e;
    e.title = std::move(title);
    e.action = std::move(action);
    e.key = std::move(key);
    e.mods = mods;
    return e;
}

MenuEntry editorMenu(std::string title, std::vector<MenuEntry> children) {
    MenuEntry e;
    e.kind = MenuEntry::Kind::submenu;
    e.title = std::move(title);
    e.children = std::move(children);
    return e;
}

// Four commands in three menus. Invert lies two levels deep to test paths, and shares its letter
// with Inverse, from which only Shift separates it, so one can take the other's key. The extra
// entries have no key and only add rows.
std::vector<MenuEntry> editorBar(int extra = 0) {
    std::vector<MenuEntry> file = {editorItem("Save", "saveDocument:", "s", {.ctrl = true}),
                                   editorItem("Revert to Saved", "revert:", KeyCombo::function(12))};
    for (int i = 0; i < extra; ++i) file.push_back(editorItem("Extra " + std::to_string(i), "extra:"));
    return {editorMenu("File", file),
            editorMenu("Image", {editorMenu("Adjustments", {editorItem("Invert", "invert:", "i", {.ctrl = true})})}),
            editorMenu("Select", {editorItem("Inverse", "selectInverse:", "i", {.ctrl = true, .shift = true})})};
}

class ShortcutEditor : public testing::Test {
protected:
    void SetUp() override {
        // Emptied before collect, so the store starts from the menus' own keys.
        Shortcuts::changed.clear();
        // Keeps the text that would have been saved, so tests can see what was written and how
        // often.
        Shortcuts::writeSetting = [this](const std::string&, const std::string& text) { stored.push_back(text); };
        Shortcuts::putKeys = [] {};
        Shortcuts::collect(editorBar());
    }
    void TearDown() override {
        Shortcuts::table.clear();
        Shortcuts::changed.clear();
        Shortcuts::writeSetting = savedWrite;
        Shortcuts::putKeys = savedPutKeys;
        // The prepared function would otherwise be called on an editor that a later test runs.
        UIAnswers::prepared<KeyboardShortcutsWindow::Prepare>() = nullptr;
    }
    static void key(QWidget* to, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text = {}) {
        // This constructor leaves the scan code at 0, so the box goes by the Qt key and text, the
        // same on any keyboard. sendEvent delivers at once, and no focus is needed.
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(to, &press);
    }

    std::vector<std::string> stored;
    // Initialised when the fixture is built, which is before SetUp puts its own functions in
    // place.
    decltype(Shortcuts::writeSetting) savedWrite = Shortcuts::writeSetting;
    decltype(Shortcuts::putKeys) savedPutKeys = Shortcuts::putKeys;
};

TEST_F(ShortcutEditor, KeyEventsGiveTheKeyWithoutShift) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
        KeyCombo combo;
    };
    // The modifiers add up as bits: Ctrl is 0x100000 and Shift 0x20000, so both give 0x120000, and
    // Ctrl with Meta's 0x40000 gives 0x140000. The keypad flag adds nothing. Letters come out in
    // lower case, with Shift kept in the modifiers.
    const Case cases[] = {
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "S", {"s", 0x120000}},
        {Qt::Key_F5, Qt::NoModifier, "", {KeyCombo::function(5), 0}},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", {"\x08", 0}},
        {Qt::Key_Delete, Qt::NoModifier, "", {"\xEF\x9C\xA8", 0}},
        {Qt::Key_Y, Qt::ControlModifier | Qt::MetaModifier, "", {"y", 0x140000}},
        {Qt::Key_F, Qt::AltModifier, "f", {"f", 0x80000}},
        // A modifier alone is no key; Qt counts the Shift being pressed as held.
        {Qt::Key_Shift, Qt::ControlModifier, "", {"", 0x120000}},
        {Qt::Key_BracketLeft, Qt::KeypadModifier, "[", {"[", 0}},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.mods, c.text);
        const KeyCombo read = keyComboFrom(event);
        EXPECT_EQ(read.key, c.combo.key) << c.combo.text();
        EXPECT_EQ(read.mods, c.combo.mods) << c.combo.text();
    }
    // With a scan code the keyboard map decides: the key of "2" with Shift held
    // is the 2, not the "@" it types.
    if (keyForScanCode(11).empty()) GTEST_SKIP() << "no keyboard map on this computer";
    const QKeyEvent shifted(QEvent::KeyPress, Qt::Key_At, Qt::ControlModifier | Qt::ShiftModifier, 11, 0, 0, "@");
    EXPECT_EQ(keyComboFrom(shifted), KeyCombo("2", uint64_t(0x120000)));
    EXPECT_EQ(keyForScanCode(22), "\x08");   // Backspace
    EXPECT_EQ(keyForScanCode(71), KeyCombo::function(5));
    EXPECT_EQ(keyForScanCode(0), "");
}

TEST_F(ShortcutEditor, BoxesTakeKeysByTheStoresRules) {
    KeyboardShortcutsWindow editor;
    // One box for each command, found by its full menu path, with submenus included.
    ASSERT_EQ(editor.boxes.size(), 4u);
    KeyBox* invert = editor.boxes.at("Image > Adjustments > Invert");
    KeyBox* inverse = editor.boxes.at("Select > Inverse");
    KeyBox* revert = editor.boxes.at("File > Revert to Saved");
    EXPECT_EQ(invert->text, "Ctrl+I");
    EXPECT_EQ(inverse->text, "Ctrl+Shift+I");
    EXPECT_EQ(revert->text, "F12");
    EXPECT_EQ(editor.hint->text(),
              "Click a command's key, then press the new key (Ctrl or Meta with a key, or F1-F12). Backspace: none.");

    key(invert, Qt::Key_3, Qt::ControlModifier, "3");
    EXPECT_EQ(editor.hint->text(), "Ctrl+3 is the app's own key: choose another.");
    EXPECT_EQ(invert->text, "Ctrl+I");
    // The copy holds the editor's pending changes; a refused key must leave no trace there.
    EXPECT_TRUE(editor.copy.empty());

    // Alt with a letter, or a letter alone, is not a key a command can have. Such a press is
    // ignored without a message, so the earlier hint stays.
    const QString before = editor.hint->text();
    key(invert, Qt::Key_F, Qt::AltModifier, "f");
    key(invert, Qt::Key_F, Qt::NoModifier, "f");
    EXPECT_EQ(editor.hint->text(), before);
    EXPECT_TRUE(editor.copy.empty());

    // A key belongs to one command at a time. Giving it to Invert empties the box of Inverse, and
    // the hint says where it came from.
    key(invert, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier, "I");
    EXPECT_EQ(invert->text, "Ctrl+Shift+I");
    EXPECT_EQ(inverse->text, "");
    EXPECT_EQ(editor.hint->text(), "Ctrl+Shift+I was taken from Select > Inverse.");

    key(revert, Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(revert->text, "");
    EXPECT_EQ(editor.hint->text(), "File > Revert to Saved has no key now.");
    // A function key is accepted with no modifier, unlike the plain F above.
    key(revert, Qt::Key_F12, Qt::NoModifier);
    EXPECT_EQ(revert->text, "F12");

    // Menu keys reach the box rather than the menus.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier, "s");
    // A new event counts as accepted, so it is first marked ignored; only the box can then have
    // accepted it. Accepting a ShortcutOverride makes Qt deliver the press to the box instead of
    // firing the menu's shortcut.
    override.ignore();
    QApplication::sendEvent(invert, &override);
    EXPECT_TRUE(override.isAccepted());
    // Tab, Return and Escape keep their meaning; Shift+Tab is no menu key.
    for (Qt::Key passing : {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Escape})
        EXPECT_TRUE(KeyBox::passes(QKeyEvent(QEvent::KeyPress, passing, Qt::NoModifier))) << passing;
    EXPECT_FALSE(KeyBox::passes(QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::ShiftModifier)));
    const auto copy = editor.copy;
    // Qt reports Shift+Tab as Key_Backtab. The box handles it rather than letting it pass, but
    // makes no change from it.
    key(invert, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(editor.copy, copy);

    // Nothing reaches the store before OK; Cancel drops it all.
    EXPECT_TRUE(Shortcuts::changed.empty());
    editor.reject();
    EXPECT_TRUE(Shortcuts::changed.empty());
    EXPECT_TRUE(stored.empty());
}

TEST_F(ShortcutEditor, OkAppliesUseDefaultsPutsBackAndSearchNarrows) {
    // An empty value means the command's key was taken away, which differs from having no entry:
    // without one the menu's own key applies.
    Shortcuts::changed = {{"File > Save", std::nullopt}};
    // run calls this function with its editor and returns once the editor is closed, so all the
    // clicks have to be made from in here.
    UIAnswers::prepared<KeyboardShortcutsWindow::Prepare>() = [](KeyboardShortcutsWindow& editor) {
        EXPECT_EQ(KeyboardShortcutsWindow::dialog, &editor);
        EXPECT_EQ(editor.boxes.at("File > Save")->text, "");
        // Spaces and tabs around the search text are dropped and case does not matter, so this
        // finds Invert and Inverse. Only blanks count as no search. The boxes map follows the rows
        // shown, so boxes are looked up again after each search.
        editor.search->setText("  inv\t");
        EXPECT_EQ(editor.boxes.size(), 2u);
        editor.search->setText("   ");
        EXPECT_EQ(editor.boxes.size(), 4u);
        editor.useDefaultsButton->click();
        EXPECT_EQ(editor.hint->text(), "Every command has its own key again.");
        EXPECT_EQ(editor.boxes.at("File > Save")->text, "Ctrl+S");
        // Pressed after Use Defaults, so the result shows both: Save back on its own key and
        // Revert with a new one.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier, "e");
        QApplication::sendEvent(editor.boxes.at("File > Revert to Saved"), &press);
        editor.okButton->click();
    };
    KeyboardShortcutsWindow::run();
    EXPECT_EQ(KeyboardShortcutsWindow::dialog, nullptr);
    // Only commands that differ from their menu's key are kept, so Save, now back on Ctrl+S, has
    // no entry.
    const Shortcuts::KeyTable expected = {{"File > Revert to Saved", KeyCombo("e", uint64_t(0x100000))}};
    EXPECT_EQ(Shortcuts::changed, expected);
    // Saved as the modifiers in decimal, a colon and the key: 0x100000 is 1048576. The whole OK
    // makes one write.
    EXPECT_EQ(stored, std::vector<std::string>{R"({"File > Revert to Saved":"1048576:e"})"});

    // Use Defaults then Cancel changes nothing.
    UIAnswers::prepared<KeyboardShortcutsWindow::Prepare>() = [](KeyboardShortcutsWindow& editor) {
        editor.useDefaults();
        editor.cancelButton->click();
    };
    KeyboardShortcutsWindow::run();
    EXPECT_EQ(Shortcuts::changed, expected);
}

TEST_F(ShortcutEditor, TheListGrowsPastFifteenRows) {
    // With the bar's own four commands, 11 extras make 15 rows at a height of 400, and the
    // sixteenth row brings it to 418.
    for (const auto& [extra, height] : std::vector<std::pair<int, int>>{{11, 400}, {12, 418}}) {
        // Collecting again replaces the earlier bar rather than adding to it, as the number of
        // boxes below shows.
        Shortcuts::collect(editorBar(extra));
        KeyboardShortcutsWindow editor;
        EXPECT_EQ(editor.boxes.size(), size_t(4 + extra));
        EXPECT_EQ(editor.document->height(), height);
        EXPECT_EQ(editor.document->width(), 538);
    }
}

// The pairs hold the key first and the name second, and the key keeps the case it is given.
std::vector<ToolPtr> listTools(const std::vector<std::pair<std::string, std::string>>& keysAndNames) {
    std::vector<ToolPtr> out;
    for (const auto& [key, name] : keysAndNames) out.push_back(std::make_shared<Tool>(name, name, "", key, "", 0));
    return out;
}

TEST(ShortcutListData, ToolsRowsAndFixedSections) {
    const std::vector<ShortcutRow> fixed = {{"X", "Swap the two colours"}, {"D", "Black and white"}, {"Q", "Quick Mask"}};
    EXPECT_EQ(ShortcutList::tools({}).rows, fixed);
    EXPECT_EQ(ShortcutList::tools({}).title, "Tools");

    // Tools whose letters differ only in case share one row, shown in upper case, and a tool with
    // no key gets none. That is one row, M, ahead of the three fixed ones.
    auto rows = ShortcutList::tools(listTools({{"m", "Marquee"}, {"M", "Ellipse"}, {"", "Hand"}})).rows;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (ShortcutRow{"M", "Marquee, Ellipse"}));
    rows = ShortcutList::tools(listTools({{"b", "Brush"}, {"e", "Eraser"}, {"B", "Pencil"}})).rows;
    ASSERT_EQ(rows.size(), 5u);
    // Pencil joins the row of Brush although Eraser stands between them, and the rows keep the
    // order in which their letters first appear.
    EXPECT_EQ(rows[0], (ShortcutRow{"B", "Brush, Pencil"}));
    EXPECT_EQ(rows[1], (ShortcutRow{"E", "Eraser"}));

    const auto& others = ShortcutList::others();
    ASSERT_EQ(others.size(), 3u);
    EXPECT_EQ(others[0].title, "Looking around");
    EXPECT_EQ(others[1].rows.size(), 7u);
    EXPECT_EQ(others[1].rows[3], (ShortcutRow{"", "(the Mixer Brush: Wet)"}));
    EXPECT_EQ(others[2].rows[1], (ShortcutRow{"Alt + drag", "Take from the selection"}));
    EXPECT_EQ(others[2].rows[2], (ShortcutRow{"Backspace", "Clear what is selected"}));
    EXPECT_EQ(others[2].rows[5], (ShortcutRow{"Ctrl+2 \u2026 9", "Channels: RGB, colours, alpha"}));
    // Linux words only.
    for (const ShortcutSection& section : others)
        for (const ShortcutRow& row : section.rows)
            for (const char* mac : {"\u2318", "\u2325", "\u2303", "\u21E7", "\u232B"})
                EXPECT_EQ(row.keys.find(mac), std::string::npos) << row.keys;

    const std::string words = ShortcutList::words(others);
    // In the text a section is its title on one line, then a line for each row with keys, a space
    // and the description. A row without keys therefore begins with the space.
    EXPECT_EQ(words.rfind("Looking around\nPinch Zoom in and out\n", 0), 0u);
    EXPECT_NE(words.find("\n (the Mixer Brush: Wet)\n"), std::string::npos);
    EXPECT_EQ(ShortcutList::words({}), "");
    EXPECT_EQ(ShortcutList::words({ShortcutList::tools({})}),
              "Tools\n" + std::string(ShortcutList::toolsHint) +
                  "\nX Swap the two colours\nD Black and white\nQ Quick Mask\n");
}

TEST(ShortcutListData, ColumnsAndMenuSections) {
    // Rows are identical because only their number matters to the columns; the flag marks the
    // section that also carries the tools' hint.
    const auto section = [](std::string title, size_t rows, bool tools = false) {
        return ShortcutSection{std::move(title), std::vector<ShortcutRow>(rows, ShortcutRow{"K", "what"}), tools};
    };
    // A section weighs its rows plus 3 and goes to the lightest column, the leftmost when equal. A
    // weighs 13 in column 0, B and C weigh 3 in columns 1 and 2, and D finds those two equal and
    // takes column 1.
    EXPECT_EQ(ShortcutList::columns({section("A", 10), section("B", 0), section("C", 0), section("D", 0)}, 3),
              (std::vector<int>{0, 1, 2, 1}));
    // Tools of 10 rows weigh 15: two sections of 5 rows (8 each) fit beside it.
    EXPECT_EQ(ShortcutList::columns({section("Tools", 10, true), section("A", 5), section("B", 12), section("C", 0)}, 2),
              (std::vector<int>{0, 1, 1, 0}));
    // Only the tools' section weighs its hint too, not a menu that happens to be called Tools.
    EXPECT_EQ(ShortcutList::columns({section("Tools", 10, true), section("A", 11), section("B", 0)}, 2),
              (std::vector<int>{0, 1, 1}));
    // Without the flag Tools weighs 13 against 14 for A, so B goes under Tools in column 0. In the
    // case above the hint makes it 15, and B goes to column 1.
    EXPECT_EQ(ShortcutList::columns({section("Tools", 10), section("A", 11), section("B", 0)}, 2),
              (std::vector<int>{0, 1, 0}));

    MenuEntry platformOnly = editorItem("Minimize", "performMiniaturize:", "m", {.ctrl = true});
    platformOnly.platformOnly = true;
    // Window has one platform-only entry and one without a key, Layer hides its only key three
    // levels down, and Help has no keys at all.
    const std::vector<MenuEntry> bar = {
        editorMenu("Window", {platformOnly, editorItem("Unkeyed", "x:")}),
        editorMenu("Layer", {editorMenu("Arrange", {editorMenu("Deep", {editorItem("Front…", "f:", "]", {.ctrl = true, .shift = true})})})}),
        editorMenu("Help", {editorItem("Nothing", "n:")}),
    };
    auto menus = ShortcutList::menus(bar, false);
    // Entries without a key are left out, and a menu left with no rows gets no section. Only Layer
    // remains when platform-only entries are not asked for.
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].title, "Layer");
    EXPECT_EQ(menus[0].rows, (std::vector<ShortcutRow>{{"Ctrl+Shift+]", "Arrange \u25B8 Deep \u25B8 Front…"}}));
    menus = ShortcutList::menus(bar, true);
    // Asking for platform-only entries brings Window back with Minimize alone; its entry without a
    // key is still left out.
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].rows, (std::vector<ShortcutRow>{{"Ctrl+M", "Minimize"}}));
    // A menu called Tools lists its keys without the tools' hint.
    const std::vector<MenuEntry> toolsMenu = {editorMenu("Tools", {editorItem("Spin", "s:", "s", {.ctrl = true})})};
    EXPECT_EQ(ShortcutList::words(ShortcutList::menus(toolsMenu, false)), "Tools\nCtrl+S Spin\n");
}

TEST(ShortcutListWindowLook, EveryGroupOfToolsIsShownWhole) {
    // The document is handed over to the window, and the pointer that comes back serves only to
    // reach its controller.
    PictureDocument* picture = AppTests::openInWindow(std::make_unique<PictureDocument>(AppTests::whitePicture(40, 30)));
    PictureWindowController* c = picture->pictureController();
    ASSERT_NE(c, nullptr);
    ShortcutListWindow::show(c);
    QPointer<ShortcutListWindow> window = ShortcutListWindow::shown;
    ASSERT_TRUE(window);
    // Label widths and heights mean something only once the layout has been carried out.
    AppTests::settle();
    const ShortcutSection tools = ShortcutList::tools(c->tools());
    // The window's own tools include groups too long for one line.
    const QFontMetrics metrics(Theme::font(12.5));
    int wrapped = 0;
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    for (const ShortcutRow& row : tools.rows) {
        SCOPED_TRACE(row.keys);
        const QString what = QString::fromStdString(row.what);
        // Looks for the complete description, so a label whose text had been shortened to fit
        // would not be found.
        const auto found = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == what; });
        ASSERT_NE(found, labels.end()) << row.what << " is cut";
        QLabel* label = *found;
        // Longer on a single line than its label is wide, so it can be whole only by taking more
        // lines.
        const bool wraps = metrics.horizontalAdvance(what) > label->width();
        wrapped += wraps;
        // On as many lines as it needs, none cut at the bottom, beside its letter.
        if (wraps) {
            EXPECT_TRUE(label->wordWrap());
        }
        // A label without a height for its width has no such minimum, and is compared with 0
        // instead.
        EXPECT_GE(label->height(), label->hasHeightForWidth() ? label->heightForWidth(label->width()) : 0);
        // The same key text may appear elsewhere in the window, so the letter must share the
        // label's parent. That also makes the two y positions comparable.
        const auto letter = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) {
            return l->text().toStdString() == row.keys && l->parentWidget() == label->parentWidget();
        });
        ASSERT_NE(letter, labels.end());
        EXPECT_EQ((*letter)->y(), label->y());
    }
    // If no row had needed wrapping, the checks in the loop would have passed without testing any.
    EXPECT_GE(wrapped, 1) << "no group long enough to show the fault";
    window->close();
    AppTests::closeAllPictures();
}

TEST_F(ShortcutEditor, TheListWindowShowsKeysInEffectAndStaysOne) {
    // One key removed and one replaced, to tell the keys now in effect from those written in the
    // menus: Save loses its row and Invert is listed under Ctrl+J.
    Shortcuts::changed = {{"File > Save", std::nullopt}, {"Image > Adjustments > Invert", KeyCombo("j", uint64_t(0x100000))}};
    const auto sections = ShortcutListWindow::menuSections(editorBar());
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].rows, (std::vector<ShortcutRow>{{"F12", "Revert to Saved"}}));
    EXPECT_EQ(sections[1].rows, (std::vector<ShortcutRow>{{"Ctrl+J", "Adjustments \u203A Invert"}}));
    EXPECT_EQ(sections[2].rows, (std::vector<ShortcutRow>{{"Ctrl+Shift+I", "Inverse"}}));

    // With no controller there are no tools to group, so the first section is just the fixed rows.
    ShortcutListWindow::show(nullptr);
    QPointer<ShortcutListWindow> first = ShortcutListWindow::shown;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), "Keyboard Shortcuts");
    EXPECT_EQ(first->sections.front(), ShortcutList::tools({}));
    EXPECT_EQ(first->words.rfind("Tools\n", 0), 0u);
    EXPECT_NE(first->words.find("\nLooking around\n"), std::string::npos);
    EXPECT_LE(first->height(), 720);
    // Showing the list again replaces the open window. The old one is deleted through a deferred
    // event, so that kind of event has to be sent before the pointer can be seen to clear.
    ShortcutListWindow::show(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    ASSERT_TRUE(ShortcutListWindow::shown);
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<ShortcutListWindow*>(w) && w->isVisible()) ++open;
    EXPECT_EQ(open, 1);
    // Closing deletes the window in the same deferred way, after which shown no longer points to
    // it.
    ShortcutListWindow::shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ShortcutListWindow::shown);
}

} // namespace
} // namespace vintor
