/*
 * Checks the menu bar from its data to the built Qt menus. MenuSpec turns options and a catalogue
 * into a tree of entries, whose titles and keys are held against the command definitions and a
 * fixed list. Shortcuts then collects the commands by path and lays the user's kept keys over
 * their own, and MenuBarBuilder makes the actions from both. The order matters: collect, load the
 * kept keys, then build, or put the keys again on a bar already built. The shortcut tables and
 * hooks are shared by the whole process, so a fixture clears and restores them.
 */
#include "TestHosts.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Shared/Commands/CommandDefs.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Filters/Filters.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace vintor {
namespace {

// Registries as they will be: the adjustment titles of the menus, a few
// filters in registry order, and the tonal kinds.
MenuCatalogue fullCatalogue() {
    // A fixed catalogue keeps these tests independent of what the engine registers. It also holds
    // awkward entries: "stray" names a menu that is not in the list, and "equalize" is both a
    // filter and a tonal kind.
    MenuCatalogue c;
    const std::pair<const char*, const char*> adjustments[] = {
        {"brightness", "Brightness/Contrast"}, {"levels", "Levels"},
        {"curves", "Curves"},                  {"exposure", "Exposure"},
        {"vibrance", "Vibrance"},              {"huesat", "Hue/Saturation"},
        {"colorbalance", "Color Balance"},     {"temperature", "Temperature/Tint"},
        {"bw", "Black & White"},               {"photofilter", "Photo Filter"},
        {"channelmixer", "Channel Mixer"},     {"colorlookup", "Color Lookup"},
        {"selective", "Selective Color"},      {"gradientmap", "Gradient Map"},
        {"invert", "Invert"},                  {"posterize", "Posterize"},
        {"threshold", "Threshold"},            {"desaturate", "Desaturate"},
    };
    // The flag is false for the two adjustments that run without asking anything. Where it is true
    // the menu title gains an ellipsis, as in "Hue/Saturation…".
    for (const auto& [id, title] : adjustments)
        c.adjustments[id] = {title, std::string(id) != "invert" && std::string(id) != "desaturate"};
    c.filterMenus = {"Blur", "Sharpen", "Noise", "Pixelate", "Distort", "Stylize", "Render", "Other"};
    c.filters = {
        {"gaussian", "Gaussian Blur", "Blur", true},  {"clouds", "Clouds", "Render", false},
        {"average", "Average", "Blur", false},        {"equalize", "Equalize", "Adjustments", false},
        {"stray", "Stray", "Nowhere", true},
    };
    c.tonal = {
        {"shadowshighlights", {"shadowshighlights", "Shadows/Highlights", "Adjustments", true}},
        {"hdrtoning", {"hdrtoning", "HDR Toning", "Adjustments", true}},
        {"equalize", {"equalize", "Equalize", "Adjustments", false}},
    };
    return c;
}

MenuOptions fullOptions() {
    MenuOptions options;
    options.catalogue = fullCatalogue();
    return options;
}

// One line per entry: path, key text, action ("menu" for a submenu, "---"
// ends the path of a separator) and the extras.
struct Row {
    // The defaults let an expected row leave out its trailing fields, and an omitted field
    // compares as empty text.
    Row(std::string path, std::string key = {}, std::string action = {}, std::string extra = {})
        : path(std::move(path)), key(std::move(key)), action(std::move(action)), extra(std::move(extra)) {}

    std::string path;
    std::string key;
    std::string action;
    std::string extra;
    bool operator==(const Row&) const = default;
};

// Lets a failed comparison print the rows as readable text instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << r.path << " | " << r.key << " | " << r.action << " | " << r.extra;
}

// Joins the extras in a fixed order, so two rows can be compared as text. Tag and id are tested
// for presence, not value: a tag of 0 still gives "tag 0".
std::string extrasOf(const MenuEntry& e) {
    std::vector<std::string> parts;
    if (!e.role.empty()) parts.push_back(e.role);
    if (e.represented) parts.push_back("id " + *e.represented);
    if (e.tag) parts.push_back("tag " + std::to_string(*e.tag));
    if (e.toDelegate) parts.push_back("app");
    if (e.platformOnly) parts.push_back("platformOnly");
    if (e.retitled) parts.push_back("retitled");
    if (e.optional) parts.push_back("optional");
    if (e.omitOnLinux) parts.push_back("linuxOmits");
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

// Walks the tree depth first, so a submenu's own row comes directly before those of its children.
// The path grows by one title per level.
void render(const std::vector<MenuEntry>& entries, const std::string& prefix, std::vector<Row>& rows) {
    for (const MenuEntry& e : entries) {
        const std::string path = prefix.empty() ? e.title : prefix + " > " + e.title;
        switch (e.kind) {
        case MenuEntry::Kind::separator:
            rows.push_back({prefix + " > ---", "", "", ""});
            break;
        case MenuEntry::Kind::submenu:
            rows.push_back({path, "", "menu", extrasOf(e)});
            render(e.children, path, rows);
            break;
        case MenuEntry::Kind::item:
            rows.push_back({path, MenuSpec::keyText(e), e.action, extrasOf(e)});
            break;
        }
    }
}

// Follows one title per level and returns a pointer into the given entries, so the bar must
// outlive the result. The titles must not be empty, since titles[at] is read at once. The first
// entry with a matching title decides: when the rest is not found below it, later entries of the
// same title are not tried.
const MenuEntry* find(const std::vector<MenuEntry>& entries, const std::vector<std::string>& titles, size_t at = 0) {
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::separator || e.title != titles[at]) continue;
        if (at + 1 == titles.size()) return &e;
        return find(e.children, titles, at + 1);
    }
    return nullptr;
}

const std::string app = "Vintorcraft Picture";

// The name a default key is listed under: the action, with the tag or the
// adjustment or filter id of a command that has one item per tag or kind.
std::string keyedName(const MenuEntry& e) {
    // Gives for instance "showPanelFromMenu: 2" or "runAdjustmentMenu: levels". Without the
    // addition all panels, and likewise all adjustments, would fall under one name and their keys
    // would clash in the map.
    std::string name = e.action;
    if (e.tag) name += " " + std::to_string(*e.tag);
    if (e.represented) name += " " + *e.represented;
    return name;
}

