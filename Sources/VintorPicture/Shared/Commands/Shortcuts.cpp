/*
 * Keeps the key of each menu command: a table built from the menu tree holds the commands with
 * their own keys, and a second table holds the user's changes by path. A change wins over the own
 * key, and a change without a key means the command has none. The menus must be collected before
 * the kept shortcuts are loaded, since decoding drops paths the table does not know. Edits go into
 * a change table the caller passes, and reach the menus and the settings only through apply.
 */
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Commands/CommandDefs.hpp"
#include "VintorPicture/Shared/App/NameOrder.hpp"

#include "VintorEngine/Core/JSON.hpp"

#include <QString>

#include <algorithm>
#include <charconv>

namespace vintor {

namespace {

// The key as one character, or none when it is not exactly one.
std::optional<char32_t> onlyCharacter(std::string_view key) {
    // Counted in code points, not bytes: a function key such as U+F704 takes three bytes in UTF-8
    // and still is one character.
    const std::u32string scalars = QString::fromUtf8(key.data(), qsizetype(key.size())).toStdU32String();
    if (scalars.size() != 1) return std::nullopt;
    return scalars.front();
}

struct ComboKeyName {
    char32_t key;
    const char* symbol;
    const char* word;
};

// The symbol goes into text(), the word into input(). Function keys are not listed, as both
// methods handle them before they look here.
constexpr ComboKeyName comboKeyNames[] = {
    {0x0D, "\u21A9", "return"},      {0x1B, "Esc", "escape"},     {0x08, "\u232B", "delete"},
    {0x7F, "\u232B", "delete"},      {0x09, "\u21E5", "tab"},     {0x20, "Space", "space"},
    {0xF728, "\u2326", "forwardDelete"}, {0xF702, "\u2190", "left"}, {0xF703, "\u2192", "right"},
    {0xF700, "\u2191", "up"},        {0xF701, "\u2193", "down"},
};

const ComboKeyName* comboKeyName(std::string_view key) {
    const auto c = onlyCharacter(key);
    if (!c) return nullptr;
    for (const ComboKeyName& name : comboKeyNames)
        if (name.key == *c) return &name;
    return nullptr;
}

} // namespace

// Key combinations

KeyCombo::KeyCombo(std::string key, MenuMods m) : key(std::move(key)) {
    // Ctrl is kept as the command flag and Meta as the control flag. menuMods() undoes exactly
    // this mapping, so the two must change together.
    mods = (m.ctrl ? commandFlag : 0) | (m.shift ? shiftFlag : 0) | (m.alt ? optionFlag : 0) |
           (m.meta ? controlFlag : 0);
}

MenuMods KeyCombo::menuMods() const {
    // The values are given by position, in the order MenuMods declares its fields: ctrl, shift,
    // alt, meta.
    return MenuMods{(mods & commandFlag) != 0, (mods & shiftFlag) != 0, (mods & optionFlag) != 0,
                    (mods & controlFlag) != 0};
}

// The modifiers come in a fixed order, control, option, shift, command, so Ctrl+Shift+S gives
// "⇧⌘S" however the combination was built.
std::string KeyCombo::text() const {
    std::string out;
    if (mods & controlFlag) out += "\u2303";
    if (mods & optionFlag) out += "\u2325";
    if (mods & shiftFlag) out += "\u21E7";
    if (mods & commandFlag) out += "\u2318";
    if (int n = MenuSpec::functionKeyNumber(key)) return out + "F" + std::to_string(n);
    if (const ComboKeyName* name = comboKeyName(key)) return out + name->symbol;
    return out + QString::fromStdString(key).toUpper().toStdString();
}

std::string KeyCombo::input() const {
    if (int n = MenuSpec::functionKeyNumber(key)) return std::string("F").append(std::to_string(n));
    if (const ComboKeyName* name = comboKeyName(key)) return name->word;
    return key;
}

std::string KeyCombo::shown() const { return MenuSpec::keyText(key, menuMods()); }

// A key needs Ctrl or Meta unless it is a function key: Shift+F5 passes, but a plain letter or one
// with only Shift or Alt gives none. The key's case is left as given.
std::optional<KeyCombo> KeyCombo::make(std::string_view key, MenuMods mods) {
    if (key.empty()) return std::nullopt;
    if (mods.ctrl || mods.meta || MenuSpec::functionKeyNumber(key)) return KeyCombo(std::string(key), mods);
    return std::nullopt;
}

std::string KeyCombo::function(int n) { return MenuSpec::functionKey(n); }

std::optional<KeyCombo> KeyCombo::normalised(std::string_view key, MenuMods mods) {
    if (key.empty()) return std::nullopt;
    const QString given = QString::fromUtf8(key.data(), qsizetype(key.size()));
    const QString lower = given.toLower();
    KeyCombo combo(lower.toStdString(), mods);
    // "S" with Ctrl becomes "s" with Ctrl and Shift, the same combination as a lower-case "s"
    // given with both. A character without a lower-case form, such as "?", gains no Shift.
    if (given.toStdU32String().size() == 1 && lower != given) combo.mods |= shiftFlag;
    return combo;
}

// Shortcuts

namespace Shortcuts {

Table table;
KeyTable changed;
std::function<std::string(const std::string&)> readSetting = [](const std::string&) { return std::string(); };
std::function<void(const std::string&, const std::string&)> writeSetting = [](const std::string&,
                                                                              const std::string&) {};
std::function<void()> putKeys = [] {};

namespace {

constexpr const char* shortcutsSettingKey = "shortcuts";

// Items the desktop puts into a text field's menus itself: their keys are its own.
constexpr std::string_view desktopItemActions[] = {"startDictation:", "orderFrontCharacterPalette:"};

// Passing over a submenu drops everything below it, so its items get no path in the table and
// cannot be given a shortcut here.
bool collectPassesOver(const MenuEntry& e) {
    if (e.omitOnLinux) return true;
    if (e.kind == MenuEntry::Kind::submenu)
        // Filled at run time with recent files, workspaces or the desktop's own items.
        return e.role == "services" || e.role == "openRecent" || e.role == "workspace" || e.role == "autofill";
    return e.action.empty() || e.action.front() == '_' || e.action == Cmd::makeKeyAndOrderFront.action ||
           std::find(std::begin(desktopItemActions), std::end(desktopItemActions), e.action) !=
               std::end(desktopItemActions);
}

// Walks depth first with one shared stack of titles. An entry that is passed over is skipped
// before its title is pushed, so pushes and pops stay paired.
void collectWalk(const std::vector<MenuEntry>& entries, std::vector<std::string>& titles) {
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::separator || collectPassesOver(e)) continue;
        titles.push_back(e.title);
        if (e.kind == MenuEntry::Kind::submenu) {
            collectWalk(e.children, titles);
        } else if (std::string p = path(titles); !table.count(p)) {
            // A missing tag is stored as 0 and a missing represented object as an empty string.
            // When two commands lead to the same path, the first one stays and the later one is
            // ignored.
            ItemCommand command{e.action, e.tag.value_or(0), e.represented.value_or(std::string()), e.toDelegate};
            table.emplace(std::move(p), Entry{std::move(command), KeyCombo::normalised(e.key, e.mods), e.keptPath});
        }
        titles.pop_back();
    }
}

// "<flags>:<key>", the flags in decimal and the key one character; none when
// the text is not that. A longer key could never be pressed, and would reach
// a menu as stray text.
std::optional<KeyCombo> storedShortcut(const std::string& value) {
    // The first colon separates the parts, so a shortcut on the colon key itself still reads: the
    // text after the flags is then ":".
    const size_t colon = value.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) return std::nullopt;
    uint64_t flags = 0;
    const char* end = value.data() + colon;
    // The flags must be digits up to the colon. A minus sign, a blank or a number too large for 64
    // bits refuses the whole text.
    const auto [stop, error] = std::from_chars(value.data(), end, flags);
    if (error != std::errc() || stop != end) return std::nullopt;
    const std::string key = value.substr(colon + 1);
    if (!onlyCharacter(key)) return std::nullopt;
    // Caps Lock, numeric pad and function bits never belong to a shortcut.
    // An upper-case letter is a shifted key, so it is read as the menus'
    // own keys are, and two commands cannot share a key unseen.
    return KeyCombo::normalised(key, KeyCombo(key, flags & KeyCombo::modifierMask).menuMods());
}

