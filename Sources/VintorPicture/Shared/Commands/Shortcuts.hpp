#pragma once

// Keyboard shortcuts: every menu command by path with the key it comes with,
// and the user's kept changes read from the "shortcuts" setting.

#include "VintorPicture/Shared/Commands/MenuSpec.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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
    // "Ctrl+Shift+S", "F12", "Ctrl+Backspace".
    std::string text() const;

    // A menu key in the form shortcuts compare: a single upper-case
    // character adds Shift, and the key is lower-cased. None for no key.
    static std::optional<KeyCombo> normalised(std::string_view key, MenuMods mods);

    bool operator==(const KeyCombo&) const = default;
};

namespace Shortcuts {

using KeyTable = std::map<std::string, std::optional<KeyCombo>>;

// Every command path of the menu bar with the key it comes with (none: no key).
extern KeyTable table;
// The user's changes by path; an entry holding none took the key away.
extern KeyTable changed;
// Reads a text setting by name; "" when there is none.
extern std::function<std::string(const std::string&)> readSetting;

// Empties table and fills it from the menus: every command the Linux menu
// bar shows, by its shortcut path; the first command of a path wins.
void collect(const std::vector<MenuEntry>& menus);
// Rebuilds changed from the "shortcuts" setting; not read in self-check mode.
void loadKept();
// The stored text's changes for the paths of table. Text that is no JSON
// object counts as none, and entries that cannot be read are dropped.
KeyTable decode(std::string_view text);
// The key in effect: the user's change when there is one, else the key the
// command comes with; none for a path table does not hold.
std::optional<KeyCombo> effective(const std::string& path);

} // namespace Shortcuts

} // namespace vintor