// Each item names a defined command and shows the definition's title and
// default key; only commands with one item per tag or kind let their items
// carry their own.
TEST(MenuSpec, EveryItemTakesItsTitleAndKeyFromItsDefinition) {
    MenuOptions options = fullOptions();
    // A name and host unlike the defaults show that the titles are really filled in from the
    // options.
    options.appName = "Pixie";
    options.websiteHost = "example.org";
    // Items that show their command under another name.
    const std::set<std::pair<std::string, std::string>> otherTitles = {
        {"convertToSmartObject:", "Convert for Smart Filters"}};
    size_t fromDefinitions = 0, perItem = 0;
    for (const MenuCommandPath& command : MenuSpec::commands(MenuSpec::menuBar(options))) {
        const MenuEntry& e = command.item;
        const CommandDef* def = CommandDefs::find(e.action);
        ASSERT_NE(def, nullptr) << e.title << " names no defined command";
        EXPECT_TRUE(def->inMenu) << e.action;
        // A definition without a title serves many items. Each of those must then carry a tag or
        // an id to tell it apart, and the definition may not have a key, because all the items
        // would share it.
        if (def->title.empty()) {
            EXPECT_TRUE(e.tag || e.represented) << e.title;
            EXPECT_TRUE(def->key.empty()) << e.action;
            ++perItem;
            continue;
        }
        // The other way round, an item that takes its title from the definition needs no tag or
        // id.
        EXPECT_FALSE(e.tag || e.represented) << e.title;
        if (!otherTitles.count({e.action, e.title})) {
            EXPECT_EQ(e.title, CommandDefs::title(*def, "Pixie", "example.org")) << e.action;
        }
        EXPECT_EQ(e.key, def->key) << e.title;
        EXPECT_EQ(e.mods, def->mods) << e.title;
        ++fromDefinitions;
    }
    // The lower bounds guard the loop itself: an empty or shortened menu bar would otherwise pass
    // without a single check.
    EXPECT_GT(fromDefinitions, 150u);
    EXPECT_GT(perItem, 40u);
}

// Two commands of one menu bar never come with the same key, nor with a key
// that picks a channel; on the raw data and on this desktop's arrangement.
TEST(MenuSpec, NoDefaultKeyTwiceOnAMenuBar) {
    // The first pass includes the items Linux leaves out, so the data must be free of clashes even
    // with those. The second arranges the bar for this desktop and skips them.
    for (bool arranged : {false, true}) {
        std::vector<MenuEntry> bar = MenuSpec::menuBar(fullOptions());
        if (arranged) bar = DesktopMenus::arrange(bar);
        std::map<KeyCombo, std::string> owner;
        for (const MenuCommandPath& command : MenuSpec::commands(bar)) {
            if (arranged && command.item.omitOnLinux) continue;
            // Keys are compared in normalised form, so an upper-case letter and the same letter
            // with Shift count as one key. Items without a key give nothing and are passed over.
            const std::optional<KeyCombo> combo = KeyCombo::normalised(command.item.key, command.item.mods);
            if (!combo) continue;
            const std::string path = MenuSpec::shortcutPath(command.titles);
            // When the key is already taken, emplace leaves the first owner in place and returns
            // it, which lets the message name both paths.
            const auto [at, fresh] = owner.emplace(*combo, path);
            EXPECT_TRUE(fresh) << combo->shown() << " twice: " << at->second << " and " << path;
            const auto& reserved = Shortcuts::reserved();
            EXPECT_EQ(std::find(reserved.begin(), reserved.end(), *combo), reserved.end()) << path;
        }
        EXPECT_GT(owner.size(), 70u);
    }
}

// The reviewed list of default keys, in the words Qt shows them.
TEST(MenuSpec, DefaultKeys) {
    const std::map<std::string, std::string> expected = {
        {"autoTone:", "Ctrl+Shift+L"},
        {"bringForward:", "Ctrl+]"},
        {"bringToFront:", "Ctrl+Shift+]"},
        {"brushSettings:", "F5"},
        {"cameraRawFilter:", "Ctrl+Shift+A"},
        {"canvasSize:", "Ctrl+Alt+C"},
        {"contentAwareFill:", "Shift+Backspace"},
        {"contentAwareScaleMenu:", "Ctrl+Alt+Shift+C"},
        {"copy:", "Ctrl+C"},
        {"copyMerged:", "Ctrl+Shift+C"},
        {"cut:", "Ctrl+X"},
        {"deselect:", "Ctrl+D"},
        {"exportPicture:", "Ctrl+Alt+Shift+W"},
        {"featherSelection:", "Shift+F6"},
        {"fillBackground:", "Ctrl+Backspace"},
        {"fillDialog:", "Shift+F5"},
        {"fillForeground:", "Alt+Backspace"},
        {"freeTransform:", "Ctrl+T"},
        {"hide:", "Ctrl+H"},
        {"hideOtherApplications:", "Ctrl+Alt+H"},
        {"imageSize:", "Ctrl+Alt+I"},
        {"keyboardShortcuts:", "Ctrl+Alt+Shift+K"},
        {"lastFilter:", "Ctrl+Alt+F"},
        {"layerViaCopy:", "Ctrl+J"},
        {"layerViaCut:", "Ctrl+Shift+J"},
        {"lensCorrection:", "Ctrl+Shift+R"},
        {"liquify:", "Ctrl+Shift+X"},
        {"mergeDown:", "Ctrl+E"},
        {"mergeVisible:", "Ctrl+Shift+E"},
        {"newDocument:", "Ctrl+N"},
        {"newGroup:", "Ctrl+G"},
        {"newLayer:", "Ctrl+Shift+N"},
        {"openDocument:", "Ctrl+O"},
        {"paste:", "Ctrl+V"},
        {"performClose:", "Ctrl+W"},
        {"performMiniaturize:", "Meta+Ctrl+M"},
        {"printPicture:", "Ctrl+P"},
        {"redoStep:", "Ctrl+Shift+Z"},
        {"refineEdge:", "Ctrl+Alt+R"},
        {"renameLayerDialog:", "F2"},
        {"reselect:", "Ctrl+Shift+D"},
        {"revertDocumentToSaved:", "F12"},
        {"runAdjustmentMenu: bw", "Ctrl+Alt+Shift+B"},
        {"runAdjustmentMenu: colorbalance", "Ctrl+B"},
        {"runAdjustmentMenu: curves", "Ctrl+M"},
        {"runAdjustmentMenu: desaturate", "Ctrl+Shift+U"},
        {"runAdjustmentMenu: huesat", "Ctrl+U"},
        {"runAdjustmentMenu: invert", "Ctrl+I"},
        {"runAdjustmentMenu: levels", "Ctrl+L"},
        {"saveDocument:", "Ctrl+S"},
        {"saveDocumentAs:", "Ctrl+Shift+S"},
        {"saveForWeb:", "Ctrl+Alt+Shift+S"},
        {"selectAll:", "Ctrl+A"},
        {"selectInverse:", "Ctrl+Shift+I"},
        {"sendBackward:", "Ctrl+["},
        {"sendToBack:", "Ctrl+Shift+["},
        {"showPanelFromMenu: 0", "F7"},
        {"showPanelFromMenu: 10", "F6"},
        {"showPanelFromMenu: 13", "F8"},
        {"showPanelFromMenu: 2", "Alt+F9"},
        {"showSettings:", "Ctrl+,"},
        {"showShortcuts:", "Ctrl+?"},
        {"terminate:", "Ctrl+Q"},
        {"toggleClip:", "Ctrl+Alt+G"},
        {"toggleEditMask:", "Ctrl+\\"},
        {"toggleFullScreen:", "Meta+Ctrl+F"},
        {"toggleGrid:", "Ctrl+'"},
        {"toggleGuides:", "Ctrl+;"},
        {"toggleInspector:", "Ctrl+Alt+Shift+I"},
        {"toggleLayersPanel:", "Ctrl+Alt+L"},
        {"toggleLockGuides:", "Ctrl+Alt+;"},
        {"toggleOptionsBar:", "Ctrl+Alt+O"},
        {"toggleRulers:", "Ctrl+R"},
        {"toggleSelectionEdges:", "Meta+Ctrl+H"},
        {"toggleSnap:", "Ctrl+Shift+;"},
        {"undoStep:", "Ctrl+Z"},
        {"zoomActual:", "Ctrl+1"},
        {"zoomIn:", "Ctrl+="},
        {"zoomOut:", "Ctrl+-"},
        {"zoomToFit:", "Ctrl+0"},
    };
    std::map<std::string, std::string> keys;
    for (const MenuCommandPath& command : MenuSpec::commands(MenuSpec::menuBar(fullOptions()))) {
        if (command.item.key.empty()) continue;
        // One command may stand in more than one place as long as it shows the same key there; a
        // second, different key fails.
        const auto [at, fresh] = keys.emplace(keyedName(command.item), MenuSpec::keyText(command.item));
        EXPECT_TRUE(fresh || at->second == MenuSpec::keyText(command.item)) << at->first;
    }
    // Comparing whole maps catches both directions: a key that went missing and a new one that
    // nobody added to the list.
    EXPECT_EQ(keys, expected);
}

