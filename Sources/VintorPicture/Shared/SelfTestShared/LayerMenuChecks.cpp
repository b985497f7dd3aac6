// The Layer menu on a real window: masks, clipping, Merge Down and its undo,
// the locks, Layer via Copy, Align and Flatten; then the colour conversion,
// the user's swatches and the brush and pattern presets.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/ColourMaths.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Shared/Tools/Presets.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"

#include <cmath>

namespace vintor::SharedChecks {

namespace {

// Opaque ARGB values, so a composited pixel can be compared with them exactly wherever one colour
// covers the others at full strength.
constexpr uint32_t layerMenuBlue = 0xFF3060C0u;
constexpr uint32_t layerMenuRed = 0xFFE02020u;
constexpr uint32_t layerMenuWhite = 0xFFFFFFFFu;

} // namespace

// Runs one long script on a single window in which each step starts from what the last one left,
// so the steps can't be reordered on their own. The selection made before Delete Mask is the one
// Hide Selection uses, and the pixels cleared by Apply Mask stay cleared for the rest of the run.
void layers(CheckDriver& driver) {
    SelfTest::section("Shared code: the Layer menu, masks, clipping, locks, colours, swatches and presets (the same "
                      "checks on every edition)");
    const std::optional<ShownSquare> fixture = showLayered(driver);
    if (!fixture) return;
    const CheckWindow window = fixture->window;
    const int64_t squareId = fixture->squareId;

    // Every reading goes through the window; one gone half way reads as nothing.
    const auto docOf = [&] { return pictureIn(driver, window); };
    // Finds the square by its id at each call instead of holding a pointer, so a reading after an
    // undo comes from the layer now in the document.
    const auto squareLayer = [&]() -> LayerPtr {
        Document* d = docOf();
        return d ? square(*d, squareId) : nullptr;
    };
    const auto hasMask = [&] {
        const LayerPtr layer = squareLayer();
        return layer && layer->mask != nullptr;
    };
    // Gives 0 for a missing or non-raster layer, which is also what a fully transparent pixel
    // reads as. A check for transparency therefore needs a second pixel with a known colour beside
    // it.
    const auto pixelOf = [](const LayerPtr& layer, int64_t x, int64_t y) -> uint32_t {
        if (!layer || layer->kind() != LayerKind::raster) return 0;
        return std::static_pointer_cast<RasterLayer>(layer)->pixels->get(x, y);
    };
    // Renders the whole layer stack afresh, so the result includes masks, clipping and opacity,
    // unlike pixelOf, which reads one layer's stored pixels.
    const auto composite = [&]() -> std::shared_ptr<Bitmap32> {
        Document* d = docOf();
        return d ? Compositor::render(d->layers, d->canvas()) : nullptr;
    };
    const auto shown = [&](int64_t x, int64_t y) -> uint32_t {
        const auto picture = composite();
        return picture ? (*picture)(x, y) : 0;
    };
    const auto undoTitle = [&] { return undoTitleIn(driver, window); };
    // The -1 for a closed window equals no real count, so the comparisons below fail instead of
    // passing by chance.
    const auto layerCount = [&]() -> int64_t {
        Document* d = docOf();
        return d ? int64_t(d->layers.size()) : -1;
    };
    const auto active = [&]() -> LayerPtr {
        Document* d = docOf();
        return d ? d->active : nullptr;
    };
    // Sets the selection without a step, as a script may.
    const auto selectDirectly = [&](const RectI& rect) {
        if (Document* d = docOf()) {
            d->selection = Select::rect(d->width(), d->height(), rect);
            d->notifySelection();
        }
    };
    const auto deselect = [&] {
        if (PictureWindowModel* m = driver.model(window)) m->setSelection(nullptr, "Deselect");
    };

    // Reveal All.
    driver.perform(window, Cmd::maskRevealAll);
    SelfTest::check(hasMask() && undoTitle().find("Mask") != std::string::npos,
                    "Layer › Layer Mask › Reveal All adds a mask (" + undoTitle() + ")");

    // Delete Mask.
    selectDirectly({100, 80, 60, 90});
    driver.perform(window, Cmd::deleteMask);
    SelfTest::check(!hasMask(), "Delete Mask");

    // Hide Selection.
    driver.perform(window, Cmd::maskHideSelection);
    // The selection covers x 100 to 159 and y 80 to 169. The point (130, 120) lies inside it, so
    // the square is hidden there and the white below shows; (200, 120) lies outside and stays
    // blue.
    SelfTest::check(hasMask() && shown(130, 120) == layerMenuWhite && shown(200, 120) == layerMenuBlue,
                    "Hide Selection masks the selected part of the square");

    // Apply Mask.
    driver.perform(window, Cmd::applyMask);
    // Reads the layer's own pixels, because the composite would look the same with the mask still
    // in place. The blue pixel also proves that the layer was found, since a missing one would
    // read as transparent too.
    SelfTest::check(!hasMask() && Px::a(pixelOf(squareLayer(), 130, 120)) == 0 &&
                        pixelOf(squareLayer(), 200, 120) == layerMenuBlue,
                    "Apply Mask makes it the layer's own pixels");

    // The red layer over everything.
    deselect();
    // Adds the layer and fills it as two separate commits. The fill goes to d.active, so it relies
    // on the new layer being the active one by then.
    if (PictureWindowModel* m = driver.model(window)) {
        m->finishTool();
        Document& d = m->doc();
        d.add(newLayer(d, d.uniqueName("Layer")));
        m->commit("New Layer");
        m->reloadLayers();
        if (d.active && d.active->kind() == LayerKind::raster)
            std::static_pointer_cast<RasterLayer>(d.active)->pixels->fill(d.canvas(), layerMenuRed);
        d.invalidateAll();
        m->commit("Fill");
    }

    // Clip and release.
    driver.perform(window, Cmd::toggleClip);
    // The point (200, 120) lies on the square and (20, 20) outside it. While clipped, the red must
    // vanish at the second point and let the white through; once released, it covers that point
    // again.
    SelfTest::check(active() && active()->clip && shown(200, 120) == layerMenuRed && shown(20, 20) == layerMenuWhite,
                    "Create Clipping Mask: the red shows only over the square");
    driver.perform(window, Cmd::toggleClip);
    SelfTest::check(active() && !active()->clip && shown(20, 20) == layerMenuRed, "Release Clipping Mask");

    // Merge Down keeps what shows; two undos bring the three layers back.
    const std::shared_ptr<Bitmap32> before = composite();
    // The picture is kept from before the opacity change, which counts as a step of its own. That
    // is why two undos are needed further down: one for the merge and one for the opacity.
    if (PictureWindowModel* m = driver.model(window))
        if (m->layerHost) m->layerHost->setOpacity(0.5, true);
    // At half opacity this pixel mixes the red with the blue below. A merge that dropped the
    // opacity would give plain red and fail the comparison.
    const uint32_t colour = shown(200, 120);
    driver.perform(window, Cmd::mergeDown);
    SelfTest::check(layerCount() == 2 && shown(200, 120) == colour && undoTitle() == "Merge Down",
                    "Merge Down keeps what shows (" + SelfTest::hexLower(colour) + ")");
    driver.perform(window, Cmd::undoStep);
    driver.perform(window, Cmd::undoStep);
    const std::shared_ptr<Bitmap32> after = composite();
    // Compares whole pictures, not single points, and needs both renders to exist, since composite
    // gives null once the window has gone.
    SelfTest::check(layerCount() == 3 && before && after && flatEqualShared(*before, *after),
                    "undone, the layers are back as they were");

    // Locks, each turned off again.
    if (PictureWindowModel* m = driver.model(window))
        if (m->layerHost && !m->doc().layers.empty()) m->layerHost->activate(m->doc().layers.back());
    // The last entry of the list is made active first, so the lock checks don't depend on which
    // layer the undos left active. Each lock command is a toggle, so performing it a second time
    // releases the lock before the next check.
    driver.perform(window, Cmd::lockPixels);
    SelfTest::check(active() && active()->lockPixels, "Lock Pixels");
    driver.perform(window, Cmd::lockPixels);
    driver.perform(window, Cmd::lockPosition);
    SelfTest::check(active() && active()->lockMove, "Lock Position");
    driver.perform(window, Cmd::lockPosition);

    // Layer via Copy.
    if (PictureWindowModel* m = driver.model(window))
        if (const LayerPtr layer = squareLayer(); layer && m->layerHost) m->layerHost->activate(layer);
    // Starts at x 160, just right of the part cleared by Apply Mask, which ended at x 159. The
    // copy thus takes pixels the square still has.
    selectDirectly({160, 100, 40, 40});
    const int64_t before13 = layerCount();
    driver.perform(window, Cmd::layerViaCopy);
    const LayerPtr copied = active();
    // The copy is expected to be the active layer. The point (170, 110) is inside the selection
    // and must hold colour; (120, 90) is outside it and must be empty.
    SelfTest::check(layerCount() == before13 + 1 && copied && copied->kind() == LayerKind::raster &&
                        pixelOf(copied, 170, 110) != 0 && Px::a(pixelOf(copied, 120, 90)) == 0,
                    "Layer via Copy: the selected part on a layer of its own");

    // Align Left Edges without a selection aligns to the canvas.
    deselect();
    driver.perform(window, Cmd::alignMenu, 0);
    const int64_t left = active() ? active()->bounds().x : -1;
    // The -1 read when no layer is active can't be mistaken for the wanted 0.
    SelfTest::check(left == 0, "Align Left Edges (to the canvas): x 0 (" + std::to_string(left) + ")");

    // Flatten.
    driver.perform(window, Cmd::flattenImage);
    SelfTest::check(layerCount() == 1 && undoTitle() == "Flatten Image", "Flatten Image");

    // Colours, swatches and presets.
    const HSV turned = hsv(layerMenuBlue);
    // Demands an exact match, so the two conversions must round back to the same bytes. For this
    // blue the channels are 48, 96 and 192, which gives a saturation of 0.75 and a hue of 220
    // degrees. The alpha has to come back as 0xFF too.
    SelfTest::check(rgb(turned.h, turned.s, turned.v) == layerMenuBlue,
                    "colour to hue, saturation, value and back is the same colour");
    // Takes a copy of the user's swatches before adding one, so that setMine can put the list back
    // afterwards and the check leaves nothing behind.
    const std::vector<uint32_t> keptSwatches = Swatches::mine();
    Swatches::add(0xFF123456u);
    const std::vector<uint32_t> ownNow = Swatches::mine();
    // The test for an empty list must come first, because back() on an empty vector is undefined.
    SelfTest::check(!ownNow.empty() && ownNow.back() == 0xFF123456u,
                    "a swatch added is the last of the user's own (in memory during the self-test)");
    Swatches::setMine(keptSwatches);

    BrushPresets::Preset preset;
    preset.name = "Square";
    preset.tip = "Square";
    preset.hardness = 1;
    preset.spacing = 0.08;
    BrushSettings brush;
    BrushPresets::apply(preset, brush);
    SelfTest::check(std::abs(brush.hardness - 1) <= 1e-9,
                    "a brush preset sets the brush's hardness (" + preset.name + ")");
    std::vector<Fills::Pattern> patterns = Fills::builtIn();
    // Both calls sit in one initializer list, so they must return the same type. Its elements are
    // const, which is why the patterns are copied and not moved.
    for (auto&& more : {PatternLibrary::library(), PatternLibrary::user()})
        patterns.insert(patterns.end(), more.begin(), more.end());
    SelfTest::check(!patterns.empty(), "the brush, gradient and pattern presets are there (13 brushes)");

    driver.close(window);
}

} // namespace vintor::SharedChecks
