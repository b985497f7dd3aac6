// Fill opacity and Blend If: Fill hiding a layer's own pixels but not its
// style, a layer clipped to a base with no fill, the Layers panel's Fill
// field; Blend If on This Layer, on the Underlying Layer and with a split
// slider; both kept by native and Photoshop files; and the Layer Style
// dialog's Blending Options page as one step that Undo takes back.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/StyleDialog.hpp"
#include "VintorPicture/Panels/LayerControls.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/StyleSession.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vintor::SelfTest {

namespace {

// Colours are packed with alpha in the top byte, then red, green and blue, so 0xFFE5484D is opaque
// with red 229, green 72 and blue 77. The checks that compare with == therefore compare alpha as
// well, while blendNear leaves it out.
constexpr uint32_t blendWhite = 0xFFFFFFFFu;
constexpr uint32_t blendBlack = 0xFF000000u;
constexpr uint32_t blendRed = 0xFFE5484Du;
constexpr uint32_t blendBlue = 0xFF2050D0u;
constexpr uint32_t blendGreen = 0xFF30A060u;
constexpr uint32_t blendMidGrey = 0xFF808080u;
constexpr uint32_t blendDarkGrey = 0xFF202020u;
constexpr uint32_t blendLightGrey = 0xFFE0E0E0u;

// Several rectangles and sample points below are written out as numbers for this size, such as the
// split at x = 150 and the points at x = 50 and x = 250. Changing the size means changing those
// too.
constexpr int64_t blendWidth = 300;
constexpr int64_t blendHeight = 200;

// 300 x 200 at 72 ppi, one full "Background" of the colour, one step "New".
std::shared_ptr<Document> blendMake(const std::string& name, uint32_t colour) {
    auto doc = std::make_shared<Document>(blendWidth, blendHeight, 72.0);
    doc->name = name;
    auto background = std::make_shared<RasterLayer>();
    background->id = doc->newId();
    background->name = "Background";
    background->pixels->fill(doc->canvas(), colour);
    doc->layers = {background};
    doc->active = background;
    // The history is reset after the background is in place, so the "New" state already holds it.
    doc->history().reset("New");
    return doc;
}

// A layer of the colour over the rectangle, on top and active.
std::shared_ptr<RasterLayer> blendSquare(Document& doc, const std::string& name, RectI area, uint32_t colour) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->name = name;
    layer->pixels->fill(area, colour);
    doc.layers.push_back(layer);
    doc.active = layer;
    return layer;
}

std::shared_ptr<Bitmap32> blendRender(const Document& doc) {
    // The rendered area starts at 0, 0, so a position in the bitmap is the same position in the
    // document.
    return Compositor::render(doc.layers, RectI(0, 0, doc.width(), doc.height()));
}

uint32_t blendAt(const std::shared_ptr<Bitmap32>& picture, int64_t x, int64_t y) {
    // A missing picture or a point outside it gives 0, which has zero alpha and so never equals
    // one of the opaque colours above. Under blendNear it would pass for black, because alpha is
    // not compared there.
    return picture && x >= 0 && y >= 0 && x < picture->w && y < picture->h ? (*picture)(x, y) : 0u;
}

// A fresh composite's pixel.
uint32_t blendPixel(const Document& doc, int64_t x, int64_t y) { return blendAt(blendRender(doc), x, y); }

// Red, green and blue each within the tolerance; alpha is not compared.
bool blendNear(uint32_t a, uint32_t b, int tolerance) {
    return std::abs(Px::r(a) - Px::r(b)) <= tolerance && std::abs(Px::g(a) - Px::g(b)) <= tolerance &&
           std::abs(Px::b(a) - Px::b(b)) <= tolerance;
}

