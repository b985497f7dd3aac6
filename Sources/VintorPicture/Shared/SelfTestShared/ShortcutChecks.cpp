// Keyboard shortcuts as data: the table of commands and their own keys, a key
// changed, taken from another command, kept and read back, every key put
// back, the shortcut editor's rules, and the key combination as data. Works
// on the shortcut logic and the live menus directly; opens no window.

#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"

#include <QString>

#include <algorithm>

namespace vintor::SharedChecks {

namespace {

// Paths in the form Shortcuts::path gives them: titles joined by " > " and a trailing ellipsis
// dropped, so the menu's "Levels…" is "Levels" here. They are the keys of Shortcuts::table and of
// the table of changes.
const std::string invertPath = "Image > Adjustments > Invert";
const std::string levelsPath = "Image > Adjustments > Levels";
const std::string inversePath = "Select > Inverse";
const std::string revertPath = "File > Revert to Saved";

constexpr MenuMods ctrlKey{.ctrl = true};
constexpr MenuMods ctrlShiftKey{.ctrl = true, .shift = true};

// Reads the command's own key from the table and passes over Shortcuts::changed. An unknown path
// and a command with no own key both give none, so a missing command fails a comparison with a
// real key.
std::optional<KeyCombo> ownKey(const std::string& path) {
    const auto entry = Shortcuts::table.find(path);
    return entry == Shortcuts::table.end() ? std::nullopt : entry->second.own;
}

// No key gives an empty text, so a lost key compares as unequal to a real one without an empty
// optional being read.
std::string shownOf(const std::optional<KeyCombo>& combo) { return combo ? combo->shown() : std::string(); }

// Null when the press was ignored or refused. The pointer leads into the Pressed passed in, so
// each result below is held in a local of its own for as long as the pointer is used.
const Shortcuts::Given* givenOf(const Shortcuts::Pressed& pressed) { return std::get_if<Shortcuts::Given>(&pressed); }

// The first command of the menus as data whose path is path.
std::optional<MenuEntry> menuCommand(const std::vector<MenuCommandPath>& commands, const std::string& path) {
    for (const MenuCommandPath& c : commands)
        if (Shortcuts::path(c.titles) == path) return c.item;
    return std::nullopt;
}

// Lays the key in effect over the command first, since the entry itself was taken from the menus
// before any key was changed. False without a command.
bool keyedAs(const std::optional<MenuEntry>& command, const std::string& path, const std::string& shown) {
    return command && MenuSpec::keyText(Shortcuts::keyed(*command, path)) == shown;
}

} // namespace

// The steps depend on their order: each starts from the tables the one before it left, and the
// keys found at the start are put back at the end.
void shortcuts201(CheckDriver&) {
    SelfTest::section("Shared code: keyboard shortcuts as data (the same checks on every edition)");
    // A copy, not a reference: Shortcuts::changed is overwritten and cleared several times below.
    const Shortcuts::KeyTable keptAtStart = Shortcuts::changed;
    const std::vector<MenuCommandPath> commands = MenuSpec::commands(DesktopMenus::arrange(MenuSpec::menuBar()));

    const KeyCombo ctrlI("i", ctrlKey);
    const KeyCombo ctrlL("l", ctrlKey);
    const KeyCombo ctrlShiftI("i", ctrlShiftKey);
    const KeyCombo altShiftCtrlY("y", MenuMods{.ctrl = true, .shift = true, .alt = true});
    const KeyCombo f12(KeyCombo::function(12), MenuMods{});

    // 1. The table, a key changed and taken, kept and read back, Use Defaults.
    const bool listed = ownKey(invertPath) == ctrlI && ownKey(levelsPath) == ctrlL &&
                        ownKey(inversePath) == ctrlShiftI && ownKey(revertPath) == f12 &&
                        Shortcuts::table.size() >= 201 &&
                        Shortcuts::path({"Image", "Adjustments", "Levels\u2026"}) == levelsPath &&
                        Shortcuts::name("Save As\u2026") == "Save As" && Shortcuts::place(ctrlI) == invertPath;

    // Shortcuts::set works on the table it is handed. The change takes effect only once that table
    // is assigned to Shortcuts::changed and applied, so the two always go together here.
    const std::optional<MenuEntry> invertCommand = menuCommand(commands, invertPath);
    Shortcuts::KeyTable changes = keptAtStart;
    // The result is the path of the command that lost the key. No command is expected to have
    // Ctrl+Alt+Shift+Y, so none is expected here.
    const std::optional<std::string> firstTaken = Shortcuts::set(invertPath, altShiftCtrlY, changes);
    Shortcuts::changed = changes;
    Shortcuts::apply();
    bool changedKey = !firstTaken && shownOf(Shortcuts::keys(invertPath)) == altShiftCtrlY.shown() &&
                      !Shortcuts::place(ctrlI) && !Shortcuts::command(ctrlI) && invertCommand.has_value();
    if (invertCommand) {
        const MenuEntry keyed = Shortcuts::keyed(*invertCommand, invertPath);
        // Only the key and its modifiers may differ from the entry in the menus. The action must
        // stay, or the new key would run something else.
        changedKey = changedKey && keyed.key == "y" && keyed.mods == altShiftCtrlY.menuMods() &&
                     MenuSpec::keyText(keyed) == altShiftCtrlY.shown() && keyed.action == invertCommand->action;
    }

    // Ctrl+L is the own key of Levels, so this time set must name Levels, and Levels is left with
    // no key while Invert answers to Ctrl+L.
    const std::optional<std::string> secondTaken = Shortcuts::set(invertPath, ctrlL, changes);
    Shortcuts::changed = changes;
    Shortcuts::apply();
    const bool taken = secondTaken == levelsPath && !Shortcuts::keys(levelsPath) &&
                       Shortcuts::place(ctrlL) == invertPath && Shortcuts::command(ctrlL).has_value();

    // Taken after apply, when the settings must already hold both changes.
    const std::string keptText = Prefs::string("shortcuts");
    // Cleared without apply, so the settings text stays as it was and loadKept has to fill the
    // table from it. An apply in between would write the empty table over the text, as the next
    // step shows.
    Shortcuts::changed.clear();
    Shortcuts::loadKept();
    // The count of 2 is Invert with its new key and Levels with none: a key taken away is kept as
    // a change too. It presumes that no third command had a changed key when the run began.
    const bool readBack = keptText.find(invertPath) != std::string::npos &&
                          keptText.find(levelsPath) != std::string::npos && Shortcuts::keys(invertPath) == ctrlL &&
                          !Shortcuts::keys(levelsPath) && Shortcuts::changed.size() == 2;

    // An empty table of changes is what Use Defaults comes to: every command falls back to its own
    // key and the settings hold "{}".
    Shortcuts::changed.clear();
    Shortcuts::apply();
    const bool defaults = shownOf(Shortcuts::keys(invertPath)) == ctrlI.shown() &&
                          shownOf(Shortcuts::keys(levelsPath)) == ctrlL.shown() &&
                          Prefs::string("shortcuts") == "{}" && Shortcuts::place(ctrlI) == invertPath &&
                          keyedAs(invertCommand, invertPath, ctrlI.shown());

    const std::vector<bool> first{listed, changedKey, taken, readBack, defaults};
    SelfTest::check(std::all_of(first.begin(), first.end(), [](bool b) { return b; }),
                    "the shortcuts' table lists every command with its own key; a key changed (the menus as data "
                    "give it); a key another command had is taken from it (Levels' Ctrl+L); kept in settings and "
                    "read back; Use Defaults puts every key back (" +
                        SelfTest::list(first) + ", " + std::to_string(Shortcuts::table.size()) + " commands)");

    // 2. The editor's rules: every press goes into a pending set of its own.
    Shortcuts::KeyTable pending;
    // An ignored press must leave no trace, so the pending set is still empty after both.
    const bool plainIgnored =
        std::holds_alternative<Shortcuts::Ignored>(Shortcuts::pressed(invertPath, "k", MenuMods{}, pending)) &&
        std::holds_alternative<Shortcuts::Ignored>(Shortcuts::pressed(invertPath, "f", MenuMods{.alt = true}, pending)) &&
        pending.empty();

    // The refusal comes with a note for the user and, like an ignored press, adds nothing to the
    // pending set.
    const Shortcuts::Pressed reservedPress = Shortcuts::pressed(invertPath, "3", ctrlKey, pending);
    const auto* refused = std::get_if<Shortcuts::Refused>(&reservedPress);
    const bool reservedRefused =
        refused && refused->note == "Ctrl+3 is the app's own key: choose another." && pending.empty();

    // From here the pending set fills up and is carried from press to press. Passing it to
    // Shortcuts::keys shows the keys as they would be after OK.
    const Shortcuts::Pressed takePress = Shortcuts::pressed(invertPath, "i", ctrlShiftKey, pending);
    const auto* takeGiven = givenOf(takePress);
    const bool takenInEditor = takeGiven && takeGiven->combo == ctrlShiftI && takeGiven->taken == inversePath &&
                               takeGiven->note == "Ctrl+Shift+I was taken from Select > Inverse." &&
                               !Shortcuts::keys(inversePath, &pending) &&
                               shownOf(Shortcuts::keys(invertPath, &pending)) == ctrlShiftI.shown();

    // Character 0x7F without modifiers clears the command's key instead of becoming one, so the
    // answer is Given with neither a combination nor a command it was taken from.
    const Shortcuts::Pressed deletePress = Shortcuts::pressed(revertPath, "\x7F", MenuMods{}, pending);
    const auto* deleteGiven = givenOf(deletePress);
    const bool deleted = deleteGiven && !deleteGiven->combo && !deleteGiven->taken &&
                         deleteGiven->note == "File > Revert to Saved has no key now." &&
                         !Shortcuts::keys(revertPath, &pending);

    // Revert to Saved has no key in the pending set at this point, so F12 comes back as a fresh
    // choice. No other command has it, hence nothing is taken.
    const Shortcuts::Pressed ownPress = Shortcuts::pressed(revertPath, KeyCombo::function(12), MenuMods{}, pending);
    const auto* ownGiven = givenOf(ownPress);
    const bool ownBack = ownGiven && ownGiven->combo == f12 && !ownGiven->taken &&
                         ownGiven->note == "File > Revert to Saved: F12.";

    // The filter ignores case both ways: "invert" must find "Invert", and each path found for
    // "INVERT" must hold the word in some case.
    const std::vector<std::string> lower = Shortcuts::paths("invert");
    bool filtered = std::find(lower.begin(), lower.end(), invertPath) != lower.end();
    for (const std::string& p : Shortcuts::paths("INVERT"))
        filtered = filtered && QString::fromStdString(p).contains("invert", Qt::CaseInsensitive);

    const bool allPaths = Shortcuts::paths("").size() == Shortcuts::table.size();

    const std::optional<KeyCombo> inEffect = Shortcuts::keys(invertPath, nullptr);
    const bool unchanged = inEffect && inEffect->key == ctrlI.key && inEffect->mods == ctrlI.mods;
    const std::vector<bool> second{plainIgnored, reservedRefused, takenInEditor, deleted, ownBack, filtered, allPaths};
    SelfTest::check(unchanged && std::all_of(second.begin(), second.end(), [](bool b) { return b; }),
                    "the editor's rules: a plain letter (or Alt with one) is no menu key; Ctrl+3 is the app's own; "
                    "Ctrl+Shift+I is taken from Select > Inverse; Backspace leaves Revert to Saved with none and "
                    "its own F12 is given back; nothing changes until OK (" +
                        SelfTest::list(second) + ")");

    // 3. The key combination as data.
    const KeyCombo f5(KeyCombo::function(5), MenuMods{});
    const KeyCombo ctrlShiftY("y", ctrlShiftKey);
    const KeyCombo shiftBackspace("\x08", MenuMods{.shift = true});
    const KeyCombo ctrlDot(".", ctrlKey);
    // The three bytes are U+F702 in UTF-8: 0xF702 splits into the bit groups 1111, 011100 and
    // 000010, which give EF, 9C and 82.
    const KeyCombo metaLeft("\xEF\x9C\x82", MenuMods{.meta = true}); // U+F702
    const KeyCombo everyMod("q", MenuMods{.ctrl = true, .shift = true, .alt = true, .meta = true});
    const bool words = f5.input() == "F5" && f5.menuMods().empty() && f5.shown() == "F5" &&
                       ctrlShiftY.input() == "y" && ctrlShiftY.menuMods() == ctrlShiftKey &&
                       ctrlShiftY.shown() == "Ctrl+Shift+Y" && shiftBackspace.input() == "delete" &&
                       shiftBackspace.shown() == "Shift+Backspace" && ctrlDot.input() == "." &&
                       ctrlDot.shown() == "Ctrl+." && metaLeft.input() == "left" && metaLeft.shown() == "Meta+Left";

    // Each modifier is one bit: Ctrl and Shift together are the two bits of 0x120000, all four the
    // four bits of 0x1E0000. A plain character such as the dot may set no bit outside
    // modifierMask.
    const bool bits = ctrlShiftY.mods == 0x120000 && ctrlShiftY.key == "y" && ctrlDot.key == "." &&
                      (ctrlDot.mods & ~KeyCombo::modifierMask) == 0 && everyMod.mods == 0x1E0000;

    // KeyCombo::make gives none for what cannot be a menu key: a letter alone or with Alt only,
    // and an empty key even with Ctrl. A function key passes without modifiers.
    const bool menuKeys = !KeyCombo::make("k", MenuMods{}) &&
                          shownOf(KeyCombo::make(KeyCombo::function(3), MenuMods{})) == "F3" &&
                          shownOf(KeyCombo::make("4", ctrlShiftKey)) == "Ctrl+Shift+4" &&
                          !KeyCombo::make("f", MenuMods{.alt = true}) && !KeyCombo::make("", ctrlKey) &&
                          shownOf(KeyCombo::make("e", MenuMods{.meta = true})) == "Meta+E";

    // Ctrl+1 must be missing from the reserved keys, so the loop starts at 2.
    const std::vector<KeyCombo>& reserved = Shortcuts::reserved();
    bool reservedDigits = std::find(reserved.begin(), reserved.end(), KeyCombo("1", KeyCombo::commandFlag)) ==
                          reserved.end();
    for (char digit = '2'; digit <= '9'; ++digit)
        reservedDigits = reservedDigits && std::find(reserved.begin(), reserved.end(),
                                                     KeyCombo(std::string(1, digit), KeyCombo::commandFlag)) !=
                                               reserved.end();

    // Starts from there being commands at all, since the loop would pass on an empty list.
    bool menusRead = !commands.empty();
    for (const MenuCommandPath& c : commands) {
        const std::string written = MenuSpec::keyText(c.item);
        // A command without a key must be written as nothing. For the others the key goes through
        // KeyCombo::normalised and must give the very text the menus write.
        menusRead = menusRead && (c.item.key.empty()
                                      ? written.empty()
                                      : shownOf(KeyCombo::normalised(c.item.key, c.item.mods)) == written);
    }

    const std::vector<bool> third{words, bits, menuKeys, reservedDigits, menusRead};
    SelfTest::check(std::all_of(third.begin(), third.end(), [](bool b) { return b; }),
                    "a KeyCombo as data: the key as a word (F5, y, delete, left) and Meta, Alt, Shift and Ctrl as "
                    "MenuMods, as settings keep them; menu keys need Ctrl or Meta (or are F-keys); Ctrl+2 to Ctrl+9 "
                    "the app's own; every command's key in the menus as data reads as the menus write it (" +
                        SelfTest::list(third) + ")");

    // The keys in effect when the run came here, on the live menus again.
    Shortcuts::changed = keptAtStart;
    // Needed after the assignment: without it the settings would still hold the "{}" written by
    // Use Defaults and the menus the default keys.
    Shortcuts::apply();
}

} // namespace vintor::SharedChecks
