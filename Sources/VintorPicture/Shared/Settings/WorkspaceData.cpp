/*
 * Keeps the user's panel arrangements as JSON text in the settings and switches the windows
 * between them. Reading runs from the stored text through decodeAll and decodeOne to a list; a
 * change alters a fresh copy of that list and writes the whole of it back through encode. The
 * workspace in use is stored only as a name, which current checks against the lists at each call,
 * so a name left over from a deletion reads as Essentials. Switching goes through use: the
 * settings first, then the window hook, then the name.
 */
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"

#include "VintorEngine/Core/JSON.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <QString>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace vintor::Workspaces {

Hooks hooks;

namespace {

constexpr const char* essentials = "Essentials";
constexpr const char* inspectorTabKey = "inspector.tab";
constexpr const char* layersTabKey = "layers.tab";

// Blanks a name may not consist of: tabs and every space separator, but no
// line break.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Works on the characters of a QString rather than on bytes, so a space that takes several bytes
// in UTF-8 is seen as one blank. Blanks inside the name stay, and a name of nothing but blanks
// becomes empty, which add and mine test for.
std::string trimmed(const std::string& name) {
    const QString text = QString::fromStdString(name);
    qsizetype start = 0, end = text.size();
    while (start < end && isBlank(text[start])) ++start;
    while (end > start && isBlank(text[end - 1])) --end;
    return text.mid(start, end - start).toStdString();
}

std::string number(int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room and its ptr marks the end of the digits.
    char digits[24];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Decoding replaces malformed bytes with a substitute character, so text that holds any does not
// come back equal.
bool validUtf8(const std::string& text) { return QString::fromUtf8(text).toUtf8().toStdString() == text; }

// The member of a parsed object under exactly this key.
const JSON* member(const JSON::Object& pairs, std::string_view key) {
    // With a repeated key the first member wins.
    for (const JSON::Member& m : pairs)
        if (m.first == key) return &m.second;
    return nullptr;
}

std::optional<Workspace> decodeOne(const JSON& element) {
    const JSON::Object* pairs = JRead::object(&element);
    if (!pairs) return std::nullopt;
    std::optional<std::string> name = JRead::string(member(*pairs, "name"));
    std::optional<int64_t> top = JRead::integer(member(*pairs, "top"));
    std::optional<int64_t> lower = JRead::integer(member(*pairs, "lower"));
    std::optional<bool> rulers = JRead::boolean(member(*pairs, "rulers"));
    // One missing or wrongly typed member rejects the entry. The tab numbers are taken as they
    // stand, even out of range; use clamps them when the workspace is applied.
    if (!name || !top || !lower || !rulers) return std::nullopt;
    return Workspace{std::move(*name), *top, *lower, *rulers};
}

std::optional<std::vector<Workspace>> decodeAll(std::string_view text) {
    // Every workspace is an object of four values; unknown members are allowed
    // but bounded with the rest.
    return JRead::list(text, maxStoredBytes, maxWorkspaces, 16, decodeOne);
}

// Whether the stored value is there and cannot be read as a list.
bool storedValueDamaged() {
    const JSON* stored = UserDefaults::standard().object(storeKey);
    if (!stored) return false;
    std::optional<std::string> text = JRead::string(stored);
    if (!text) return true;
    // Empty text counts as no workspaces rather than as damage, as it does in mine; a stored value
    // that is not text at all was already reported as damaged above.
    return !text->empty() && !decodeAll(*text);
}

const Workspace* named(const std::vector<Workspace>& list, const std::string& name) {
    for (const Workspace& w : list)
        if (w.name == name) return &w;
    return nullptr;
}

std::vector<Workspace> without(std::vector<Workspace> list, const std::string& name) {
    // Takes out each entry of that name, duplicates included. The list came in by value, so the
    // caller's own is untouched.
    std::erase_if(list, [&](const Workspace& w) { return w.name == name; });
    return list;
}

// Gives the value unclamped, or 0 when none is stored. inspectorTab and layersTab clamp it; add
// keeps it as it is.
int64_t storedTab(const char* key) { return UserDefaults::standard().integer(key).value_or(0); }

void setTab(const char* key, int64_t tab) {
    // As a window's tool settings: a self-check's windows open on the first tabs.
    if (SelfCheck::active()) return;
    UserDefaults& defaults = UserDefaults::standard();
    // Clamped before the comparison, so a stored 9 is corrected: asked for 9 again, the value is
    // 4, differs from 9 and is written. A key not stored yet equals no number, so even a first 0
    // is written.
    const int64_t value = clampTab(tab);
    // The panels record every tab change; a write of what is there already is skipped.
    if (defaults.integer(key) == value) return;
    defaults.set(key, JSON::integer(value));
}

} // namespace

int64_t clampTab(int64_t tab) { return std::clamp<int64_t>(tab, 0, 4); }

// Essentials must stay first, because deleteCurrent falls back to the front entry.
const std::vector<Workspace>& builtIn() {
    static const std::vector<Workspace> list = {
        {essentials, 0, 0, true},
        {"Photography", 4, 0, true},
        {"Painting", 1, 0, false},
        {"Graphic and Web", 0, 3, true},
    };
    return list;
}

std::string encode(const std::vector<Workspace>& list) {
    // Compact, members in this order; the program's JSON writer lays values out over lines.
    std::string out = "[";
    for (const Workspace& w : list) {
        if (!validUtf8(w.name)) return "[]";
        // Longer than the opening bracket means an entry is already there, so a comma goes before
        // the next one.
        if (out.size() > 1) out += ',';
        out += "{\"name\":";
        JSON::quote(w.name, out);
        out += ",\"top\":" + number(w.top) + ",\"lower\":" + number(w.lower) +
               ",\"rulers\":" + (w.rulers ? "true" : "false") + "}";
    }
    return out + "]";
}

std::optional<std::vector<Workspace>> decode(const std::string& text) { return decodeAll(text); }

std::vector<Workspace> mine() {
    std::string text = Prefs::string(storeKey);
    if (text.empty()) return {};
    std::optional<std::vector<Workspace>> list = decodeAll(text);
    if (!list) return {};
    // Dropped from the result only, not from the settings; the next add or remove builds on this
    // result and so stores the list without them.
    std::erase_if(*list, [](const Workspace& w) { return trimmed(w.name).empty(); });
    return std::move(*list);
}

void setMine(const std::vector<Workspace>& list) {
    // One damaged entry would otherwise cost every workspace the user kept.
    UserDefaults& defaults = UserDefaults::standard();
    // This has to come before the next line, which overwrites the value being saved.
    // storedValueDamaged holds only when something is stored, so the dereference has an object.
    if (!defaults.object(damagedKey) && storedValueDamaged()) defaults.set(damagedKey, *defaults.object(storeKey));
    Prefs::setString(storeKey, encode(list));
}

std::vector<Workspace> all() {
    // Built-in workspaces come first, so a search by name finds them before a stored one of the
    // same name.
    std::vector<Workspace> list = builtIn();
    for (Workspace& w : mine()) list.push_back(std::move(w));
    return list;
}

std::string current() {
    const std::string stored = Prefs::string(currentKey);
    // The pointer into the temporary list is only compared with null here, and the list lives
    // until that is done.
    return named(all(), stored) ? stored : std::string(essentials);
}

bool canDelete() { return named(mine(), current()) != nullptr; }

std::string suggestedName() { return "Workspace " + std::to_string(mine().size() + 1); }

void use(const Workspace& workspace) {
    // In self-check mode the two tab writes below do nothing, while the rulers and the name are
    // still stored; the windows get these clamped values directly.
    const CardTabs tabs{clampTab(workspace.top), clampTab(workspace.lower)};
    {
        // One write of the settings file for the whole switch.
        UserDefaults::Batch batch(UserDefaults::standard());
        Prefs::set("view.rulers", workspace.rulers ? 1 : 0);
        setInspectorTab(tabs.top);
        setLayersTab(tabs.lower);
    }
    // Called after the batch has closed, because the windows lay their rulers out from the setting
    // just written.
    if (hooks.applyToWindows) hooks.applyToWindows(tabs);
    Prefs::setString(currentKey, workspace.name);
}

void choose(const std::string& name) {
    // The list needs a name of its own: w points into it and must stay valid throughout use.
    const std::vector<Workspace> list = all();
    if (const Workspace* w = named(list, name)) use(*w);
}

std::optional<std::string> add(const std::string& name, const std::optional<CardTabs>& from) {
    const std::string clean = trimmed(name);
    if (clean.empty()) return std::string();
    if (named(builtIn(), clean)) return "That name belongs to a workspace that comes with the app: choose another.";
    // Saving under a name already kept replaces that workspace, and the new one goes to the end.
    std::vector<Workspace> list = without(mine(), clean);
    // The setting is a number, 1 for shown and 0 for hidden; without one the rulers count as
    // shown.
    Workspace made{clean, 0, 0, Prefs::get("view.rulers", 1) >= 0.5};
    if (from) {
        made.top = from->top;
        made.lower = from->lower;
    } else {
        made.top = storedTab(inspectorTabKey);
        made.lower = storedTab(layersTabKey);
    }
    // The limits are tested on the complete new list before anything is stored, so a refusal
    // changes nothing. A list of 1000 passes and 1001 is refused; replacing an entry in a full
    // list still works, since the old one is already out.
    list.push_back(made);
    // A list the reader would take for damaged must never be written.
    if (int64_t(list.size()) > maxWorkspaces || int64_t(encode(list).size()) > maxStoredBytes)
        return "No more workspaces can be kept: delete one first.";
    setMine(list);
    Prefs::setString(currentKey, clean);
    return std::nullopt;
}

void made(const std::string& name) {
    const std::optional<CardTabs> front = hooks.frontTabs ? hooks.frontTabs() : std::nullopt;
    const std::optional<std::string> refused = add(name, front);
    // A blank name ends here without a message. Otherwise the alert is the fallback for when the
    // status bar hook is unset or returns false.
    if (!refused || refused->empty()) return;
    if (hooks.toastFront && hooks.toastFront(*refused)) return;
    if (hooks.tell) hooks.tell(*refused);
}

void reset() {
    const std::vector<Workspace> list = all();
    if (const Workspace* w = named(list, current())) use(*w);
}

void deleteCurrent() {
    const std::string name = current();
    if (!named(mine(), name)) {
        if (hooks.toastFront) hooks.toastFront("Only a workspace of your own can be deleted: choose it first.");
        return;
    }
    const std::string question = "Delete the workspace \u201C" + name + "\u201D?";
    // Without a confirm hook nothing is deleted.
    if (!hooks.confirm || !hooks.confirm(question, "Essentials is used in its place.")) return;
    setMine(without(mine(), name));
    if (current() == name) Prefs::setString(currentKey, essentials);
    use(builtIn().front());
}

// Unlike deleteCurrent this leaves open windows and the tab settings as they are.
void remove(const std::string& name) {
    setMine(without(mine(), name));
    if (current() == name) Prefs::setString(currentKey, essentials);
}

int64_t inspectorTab() { return clampTab(storedTab(inspectorTabKey)); }
int64_t layersTab() { return clampTab(storedTab(layersTabKey)); }
void setInspectorTab(int64_t tab) { setTab(inspectorTabKey, tab); }
void setLayersTab(int64_t tab) { setTab(layersTabKey, tab); }

} // namespace vintor::Workspaces
