// The menus as data: the live menu bar against the menu data it is built
// from, item by item, and every command of the data answered by someone.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/SelfTestShared/MenuLines.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <map>
#include <set>

namespace vintor::SelfTest {

namespace {

// Every live item's title by path + "|" + action, for the commands whose
// title the window changes as it validates them.
void menusLiveTitles(const QMenu& menu, const std::string& path, std::map<std::string, std::string>& into) {
    // Takes in hidden items and opens submenus of either kind, unlike liveMenuLines, so a title
    // can be looked up even where no live line is made. An item with action "x" in the menu "Edit"
    // gets the key "Edit|x".
    for (const QAction* item : menu.actions()) {
        const std::string title = menusPlain(item->text());
        const std::string action = MenuBarBuilder::info(item).action;
        // Two items with the same action in one menu share a key, and the later title replaces the
        // earlier.
        if (!action.empty()) into[path + "|" + action] = title;
        if (item->menu()) menusLiveTitles(*item->menu(), path + " > " + title, into);
    }
}

void menusListing(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    try {
        writeSafely(out / name, text.data(), text.size());
    } catch (...) {
        // The notes already name the difference.
    }
}

void menusAgainstData(QMenuBar* bar) {
    // With no bar to read, the check fails by name and nothing below runs on a null pointer.
    if (!bar) {
        check(false, "the menu bar is there");
        return;
    }
    // The bar this desktop shows is the data arranged for it.
    const std::vector<MenuEntry> data = DesktopMenus::arrange(MenuSpec::menuBar());
    // Both sets come from the arranged data, not from the live bar, and steer how the live lines
    // are written.
    const std::set<std::string> filled = MenuLines::filledTitles(data);
    const std::set<std::string> desktopOnly = MenuLines::platformOnlyActions(data);

    // Must be filled before the data lines are made: dataLines takes these titles, so that a title
    // changed by the window need not count as a difference.
    std::map<std::string, std::string> liveTitles;
    std::vector<std::string> live;
    for (const QAction* top : bar->actions()) {
        if (!top->menu()) continue;
        const std::string title = menusPlain(top->text());
        menusLiveTitles(*top->menu(), title, liveTitles);
        // The menu's own title is added here because liveMenuLines starts with the items below it.
        // The loop over the data does likewise, so both lists have the same shape.
        live.push_back(title);
        for (std::string& line : liveMenuLines(*top->menu(), title, filled, desktopOnly)) live.push_back(std::move(line));
    }
    std::vector<std::string> lines;
    for (const MenuEntry& menu : data) {
        // Entries at the top that are not submenus have no counterpart in the live list, where
        // actions without a menu are skipped.
        if (menu.kind != MenuEntry::Kind::submenu) continue;
        lines.push_back(menu.title);
        for (std::string& line : MenuLines::dataLines(menu.children, menu.title, liveTitles))
            lines.push_back(std::move(line));
    }
    const MenuLines::Comparison result = MenuLines::compare(live, lines, MenuLines::optionalActions(data));
    if (result.openRecentTwice) note("the File menu holds Open Recent twice (the desktop's beside the app's): counted once");
    check(result.same, "the menus as data match the menu bar item by item (" + std::to_string(live.size()) +
                           " lines in the menu bar, " + std::to_string(lines.size()) + " as data)");
    // The listings are written on a difference alone, whole and in order, since the notes by
    // themselves do not show where in the bar a line stood.
    if (!result.same) {
        for (const std::string& line : result.onlyLive) note("only in the bar:  " + line);
        for (const std::string& line : result.onlyData) note("only as data:     " + line);
        if (result.sameSet) note("the same lines, in another order or counted another way");
        menusListing("menus-bar.txt", live);
        menusListing("menus-data.txt", lines);
    }

    // One registry answers every menu command, the window's and the application's alike.
    const std::vector<MenuCommandPath> commands = MenuSpec::commands(data);
    std::vector<std::string> unanswered;
    for (const MenuCommandPath& command : commands) {
        // Commands that belong to the platform are not looked for in the registry, so they cannot
        // fail the check.
        if (command.item.platformOnly) continue;
        if (!Commands::registry().find(command.item.action))
            unanswered.push_back(MenuSpec::shortcutPath(command.titles) + " " + command.item.action);
    }
    check(unanswered.empty(), "every picture command as data is one the window (or the app) answers (" +
                                  std::to_string(commands.size()) + " commands)");
    // Notes ten at the most: with 14 unanswered commands the check fails and the first ten are
    // named.
    for (size_t i = 0; i < unanswered.size() && i < 10; ++i) note("no one answers: " + unanswered[i]);
}

} // namespace

void menusAsData182(CheckDriver& driver) {
    section("The menus as data (" + VintorFile::appName +
            " 1.82): Shared/MenuSpec says what the menu bar has, item by item");
    // menusAgainstData is called once, with a bar that was already up, with that of a picture
    // opened for the purpose, or with null.
    withMenuBar(driver, menusAgainstData);
}

} // namespace vintor::SelfTest