// A change found here is final even when it holds no key. Falling through to the own key would
// bring back a shortcut the user removed.
std::optional<KeyCombo> keyInEffect(const std::string& p, const Entry& entry, const KeyTable& in) {
    if (auto change = in.find(p); change != in.end()) return change->second;
    return entry.own;
}

std::string compactShortcutText(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out = "{";
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i) out += ',';
        JSON::quote(pairs[i].first, out);
        out += ':';
        JSON::quote(pairs[i].second, out);
    }
    return out + "}";
}

} // namespace

// Ctrl+2 to Ctrl+9, built on first use. pressed() refuses them for menu commands.
const std::vector<KeyCombo>& reserved() {
    static const std::vector<KeyCombo> keys = [] {
        std::vector<KeyCombo> out;
        for (char digit = '2'; digit <= '9'; ++digit) out.emplace_back(std::string(1, digit), KeyCombo::commandFlag);
        return out;
    }();
    return keys;
}

std::string name(std::string_view title) { return MenuSpec::shortcutName(title); }

std::string path(const std::vector<std::string>& titles) { return MenuSpec::shortcutPath(titles); }

// Rebuilds the table from nothing but leaves the user's changes alone, so they apply again to
// paths that are still there.
void collect(const std::vector<MenuEntry>& menus) {
    table.clear();
    std::vector<std::string> titles;
    collectWalk(menus, titles);
}