TEST(MenuSpec, TopMenusInMenuBarOrder) {
    std::vector<std::string> titles;
    for (const MenuEntry& menu : MenuSpec::menuBar()) {
        EXPECT_EQ(menu.kind, MenuEntry::Kind::submenu);
        titles.push_back(menu.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{app, "File", "Edit", "Image", "Layer", "Select", "Filter", "View",
                                                "Window", "Help"}));
}

TEST(MenuSpec, StoredKeysOfFunctionAndDeleteKeys) {
    const auto bar = MenuSpec::menuBar(fullOptions());
    struct Case {
        std::vector<std::string> titles;
        std::string key;
        MenuMods mods;
    };
    // Function keys are stored as single private-use characters starting at U+F704 for F1, so F5
    // is U+F708 and F12 is U+F70F. Each takes three bytes in UTF-8, and U+F70F is EF 9C 8F. Fill
    // and Brush Settings share F5 and differ in Shift alone.
    const Case cases[] = {
        {{"File", "Revert to Saved"}, "\xEF\x9C\x8F", {}},        // U+F70F
        {{"Layer", "Rename Layer…"}, "\xEF\x9C\x85", {}},         // U+F705
        {{"Window", "Brush Settings"}, "\xEF\x9C\x88", {}},       // U+F708
        {{"Edit", "Fill…"}, "\xEF\x9C\x88", {.shift = true}},     // U+F708
        {{"Select", "Modify", "Feather…"}, "\xEF\x9C\x89", {.shift = true}},
        {{"Window", "Color"}, "\xEF\x9C\x89", {}},
        {{"Window", "Actions"}, "\xEF\x9C\x8C", {.alt = true}}, // U+F70C
        {{"Edit", "Content-Aware Fill"}, "\x08", {.shift = true}},
        {{"Edit", "Fill with Foreground Colour"}, "\x08", {.alt = true}},
        {{"Edit", "Fill with Background Colour"}, "\x08", {.ctrl = true}},
        {{"Layer", "Layer Mask", "Paint on Mask"}, "\\", {.ctrl = true}},
        {{"Edit", "Clear"}, "", {}},
    };
    for (const Case& c : cases) {
        const MenuEntry* e = find(bar, c.titles);
        ASSERT_NE(e, nullptr) << c.titles.back();
        EXPECT_EQ(e->key, c.key) << c.titles.back();
        EXPECT_EQ(e->mods, c.mods) << c.titles.back();
    }
    // Keys are stored as typed without Shift, and no key means no modifiers.
    for (const MenuCommandPath& command : MenuSpec::commands(bar)) {
        const QString key = QString::fromStdString(command.item.key);
        // Shift belongs in the modifiers. An upper-case letter stored as the key would say it a
        // second time, since normalising reads it as the shifted key.
        EXPECT_EQ(key, key.toLower()) << command.titles.back();
        EXPECT_TRUE(!key.isEmpty() || command.item.mods.empty()) << command.titles.back();
    }
}

TEST(MenuSpec, HelpEndsWithCheckForUpdatesAndHostNamesTheVisitItem) {
    MenuOptions options = fullOptions();
    options.websiteHost = "example.org";
    const auto bar = MenuSpec::menuBar(options);
    std::vector<Row> rows;
    // Help is the last menu, so back() reaches it. Rendering all of its rows pins the order as
    // well as the texts.
    render(bar.back().children, "Help", rows);
    EXPECT_EQ(rows, (std::vector<Row>{{"Help > Keyboard Shortcuts", "Ctrl+?", "showShortcuts:", "app"},
                                      {"Help > Visit example.org", "", "visitWebsite:", "app"},
                                      {"Help > ---", "", "", ""},
                                      {"Help > Check for Updates…", "", "checkForUpdates:", "app platformOnly"}}));
}

