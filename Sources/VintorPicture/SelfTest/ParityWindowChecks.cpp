// The parity sweep on one picture window: the toolbox's slots, a slot's
// right-click menu and its columns in a short and a tall window; commands run
// from the menus (View > 200%, the Transform submenu, Last Filter's title,
// Show Selection Edges, Rename Layer) and the Layers panel's right-click menu;
// then the options bar: the Zoom and Hand tools' buttons, the Move tool's
// Transform… with the Free Transform bar, one tool of each toning and focus
// group, Smooth edges, and a bar too wide for its window sliding.

#include "VintorPicture/SelfTest/ParityChecks.hpp"

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/LayerRowMenu.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"
#include "VintorPicture/SelfTest/MenuChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/Vintorcraft151Check.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QImage>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace vintor::SelfTest {

bool parityRun(const CheckWindow& window, const std::string& path) {
    QAction* item = findMenuItem(mainMenuBar(QtCheckDriver::widgets(window).window), path, {}).item;
    // A path that leads to no item stops here with false, so no null item is handed on to be run.
    return item && QtCheckDriver::performMenuItem(window, item);
}

namespace Parity {

Slot slot(const std::string& tools, const std::string& letters) {
    Slot made;
    std::string part;
    // Runs one step past the end, so the last word is closed off as a blank would close it. In
    // "move" it is the step at i = 4 that adds the word.
    for (size_t i = 0; i <= tools.size(); ++i) {
        if (i == tools.size() || tools[i] == ' ') {
            if (!part.empty()) made.ids.push_back(part);
            part.clear();
        } else {
            part += tools[i];
        }
    }
    // The word being built is empty here, because the first loop cleared it in its last step.
    for (size_t i = 0; i <= letters.size(); ++i) {
        if (i == letters.size() || letters[i] == ' ') {
            // Empty parts count here, unlike for the ids: an empty string gives one empty letter,
            // and "H R" gives H and R.
            made.letters.push_back(part);
            part.clear();
        } else {
            part += letters[i];
        }
    }
    // Makes the letters as many as the ids when one was given: "marquee ellipse" with "M" becomes
    // M and M, and "blur sharpen smudge" with an empty string becomes three empty letters. "H R"
    // has two already and is left as it is.
    if (made.letters.size() == 1) made.letters.assign(made.ids.size(), made.letters.front());
    return made;
}

} // namespace Parity

namespace {

const char* parityTruth(bool v) { return v ? "true" : "false"; }

// The gap goes in front of a word once there is text before it, so empty words at the start leave
// no gap, while later ones do: "a", an empty word and "b" joined by ", " give "a, , b".
std::string parityList(const std::vector<std::string>& words, const std::string& gap) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : gap) + word;
    return text;
}

// The first words that are not empty, at most count of them.
std::vector<std::string> parityFirstWords(const std::vector<std::string>& words, size_t count) {
    std::vector<std::string> kept;
    for (const std::string& word : words)
        if (!word.empty() && kept.size() < count) kept.push_back(word);
    return kept;
}

// Cuts toward zero and does not round, so 2.9 reads 2. For the check lines' text, not for
// comparing.
std::string parityWhole(double v) { return std::to_string(int64_t(std::trunc(v))); }

// Built at the first call and shared after that. The order matters: the toolbox is compared with
// this table slot by slot, and within a slot tool by tool.
const std::vector<Parity::Slot>& parityToolbox() {
    static const std::vector<Parity::Slot> slots = {
        Parity::slot("move", "V"),
        Parity::slot("marquee ellipse", "M"),
        Parity::slot("lasso polylasso", "L"),
        Parity::slot("objectselect quickselect wand", "W"),
        Parity::slot("crop perspcrop", "C"),
        Parity::slot("frame", "K"),
        Parity::slot("eyedropper ruler", "I"),
        Parity::slot("spotheal heal patch camove redeye", "J"),
        Parity::slot("brush pencil colorreplace mixer", "B"),
        Parity::slot("stamp patternstamp", "S"),
        Parity::slot("historybrush", "Y"),
        Parity::slot("eraser bgeraser magiceraser", "E"),
        Parity::slot("gradient bucket", "G"),
        Parity::slot("blur sharpen smudge", ""),
        Parity::slot("dodge burn sponge", "O"),
        Parity::slot("pen curvaturepen", "P"),
        Parity::slot("text", "T"),
        Parity::slot("pathselect directselect", "A"),
        Parity::slot("shape", "U"),
        Parity::slot("hand rotateview", "H R"),
        Parity::slot("zoom", "Z"),
    };
    return slots;
}

// Compared as a whole with the opened menu, so a changed order or wording fails as much as a
// missing item. The dots are the single ellipsis character; three full stops would not match.
const std::vector<std::string>& parityRowMenu() {
    static const std::vector<std::string> titles = {
        "Duplicate Layer", "Delete Layer",   "Rename\u2026",         "Layer Style\u2026",
        "Clear Layer Style", "Add Mask",      "Delete Mask",          "Enable / Disable Mask",
        "Create / Release Clipping Mask",     "Select Pixels",        "Remove Background",
        "Rasterize",         "Merge Down",    "Flatten Image"};
    return titles;
}

