// The retouching and fill tools on a real window: Clone Stamp, Paint Bucket,
// Gradient, Magic Eraser, Dodge, Blur, History Brush, Red Eye and Spot
// Healing each change the pixels as they should and make one step under the
// tool's own title.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

namespace vintor::SharedChecks {

namespace {

// The settings every painting tool of the script paints with: only the size differs.
void retouchBrush(PaintTool& tool, double size) {
    // Full hardness, opacity and flow, with smoothing and pen pressure off, make a stroke depend
    // on its path and size alone, so its pixels can be foretold.
    tool.brush.size = size;
    tool.brush.hardness = 1;
    tool.brush.opacity = 1;
    tool.brush.flow = 1;
    tool.brush.smoothing = 0;
    tool.brush.pressureSize = false;
    tool.brush.pressureOpacity = false;
}

// Gives the tool for setting up once it is selected, or null when it cannot be selected or the
// window is gone. Callers then skip the settings and carry on, leaving the pixel check to show the
// failure.
template <class T> std::shared_ptr<T> retouchTool(CheckDriver& driver, const CheckWindow& window, ToolId tool) {
    if (!driver.selectTool(window, tool)) return nullptr;
    auto host = window.lock();
    return host ? toolOf<T>(*host, tool) : nullptr;
}

// A layer of the picture's size on top, made active and committed as its name.
std::shared_ptr<RasterLayer> retouchTopLayer(PictureWindowModel& m, const std::string& name, uint32_t ground,
                                             const RectI& spot, uint32_t colour) {
    Document& d = m.doc();
    auto layer = newLayer(d, name);
    // A ground of 0 leaves the new layer as it was made; another value covers the whole canvas
    // before the spot is drawn on it.
    if (ground) layer->pixels->fill(d.canvas(), ground);
    layer->pixels->fill(spot, colour);
    d.layers.push_back(layer);
    m.activate(layer);
    d.invalidateAll();
    // Committed after the pixels, the layer and its activation are in place, so that one step
    // holds them all. The layer list is reloaded last to show the result.
    m.commit(name);
    m.reloadLayers();
    return layer;
}

} // namespace

// The tools run one after another on a single window. Most blocks first undo the step before them
// and so start from the fixture picture, but History Brush needs the blur left in place, and Red
// Eye and Spot Healing bring layers of their own. Moving a block changes what its neighbours start
// from.
void retouch(CheckDriver& driver) {
    SelfTest::section("Shared code: retouching and fills (the same checks on every edition)");
    const std::optional<ShownSquare> shown = showLayered(driver);
    if (!shown) return;
    const CheckWindow window = shown->window;
    // The square's layer is remembered by id and looked up for each reading, so no layer object is
    // held across an undo.
    const int64_t squareId = shown->squareId;
    const auto squarePixel = [&](int64_t x, int64_t y) { return layerPixel(driver, window, squareId, x, y); };
    const auto undoTitle = [&] { return undoTitleIn(driver, window); };
    // A click is a drag that ends where it began.
    const auto click = [&](ToolPoint at, uint64_t flags) { driver.drag(window, at, at, flags); };
    const auto undo = [&] { driver.perform(window, Cmd::undoStep); };
    // Asked for afresh at each use and tested for null there, because the window may have closed
    // in the meantime.
    const auto model = [&] { return driver.model(window); };

    // Clone Stamp.
    if (auto stamp = retouchTool<StampTool>(driver, window, Tools::stamp)) retouchBrush(*stamp, 20);
    // Sets the source. Painting then starts at 300, 120, which is 150 pixels to the right of it,
    // so the pixel checked at 315 is copied from 165, inside the blue square.
    click({150, 120}, KeyCombo::optionFlag);
    driver.drag(window, {300, 120}, {330, 120}, 0);
    SelfTest::check(squarePixel(315, 120) == 0xFF3060C0u && undoTitle() == "Clone Stamp",
                    "Clone Stamp: Alt-click a source, then paint copies it");

    // Paint Bucket.
    undo();
    if (auto bucket = retouchTool<BucketTool>(driver, window, Tools::bucket)) {
        // Set outright, so the result does not hang on what the tool held before. Contiguous
        // filling on the active layer alone keeps the colour inside the square.
        bucket->tolerance = 10;
        bucket->opacity = 1;
        bucket->contiguous = true;
        bucket->allLayers = false;
        bucket->usePattern = false;
    }
    if (PictureWindowModel* m = model()) m->setForeColour(0xFFE02020u);
    click({150, 120}, 0);
    // Point 110, 90 is away from the click and shows that the fill spread; 50, 50 lies outside the
    // square and must stay empty. A value below 0x01000000 has alpha 0, whatever its colour bits.
    SelfTest::check(squarePixel(110, 90) == 0xFFE02020u && squarePixel(50, 50) < 0x01000000u &&
                        undoTitle() == "Paint Bucket",
                    "Paint Bucket fills the square");

    // Gradient on a layer of its own.
    undo();
    if (PictureWindowModel* m = model()) {
        // Ends what the tool may still have open before the document is changed directly.
        m->finishTool();
        Document& d = m->doc();
        d.add(newLayer(d, d.uniqueName("Layer")));
        m->commit("New Layer");
        m->reloadLayers();
    }
    if (auto gradient = retouchTool<GradientTool>(driver, window, Tools::gradient)) {
        gradient->kind = GradientKind::linear;
        gradient->preset = 0;
        gradient->custom = nullptr;
        gradient->opacity = 1;
        gradient->reverse = false;
    }
    if (PictureWindowModel* m = model()) {
        m->setForeColour(0xFF000000u);
        m->setBackColour(0xFFFFFFFFu);
    }
    driver.drag(window, {0, 150}, {400, 150}, 0);
    bool ramp = false;
    // On a drag from 0 to 400, x = 20 is 5 percent along and x = 380 is 95 percent, about 13 and
    // 242 on an even ramp. The limits of 39 and 216 leave room for a ramp that is not quite even.
    if (PictureWindowModel* m = model())
        if (const auto* raster = as<RasterLayer>(m->doc().active.get()))
            ramp = Px::lum(raster->pixels->get(20, 150)) <= 39 && Px::lum(raster->pixels->get(380, 150)) >= 216;
    SelfTest::check(ramp && undoTitle() == "Gradient", "the Gradient runs from black to white along the drag");

    // Magic Eraser on the square's layer.
    undo();
    // The second undo takes back the added layer, which was committed as a step of its own.
    undo();
    if (PictureWindowModel* m = model())
        if (auto layer = square(m->doc(), squareId)) m->activate(layer);
    if (auto magic = retouchTool<MagicEraserTool>(driver, window, Tools::magicEraser)) {
        magic->tolerance = 10;
        magic->contiguous = true;
    }
    click({150, 120}, 0);
    SelfTest::check(squarePixel(150, 120) < 0x01000000u && undoTitle() == "Magic Eraser",
                    "Magic Eraser rubs out the square's colour");

    // Dodge.
    undo();
    if (auto dodge = retouchTool<ToneTool>(driver, window, Tools::dodge)) retouchBrush(*dodge, 40);
    // Read after the undo and before the stroke, so the two brightnesses differ by this stroke
    // alone.
    const uint32_t before = squarePixel(150, 120);
    driver.drag(window, {120, 120}, {180, 120}, 0);
    const uint32_t after = squarePixel(150, 120);
    SelfTest::check(Px::lum(before) < Px::lum(after), "Dodge lightens");

    // Blur over the square's left edge, three times.
    undo();
    if (auto blur = retouchTool<FocusTool>(driver, window, Tools::blur)) retouchBrush(*blur, 30);
    // The brush is 30 wide and runs down x = 100, so it reaches from about 85 to 115, across the
    // edge. The point checked at x = 98 is just outside the square and was clear before.
    for (int i = 0; i < 3; ++i) driver.drag(window, {100, 100}, {100, 160}, 0);
    const uint32_t alpha = squarePixel(98, 130) >> 24;
    // An alpha from 1 to 254 is neither clear nor solid, which only a softened edge gives here.
    SelfTest::check(alpha >= 1 && alpha <= 254, "Blur softens the square's edge (alpha " + std::to_string(alpha) + ")");

    // History Brush from the first state.
    if (auto history = retouchTool<HistoryBrushTool>(driver, window, Tools::historyBrush)) {
        // A null source stands for the first state, from before the blur.
        history->from = nullptr;
        retouchBrush(*history, 40);
    }
    driver.drag(window, {98, 110}, {98, 150}, 0);
    // Point 98, 130 is the one the blur had just partly filled; alpha 0 there means the old edge
    // is back.
    SelfTest::check(squarePixel(98, 130) < 0x01000000u && undoTitle() == "History Brush",
                    "History Brush paints the picture as it was back");

    // Red Eye on a pupil of its own layer.
    int64_t eyeId = -1;
    // The red spot covers 300 to 329 across and 200 to 229 down, so the click at 315, 215 lands in
    // its middle.
    if (PictureWindowModel* m = model()) eyeId = retouchTopLayer(*m, "Eye", 0, RectI(300, 200, 30, 30), 0xFFE02020u)->id;
    if (auto redEye = retouchTool<RedEyeTool>(driver, window, Tools::redEye)) {
        redEye->size = 60;
        redEye->darken = 50;
    }
    click({315, 215}, 0);
    // The result may come some time after the click, so the pixel is read only once the step has
    // its title.
    wait(5, [&] { return undoTitle() == "Red Eye"; });
    const uint32_t pupil = layerPixel(driver, window, eyeId, 315, 215);
    // Picks out the red channel, which began at 0xE0 and must now be below 0xC0.
    SelfTest::check(((pupil >> 16) & 0xFF) < 0xC0 && undoTitle() == "Red Eye", "Red Eye takes the red out of the pupil");

    // Spot Healing over a black dot on white.
    int64_t spotsId = -1;
    if (PictureWindowModel* m = model())
        spotsId = retouchTopLayer(*m, "Spots", 0xFFFFFFFFu, RectI(40, 240, 6, 6), 0xFF000000u)->id;
    if (auto spot = retouchTool<SpotHealTool>(driver, window, Tools::spotHeal)) retouchBrush(*spot, 20);
    click({43, 243}, 0);
    // Waits for both the step's title and the end of the window's work, so the pixel is not read
    // while healing is still going on.
    wait(15, [&] { return undoTitle() == "Spot Healing Brush" && !driver.busy(window); });
    const uint32_t healed = layerPixel(driver, window, spotsId, 43, 243);
    // The dot was black, so a brightness of 201 or more means it has taken on the white around it.
    SelfTest::check(Px::lum(healed) >= 201 && undoTitle() == "Spot Healing Brush", "Spot Healing paints the dot away");

    driver.close(window);
}

} // namespace vintor::SharedChecks