TEST(MenuSpec, ProductNameTitlesTheApplicationMenu) {
    MenuOptions options = fullOptions();
    options.appName = "Pixie";
    const auto bar = MenuSpec::menuBar(options);
    std::vector<std::string> titles;
    // Separators and submenus are left out, so the list holds just the items whose titles may
    // contain the product name.
    for (const MenuEntry& e : bar.front().children)
        if (e.kind == MenuEntry::Kind::item) titles.push_back(e.title);
    EXPECT_EQ(bar.front().title, "Pixie");
    EXPECT_EQ(titles, (std::vector<std::string>{"About Pixie", "Settings…", "Hide Pixie", "Hide Others", "Show All",
                                                "Quit Pixie"}));
}

TEST(MenuSpec, GeneratedItemsFollowTheEngineRegistries) {
    // Called without options, so the bar is built from the engine's own registries and not from
    // the fixed catalogue used elsewhere.
    const auto bar = MenuSpec::menuBar();
    std::set<std::string> listed, layered;
    for (const MenuEntry& e : find(bar, {"Image", "Adjustments"})->children)
        if (e.represented) listed.insert(*e.represented);
    for (const MenuEntry& e : find(bar, {"Layer", "New Adjustment Layer"})->children)
        if (e.represented) layered.insert(*e.represented);
    for (const std::string& id : MenuSpec::adjustmentIds()) {
        // The id list can hold empty entries, which name no adjustment.
        if (id.empty()) continue;
        // Tested both ways: a registered adjustment must be listed, and one that is not registered
        // must not be. The layer menu follows the same rule except for desaturate, which is
        // offered as a direct adjustment but not as a layer.
        EXPECT_EQ(listed.count(id) != 0, Adjustments::has(id)) << id;
        EXPECT_EQ(layered.count(id) != 0, Adjustments::has(id) && id != "desaturate") << id;
    }
    for (const char* id : {"shadowshighlights", "hdrtoning", "equalize"})
        EXPECT_EQ(listed.count(id) != 0, Tonal::find(id) != nullptr) << id;
    // Every filter submenu stands even while no kind fills it.
    std::vector<std::string> submenus;
    for (const MenuEntry& e : find(bar, {"Filter"})->children)
        if (e.kind == MenuEntry::Kind::submenu) submenus.push_back(e.title);
    EXPECT_EQ(submenus, (std::vector<std::string>{"Blur", "Sharpen", "Noise", "Pixelate", "Distort", "Stylize",
                                                  "Render", "Other"}));
    // Each submenu lists the table's kinds of that menu in table order; Lens
    // Correction has its own command and stands in none of them.
    size_t listedKinds = 0;
    for (const std::string& menu : Filters::menus()) {
        std::vector<std::pair<std::string, std::string>> items, expected;
        // The result of find() is used without a check. The test of the submenu titles above is
        // what shows that every one of these menus is there.
        for (const MenuEntry& e : find(bar, {"Filter", menu})->children) {
            EXPECT_EQ(e.action, "runFilterMenu:") << e.title;
            items.emplace_back(e.title, e.represented.value_or(""));
        }
        for (const FilterKindPtr& kind : Filters::all())
            if (kind->menu == menu) expected.emplace_back(kind->title + (kind->params.empty() ? "" : "…"), kind->id);
        EXPECT_EQ(items, expected) << menu;
        listedKinds += items.size();
    }
    // The one kind left over is Lens Correction. Counting the sum also catches a filter whose menu
    // name matches none of the submenus, which the comparisons above would pass over.
    EXPECT_EQ(listedKinds, Filters::all().size() - 1);
}

TEST(MenuSpec, CommandPathsSkipRunTimeMenusAndAreUnique) {
    std::vector<std::string> paths;
    for (const MenuCommandPath& command : MenuSpec::commands(MenuSpec::menuBar(fullOptions())))
        paths.push_back(MenuSpec::shortcutPath(command.titles));
    // Paths serve as keys of the shortcut table, so two commands with one path would overwrite
    // each other. The two Rasterize items show why the title alone is not enough.
    const std::set<std::string> unique(paths.begin(), paths.end());
    EXPECT_EQ(unique.size(), paths.size());
    EXPECT_TRUE(unique.count("Layer > Rasterize"));
    EXPECT_TRUE(unique.count("Layer > Smart Objects > Rasterize"));
    EXPECT_TRUE(unique.count("Select > Quick Mask"));
    EXPECT_TRUE(unique.count("Image > Adjustments > Brightness/Contrast"));
    // Clear Menu sits in a menu that is filled while the program runs, so it gets no path and can
    // be given no shortcut.
    EXPECT_FALSE(unique.count("File > Open Recent > Clear Menu"));
    EXPECT_EQ(paths.front(), "Vintorcraft Picture > About Vintorcraft Picture");
    EXPECT_EQ(paths.back(), "Help > Check for Updates");
}

TEST(MenuSpec, ShortcutAndActionPaths) {
    struct Case {
        std::vector<std::string> titles;
        std::string shortcut;
        std::string action;
    };
    // The two forms trim differently. A shortcut path drops a final "…" or "..." and a key hint in
    // brackets; an action path drops "…" wherever it stands but keeps "..." and the hint. In
    // "Fill… " the space comes after the ellipsis, so the shortcut path keeps it, and "Odd…Title…"
    // loses one ellipsis in the first form and both in the second.
    const Case cases[] = {
        {{"Image", "Adjustments", "Brightness/Contrast…"}, "Image > Adjustments > Brightness/Contrast",
         "Image/Adjustments/Brightness/Contrast"},
        {{"Select", "Quick Mask  (Q)"}, "Select > Quick Mask", "Select/Quick Mask  (Q)"},
        {{"File", "Save As..."}, "File > Save As", "File/Save As..."},
        {{"Image", "Image Rotation", "90° Clockwise"}, "Image > Image Rotation > 90° Clockwise",
         "Image/Image Rotation/90° Clockwise"},
        {{" Edit\t", "Fill… "}, "Edit > Fill…", "Edit/Fill"},
        {{"Odd…Title…"}, "Odd…Title", "OddTitle"},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuSpec::shortcutPath(c.titles), c.shortcut);
        EXPECT_EQ(MenuSpec::actionPath(c.titles), c.action);
    }
    // The text form takes a path already joined with " > " and splits it again. Slashes inside a
    // title are not escaped in the result.
    EXPECT_EQ(MenuSpec::actionPath(std::string_view("Image > Adjustments > Invert")), "Image/Adjustments/Invert");
    EXPECT_EQ(MenuSpec::actionPath(std::string_view("File > Place Embedded…")), "File/Place Embedded");
}

