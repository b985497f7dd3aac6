#include "VintorPicture/Shared/Commands/MenuSpec.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Filters/Filters.hpp"

#include <QString>

#include <utility>

namespace vintor {

MenuEntry MenuEntry::command(std::string title, std::string action, std::string key, MenuMods mods) {
    MenuEntry e;
    e.kind = Kind::item;
    e.title = std::move(title);
    e.action = std::move(action);
    e.mods = key.empty() ? MenuMods{} : mods;
    e.key = std::move(key);
    return e;
}

MenuEntry MenuEntry::menu(std::string title, std::vector<MenuEntry> children, std::string role) {
    MenuEntry e;
    e.kind = Kind::submenu;
    e.title = std::move(title);
    e.children = std::move(children);
    e.role = std::move(role);
    return e;
}

int64_t MenuMods::rawValue() const {
    return (command ? 1 : 0) | (shift ? 2 : 0) | (option ? 4 : 0) | (control ? 8 : 0);
}

MenuMods MenuMods::fromRaw(int64_t raw) {
    return MenuMods{(raw & 1) != 0, (raw & 2) != 0, (raw & 4) != 0, (raw & 8) != 0};
}

namespace {

// MARK: - Keys

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

// The one scalar a key of exactly one character holds.
std::optional<char32_t> single(std::string_view key) {
    const std::u32string scalars = QString::fromUtf8(key.data(), qsizetype(key.size())).toStdU32String();
    if (scalars.size() != 1) return std::nullopt;
    return scalars[0];
}

struct NamedKey {
    char32_t key;
    const char* name;
};

// The names Qt's key-sequence text gives the special keys, so the shortcut
// list reads as the menus do.
constexpr NamedKey namedKeys[] = {
    {0x0D, "Return"}, {0x1B, "Esc"},     {0x08, "Backspace"}, {0x7F, "Backspace"}, {0x09, "Tab"},   {0x20, "Space"},
    {0xF728, "Del"},  {0xF702, "Left"}, {0xF703, "Right"},   {0xF700, "Up"},      {0xF701, "Down"},
};

// MARK: - Building

constexpr MenuMods none{};
constexpr MenuMods cmd{.command = true};
constexpr MenuMods cmdShift{.command = true, .shift = true};
constexpr MenuMods cmdOpt{.command = true, .option = true};
constexpr MenuMods cmdOptShift{.command = true, .shift = true, .option = true};
constexpr MenuMods cmdCtrl{.command = true, .control = true};
constexpr MenuMods shiftOnly{.shift = true};
constexpr MenuMods optOnly{.option = true};

const std::string deleteKey = "\b";

MenuEntry item(std::string title, std::string action, std::string key = {}, MenuMods mods = cmd) {
    return MenuEntry::command(std::move(title), std::move(action), std::move(key), mods);
}

MenuEntry separator() {
    MenuEntry e;
    e.kind = MenuEntry::Kind::separator;
    return e;
}

MenuEntry submenu(std::string title, std::vector<MenuEntry> children, std::string role = {}) {
    return MenuEntry::menu(std::move(title), std::move(children), std::move(role));
}

MenuEntry app(MenuEntry e) {
    e.toDelegate = true;
    return e;
}

MenuEntry macOnly(MenuEntry e) {
    e.macOnly = true;
    return e;
}

MenuEntry retitled(MenuEntry e) {
    e.retitled = true;
    return e;
}

MenuEntry tagged(MenuEntry e, int64_t tag) {
    e.tag = tag;
    return e;
}

MenuEntry representing(MenuEntry e, std::string id) {
    e.represented = std::move(id);
    return e;
}

// Adjustment id to its default key.
const std::map<std::string, std::pair<std::string, MenuMods>>& adjustmentKeys() {
    static const std::map<std::string, std::pair<std::string, MenuMods>> keys = {
        {"levels", {"l", cmd}},       {"curves", {"m", cmd}},    {"huesat", {"u", cmd}},
        {"colorbalance", {"b", cmd}}, {"bw", {"b", cmdOptShift}}, {"invert", {"i", cmd}},
        {"desaturate", {"u", cmdShift}},
    };
    return keys;
}

// The adjustment list for one action. With keys the items carry their default
// keys and "…" where a dialog asks for settings; without, desaturate (which
// makes no sense as a layer) is left out.
std::vector<MenuEntry> adjustmentItems(const MenuCatalogue& catalogue, const std::string& action, bool keys) {
    std::vector<MenuEntry> entries;
    for (const std::string& id : MenuSpec::adjustmentIds()) {
        if (id.empty()) {
            entries.push_back(separator());
            continue;
        }
        if (!keys && id == "desaturate") continue;
        auto kind = catalogue.adjustments.find(id);
        if (kind == catalogue.adjustments.end()) continue;
        std::string title = kind->second.title;
        std::string key;
        MenuMods mods;
        if (keys) {
            if (kind->second.asksSettings) title += "…";
            if (auto k = adjustmentKeys().find(id); k != adjustmentKeys().end()) {
                key = k->second.first;
                mods = k->second.second;
            }
        }
        entries.push_back(representing(item(std::move(title), action, std::move(key), mods), id));
    }
    return entries;
}

// The Image > Adjustments item of a tonal filter kind, when the registry has it.
void addTonal(std::vector<MenuEntry>& entries, const MenuCatalogue& catalogue, const std::string& id,
              const char* suffix) {
    auto kind = catalogue.tonal.find(id);
    if (kind == catalogue.tonal.end()) return;
    entries.push_back(representing(item(kind->second.title + suffix, "runFilterMenu:"), id));
}

MenuEntry applicationMenu(const MenuOptions& options) {
    const std::string& name = options.appName;
    MenuEntry services = macOnly(submenu("Services", {}, "services"));
    services.omitOnLinux = true;
    MenuEntry hide = macOnly(item("Hide " + name, "hide:", "h"));
    MenuEntry hideOthers = macOnly(item("Hide Others", "hideOtherApplications:", "h", cmdOpt));
    MenuEntry showAll = macOnly(item("Show All", "unhideAllApplications:"));
    for (MenuEntry* e : {&hide, &hideOthers, &showAll}) e->omitOnLinux = true;
    return submenu(name,
                   {
                       app(item("About " + name, "showAbout:")),
                       separator(),
                       app(item("Settings…", "showSettings:", ",")),
                       separator(),
                       services,
                       separator(),
                       hide,
                       hideOthers,
                       showAll,
                       separator(),
                       macOnly(item("Quit " + name, "terminate:", "q")),
                   },
                   "application");
}

MenuEntry fileMenu() {
    return submenu(
        "File",
        {
            item("New…", "newDocument:", "n"),
            item("Open…", "openDocument:", "o"),
            macOnly(submenu("Open Recent", {item("Clear Menu", "clearRecentDocuments:")}, "openRecent")),
            separator(),
            item("Close", "performClose:", "w"),
            item("Close All", "closeAllPictures:"),
            separator(),
            item("Save", "saveDocument:", "s"),
            item("Save As…", "saveDocumentAs:", "s", cmdShift),
            submenu("Export",
                    {
                        item("Export As…", "exportPicture:", "w", cmdOptShift),
                        item("Save for Web (Legacy)…", "saveForWeb:", "s", cmdOptShift),
                        separator(),
                        item("Layers to Files…", "exportLayersToFiles:"),
                        item("Artboards to Files…", "exportArtboardsToFiles:"),
                    }),
            item("Revert to Saved", "revertDocumentToSaved:", MenuSpec::functionKey(12), none),
            separator(),
            item("Place Embedded…", "placeEmbedded:"),
            macOnly(submenu("Place from Library", {}, "placeLibrary")),
            separator(),
            // Both answered by the application delegate, reached through the window.
            submenu("Automate",
                    {
                        app(item("Batch…", "batch:")),
                        app(item("Photomerge…", "photomerge:")),
                    }),
            separator(),
            item("Print…", "printPicture:", "p"),
        });
}

MenuEntry editMenu() {
    return submenu("Edit", {
                               retitled(item("Undo", "undoStep:", "z")),
                               retitled(item("Redo", "redoStep:", "z", cmdShift)),
                               separator(),
                               item("Cut", "cut:", "x"),
                               item("Copy", "copy:", "c"),
                               item("Copy Merged", "copyMerged:", "c", cmdShift),
                               item("Paste", "paste:", "v"),
                               item("Clear", "clearPixels:"),
                               separator(),
                               item("Fill…", "fillDialog:", MenuSpec::functionKey(5), shiftOnly),
                               item("Content-Aware Fill", "contentAwareFill:", deleteKey, shiftOnly),
                               item("Fill with Foreground Colour", "fillForeground:", deleteKey, optOnly),
                               item("Fill with Background Colour", "fillBackground:", deleteKey, cmd),
                               item("Stroke…", "strokeSelection:"),
                               item("Define Pattern…", "definePattern:"),
                               app(item("Keyboard Shortcuts…", "keyboardShortcuts:", "k", cmdOptShift)),
                               item("Define Custom Shape…", "defineCustomShape:"),
                               separator(),
                               item("Content-Aware Scale…", "contentAwareScaleMenu:", "c", cmdOptShift),
                               item("Free Transform", "freeTransform:", "t"),
                               item("Puppet Warp", "puppetWarp:"),
                               item("Perspective Warp", "perspectiveWarp:"),
                               submenu("Transform",
                                       {
                                           item("Flip Horizontal", "transformFlipH:"),
                                           item("Flip Vertical", "transformFlipV:"),
                                           separator(),
                                           item("Rotate 90° Clockwise", "transformRotateCW:"),
                                           item("Rotate 90° Counter Clockwise", "transformRotateCCW:"),
                                           item("Rotate 180°", "transformRotate180:"),
                                           separator(),
                                           item("Distort", "transformDistort:"),
                                           item("Perspective", "transformPerspective:"),
                                           item("Warp", "transformWarp:"),
                                       }),
                               item("Auto-Align Layers…", "autoAlignDialog:"),
                               item("Auto-Blend Layers…", "autoBlendDialog:"),
                           });
}

MenuEntry imageMenu(const MenuCatalogue& catalogue) {
    std::vector<MenuEntry> adjustments = adjustmentItems(catalogue, "runAdjustmentMenu:", true);
    adjustments.push_back(separator());
    addTonal(adjustments, catalogue, "shadowshighlights", "…");
    addTonal(adjustments, catalogue, "hdrtoning", "…");
    adjustments.push_back(separator());
    adjustments.push_back(item("Match Color…", "matchColor:"));
    adjustments.push_back(item("Replace Color…", "replaceColor:"));
    addTonal(adjustments, catalogue, "equalize", "");

    return submenu("Image", {
                                submenu("Adjustments", std::move(adjustments)),
                                item("Auto Tone", "autoTone:", "l", cmdShift),
                                submenu("Mode", {item("Grayscale", "toGrayscale:")}),
                                separator(),
                                item("Duplicate", "duplicateImage:"),
                                item("Image Size…", "imageSize:", "i", cmdOpt),
                                item("Canvas Size…", "canvasSize:", "c", cmdOpt),
                                submenu("Image Rotation",
                                        {
                                            item("90° Clockwise", "rotate90CW:"),
                                            item("90° Counter Clockwise", "rotate90CCW:"),
                                            item("180°", "rotate180:"),
                                            item("Arbitrary…", "rotateArbitrary:"),
                                            separator(),
                                            item("Flip Canvas Horizontal", "flipCanvasH:"),
                                            item("Flip Canvas Vertical", "flipCanvasV:"),
                                        }),
                                item("Crop to Selection", "cropToSelection:"),
                                item("Trim Transparent Edges", "trim:"),
                            });
}

MenuEntry layerMenu(const MenuCatalogue& catalogue) {
    std::vector<MenuEntry> align;
    const char* edges[] = {"Left Edges", "Centres Across", "Right Edges", "Top Edges", "Middles", "Bottom Edges"};
    for (int64_t tag = 0; tag < 6; ++tag) align.push_back(tagged(item(edges[tag], "alignMenu:"), tag));
    align.push_back(separator());
    align.push_back(tagged(item("Spread Evenly Across", "distributeMenu:"), 0));
    align.push_back(tagged(item("Spread Evenly Down", "distributeMenu:"), 1));

    return submenu(
        "Layer",
        {
            item("New Layer", "newLayer:", "n", cmdShift),
            item("Duplicate Layer", "duplicateLayer:"),
            item("Layer via Copy", "layerViaCopy:", "j"),
            item("Layer via Cut", "layerViaCut:", "j", cmdShift),
            item("Delete Layer", "deleteLayer:"),
            item("Rename Layer…", "renameLayerDialog:", MenuSpec::functionKey(2), none),
            separator(),
            item("New Group", "newGroup:", "g"),
            item("New Artboard…", "newArtboardDialog:"),
            item("Artboard from Layers", "artboardFromLayers:"),
            submenu("New Adjustment Layer", adjustmentItems(catalogue, "newAdjustmentLayerMenu:", false)),
            separator(),
            item("Layer Style…", "layerStyle:"),
            item("Blending Options…", "blendingOptions:"),
            item("Clear Layer Style", "clearLayerStyle:"),
            submenu("Layer Mask",
                    {
                        item("Reveal All", "maskRevealAll:"),
                        item("Hide All", "maskHideAll:"),
                        item("From Selection", "maskRevealSelection:"),
                        item("Hide Selection", "maskHideSelection:"),
                        separator(),
                        retitled(item("Disable Layer Mask", "toggleMaskEnabled:")),
                        item("Apply", "applyMask:"),
                        item("Delete", "deleteMask:"),
                        item("Paint on Mask", "toggleEditMask:", "\\"),
                    }),
            retitled(item("Create Clipping Mask", "toggleClip:", "g", cmdOpt)),
            item("Rasterize", "rasterizeLayer:"),
            submenu("Smart Objects",
                    {
                        item("Convert to Smart Object", "convertToSmartObject:"),
                        item("Rasterize", "rasterizeLayer:"),
                    }),
            item("Remove Background", "removeBackground:"),
            submenu("Lock",
                    {
                        item("Transparent Pixels", "lockAlpha:"),
                        item("Image Pixels", "lockPixels:"),
                        item("Position", "lockPosition:"),
                        item("All", "lockAll:"),
                    }),
            item("Show / Hide Layer", "toggleLayerVisible:"),
            separator(),
            submenu("Align", std::move(align)),
            submenu("Arrange",
                    {
                        item("Bring to Front", "bringToFront:", "]", cmdShift),
                        item("Bring Forward", "bringForward:", "]"),
                        item("Send Backward", "sendBackward:", "["),
                        item("Send to Back", "sendToBack:", "[", cmdShift),
                    }),
            item("Link Layers", "linkLayers:"),
            item("Unlink Layers", "unlinkLayers:"),
            item("Select Linked Layers", "selectLinked:"),
            separator(),
            retitled(item("Merge Down", "mergeDown:", "e")),
            item("Merge Visible", "mergeVisible:", "e", cmdShift),
            item("Flatten Image", "flattenImage:"),
        });
}

MenuEntry selectMenu() {
    return submenu("Select", {
                                 item("All", "selectAll:", "a"),
                                 item("Deselect", "deselect:", "d"),
                                 item("Reselect", "reselect:", "d", cmdShift),
                                 item("Inverse", "selectInverse:", "i", cmdShift),
                                 separator(),
                                 item("Color Range…", "colorRange:"),
                                 item("Subject", "selectSubject:"),
                                 item("Sky", "selectSky:"),
                                 item("Focus Area…", "focusArea:"),
                                 item("Grow", "growSelection:"),
                                 item("Similar", "similarSelection:"),
                                 item("Transform Selection", "transformSelection:"),
                                 // Two spaces: "(Q)" names the tool key and is no part of the path.
                                 item("Quick Mask  (Q)", "toggleQuickMask:"),
                                 item("Refine Edge…", "refineEdge:", "r", cmdOpt),
                                 item("Layer's Pixels", "selectActiveLayerPixels:"),
                                 separator(),
                                 submenu("Modify",
                                         {
                                             item("Feather…", "featherSelection:", MenuSpec::functionKey(6), shiftOnly),
                                             item("Expand…", "expandSelection:"),
                                             item("Contract…", "contractSelection:"),
                                             item("Border…", "borderSelection:"),
                                             item("Smooth…", "smoothSelection:"),
                                         }),
                                 separator(),
                                 item("Load Selection…", "loadSelectionDialog:"),
                                 item("Save Selection…", "saveSelectionDialog:"),
                             });
}

MenuEntry filterMenu(const MenuCatalogue& catalogue) {
    std::vector<MenuEntry> entries = {
        retitled(item("Last Filter", "lastFilter:", "f", cmdOpt)),
        separator(),
        item("Convert for Smart Filters", "convertToSmartObject:"),
        item("Camera Raw Filter…", "cameraRawFilter:", "a", cmdShift),
        item("Liquify…", "liquify:", "x", cmdShift),
        item("Lens Correction…", "lensCorrection:", "r", cmdShift),
        separator(),
    };
    // A menu name without kinds still gets its (empty) submenu.
    for (const std::string& name : catalogue.filterMenus) {
        std::vector<MenuEntry> kinds;
        for (const MenuCatalogue::Filter& kind : catalogue.filters) {
            if (kind.menu != name) continue;
            kinds.push_back(
                representing(item(kind.title + (kind.hasParams ? "…" : ""), "runFilterMenu:"), kind.id));
        }
        entries.push_back(submenu(name, std::move(kinds)));
    }
    return submenu("Filter", std::move(entries));
}

MenuEntry viewMenu() {
    return submenu("View", {
                               item("Zoom In", "zoomIn:", "="),
                               item("Zoom Out", "zoomOut:", "-"),
                               item("Fit on Screen", "zoomToFit:", "0"),
                               item("100%", "zoomActual:", "1"),
                               item("200%", "zoom200:"),
                               submenu("Rotate View",
                                       {
                                           item("Reset View", "resetView:"),
                                           item("15° Clockwise", "rotateView15CW:"),
                                           item("15° Counter Clockwise", "rotateView15CCW:"),
                                           item("90° Clockwise", "rotateView90CW:"),
                                           item("90° Counter Clockwise", "rotateView90CCW:"),
                                           item("180°", "rotateView180:"),
                                       }),
                               separator(),
                               item("Show Selection Edges", "toggleSelectionEdges:", "h", cmdCtrl),
                               separator(),
                               item("Rulers", "toggleRulers:", "r"),
                               item("Grid", "toggleGrid:", "'"),
                               item("Guides", "toggleGuides:", ";"),
                               item("Snap", "toggleSnap:", ";", cmdShift),
                               item("Lock Guides", "toggleLockGuides:", ";", cmdOpt),
                               item("New Guide…", "newGuide:"),
                               item("Clear Guides", "clearGuides:"),
                               separator(),
                               item("Layers Panel", "toggleLayersPanel:", "l", cmdOpt),
                               item("Tool Options", "toggleOptionsBar:", "o", cmdOpt),
                               item("Color, Swatches, Navigator, Info", "toggleInspector:", "i", cmdOptShift),
                               separator(),
                               retitled(macOnly(item("Enter Full Screen", "toggleFullScreen:", "f", cmdCtrl))),
                           });
}

// The window's panel numbers: 0 to 4 tabs of the layers area, 10 to 14 pages
// of the inspector. The items stand in alphabetical order, not tag order.
MenuEntry panel(std::string title, int64_t tag, std::string key = {}, MenuMods mods = none) {
    return tagged(item(std::move(title), "showPanelFromMenu:", std::move(key), mods), tag);
}

MenuEntry windowMenu() {
    MenuEntry window = submenu("Window",
                               {
                                   submenu("Workspace", {}, "workspace"),
                                   separator(),
                                   panel("Actions", 2, MenuSpec::functionKey(9), optOnly),
                                   item("Brush Settings", "brushSettings:", MenuSpec::functionKey(5), none),
                                   panel("Channels", 4),
                                   panel("Color", 10, MenuSpec::functionKey(6)),
                                   panel("Histogram", 14),
                                   panel("History", 1),
                                   panel("Info", 13, MenuSpec::functionKey(8)),
                                   panel("Layers", 0, MenuSpec::functionKey(7)),
                                   panel("Navigator", 12),
                                   panel("Paths", 3),
                                   panel("Swatches", 11),
                                   item("Timeline", "toggleTimeline:"),
                                   separator(),
                                   macOnly(item("Minimize", "performMiniaturize:", "m", cmdCtrl)),
                                   macOnly(item("Zoom", "performZoom:")),
                                   separator(),
                                   macOnly(item("Bring All to Front", "arrangeInFront:")),
                               },
                               "windows");
    return window;
}

MenuEntry helpMenu(const MenuOptions& options) {
    std::vector<MenuEntry> entries = {
        app(item("Keyboard Shortcuts", "showShortcuts:", "?")),
        app(item("Visit " + options.websiteHost, "visitWebsite:")),
    };
    if (!options.fromStore) {
        entries.push_back(separator());
        MenuEntry updates = macOnly(app(item("Check for Updates…", "checkForUpdates:")));
        updates.optional = true;
        entries.push_back(std::move(updates));
    }
    return submenu("Help", std::move(entries), "help");
}

// Submenus whose content comes from elsewhere at run time.
bool filledAtRunTime(const MenuEntry& e) {
    return e.role == "services" || e.role == "openRecent" || e.role == "placeLibrary" || e.role == "workspace";
}

void walk(const std::vector<MenuEntry>& entries, std::vector<std::string>& titles,
          std::vector<MenuCommandPath>& out) {
    for (const MenuEntry& e : entries) {
        switch (e.kind) {
        case MenuEntry::Kind::separator:
            break;
        case MenuEntry::Kind::item: {
            MenuCommandPath command{titles, e};
            command.titles.push_back(e.title);
            out.push_back(std::move(command));
            break;
        }
        case MenuEntry::Kind::submenu:
            if (filledAtRunTime(e)) break;
            titles.push_back(e.title);
            walk(e.children, titles, out);
            titles.pop_back();
            break;
        }
    }
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string_view trimmed(std::string_view s, std::string_view blanks) {
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

constexpr std::string_view ellipsis = "…";

} // namespace

// MARK: - Catalogue

MenuCatalogue MenuCatalogue::engine() {
    MenuCatalogue catalogue;
    for (const std::string& id : MenuSpec::adjustmentIds()) {
        if (id.empty() || !Adjustments::has(id)) continue;
        const AdjustmentKind& kind = Adjustments::get(id);
        catalogue.adjustments[id] = {kind.title, !kind.params.empty() || !kind.editor.empty()};
    }
    catalogue.filterMenus = Filters::menus();
    for (const FilterKindPtr& kind : Filters::all()) {
        if (!kind) continue;
        catalogue.filters.push_back({kind->id, kind->title, kind->menu, !kind->params.empty()});
    }
    for (const char* id : {"shadowshighlights", "hdrtoning", "equalize"}) {
        if (auto kind = Tonal::find(id)) catalogue.tonal[id] = {kind->id, kind->title, kind->menu, !kind->params.empty()};
    }
    return catalogue;
}

// MARK: - Menu bar

const std::vector<std::string>& MenuSpec::adjustmentIds() {
    static const std::vector<std::string> ids = {
        "brightness", "levels",      "curves",       "exposure",    "",           "vibrance",   "huesat",
        "colorbalance", "temperature", "bw",         "photofilter", "channelmixer", "colorlookup", "selective",
        "gradientmap", "",           "invert",       "posterize",   "threshold",  "desaturate",
    };
    return ids;
}

std::vector<MenuEntry> MenuSpec::menuBar(const MenuOptions& options) {
    const MenuCatalogue catalogue = options.catalogue ? *options.catalogue : MenuCatalogue::engine();
    return {
        applicationMenu(options), fileMenu(),  editMenu(),   imageMenu(catalogue), layerMenu(catalogue),
        selectMenu(),             filterMenu(catalogue),     viewMenu(),           windowMenu(),
        helpMenu(options),
    };
}

std::vector<MenuCommandPath> MenuSpec::commands(const std::vector<MenuEntry>& menus) {
    std::vector<MenuCommandPath> out;
    std::vector<std::string> titles;
    walk(menus, titles, out);
    return out;
}

// MARK: - Paths

std::string MenuSpec::shortcutName(std::string_view title) {
    if (endsWith(title, ellipsis)) {
        title.remove_suffix(ellipsis.size());
    }
    if (endsWith(title, "...")) title.remove_suffix(3);
    if (size_t tail = title.find("  ("); tail != std::string_view::npos) title = title.substr(0, tail);
    return std::string(trimmed(title, " \t"));
}

std::string MenuSpec::shortcutPath(const std::vector<std::string>& titles) {
    std::string path;
    for (size_t i = 0; i < titles.size(); ++i) {
        if (i > 0) path += " > ";
        path += shortcutName(titles[i]);
    }
    return path;
}

std::string MenuSpec::actionPath(const std::vector<std::string>& titles) {
    std::string path;
    for (size_t i = 0; i < titles.size(); ++i) {
        std::string title = titles[i];
        for (size_t at = title.find(ellipsis); at != std::string::npos; at = title.find(ellipsis, at))
            title.erase(at, ellipsis.size());
        if (i > 0) path += '/';
        path += trimmed(title, " \t\n\r\v\f");
    }
    return path;
}

std::string MenuSpec::actionPath(std::string_view shortcutPath) {
    std::vector<std::string> titles;
    for (;;) {
        const size_t at = shortcutPath.find(" > ");
        titles.emplace_back(shortcutPath.substr(0, at));
        if (at == std::string_view::npos) break;
        shortcutPath.remove_prefix(at + 3);
    }
    return actionPath(titles);
}

// MARK: - Keys

std::string MenuSpec::functionKey(int n) { return utf8(char32_t(0xF703 + n)); }

int MenuSpec::functionKeyNumber(std::string_view key) {
    const auto c = single(key);
    return c && *c >= 0xF704 && *c <= 0xF70F ? int(*c - 0xF703) : 0;
}

std::string MenuSpec::keyText(std::string_view key, MenuMods mods) {
    if (key.empty()) return {};
    // Qt's order: Meta, Ctrl, Alt, Shift (Control, Command, Option, Shift here).
    std::string text;
    if (mods.control) text += "Meta+";
    if (mods.command) text += "Ctrl+";
    if (mods.option) text += "Alt+";
    if (mods.shift) text += "Shift+";
    if (int n = functionKeyNumber(key)) return text + "F" + decimal(n);
    if (const auto c = single(key)) {
        for (const NamedKey& named : namedKeys)
            if (named.key == *c) return text + named.name;
        // One character upper-cased on its own, as Qt names a key ("ß" stays "ß").
        return text + utf8(QChar::toUpper(*c));
    }
    return text + QString::fromUtf8(key.data(), qsizetype(key.size())).toUpper().toStdString();
}

std::string MenuSpec::keyText(const MenuEntry& entry) { return keyText(entry.key, entry.mods); }

} // namespace vintor
