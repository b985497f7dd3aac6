// The parity sweep: first every command of a fixed table of the commands the
// editor must have, in its menu with its own key and in the table's order,
// Close All and the adjustment layers' submenu; then the stages on a picture
// window, in files of their own.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/ParityChecks.hpp"
#include "VintorPicture/SelfTest/ParityLastChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <map>

namespace vintor::SelfTest {

namespace {

// Compares the menu bar as built with a hand-written table, so a change to a menu needs the same
// change here. findMenuItem follows a row's path down the live menus and returns the item with its
// place among its siblings. parityMenuSweep does this for each row, gathers missing items, wrong
// keys and items out of order, and reports one check per group, then looks at Close All and the
// adjustment submenu. parity180 runs the sweep first, then the checks on a window, and goes on to
// the last stage if those succeed.
struct ParityRow {
    // The group the row is reported under: its menu, or the program's name
    // for what other desktops keep in an application menu.
    std::string group;
    // Titles from the menu bar down to the item, joined by " > " with its spaces. The path names
    // the menu where the item really is, even when the group differs: Settings is reported under
    // the program's name but looked up in Edit.
    std::string path;
    // The default key as this desktop shows it; "*" is not compared.
    std::string key;
    // The action of an item whose title changes as the window validates it.
    std::string action;
};

// The table, in this desktop's places and keys: Quit ends File, Settings
// ends Edit, About ends Help; no default key holds Meta, so Show Selection
// Edges is Ctrl+H; the shortcut list in Help is Ctrl+/, which needs no Shift.
const std::vector<ParityRow>& parityTable() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A function runs to build it because some rows contain strings that are put together
    // at run time.
    static const std::vector<ParityRow> rows = [] {
        // Serves both as the group of the last three rows and as part of the About title, so a
        // changed program name carries through to both.
        const std::string app = VintorFile::appName;
        // Taken from default menu options. The Visit row is found if the menu bar being tested was
        // built with the same host.
        const std::string host = MenuOptions{}.websiteHost;
        // An empty key is an expectation too: the item must have no default key. Rows with the
        // same parent must stand in the menu's order, while rows of different parents may be mixed
        // freely. A menu item without a row here goes unnoticed by the sweep, so a new command
        // needs a row to be covered. The last field is filled for titles that can change, so that
        // the item is still found by its action.
        return std::vector<ParityRow>{
        {"File", "File > New", "Ctrl+N", ""},
        {"File", "File > Open", "Ctrl+O", ""},
        {"File", "File > Open Recent", "*", ""},
        {"File", "File > Close", "Ctrl+W", ""},
        {"File", "File > Close All", "", ""},
        {"File", "File > Save", "Ctrl+S", ""},
        {"File", "File > Save As", "Ctrl+Shift+S", ""},
        {"File", "File > Export > Export As", "Ctrl+Alt+Shift+W", ""},
        {"File", "File > Export > Save for Web (Legacy)", "Ctrl+Alt+Shift+S", ""},
        {"File", "File > Export > Layers to Files", "", ""},
        {"File", "File > Export > Artboards to Files", "", ""},
        {"File", "File > Revert to Saved", "F12", ""},
        {"File", "File > Place Embedded", "", ""},
        {"File", "File > Automate > Batch", "", ""},
        {"File", "File > Automate > Photomerge", "", ""},
        {"File", "File > Print", "Ctrl+P", ""},
        {"Edit", "Edit > Undo", "Ctrl+Z", "undoStep:"},
        {"Edit", "Edit > Redo", "Ctrl+Shift+Z", "redoStep:"},
        {"Edit", "Edit > Cut", "Ctrl+X", ""},
        {"Edit", "Edit > Copy", "Ctrl+C", ""},
        {"Edit", "Edit > Copy Merged", "Ctrl+Shift+C", ""},
        {"Edit", "Edit > Paste", "Ctrl+V", ""},
        {"Edit", "Edit > Clear", "", ""},
        {"Edit", "Edit > Fill", "Shift+F5", ""},
        {"Edit", "Edit > Content-Aware Fill", "Shift+Backspace", ""},
        {"Edit", "Edit > Stroke", "", ""},
        {"Edit", "Edit > Define Pattern", "", ""},
        {"Edit", "Edit > Keyboard Shortcuts", "Ctrl+Alt+Shift+K", ""},
        {"Edit", "Edit > Define Custom Shape", "", ""},
        {"Edit", "Edit > Content-Aware Scale", "Ctrl+Alt+Shift+C", ""},
        {"Edit", "Edit > Free Transform", "Ctrl+T", ""},
        {"Edit", "Edit > Puppet Warp", "", ""},
        {"Edit", "Edit > Perspective Warp", "", ""},
        {"Edit", "Edit > Transform > Flip Horizontal", "", ""},
        {"Edit", "Edit > Transform > Flip Vertical", "", ""},
        {"Edit", "Edit > Transform > Rotate 90° Clockwise", "", ""},
        {"Edit", "Edit > Transform > Rotate 90° Counter Clockwise", "", ""},
        {"Edit", "Edit > Transform > Rotate 180°", "", ""},
        {"Edit", "Edit > Transform > Distort", "", ""},
        {"Edit", "Edit > Transform > Perspective", "", ""},
        {"Edit", "Edit > Transform > Warp", "", ""},
        {"Edit", "Edit > Auto-Align Layers", "", ""},
        {"Edit", "Edit > Auto-Blend Layers", "", ""},
        {"Image", "Image > Adjustments > Brightness/Contrast", "", ""},
        {"Image", "Image > Adjustments > Levels", "Ctrl+L", ""},
        {"Image", "Image > Adjustments > Curves", "Ctrl+M", ""},
        {"Image", "Image > Adjustments > Exposure", "", ""},
        {"Image", "Image > Adjustments > Vibrance", "", ""},
        {"Image", "Image > Adjustments > Hue/Saturation", "Ctrl+U", ""},
        {"Image", "Image > Adjustments > Color Balance", "Ctrl+B", ""},
        {"Image", "Image > Adjustments > Temperature/Tint", "", ""},
        {"Image", "Image > Adjustments > Black & White", "Ctrl+Alt+Shift+B", ""},
        {"Image", "Image > Adjustments > Photo Filter", "", ""},
        {"Image", "Image > Adjustments > Channel Mixer", "", ""},
        {"Image", "Image > Adjustments > Color Lookup", "", ""},
        {"Image", "Image > Adjustments > Selective Color", "", ""},
        {"Image", "Image > Adjustments > Gradient Map", "", ""},
        {"Image", "Image > Adjustments > Invert", "Ctrl+I", ""},
        {"Image", "Image > Adjustments > Posterize", "", ""},
        {"Image", "Image > Adjustments > Threshold", "", ""},
        {"Image", "Image > Adjustments > Desaturate", "Ctrl+Shift+U", ""},
        {"Image", "Image > Adjustments > Shadows/Highlights", "", ""},
        {"Image", "Image > Adjustments > HDR Toning", "", ""},
        {"Image", "Image > Adjustments > Match Color", "", ""},
        {"Image", "Image > Adjustments > Replace Color", "", ""},
        {"Image", "Image > Adjustments > Equalize", "", ""},
        {"Image", "Image > Auto Tone", "Ctrl+Shift+L", ""},
        {"Image", "Image > Mode > Grayscale", "", ""},
        {"Image", "Image > Duplicate", "", ""},
        {"Image", "Image > Image Size", "Ctrl+Alt+I", ""},
        {"Image", "Image > Canvas Size", "Ctrl+Alt+C", ""},
        {"Image", "Image > Image Rotation > 90° Clockwise", "", ""},
        {"Image", "Image > Image Rotation > 90° Counter Clockwise", "", ""},
        {"Image", "Image > Image Rotation > 180°", "", ""},
        {"Image", "Image > Image Rotation > Arbitrary", "", ""},
        {"Image", "Image > Image Rotation > Flip Canvas Horizontal", "", ""},
        {"Image", "Image > Image Rotation > Flip Canvas Vertical", "", ""},
        {"Image", "Image > Crop to Selection", "", ""},
        {"Image", "Image > Trim Transparent Edges", "", ""},
        {"Layer", "Layer > New Layer", "Ctrl+Shift+N", ""},
        {"Layer", "Layer > Duplicate Layer", "", ""},
        {"Layer", "Layer > Layer via Copy", "Ctrl+J", ""},
        {"Layer", "Layer > Layer via Cut", "Ctrl+Shift+J", ""},
        {"Layer", "Layer > Delete Layer", "", ""},
        {"Layer", "Layer > Rename Layer", "F2", ""},
        {"Layer", "Layer > New Group", "Ctrl+G", ""},
        {"Layer", "Layer > New Artboard", "", ""},
        {"Layer", "Layer > Artboard from Layers", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Brightness/Contrast", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Levels", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Curves", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Exposure", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Vibrance", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Hue/Saturation", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Color Balance", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Temperature/Tint", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Black & White", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Photo Filter", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Channel Mixer", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Color Lookup", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Selective Color", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Gradient Map", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Invert", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Posterize", "", ""},
        {"Layer", "Layer > New Adjustment Layer > Threshold", "", ""},
        {"Layer", "Layer > Layer Style", "", ""},
        {"Layer", "Layer > Blending Options", "", ""},
        {"Layer", "Layer > Clear Layer Style", "", ""},
        {"Layer", "Layer > Layer Mask > Reveal All", "", ""},
        {"Layer", "Layer > Layer Mask > Hide All", "", ""},
        {"Layer", "Layer > Layer Mask > From Selection", "", ""},
        {"Layer", "Layer > Layer Mask > Disable Layer Mask", "", "toggleMaskEnabled:"},
        {"Layer", "Layer > Layer Mask > Apply", "", ""},
        {"Layer", "Layer > Layer Mask > Delete", "", ""},
        {"Layer", "Layer > Create Clipping Mask", "Ctrl+Alt+G", "toggleClip:"},
        {"Layer", "Layer > Rasterize", "", ""},
        {"Layer", "Layer > Smart Objects > Convert to Smart Object", "", ""},
        {"Layer", "Layer > Smart Objects > Rasterize", "", ""},
        {"Layer", "Layer > Remove Background", "", ""},
        {"Layer", "Layer > Align > Left Edges", "", ""},
        {"Layer", "Layer > Align > Centres Across", "", ""},
        {"Layer", "Layer > Align > Right Edges", "", ""},
        {"Layer", "Layer > Align > Top Edges", "", ""},
        {"Layer", "Layer > Align > Middles", "", ""},
        {"Layer", "Layer > Align > Bottom Edges", "", ""},
        {"Layer", "Layer > Align > Spread Evenly Across", "", ""},
        {"Layer", "Layer > Align > Spread Evenly Down", "", ""},
        {"Layer", "Layer > Arrange > Bring to Front", "Ctrl+Shift+]", ""},
        {"Layer", "Layer > Arrange > Bring Forward", "Ctrl+]", ""},
        {"Layer", "Layer > Arrange > Send Backward", "Ctrl+[", ""},
        {"Layer", "Layer > Arrange > Send to Back", "Ctrl+Shift+[", ""},
        {"Layer", "Layer > Link Layers", "", ""},
        {"Layer", "Layer > Unlink Layers", "", ""},
        {"Layer", "Layer > Select Linked Layers", "", ""},
        {"Layer", "Layer > Merge Down", "Ctrl+E", "mergeDown:"},
        {"Layer", "Layer > Merge Visible", "Ctrl+Shift+E", ""},
        {"Layer", "Layer > Flatten Image", "", ""},
        {"Select", "Select > All", "Ctrl+A", ""},
        {"Select", "Select > Deselect", "Ctrl+D", ""},
        {"Select", "Select > Reselect", "Ctrl+Shift+D", ""},
        {"Select", "Select > Inverse", "Ctrl+Shift+I", ""},
        {"Select", "Select > Color Range", "", ""},
        {"Select", "Select > Subject", "", ""},
        {"Select", "Select > Sky", "", ""},
        {"Select", "Select > Focus Area", "", ""},
        {"Select", "Select > Grow", "", ""},
        {"Select", "Select > Similar", "", ""},
        {"Select", "Select > Transform Selection", "", ""},
        {"Select", "Select > Quick Mask", "", ""},
        {"Select", "Select > Refine Edge", "Ctrl+Alt+R", ""},
        {"Select", "Select > Layer's Pixels", "", ""},
        {"Select", "Select > Modify > Feather", "Shift+F6", ""},
        {"Select", "Select > Modify > Expand", "", ""},
        {"Select", "Select > Modify > Contract", "", ""},
        {"Select", "Select > Modify > Border", "", ""},
        {"Select", "Select > Modify > Smooth", "", ""},
        {"Select", "Select > Load Selection", "", ""},
        {"Select", "Select > Save Selection", "", ""},
        {"Filter", "Filter > Last Filter", "Ctrl+Alt+F", "lastFilter:"},
        {"Filter", "Filter > Convert for Smart Filters", "", ""},
        {"Filter", "Filter > Camera Raw Filter", "Ctrl+Shift+A", ""},
        {"Filter", "Filter > Liquify", "Ctrl+Shift+X", ""},
        {"Filter", "Filter > Lens Correction", "Ctrl+Shift+R", ""},
        {"Filter", "Filter > Blur > Gaussian Blur", "", ""},
        {"Filter", "Filter > Blur > Box Blur", "", ""},
        {"Filter", "Filter > Blur > Motion Blur", "", ""},
        {"Filter", "Filter > Blur > Radial Blur", "", ""},
        {"Filter", "Filter > Blur > Surface Blur", "", ""},
        {"Filter", "Filter > Blur > Lens Blur", "", ""},
        {"Filter", "Filter > Blur > Average", "", ""},
        {"Filter", "Filter > Sharpen > Sharpen", "", ""},
        {"Filter", "Filter > Sharpen > Sharpen More", "", ""},
        {"Filter", "Filter > Sharpen > Unsharp Mask", "", ""},
        {"Filter", "Filter > Sharpen > Smart Sharpen", "", ""},
        {"Filter", "Filter > Noise > Add Noise", "", ""},
        {"Filter", "Filter > Noise > Despeckle", "", ""},
        {"Filter", "Filter > Noise > Dust & Scratches", "", ""},
        {"Filter", "Filter > Noise > Median", "", ""},
        {"Filter", "Filter > Noise > Reduce Noise", "", ""},
        {"Filter", "Filter > Pixelate > Mosaic", "", ""},
        {"Filter", "Filter > Pixelate > Crystallize", "", ""},
        {"Filter", "Filter > Pixelate > Pointillize", "", ""},
        {"Filter", "Filter > Pixelate > Color Halftone", "", ""},
        {"Filter", "Filter > Pixelate > Fragment", "", ""},
        {"Filter", "Filter > Distort > Twirl", "", ""},
        {"Filter", "Filter > Distort > Pinch", "", ""},
        {"Filter", "Filter > Distort > Spherize", "", ""},
        {"Filter", "Filter > Distort > Wave", "", ""},
        {"Filter", "Filter > Distort > Ripple", "", ""},
        {"Filter", "Filter > Distort > ZigZag", "", ""},
        {"Filter", "Filter > Distort > Polar Coordinates", "", ""},
        {"Filter", "Filter > Stylize > Emboss", "", ""},
        {"Filter", "Filter > Stylize > Find Edges", "", ""},
        {"Filter", "Filter > Stylize > Glowing Edges", "", ""},
        {"Filter", "Filter > Stylize > Solarize", "", ""},
        {"Filter", "Filter > Stylize > Oil Paint", "", ""},
        {"Filter", "Filter > Stylize > Diffuse", "", ""},
        {"Filter", "Filter > Stylize > Wind", "", ""},
        {"Filter", "Filter > Render > Clouds", "", ""},
        {"Filter", "Filter > Render > Difference Clouds", "", ""},
        {"Filter", "Filter > Render > Lens Flare", "", ""},
        {"Filter", "Filter > Render > Vignette", "", ""},
        {"Filter", "Filter > Other > High Pass", "", ""},
        {"Filter", "Filter > Other > Offset", "", ""},
        {"Filter", "Filter > Other > Maximum", "", ""},
        {"Filter", "Filter > Other > Minimum", "", ""},
        {"View", "View > Zoom In", "Ctrl+=", ""},
        {"View", "View > Zoom Out", "Ctrl+-", ""},
        {"View", "View > Fit on Screen", "Ctrl+0", ""},
        {"View", "View > 100%", "Ctrl+1", ""},
        {"View", "View > 200%", "", ""},
        {"View", "View > Rotate View > Reset View", "", ""},
        {"View", "View > Rotate View > 15° Clockwise", "", ""},
        {"View", "View > Rotate View > 15° Counter Clockwise", "", ""},
        {"View", "View > Rotate View > 90° Clockwise", "", ""},
        {"View", "View > Rotate View > 90° Counter Clockwise", "", ""},
        {"View", "View > Rotate View > 180°", "", ""},
        {"View", "View > Show Selection Edges", "Ctrl+H", ""},
        {"View", "View > Rulers", "Ctrl+R", ""},
        {"View", "View > Grid", "Ctrl+'", ""},
        {"View", "View > Guides", "Ctrl+;", ""},
        {"View", "View > Snap", "Ctrl+Shift+;", ""},
        {"View", "View > Lock Guides", "Ctrl+Alt+;", ""},
        {"View", "View > New Guide", "", ""},
        {"View", "View > Clear Guides", "", ""},
        {"Window", "Window > Workspace", "*", ""},
        {"Window", "Window > Actions", "Alt+F9", ""},
        {"Window", "Window > Brush Settings", "F5", ""},
        {"Window", "Window > Channels", "", ""},
        {"Window", "Window > Color", "F6", ""},
        {"Window", "Window > Histogram", "", ""},
        {"Window", "Window > History", "", ""},
        {"Window", "Window > Info", "F8", ""},
        {"Window", "Window > Layers", "F7", ""},
        {"Window", "Window > Navigator", "", ""},
        {"Window", "Window > Paths", "", ""},
        {"Window", "Window > Swatches", "", ""},
        {"Window", "Window > Timeline", "", ""},
        {"Help", "Help > Keyboard Shortcuts", "Ctrl+/", ""},
        {"Help", "Help > Visit " + host, "", ""},
        {app, "Help > About " + app, "", ""},
        {app, "Edit > Settings", "Ctrl+,", ""},
        {app, "File > Quit", "Ctrl+Q", ""},
        };
    }();
    return rows;
}

// Turns "File > Export > Export As" into three titles. A path without a separator gives one part,
// and an empty path gives one empty part, so the result is never empty; parityMenuSweep depends on
// that when it takes the size minus one.
std::vector<std::string> parityParts(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        // The spaces belong to the separator, so a bare > inside a title would not split it.
        const size_t next = path.find(" > ", at);
        // In "File > New" the separator is found at 4, which gives "File"; the next search starts
        // at 7, finds nothing, and the rest, "New", is the last part.
        parts.push_back(path.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return parts;
        // Three is the length of " > ". After a separator at the very end the start equals the
        // string's length, which substr accepts and answers with an empty part.
        at = next + 3;
    }
}

// The count must not be larger than the number of parts. Called with one less than all of them, it
// gives the parent: "File > Export > Export As" becomes "File > Export", and a single title
// becomes an empty string.
std::string parityJoin(const std::vector<std::string>& parts, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; ++i) path += (i ? " > " : "") + parts[i];
    return path;
}

} // namespace

