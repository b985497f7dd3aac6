/*
 * Turns the shared menu tree into the one shown on Linux desktops. arrange drops the application
 * menu, moves three of its items to the ends of other menus, removes what does not belong here,
 * tidies separators, sets the desktop's own keys and last takes Meta out of the rest. That order
 * matters, since the later steps work on what the earlier ones leave. menuBar does this once and
 * keeps the result.
 */
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"

#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <string_view>
#include <utility>

namespace vintor::DesktopMenus {

namespace {

// Where GNOME and KDE programs keep what the application menu held.
struct DesktopPlace {
    CommandId command;
    // The role of the top menu it ends.
    std::string_view menuRole;
    // Empty keeps the item's own title.
    std::string_view title;
};

constexpr DesktopPlace desktopPlaces[] = {
    {Cmd::terminate, "file", "Quit"},
    {Cmd::showSettings, "edit", {}},
    {Cmd::showAbout, "help", {}},
};

// The window manager zooms windows and raises them itself.
constexpr CommandId leftOutCommands[] = {Cmd::performZoom, Cmd::arrangeInFront};

struct DesktopKey {
    CommandId command;
    std::string key;
    MenuMods mods;
};

// Made on the first call, because the key of F11 comes from a function and cannot be part of a
// constexpr table.
const std::vector<DesktopKey>& desktopKeys() {
    static const std::vector<DesktopKey> keys = {
        {Cmd::toggleFullScreen, MenuSpec::functionKey(11), {}},
        {Cmd::showShortcuts, "/", {.ctrl = true}},
    };
    return keys;
}

MenuEntry desktopSeparator() {
    MenuEntry e;
    e.kind = MenuEntry::Kind::separator;
    return e;
}

bool leftOutHere(const MenuEntry& e) {
    return e.omitOnLinux || e.optional ||
           std::find(std::begin(leftOutCommands), std::end(leftOutCommands), CommandId{e.action}) != std::end(leftOutCommands);
}

void pruneLeftOut(std::vector<MenuEntry>& entries) {
    // An entry goes with its whole subtree, so only the children of kept entries need a visit.
    std::erase_if(entries, leftOutHere);
    for (MenuEntry& e : entries) pruneLeftOut(e.children);
}

// Separators stand only between two entries, one at a time.
void tidySeparators(std::vector<MenuEntry>& entries) {
    std::vector<MenuEntry> kept;
    bool separatorDue = false;
    for (MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::separator) {
            // Only notes that a separator is wanted; it is added once another entry follows.
            // Leading and trailing ones thus vanish and runs shrink to one: separator, A,
            // separator, separator, B, separator becomes A, separator, B.
            separatorDue = !kept.empty();
            continue;
        }
        if (separatorDue) kept.push_back(desktopSeparator());
        separatorDue = false;
        tidySeparators(e.children);
        kept.push_back(std::move(e));
    }
    entries = std::move(kept);
}

void forEachMenuItem(std::vector<MenuEntry>& entries, const std::function<void(MenuEntry&)>& call) {
    for (MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::item) call(e);
        forEachMenuItem(e.children, call);
    }
}

} // namespace

std::vector<MenuEntry> arrange(const std::vector<MenuEntry>& menus) {
    std::vector<MenuEntry> bar;
    std::vector<std::pair<std::string_view, MenuEntry>> moving;
    for (const MenuEntry& menu : menus) {
        if (menu.role != "application") {
            bar.push_back(menu);
            continue;
        }
        for (const MenuEntry& e : menu.children) {
            for (const DesktopPlace& place : desktopPlaces) {
                if (e.kind != MenuEntry::Kind::item || e.action != place.command.action) continue;
                MenuEntry moved = e;
                // Taken before the title changes, so the path still names the item's old menu and
                // title.
                moved.keptPath = MenuSpec::shortcutPath({menu.title, e.title});
                if (!place.title.empty()) moved.title = place.title;
                moving.emplace_back(place.menuRole, std::move(moved));
            }
        }
    }
    // Runs before the moved items are added, so a moved item stays even if it is marked as omitted
    // on Linux.
    pruneLeftOut(bar);
    for (auto& [menuRole, moved] : moving) {
        for (MenuEntry& menu : bar) {
            if (menu.kind != MenuEntry::Kind::submenu || menu.role != menuRole) continue;
            menu.children.push_back(desktopSeparator());
            menu.children.push_back(std::move(moved));
            // The entry has been moved from, so a second menu with this role must not receive it.
            // With no matching menu the item is dropped.
            break;
        }
    }
    tidySeparators(bar);
    forEachMenuItem(bar, [](MenuEntry& e) {
        for (const DesktopKey& own : desktopKeys()) {
            if (e.action != own.command.action) continue;
            e.key = own.key;
            e.mods = own.mods;
        }
    });
    dropMeta(bar);
    return bar;
}

void dropMeta(std::vector<MenuEntry>& menus) {
    std::set<KeyCombo> taken(Shortcuts::reserved().begin(), Shortcuts::reserved().end());
    // A full first pass, so keys without Meta keep their place even when their items come later in
    // the menus.
    forEachMenuItem(menus, [&taken](MenuEntry& e) {
        if (e.mods.meta) return;
        if (std::optional<KeyCombo> combo = KeyCombo::normalised(e.key, e.mods)) taken.insert(*combo);
    });
    forEachMenuItem(menus, [&taken](MenuEntry& e) {
        if (!e.mods.meta) return;
        MenuMods without = e.mods;
        without.meta = false;
        const std::optional<KeyCombo> combo = KeyCombo::normalised(e.key, without);
        // The insert comes last so that a refused combination is not marked as taken. Of two items
        // wanting Ctrl+M, the first gets it and the second loses its key.
        if (combo && KeyCombo::make(e.key, without) && taken.insert(*combo).second) {
            e.mods = without;
            return;
        }
        e.key.clear();
        e.mods = {};
    });
}

const std::vector<MenuEntry>& menuBar() {
    static const std::vector<MenuEntry> entries = arrange(MenuSpec::menuBar());
    return entries;
}

} // namespace vintor::DesktopMenus
