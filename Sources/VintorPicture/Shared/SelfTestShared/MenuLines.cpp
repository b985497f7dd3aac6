/*
 * Turns menu entries into lines of text and compares two such listings, the live bar's and the
 * menu data's. The small line builders fix the wording, and dataLines walks the entries with them,
 * top to bottom, adding each submenu's title to the path of the lines below it. Three collectors
 * share one recursive walk to pick out titles and actions. Finally compare tidies both listings in
 * place and reports whether they match and, if not, what each side has alone.
 */
#include "VintorPicture/Shared/SelfTestShared/MenuLines.hpp"

#include <algorithm>
#include <string_view>

namespace vintor::MenuLines {

namespace {

// The roles of the submenus the front end fills as they open.
bool filled(const MenuEntry& e) {
    // The kind is tested as well as the role, so a plain command with one of these roles doesn't
    // count.
    return e.kind == MenuEntry::Kind::submenu &&
           (e.role == "services" || e.role == "openRecent" || e.role == "placeLibrary" || e.role == "workspace");
}

// Visits an entry before its children and lets take decide what to keep. It goes down into every
// entry, filled submenus included, and the set drops repeats.
template <typename Take>
void gather(const std::vector<MenuEntry>& entries, std::set<std::string>& into, const Take& take) {
    for (const MenuEntry& e : entries) {
        take(e, into);
        gather(e.children, into, take);
    }
}

// The size test comes first because the subtraction would wrap round for a text shorter than the
// tail, and substr would then throw.
bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

std::string commandLine(const std::string& path, const std::string& title, const std::string& action,
                        const std::string& key) {
    // The action stands between two bars with spaces, and compare searches for exactly that
    // pattern to find a command's line. A change here has to be made there too.
    return path + " > " + title + " | " + action + " | " + key;
}

std::string submenuLine(const std::string& path, const std::string& title) { return path + " > " + title + " >"; }

std::string filledLine(const std::string& path, const std::string& title) {
    return path + " > " + title + " (filled by the platform)";
}

std::string separatorLine(const std::string& path) { return path + " > ---"; }

void dropTrailingSeparators(std::vector<std::string>& lines, const std::string& path) {
    // Only this path's own separator matches. With the path "File", a last line "File > Export >
    // ---" belongs to the submenu and stops the loop.
    const std::string separator = separatorLine(path);
    while (!lines.empty() && lines.back() == separator) lines.pop_back();
}

std::set<std::string> filledTitles(const std::vector<MenuEntry>& entries) {
    std::set<std::string> titles;
    gather(entries, titles, [](const MenuEntry& e, std::set<std::string>& into) {
        if (filled(e)) into.insert(e.title);
    });
    return titles;
}

std::set<std::string> platformOnlyActions(const std::vector<MenuEntry>& entries) {
    std::set<std::string> actions;
    gather(entries, actions, [](const MenuEntry& e, std::set<std::string>& into) {
        if (e.kind == MenuEntry::Kind::item && e.platformOnly) into.insert(e.action);
    });
    return actions;
}

std::set<std::string> optionalActions(const std::vector<MenuEntry>& entries) {
    std::set<std::string> actions;
    gather(entries, actions, [](const MenuEntry& e, std::set<std::string>& into) {
        if (e.kind == MenuEntry::Kind::item && e.optional) into.insert(e.action);
    });
    return actions;
}

std::vector<std::string> dataLines(const std::vector<MenuEntry>& entries, const std::string& path,
                                   const std::map<std::string, std::string>& liveTitles) {
    std::vector<std::string> lines;
    for (const MenuEntry& e : entries) {
        switch (e.kind) {
        case MenuEntry::Kind::separator:
            lines.push_back(separatorLine(path));
            break;
        case MenuEntry::Kind::submenu:
            if (filled(e)) {
                // A filled submenu gives this one line and its children are left out, since its
                // contents are only known when it opens.
                lines.push_back(filledLine(path, e.title));
                break;
            }
            lines.push_back(submenuLine(path, e.title));
            for (std::string& line : dataLines(e.children, path + " > " + e.title, liveTitles))
                lines.push_back(std::move(line));
            break;
        case MenuEntry::Kind::item: {
            std::string title = e.title;
            // The key is the path and the action joined by a bare bar, such as
            // "File|saveDocument:", without the spaces used in the printed line. With no live
            // title for it, the data's own title stands.
            if (e.retitled)
                if (auto live = liveTitles.find(path + "|" + e.action); live != liveTitles.end()) title = live->second;
            lines.push_back(commandLine(path, title, e.action, e.platformOnly ? desktopsKey : MenuSpec::keyText(e)));
            break;
        }
        }
    }
    return lines;
}

Comparison compare(std::vector<std::string>& live, std::vector<std::string>& data,
                   const std::set<std::string>& optional) {
    Comparison result;
    const auto onLive = [&live](const std::string& line) {
        return std::find(live.begin(), live.end(), line) != live.end();
    };
    // An optional command may be missing from the live bar.
    std::erase_if(data, [&](const std::string& line) {
        // The bars on both sides make the whole action match, so "save:" doesn't also find
        // "saveAs:". An optional line that the live bar does show stays in the data and is
        // compared like the others.
        for (const std::string& action : optional)
            if (line.find("| " + action + " |") != std::string::npos) return !onLive(line);
        return false;
    });
    // Starts at 1 because each line is compared with the one before. It stops after one removal,
    // so a line listed three times would still be there twice.
    for (size_t i = 1; i < live.size(); ++i) {
        if (live[i] != live[i - 1] || !endsWith(live[i], "Open Recent (filled by the platform)")) continue;
        live.erase(live.begin() + std::ptrdiff_t(i));
        result.openRecentTwice = true;
        break;
    }
    // Equality here covers order and repeats. On a match the function returns at once and sameSet
    // stays false, so a caller has to look at same first.
    result.same = live == data;
    if (result.same) return result;
    for (const std::string& line : live)
        if (std::find(data.begin(), data.end(), line) == data.end()) result.onlyLive.push_back(line);
    for (const std::string& line : data)
        if (!onLive(line)) result.onlyData.push_back(line);
    // The searches above ask only whether a line occurs, not where or how often. Listings A, B and
    // B, A thus leave both difference lists empty, and sameSet becomes true although same is
    // false.
    result.sameSet = result.onlyLive.empty() && result.onlyData.empty();
    return result;
}

} // namespace vintor::MenuLines
