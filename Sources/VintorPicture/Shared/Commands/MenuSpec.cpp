/*
 * Builds the whole menu bar as plain data and derives from it the texts that name its commands and
 * keys. menuBar() takes a catalogue of adjustments and filters, from the options or from the
 * engine's registries, and calls one builder per top-level menu. The builders make entries from
 * the command definitions and wrap them in small helpers that set flags, tags and ids. commands()
 * flattens the finished tree into items with their title paths, which shortcutName(),
 * shortcutPath() and actionPath() turn into text. keyText() writes a key with its modifiers.
 */
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"

#include "VintorPicture/Shared/Commands/CommandDefs.hpp"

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
    // Modifiers without a key are dropped, so an entry without a key has no modifiers either. This
    // must run before the next line, which moves the key away.
    e.mods = key.empty() ? MenuMods{} : mods;
    e.key = std::move(key);
    return e;
}

// The role is a fixed word that identifies the submenu without depending on its title;
// filledAtRunTime() goes by it.
MenuEntry MenuEntry::menu(std::string title, std::vector<MenuEntry> children, std::string role) {
    MenuEntry e;
    e.kind = Kind::submenu;
    e.title = std::move(title);
    e.children = std::move(children);
    e.role = std::move(role);
    return e;
}

// Packs the four flags into one number, a bit for each: Ctrl with Shift is 1 + 2 = 3, and Ctrl,
// Alt and Shift together are 7.
int64_t MenuMods::rawValue() const {
    return (ctrl ? 1 : 0) | (shift ? 2 : 0) | (alt ? 4 : 0) | (meta ? 8 : 0);
}

// Undoes rawValue(), so the bits must stay the same in both. Higher bits are ignored: 19 is 16 + 2
// + 1 and reads as Ctrl with Shift.
MenuMods MenuMods::fromRaw(int64_t raw) {
    return MenuMods{(raw & 1) != 0, (raw & 2) != 0, (raw & 4) != 0, (raw & 8) != 0};
}

