// Thick paint: a layer's paint-depth plane is lit in the composited picture,
// a layer without depth and the flat top of thick paint show exactly as
// painted, and with the light off the picture is flat.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Impasto.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"

#include <algorithm>

namespace vintor::SharedChecks {

namespace {

constexpr uint32_t paintColour = 0xFF806040u;
constexpr uint32_t plainColour = 0xFF2050D0u;

// Copies the current relief and changes its show flag alone, so the other light settings stay as
// they were. The setting is shared and not the document's own, which is why the check has to put
// it back.
void showRelief(bool show) {
    Impasto::Relief relief = *Impasto::current();
    relief.show = show;
    Impasto::set(relief);
}

// 64 x 64: "Paint" filled, thick over (16, 16, 32, 32), under "Plain" with
// only its top-left 8 x 8 corner painted.
std::shared_ptr<Document> thickPicture() {
    auto doc = std::make_shared<Document>(64, 64, 72.0);
    doc->name = "Thick 203.vinpic";
    auto paint = newLayer(*doc, "Paint");
    paint->pixels->fill(doc->canvas(), paintColour);
    paint->depth = std::make_shared<Tiles>(0u);
    // The rectangle is x, y, width and height, so the thick part covers 16 to 47 both ways. Its
    // slopes lie along that border, while the middle at (32, 32) is flat.
    paint->depth->fill({16, 16, 32, 32}, 0xFF000000u);
    auto plain = newLayer(*doc, "Plain");
    // Plain gets no depth plane, and its corner ends at 7, well clear of the thick part, so no
    // slope can touch its colour.
    plain->pixels->fill({0, 0, 8, 8}, plainColour);
    doc->layers = {paint, plain};
    doc->active = paint;
    doc->history().reset("New");
    return doc;
}

} // namespace

// Compares pixel by pixel up to the shorter bitmap's count, so bitmaps of different sizes are
// never read past their end; the surplus is not counted as differing.
int64_t differingPixels(const Bitmap32& a, const Bitmap32& b) {
    const int64_t n = std::min(a.count(), b.count());
    int64_t differing = 0;
    for (int64_t i = 0; i < n; ++i) differing += a.px[i] != b.px[i];
    return differing;
}

// Unlit places must match the painted colour exactly, while the edge must match it with the light
// off and differ with it on. The outermost ring of a 32 x 32 square has 124 pixels, so asking for
// more than 60 wants about half of that ring changed.
bool reliefShown(const ReliefMeasures& m) {
    return m.differing > 60 && m.litTop == paintColour && m.litPlain == plainColour && m.flatEdge == paintColour &&
           m.litEdge != paintColour && m.paintLit && !m.plainLit;
}

void impasto203(CheckDriver& driver) {
    SelfTest::section("Shared code: Vintor Paint's thick paint shown (the same checks on every edition)");
    // Kept before anything is changed; both ways out of the function restore it.
    const bool keptShow = Impasto::current()->show;
    showRelief(true);

    std::shared_ptr<Document> picture = thickPicture();
    const CheckWindow window = driver.show(picture);
    // Lets go of the local reference, so from here on the picture is reached through the window
    // alone.
    picture.reset();
    if (window.expired()) {
        SelfTest::check(false, "a picture with thick paint opens");
        showRelief(keptShow);
        return;
    }

    ReliefMeasures m;
    if (auto host = window.lock()) {
        const Document& doc = host->document();
        const RectI whole{0, 0, doc.width(), doc.height()};
        // Both bitmaps come from the same layers and area, with only the light switched between
        // them, so a pixel that differs does so because of the relief.
        const std::shared_ptr<Bitmap32> lit = Compositor::render(doc.layers, whole);
        showRelief(false);
        const std::shared_ptr<Bitmap32> flat = Compositor::render(doc.layers, whole);
        // The light goes on again before the relief is read further down, because the question of
        // whether each layer is lit is put with that relief.
        showRelief(true);
        m.differing = differingPixels(*lit, *flat);
        // Every reading stays inside the 64 x 64 picture the fixture made.
        const auto at = [](const Bitmap32& b, int64_t x, int64_t y) { return x < b.w && y < b.h ? b(x, y) : 0u; };
        // The points are the middle of the thick square, a pixel inside Plain's corner, and column
        // 16, the first thick one, half way down. That edge pixel is read from both bitmaps.
        m.litTop = at(*lit, 32, 32);
        m.litPlain = at(*lit, 3, 3);
        m.litEdge = at(*lit, 16, 32);
        m.flatEdge = at(*flat, 16, 32);
        const Impasto::Relief relief = *Impasto::current();
        for (const LayerPtr& layer : doc.layers) {
            auto* raster = as<RasterLayer>(layer.get());
            // Layers that are not raster layers are passed over.
            if (!raster) continue;
            if (raster->name == "Paint") m.paintLit = Impasto::lit(*raster, relief);
            if (raster->name == "Plain") m.plainLit = Impasto::lit(*raster, relief);
        }
    }
    SelfTest::check(reliefShown(m), "a layer with Vintor Paint's thickness shows lit in the picture shown (its slopes, " +
                                        std::to_string(m.differing) +
                                        " pixels), its flat top and a layer with no thickness exactly as painted; "
                                        "with the light off it is flat");

    // The window is closed while the light is still on, and the user's setting comes back last.
    driver.close(window);
    showRelief(keptShow);
}

} // namespace vintor::SharedChecks