KeyTable decode(std::string_view text) {
    KeyTable kept;
    const std::optional<JSON> parsed = JSON::parse(text);
    if (!parsed || parsed->kind() != JSON::Kind::object) return kept;
    // From the path a moved item is stored under to the path it has now. encode() goes the other
    // way, which lets a stored shortcut follow its command to another menu.
    std::map<std::string, std::string, std::less<>> moved;
    for (const auto& [p, entry] : table)
        if (!entry.storedAs.empty()) moved.emplace(entry.storedAs, p);
    for (const auto& [storedPath, value] : parsed->pairs()) {
        std::string p = storedPath;
        if (auto to = moved.find(p); to != moved.end()) p = to->second;
        // One damaged entry costs only that entry, not every kept shortcut.
        if (!table.count(p) || value.kind() != JSON::Kind::string) continue;
        const std::string& stored = value.stringValue();
        // An empty string records that the command's key was taken away. A command missing from
        // the text simply keeps its own key.
        if (stored.empty()) {
            kept[p] = std::nullopt;
        } else if (auto combo = storedShortcut(stored)) {
            kept[p] = std::move(*combo);
        }
    }
    return kept;
}

void loadKept() {
    // Replaces all current changes with the stored ones.
    changed = decode(readSetting ? readSetting(shortcutsSettingKey) : std::string());
    // A kept key wins over a command's own key that came to be the same (a
    // new default), as in the editor: two items on one key would both go dead.
    for (const auto& [p, combo] : KeyTable(changed)) {
        // The outer loop runs over a copy because changes are added inside it. If the user gave
        // one command Ctrl+K and another now comes with Ctrl+K, the second loses its key, unless
        // it has a stored change of its own.
        if (!combo) continue;
        for (const auto& [other, entry] : table)
            if (other != p && !changed.count(other) && entry.own == combo) changed[other] = std::nullopt;
    }
    // With no changes the menus already carry their own keys, so nothing is put or written.
    if (!changed.empty()) apply();
}

// Writes only what differs from the commands' own keys. A command set back to its own key is left
// out, and so follows a later change of that default.
std::string encode() {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [p, combo] : changed) {
        const auto entry = table.find(p);
        // A change whose path is not in the table is not written, so the next save drops it from
        // the settings.
        if (entry == table.end()) continue;
        const std::optional<KeyCombo>& own = entry->second.own;
        const std::string& storedPath = entry->second.storedAs.empty() ? p : entry->second.storedAs;
        // Taking the key from a command that has none of its own is no difference, and is not
        // stored.
        if (!combo) {
            if (own) pairs.emplace_back(storedPath, "");
        } else if (combo != own) {
            pairs.emplace_back(storedPath, std::to_string(combo->mods & KeyCombo::modifierMask) + ":" + combo->key);
        }
    }
    return compactShortcutText(pairs);
}

// Call this after editing the changes; until then neither the menus nor the settings know of them.
// Both hooks are tested first, because calling an empty std::function throws.
void apply() {
    if (putKeys) putKeys();
    if (writeSetting) writeSetting(shortcutsSettingKey, encode());
}

std::optional<KeyCombo> keys(const std::string& p, const KeyTable* in) {
    const auto entry = table.find(p);
    if (entry == table.end()) {
        // A path outside the table has no own key, but a change recorded for it still counts here.
        // effective() gives none for such a path.
        const KeyTable& set = in ? *in : changed;
        if (auto change = set.find(p); change != set.end()) return change->second;
        return std::nullopt;
    }
    return keyInEffect(p, entry->second, in ? *in : changed);
}

std::optional<KeyCombo> effective(const std::string& p) { return table.count(p) ? keys(p) : std::nullopt; }

std::vector<std::string> paths(std::string_view matching) {
    const QString query = QString::fromUtf8(matching.data(), qsizetype(matching.size()));
    std::vector<std::string> out;
    // The search covers the whole path, so typing "select" also finds commands by the title of
    // their menu.
    for (const auto& [p, entry] : table)
        if (query.isEmpty() || QString::fromStdString(p).contains(query, Qt::CaseInsensitive)) out.push_back(p);
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        // Names alike but for case or leading zeros still go in one fixed order.
        if (const int c = naturalOrder(QString::fromStdString(a), QString::fromStdString(b)); c != 0) return c < 0;
        return a < b;
    });
    return out;
}

