// The painting and retouching tools on one picture, each by real pointer
// events: the toolbox's slots, the Clone Stamp and History Brush, the toning
// tools as single steps, Blur and Smudge, both erasers, the Paint Bucket with
// a colour and a pattern, the Gradient, Edit > Stroke, the brush presets, the
// healing tools, Content-Aware Fill and Red Eye.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Panels/BrushPresetPictures.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/Presets.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QCoreApplication>
#include <QMouseEvent>

#include <cstdio>
#include <cstdlib>

namespace vintor::SelfTest {

namespace {

// Handed to every drag in retouchTools, so all strokes are made with the same value.
constexpr int64_t retouchSteps = 24;

// Builds a 600 by 400 picture with one opaque white layer. Pixels are 32-bit words with alpha in
// the top byte, then red, green and blue. The history is started last, once the layer is in place
// and active.
std::shared_ptr<Document> retouchFixture() {
    auto doc = std::make_shared<Document>(600, 400, 72.0);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->name = "Background";
    layer->pixels->fill(RectI(0, 0, 600, 400), 0xFFFFFFFFu);
    doc->layers.push_back(layer);
    doc->active = layer;
    doc->history().reset("New");
    return doc;
}

// Reads the active layer alone, not the layers merged. If that layer is not a raster one the
// answer is 0, the same as a fully clear pixel.
uint32_t retouchPixel(const Document& d, int64_t x, int64_t y) {
    const auto* raster = as<RasterLayer>(d.active.get());
    return raster ? raster->pixels->get(x, y) : 0u;
}

// True for alpha 1 to 254, using unsigned wrap-around. Alpha 0 wraps to 0xFF000000 or more and
// alpha 255 gives 0xFE000000 or more, so both fail; 0x80FF0000 becomes 0x7FFF0000 and passes.
bool retouchPartly(uint32_t p) { return uint32_t(p - 0x01000000u) < 0xFE000000u; }
// Signed, so that differences between channels may go below zero.
int64_t retouchRed(uint32_t p) { return int64_t((p >> 16) & 0xFF); }
int64_t retouchGreen(uint32_t p) { return int64_t((p >> 8) & 0xFF); }
// 128 is the red of the healing ground, 0xFF809060. The blemish has red 16, which is 112 away and
// fails both limits used below, 12 and 16.
bool retouchNearGround(uint32_t p, int64_t within) { return std::abs(retouchRed(p) - 128) < within; }

// Fills rectangles of the active layer and commits them as one step.
void retouchFill(PictureWindowModel& c, const std::vector<std::pair<RectI, uint32_t>>& fills,
                 const std::string& title) {
    Document& d = c.doc();
    if (auto* raster = as<RasterLayer>(d.active.get()))
        for (const auto& [r, colour] : fills) raster->pixels->fill(r, colour);
    // The fills write straight into the pixels, so the whole picture is marked as changed before
    // the step is committed.
    d.invalidateAll();
    c.commit(title);
}

// Background jobs under the busy sheet; at most 20 s.
void retouchWaitJobs() {
    // Running out of time is not reported here; the pixel check after the call then fails if the
    // tool's work has not arrived.
    wait(20, [] { return BusySheet::running == 0; });
}

// Sends one pointer event straight to the canvas and returns when it has been handled. The Patch
// check uses it to draw a path with corners, which a single drag between two points cannot do.
// sendEvent does not take ownership, so made still frees the event.
void retouchMouse(const CheckWindow& w, MouseType type, QPointF at) {
    CanvasView* canvas = QtCheckDriver::widgets(w).canvas;
    if (!canvas) return;
    if (auto made = event(type, w, at, 1)) QCoreApplication::sendEvent(canvas, made.get());
}

} // namespace

// Runs all tools on one document, so order matters: most checks undo their own stroke, while
// others leave pixels that later ones rely on. The coordinates are chosen to match the shapes
// filled along the way.
void retouchTools(CheckDriver& driver) {
    section("Painting and retouching tools (1.03)");
    CheckWindow window;
    PictureWindowModel* shown = showPicture(driver, window, retouchFixture());
    if (!shown) return;
    PictureWindowModel& c = *shown;
    const WindowWidgets v = QtCheckDriver::widgets(window);
    Document& d = c.doc();
    // Looks the pixel up anew on each call, so it follows every stroke and undo.
    const auto px = [&d](int64_t x, int64_t y) { return retouchPixel(d, x, y); };
    const auto undoTitle = [&d] { return d.history().undoTitle(); };

    c.finishTool();
    // A new clear layer above the white one lets the checks tell painted from empty by alpha
    // alone.
    auto layer = std::make_shared<RasterLayer>();
    layer->name = d.uniqueName("Layer");
    d.add(layer);
    c.commit("New Layer");
    if (v.layersPanel) v.layersPanel->reload();
    // The square covers 50 to 149 in both directions, so its last column is x 149.
    retouchFill(c, {{RectI(50, 50, 100, 100), 0xFFD03030u}}, "Test square");

    // The toolbox.
    const size_t slots = v.toolbox ? v.toolbox->toolSlots().size() : 0;
    // Without a toolbox both this and the height stay 0, and 0 < -60 is false, so the check fails
    // instead of passing on nothing.
    int64_t lastBottom = 0;
    if (slots > 0)
        if (const ToolSlotButton* button = v.toolbox->slotButton(slots - 1))
            lastBottom = button->geometry().y() + button->geometry().height();
    const int64_t boxHeight = v.toolbox ? v.toolbox->height() : 0;
    check(slots <= 21 && lastBottom < boxHeight - 60,
          "the toolbox keeps the tools in " + std::to_string(slots) + " slots, all in sight");

    // Clone Stamp.
    keyDown(window, "s", 1);
    auto& stamp = c.toolField<StampTool>(Tools::stamp);
    check(c.tool == &stamp, "S picks the Clone Stamp");
    stamp.brush.size = 20;
    stamp.brush.hardness = 1;
    // Source (100,100) and stroke start (300,100) lie 200 apart, so the pixel checked at (310,100)
    // is copied from (110,100), inside the red square.
    click(window, {100, 100}, KeyCombo::optionFlag);
    drag(window, {300, 100}, {320, 100}, 1, retouchSteps);
    check(px(310, 100) == 0xFFD03030u, "Alt-click a source, then paint: the Clone Stamp copies it");

    // History Brush: from the state before the clone stroke.
    auto& historyBrush = c.toolField<HistoryBrushTool>(Tools::historyBrush);
    c.selectTool(&historyBrush);
    // The index of the last state but one, counted from 0. With New, New Layer, Test square and
    // the clone stroke in the list, 4 - 2 = 2 picks Test square.
    historyBrush.setStep(d.history(), int64_t(d.history().stateList().size()) - 2);
    // Twice the stamp's size, to cover the whole clone stroke. The layer was empty there, hence
    // the expected 0.
    historyBrush.brush.size = 40;
    drag(window, {300, 100}, {320, 100}, 1, retouchSteps);
    check(px(310, 100) == 0, "the History Brush paints back an earlier step");

    // Dodge, Burn and Sponge, each undone.
    const uint32_t p0 = px(100, 100);
    struct Toning {
        ToolId tool;
        const char* text;
        bool (*passes)(uint32_t before, uint32_t after);
    };
    const Toning toning[] = {
        {Tools::dodge, "Dodge lightens", [](uint32_t b, uint32_t a) { return Px::lum(b) < Px::lum(a); }},
        {Tools::burn, "Burn darkens", [](uint32_t b, uint32_t a) { return Px::lum(a) < Px::lum(b); }},
        {Tools::sponge, "Sponge takes colour out",
         [](uint32_t b, uint32_t a) {
             // Red minus green stands for the strength of the colour. The square starts at 208 -
             // 48 = 160, and the Sponge must make that smaller.
             return retouchRed(a) - retouchGreen(a) < retouchRed(b) - retouchGreen(b);
         }},
    };
    for (const Toning& row : toning) {
        if (ToolPtr tool = c.toolByField(row.tool)) c.selectTool(tool.get());
        const uint32_t before = px(100, 100);
        drag(window, {90, 100}, {110, 100}, 1, retouchSteps);
        const uint32_t after = px(100, 100);
        check(row.passes(before, after), row.text);
        // Takes the stroke back so each tool starts from the same red; the comparison with p0
        // after the loop proves that all three undos restored it exactly.
        QtCheckDriver::undoStep(window);
    }
    check(px(100, 100) == p0, "and each is one step to undo");

    // Blur along the square's right edge, then Smudge across it.
    if (ToolPtr blur = c.toolByField(Tools::blur)) c.selectTool(blur.get());
    // The stroke runs down x 150, just outside the square, so the opaque column at 149 must mix
    // with the clear one beside it and end up partly transparent.
    drag(window, {150, 60}, {150, 140}, 1, retouchSteps);
    check(retouchPartly(px(149, 100)), "Blur softens an edge");
    QtCheckDriver::undoStep(window);
    if (ToolPtr smudge = c.toolByField(Tools::smudge)) c.selectTool(smudge.get());
    drag(window, {140, 100}, {190, 100}, 1, retouchSteps);
    // x 165 is 16 pixels beyond the square and was clear, so any alpha at all shows that colour
    // was carried there.
    check(px(165, 100) >= 0x01000000u, "Smudge drags the colour along");
    QtCheckDriver::undoStep(window);

    // The erasers.
    retouchFill(c, {{RectI(0, 200, 600, 200), 0xFF2060E0u}, {RectI(280, 260, 40, 40), 0xFFFFFF00u}},
                "Test background");
    auto& bgEraser = c.toolField<BackgroundEraserTool>(Tools::bgEraser);
    c.selectTool(&bgEraser);
    // Wide enough for the stroke, which ends at x 250, to reach over the yellow block that starts
    // at x 280. The yellow must therefore survive by its colour and not by its distance.
    bgEraser.brush.size = 120;
    drag(window, {240, 280}, {250, 280}, 1, retouchSteps);
    check(px(250, 280) < 0x01000000u && px(300, 280) == 0xFFFFFF00u,
          "the Background Eraser rubs out the background colour and keeps the subject");
    if (ToolPtr magic = c.toolByField(Tools::magicEraser)) c.selectTool(magic.get());
    click(window, {100, 100});
    // Any value below 0x01000000 has alpha 0, whatever colour bits remain. The second pixel lies
    // in the blue band and must stay opaque.
    check(px(100, 100) < 0x01000000u && px(100, 350) >= 0xFF000000u, "the Magic Eraser clears the colour clicked");

    // The Paint Bucket, with a colour and with the first pattern.
    auto& bucket = c.toolField<BucketTool>(Tools::bucket);
    c.selectTool(&bucket);
    c.setForeColour(0xFF10A050u);
    click(window, {100, 350});
    check(px(100, 350) == 0xFF10A050u && px(300, 280) == 0xFFFFFF00u,
          "the Paint Bucket floods the area of like colour");
    bucket.usePattern = true;
    bucket.pattern = 0;
    click(window, {100, 350});
    // Looked at far from the click, near the band's corner, to show that the pattern spread
    // through the area. Either of two colours is accepted there.
    check(px(5, 205) == 0xFFFFFFFFu || px(5, 205) == 0xFFCFD2D8u, "or with a pattern");
    bucket.usePattern = false;

    // The Gradient tool.
    auto& gradient = c.toolField<GradientTool>(Tools::gradient);
    c.selectTool(&gradient);
    gradient.preset = 2;
    drag(window, {0, 380}, {599, 380}, 1, retouchSteps);
    // Along 599 pixels, x 10 should hold a red of about 4 and x 590 about 251, so the limits 30
    // and 225 leave some room. The row differs from the drag's because a level gradient is the
    // same in every row.
    check(retouchRed(px(10, 390)) < 30 && retouchRed(px(590, 390)) > 225 && undoTitle() == "Gradient",
          "the Gradient tool draws black to white along the drag");
    QtCheckDriver::undoStep(window);

    // Edit > Stroke round a selection.
    c.setSelection(Select::rect(600, 400, RectI(200, 20, 100, 60)), "Test");
    c.setForeColour(0xFF0000FFu);
    if (!d.selection) return;
    // Works on the layer directly instead of through the menu, so this code must itself invalidate
    // the changed area and commit the step.
    if (auto* raster = as<RasterLayer>(d.active.get())) {
        const RectI r = Fills::stroke(*raster->pixels, *d.selection, 4, 1, c.foreColour, 255, BlendMode::normal, false);
        d.invalidate(r);
    }
    c.commit("Stroke");
    // x 200 is the selection's first column and must carry the line; (250,50) is well inside it
    // and must stay clear.
    check(px(200, 50) == 0xFF0000FFu && px(250, 50) < 0x01000000u, "Edit > Stroke draws a line round the selection");

    // The brush presets.
    c.setSelection(nullptr, "Deselect");
    auto& brush = *c.brushTool;
    c.selectTool(&brush);
    // Built-in presets come first, so the search for Chalk prefers them to a user's preset of the
    // same name. The count below takes in both kinds.
    std::vector<BrushPresets::Preset> presets = BrushPresets::builtIn();
    for (auto& own : BrushPresets::user()) presets.push_back(own);
    check(presets.size() >= 13, "13 brush presets");
    const auto chalk =
        std::find_if(presets.begin(), presets.end(), [](const BrushPresets::Preset& p) { return p.name == "Chalk"; });
    if (chalk != presets.end()) {
        BrushPresets::apply(*chalk, brush.brush);
        // Set after apply(), so that the preset cannot override the size.
        brush.brush.size = 40;
        c.setForeColour(0xFF000000u);
        drag(window, {350, 150}, {550, 150}, 1, retouchSteps);
        int64_t partly = 0;
        // Counts the partly transparent pixels among 180 in the middle of the stroke, keeping
        // clear of its ends. A solid tip would leave that row opaque; at least 11 must show the
        // texture.
        for (int64_t x = 360; x <= 539; ++x) partly += retouchPartly(px(x, 150));
        check(brush.brush.tip && brush.brush.tip->name == "Chalk" && partly >= 11,
              "a textured preset (Chalk) paints with its tip's texture");
        check(!BrushPresets::thumb(*chalk, 132, 40).isNull(), "each preset has a picture of its stroke");
    }
    // Takes the Chalk tip off the brush again.
    if (!presets.empty()) BrushPresets::apply(presets.front(), brush.brush);

    // The healing tools over a dark blemish on an even ground.
    retouchFill(c, {{RectI(0, 0, 600, 400), 0xFF809060u}, {RectI(300, 200, 12, 12), 0xFF101010u}}, "Test blemish");
    auto& spot = c.toolField<SpotHealTool>(Tools::spotHeal);
    c.selectTool(&spot);
    spot.brush.size = 30;
    drag(window, {300, 206}, {312, 206}, 1, retouchSteps);
    // The mend can arrive from a background job, so neither the pixel nor the undo title may be
    // read before this.
    retouchWaitJobs();
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", unsigned(px(306, 206)));
    check(retouchNearGround(px(306, 206), 12) && undoTitle() == "Spot Healing Brush",
          std::string("the Spot Healing Brush makes a dark spot disappear (") + hex + ")");
    // Brings the blemish back, so that the next tool has the same flaw to mend.
    QtCheckDriver::undoStep(window);

    if (ToolPtr heal = c.toolByField(Tools::heal)) c.selectTool(heal.get());
    // The source point lies on plain ground, far from the blemish.
    click(window, {100, 100}, KeyCombo::optionFlag);
    drag(window, {300, 206}, {312, 206}, 1, retouchSteps);
    retouchWaitJobs();
    check(retouchNearGround(px(306, 206), 16) && undoTitle() == "Healing Brush",
          "the Healing Brush blends a clean patch over it");
    QtCheckDriver::undoStep(window);

    if (ToolPtr patch = c.toolByField(Tools::patch)) c.selectTool(patch.get());
    // Draws round the corners (290,190), (325,190), (325,225) and (290,225), which leaves at least
    // 10 pixels of ground on each side of the blemish.
    retouchMouse(window, MouseType::down, {290, 190});
    for (const QPointF at : {QPointF(325, 190), QPointF(325, 225), QPointF(290, 225)})
        retouchMouse(window, MouseType::dragged, at);
    retouchMouse(window, MouseType::up, {290, 225});
    check(d.selection != nullptr, "Patch: drawing round the flaw selects it");
    // Starts inside the selection, so it moves the selection and does not draw a new one. Shifted
    // by 100 right and 100 up, it lies wholly on clean ground.
    drag(window, {305, 205}, {405, 105}, 1, retouchSteps);
    retouchWaitJobs();
    check(retouchNearGround(px(306, 206), 16), "dragging it onto a clean area mends it");
    // Undone twice: once for the mend and once for the selection drawn before it.
    QtCheckDriver::undoStep(window);
    QtCheckDriver::undoStep(window);

    // Leaves 5 pixels of ground round the blemish on every side.
    c.setSelection(Select::rect(600, 400, RectI(295, 195, 22, 22)), "Test");
    QtCheckDriver::performCommand(window, CommandInfo{std::string(Cmd::contentAwareFill.action), 0, {}});
    // This command's end is read from the model's busy flag, not from the busy sheet's count as
    // with the tools above.
    wait(20, [&c] { return !c.busy; });
    check(retouchNearGround(px(306, 206), 12) && undoTitle() == "Content-Aware Fill",
          "Content-Aware Fill fills the selection from round it");

    // Red Eye.
    c.setSelection(nullptr, "Deselect");
    retouchFill(c, {{RectI(400, 60, 40, 40), 0xFFE02020u}}, "Test eye");
    if (ToolPtr redEye = c.toolByField(Tools::redEye)) c.selectTool(redEye.get());
    click(window, {420, 80});
    // The eye's red starts at 224 and must fall below 160.
    check(retouchRed(px(420, 80)) < 160, "Red Eye takes the red out of a pupil");

    // The picture is taken only after the window has had up to 5 seconds to draw the last change.
    waitUntilDrawn(5, v.window);
    shot(v.window, "07 retouching tools");
    // c, d and v all refer to what this window shows, so none of them may be used after it closes.
    driver.close(window);
    flushDeletions();
}

} // namespace vintor::SelfTest