// A right mouse press at a point of the view, as the desktop hands it over:
// to the deepest widget there, passed up to the parents that do not take it.
void parityRightClick(QWidget* view, const QPoint& at) {
    // Where no child lies under the point, the view itself is the target.
    QWidget* target = view->childAt(at);
    if (!target) target = view;
    // The event carries its place in the target's own coordinates and on the screen, so the point
    // is translated from the view before the event is made.
    const QPoint local = target->mapFrom(view, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local), Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// An item's title as the user reads it: the key shown after a tab is no part of it.
std::string parityTitle(const QAction* item) { return menusPlain(item->text().section('\t', 0, 0)); }

// The menu's item titles, separators left out.
std::vector<std::string> parityTitles(const QMenu* menu) {
    std::vector<std::string> titles;
    if (menu)
        for (const QAction* item : menu->actions())
            if (!item->isSeparator()) titles.push_back(parityTitle(item));
    return titles;
}

// Dismissed as a click elsewhere dismisses it.
void parityCloseMenu(QMenu* menu) {
    if (!menu) return;
    menu->close();
    waitUntilHidden(5, menu);
}

// The canvas drawn afresh, as a picture.
QImage parityRender(CanvasView* canvas) {
    if (!canvas) return {};
    // Grabbing paints the widget anew into a picture, so other windows lying over it do not show.
    // Without a canvas the image is null, which the caller tests for.
    return canvas->grab().toImage();
}

// The layout may post further events. They are delivered here, so positions read afterwards are
// the final ones.
void parityLayOut(const CheckWindow& window) {
    QtCheckDriver::layOut(window);
    deliverPosted();
}

// The window resized to the size, its views laid out for it.
void parityResize(const CheckWindow& window, const QSize& size) {
    PictureWindow* shown = QtCheckDriver::widgets(window).window;
    if (!shown) return;
    shown->resize(size);
    // The desktop may apply the size late, or give another one. The wait is bounded, and the views
    // are then laid out for whatever size the window has.
    wait(5, [shown, size] { return shown->size() == size; });
    parityLayOut(window);
}

// The distinct left edges of the slot buttons. Buttons in one column share an edge and count once,
// so the set's size is the number of columns.
std::set<int> paritySlotColumns(const ToolboxView& toolbox) {
    std::set<int> xs;
    for (size_t i = 0; i < toolbox.toolSlots().size(); ++i)
        if (const ToolSlotButton* button = toolbox.slotButton(i)) xs.insert(button->geometry().x());
    return xs;
}

// Stage 2

void paritySlotMenu(PictureWindowModel& c, ToolboxView* toolbox) {
    // The Move tool is made current first, so the Brush slot is clicked while another tool is in
    // use.
    if (c.moveTool) c.selectTool(c.moveTool.get());
    std::vector<std::string> names;
    std::optional<size_t> brushSlot;
    if (toolbox)
        for (size_t i = 0; i < toolbox->toolSlots().size() && !brushSlot; ++i)
            for (const ToolPtr& tool : toolbox->toolSlots()[i])
                if (tool && tool == c.brushTool) brushSlot = i;
    if (brushSlot)
        if (ToolSlotButton* button = toolbox->slotButton(*brushSlot)) {
            parityRightClick(toolbox, button->geometry().center());
            QMenu* menu = toolbox->openMenu();
            // What follows a run of three blanks is cut off: "Brush   B" gives "Brush". A title
            // without such a run is kept whole, since the cut then reaches to its end.
            for (const std::string& title : parityTitles(menu)) names.push_back(title.substr(0, title.find("   ")));
            parityCloseMenu(menu);
        }
    const std::vector<std::string> expected = {"Brush", "Pencil", "Color Replacement", "Mixer Brush"};
    check(names == expected, "a right-click on a toolbox slot lists its tools, as " + VintorFile::appName + "'s (" +
                                 parityList(names, ", ") + ")");
}

// Measures the toolbox in a window 620 high and in one 1000 high, then gives the window its
// earlier place and size back and checks that the width follows.
void parityColumns(const CheckWindow& window, PictureWindowModel& c) {
    const WindowWidgets v = QtCheckDriver::widgets(window);
    ToolboxView* toolbox = v.toolbox;
    if (!toolbox || !v.window) {
        check(false, "the toolbox: two even columns in a short window (there is no toolbox)");
        return;
    }
    const QRect kept = v.window->geometry();

    parityResize(window, QSize(1200, 620));
    const int shortWidth = toolbox->width();
    const std::set<int> shortColumns = paritySlotColumns(*toolbox);
    int inFirst = 0;
    bool inSight = true;
    const QRect bounds = toolbox->rect();
    for (size_t i = 0; i < toolbox->toolSlots().size(); ++i)
        if (const ToolSlotButton* button = toolbox->slotButton(i)) {
            // A left edge below 20 marks the first column. Two even columns for 21 slots means 11
            // there and 10 in the second.
            if (button->geometry().x() < 20) ++inFirst;
            inSight = inSight && bounds.contains(button->geometry());
        }
    // The quick mask button and the colour well are no slots, so the loop above does not reach
    // them; they have to be in sight too.
    inSight = inSight && bounds.contains(toolbox->quickMaskButton()->geometry()) &&
              bounds.contains(toolbox->backWell()->geometry());
    shot(v.window, "80a toolbox in two columns");

    parityResize(window, QSize(1200, 1000));
    // One id per slot, an empty one where a slot has no tool, so the list keeps a place for each
    // slot of the toolbox.
    std::vector<std::string> firstIds;
    for (const std::vector<ToolPtr>& slot : toolbox->toolSlots())
        firstIds.push_back(slot.empty() || !slot.front() ? std::string() : slot.front()->id);
    // One column is not taken for granted here, since the desktop may give less than the height
    // asked for. The columns shown must match what the toolbox's own calculation says for the
    // height it got.
    const int64_t placed = ToolboxView::places(firstIds, toolbox->height()).columns;
    const int64_t tall = int64_t(paritySlotColumns(*toolbox).size());
    // This value passes the test for more than 3, so a toolbox still in two columns is not failed
    // for a space that is measured in one column.
    double space = 9;
    if (tall == 1) {
        // The Eyedropper's slot is looked up by its first tool. The button just above it is the
        // other side of the space measured.
        const ToolPtr eyedropper = c.toolByField(Tools::eyedropper);
        size_t at = 1;
        for (size_t i = 0; i < toolbox->toolSlots().size(); ++i)
            if (!toolbox->toolSlots()[i].empty() && toolbox->toolSlots()[i].front() == eyedropper) {
                at = i;
                break;
            }
        const ToolSlotButton* below = toolbox->slotButton(at);
        const ToolSlotButton* above = at >= 1 ? toolbox->slotButton(at - 1) : nullptr;
        // The bottom edge of a QRect is its last row inside, hence the + 1. A button from 100 and
        // 30 high has its bottom at 129; the next one at 134 leaves a space of 134 - 130 = 4.
        if (at >= 1 && below && above) space = below->geometry().top() - (above->geometry().bottom() + 1);
    }

    // The later stages use this same window, so its size and place are put back before going on.
    v.window->setGeometry(kept);
    wait(5, [&v, kept] { return v.window->geometry() == kept; });
    parityLayOut(window);
    const int restored = toolbox->width();
    // The toolbox is 70 wide in two columns and 40 in one. Which applies depends on the window's
    // first height, so the toolbox is asked.
    const bool restoredRight = restored == (toolbox->columns(toolbox->height()) == 2 ? 70 : 40);

    check(shortWidth == 70 && inSight && shortColumns.size() == 2 && inFirst == 11 && tall == placed &&
              restoredRight && space > 3,
          "the toolbox: two even columns in a short window (" + VintorFile::appName +
              "'s BalanceToolRail), everything in sight; one when it fits, with a little space above the sections "
              "(short: " + std::to_string(shortWidth) + " wide, " + std::to_string(shortColumns.size()) +
              " columns, " + std::to_string(inFirst) + " in the first, in sight " + parityTruth(inSight) +
              "; tall: " + std::to_string(tall) + " column(s) for " + std::to_string(placed) +
              ", space above the Eyedropper " + parityWhole(space) + ")");
}

void parityViewTransformFilter(CheckDriver& driver, const CheckWindow& window, PictureWindowModel& c) {
    CanvasView* canvas = QtCheckDriver::widgets(window).canvas;
    // Set to 1 first, so the 2 read below can come from the menu command and not from a zoom the
    // window already had.
    if (canvas) canvas->setZoom(1);
    parityRun(window, "View > 200%");
    const double zoom = canvas ? canvas->zoom() : 0;
    QtCheckDriver::run(window, Cmd::zoomToFit);

    std::vector<int64_t> modes;
    TransformTool* transform = c.transformTool.get();
    // The paths are in the order of the modes expected, 1, 2 and 3. A command that began nothing
    // adds -1, so the check line shows which one failed, as in "1 -1 3".
    for (const char* path : {"Edit > Transform > Distort", "Edit > Transform > Perspective", "Edit > Transform > Warp"}) {
        parityRun(window, path);
        const bool running = transform && c.tool == transform && transform->active;
        modes.push_back(running ? transform->mode : -1);
        // Each transform is taken back and ended before the next path is run, so every command has
        // to begin one itself.
        if (transform && transform->active) {
            c.revertHistory();
            transform->end();
        }
        runPosted();
    }
    const bool backToTool = c.tool != transform;

    const FilterKindPtr keptFilter = c.lastFilterKind;
    // The last filter is set just for as long as the menu item's title is asked for, then put
    // back. Nothing is filtered: validating the item is enough to get its name.
    c.lastFilterKind = Filters::get("gaussian");
    const std::string title = driver.validate(window, std::string(Cmd::lastFilter.action), 0).value_or("");
    c.lastFilterKind = keptFilter;

    std::vector<std::string> modeTexts;
    for (int64_t mode : modes) modeTexts.push_back(std::to_string(mode));
    check(std::abs(zoom - 2) < 1e-9 && modes == std::vector<int64_t>{1, 2, 3} && backToTool && title == "Gaussian Blur",
          "View > 200%; Edit > Transform > Distort, Perspective and Warp begin Free Transform in that mode; Last "
          "Filter is named by the filter, as " + VintorFile::appName + "'s (zoom " + Vintorcraft151::doubleText(zoom) +
              ", modes " + parityList(modeTexts, " ") + ", back to the tool " + parityTruth(backToTool) + ", \"" +
              title + "\")");
}

// Whether the item shows its tick once its menu has validated it, as when it opens.
bool parityTicked(const CheckWindow& window, QMenu* menu, QAction* item) {
    PictureWindow* shown = QtCheckDriver::widgets(window).window;
    if (!menu || !item || !shown) return false;
    // The tick is brought up to date when the menu is about to show, so it is read between the two
    // calls. The second pairs with the first, as for a menu really opened and closed.
    Commands::aboutToShow(menu, shown);
    const bool ticked = item->isChecked();
    Commands::aboutToHide(menu);
    return ticked;
}

void paritySelectionEdges(const CheckWindow& window, PictureWindowModel& c) {
    const WindowWidgets v = QtCheckDriver::widgets(window);
    Document& doc = c.doc();
    // The mask has the picture's own size, 400 by 300. The same rectangle, at 60, 50 and 150 by
    // 120, is looked for again at the end to show that hiding the outline left the selection
    // alone.
    c.setSelection(Select::rect(400, 300, {60, 50, 150, 120}), "Rectangular Marquee");
    QMenuBar* bar = mainMenuBar(v.window);
    QAction* item = findMenuItem(bar, "View > Show Selection Edges", {}).item;
    // The path of the menu alone gives the item that opens it, and through that the menu to
    // validate. Either may be missing, and the tick then reads false.
    QAction* viewItem = findMenuItem(bar, "View", {}).item;
    QMenu* viewMenu = viewItem ? viewItem->menu() : nullptr;
    const std::string key = item ? keyTextOf(item) : std::string();
    const bool keptHidden = CanvasView::hideAnts;
    // Drawn before the command is run, as the picture to compare with once the outline is hidden.
    const QImage before = parityRender(v.canvas);
    const bool ticked = parityTicked(window, viewMenu, item);
    parityRun(window, "View > Show Selection Edges");
    // The item is tested on its own because a missing one also gives false for its tick, which
    // would otherwise pass as unticked.
    const bool unticked = item && !parityTicked(window, viewMenu, item);
    const bool hidden = CanvasView::hideAnts;
    const QImage hidden1 = parityRender(v.canvas);
    // A second drawing with the outline hidden must equal the first. A moving outline still being
    // drawn could make the two differ.
    const QImage hidden2 = parityRender(v.canvas);
    // The command is a switch, so running it a second time has to bring the outline back.
    parityRun(window, "View > Show Selection Edges");
    const bool shownAgain = !CanvasView::hideAnts;
    // Every window shares the setting: the rest of the run draws as before.
    CanvasView::hideAnts = keptHidden;
    const bool kept = doc.selection && doc.selection->bounds() == RectI{60, 50, 150, 120};
    const bool drawnWithout = !hidden1.isNull() && hidden1 == hidden2 && (before.isNull() || hidden1 != before);
    check(ticked && unticked && hidden && shownAgain && drawnWithout && kept,
          "View > Show Selection Edges (" + VintorFile::appName + "'s Ctrl+H, " + (key.empty() ? "no key" : key) +
              " here) hides the selection's outline and shows it again; the selection stays (ticked " +
              parityTruth(ticked) + ", unticked " + parityTruth(unticked) + ", drawn without it " +
              parityTruth(drawnWithout) + ", kept " + parityTruth(kept) + ")");
}

// Layer > Rename Layer answered in its dialog; gives the layer it renamed.
LayerPtr parityRename(const CheckWindow& window, PictureWindowModel& c) {
    // The selection is removed before the rename. That may be a step of its own, and the rename
    // must come after it as the newest step for the title read below to match.
    c.setSelection(nullptr, "Deselect");
    const LayerPtr layer = c.doc().active;
    std::string asked;
    // The answer to the dialog is a shared setting, kept here and put back after the command. Left
    // in place it would answer later dialogs too, and write to a local variable that no longer
    // exists.
    const auto keptPrepare = UIAnswers::prepared<TextDialog::Prepare>();
    UIAnswers::prepared<TextDialog::Prepare>() = [&asked](TextDialog::Form& form) {
        const std::vector<std::string> texts = QtCheckDriver::viewTexts(form.dialog);
        // The first text in the dialog is taken as its title; a dialog without texts leaves this
        // empty and fails the check.
        asked = texts.empty() ? std::string() : texts.front();
        if (form.field) form.field->setText("Renamed");
        // The dialog is shown just long enough to be drawn and pictured, then hidden before it is
        // accepted.
        form.dialog->show();
        waitUntilDrawn(5, form.dialog);
        shot(form.dialog, "80b rename layer");
        form.dialog->hide();
        form.ok();
    };
    // The dialog has to be answered while this call runs, since the answer is taken out again on
    // the next line.
    parityRun(window, "Layer > Rename Layer");
    UIAnswers::prepared<TextDialog::Prepare>() = keptPrepare;
    const std::string now = layer ? layer->name : std::string("none");
    const std::string step = c.doc().history().undoTitle();
    check(asked == "Rename Layer" && layer && now == "Renamed" && step == "Rename Layer",
          "Layer > Rename Layer (F2): " + VintorFile::appName + "'s dialog renames the active layer, one step (asked \"" +
              asked + "\", now \"" + now + "\", step " + step + ")");
    // Handed back even when the check failed, so the Move tool's stage can still work on this
    // layer; null when no layer was active.
    return layer;
}

void parityLayersMenu(const CheckWindow& window, PictureWindowModel& c) {
    LayersPanel* panel = QtCheckDriver::widgets(window).layersPanel;
    Document& doc = c.doc();
    std::vector<std::string> titles;
    bool active = false, duplicated = false;
    // The first layer in the document's list is the bottom one. With the renamed layer active
    // before, the right-click has to change the active layer for the check to mean something.
    const LayerPtr bottom = doc.layers.empty() ? nullptr : doc.layers.front();
    if (panel && bottom) {
        // The rows are built anew, so they match the document's layers before one is looked up.
        panel->reload();
        std::optional<size_t> row;
        // The row is found by its layer, because the panel's rows need not run in the same order
        // as the document's list.
        for (size_t i = 0; i < panel->rows.size() && !row; ++i)
            if (panel->rows[i].layer == bottom) row = i;
        LayerTable* table = panel->table;
        // Scrolled into view first: the click is aimed at a point of the table's viewport, and a
        // row outside it could not be hit.
        if (row && table) table->scrollRowToVisible(int64_t(*row));
        const QWidget* cell = row && table ? table->cellAt(int64_t(*row)) : nullptr;
        if (cell) {
            parityRightClick(table->viewport(), cell->geometry().center());
            QMenu* menu = panel->rowMenu ? panel->rowMenu->menu : nullptr;
            if (menu && menu->isVisible()) {
                titles = parityTitles(menu);
                // Read while the menu is still open and before any command is run, so the
                // right-click alone must have made the layer active.
                active = doc.active == bottom;
                const size_t count = doc.layers.size();
                QAction* duplicate = nullptr;
                for (QAction* item : menu->actions())
                    if (!duplicate && parityTitle(item) == "Duplicate Layer") duplicate = item;
                // The item was looked up while the menu was open; the menu is then closed before
                // the command runs, so no popup is in the way of it.
                parityCloseMenu(menu);
                if (duplicate) duplicate->trigger();
                // Exactly one layer more than before: none added and two added both fail.
                duplicated = doc.layers.size() == count + 1;
            }
        }
    }
    check(active && duplicated && titles == parityRowMenu(),
          "the Layers panel's right-click menu, as " + VintorFile::appName + "'s: the row's layer made active, then " +
              VintorFile::appName + "'s 14 commands, each working (" + std::to_string(titles.size()) +
              " items, active " + parityTruth(active) + ", Duplicate Layer " + parityTruth(duplicated) + ")");
}

// Stage 3

// The first button of the bar whose title, or tip, is the label, clicked.
bool parityPress(OptionsBar* bar, const std::string& label) {
    if (!bar) return false;
    const QString wanted = QString::fromStdString(label);
    for (int i = 0; i < bar->stackRow->count(); ++i) {
        // Spacers in the row have no widget, and the cast gives null for them as for other kinds
        // of control; both are passed over. Hidden buttons are skipped as well, since a user could
        // not click them.
        auto* button = qobject_cast<QAbstractButton*>(bar->stackRow->itemAt(i)->widget());
        if (!button || button->isHidden()) continue;
        // The tip is compared for labels that are not empty. An empty label would otherwise match
        // the first button that simply has no tip.
        if (button->text() == wanted || (!label.empty() && button->toolTip() == wanted)) {
            button->click();
            // Work the click posted is done before returning, so callers can read the result at
            // once.
            deliverPosted();
            return true;
        }
    }
    return false;
}

std::vector<std::string> parityWords(const OptionsBar* bar) {
    return bar ? optionsBarShown(*bar) : std::vector<std::string>();
}

// Presses each button from a zoom that differs from its result, so a button that does nothing
// cannot pass.
void parityZoomHand(const CheckWindow& window, PictureWindowModel& c) {
    const WindowWidgets v = QtCheckDriver::widgets(window);
    CanvasView* canvas = v.canvas;
    OptionsBar* bar = v.optionsBar;
    const ToolPtr zoomTool = c.toolByField(Tools::zoom), handTool = c.toolByField(Tools::hand);
    if (!canvas || !bar || !zoomTool || !handTool) {
        check(false, "the Zoom tool's options: the window has its canvas, options bar, Zoom and Hand tools");
        return;
    }
    c.selectTool(zoomTool.get());
    const std::vector<std::string> zoomWords = parityWords(bar);
    canvas->setZoom(1);
    // Found by its tip, which has to match exactly, the two blanks before the key included. One
    // press from 1 must give 2.
    const bool zoomedIn = parityPress(bar, "Zoom in  (Ctrl+=)");
    const double zoomIn = canvas->zoom();
    const bool fitPressed = parityPress(bar, "Fit Screen");
    const bool fit = canvas->fit();
    // Moved away from 1 after Fit Screen, so the 1 read after the press is the button's own doing.
    canvas->setZoom(3);
    const bool hundredPressed = parityPress(bar, "100%");
    const double hundred = canvas->zoom();

    c.selectTool(handTool.get());
    const std::vector<std::string> handWords = parityWords(bar);
    canvas->setZoom(3);
    // The press stands first, so the fit is read after the click; a missing button makes the whole
    // false without reading it.
    const bool handFit = parityPress(bar, "Fit Screen") && canvas->fit();
    canvas->setZoom(3);
    const bool handHundred = parityPress(bar, "100%") && std::abs(canvas->zoom() - 1) < 1e-9;
    QtCheckDriver::run(window, Cmd::zoomToFit);

    check(zoomedIn && std::abs(zoomIn - 2) < 1e-9 && fitPressed && fit && hundredPressed &&
              std::abs(hundred - 1) < 1e-9 && handFit && handHundred,
          "the Zoom tool's options as " + VintorFile::appName + "'s: zoom in, Fit Screen, 100%; the Hand tool's: Fit "
          "Screen, 100% (Zoom: " + parityList(parityFirstWords(zoomWords, 4), ", ") + "; Hand: " +
              parityList(parityFirstWords(handWords, 3), ", ") + ")");
}

// Begins Free Transform from the Move tool's bar, presses the flips and the turn, switches to
// Distort to see the flips leave the bar, and cancels. Without a remembered layer it works on the
// second one, if there is one.
void parityMoveTransform(const CheckWindow& window, PictureWindowModel& c, const LayerPtr& remembered) {
    OptionsBar* bar = QtCheckDriver::widgets(window).optionsBar;
    Document& doc = c.doc();
    const LayerPtr layer = remembered ? remembered : (doc.layers.size() > 1 ? doc.layers[1] : nullptr);
    if (layer) c.activate(layer);
    if (c.moveTool) c.selectTool(c.moveTool.get());
    TransformTool* transform = c.transformTool.get();
    // The press comes first in the chain; the tool's state tested after it is the state the button
    // left.
    const bool began = parityPress(bar, "Transform\u2026") && transform && c.tool == transform && transform->active;
    // The values before the buttons are pressed, since the test below is on how they change and
    // not on what they are.
    const double hw = transform ? transform->hw : 0, hh = transform ? transform->hh : 0;
    const double angle = transform ? transform->angle : 0;
    // The three presses run in this order, and a button that is missing stops the ones after it.
    const bool pressed = parityPress(bar, "Flip Horizontal") && parityPress(bar, "Flip Vertical") &&
                         parityPress(bar, "Turn 90\u00b0");
    // Each flip reverses a sign, so the old and new values add up to 0: 75 becomes -75. The turn
    // adds a quarter circle, and the angle is in radians, so the difference must be half of pi.
    const bool turned = pressed && transform && std::abs(transform->hw + hw) < 1e-9 &&
                        std::abs(transform->hh + hh) < 1e-9 &&
                        std::abs(transform->angle - angle - std::numbers::pi / 2) < 1e-9;
    bool goneInDistort = false;
    if (transform && bar) {
        transform->setMode(1);
        // The bar is shown again for the same tool after the mode changed, so the words read next
        // belong to the new mode.
        bar->show(c.transformTool);
        const std::vector<std::string> words = parityWords(bar);
        goneInDistort = std::find(words.begin(), words.end(), "Flip Horizontal") == words.end();
        // Cancelled and not applied: the flips and the turn made above have to vanish with it.
        transform->cancel();
    }
    runPosted();
    // Looked up by its id, as the cancel may put another object in the layer's place. Without a
    // remembered layer the id is -1 and the check fails.
    const auto back = as<RasterLayer>(doc.find(remembered ? remembered->id : -1));
    // One pixel is read as the sign that the layer has its first look again.
    const bool putBack = back && back->pixels->get(110, 90) == 0xFF3060C0u;
    check(pressed && began && turned && goneInDistort && putBack,
          "the Move tool's Transform\u2026 begins Free Transform, whose bar has " + VintorFile::appName +
              "'s Flip Horizontal, Flip Vertical and Turn 90\u00b0 while scaling freely; Cancel puts it back (began " +
              parityTruth(began) + ", flipped and turned " + parityTruth(turned) + ", gone in Distort " +
              parityTruth(goneInDistort) + ", put back " + parityTruth(putBack) + ")");
}

// The bar's three-way choice of the tool's group, its second segment clicked:
// whether that made the other tool current, with the brush size set on the first.
bool parityChoose(PictureWindowModel& c, OptionsBar* bar, PaintTool* tool, PaintTool* other, const std::string& label) {
    if (!bar || !tool || !other) return false;
    c.selectTool(tool);
    // A size chosen to be recognised: found on the other tool afterwards, it shows that the brush
    // went along with the choice. The caller puts the sizes back.
    tool->brush.size = 77;
    for (int i = 0; i < bar->stackRow->count(); ++i) {
        // The bar may hold other choices, so the right one is known by having three segments and
        // by the title of its first.
        auto* choice = qobject_cast<ChoiceControl*>(bar->stackRow->itemAt(i)->widget());
        if (!choice || choice->count() != 3 || !choice->segment(0) ||
            choice->segment(0)->text().toStdString() != label)
            continue;
        // Segments count from 0, so this is the second of the three: Burn beside Dodge, Sharpen
        // beside Blur.
        choice->segment(1)->click();
        deliverPosted();
        return c.tool == other && other->brush.size == 77;
    }
    return false;
}

std::vector<std::string> parityToolWords(PictureWindowModel& c, OptionsBar* bar, ToolId id) {
    const ToolPtr tool = c.toolByField(id);
    // A missing tool or bar gives an empty list, in which no word is found.
    if (!tool || !bar) return {};
    c.selectTool(tool.get());
    return parityWords(bar);
}

void parityOneOfEach(const CheckWindow& window, PictureWindowModel& c) {
    OptionsBar* bar = QtCheckDriver::widgets(window).optionsBar;
    const auto dodge = toolOf<PaintTool>(c, Tools::dodge), burn = toolOf<PaintTool>(c, Tools::burn);
    const auto blur = toolOf<PaintTool>(c, Tools::blur), sharpen = toolOf<PaintTool>(c, Tools::sharpen);
    bool burnChosen = false, sharpenChosen = false;
    if (dodge && burn && blur && sharpen) {
        // The second tool of each pair has its whole brush kept, since the choice hands it a brush
        // from the first. Of the first tools just the size is changed, so that is all they need
        // back.
        const BrushSettings burnBrush = burn->brush, sharpenBrush = sharpen->brush;
        const double dodgeSize = dodge->brush.size, blurSize = blur->brush.size;
        burnChosen = parityChoose(c, bar, dodge.get(), burn.get(), "Dodge");
        sharpenChosen = parityChoose(c, bar, blur.get(), sharpen.get(), "Blur");
        // Put back whether or not the choices worked, so the test size does not stay with the
        // tools.
        burn->brush = burnBrush;
        sharpen->brush = sharpenBrush;
        dodge->brush.size = dodgeSize;
        blur->brush.size = blurSize;
    }
    const auto holds = [](const std::vector<std::string>& words, const std::string& word) {
        return std::find(words.begin(), words.end(), word) != words.end();
    };
    const std::vector<std::string> rectangle = parityToolWords(c, bar, Tools::marquee);
    const std::vector<std::string> ellipse = parityToolWords(c, bar, Tools::ellipse);
    const std::vector<std::string> wand = parityToolWords(c, bar, Tools::wand);
    // The value for a missing word is chosen by the caller so that a missing word fails the
    // comparison.
    const auto indexOf = [&wand](const std::string& word, int64_t none) {
        const auto at = std::find(wand.begin(), wand.end(), word);
        return at == wand.end() ? none : int64_t(at - wand.begin());
    };
    // With Smooth edges at 2 and Tolerance at 5, 2 < 5 holds. Without Smooth edges it is 99 < 5,
    // and without Tolerance 2 < -1, both false.
    const bool wandBefore = indexOf("Smooth edges", 99) < indexOf("Tolerance", -1);
    const bool rectangleWithout = !holds(rectangle, "Smooth edges"), ellipseWith = holds(ellipse, "Smooth edges");
    check(burnChosen && sharpenChosen && rectangleWithout && ellipseWith && wandBefore,
          "the bar chooses Dodge, Burn or Sponge and Blur, Sharpen or Smudge, as " + VintorFile::appName +
              "'s one tool of each (the brush going along); Smooth edges as " + VintorFile::appName +
              " has it (Burn " + parityTruth(burnChosen) + ", Sharpen " + parityTruth(sharpenChosen) +
              ", rectangle without it " + parityTruth(rectangleWithout) + ", ellipse with it " +
              parityTruth(ellipseWith) + ", the Wand's before Tolerance " + parityTruth(wandBefore) + ")");
}

// Makes the Brush tool's bar too narrow for its options, then slides it by the arrow, by a scroll
// and back to the start, reading the bar's state after each step.
void paritySlide(const CheckWindow& window, PictureWindowModel& c) {
    OptionsBar* bar = QtCheckDriver::widgets(window).optionsBar;
    if (!bar || !c.brushTool) {
        check(false, "an options bar too wide even folded slides between arrows (no options bar or Brush)");
        return;
    }
    c.selectTool(c.brushTool.get());
    // The bar is narrowed directly and not through the window, and its sliding part is laid out by
    // hand so the arrows fit the new width at once.
    bar->resize(300, bar->height());
    bar->layOutSlide();
    // Kept from the narrow bar, because the layout at the end changes these widths before the
    // check reads them.
    const int stackWidth = bar->stack->width(), clipWidth = bar->clip->width();
    // At the start there is more to the right and nothing to the left. A widget's hidden flag is
    // its own, so this reads the same even if the bar's window is not on screen.
    const bool rightOnly = !bar->slideRight->isHidden() && bar->slideLeft->isHidden() && bar->slid == 0;
    bar->slideRight->click();
    deliverPosted();
    // Sliding moves the stack to the left inside its clip, so its left edge goes below 0, and the
    // left arrow must now be there to lead back.
    const bool byArrow = bar->slid > 0 && bar->stack->x() < 0 && !bar->slideLeft->isHidden();
    shotView(bar, "80c options bar slid");

    // Placed half way, so a scroll in either direction has room to move it: a stack 700 wide in a
    // clip of 260 starts at 220.
    bar->slid = (stackWidth - clipWidth) / 2.0;
    bar->layOutSlide();
    const double before = bar->slid;
    const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
    // A sideways scroll of 40, given both in pixels and as a wheel angle, so the bar may read
    // either. It is sent to the bar itself.
    QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(-40, 0), QPoint(-40, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    const bool byScroll = bar->slid != before;

    // Far more than the bar can slide, so it must stop at 0 and not run past its start.
    bar->slide(-100000);
    const bool back = bar->slid == 0 && bar->slideLeft->isHidden();
    QtCheckDriver::layOut(window);
    deliverPosted();
    // With the window's layout giving the bar its width again, the right arrow may stay just when
    // the options are still wider than their clip.
    const bool arrowsRight =
        bar->slideLeft->isHidden() && (bar->slideRight->isHidden() || bar->stack->width() > bar->clip->width());
    // Shows that the bar really was too narrow; without this, the sliding tests would have nothing
    // to prove.
    const bool tooWide = stackWidth > clipWidth + 0.5;
    check(tooWide && rightOnly && byArrow && byScroll && back && arrowsRight,
          "an options bar too wide even folded slides between arrows at the ends that have more, and by a scroll, "
          "as " + VintorFile::appName + "'s (it was cut at the right) (too wide " + parityTruth(tooWide) +
              ", arrow at the right only " + parityTruth(rightOnly) + ", slid by the arrow " + parityTruth(byArrow) +
              ", by a scroll " + parityTruth(byScroll) + ", back " + parityTruth(back) + ")");
}

} // namespace

namespace Parity {

// Without a toolbox the list of slots is empty, which fails on the count.
void toolboxSlots(const ToolboxView* toolbox) {
    const std::vector<Slot>& expected = parityToolbox();
    const std::vector<std::vector<ToolPtr>> slots = toolbox ? toolbox->toolSlots() : std::vector<std::vector<ToolPtr>>();
    bool ok = slots.size() == expected.size();
    std::vector<std::string> listed;
    for (size_t i = 0; i < slots.size(); ++i) {
        Slot shown;
        for (const ToolPtr& tool : slots[i]) {
            shown.ids.push_back(tool ? tool->id : std::string());
            // A missing tool is shown as an empty id and letter, so the tools after it keep their
            // places in the comparison.
            shown.letters.push_back(tool ? tool->key : std::string());
        }
        // The index is tested before the table is read, since the toolbox may have more slots than
        // expected. The loop goes on after a mismatch, so the list in the check line is complete.
        ok = ok && i < expected.size() && shown.ids == expected[i].ids && shown.letters == expected[i].letters;
        listed.push_back(parityList(shown.ids, " "));
    }
    check(ok, "the toolbox: " + VintorFile::appName + "'s 21 buttons, in its order, each with its tools and their "
              "letters (" + std::to_string(slots.size()) + " slots" + (ok ? "" : ": " + parityList(listed, " | ")) + ")");
}

} // namespace Parity

// The stages share one window and its picture, and run one after another on what the earlier ones
// left. Most put back the zoom, settings or brushes they changed; the renamed and the duplicated
// layer stay.
bool parityWindowChecks(CheckDriver& driver) {
    auto picture = SharedChecks::layered(400, 300);
    picture->name = "Parity";
    const CheckWindow window = driver.show(picture);
    PictureWindowModel* c = driver.model(window);
    const WindowWidgets v = QtCheckDriver::widgets(window);
    if (!c || !v.window) {
        check(false, "a picture for the parity checks opens");
        driver.close(window);
        return false;
    }

    Parity::toolboxSlots(v.toolbox);
    paritySlotMenu(*c, v.toolbox);
    parityColumns(window, *c);
    parityViewTransformFilter(driver, window, *c);
    paritySelectionEdges(window, *c);
    // The layer renamed here goes on to the Move tool's stage, which activates it and finds it
    // again by its id after cancelling.
    const LayerPtr renamed = parityRename(window, *c);
    parityLayersMenu(window, *c);

    parityZoomHand(window, *c);
    parityMoveTransform(window, *c, renamed);
    parityOneOfEach(window, *c);
    paritySlide(window, *c);

    driver.close(window);
    return true;
}

} // namespace vintor::SelfTest