// Goes down one menu level per title. Every title but the last must match an item that has a
// submenu; the last may also be found by its action. The index returned counts all entries of that
// menu, separators included, which is enough for comparing the order of siblings.
FoundItem findMenuItem(QMenuBar* bar, const std::string& path, const std::string& action) {
    // An empty result, with no item in it, is the answer for everything that is not found, so
    // callers test the item before using it.
    if (!bar) return {};
    const std::vector<std::string> parts = parityParts(path);
    // Holds the entries of the level being searched; it starts with the bar's menus and is
    // replaced by a submenu's entries after each match.
    QList<QAction*> items = bar->actions();
    for (size_t i = 0; i < parts.size(); ++i) {
        int match = -1;
        // Stops at the first match, so of two entries with the same title the upper one counts.
        // Separators are passed over but still take up a number. The menu's text is reduced before
        // it is compared, so the table must spell titles the way shortcutName returns them.
        for (int k = 0; k < int(items.size()) && match < 0; ++k)
            if (!items[k]->isSeparator() &&
                MenuSpec::shortcutName(MenuBarBuilder::plainText(items[k]->text()).toStdString()) == parts[i])
                match = k;
        const bool last = i + 1 == parts.size();
        // The title is tried first, and the action helps when the title has changed: Merge Down,
        // for example, reads Merge Layers while several layers are picked. This applies to the
        // last title alone, so the menus above it must match by name.
        if (match < 0 && last && !action.empty())
            for (int k = 0; k < int(items.size()); ++k)
                if (MenuBarBuilder::info(items[k]).action == action) return {items[k], k};
        if (match < 0) return {};
        if (last) return {items[match], match};
        // The path goes on but this entry opens no submenu, so there is nothing further down to
        // search.
        if (!items[match]->menu()) return {};
        items = items[match]->menu()->actions();
    }
    return {};
}

