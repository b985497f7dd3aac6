/*
 * Builds the shortcut sheet as sections of rows from three sources: a fixed table of gestures, the
 * letters of the tools, and the keyed commands of a menu tree. columns spreads such sections over
 * a page and words flattens them to text; both allow for the hint that a section flagged as the
 * tools' one carries.
 */
#include "VintorPicture/Shared/ShortcutList.hpp"

#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <QString>

#include <algorithm>

namespace vintor::ShortcutList {

const char* const toolsHint =
    "A letter picks its tool (where several share it, the one used last). Shift with the letter picks the next one.";

const std::vector<ShortcutSection>& others() {
    static const std::vector<ShortcutSection> sections = {
        {"Looking around",
         {{"Pinch", "Zoom in and out"},
          {"Scroll", "Move around"},
          {"Space + drag", "Move around"},
          {"Middle button", "Move around"}}},
        {"Painting",
         {{"[  ]", "Brush smaller, bigger"},
          {"Shift+[  ]", "Softer, harder"},
          {"1 \u2026 0", "Opacity 10% \u2026 100%"},
          {"", "(the Mixer Brush: Wet)"},
          {"Alt + click", "Pick up a colour"},
          {"Shift + click", "Straight line"},
          {"Right-click", "Brush size and hardness"}}},
        {"Selecting and layers",
         {{"Shift + drag", "Add to the selection"},
          {"Alt + drag", "Take from the selection"},
          {"Backspace", "Clear what is selected"},
          {"Shift+Backspace", "Content-Aware Fill"},
          {"Ctrl + click", "Pick several layers"},
          {"Ctrl+2 \u2026 9", "Channels: RGB, colours, alpha"}}},
    };
    return sections;
}

ShortcutSection tools(const std::vector<std::shared_ptr<Tool>>& list) {
    ShortcutSection section{"Tools", {}, true};
    // Holds the upper-cased letters that already have a row, so keys "b" and "B" count as one
    // letter.
    std::vector<QString> listed;
    for (const auto& tool : list) {
        if (!tool || tool->key.empty()) continue;
        const QString letter = QString::fromStdString(tool->key).toUpper();
        if (std::find(listed.begin(), listed.end(), letter) != listed.end()) continue;
        listed.push_back(letter);
        std::string names;
        // Runs over the whole list again, so tools that share a letter meet in one row even when
        // they are far apart. With keys b, e, B the rows are B with the first and third names,
        // then E.
        for (const auto& other : list) {
            if (!other || QString::fromStdString(other->key).toUpper() != letter) continue;
            if (!names.empty()) names += ", ";
            names += other->name;
        }
        section.rows.push_back({letter.toStdString(), names});
    }
    // Added whatever the list holds, so these rows appear even without tools.
    section.rows.push_back({"X", "Swap the two colours"});
    section.rows.push_back({"D", "Black and white"});
    section.rows.push_back({"Q", "Quick Mask"});
    return section;
}

namespace {

void specMenuRows(const std::vector<MenuEntry>& entries, const std::string& prefix, bool platformOnly,
              std::vector<ShortcutRow>& rows) {
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::submenu) {
            specMenuRows(e.children, prefix + e.title + " \u25B8 ", platformOnly, rows);
        } else if (e.kind == MenuEntry::Kind::item && (platformOnly || !e.platformOnly)) {
            const std::string keys = MenuSpec::keyText(e);
            if (!keys.empty()) rows.push_back({keys, prefix + e.title});
        }
    }
}

} // namespace

std::vector<ShortcutSection> menus(const std::vector<MenuEntry>& bar, bool platformOnly) {
    std::vector<ShortcutSection> out;
    for (const MenuEntry& menu : bar) {
        ShortcutSection section{menu.title, {}};
        specMenuRows(menu.children, "", platformOnly, section.rows);
        // A menu without a single keyed command leaves no heading behind.
        if (!section.rows.empty()) out.push_back(std::move(section));
    }
    return out;
}

std::vector<int> columns(const std::vector<ShortcutSection>& sections, int count) {
    std::vector<size_t> heights(size_t(std::max(count, 1)), 0);
    std::vector<int> out;
    for (const ShortcutSection& section : sections) {
        // Among equal heights the leftmost column wins. Sections of 4, 7 and 6 rows in two columns
        // cost 7, 10 and 9: the first goes to column 0, the second to column 1, and the third to
        // column 0, because 7 is less than 10. A count below 1 is treated as one column.
        const auto lowest = std::min_element(heights.begin(), heights.end());
        *lowest += section.rows.size() + 3 + (section.tools ? 2 : 0);
        out.push_back(int(lowest - heights.begin()));
    }
    return out;
}

std::string words(const std::vector<ShortcutSection>& sections) {
    std::string out;
    for (const ShortcutSection& section : sections) {
        out += section.title + "\n";
        if (section.tools) out += std::string(toolsHint) + "\n";
        // A row that continues the one above has no keys, so its line starts with the space.
        for (const ShortcutRow& row : section.rows) out += row.keys + " " + row.what + "\n";
    }
    return out;
}

} // namespace vintor::ShortcutList