TEST(MenuSpec, KeyText) {
    struct Case {
        std::string key;
        MenuMods mods;
        std::string text;
    };
    // The modifiers come out as Meta, Ctrl, Alt, Shift, whatever order they were set in. "ß" stays
    // as it is because its upper case is two letters, and both 08 and 7F read as Backspace, while
    // U+F728 is the forward Del.
    const Case cases[] = {
        {"", {.ctrl = true}, ""},
        {"s", {.ctrl = true, .shift = true}, "Ctrl+Shift+S"},
        {"w", {.ctrl = true, .shift = true, .alt = true}, "Ctrl+Alt+Shift+W"},
        {MenuSpec::functionKey(5), {true, true, true, true}, "Meta+Ctrl+Alt+Shift+F5"},
        {"\xEF\x9C\x84", {}, "F1"},          // U+F704
        {"\xEF\x9C\x8F", {}, "F12"},         // U+F70F
        {"\xEF\x9C\x90", {}, "\xEF\x9C\x90"}, // U+F710 is no F13
        {"\x08", {.ctrl = true}, "Ctrl+Backspace"},
        {"\x7F", {}, "Backspace"},
        {"\r", {}, "Return"},
        {"\x1B", {}, "Esc"},
        {"\t", {.meta = true}, "Meta+Tab"},
        {" ", {}, "Space"},
        {"?", {.ctrl = true}, "Ctrl+?"},
        {"[", {.ctrl = true}, "Ctrl+["},
        {"ab", {}, "AB"},
        {"é", {.ctrl = true}, "Ctrl+É"},
        {"ß", {.ctrl = true}, "Ctrl+ß"},
        {"h", {.ctrl = true, .meta = true}, "Meta+Ctrl+H"},
        {"x", {.shift = true, .alt = true, .meta = true}, "Meta+Alt+Shift+X"},
        {"\xEF\x9C\xA8", {}, "Del"},    // U+F728, forward delete
        {"\xEF\x9C\x82", {}, "Left"},   // U+F702
        {"\xEF\x9C\x80", {.shift = true}, "Shift+Up"},
    };
    for (const Case& c : cases) EXPECT_EQ(MenuSpec::keyText(c.key, c.mods), c.text) << c.text;
    EXPECT_EQ(MenuSpec::functionKey(12), "\xEF\x9C\x8F");
    // U+F705 is the second function key. The character before F1 gives 0, and so does a text of
    // two keys, so 0 means "no function key".
    EXPECT_EQ(MenuSpec::functionKeyNumber("\xEF\x9C\x85"), 2);
    EXPECT_EQ(MenuSpec::functionKeyNumber("\xEF\x9C\x83"), 0);
    EXPECT_EQ(MenuSpec::functionKeyNumber("\xEF\x9C\x85\xEF\x9C\x85"), 0);
}

TEST(KeyCombo, FlagsNormalisingAndText) {
    // Four modifiers make 16 raw values, and every one must survive the way there and back, both
    // as a number and through a KeyCombo.
    for (int64_t raw = 0; raw < 16; ++raw) {
        const MenuMods mods = MenuMods::fromRaw(raw);
        EXPECT_EQ(mods.rawValue(), raw);
        EXPECT_EQ(KeyCombo("a", mods).menuMods(), mods);
    }
    // The stored flags are 0x20000 for Shift, 0x40000 for Meta, 0x80000 for Alt and 0x100000 for
    // Ctrl, which add up to 0x1E0000. Kept shortcuts are saved in these numbers, so they must not
    // change.
    EXPECT_EQ(KeyCombo("i", MenuMods{.ctrl = true, .shift = true, .alt = true, .meta = true}).mods,
              uint64_t(0x1E0000));
    EXPECT_EQ(KeyCombo("A", MenuMods{.ctrl = true}), KeyCombo("A", uint64_t(0x100000)));
    // An upper-case letter is turned into the lower-case one plus Shift: 0x100000 and 0x20000 make
    // 0x120000. Adding Shift explicitly gives the same result, so the flag is not counted twice.
    EXPECT_EQ(KeyCombo::normalised("I", {.ctrl = true}), KeyCombo("i", uint64_t(0x120000)));
    EXPECT_EQ(KeyCombo::normalised("i", {.ctrl = true}), KeyCombo("i", uint64_t(0x100000)));
    EXPECT_EQ(KeyCombo::normalised("I", {.ctrl = true, .shift = true}), KeyCombo("i", uint64_t(0x120000)));
    EXPECT_EQ(KeyCombo::normalised("", {.ctrl = true}), std::nullopt);
    EXPECT_EQ(KeyCombo("s", uint64_t(0x120000)).shown(), "Ctrl+Shift+S");
    EXPECT_EQ(KeyCombo("\xEF\x9C\x8F", uint64_t(0)).shown(), "F12");
}

// Tests that touch the process-wide shortcut tables put them back.
class ShortcutsTest : public testing::Test {
protected:
    // The tables are static, so entries from an earlier test would still be there without this.
    void SetUp() override {
        Shortcuts::table.clear();
        Shortcuts::changed.clear();
    }
    void TearDown() override {
        // The reader set by keep() holds a pointer to this fixture and has to be replaced before
        // the fixture goes away. The new one returns empty text, which counts as no kept
        // shortcuts.
        Shortcuts::readSetting = [](const std::string&) { return std::string(); };
        Shortcuts::writeSetting = savedWrite;
        Shortcuts::putKeys = savedPutKeys;
        Shortcuts::table.clear();
        Shortcuts::changed.clear();
        SelfCheck::setArguments(savedArguments);
    }
    // Makes the given text the stored setting and notes each name asked for, so a test can check
    // that the right setting was read and how often.
    void keep(std::string text) {
        Shortcuts::readSetting = [text = std::move(text), this](const std::string& name) {
            askedFor.push_back(name);
            return text;
        };
    }

    std::vector<std::string> askedFor;
    std::vector<std::string> savedArguments = SelfCheck::arguments();
    // Swaps in a hook that does nothing as the fixture is built, before a test body runs, so no
    // test writes to real settings. The former hook is kept for TearDown.
    decltype(Shortcuts::writeSetting) savedWrite = std::exchange(Shortcuts::writeSetting, [](auto&, auto&) {});
    // Handled in the same way, so that a change to the keys does not reach out to menus in open
    // windows.
    decltype(Shortcuts::putKeys) savedPutKeys = std::exchange(Shortcuts::putKeys, [] {});
};