namespace {

// The key the menu gave the item, not the user's change of it.
std::string parityOwnKey(const QAction* item) {
    // Items carry their path as a property, which is the key into the shortcut table. An item
    // without the property gives an empty string here and falls through to the last line.
    const QString path = item->property("path").toString();
    // When the table has an entry, its own key decides, even if the item shows another one now. An
    // entry without an own key gives an empty text, which matches an empty key in the parity
    // table.
    if (!path.isEmpty())
        if (auto entry = Shortcuts::table.find(path.toStdString()); entry != Shortcuts::table.end())
            return entry->second.own ? entry->second.own->shown() : std::string();
    // For items the shortcut table does not know, the key set on the action itself is used.
    return keyTextOf(item);
}

// Joins a list for the report: "a" and "b" with the gap ", " give "a, b". An empty list gives the
// words in none, so a group without problems still reads as a sentence.
std::string parityJoined(const std::vector<std::string>& parts, const std::string& gap, const std::string& none) {
    if (parts.empty()) return none;
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? gap : "") + parts[i];
    return text;
}

// Handed to withMenuBar, which calls it with the bar to test. It walks the table once for each
// group, so rows of one group need not stand together.
void parityMenuSweep(QMenuBar* bar) {
    if (!bar) {
        // Without a bar one failed check says so; going on would list every row as missing.
        check(false, "the menu bar is there");
        return;
    }
    std::vector<std::string> groups;
    // Collects the groups in the order they first appear in the table, which is also the order of
    // the reports. The search through the few names already found keeps each one single.
    for (const ParityRow& row : parityTable())
        if (std::find(groups.begin(), groups.end(), row.group) == groups.end()) groups.push_back(row.group);
    for (const std::string& group : groups) {
        // Kept apart because a row can have both a wrong key and a wrong place. A missing row goes
        // into the first list alone.
        std::vector<std::string> missing, keys, disorder;
        // The last place seen under each parent path, so siblings are compared with siblings.
        // After Save As, the first item of the Export submenu has a small index, but its parent is
        // "File > Export", so it does not count as out of order.
        std::map<std::string, int> lastIndex;
        int64_t n = 0;
        for (const ParityRow& row : parityTable()) {
            if (row.group != group) continue;
            // Counts missing rows too, so the number in the report is the size of the group in the
            // table.
            ++n;
            const FoundItem found = findMenuItem(bar, row.path, row.action);
            QAction* item = found.item;
            if (!item) {
                missing.push_back(row.path);
                // There is no key or place to compare. The parent's last index stays as it was, so
                // the next sibling is measured against the last one that was found.
                continue;
            }
            const std::string own = parityOwnKey(item);
            // The texts must be equal to the letter, and two empty ones are equal. If Close All
            // had the key Ctrl+Alt+W, the report would read "File > Close All: Ctrl+Alt+W, not
            // none".
            if (row.key != "*" && own != row.key)
                keys.push_back(row.path + ": " + (own.empty() ? "none" : own) + ", not " +
                               (row.key.empty() ? "none" : row.key));
            const std::vector<std::string> parts = parityParts(row.path);
            // Taken from the table's path rather than from the live titles, so all siblings share
            // one map entry even when a title has changed.
            const std::string parent = parityJoin(parts, parts.size() - 1);
            const int index = found.index;
            // The first row of a parent has nothing to compare with and passes. Later ones fail on
            // a smaller index: places 0, 1, 4, 3 report the row at 3.
            if (auto seen = lastIndex.find(parent); seen != lastIndex.end() && index < seen->second)
                disorder.push_back(row.path);
            // Stored even for a row just reported, so one misplaced item does not drag the rest
            // along: with places 2, 9, 3, 4 the row at 3 is reported, and 4 passes because it is
            // compared with 3.
            lastIndex[parent] = index;
        }
        const bool ok = missing.empty() && keys.empty() && disorder.empty();
        // One check covers the whole group, so its text names every row at fault; a single run
        // shows all that has to be changed.
        check(ok, group + ": every command of the table is in the menus with its key, in the table's order (" +
                      std::to_string(n) + " commands; missing: " + parityJoined(missing, ", ", "none") +
                      "; keys: " + parityJoined(keys, "; ", "as the table's") + "; out of order: " +
                      parityJoined(disorder, ", ", "none") + ")");
    }

    // With an empty action the item is found by its title or not at all.
    QAction* closeAll = findMenuItem(bar, "File > Close All", {}).item;
    // This path ends at a submenu, so the item returned is the entry that opens it, and its menu
    // holds the adjustments.
    QAction* adjustments = findMenuItem(bar, "Layer > New Adjustment Layer", {}).item;
    std::vector<std::string> titles;
    // The titles keep any trailing dots here: shortcutName is not applied as it is in
    // findMenuItem, because the dots are what the test below looks for. A missing submenu leaves
    // the list empty.
    if (adjustments && adjustments->menu())
        for (const QAction* item : adjustments->menu()->actions())
            if (!item->isSeparator()) titles.push_back(MenuBarBuilder::plainText(item->text()).toStdString());
    bool plain = true;
    // The ellipsis is one character but three bytes in UTF-8, hence the comparison of the last
    // three bytes and the size test before it. An empty list passes this loop and is caught by the
    // count below.
    for (const std::string& title : titles)
        if (title == "Desaturate" || (title.size() >= 3 && title.compare(title.size() - 3, 3, "\u2026") == 0))
            plain = false;
    // The item is tested before its action is read. Seventeen is the number of rows under New
    // Adjustment Layer in the table, so a new kind of adjustment layer changes both. The exact
    // count also catches an extra entry, which the sweep by rows does not.
    const bool ok = closeAll && MenuBarBuilder::info(closeAll).action == Cmd::closeAllPictures.action && plain &&
                    titles.size() == 17;
    // The smaller of 3 and the size keeps the end of the range inside the list: with two titles
    // both are taken, with none the result is empty.
    std::vector<std::string> firstThree(titles.begin(), titles.begin() + std::ptrdiff_t(std::min<size_t>(3, titles.size())));
    check(ok, "the menus as the table's: File > Close All closes the pictures; New Adjustment Layer has the table's "
              "17, without Desaturate and without dots (" +
                  std::to_string(titles.size()) + ": " + parityJoined(firstThree, ", ", "") + " \u2026)");
}

} // namespace

// The menu sweep comes first and its result does not stop the rest. The window checks decide
// whether the last stage runs: when they return false, the function ends there.
void parity180(CheckDriver& driver) {
    section("The final parity sweep: menus, toolbox, options and the last gaps (1.78, " + VintorFile::appName +
            " 1.80)");
    withMenuBar(driver, parityMenuSweep);
    if (!parityWindowChecks(driver)) return;
    parityLastGaps(driver);
}

} // namespace vintor::SelfTest
