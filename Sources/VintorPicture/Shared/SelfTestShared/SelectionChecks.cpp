// The selection commands and tools on a real window: Select All, Deselect,
// Reselect, the marquee with Shift and Alt, Inverse, the wand, Copy and
// Paste, Cut, Clear, Fill, Select Layer Pixels, the Quick Mask both ways,
// Quick Selection and the lasso, each judged with its undo step's title.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

namespace vintor::SharedChecks {

namespace {

// Blue is the colour the square is expected to have from the start. Red first comes in with the
// Fill step, so a red pixel there is the fill's work.
constexpr uint32_t selectionsBlue = 0xFF3060C0u;
constexpr uint32_t selectionsRed = 0xFFE02020u;

} // namespace

// Runs as one long session on a single window: most steps start from the selection, pixels or
// active layer the step before left behind. Moving or removing a step therefore changes what later
// ones see, and the sampled points have to be worked out again.
void selections(CheckDriver& driver) {
    SelfTest::section("Shared code: selections, the Quick Mask and the clipboard (the same checks on every edition)");
    // Without the window and its square no step can run, so the rest is skipped.
    const std::optional<ShownSquare> fixture = showLayered(driver);
    if (!fixture) return;
    const CheckWindow window = fixture->window;
    const int64_t squareId = fixture->squareId;

    // Every reading goes through the window; one gone half way reads as nothing.
    const auto docOf = [&] { return pictureIn(driver, window); };
    // The model is asked for again at each use instead of being kept, so no pointer is held across
    // a command.
    const auto model = [&] { return driver.model(window); };
    const auto undoTitle = [&] { return undoTitleIn(driver, window); };
    const auto hasSelection = [&] {
        Document* d = docOf();
        return d && d->selection;
    };
    // 0 without a selection, so a check of 255 fails and one of 0 needs hasSelection too.
    const auto coverage = [&](int64_t x, int64_t y) -> int {
        Document* d = docOf();
        return d && d->selection ? d->selection->at(x, y) : 0;
    };
    // No value is kept apart from 0: a missing or non-raster layer gives nullopt, while a
    // transparent pixel gives a word with alpha 0.
    const auto squarePixel = [&](int64_t x, int64_t y) -> std::optional<uint32_t> {
        Document* d = docOf();
        const LayerPtr layer = d ? square(*d, squareId) : nullptr;
        if (!layer || layer->kind() != LayerKind::raster) return std::nullopt;
        return std::static_pointer_cast<RasterLayer>(layer)->pixels->get(x, y);
    };
    const auto squareIs = [&](int64_t x, int64_t y, uint32_t colour) { return squarePixel(x, y) == colour; };
    // Tests alpha alone, and a missing layer is not clear, so a check for an emptied pixel cannot
    // pass because the layer is gone.
    const auto squareClear = [&](int64_t x, int64_t y) {
        const std::optional<uint32_t> p = squarePixel(x, y);
        return p && *p >> 24 == 0;
    };
    // make receives the current document, so a selection can be built from its size or its present
    // selection. An empty make sets no selection, which is how deselect uses it.
    const auto setSelection = [&](const std::function<SelectionPtr(const Document&)>& make, const std::string& title) {
        if (PictureWindowModel* m = model()) m->setSelection(make ? make(m->doc()) : nullptr, title);
    };
    const auto deselect = [&] { setSelection(nullptr, "Deselect"); };
    const auto drag = [&](ToolPoint from, ToolPoint to, uint64_t flags) { driver.drag(window, from, to, flags); };

    // Select All, Deselect, Reselect.
    setSelection([](const Document& d) { return Select::all(d.width(), d.height()); }, "Select All");
    SelfTest::check(hasSelection() && coverage(0, 0) == 255 && coverage(399, 299) == 255 &&
                        undoTitle() == "Select All",
                    "Select All");
    deselect();
    SelfTest::check(!hasSelection() && undoTitle() == "Deselect", "Deselect");
    // Depends on the Deselect just before it: the selection to bring back is the one from Select
    // All.
    driver.perform(window, Cmd::reselect);
    SelfTest::check(hasSelection() && coverage(10, 10) == 255 && undoTitle() == "Reselect",
                    "Reselect brings the last selection back");

    // The Marquee, with Shift and Alt.
    driver.selectTool(window, Tools::marquee);
    // The mode and feather are fixed first, so that the keys held in the drags below decide
    // between adding and taking away, and the edges stay hard.
    if (PictureWindowModel* m = model()) {
        m->selectOptions.mode = 0;
        m->selectOptions.feather = 0;
    }
    // The box spans x 100 to 220 and y 80 to 170, so (150, 120) is inside it and (50, 50) outside.
    drag({100, 80}, {220, 170}, 0);
    SelfTest::check(coverage(150, 120) == 255 && hasSelection() && coverage(50, 50) == 0,
                    "the Marquee selects the square");
    // This box lies apart from the first. (20, 20) shows the new part and (150, 120) that the old
    // one was kept.
    drag({10, 10}, {40, 40}, KeyCombo::shiftFlag);
    SelfTest::check(coverage(150, 120) == 255 && coverage(20, 20) == 255, "Shift with the Marquee adds");
    // Cuts a hole of 20 x 20 inside the first box: (150, 110) falls in it, (200, 160) does not.
    drag({140, 100}, {160, 120}, KeyCombo::optionFlag);
    SelfTest::check(hasSelection() && coverage(150, 110) == 0 && coverage(200, 160) == 255,
                    "Alt with the Marquee takes away");

    // Inverse.
    setSelection([](const Document& d) { return Select::invert(d.selection, d.width(), d.height()); }, "Inverse");
    // The same two points as in the check before, with their values swapped.
    SelfTest::check(hasSelection() && coverage(150, 110) == 255 && coverage(200, 160) == 0 &&
                        undoTitle() == "Inverse",
                    "Inverse");

    // The Magic Wand.
    driver.selectTool(window, Tools::wand);
    if (PictureWindowModel* m = model()) {
        if (const auto wand = toolOf<WandTool>(*m, Tools::wand)) {
            wand->tolerance = 32;
            wand->contiguous = true;
            wand->allLayers = false;
        }
    }
    // Start and end are the same point, which makes the drag a click inside the square.
    drag({150, 120}, {150, 120}, 0);
    // After Inverse, (90, 120) was selected and (105, 85) was not. Both have to change, so the
    // wand must replace the selection and not add to it.
    SelfTest::check(hasSelection() && coverage(105, 85) == 255 && coverage(219, 169) == 255 &&
                        coverage(90, 120) == 0,
                    "the Magic Wand selects the square");

    // Copy, then Paste.
    const auto layerCount = [&]() -> int64_t {
        Document* d = docOf();
        return d ? int64_t(d->layers.size()) : -1;
    };
    // Taken before Copy and Paste. A picture that is gone counts as -1, which the check below
    // refuses.
    const int64_t n = layerCount();
    if (PictureWindowModel* m = model()) m->finishTool();
    driver.perform(window, Cmd::copy);
    driver.perform(window, Cmd::paste);
    {
        Document* d = docOf();
        const LayerPtr pasted = d ? d->active : nullptr;
        const auto raster = pasted && pasted->kind() == LayerKind::raster
                                ? std::static_pointer_cast<RasterLayer>(pasted)
                                : nullptr;
        // Blue at the same coordinates as in the square shows that the paste kept its place; the
        // clear (50, 50) shows that what lay outside the selection did not come along.
        SelfTest::check(n >= 0 && layerCount() == n + 1 && raster && raster->pixels->get(150, 120) == selectionsBlue &&
                            raster->pixels->get(50, 50) >> 24 == 0 && undoTitle() == "Paste",
                        "Copy, then Paste: the square on a new layer, in its place");
    }

    // Cut, Undo, Clear, Fill.
    if (PictureWindowModel* m = model()) {
        // Paste left its new layer active. The square has to be active again, or Cut, Clear and
        // Fill would work on the pasted copy.
        const LayerPtr layer = square(m->doc(), squareId);
        if (layer && m->layerHost) m->layerHost->activate(layer);
    }
    driver.selectTool(window, Tools::marquee);
    // Covers the square from x = 100 to 160 only, so (130, 120) must change in the steps below and
    // (200, 120) must stay blue.
    drag({100, 80}, {160, 170}, 0);
    driver.perform(window, Cmd::cut);
    SelfTest::check(squareClear(130, 120) && squareIs(200, 120, selectionsBlue) && undoTitle() == "Cut",
                    "Cut takes the selected part away");
    // Clear uses the same part again, so the undo has to leave the selection in place as well as
    // restore the pixels.
    driver.perform(window, Cmd::undoStep);
    SelfTest::check(squareIs(130, 120, selectionsBlue), "Undo puts it back");
    driver.perform(window, Cmd::clearPixels);
    SelfTest::check(squareClear(130, 120) && squareIs(200, 120, selectionsBlue) && undoTitle() == "Clear",
                    "Clear empties the selected part only");
    // The window shows the colour in its wells and the colour tab.
    if (PictureWindowModel* m = model()) m->setForeColour(selectionsRed);
    // Fills the part Clear has just emptied, so the square is whole again, red on the left and
    // blue on the right. Select Layer Pixels below relies on this, as its point (150, 120) lies in
    // the refilled part.
    driver.perform(window, Cmd::fillForeground);
    SelfTest::check(squareIs(130, 120, selectionsRed) && squareIs(200, 120, selectionsBlue) && undoTitle() == "Fill",
                    "Fill with Foreground Colour fills the selection");

    // Select Layer Pixels, then the Quick Mask both ways.
    driver.perform(window, Cmd::selectActiveLayerPixels);
    SelfTest::check(coverage(150, 120) == 255 && hasSelection() && coverage(50, 50) == 0,
                    "Select Layer Pixels: the layer's shape");
    driver.perform(window, Cmd::toggleQuickMask);
    {
        Document* d = docOf();
        // The selection must be gone while the mask is there: the document holds one or the other,
        // not both.
        SelfTest::check(d && d->quickMask && !d->selection && undoTitle() == "Quick Mask",
                        "Q: the selection becomes the Quick Mask");
    }
    driver.perform(window, Cmd::toggleQuickMask);
    {
        Document* d = docOf();
        // The same two points as before the Quick Mask, so the way there and back must have kept
        // the coverage.
        SelfTest::check(d && !d->quickMask && d->selection && coverage(150, 120) == 255 && coverage(50, 50) == 0 &&
                            undoTitle() == "Exit Quick Mask",
                        "Q again: back to the same selection");
    }

    // Quick Selection: the first stroke replaces, then the tool adds.
    deselect();
    driver.selectTool(window, Tools::quickSelect);
    std::shared_ptr<QuickSelectTool> quick;
    // The tool is kept for the check after the stroke, which reads the mode the stroke left
    // behind.
    if (PictureWindowModel* m = model()) quick = toolOf<QuickSelectTool>(*m, Tools::quickSelect);
    if (quick) {
        // Starts at 0, to replace; the first stroke itself must move it on to 1.
        quick->mode = 0;
        quick->size = 20;
        quick->allLayers = true;
    }
    // The stroke stays inside the square, and (160, 125) is its exact middle. (20, 280) is far
    // outside.
    drag({130, 110}, {190, 140}, 0);
    SelfTest::check(coverage(160, 125) == 255 && hasSelection() && coverage(20, 280) == 0 &&
                        undoTitle() == "Quick Selection",
                    "Quick Selection selects what it is painted over, up to its edges");
    SelfTest::check(quick && quick->mode == 1, "after the first stroke, Quick Selection adds");

    // The Lasso: a straight line closes round nothing; a path round a triangle selects what it encloses.
    deselect();
    driver.selectTool(window, Tools::lasso);
    drag({20, 200}, {80, 280}, 0);
    // The last undo title must still be "Deselect": the straight drag may leave neither a
    // selection nor an undo step.
    const bool straightNone = !hasSelection() && undoTitle() == "Deselect";
    // The slanted side runs from (120, 280) to (20, 200). At x = 100 it is at y = 264, so (100,
    // 230) is enclosed; at x = 40 it is at y = 216, so (40, 270) is not.
    driver.dragThrough(window, {{20, 200}, {120, 200}, {120, 280}, {20, 200}}, 0);
    const bool enclosed =
        hasSelection() && coverage(100, 230) == 255 && coverage(40, 270) == 0 && undoTitle() == "Lasso";
    SelfTest::check(straightNone && enclosed,
                    "the Lasso makes a selection along its path (or none for a straight line)");
    deselect();

    driver.close(window);
}

} // namespace vintor::SharedChecks
