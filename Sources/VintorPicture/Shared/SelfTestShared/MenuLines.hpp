#pragma once

// The menu bar as lines of text, so the live bar and the menu data can be
// compared item by item:
//   "File"                                      a menu
//   "File > Save… | saveDocument: | Ctrl+S"     a command: title, action, key
//   "File > Export >"                           a submenu, its lines follow
//   "File > Open Recent (filled by the platform)"  a submenu filled at run time
//   "File > ---"                                a separator
// A command only the desktop bar has shows "(the desktop's)" for its key, so
// such keys are not compared.

#include "VintorPicture/Shared/Commands/MenuSpec.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vintor::MenuLines {

inline constexpr const char* desktopsKey = "(the desktop's)";

std::string commandLine(const std::string& path, const std::string& title, const std::string& action,
                        const std::string& key);
std::string submenuLine(const std::string& path, const std::string& title);
std::string filledLine(const std::string& path, const std::string& title);
std::string separatorLine(const std::string& path);

// Drops the separator lines of this path that end the list.
void dropTrailingSeparators(std::vector<std::string>& lines, const std::string& path);

// The titles of the submenus filled at run time, at any depth.
std::set<std::string> filledTitles(const std::vector<MenuEntry>& entries);
// The actions of the commands with the flag, at any depth.
std::set<std::string> platformOnlyActions(const std::vector<MenuEntry>& entries);
std::set<std::string> optionalActions(const std::vector<MenuEntry>& entries);

// The data's lines of entries under path. A retitled command takes the title
// the live bar shows under path + "|" + its action, where liveTitles has one.
std::vector<std::string> dataLines(const std::vector<MenuEntry>& entries, const std::string& path,
                                   const std::map<std::string, std::string>& liveTitles);

struct Comparison {
    bool same = false;
    // Lines only one side has, in that side's order.
    std::vector<std::string> onlyLive;
    std::vector<std::string> onlyData;
    // Both hold the same lines, in another order or counted another way.
    bool sameSet = false;
    // The live bar listed Open Recent twice in a row; the second was dropped.
    bool openRecentTwice = false;
};

// Compares the two listings, after dropping the optional commands' data lines
// the live bar does not show and a doubled Open Recent line of the live bar.
Comparison compare(std::vector<std::string>& live, std::vector<std::string>& data,
                   const std::set<std::string>& optional);

} // namespace vintor::MenuLines