TEST_F(ShortcutsTest, CollectRecordsTheLinuxCommandsWithTheirOwnKeys) {
    const auto bar = MenuSpec::menuBar(fullOptions());
    Shortcuts::collect(bar);
    // A command without a key is still recorded, with an empty own key, so that the user can give
    // it one. 0x1A0000 is Ctrl, Alt and Shift together: 0x100000 + 0x80000 + 0x20000.
    const std::pair<std::string, std::optional<KeyCombo>> recorded[] = {
        {"Image > Adjustments > Levels", KeyCombo("l", uint64_t(0x100000))},
        {"Image > Adjustments > Black & White", KeyCombo("b", uint64_t(0x1A0000))},
        {"File > Revert to Saved", KeyCombo("\xEF\x9C\x8F", uint64_t(0))},
        {"Help > Keyboard Shortcuts", KeyCombo("?", uint64_t(0x100000))},
        {"Vintorcraft Picture > Quit Vintorcraft Picture", KeyCombo("q", uint64_t(0x100000))},
        {"Edit > Fill with Foreground Colour", KeyCombo("\x08", uint64_t(0x80000))},
        {"Select > Quick Mask", std::nullopt},
        {"Layer > Smart Objects > Rasterize", std::nullopt},
    };
    for (const auto& [path, key] : recorded) {
        // An ASSERT, because at() on the next line throws when the path is missing.
        ASSERT_EQ(Shortcuts::table.count(path), 1u) << path;
        EXPECT_EQ(Shortcuts::table.at(path).own, key) << path;
    }
    for (const char* path : {"Vintorcraft Picture > Hide Vintorcraft Picture", "Vintorcraft Picture > Show All",
                             "File > Open Recent > Clear Menu", "Select > Quick Mask  (Q)"})
        EXPECT_EQ(Shortcuts::table.count(path), 0u) << path;

    size_t shown = 0;
    for (const MenuCommandPath& command : MenuSpec::commands(bar)) shown += command.item.omitOnLinux ? 0 : 1;
    // Equal sizes show that no command was dropped and that no two shared a path, since a shared
    // path would leave the table one short.
    EXPECT_EQ(Shortcuts::table.size(), shown);

    // A second walk starts afresh.
    Shortcuts::collect({bar[1]});
    EXPECT_EQ(Shortcuts::table.count("Image > Adjustments > Levels"), 0u);
    EXPECT_EQ(Shortcuts::table.count("File > Save"), 1u);
}

TEST_F(ShortcutsTest, LoadKeptDecodesTheStoredText) {
    Shortcuts::collect(MenuSpec::menuBar(fullOptions()));
    // An entry is the modifier flags in decimal, a colon and the key: 1572864 is 0x180000, Ctrl
    // and Alt. An empty text is a choice too and means the command has no key, while a malformed
    // entry is dropped and the command keeps its own. The split is at the first colon, so
    // "1048576::" is Ctrl with the colon key.
    keep(R"({
        "File > Save": "1572864:s",
        "File > Close": "",
        "Gone > Away": "1048576:x",
        "Edit > Cut": "no colon",
        "Edit > Copy": ":c",
        "Edit > Paste": "1048576:",
        "Edit > Clear": "12ab:c",
        "Edit > Stroke": "1048576::",
        "Select > All": "1114112:a",
        "Select > Deselect": "-1048576:d",
        "Select > Grow": 42,
        "View > Rulers": "99999999999999999999999:r",
        "View > Grid": " 1048576:g",
        "Layer > New Group": "9437184:G",
        "File > Revert to Saved": "131072:\uF70F"
    })");
    Shortcuts::loadKept();
    EXPECT_EQ(askedFor, std::vector<std::string>{"shortcuts"});

    // Unknown flag bits are masked off: 1114112 is 0x110000 and leaves 0x100000, and 9437184 is
    // 0x900000 and leaves the same before the upper-case G adds Shift. "Gone > Away" is well
    // formed but names no collected command, so it is left out.
    const Shortcuts::KeyTable expected = {
        {"File > Save", KeyCombo("s", uint64_t(0x180000))},
        {"File > Close", std::nullopt},
        {"Edit > Stroke", KeyCombo(":", uint64_t(0x100000))},
        {"Select > All", KeyCombo("a", uint64_t(0x100000))},
        // An upper-case letter is read as the shifted key.
        {"Layer > New Group", KeyCombo("g", uint64_t(0x120000))},
        {"File > Revert to Saved", KeyCombo("\xEF\x9C\x8F", uint64_t(0x20000))},
    };
    EXPECT_EQ(Shortcuts::changed, expected);

    // A changed key wins over the command's own, and a change to nothing wins as well, so Close
    // has no key. Cut had a bad entry and falls back to its own Ctrl+X, and an unknown path has no
    // key.
    EXPECT_EQ(Shortcuts::effective("File > Save"), KeyCombo("s", uint64_t(0x180000)));
    EXPECT_EQ(Shortcuts::effective("File > Close"), std::nullopt);
    EXPECT_EQ(Shortcuts::effective("Edit > Cut"), KeyCombo("x", uint64_t(0x100000)));
    EXPECT_EQ(Shortcuts::effective("Gone > Away"), std::nullopt);
}

TEST_F(ShortcutsTest, UnreadableKeptTextCountsAsNone) {
    Shortcuts::collect(MenuSpec::menuBar(fullOptions()));
    for (const char* text : {"", "not json", "[\"File > Save\"]", "{\"File > Save\": \"1048576:k\"", "\"text\"", "null"}) {
        // The table is filled beforehand, so the test shows that loading clears old changes even
        // when the text cannot be read, instead of returning early and leaving them in effect.
        Shortcuts::changed = {{"File > Save", std::nullopt}};
        keep(text);
        Shortcuts::loadKept();
        EXPECT_TRUE(Shortcuts::changed.empty()) << text;
        EXPECT_EQ(Shortcuts::effective("File > Save"), KeyCombo("s", uint64_t(0x100000))) << text;
    }
}

TEST_F(ShortcutsTest, SelfCheckRunsIgnoreKeptShortcuts) {
    Shortcuts::collect(MenuSpec::menuBar(fullOptions()));
    // The user's kept keys, read through the store chosen as the run starts.
    AppTests::UserStoreSandbox sandbox;
    // Has to be written before the switch to a self-check run below; written afterwards it would
    // land in the run's own store and be found.
    Prefs::setString("shortcuts", R"({"File > Save": ""})");
    Shortcuts::readSetting = [this](const std::string& name) {
        askedFor.push_back(name);
        // Reads through Prefs at the time of the call, so it follows whichever store is in use
        // then. The setting is still asked for once, and what differs is the store that answers.
        return Prefs::string(name);
    };
    AppTests::UserStoreSandbox::selfCheck(true);
    Shortcuts::loadKept();
    EXPECT_EQ(askedFor, std::vector<std::string>{"shortcuts"}) << "asked of the run's own store";
    EXPECT_TRUE(Shortcuts::changed.empty());
    EXPECT_EQ(Shortcuts::effective("File > Save"), KeyCombo("s", uint64_t(0x100000)));
}

