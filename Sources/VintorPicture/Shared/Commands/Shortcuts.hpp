#pragma once

// Keyboard shortcuts: every menu command by path with the key it comes with,
// the user's changes kept in the "shortcuts" setting, and the rules by which
// the shortcut editor gives, takes and refuses keys.

#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vintor {

// One shortcut: a key and the modifier flags held with it. The flags are the
// stored form's bits, whatever the desktop calls the keys.
struct KeyCombo {
    static constexpr uint64_t shiftFlag = 0x20000;
    static constexpr uint64_t controlFlag = 0x40000;
    static constexpr uint64_t optionFlag = 0x80000;
    static constexpr uint64_t commandFlag = 0x100000;
    static constexpr uint64_t modifierMask = 0x1E0000;

    // What the key produces without modifiers: a lower-case character, or
    // U+0008, U+000D, U+F704…U+F70F (F1 to F12) and the like for special keys.
    std::string key;
    uint64_t mods = 0;

    KeyCombo() = default;
    KeyCombo(std::string key, uint64_t mods) : key(std::move(key)), mods(mods) {}
    // The key as given; the modifier set turned into flag bits.
    KeyCombo(std::string key, MenuMods mods);

    MenuMods menuMods() const;
    // The stored data form of the key: one mark per modifier (Control, Alt,
    // Shift, then the command key) followed by the key's name. The self-checks
    // read it; what the user sees comes from shown() ("Ctrl+Shift+S").
    std::string text() const;
    // The key as a word without modifiers ("delete", "F5", "y").
    std::string input() const;
    // The key in the words this desktop uses: "Ctrl+Shift+S", "F12", "Ctrl+Backspace".
    std::string shown() const;

    // What may be a menu key: none for an empty key; with Command or Control
    // any key; without them only F1 to F12.
    static std::optional<KeyCombo> make(std::string_view key, MenuMods mods);
    // The key of function key n (1 to 12).
    static std::string function(int n);
    // A menu key in the form shortcuts compare: a single upper-case
    // character adds Shift, and the key is lower-cased. None for no key.
    static std::optional<KeyCombo> normalised(std::string_view key, MenuMods mods);

    bool operator==(const KeyCombo&) const = default;
    auto operator<=>(const KeyCombo&) const = default;
};

namespace Shortcuts {

// The command a menu item carries, as the menu data names it. Every window
// has its own items; they all carry the same command.
struct ItemCommand {
    std::string action;
    int64_t tag = 0;
    std::string represented;
    bool toDelegate = false;
    bool operator==(const ItemCommand&) const = default;
};

struct Entry {
    ItemCommand command;
    // The key the command comes with; none for no key.
    std::optional<KeyCombo> own;
    // The path the "shortcuts" setting keeps it by, when the menu bar shows
    // it elsewhere (the item's keptPath); empty: its own path.
    std::string storedAs;
    bool operator==(const Entry&) const = default;
};

using Table = std::map<std::string, Entry>;
// Keys by path; an entry holding none stands for "no key".
using KeyTable = std::map<std::string, std::optional<KeyCombo>>;

// Every command the menu bar shows, by path.
extern Table table;
// The user's changes by path; an entry holding none took the key away.
extern KeyTable changed;
// Reads a text setting by name ("" when there is none) and writes one.
extern std::function<std::string(const std::string&)> readSetting;
extern std::function<void(const std::string&, const std::string&)> writeSetting;
// Puts the keys in effect on the menu bar of every open window.
extern std::function<void()> putKeys;

// Command with 2 to 9: they pick channels and are never a menu key.
const std::vector<KeyCombo>& reserved();

// One title as a path names it, and titles joined into a path.
std::string name(std::string_view title);
std::string path(const std::vector<std::string>& titles);

// Empties table and fills it from the menus: every command the menu bar
// shows, by its path; the first command of a path wins. The own key always
// comes from the menu data, so a second collect keeps it whatever keys the
// live items show by then.
void collect(const std::vector<MenuEntry>& menus);
// Rebuilds changed from the "shortcuts" setting and applies it when it
// holds anything. A command whose own key is one a kept change gives
// another command has no key then.
void loadKept();
// The stored text's changes for the paths of table; a moved command's
// change is read under its storedAs path. Text that is no JSON object counts
// as none, and entries that cannot be read are dropped.
KeyTable decode(std::string_view text);
// The stored text of changed: only what differs from the commands' own
// keys, each under its storedAs path where it has one.
std::string encode();
// Puts the keys in effect on every menu bar and stores the changes.
void apply();

// The key in effect in the given change set, else in changed; none for no
// key or a path table does not hold.
std::optional<KeyCombo> keys(const std::string& path, const KeyTable* in = nullptr);
std::optional<KeyCombo> effective(const std::string& path);
// The paths holding the text, ignoring case (all for empty text), sorted with
// numbers in order.
std::vector<std::string> paths(std::string_view matching);
// The command whose key in effect the combination is, or none.
std::optional<std::string> place(const KeyCombo& combo);
std::optional<ItemCommand> command(const KeyCombo& combo);
// The menu command with the key in effect in place of its own.
MenuEntry keyed(const MenuEntry& command, const std::string& path);

// The key in effect for the command's item (its tag's item where it has one
// per tag) as this desktop shows it ("Ctrl+J"), the shortcut editor's
// changes included; the definition's own key while table is empty. Empty
// when it has none.
std::string shownKey(CommandId id, int64_t tag = 0);
// A tool tip naming the command's key in effect: "text (Ctrl+J)" with the
// gap before the bracket, or the text alone.
std::string tip(std::string_view text, CommandId id, std::string_view gap = " ");

// Gives path the key (none: no key) in the change set, taking it from every
// other command that has it; the path it was taken from, or none.
std::optional<std::string> set(const std::string& path, const std::optional<KeyCombo>& combo, KeyTable& into);

struct Refused {
    std::string note;
};
struct Given {
    std::optional<KeyCombo> combo;
    std::optional<std::string> taken;
    std::string note;
};
struct Ignored {};
using Pressed = std::variant<Refused, Given, Ignored>;

// A key pressed in the editor for path: the key's characters without
// modifiers, lower-cased, and the modifiers held. Notes use this desktop's
// words for keys.
Pressed pressed(const std::string& path, const std::string& key, MenuMods mods, KeyTable& into);

} // namespace Shortcuts

} // namespace vintor