// The largest channel difference; 999 for bitmaps of different sizes or a missing one.
int blendWorst(const std::shared_ptr<Bitmap32>& a, const std::shared_ptr<Bitmap32>& b) {
    // 999 is above the largest possible channel difference, 255, so a missing or wrongly sized
    // bitmap fails whatever limit the caller sets.
    if (!a || !b || a->w != b->w || a->h != b->h) return 999;
    int worst = 0;
    for (int64_t y = 0; y < a->h; ++y)
        for (int64_t x = 0; x < a->w; ++x) {
            // The shifts 0, 8, 16 and 24 take in all four channels, so a difference in alpha
            // counts here, unlike in blendNear.
            const uint32_t p = (*a)(x, y), q = (*b)(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
        }
    return worst;
}

int blendWorstOf(const std::shared_ptr<Bitmap32>& expected, const std::shared_ptr<Document>& doc) {
    // A null document, as from a file that did not open, gives the same 999 and so fails the
    // caller's check without a separate test.
    return doc ? blendWorst(expected, blendRender(*doc)) : 999;
}

// The first layer of the name from the bottom of the list; null when none.
LayerPtr blendNamed(const Document* doc, const std::string& name) {
    if (!doc) return nullptr;
    for (const LayerPtr& layer : doc->layers)
        if (layer && layer->name == name) return layer;
    return nullptr;
}

double blendFillOf(const std::shared_ptr<Document>& doc) {
    const LayerPtr square = blendNamed(doc.get(), "Square");
    // -1 lies outside the 0 to 1 that Fill uses here, so a lost document or layer cannot match an
    // expected value.
    return square ? square->fill : -1.0;
}

// The grey channel's eight values of the "Red" layer's Blend If, joined by
// commas; "none" without a document, a layer or ranges.
std::string blendRanges(const Document* doc) {
    const LayerPtr red = blendNamed(doc, "Red");
    if (!red || !red->blendIf) return "none";
    std::string out;
    for (size_t i = 0; i < 8; ++i) {
        if (i) out += ',';
        out += decimal(red->blendIf->v[i]);
    }
    return out;
}

void blendSetRanges(Layer& layer, bool under, int64_t b0, int64_t b1, int64_t w0, int64_t w1) {
    // A new set of ranges replaces what the layer had, so only the grey channel's four values for
    // the chosen row are set and the rest stay as BlendRanges starts them. Equal halves, such as
    // 50, 50, make a hard edge; different ones, such as 0, 255, make a fade.
    layer.blendIf = std::make_shared<BlendRanges>();
    layer.blendIf->set(0, under, b0, b1, w0, w1);
}

// One document and its "Square" layer serve every check here, so each part must put fill, opacity
// and effects back before the next relies on them. The first three checks render in memory; the
// last two work on the document through an open window.
void blendFillHalf(CheckDriver& driver) {
    const std::shared_ptr<Document> doc = blendMake("Fill", blendWhite);
    // The square covers x 100 to 199 and y 50 to 149. The point (150, 100) is well inside it, and
    // (98, 100) is two pixels left of its edge, within the 4 pixel outside stroke.
    const std::shared_ptr<RasterLayer> square = blendSquare(*doc, "Square", RectI(100, 50, 100, 100), blendRed);
    {
        auto style = std::make_shared<LayerEffects>();
        auto overlay = std::make_shared<OverlayFx>();
        overlay->on = true;
        overlay->color = blendBlue;
        overlay->opacity = 0.5;
        style->colorOverlay = overlay;
        auto stroke = std::make_shared<StrokeFx>();
        stroke->on = true;
        stroke->size = 4;
        stroke->position = 0;
        stroke->color = blendBlack;
        style->stroke = stroke;
        square->effects = style;
        style->touch();
    }

    // Only fill changes between the two renders, so any difference between them comes from it.
    const auto a = blendRender(*doc);
    square->fill = 0;
    const auto b = blendRender(*doc);
    const uint32_t insideA = blendAt(a, 150, 100), insideB = blendAt(b, 150, 100);
    const uint32_t ringA = blendAt(a, 98, 100), ringB = blendAt(b, 98, 100);
    // At 100% the overlay mixes with the red, giving about (130, 76, 142). At 0% it mixes with the
    // white below, giving about (143, 167, 231). The green values are far enough apart that a
    // tolerance of 6 cannot confuse the two. The stroke must match exactly and be dark.
    check(blendNear(insideB, Px::mix(blendWhite, blendBlue, 128), 6) &&
              blendNear(insideA, Px::mix(blendRed, blendBlue, 128), 6) && ringA == ringB && Px::lum(ringA) < 40,
          "Fill 0% hides a layer's own pixels but not its style: the half-strength blue overlay shows over white, the "
          "outside stroke stays a ring round it (inside " +
              hex8(insideA) + " at 100%, " + hex8(insideB) + " at 0%; stroke " + hex8(ringA) + " / " + hex8(ringB) +
              ")");

    // With the style gone, half fill and half opacity should both give red over white at half
    // strength, about (242, 163, 166).
    square->effects = nullptr;
    square->fill = 0.5;
    const uint32_t byFill = blendPixel(*doc, 150, 100);
    square->fill = 1.0;
    square->opacity = 0.5;
    const uint32_t byOpacity = blendPixel(*doc, 150, 100);
    check(blendNear(byFill, byOpacity, 1) && blendNear(byFill, Px::mix(blendWhite, blendRed, 128), 3),
          "without a style, Fill works as opacity does (" + hex8(byFill) + " and " + hex8(byOpacity) + ")");

    // Opacity goes back to 1 so that only the zero fill acts on the base while the clipped layer
    // is tested.
    square->opacity = 1.0;
    square->fill = 0;
    auto picture = std::make_shared<RasterLayer>();
    picture->id = doc->newId();
    picture->name = "Picture";
    // The green layer fills the whole canvas and sits directly above the square, so without
    // clipping it would also cover the point (20, 20), which has to stay pure white.
    picture->clip = true;
    picture->pixels->fill(doc->canvas(), blendGreen);
    doc->layers.push_back(picture);
    {
        const auto shown = blendRender(*doc);
        const uint32_t inside = blendAt(shown, 150, 100), outside = blendAt(shown, 20, 20);
        check(blendNear(inside, blendGreen, 2) && Px::r(outside) == 255 && Px::g(outside) == 255 &&
                  Px::b(outside) == 255,
              "a layer clipped to a base with 0% fill shows inside the base's shape, at full strength, and nowhere "
              "else (inside " +
                  hex8(inside) + ", outside " + hex8(outside) + ")");
    }

    // The layer is removed by pointer, hence the conversion to LayerPtr. Fill returns to 1 so that
    // setting it to 0.4 through the panel is a real change.
    std::erase(doc->layers, LayerPtr(picture));
    square->fill = 1.0;
    const CheckWindow window = driver.show(doc);
    PictureWindowModel* c = driver.model(window);
    if (!c) return;

    // The layer is made active directly on the document, so the panel is reloaded before its Fill
    // field is used.
    c->doc().active = blendNamed(&c->doc(), "Square");
    LayersPanel* const layersPanel = QtCheckDriver::widgets(window).layersPanel;
    if (layersPanel) layersPanel->reload();
    SliderField* field = layersPanel && layersPanel->controls ? layersPanel->controls->fillField : nullptr;
    if (field) {
        // As a hand would: the slider and the text first, then the field's own callback.
        field->slider->setPosition(field->fromValue(0.4));
        field->value->showText(field->format(0.4));
        if (field->changed) field->changed(0.4);
    }
    // The result of the wait is not used; the check below reads the fill and the step title
    // itself, so a step that never arrives fails there.
    wait(5, [c] { return c->doc().history().undoTitle() == "Fill Opacity"; });
    const LayerPtr shownSquare = blendNamed(&c->doc(), "Square");
    const double fill = shownSquare ? shownSquare->fill : -1.0;
    const std::string step = c->doc().history().undoTitle();
    check(std::abs(fill - 0.4) < 1e-9 && step == "Fill Opacity" && field && field->slider->isEnabled(),
          "the Layers panel's Fill field sets the layer's Fill, as one step (fill " + value(fill) + ", step " + step +
              ")");

    // A shadow is added before saving because without a style Fill and opacity look the same. A
    // reader that took Fill for opacity would fade the shadow too, and the pixel comparison would
    // show it.
    if (shownSquare) {
        auto style = std::make_shared<LayerEffects>();
        auto shadow = std::make_shared<ShadowFx>();
        shadow->on = true;
        shadow->distance = 6;
        shadow->size = 4;
        shadow->opacity = 0.8;
        style->dropShadow = shadow;
        shownSquare->effects = style;
        style->touch();
    }
    const auto expected = blendRender(c->doc());
    const auto [native, photoshop] = savedAndReopened(c->doc(), out, "fill");
    // Either reopened document may be null; the helpers then give -1 and 999, and the check fails
    // instead of reading through a null pointer.
    const double nativeFill = blendFillOf(native), photoshopFill = blendFillOf(photoshop);
    const int nativeWorst = blendWorstOf(expected, native), photoshopWorst = blendWorstOf(expected, photoshop);
    // A Photoshop file keeps Fill in one byte, where 0.4 is 102 of 255. One step is about 0.0039,
    // so the limit of 0.003 allows for rounding but not for a value a whole step off. The native
    // file must render without any difference.
    check(std::abs(nativeFill - 0.4) < 1e-6 && std::abs(photoshopFill - 0.4) < 0.003 && nativeWorst == 0 &&
              photoshopWorst < 3,
          "Fill is kept by a Vintorcraft Picture file and by a Photoshop file (.vinpic " + value(nativeFill) +
              " (worst " + decimal(nativeWorst) + "), .psd " + fixedDecimals(photoshopFill, 3) + " (worst " +
              decimal(photoshopWorst) + "))");
    driver.close(window);
}

// This Layer's grey range of the layer as "(b0, b1, w0, w1)"; "none" without ranges.
std::string blendThisLayerText(const LayerPtr& layer) {
    if (!layer || !layer->blendIf) return "none";
    // Channel 0 is the grey one, and false picks This Layer over the Underlying Layer.
    const BlendRanges::Range r = layer->blendIf->range(0, false);
    return "(" + decimal(r.b0) + ", " + decimal(r.b1) + ", " + decimal(r.w0) + ", " + decimal(r.w1) + ")";
}

// Three documents cover the rendering: twoTone for This Layer, under for the Underlying Layer and
// ramped for a split slider. Then under is saved and reopened, and twoTone is used again in a
// window for the dialog and Undo.
void blendIfHalf(CheckDriver& driver) {
    const std::shared_ptr<Document> twoTone = blendMake("Blend If", blendMidGrey);
    {
        auto layer = std::make_shared<RasterLayer>();
        layer->id = twoTone->newId();
        layer->name = "Black and white";
        layer->pixels->fill(RectI(0, 0, 150, 200), blendBlack);
        layer->pixels->fill(RectI(150, 0, 150, 200), blendWhite);
        twoTone->layers.push_back(layer);
        twoTone->active = layer;
        // Tones below 50 are hidden. Black, at 0, gives way to the mid grey background, while
        // white, at 255, is still within the range and shows.
        blendSetRanges(*layer, false, 50, 50, 255, 255);
        const auto shown = blendRender(*twoTone);
        const uint32_t left = blendAt(shown, 50, 100), right = blendAt(shown, 250, 100);
        check(left == blendMidGrey && right == blendWhite,
              "Blend If, This Layer: with the black slider at 50 its black does not show, its white does (" +
                  hex8(left) + " and " + hex8(right) + ")");
    }

    const std::shared_ptr<Document> under = blendMake("Blend If, underlying", blendDarkGrey);
    // The right half of the background is painted over, leaving tone 32 on the left and 224 on the
    // right, one on each side of the white slider at 128.
    if (auto* background = under->layers.front()->as<RasterLayer>())
        background->pixels->fill(RectI(150, 0, 150, 200), blendLightGrey);
    {
        const auto red = blendSquare(*under, "Red", RectI(0, 0, 300, 200), blendRed);
        // The red layer covers everything, so its own tone is the same throughout and only the
        // background decides where it shows: 32 is within 0 to 128, 224 is above it.
        blendSetRanges(*red, true, 0, 0, 128, 128);
        const auto shown = blendRender(*under);
        const uint32_t left = blendAt(shown, 50, 100), right = blendAt(shown, 250, 100);
        check(left == blendRed && right == blendLightGrey,
              "Blend If, Underlying Layer: with the white slider at 128 the layer shows only over the dark tones (" +
                  hex8(left) + " and " + hex8(right) + ")");
    }

    {
        const std::shared_ptr<Document> ramped = blendMake("Blend If, split", blendBlack);
        auto ramp = std::make_shared<RasterLayer>();
        ramp->id = ramped->newId();
        ramp->name = "Ramp";
        Bitmap32 levels(256, 10);
        // Each column x holds the grey of level x, so the column sampled is also the tone tested.
        for (int64_t y = 0; y < 10; ++y)
            for (int64_t x = 0; x < 256; ++x) levels(x, y) = 0xFF000000u + uint32_t(x) * 0x010101u;
        ramp->pixels->writeRect(0, 0, levels);
        ramped->layers.push_back(ramp);
        // The black slider is split from 0 to 255, so a tone x shows at about x / 255 strength,
        // and over black the result is x * x / 255.
        blendSetRanges(*ramp, false, 0, 255, 255, 255);
        const auto shown = blendRender(*ramped);
        const int middle = Px::r(blendAt(shown, 128, 5)), top = Px::r(blendAt(shown, 255, 5));
        const int low = Px::r(blendAt(shown, 10, 5));
        // Tone 128 gives about 64, 255 stays 255 and 10 falls below 1. With no fade the middle
        // would read 128 and the low one 10, both outside these limits.
        check(std::abs(middle - 64) <= 3 && top >= 250 && low <= 2,
              "a split slider fades the layer in between its halves (a mid grey shows at about half strength) (at "
              "128: " +
                  decimal(middle) + ", at 255: " + decimal(top) + ")");
    }

    {
        const auto [native, photoshop] = savedAndReopened(*under, out, "blendif");
        const std::string kept = blendRanges(under.get());
        const std::string nativeRanges = blendRanges(native.get()), photoshopRanges = blendRanges(photoshop.get());
        // The ranges are compared as text and a pixel is rendered as well: had the ranges been
        // lost or ignored, the red layer would cover (250, 100) instead of leaving it light grey.
        // The null tests come before each document is used.
        check(nativeRanges == kept && photoshopRanges == kept && native &&
                  blendPixel(*native, 250, 100) == blendLightGrey && photoshop &&
                  blendPixel(*photoshop, 250, 100) == blendLightGrey,
              "Blend If is kept by a Vintorcraft Picture file and by a Photoshop file (" + kept + " / " +
                  nativeRanges + " / " + photoshopRanges + ")");
    }

    const LayerPtr blackAndWhite = blendNamed(twoTone.get(), "Black and white");
    // The ranges set earlier are cleared and the history starts afresh, so the dialog opens on a
    // layer without Blend If and Undo has that state to return to.
    blackAndWhite->blendIf = nullptr;
    twoTone->active = blackAndWhite;
    twoTone->history().reset("New");
    const CheckWindow window = driver.show(twoTone);
    PictureWindowModel* c = driver.model(window);
    if (!c) return;

    c->layerHost->openLayerStyle(StyleSession::blendingPage);
    wait(5, [&window] { return QtCheckDriver::styleDialog(window) != nullptr; });
    waitUntilDrawn(5, QtCheckDriver::styleDialog(window));
    // A QPointer turns null when the dialog is deleted, which can happen while the waits let
    // events run. That is why it is tested again before the picture and ok().
    QPointer<StyleDialog> dialog = QtCheckDriver::styleDialog(window);
    if (dialog && dialog->blendIfBars && dialog->blendIfBars->thisLayer) {
        // The This Layer black slider dragged to 50, both halves together.
        BlendIfBar& bar = *dialog->blendIfBars->thisLayer;
        // The black slider may not pass the white one, so the value is capped at w0; with white at
        // 255 it becomes 50. Both halves get the same value, which keeps the slider whole.
        bar.points.b0 = bar.points.b1 = std::min(50, bar.points.w0);
        bar.update();
        // Assigning the points only changes the bar; the callback is what passes the new values
        // on.
        if (bar.changed) bar.changed();
        // The dialog shows the change before it is pictured.
        waitUntilDrawn(5, dialog);
    }
    if (dialog) {
        shot(dialog, "17c blending options");
        dialog->ok();
        // The document is read only after the dialog has gone, so the checks see what ok() left
        // behind and not a preview.
        waitUntilDeleted(5, dialog);
    }

    Document& shown = c->doc();
    const LayerPtr edited = blendNamed(&shown, "Black and white");
    const uint32_t left = blendPixel(shown, 50, 100);
    const std::string step = shown.history().undoTitle();
    // The dialog was opened through the layer host, so the menu item is looked up separately, only
    // to see that it exists.
    const bool item = menuItem(QtCheckDriver::widgets(window).window, {"Layer", "Blending Options\u2026"}) != nullptr;
    // All four values are compared, so the white slider must also have stayed at 255, 255.
    const bool ranged = edited && edited->blendIf &&
                        edited->blendIf->range(0, false) == BlendRanges::Range{50, 50, 255, 255};
    check(ranged && left == blendMidGrey && step == "Blending Options" && item,
          "Layer > Blending Options: the This Layer black slider dragged to 50 hides the black, as one step "
          "\"Blending Options\" (" +
              blendThisLayerText(edited) + ", " + hex8(left) + ", step " + step + ")");

    QtCheckDriver::undoStep(window);
    // The layer is looked up by name at each poll, so the test does not depend on Undo keeping the
    // same layer object.
    wait(5, [c] {
        const LayerPtr layer = blendNamed(&c->doc(), "Black and white");
        return !layer || !layer->blendIf;
    });
    const LayerPtr undone = blendNamed(&c->doc(), "Black and white");
    // A missing layer counts as cleared here, but the pixel test still catches it: the mid grey
    // background would show instead of black.
    const bool cleared = !undone || !undone->blendIf;
    const uint32_t back = blendPixel(c->doc(), 50, 100);
    check(cleared && back == blendBlack,
          "undo takes Blend If off again (" + hex8(blendPixel(c->doc(), 50, 100)) + ")");
    driver.close(window);
}

} // namespace

// The two halves build their own documents and windows, so neither depends on what the other
// leaves behind.
void blending132(CheckDriver& driver) {
    section("Fill opacity and Blend If (" + VintorFile::appName + " 1.31)");
    blendFillHalf(driver);
    blendIfHalf(driver);
}

} // namespace vintor::SelfTest