TEST(MenuBarBuilder, KeySequences) {
    // The same flag values as KeyCombo keeps, written out so that the table below stays short.
    const uint64_t ctrl = 0x100000, shift = 0x20000, alt = 0x80000, meta = 0x40000;
    struct Case {
        KeyCombo combo;
        QKeySequence sequence;
    };
    // The last three rows give an empty sequence: no key, a character past F12 that is no known
    // key, and a text of two letters. An empty sequence leaves an action without a shortcut, even
    // if modifiers are set.
    const Case cases[] = {
        {{"s", ctrl | shift}, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {{"\xEF\x9C\x8F", 0}, QKeySequence(Qt::Key_F12)},
        {{"\xEF\x9C\x84", shift}, QKeySequence(Qt::SHIFT | Qt::Key_F1)},
        {{"\xEF\x9C\x8C", alt}, QKeySequence(Qt::ALT | Qt::Key_F9)},
        {{"\x08", ctrl}, QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
        {{"\x08", shift}, QKeySequence(Qt::SHIFT | Qt::Key_Backspace)},
        {{"h", ctrl | meta}, QKeySequence(Qt::CTRL | Qt::META | Qt::Key_H)},
        {{"?", ctrl}, QKeySequence(Qt::CTRL | Qt::Key_Question)},
        {{"\\", ctrl}, QKeySequence(Qt::CTRL | Qt::Key_Backslash)},
        {{"]", ctrl | shift}, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight)},
        {{"'", ctrl}, QKeySequence(Qt::CTRL | Qt::Key_Apostrophe)},
        {{"=", ctrl}, QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        {{"1", ctrl}, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {{",", ctrl}, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {{"\xEF\x9C\xA8", 0}, QKeySequence(Qt::Key_Delete)}, // forward delete U+F728
        {{"", ctrl}, QKeySequence()},
        {{"\xEF\x9C\x90", 0}, QKeySequence()}, // U+F710, no key Qt names
        {{"ab", ctrl}, QKeySequence()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuBarBuilder::keySequence(c.combo), c.sequence) << c.combo.shown();
}

// The shortcut list and the menus name a key alike: keyText gives Qt's own
// text of the key sequence the menus carry, for every key of the menu bar
// and a few special keys, under every set of modifiers.
TEST(MenuBarBuilder, TopMenusTakeTheFirstFreeLetterAsTheirAccessKey) {
    QWidget window;
    // File takes F. Filter finds F taken and gets i, and "Fill & Stroke" finds both taken and gets
    // l. "1 2" has no letter to offer. The order of the menus therefore decides who gets which.
    const std::vector<MenuEntry> menus = {
        MenuEntry::menu("File", {MenuEntry::command("New", "newDocument:")}),
        MenuEntry::menu("Filter", {MenuEntry::command("Blur", "blur:")}),
        MenuEntry::menu("Fill & Stroke", {MenuEntry::command("Fill", "fill:")}),
        MenuEntry::menu("1 2", {MenuEntry::command("One", "one:")}),
    };
    // The window is the parent of the bar and deletes it, so the test does not. Both hooks are
    // left empty, as no action is triggered here.
    QMenuBar* bar = MenuBarBuilder::build(menus, &window, {}, {});
    QStringList titles, plain;
    for (QAction* a : bar->actions()) {
        titles << a->text();
        // plainText has to undo both uses of "&": it removes the access key mark and turns "&&"
        // back into one.
        plain << MenuBarBuilder::plainText(a->text());
    }
    // No letter left: no access key, and an "&" of the title stays a plain one.
    EXPECT_EQ(titles, (QStringList{"&File", "F&ilter", "Fi&ll && Stroke", "1 2"}));
    EXPECT_EQ(plain, (QStringList{"File", "Filter", "Fill & Stroke", "1 2"}));
}

TEST(MenuBarBuilder, KeyTextIsQtsNativeText) {
    // A set, since many commands share a letter and each key needs testing once. The special keys
    // are added by hand because the menu bar does not use all of them.
    std::set<std::string> keys = {"\x08", "\x7F", "\r", "\x1B", "\t", " ", "\xEF\x9C\xA8", "\xEF\x9C\x80",
                                  "\xEF\x9C\x81", "\xEF\x9C\x82", "\xEF\x9C\x83", "é", "ß", "z", "9", "/"};
    for (const MenuCommandPath& command : MenuSpec::commands(MenuSpec::menuBar(fullOptions())))
        if (!command.item.key.empty()) keys.insert(command.item.key);
    for (int n = 1; n <= 12; ++n) keys.insert(MenuSpec::functionKey(n));
    for (const std::string& key : keys) {
        for (int64_t raw = 0; raw < 16; ++raw) {
            const MenuMods mods = MenuMods::fromRaw(raw);
            const QKeySequence sequence = MenuBarBuilder::keySequence(KeyCombo(key, mods));
            // Without this a key the builder does not know could slip through: its empty sequence
            // has an empty text, which says nothing about the key.
            ASSERT_FALSE(sequence.isEmpty()) << key;
            // Compared with Qt's own text, so a change in how either side names a key or orders
            // the modifiers shows up here.
            EXPECT_EQ(MenuSpec::keyText(key, mods), sequence.toString(QKeySequence::NativeText).toStdString())
                << "raw modifiers " << raw;
        }
    }
}

// Builds on ShortcutsTest because the builder takes its keys from the shared shortcut tables,
// which need the same clearing and restoring. The helpers find menus and actions by title and
// return null when there is none.
class MenuBarBuilderTest : public ShortcutsTest {
protected:
    QMenu* menu(QMenuBar* bar, const std::vector<QString>& titles) {
        QList<QAction*> actions = bar->actions();
        QMenu* found = nullptr;
        for (const QString& title : titles) {
            // Reset at each level, so a title that is missing further down gives null and not the
            // menu found one level up.
            found = nullptr;
            for (QAction* a : actions)
                if (a->menu() && MenuBarBuilder::plainText(a->text()) == title) found = a->menu();
            if (!found) return nullptr;
            actions = found->actions();
        }
        return found;
    }
    QAction* action(QMenu* m, const QString& title) {
        for (QAction* a : m->actions())
            if (a->text() == title) return a;
        return nullptr;
    }
    static QStringList texts(QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions()) out << (a->isSeparator() ? QStringLiteral("---") : a->text());
        return out;
    }
};

TEST_F(MenuBarBuilderTest, BuildsTheWindowsMenuBarWithCommandsAndKeys) {
    const auto bar = MenuSpec::menuBar(fullOptions());
    Shortcuts::collect(bar);
    keep(R"({"File > Save": "1572864:s", "File > Close": ""})");
    // The kept keys must be loaded after collect(), which supplies the paths they are matched
    // with, and before the build, which reads the keys in effect.
    Shortcuts::loadKept();

    QWidget window;
    std::vector<QAction*> triggered;
    std::vector<QMenu*> shown;
    // The first hook gets the action that was triggered and the second the menu about to open, so
    // one place can serve every command of the bar.
    QMenuBar* menus = MenuBarBuilder::build(
        bar, &window, [&](QAction* a) { triggered.push_back(a); }, [&](QMenu* m) { shown.push_back(m); });
    ASSERT_NE(menus, nullptr);
    EXPECT_EQ(menus->parent(), &window);

    QStringList top;
    for (QAction* a : menus->actions()) top << MenuBarBuilder::plainText(a->text());
    EXPECT_EQ(top, (QStringList{"Vintorcraft Picture", "File", "Edit", "Image", "Layer", "Select", "Filter", "View",
                                "Window", "Help"}));
    // No Services, Hide or Show All, and no separators left around them.
    EXPECT_EQ(texts(menu(menus, {"Vintorcraft Picture"})),
              (QStringList{"About Vintorcraft Picture", "---", "Settings…", "---", "Quit Vintorcraft Picture"}));

    QMenu* adjustments = menu(menus, {"Image", "Adjustments"});
    ASSERT_NE(adjustments, nullptr);
    QAction* huesat = action(adjustments, "Hue/Saturation…");
    ASSERT_NE(huesat, nullptr);
    EXPECT_EQ(huesat->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
    // With the window context the key works wherever the focus is inside this window, but not in
    // another window of the program.
    EXPECT_EQ(huesat->shortcutContext(), Qt::WindowShortcut);
    const CommandInfo info = MenuBarBuilder::info(huesat);
    EXPECT_EQ(info.action, "runAdjustmentMenu:");
    EXPECT_EQ(info.represented, "huesat");
    // Hue/Saturation has no tag and reads as 0, the same as a real tag of 0. The id, not the tag,
    // tells the adjustments apart.
    EXPECT_EQ(info.tag, 0);
    EXPECT_FALSE(huesat->property("toDelegate").toBool());
    // The path property is what ties an action to the shortcut tables, so it must be the trimmed
    // form, without the ellipsis the title shows.
    EXPECT_EQ(huesat->property("path").toString(), "Image > Adjustments > Hue/Saturation");
    // "&" shows as itself rather than marking a mnemonic.
    EXPECT_NE(action(adjustments, "Black && White…"), nullptr);

    const CommandInfo middles = MenuBarBuilder::info(action(menu(menus, {"Layer", "Align"}), "Middles"));
    EXPECT_EQ(middles.action, "alignMenu:");
    EXPECT_EQ(middles.tag, 4);
    QAction* info13 = action(menu(menus, {"Window"}), "Info");
    EXPECT_EQ(MenuBarBuilder::info(info13).tag, 13);
    EXPECT_EQ(info13->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_TRUE(action(menu(menus, {"Help"}), "Check for Updates…")->property("toDelegate").toBool());

    // The kept keys are in effect.
    QMenu* file = menu(menus, {"File"});
    // 1572864 in the kept text is Ctrl and Alt. Save As has no entry and keeps its own key, which
    // shows that a change touches just the path it names.
    EXPECT_EQ(action(file, "Save")->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    EXPECT_TRUE(action(file, "Close")->shortcut().isEmpty());
    EXPECT_EQ(action(file, "Save As…")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));

    QAction* save = action(file, "Save");
    save->trigger();
    ASSERT_EQ(triggered.size(), 1u);
    EXPECT_EQ(triggered[0], save);
    // The signal is sent by hand, so the hook can be checked without opening a menu on the screen.
    Q_EMIT adjustments->aboutToShow();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], adjustments);

    // Menus filled at run time are found by role and not by title. Services is left out on this
    // desktop, so asking for its role gives null.
    EXPECT_EQ(MenuBarBuilder::menuWithRole(menus, "windows"), menu(menus, {"Window"}));
    QMenu* recent = MenuBarBuilder::menuWithRole(menus, "openRecent");
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(texts(recent), QStringList{"Clear Menu"});
    EXPECT_EQ(MenuBarBuilder::menuWithRole(menus, "services"), nullptr);

    // New keys reach a menu bar already built.
    Shortcuts::changed = {{"File > Save", std::nullopt}, {"File > Close", KeyCombo("w", uint64_t(0x120000))}};
    MenuBarBuilder::putKeys(menus);
    EXPECT_TRUE(action(file, "Save")->shortcut().isEmpty());
    EXPECT_EQ(action(file, "Close")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));

    EXPECT_EQ(MenuBarBuilder::info(nullptr).action, "");
    // The first top-level entry opens a menu and is no command, so it gives an empty action name,
    // as a null pointer does.
    EXPECT_EQ(MenuBarBuilder::info(menus->actions().front()).action, "");
}

TEST_F(MenuBarBuilderTest, EmptyRegistriesLeaveNoStraySeparators) {
    MenuOptions options;
    options.catalogue = MenuCatalogue();
    QWidget window;
    QMenuBar* menus = MenuBarBuilder::build(MenuSpec::menuBar(options), &window, {}, {});
    // These two items do not come from the catalogue. The separators that set them off from the
    // generated groups must go when those groups are empty.
    EXPECT_EQ(texts(menu(menus, {"Image", "Adjustments"})), (QStringList{"Match Color…", "Replace Color…"}));
    EXPECT_TRUE(menu(menus, {"Layer", "New Adjustment Layer"})->actions().isEmpty());
    // Without collected shortcuts the items carry their own keys, and empty hooks are safe.
    QAction* undo = action(menu(menus, {"Edit"}), "Undo");
    EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    // Triggers an action whose hook is empty. Calling an empty std::function would throw, so
    // reaching the end of the test is the check.
    undo->trigger();
}

} // namespace
} // namespace vintor
