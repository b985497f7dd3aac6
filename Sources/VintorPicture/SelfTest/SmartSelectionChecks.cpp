// The smart selections on one picture of a noisy dark disc on a noisy light
// ground: the Object and Quick Selection tools and their key, Select Subject,
// Refine Edge, Remove Background, the Quick Mask with its undo and redo, and
// the picture saved as a Photoshop file and opened again.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QToolButton>

#include <algorithm>
#include <filesystem>

namespace vintor::SelfTest {

namespace {

// The picture and the disc are tied together by hand: the disc's centre (240, 180) is the middle
// of a 480 by 360 picture, so changing the size means changing smartInDisc, smartDiscBox and the
// stroke points too.
constexpr int64_t smartW = 480;
constexpr int64_t smartH = 360;
constexpr int64_t smartSteps = 24;
// The box follows from centre (240, 180) and radius 120: left 240 - 120 = 120, top 180 - 120 = 60,
// and 240 each way, so right is 360 and bottom 300.
const RectI smartDiscBox(120, 60, 240, 240);

// Measures from the pixel's centre, hence the 0.5, against the squared radius 120 * 120 = 14400.
// On row 180, x = 120 gives 119.5 squared plus 0.25 = 14280.5, inside; x = 119 gives 14520.5,
// outside. That makes column 120 the disc's leftmost, as smartDiscBox says.
bool smartInDisc(int64_t x, int64_t y) {
    const double dx = double(x) + 0.5 - 240, dy = double(y) + 0.5 - 180;
    return dx * dx + dy * dy < 14400;
}

// The disc picture: the same noise on every run.
Bitmap32 smartDiscPicture() {
    Bitmap32 picture(smartW, smartH);
    // The seed must not be zero, because a xorshift state of zero stays zero and the noise would
    // vanish. The state advances once for each pixel, in or out of the disc, so the noise depends
    // only on the row order of the loops.
    uint32_t state = 9;
    for (int64_t y = 0; y < smartH; ++y)
        for (int64_t x = 0; x < smartW; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const uint32_t n = state % 12;
            // Multiplying by 0x010101 adds the same amount to red, green and blue. The disc gets 0
            // to 11 and the ground 0 to 5, too little for any byte to carry into the next (0x8C +
            // 11 = 0x97, 0xE1 + 5 = 0xE6), so alpha stays 0xFF.
            picture(x, y) = smartInDisc(x, y) ? 0xFF28468Cu + n * 0x010101u : 0xFFE1DCD2u + (n >> 1) * 0x010101u;
        }
    return picture;
}

std::shared_ptr<Document> smartFixture() {
    auto doc = std::make_shared<Document>(smartW, smartH, 72.0);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = "Background";
    layer->pixels->fill(RectI(0, 0, smartW, smartH), 0xFFFFFFFFu);
    doc->layers.push_back(layer);
    doc->active = layer;
    doc->history().reset("New");
    layer->pixels->writeRect(0, 0, smartDiscPicture());
    return doc;
}

// Each side of the selection's bounds within slack of the disc's box.
bool smartNearDisc(const Document& d, int64_t slack) {
    // No selection and an empty one both fail. Only the four sides are compared, not the shape:
    // with a slack of 6 the left side may lie anywhere from 114 to 126.
    if (!d.selection) return false;
    const RectI b = d.selection->bounds();
    const auto near = [slack](int64_t a, int64_t e) { return std::abs(a - e) <= slack; };
    return !b.isEmpty() && near(b.x, smartDiscBox.x) && near(b.y, smartDiscBox.y) &&
           near(b.right(), smartDiscBox.right()) && near(b.bottom(), smartDiscBox.bottom());
}

std::string smartBounds(const Document& d) {
    return (d.selection ? d.selection->bounds() : RectI::empty()).description();
}

// Pixels both selected (coverage 128 or more) and in the disc, over those either.
double smartOverlap(const SelectionPtr& s) {
    // Intersection over union, so both missed disc pixels and extra ground pixels lower the score,
    // and 1 means an exact match. Without a selection nothing counts as selected and the result is
    // 0. Pixels beyond a smaller selection's size count as unselected, not read.
    int64_t both = 0, either = 0;
    for (int64_t y = 0; y < smartH; ++y)
        for (int64_t x = 0; x < smartW; ++x) {
            const bool selected = s && x < s->w && y < s->h && s->at(x, y) >= 128;
            const bool disc = smartInDisc(x, y);
            both += selected && disc;
            either += selected || disc;
        }
    return either ? double(both) / double(either) : 0;
}

// Gives no result of its own: if the time runs out while the model is still busy, the caller goes
// on and its next check has to show it.
void smartWaitIdle(const PictureWindowModel& c, double seconds) {
    wait(seconds, [&c] { return !c.busy; });
}

bool smartToolIs(const PictureWindowModel& c, ToolId tool) {
    const ToolPtr held = c.toolByField(tool);
    return held && c.tool == held.get();
}

// A missing toolbox or button reads as off.
bool smartQuickMaskButtonOn(const CheckWindow& w) {
    const ToolboxView* toolbox = QtCheckDriver::widgets(w).toolbox;
    const QToolButton* button = toolbox ? toolbox->quickMaskButton() : nullptr;
    return button && button->isChecked();
}

// No selection reads as 0, the same as an unselected pixel, so a check for low coverage must also
// test that the selection exists.
uint8_t smartCoverage(const Document& d, int64_t x, int64_t y) { return d.selection ? d.selection->at(x, y) : 0; }

// The mask value is the low byte of the mask's pixel. A missing mask reads as 0 as well, so
// callers looking for a painted-out spot test quickMask first.
uint32_t smartQuickMaskValue(const Document& d, int64_t x, int64_t y) {
    return d.quickMask ? d.quickMask->get(x, y) & 0xFFu : 0u;
}

// Adds a part-transparent Multiply layer to the picture, saves it, opens the file as a second
// document and compares the two composites. It changes the fixture for good, so it runs after the
// selection checks.
void smartPhotoshopFiles(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    section("Photoshop files (1.06)");
    Document& d = c.doc();
    c.setSelection(nullptr, "Deselect");
    QtCheckDriver::performCommand(w, CommandInfo{std::string(Cmd::newLayer.action), 0, {}});
    if (auto raster = as<RasterLayer>(d.active); raster && raster->kind() == LayerKind::raster)
        raster->pixels->fill(RectI(20, 20, 100, 60), 0xC0FF8000u);
    // Multiply gives the file a blend mode to carry, and the layer's alpha of 0xC0 makes the
    // composite depend on opacity as well.
    if (d.active) d.active->blend = BlendMode::multiply;
    // The fill and the blend mode were written straight into the layer, so the whole picture is
    // marked as changed before the commit records it as a step.
    d.invalidateAll();
    c.commit("Test layer");

    const std::filesystem::path file = out / "smart.psd";
    std::error_code ignored;
    // A file left by an earlier run would satisfy the exists test below even if nothing were
    // written now. The error code form does not throw when there is no such file.
    std::filesystem::remove(file, ignored);
    PictureDocument* document = QtCheckDriver::document(w);
    const bool saved = document && saveAs(*document, file, std::string(FileTypes::photoshop));
    check(saved && std::filesystem::exists(file, ignored), "File > Save As writes a Photoshop file");

    PictureDocument* reopened = open(file);
    if (!reopened || !reopened->doc) {
        check(false, "the Photoshop file opens");
        return;
    }
    const Document& again = *reopened->doc;
    const auto a = Compositor::render(again.layers, again.canvas());
    const auto b = Compositor::render(d.layers, d.canvas());
    int64_t largest = 0;
    // The smaller count keeps the loop inside both bitmaps should their sizes differ; the width is
    // compared separately in the check.
    const int64_t count = std::min(a->count(), b->count());
    // Takes the four 8-bit channels apart and keeps the largest difference. The bytes are widened
    // to signed 64 bits first, since an unsigned subtraction would wrap round when b's is larger.
    for (int64_t i = 0; i < count; ++i)
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max<int64_t>(largest, std::abs(int64_t((a->px[i] >> shift) & 0xFF) -
                                                          int64_t((b->px[i] >> shift) & 0xFF)));
    const bool topMultiply = !again.layers.empty() && again.layers.back()->blend == BlendMode::multiply;
    // A largest difference of 2 out of 255 in a channel still passes; 3 fails.
    check(again.layers.size() == d.layers.size() && topMultiply && a->w == b->w && largest < 3,
          "it opens again with its layers, blend modes and look (largest difference " + std::to_string(largest) +
              "/255)");
    // The reference again points into this document, so it is closed only after the last
    // comparison.
    reopened->close();
    flushDeletions();
}

} // namespace

// One document runs through all the parts, each starting from what the one before left, so their
// order matters. After a command the title of the newest undo step is checked together with the
// result, which shows that the command ran and was recorded. Undo steps in between take back
// changes the next part must not see.
void smartSelection(CheckDriver& driver) {
    section("Smart selection (1.06)");
    CheckWindow window;
    PictureWindowModel* shown = showPicture(driver, window, smartFixture());
    if (!shown) return;
    PictureWindowModel& c = *shown;
    const WindowWidgets v = QtCheckDriver::widgets(window);
    Document& d = c.doc();
    // Used by the early way out as well as the normal end, so the picture does not stay open for
    // later checks.
    const auto closeFixture = [&] {
        if (PictureDocument* p = QtCheckDriver::document(window)) p->close();
        flushDeletions();
    };

    // The shared key: W picks Object Selection, the next tool of W Quick Selection.
    keyDown(window, "w", 13);
    // Read before the next line changes the tool, so that one check can cover both steps.
    const bool objectFirst = smartToolIs(c, Tools::objectSelect);
    if (Tool* next = c.toolForKey("w", true)) c.selectTool(next);
    check(objectFirst && smartToolIs(c, Tools::quickSelect),
          "W picks Object Selection, and Shift-W steps to Quick Selection (they share a slot with the Magic Wand)");

    auto& quick = c.toolField<QuickSelectTool>(Tools::quickSelect);
    // Mode 0 is set by hand because the check after the stroke expects the tool itself to have
    // moved on to mode 1.
    quick.mode = 0;
    quick.size = 30;
    // The stroke runs only from x = 200 to 280, well inside a disc reaching from 120 to 360, so
    // the bounds can match only if the selection grows out to the edge.
    drag(window, {200, 180}, {280, 180}, 1, smartSteps);
    check(d.history().undoTitle() == "Quick Selection" && smartNearDisc(d, 6),
          "painting inside the disc selects out to its edge (" + smartBounds(d) + ")");
    check(quick.mode == 1 && v.canvas && !v.canvas->previewSelection, "after the first stroke, strokes add");
    shot(v.window, "15 quick selection");

    drag(window, {230, 180}, {250, 180}, 1, smartSteps, KeyCombo::optionFlag);
    // Both strokes carry the same undo title, so the width tells them apart: after the first it
    // was at least 240 - 12 = 228, and now it must be under 200 or the selection gone.
    check(d.history().undoTitle() == "Quick Selection" && (!d.selection || d.selection->bounds().w < 200),
          "Alt takes away");

    // Select Subject.
    d.history().undo();
    c.setSelection(nullptr, "Deselect");
    QtCheckDriver::selectSubject(window);
    smartWaitIdle(c, 60);
    check(d.history().undoTitle() == "Select Subject" && smartNearDisc(d, 8),
          "Select > Subject finds the disc (" + smartBounds(d) + ")");

    // Refine Edge, live and on OK.
    const SelectionPtr reference = Select::ellipse(smartW, smartH, 116, 56, 248, 248, true);
    c.setSelection(reference, "Test");
    QtCheckDriver::performCommand(window, CommandInfo{std::string(Cmd::refineEdge.action), 0, {}});
    // The steps below use the sheet without testing it again, so without one the remaining parts
    // are skipped.
    if (!QtCheckDriver::activeSheet(window)) {
        check(false, "Refine Edge opens its sheet");
        closeFixture();
        return;
    }
    const int64_t previews = c.previewsShown;
    // Previews arrive while the sheet is open, so this waits for the counter to pass the value
    // just read, for 30 seconds at most.
    wait(30, [&c, previews] { return c.previewsShown > previews; });
    check(v.canvas && v.canvas->previewSelection, "Refine Edge shows its result while the sheet is open");
    shot(QtCheckDriver::activeSheet(window), "16 refine edge");
    QtCheckDriver::activeSheet(window)->ok();
    smartWaitIdle(c, 30);
    const double was = smartOverlap(reference);
    const double now = smartOverlap(d.selection);
    // For a circle about the same centre, an overlap above 0.97 means a radius within 2 pixels of
    // 120. The preview must also be gone from the canvas.
    check(d.history().undoTitle() == "Refine Edge" && now > 0.97 && now > was && v.canvas &&
              !v.canvas->previewSelection,
          "OK pulls the selection onto the edge (overlap with the disc " + fixedDecimals(now, 3) + ", was " +
              fixedDecimals(was, 3) + ")");

    // Remove Background.
    c.setSelection(nullptr, "Deselect");
    QtCheckDriver::removeBackground(window);
    smartWaitIdle(c, 60);
    const LayerPtr masked = d.active;
    check(d.history().undoTitle() == "Remove Background" && masked && masked->mask &&
              (masked->mask->get(240, 180) & 0xFF) == 255 && (masked->mask->get(10, 10) & 0xFF) == 0,
          "Layer > Remove Background hides the background with a mask");
    const auto flat = Compositor::render(d.layers, d.canvas());
    // Compares alpha through the whole pixel value: nothing above 0x00FFFFFF has alpha 0, and only
    // alpha 255 lies above 0xFEFFFFFF.
    check((*flat)(10, 10) <= 0x00FFFFFFu && (*flat)(240, 180) > 0xFEFFFFFFu, "only the disc shows");

    // The Quick Mask.
    d.history().undo();
    // The rectangle covers x 50 to 249 and y 50 to 199, so both points tested below, (150, 100)
    // and (150, 150), start fully selected.
    c.setSelection(Select::rect(smartW, smartH, RectI(50, 50, 200, 150)), "Test");
    keyDown(window, "q", 12);
    check(d.quickMask && !d.selection && d.history().undoTitle() == "Quick Mask" && smartQuickMaskButtonOn(window),
          "Q turns the selection into a Quick Mask");

    if (c.brushTool) {
        c.selectTool(c.brushTool.get());
        c.brushTool->brush.size = 20;
        c.brushTool->brush.hardness = 1;
        c.brushTool->brush.opacity = 1;
        c.brushTool->brush.flow = 1;
        c.rebuildOptions();
    }
    // Black on the mask means unselected, so a hard, fully opaque stroke should bring the mask
    // close to 0 where it passes.
    c.setForeColour(0xFF000000u);
    const auto background = !d.layers.empty() ? as<RasterLayer>(d.layers.front()) : nullptr;
    const uint32_t p0 = background ? background->pixels->get(150, 100) : 0u;
    drag(window, {60, 100}, {240, 100}, 1, smartSteps);
    const uint32_t p1 = background ? background->pixels->get(150, 100) : 0u;
    // The stroke runs along y = 100 with a brush of size 20, so (150, 100) lies on it and (150,
    // 150) well clear of it. The bottom layer's pixel under the stroke must be the same before and
    // after.
    check(d.history().undoTitle() == "Brush" && d.quickMask && smartQuickMaskValue(d, 150, 100) <= 29 &&
              smartQuickMaskValue(d, 150, 150) == 255 && p1 == p0,
          "the brush paints on the Quick Mask, not the layer");
    // Nothing to wait for: the stroke is done; this runs the repaint it posted.
    runPosted();
    shot(v.window, "17 quick mask");

    keyDown(window, "q", 12);
    check(!d.quickMask && d.history().undoTitle() == "Exit Quick Mask" && d.selection &&
              smartCoverage(d, 150, 100) <= 29 && smartCoverage(d, 150, 150) == 255,
          "Q again: the painted mask is the selection");
    d.history().undo();
    check(d.quickMask && smartQuickMaskButtonOn(window), "Undo goes back into Quick Mask");
    // Redo is done by moving one step on from the current position, and only when no snapshot is
    // shown, which a negative index means.
    if (d.history().shownSnapshot() < 0) d.history().go(d.history().position() + 1);
    check(!d.quickMask && !smartQuickMaskButtonOn(window), "Redo leaves it again");

    smartPhotoshopFiles(driver, window);
    closeFixture();
}

} // namespace vintor::SelfTest
