#pragma once

// The cheat sheet of keys and pointer gestures as plain data: sections of
// rows, each row a key or gesture as the user reads it and what it does.

#include "VintorPicture/Shared/Commands/MenuSpec.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vintor {

class Tool;

struct ShortcutRow {
    // Empty for a row that continues the row above it.
    std::string keys;
    std::string what;
    bool operator==(const ShortcutRow&) const = default;
};

struct ShortcutSection {
    std::string title;
    std::vector<ShortcutRow> rows;
    // The tools' section, shown with toolsHint under its title; a menu's
    // section never is, whatever the menu is called.
    bool tools = false;
    bool operator==(const ShortcutSection&) const = default;
};

namespace ShortcutList {

// The hint under the Tools title.
extern const char* const toolsHint;

// "Looking around", "Painting", "Selecting and layers": keys that are no
// menu command.
const std::vector<ShortcutSection>& others();
// "Tools": one row per tool letter where it first occurs, naming every tool on
// it, then X, D and Q.
ShortcutSection tools(const std::vector<std::shared_ptr<Tool>>& tools);
// One section per menu with a keyed command; a submenu's title leads its
// commands' titles. Commands only the desktop menu bar has are kept when
// platformOnly holds.
std::vector<ShortcutSection> menus(const std::vector<MenuEntry>& bar, bool platformOnly);
// The column (0 to count - 1) of each section, filling the shortest first.
std::vector<int> columns(const std::vector<ShortcutSection>& sections, int count);
// The whole list as plain text, one line a title, hint or row.
std::string words(const std::vector<ShortcutSection>& sections);

} // namespace ShortcutList

} // namespace vintor