namespace {

// Keys

std::string utf8(char32_t c) {
    // Encodes one scalar in one to four bytes, the first byte telling the length and the others
    // carrying six bits apiece. U+00DF becomes C3 9F and U+F704 becomes EF 9C 84.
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
    // Counting after the conversion to UTF-32 counts characters rather than bytes: "ß" takes two
    // bytes in UTF-8 but is one scalar. An empty key has none and gives no result.
    const std::u32string scalars = QString::fromUtf8(key.data(), qsizetype(key.size())).toStdU32String();
    if (scalars.size() != 1) return std::nullopt;
    return scalars[0];
}

// Pairs a key's scalar with the name keyText() prints for it. Two scalars may share a name, as the
// two for Backspace do.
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

// Building

// The command's item with the title and default key of its definition.
MenuEntry item(CommandId id, const MenuOptions& options = {}) {
    // The options feed the title, so a command whose title holds the program's name or the
    // website's host must be given them; the others can rely on the empty default.
    const CommandDef& def = CommandDefs::of(id);
    return MenuEntry::command(CommandDefs::title(def, options.appName, options.websiteHost), std::string(id.action),
                              std::string(def.key), def.mods);
}

// One of the items of a command that has one per tag, adjustment or filter kind.
MenuEntry variant(CommandId id, std::string title, std::string key = {}, MenuMods mods = Mods::none) {
    // Takes just the action from the definition. Title and key come from the caller, so the
    // definition's own key is not repeated on every item of the family.
    return MenuEntry::command(std::move(title), std::string(CommandDefs::of(id).id.action), std::move(key), mods);
}

// The command under another title where the menu names it for another use.
MenuEntry titled(MenuEntry e, std::string title) {
    // Action and key stay those of the command, so both places run the same thing.
    e.title = std::move(title);
    return e;
}

MenuEntry separator() {
    MenuEntry e;
    e.kind = MenuEntry::Kind::separator;
    return e;
}

MenuEntry submenu(std::string title, std::vector<MenuEntry> children, std::string role = {}) {
    return MenuEntry::menu(std::move(title), std::move(children), std::move(role));
}

// This helper and the ones after it take an entry by value and return it changed, so they nest in
// any order, as in platformOnly(app(item(...))).
MenuEntry app(MenuEntry e) {
    e.toDelegate = true;
    return e;
}

MenuEntry platformOnly(MenuEntry e) {
    e.platformOnly = true;
    return e;
}

MenuEntry retitled(MenuEntry e) {
    e.retitled = true;
    return e;
}

// Set on a top-level menu's own entry in menuBar(); the entries inside it do not carry the flag
// themselves.
MenuEntry outOfActions(MenuEntry e) {
    e.outOfActions = true;
    return e;
}

// Items of one family share an action, and the tag tells them apart: the align items carry 0 to 5.
MenuEntry tagged(MenuEntry e, int64_t tag) {
    e.tag = tag;
    return e;
}

// Does for adjustments and filters what the tag does for numbered items: it keeps the kind's id on
// the entry, so the title can change without losing which kind is meant.
MenuEntry representing(MenuEntry e, std::string id) {
    e.represented = std::move(id);
    return e;
}

// Adjustment id to its default key.
const std::map<std::string, std::pair<std::string, MenuMods>>& adjustmentKeys() {
    // A letter may serve twice when the modifiers differ: "u" with Ctrl is huesat and with Ctrl
    // and Shift desaturate. An id missing here simply gets no default key.
    static const std::map<std::string, std::pair<std::string, MenuMods>> keys = {
        {"levels", {"l", Mods::ctrl}},       {"curves", {"m", Mods::ctrl}},    {"huesat", {"u", Mods::ctrl}},
        {"colorbalance", {"b", Mods::ctrl}}, {"bw", {"b", Mods::ctrlAltShift}}, {"invert", {"i", Mods::ctrl}},
        {"desaturate", {"u", Mods::ctrlShift}},
    };
    return keys;
}

// The adjustment list for one action. With keys the items carry their default
// keys and "…" where a dialog asks for settings; without, desaturate (which
// makes no sense as a layer) is left out.
std::vector<MenuEntry> adjustmentItems(const MenuCatalogue& catalogue, CommandId command, bool keys) {
    // The order comes from adjustmentIds(), not from the catalogue, whose map would sort by id. An
    // empty id becomes a separator, and that happens even if the kinds around it are missing.
    std::vector<MenuEntry> entries;
    for (const std::string& id : MenuSpec::adjustmentIds()) {
        if (id.empty()) {
            entries.push_back(separator());
            continue;
        }
        if (!keys && id == "desaturate") continue;
        auto kind = catalogue.adjustments.find(id);
        // A kind the catalogue lacks is passed over, so a smaller catalogue gives a shorter menu
        // instead of an item that names nothing.
        if (kind == catalogue.adjustments.end()) continue;
        std::string title = kind->second.title;
        std::string key;
        MenuMods mods;
        // With keys, curves gets Ctrl and "m", plus "…" if its kind asks for settings. Without
        // keys the same kind keeps its bare title and has no key.
        if (keys) {
            if (kind->second.asksSettings) title += "…";
            if (auto k = adjustmentKeys().find(id); k != adjustmentKeys().end()) {
                key = k->second.first;
                mods = k->second.second;
            }
        }
        // All these items send the same action, so the id stored here is what tells them apart.
        entries.push_back(representing(variant(command, std::move(title), std::move(key), mods), id));
    }
    return entries;
}

// The Image > Adjustments item of a tonal filter kind, when the registry has it.
void addTonal(std::vector<MenuEntry>& entries, const MenuCatalogue& catalogue, const std::string& id,
              const char* suffix) {
    // The caller chooses the suffix; the kind's hasParams is not consulted. A missing kind adds
    // nothing, though the separators that imageMenu() puts around these items remain.
    auto kind = catalogue.tonal.find(id);
    if (kind == catalogue.tonal.end()) return;
    entries.push_back(representing(variant(Cmd::runFilterMenu, kind->second.title + suffix), id));
}

MenuEntry applicationMenu(const MenuOptions& options) {
    const std::string& name = options.appName;
    MenuEntry services = platformOnly(submenu("Services", {}, "services"));
    // Set after platformOnly() has returned its copy, so the entry carries both flags.
    services.omitOnLinux = true;
    MenuEntry hide = platformOnly(item(Cmd::hide, options));
    MenuEntry hideOthers = platformOnly(item(Cmd::hideOtherApplications));
    MenuEntry showAll = platformOnly(item(Cmd::unhideAllApplications));
    // The loop goes through pointers so that the flags land on the three local entries. It must
    // come before the list below, which copies them; a later change would not reach the menu.
    for (MenuEntry* e : {&hide, &hideOthers, &showAll}) e->omitOnLinux = true;
    return submenu(name,
                   {
                       app(item(Cmd::showAbout, options)),
                       separator(),
                       app(item(Cmd::showSettings)),
                       separator(),
                       services,
                       separator(),
                       hide,
                       hideOthers,
                       showAll,
                       separator(),
                       platformOnly(item(Cmd::terminate, options)),
                   },
                   "application");
}

// Open Recent and Place from Library have roles that filledAtRunTime() knows. commands() therefore
// passes over both, including the item for clearing recent documents that already stands in the
// first.
MenuEntry fileMenu() {
    return submenu(
        "File",
        {
            item(Cmd::newDocument),
            item(Cmd::openDocument),
            platformOnly(submenu("Open Recent", {item(Cmd::clearRecentDocuments)}, "openRecent")),
            separator(),
            item(Cmd::performClose),
            item(Cmd::closeAllPictures),
            separator(),
            item(Cmd::saveDocument),
            item(Cmd::saveDocumentAs),
            submenu("Export",
                    {
                        item(Cmd::exportPicture),
                        item(Cmd::saveForWeb),
                        separator(),
                        item(Cmd::exportLayersToFiles),
                        item(Cmd::exportArtboardsToFiles),
                    }),
            item(Cmd::revertDocumentToSaved),
            separator(),
            item(Cmd::placeEmbedded),
            platformOnly(submenu("Place from Library", {}, "placeLibrary")),
            separator(),
            // Both answered by the application delegate, reached through the window.
            submenu("Automate",
                    {
                        app(item(Cmd::batch)),
                        app(item(Cmd::photomerge)),
                    }),
            separator(),
            item(Cmd::printPicture),
        },
        "file");
}

// Undo and redo are marked as retitled because their titles here are just starting values. The
// keyboard shortcuts command is marked for the application delegate, unlike its neighbours.
MenuEntry editMenu() {
    return submenu("Edit", {
                               retitled(item(Cmd::undoStep)),
                               retitled(item(Cmd::redoStep)),
                               separator(),
                               item(Cmd::cut),
                               item(Cmd::copy),
                               item(Cmd::copyMerged),
                               item(Cmd::paste),
                               item(Cmd::clearPixels),
                               separator(),
                               item(Cmd::fillDialog),
                               item(Cmd::contentAwareFill),
                               item(Cmd::fillForeground),
                               item(Cmd::fillBackground),
                               item(Cmd::strokeSelection),
                               item(Cmd::definePattern),
                               app(item(Cmd::keyboardShortcuts)),
                               item(Cmd::defineCustomShape),
                               separator(),
                               item(Cmd::contentAwareScaleMenu),
                               item(Cmd::freeTransform),
                               item(Cmd::puppetWarp),
                               item(Cmd::perspectiveWarp),
                               submenu("Transform",
                                       {
                                           item(Cmd::transformFlipH),
                                           item(Cmd::transformFlipV),
                                           separator(),
                                           item(Cmd::transformRotateCW),
                                           item(Cmd::transformRotateCCW),
                                           item(Cmd::transformRotate180),
                                           separator(),
                                           item(Cmd::transformDistort),
                                           item(Cmd::transformPerspective),
                                           item(Cmd::transformWarp),
                                       }),
                               item(Cmd::autoAlignDialog),
                               item(Cmd::autoBlendDialog),
                           },
                           "edit");
}

MenuEntry imageMenu(const MenuCatalogue& catalogue) {
    // The shared adjustment list comes first, with keys, and the tonal kinds and colour commands
    // are added after it. The list must be complete before it is moved into the submenu below.
    std::vector<MenuEntry> adjustments = adjustmentItems(catalogue, Cmd::runAdjustmentMenu, true);
    adjustments.push_back(separator());
    addTonal(adjustments, catalogue, "shadowshighlights", "…");
    addTonal(adjustments, catalogue, "hdrtoning", "…");
    adjustments.push_back(separator());
    adjustments.push_back(item(Cmd::matchColor));
    adjustments.push_back(item(Cmd::replaceColor));
    addTonal(adjustments, catalogue, "equalize", "");

    return submenu("Image", {
                                submenu("Adjustments", std::move(adjustments)),
                                item(Cmd::autoTone),
                                submenu("Mode", {item(Cmd::toGrayscale)}),
                                separator(),
                                item(Cmd::duplicateImage),
                                item(Cmd::imageSize),
                                item(Cmd::canvasSize),
                                submenu("Image Rotation",
                                        {
                                            item(Cmd::rotate90CW),
                                            item(Cmd::rotate90CCW),
                                            item(Cmd::rotate180),
                                            item(Cmd::rotateArbitrary),
                                            separator(),
                                            item(Cmd::flipCanvasH),
                                            item(Cmd::flipCanvasV),
                                        }),
                                item(Cmd::cropToSelection),
                                item(Cmd::trim),
                            });
}

MenuEntry layerMenu(const MenuCatalogue& catalogue) {
    std::vector<MenuEntry> align;
    // The position in this array is the tag sent with the item: "Left Edges" is 0 and "Bottom
    // Edges" is 5. Reordering the names without the tags would make items align the wrong edge,
    // and a new name also needs the loop's limit raised.
    const char* edges[] = {"Left Edges", "Centres Across", "Right Edges", "Top Edges", "Middles", "Bottom Edges"};
    for (int64_t tag = 0; tag < 6; ++tag) align.push_back(tagged(variant(Cmd::alignMenu, edges[tag]), tag));
    align.push_back(separator());
    // The tags start again at 0 here because these items belong to another command, so they cannot
    // be confused with the align tags.
    align.push_back(tagged(variant(Cmd::distributeMenu, "Spread Evenly Across"), 0));
    align.push_back(tagged(variant(Cmd::distributeMenu, "Spread Evenly Down"), 1));

    // The rasterize command stands here twice, directly and under Smart Objects. A search by
    // action alone finds two entries; their title paths tell them apart.
    return submenu(
        "Layer",
        {
            item(Cmd::newLayer),
            item(Cmd::duplicateLayer),
            item(Cmd::layerViaCopy),
            item(Cmd::layerViaCut),
            item(Cmd::deleteLayer),
            item(Cmd::renameLayerDialog),
            separator(),
            item(Cmd::newGroup),
            item(Cmd::newArtboardDialog),
            item(Cmd::artboardFromLayers),
            submenu("New Adjustment Layer", adjustmentItems(catalogue, Cmd::newAdjustmentLayerMenu, false)),
            separator(),
            item(Cmd::layerStyle),
            item(Cmd::blendingOptions),
            item(Cmd::clearLayerStyle),
            submenu("Layer Mask",
                    {
                        item(Cmd::maskRevealAll),
                        item(Cmd::maskHideAll),
                        item(Cmd::maskRevealSelection),
                        item(Cmd::maskHideSelection),
                        separator(),
                        retitled(item(Cmd::toggleMaskEnabled)),
                        item(Cmd::applyMask),
                        item(Cmd::deleteMask),
                        item(Cmd::toggleEditMask),
                    }),
            retitled(item(Cmd::toggleClip)),
            item(Cmd::rasterizeLayer),
            submenu("Smart Objects",
                    {
                        item(Cmd::convertToSmartObject),
                        item(Cmd::rasterizeLayer),
                    }),
            item(Cmd::removeBackground),
            submenu("Lock",
                    {
                        item(Cmd::lockAlpha),
                        item(Cmd::lockPixels),
                        item(Cmd::lockPosition),
                        item(Cmd::lockAll),
                    }),
            item(Cmd::toggleLayerVisible),
            separator(),
            submenu("Align", std::move(align)),
            submenu("Arrange",
                    {
                        item(Cmd::bringToFront),
                        item(Cmd::bringForward),
                        item(Cmd::sendBackward),
                        item(Cmd::sendToBack),
                    }),
            item(Cmd::linkLayers),
            item(Cmd::unlinkLayers),
            item(Cmd::selectLinked),
            separator(),
            retitled(item(Cmd::mergeDown)),
            item(Cmd::mergeVisible),
            item(Cmd::flattenImage),
        });
}

MenuEntry selectMenu() {
    return submenu("Select", {
                                 item(Cmd::selectAll),
                                 item(Cmd::deselect),
                                 item(Cmd::reselect),
                                 item(Cmd::selectInverse),
                                 separator(),
                                 item(Cmd::colorRange),
                                 item(Cmd::selectSubject),
                                 item(Cmd::selectSky),
                                 item(Cmd::focusArea),
                                 item(Cmd::growSelection),
                                 item(Cmd::similarSelection),
                                 item(Cmd::transformSelection),
                                 // Two spaces: "(Q)" names the tool key and is no part of the path.
                                 item(Cmd::toggleQuickMask),
                                 item(Cmd::refineEdge),
                                 item(Cmd::selectActiveLayerPixels),
                                 separator(),
                                 submenu("Modify",
                                         {
                                             item(Cmd::featherSelection),
                                             item(Cmd::expandSelection),
                                             item(Cmd::contractSelection),
                                             item(Cmd::borderSelection),
                                             item(Cmd::smoothSelection),
                                         }),
                                 separator(),
                                 item(Cmd::loadSelectionDialog),
                                 item(Cmd::saveSelectionDialog),
                             });
}

MenuEntry filterMenu(const MenuCatalogue& catalogue) {
    // The fixed items come first and the catalogue's submenus follow. Convert for Smart Filters
    // runs the same command as the Smart Objects item in the Layer menu, under a title that fits
    // this place.
    std::vector<MenuEntry> entries = {
        retitled(item(Cmd::lastFilter)),
        separator(),
        titled(item(Cmd::convertToSmartObject), "Convert for Smart Filters"),
        item(Cmd::cameraRawFilter),
        item(Cmd::liquify),
        item(Cmd::lensCorrection),
        separator(),
    };
    // A menu name without kinds still gets its (empty) submenu.
    for (const std::string& name : catalogue.filterMenus) {
        std::vector<MenuEntry> kinds;
        for (const MenuCatalogue::Filter& kind : catalogue.filters) {
            // Each submenu picks its own kinds from the full list and keeps their catalogue order.
            // A kind whose menu name is not among filterMenus gets no item at all.
            if (kind.menu != name) continue;
            // The ellipsis marks a kind with parameters to set; shortcutName() and actionPath()
            // drop it again, so gaining or losing parameters does not change the path.
            kinds.push_back(
                representing(variant(Cmd::runFilterMenu, kind.title + (kind.hasParams ? "…" : "")), kind.id));
        }
        entries.push_back(submenu(name, std::move(kinds)));
    }
    return submenu("Filter", std::move(entries));
}

// Full screen carries two flags: the platform marking and the one for a title that changes.
MenuEntry viewMenu() {
    return submenu("View", {
                               item(Cmd::zoomIn),
                               item(Cmd::zoomOut),
                               item(Cmd::zoomToFit),
                               item(Cmd::zoomActual),
                               item(Cmd::zoom200),
                               submenu("Rotate View",
                                       {
                                           item(Cmd::resetView),
                                           item(Cmd::rotateView15CW),
                                           item(Cmd::rotateView15CCW),
                                           item(Cmd::rotateView90CW),
                                           item(Cmd::rotateView90CCW),
                                           item(Cmd::rotateView180),
                                       }),
                               separator(),
                               item(Cmd::toggleSelectionEdges),
                               separator(),
                               item(Cmd::toggleRulers),
                               item(Cmd::toggleGrid),
                               item(Cmd::toggleGuides),
                               item(Cmd::toggleSnap),
                               item(Cmd::toggleLockGuides),
                               item(Cmd::newGuide),
                               item(Cmd::clearGuides),
                               separator(),
                               item(Cmd::toggleLayersPanel),
                               item(Cmd::toggleOptionsBar),
                               item(Cmd::toggleInspector),
                               separator(),
                               retitled(platformOnly(item(Cmd::toggleFullScreen))),
                           });
}

// The window's panel numbers: 0 to 4 tabs of the layers area, 10 to 14 pages
// of the inspector. The items stand in alphabetical order, not tag order.
MenuEntry panel(std::string title, int64_t tag, std::string key = {}, MenuMods mods = Mods::none) {
    // One action serves all panels, so the tag alone decides which one opens. It must stay with
    // its panel when items are moved: Layers is 0 although it stands well down the list.
    return tagged(variant(Cmd::showPanelFromMenu, std::move(title), std::move(key), mods), tag);
}

MenuEntry windowMenu() {
    // The workspace submenu is left empty because it is filled at run time. Keys are made with
    // functionKey(), so Actions with Alt and function key 9 reads "Alt+F9" in keyText().
    MenuEntry window = submenu("Window",
                               {
                                   submenu("Workspace", {}, "workspace"),
                                   separator(),
                                   panel("Actions", 2, MenuSpec::functionKey(9), Mods::altOnly),
                                   item(Cmd::brushSettings),
                                   panel("Channels", 4),
                                   panel("Color", 10, MenuSpec::functionKey(6)),
                                   panel("Histogram", 14),
                                   panel("History", 1),
                                   panel("Info", 13, MenuSpec::functionKey(8)),
                                   panel("Layers", 0, MenuSpec::functionKey(7)),
                                   panel("Navigator", 12),
                                   panel("Paths", 3),
                                   panel("Swatches", 11),
                                   item(Cmd::toggleTimeline),
                                   separator(),
                                   platformOnly(item(Cmd::performMiniaturize)),
                                   platformOnly(item(Cmd::performZoom)),
                                   separator(),
                                   platformOnly(item(Cmd::arrangeInFront)),
                               },
                               "windows");
    return window;
}

MenuEntry helpMenu(const MenuOptions& options) {
    // Every copy has Check for Updates: a package manager's copy is told
    // where its updates come from.
    std::vector<MenuEntry> entries = {
        app(item(Cmd::showShortcuts)),
        app(item(Cmd::visitWebsite, options)),
        separator(),
        platformOnly(app(item(Cmd::checkForUpdates))),
    };
    return submenu("Help", std::move(entries), "help");
}

// Submenus whose content comes from elsewhere at run time.
bool filledAtRunTime(const MenuEntry& e) {
    // Goes by role, so a new submenu of this sort needs its role added here, or walk() will list
    // whatever placeholder items it holds as ordinary commands.
    return e.role == "services" || e.role == "openRecent" || e.role == "placeLibrary" || e.role == "workspace";
}

// Depth first, so commands come out in the order the menus show them. The titles work as a stack:
// a submenu pushes its title before its children and pops it after, and the caller gets the vector
// back as it was.
void walk(const std::vector<MenuEntry>& entries, std::vector<std::string>& titles,
          std::vector<MenuCommandPath>& out) {
    for (const MenuEntry& e : entries) {
        switch (e.kind) {
        case MenuEntry::Kind::separator:
            break;
        case MenuEntry::Kind::item: {
            // Copies the current stack and adds the item's own title to the copy, leaving the
            // stack untouched for the items that follow. An item in File > Export thus gets three
            // titles.
            MenuCommandPath command{titles, e};
            command.titles.push_back(e.title);
            out.push_back(std::move(command));
            break;
        }
        case MenuEntry::Kind::submenu:
            // Leaves before the title is pushed, so nothing needs popping and the stack stays
            // balanced.
            if (filledAtRunTime(e)) break;
            titles.push_back(e.title);
            walk(e.children, titles, out);
            titles.pop_back();
            break;
        }
    }
}

bool endsWith(std::string_view s, std::string_view tail) {
    // The length is compared first because the subtraction would wrap around for a text shorter
    // than the tail.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The result is a view into s and is valid no longer than s is; the callers here copy it at once.
// A text of nothing but blanks gives an empty view.
std::string_view trimmed(std::string_view s, std::string_view blanks) {
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// Several bytes long in UTF-8, so code that cuts it must use its size() and not remove a single
// char.
constexpr std::string_view ellipsis = "…";

} // namespace

// Catalogue

MenuCatalogue MenuCatalogue::engine() {
    MenuCatalogue catalogue;
    for (const std::string& id : MenuSpec::adjustmentIds()) {
        // Empty ids are the separators of the list and name no adjustment. has() is asked before
        // get(), so an id the registry lacks is left out of the catalogue and later out of the
        // menus.
        if (id.empty() || !Adjustments::has(id)) continue;
        const AdjustmentKind& kind = Adjustments::get(id);
        // A kind asks for settings when it has parameters or an editor of its own; either one
        // earns its menu item the "…".
        catalogue.adjustments[id] = {kind.title, !kind.params.empty() || !kind.editor.empty()};
    }
    catalogue.filterMenus = Filters::menus();
    // Null entries are skipped because the next line reads through the pointer. The registry's
    // order is kept and becomes the order within the filter submenus.
    for (const FilterKindPtr& kind : Filters::all()) {
        if (!kind) continue;
        catalogue.filters.push_back({kind->id, kind->title, kind->menu, !kind->params.empty()});
    }
    // These are the ids imageMenu() passes to addTonal(). A further tonal item needs its id in
    // both places, as addTonal() adds nothing for an id the catalogue lacks.
    for (const char* id : {"shadowshighlights", "hdrtoning", "equalize"}) {
        if (auto kind = Tonal::find(id)) catalogue.tonal[id] = {kind->id, kind->title, kind->menu, !kind->params.empty()};
    }
    return catalogue;
}

// Menu bar

const std::vector<std::string>& MenuSpec::adjustmentIds() {
    // An empty string stands for a separator. The order here is the menu order for both adjustment
    // lists. Desaturate comes last in its group, so leaving it out of the layer list does not
    // strand a separator.
    static const std::vector<std::string> ids = {
        "brightness", "levels",      "curves",       "exposure",    "",           "vibrance",   "huesat",
        "colorbalance", "temperature", "bw",         "photofilter", "channelmixer", "colorlookup", "selective",
        "gradientmap", "",           "invert",       "posterize",   "threshold",  "desaturate",
    };
    return ids;
}

std::vector<MenuEntry> MenuSpec::menuBar(const MenuOptions& options) {
    // A catalogue given in the options replaces the engine's entirely; the two are not merged.
    // That lets the bar be built from chosen kinds without asking the registries.
    const MenuCatalogue catalogue = options.catalogue ? *options.catalogue : MenuCatalogue::engine();
    // The order here is the order of the bar. Application, File, View, Window and Help are marked
    // outOfActions, while the menus that edit the picture are not.
    return {
        outOfActions(applicationMenu(options)), outOfActions(fileMenu()), editMenu(), imageMenu(catalogue),
        layerMenu(catalogue), selectMenu(), filterMenu(catalogue), outOfActions(viewMenu()),
        outOfActions(windowMenu()), outOfActions(helpMenu(options)),
    };
}

std::vector<MenuCommandPath> MenuSpec::commands(const std::vector<MenuEntry>& menus) {
    // Each call builds a new list whose entries are copies, so it stays usable after the menus it
    // came from are gone.
    std::vector<MenuCommandPath> out;
    std::vector<std::string> titles;
    walk(menus, titles, out);
    return out;
}

// Paths

std::string MenuSpec::shortcutName(std::string_view title) {
    // "Levels…" and "Levels..." both become "Levels". The ellipsis is looked for at the end of the
    // title, not in the middle, unlike in actionPath().
    if (endsWith(title, ellipsis)) {
        title.remove_suffix(ellipsis.size());
    }
    if (endsWith(title, "...")) title.remove_suffix(3);
    // Cuts a tool-key hint: "Mask  (Q)" becomes "Mask". Two spaces are required, so a title with
    // "(" after a single space keeps its brackets.
    if (size_t tail = title.find("  ("); tail != std::string_view::npos) title = title.substr(0, tail);
    return std::string(trimmed(title, " \t"));
}

// Cleans every title before joining, so {"Image", "Adjustments", "Levels…"} gives "Image >
// Adjustments > Levels". An empty list gives an empty path.
std::string MenuSpec::shortcutPath(const std::vector<std::string>& titles) {
    std::string path;
    for (size_t i = 0; i < titles.size(); ++i) {
        if (i > 0) path += " > ";
        path += shortcutName(titles[i]);
    }
    return path;
}

// "&File" becomes "File" and "A && B" becomes "A & B".
std::string MenuSpec::withoutMnemonics(std::string_view shown) {
    std::string plain;
    plain.reserve(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        // The character after a mark is kept as it is, "&" included.
        if (shown[i] == '&') ++i;
        // A mark at the very end moves the index past the text; this test then drops the mark
        // instead of reading beyond the end.
        if (i < shown.size()) plain += shown[i];
    }
    return plain;
}

// Joins with "/" and removes every "…", wherever it stands, but keeps three plain dots and a
// tool-key hint, which shortcutName() would cut. Mnemonic marks are taken out first when the
// titles come from shown menus, so "&Image" and "Levels…" give "Image/Levels".
std::string MenuSpec::actionPath(const std::vector<std::string>& titles, Marks marks) {
    std::string path;
    for (size_t i = 0; i < titles.size(); ++i) {
        std::string title = marks == Marks::mnemonics ? withoutMnemonics(titles[i]) : titles[i];
        // The search resumes at the same position because erasing moves the following text there;
        // two in a row are both found.
        for (size_t at = title.find(ellipsis); at != std::string::npos; at = title.find(ellipsis, at))
            title.erase(at, ellipsis.size());
        if (i > 0) path += '/';
        path += trimmed(title, " \t\n\r\v\f");
    }
    return path;
}

// Splits a path written by shortcutPath() and joins it the other way: "Image > Adjustments >
// Levels" becomes "Image/Adjustments/Levels". What shortcutName() had already cut from a title is
// not restored.
std::string MenuSpec::actionPath(std::string_view shortcutPath) {
    std::vector<std::string> titles;
    for (;;) {
        const size_t at = shortcutPath.find(" > ");
        // At the last title no separator is found and substr() takes all that is left, so a path
        // without " > " gives one title.
        titles.emplace_back(shortcutPath.substr(0, at));
        if (at == std::string_view::npos) break;
        // The 3 is the length of " > " and must change with it.
        shortcutPath.remove_prefix(at + 3);
    }
    return actionPath(titles);
}

// Keys

std::string MenuSpec::functionKey(int n) { return utf8(char32_t(0xF703 + n)); }

// The inverse of functionKey() for 1 to 12: U+F70A gives 7. Any other key gives 0, including a
// text of several characters, and keyText() relies on that 0 to mean no function key. The scalar
// just below the range is the Right arrow, so the lower limit matters.
int MenuSpec::functionKeyNumber(std::string_view key) {
    const auto c = single(key);
    return c && *c >= 0xF704 && *c <= 0xF70F ? int(*c - 0xF703) : 0;
}

std::string MenuSpec::keyText(std::string_view key, MenuMods mods) {
    // Modifiers alone are no shortcut, so without a key the text is empty even when some are set.
    if (key.empty()) return {};
    // Qt's order: Meta, Ctrl, Alt, Shift (Control, Command, Option, Shift here).
    std::string text;
    if (mods.meta) text += "Meta+";
    if (mods.ctrl) text += "Ctrl+";
    if (mods.alt) text += "Alt+";
    if (mods.shift) text += "Shift+";
    // Function keys are settled before the named keys and the upper-casing, since their scalars
    // have no printable form. "b" with Ctrl, Alt and Shift falls through to the upper-casing and
    // reads "Ctrl+Alt+Shift+B".
    if (int n = functionKeyNumber(key)) return text + "F" + decimal(n);
    if (const auto c = single(key)) {
        for (const NamedKey& named : namedKeys)
            if (named.key == *c) return text + named.name;
        // One character upper-cased on its own, as Qt names a key ("ß" stays "ß").
        return text + utf8(QChar::toUpper(*c));
    }
    // Reached by keys of several characters, which are upper-cased as a whole text. A single
    // character must not come this way, because the full mapping can lengthen it: "ß" would turn
    // into "SS".
    return text + QString::fromUtf8(key.data(), qsizetype(key.size())).toUpper().toStdString();
}

std::string MenuSpec::keyText(const MenuEntry& entry) { return keyText(entry.key, entry.mods); }

} // namespace vintor
