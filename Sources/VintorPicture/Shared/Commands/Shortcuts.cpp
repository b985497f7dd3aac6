#include "VintorPicture/Shared/Commands/Shortcuts.hpp"

#include "VintorEngine/Core/JSON.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"

#include <QString>

#include <charconv>

namespace vintor {

// MARK: - Key combinations

KeyCombo::KeyCombo(std::string key, MenuMods m) : key(std::move(key)) {
    mods = (m.command ? commandFlag : 0) | (m.shift ? shiftFlag : 0) | (m.option ? optionFlag : 0) |
           (m.control ? controlFlag : 0);
}

MenuMods KeyCombo::menuMods() const {
    return MenuMods{(mods & commandFlag) != 0, (mods & shiftFlag) != 0, (mods & optionFlag) != 0,
                    (mods & controlFlag) != 0};
}

std::string KeyCombo::text() const { return MenuSpec::keyText(key, menuMods()); }

std::optional<KeyCombo> KeyCombo::normalised(std::string_view key, MenuMods mods) {
    if (key.empty()) return std::nullopt;
    const QString given = QString::fromUtf8(key.data(), qsizetype(key.size()));
    const QString lower = given.toLower();
    KeyCombo combo(lower.toStdString(), mods);
    if (given.toStdU32String().size() == 1 && lower != given) combo.mods |= shiftFlag;
    return combo;
}

// MARK: - Shortcuts

namespace Shortcuts {

KeyTable table;
KeyTable changed;
std::function<std::string(const std::string&)> readSetting = [](const std::string&) { return std::string(); };

namespace {

void walk(const std::vector<MenuEntry>& entries, std::vector<std::string>& titles) {
    for (const MenuEntry& e : entries) {
        if (e.omitOnLinux) continue;
        switch (e.kind) {
        case MenuEntry::Kind::separator:
            break;
        case MenuEntry::Kind::submenu:
            // Filled at run time with recent files, workspaces or the desktop's own items.
            if (e.role == "services" || e.role == "openRecent" || e.role == "workspace") break;
            titles.push_back(e.title);
            walk(e.children, titles);
            titles.pop_back();
            break;
        case MenuEntry::Kind::item: {
            if (e.action.empty() || e.action.front() == '_') break;
            titles.push_back(e.title);
            std::string path = MenuSpec::shortcutPath(titles);
            titles.pop_back();
            if (!table.count(path)) table.emplace(std::move(path), KeyCombo::normalised(e.key, e.mods));
            break;
        }
        }
    }
}

// "<flags>:<key>", the flags in decimal; none when the text is not that.
std::optional<KeyCombo> storedCombo(const std::string& value) {
    const size_t colon = value.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) return std::nullopt;
    uint64_t flags = 0;
    const char* end = value.data() + colon;
    const auto [stop, error] = std::from_chars(value.data(), end, flags);
    if (error != std::errc() || stop != end) return std::nullopt;
    // Caps Lock, numeric pad and function bits never belong to a shortcut.
    return KeyCombo(value.substr(colon + 1), flags & KeyCombo::modifierMask);
}

} // namespace

void collect(const std::vector<MenuEntry>& menus) {
    table.clear();
    std::vector<std::string> titles;
    walk(menus, titles);
}

KeyTable decode(std::string_view text) {
    KeyTable kept;
    const std::optional<JSON> parsed = JSON::parse(text);
    if (!parsed || parsed->kind() != JSON::Kind::object) return kept;
    for (const auto& [path, value] : parsed->pairs()) {
        // One damaged entry costs only that entry, not every kept shortcut.
        if (!table.count(path) || value.kind() != JSON::Kind::string) continue;
        const std::string& stored = value.stringValue();
        if (stored.empty()) {
            kept[path] = std::nullopt;
        } else if (auto combo = storedCombo(stored)) {
            kept[path] = std::move(*combo);
        }
    }
    return kept;
}

void loadKept() {
    changed.clear();
    // A self-check run must not depend on the user's own keys.
    if (SelfCheck::active()) return;
    const std::string text = readSetting ? readSetting("shortcuts") : std::string();
    changed = decode(text);
}

std::optional<KeyCombo> effective(const std::string& path) {
    if (auto change = changed.find(path); change != changed.end()) return change->second;
    if (auto own = table.find(path); own != table.end()) return own->second;
    return std::nullopt;
}

} // namespace Shortcuts

} // namespace vintor