// Looks at the keys in effect, so a default the user moved away no longer finds its command. A
// command without a key never matches.
std::optional<std::string> place(const KeyCombo& combo) {
    for (const auto& [p, entry] : table)
        if (keyInEffect(p, entry, changed) == combo) return p;
    return std::nullopt;
}

std::optional<ItemCommand> command(const KeyCombo& combo) {
    if (auto p = place(combo)) return table.at(*p).command;
    return std::nullopt;
}

MenuEntry keyed(const MenuEntry& command, const std::string& p) {
    if (!table.count(p)) return command;
    MenuEntry out = command;
    const std::optional<KeyCombo> key = effective(p);
    // Key and modifiers are replaced together, which keeps the rule that an entry without a key
    // has no modifiers.
    out.key = key ? key->key : std::string();
    out.mods = key ? key->menuMods() : MenuMods{};
    return out;
}

// Gives the combination to p and takes it from other commands that hold it in the given table, so
// that no two share a key. Only that table changes, which lets a caller edit a draft and drop it.
std::optional<std::string> set(const std::string& p, const std::optional<KeyCombo>& combo, KeyTable& into) {
    std::optional<std::string> taken;
    if (combo) {
        for (const auto& [other, entry] : table) {
            if (other == p || keyInEffect(other, entry, into) != combo) continue;
            // An explicit "no key" is needed, as the other command may hold the combination as its
            // own default, which erasing its change would restore.
            into[other] = std::nullopt;
            taken = other;
        }
    }
    into[p] = combo;
    return taken;
}

// Turns a key press in the editor into a change: it is ignored, refused with a reason, or given
// with a note to show. Ignored and refused presses leave the table untouched.
Pressed pressed(const std::string& p, const std::string& key, MenuMods mods, KeyTable& into) {
    std::optional<KeyCombo> combo;
    // Tells a settled "no key" from a press not yet judged, since the combination is empty in both
    // cases.
    bool decided = false;
    if (mods.empty()) {
        const auto entry = table.find(p);
        // A command that comes with a plain key (F12) takes it back by its press.
        if (entry != table.end() && entry->second.own && entry->second.own->key == key &&
            (entry->second.own->mods & KeyCombo::modifierMask) == 0) {
            // Tested before the Delete keys, so a command whose own key is plain Delete gets it
            // back by that press instead of losing it.
            combo = entry->second.own;
            decided = true;
        } else if (const auto c = onlyCharacter(key); c && (*c == 0x7F || *c == 0x08 || *c == 0xF728)) {
            decided = true; // no key
        }
    }
    if (!decided) {
        combo = KeyCombo::make(key, mods);
        if (!combo) return Ignored{};
    }
    // This must come before set(), which would already have taken the key from its holder.
    if (combo && std::find(reserved().begin(), reserved().end(), *combo) != reserved().end())
        return Refused{combo->shown() + " is the app's own key: choose another."};
    std::optional<std::string> taken = set(p, combo, into);
    std::string note;
    if (taken)
        note = (combo ? combo->shown() : std::string()) + " was taken from " + *taken + ".";
    else if (combo)
        note = p + ": " + combo->shown() + ".";
    else
        note = p + " has no key now.";
    return Given{combo, std::move(taken), std::move(note)};
}

std::string shownKey(CommandId id, int64_t tag) {
    for (const auto& [path, entry] : table) {
        // Commands that share an action are told apart by tag. Those with a represented object are
        // passed over, because the action and tag alone do not say which one is meant.
        if (entry.command.action != id.action || entry.command.tag != tag || !entry.command.represented.empty())
            continue;
        const std::optional<KeyCombo> combo = effective(path);
        return combo ? combo->shown() : std::string();
    }
    // Before the menus are collected: the command's own key.
    const CommandDef* def = CommandDefs::find(id.action);
    if (!def) return {};
    // make() lets a key through only with Ctrl or Meta, or if it is a function key, so another
    // plain default shows as no text here.
    const std::optional<KeyCombo> own = KeyCombo::make(def->key, def->mods);
    return own ? own->shown() : std::string();
}

// "Save" with a gap of one blank and the key Ctrl+S gives "Save (Ctrl+S)"; without a key the text
// stays bare, with no gap or brackets.
std::string tip(std::string_view text, CommandId id, std::string_view gap) {
    const std::string key = shownKey(id);
    std::string out(text);
    if (!key.empty()) out.append(gap).append("(").append(key).append(")");
    return out;
}

} // namespace Shortcuts

} // namespace vintor
