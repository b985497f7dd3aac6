#pragma once

// The application's menu bar as plain data: every menu, submenu, separator
// and command with its title, key equivalent, modifiers, action, target, tag
// and represented object. The Qt front end turns it into menus; shortcuts and
// recorded actions name its commands by path.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

// The modifier keys of a key equivalent.
struct MenuMods {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;

    // The stored bits: Ctrl 1, Shift 2, Alt 4, Meta 8.
    int64_t rawValue() const;
    static MenuMods fromRaw(int64_t raw);
    bool empty() const { return !ctrl && !shift && !alt && !meta; }
    bool operator==(const MenuMods&) const = default;
};

// The modifier sets the default keys use.
namespace Mods {
inline constexpr MenuMods none{};
inline constexpr MenuMods ctrl{.ctrl = true};
inline constexpr MenuMods ctrlShift{.ctrl = true, .shift = true};
inline constexpr MenuMods ctrlAlt{.ctrl = true, .alt = true};
inline constexpr MenuMods ctrlAltShift{.ctrl = true, .shift = true, .alt = true};
inline constexpr MenuMods ctrlMeta{.ctrl = true, .meta = true};
inline constexpr MenuMods shiftOnly{.shift = true};
inline constexpr MenuMods altOnly{.alt = true};
} // namespace Mods

struct MenuEntry {
    enum class Kind { item, separator, submenu };

    Kind kind = Kind::item;
    std::string title;
    // The action message with its trailing colon ("saveDocument:"); empty for a submenu.
    std::string action;
    // One character as UTF-8: a lower-case letter, a digit or punctuation;
    // F1 to F12 as U+F704 to U+F70F; the Delete key as U+0008. Empty for none.
    std::string key;
    // Always empty when key is empty.
    MenuMods mods;
    // The application delegate answers it, not the picture window.
    bool toDelegate = false;
    std::optional<int64_t> tag;
    // The adjustment or filter id of the shared run and new-layer actions.
    std::optional<std::string> represented;
    std::vector<MenuEntry> children;
    // Submenus the front end fills or hands to the desktop: "services",
    // "openRecent", "placeLibrary", "workspace", "autofill"; the top menus "application",
    // "file", "edit", "windows" and "help".
    std::string role;
    // Where this desktop's menu bar moved the item (DesktopMenus): the path
    // the menu data gives it, which its stored shortcut keeps naming. Empty
    // for an item in its own place.
    std::string keptPath;

    // A command only the desktop menu bar has (the platform's own
    // application, window and full-screen commands, the updater's command).
    bool platformOnly = false;
    // Window validation changes the title ("Undo" becomes "Undo Brush" ...).
    bool retitled = false;
    // The live menu bar may lack it: the bar leaves out an item whose command
    // this build does not have.
    bool optional = false;
    // Linux has no Services menu and no hiding of applications, so the Qt
    // menu bar leaves these out; the data keeps them for the shortcut list.
    bool omitOnLinux = false;
    // A top menu whose commands never become steps of a recorded action: the
    // application's, files, the view, windows and help.
    bool outOfActions = false;

    // A command item; it keeps no modifiers when it has no key.
    static MenuEntry command(std::string title, std::string action, std::string key = {}, MenuMods mods = {});
    static MenuEntry menu(std::string title, std::vector<MenuEntry> children, std::string role = {});
};

// What the engine's registries offer the generated menu items. A caller can
// hand its own; the menu builder never reads the registries directly.
struct MenuCatalogue {
    struct Adjustment {
        std::string title;
        // The kind has parameters or a dedicated editor, so its dialog asks first.
        bool asksSettings = false;
    };
    struct Filter {
        std::string id;
        std::string title;
        std::string menu;
        bool hasParams = false;
    };

    // By id; an id that is not here gets no menu item.
    std::map<std::string, Adjustment> adjustments;
    // The Filter submenus, in order.
    std::vector<std::string> filterMenus;
    // Every filter kind, in registry order.
    std::vector<Filter> filters;
    // The tonal filter kinds that the Adjustments submenu names, by id.
    std::map<std::string, Filter> tonal;

    // A snapshot of the engine's adjustment and filter registries.
    static MenuCatalogue engine();
};

struct MenuOptions {
    std::string websiteHost = "vintorcraft.com";
    std::string appName = "Vintorcraft Picture";
    // None: the engine's registries.
    std::optional<MenuCatalogue> catalogue;
};

// One command of the menu bar with the titles that lead to it, top menu first.
struct MenuCommandPath {
    std::vector<std::string> titles;
    MenuEntry item;
};

namespace MenuSpec {

// The adjustment ids of Image > Adjustments and Layer > New Adjustment Layer
// in menu order; an empty id stands for a separator.
const std::vector<std::string>& adjustmentIds();

// The ten top menus in menu-bar order: application, File, Edit, Image,
// Layer, Select, Filter, View, Window, Help. This is the data's own shape
// (recorded actions and the stored shortcuts of moved items name its
// places); the windows' menu bars show DesktopMenus::arrange of it.
std::vector<MenuEntry> menuBar(const MenuOptions& options = {});

// Every command of the menus in order. Separators give nothing, and neither
// do the submenus filled at run time (Services, Open Recent, Place from
// Library, Workspace).
std::vector<MenuCommandPath> commands(const std::vector<MenuEntry>& menus);

// One title as a shortcut path names it: a trailing "…" or "..." removed,
// anything from "  (" on dropped, blanks and tabs trimmed.
std::string shortcutName(std::string_view title);
// Cleaned titles joined by " > ": "Select > Quick Mask".
std::string shortcutPath(const std::vector<std::string>& titles);
// How titles are given: as the menu data holds them, or as a Qt menu shows
// them, where "&&" stands for "&" and a lone "&" marks the access key.
enum class Marks { plain, mnemonics };
// A title as a Qt menu shows it, read as the user does: "&&" a plain "&",
// a lone "&" gone ("&File" is "File", "Black && White" "Black & White").
std::string withoutMnemonics(std::string_view shown);
// Recorded actions' form: every "…" removed, white space trimmed, joined by
// "/": "Image/Adjustments/Brightness/Contrast".
std::string actionPath(const std::vector<std::string>& titles, Marks marks = Marks::plain);
// The same from a shortcut path (split at " > ").
std::string actionPath(std::string_view shortcutPath);

// A key equivalent as shown in the shortcut list, in the words Qt's native
// key-sequence text uses: "Meta+", "Ctrl+", "Alt+", "Shift+" for Control,
// Command, Option and Shift, then the key's name ("F12", "Backspace", "Esc")
// or the key upper-cased ("Ctrl+Shift+S"). Empty for no key.
std::string keyText(std::string_view key, MenuMods mods);
std::string keyText(const MenuEntry& entry);

// The key string of function key n (1 to 12): the character U+F703 + n.
std::string functionKey(int n);
// n for a key of exactly one character U+F704…U+F70F, else 0.
int functionKeyNumber(std::string_view key);

} // namespace MenuSpec

} // namespace vintor
