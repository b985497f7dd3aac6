// Content-aware scaling by seam carving: a disc keeping its shape while the
// picture narrows, widens or shortens round it, a protected band kept whole,
// then Edit > Content-Aware Scale on a window as one step, with its key.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Retouch/SeamCarve.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QAction>
#include <QKeySequence>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vintor::SelfTest {

namespace {

// A red disc of radius 30 about (90, 75) on a light blue that darkens upwards.
Bitmap32 seamDiscPicture() {
    Bitmap32 picture(300, 150);
    for (int64_t y = 0; y < 150; ++y)
        for (int64_t x = 0; x < 300; ++x) {
            const int64_t dx = x - 90, dy = y - 75;
            // The test is strict, so the disc spans columns 61 to 119 and rows 46 to 104, 59
            // pixels each way. The background's red runs from 120 in row 0 to 169 in row 149 and
            // its green from 160 to 197, which keeps it clear of the limits seamDisc tells the
            // disc by.
            picture(x, y) = dx * dx + dy * dy < 900
                                ? 0xFFD02020u
                                : 0xFF000000u + uint32_t(120 + y / 3) * 0x10000u + uint32_t(160 + y / 4) * 0x100u + 230u;
        }
    return picture;
}

// Random opaque colours with a flat grey band over columns 0 to 99.
Bitmap32 seamNoisePicture() {
    Bitmap32 picture(300, 100);
    // A fixed seed gives the same picture on each run, so the band widths measured later can be
    // compared with fixed limits. The unsigned arithmetic wraps at 32 bits, which the generator
    // relies on.
    uint32_t state = 3;
    for (int64_t y = 0; y < 100; ++y)
        for (int64_t x = 0; x < 300; ++x) {
            state = state * 1103515245u + 12345u;
            // The shift leaves 24 bits of colour, so the opaque alpha can be put on top without
            // disturbing them.
            picture(x, y) = x < 100 ? 0xFF808080u : 0xFF000000u | (state >> 8);
        }
    return picture;
}

// The carver's result; one that throws leaves a 1 x 1 picture.
std::shared_ptr<Bitmap32> seamScaled(const Bitmap32& picture, int64_t width, int64_t height,
                                     const std::vector<uint8_t>* protect) {
    // A throw or an empty result ends in the 1 x 1 picture, whose size matches none of those asked
    // for, so a failed carve shows up as a failed check with its figures while the run goes on.
    try {
        SeamCarve::Scaled scaled = SeamCarve::scale(picture, width, height, protect, nullptr, *CancelToken::none(), {});
        if (scaled.picture) return scaled.picture;
    } catch (...) {
    }
    return std::make_shared<Bitmap32>(1, 1);
}

// The width and height of the red disc's bounds; 0 x 0 without one.
std::pair<int64_t, int64_t> seamDisc(const Bitmap32& picture) {
    // The bounds start inside out, so the first red pixel sets both ends of each. If right is
    // still -1 at the end, no pixel matched. For columns 61 to 119 the width is 119 - 61 + 1 = 59.
    int64_t left = picture.w, right = -1, top = picture.h, bottom = -1;
    for (int64_t y = 0; y < picture.h; ++y)
        for (int64_t x = 0; x < picture.w; ++x) {
            const uint32_t p = picture(x, y);
            // The disc has red 208 and green 32. A pixel blended half and half with the background
            // has a green of 96 or more and is left out, so soft edges do not widen the disc.
            if (Px::r(p) <= 180 || Px::g(p) >= 80) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (right < 0) return {0, 0};
    return {right - left + 1, bottom - top + 1};
}

// The flat grey pixels of row 50.
int64_t seamFlat(const Bitmap32& picture) {
    // Row 50 has to exist before it is read; the 1 x 1 picture of a failed carve counts as 0 here.
    if (picture.h <= 50) return 0;
    int64_t count = 0;
    for (int64_t x = 0; x < picture.w; ++x)
        if (picture(x, 50) == 0xFF808080u) ++count;
    return count;
}

// The drawn disc measures 59 pixels, so it may lose three or gain five before a check fails.
bool seamNear60(int64_t v) { return v >= 56 && v <= 64; }

std::string seamText(int64_t v) { return std::to_string(v); }

} // namespace

void contentScale127(CheckDriver& driver) {
    section("Content-Aware Scale (" + VintorFile::appName + " 1.26)");
    const Bitmap32 discPicture = seamDiscPicture();
    const std::shared_ptr<Bitmap32> narrower = seamScaled(discPicture, 200, 150, nullptr);
    const std::shared_ptr<Bitmap32> wider = seamScaled(discPicture, 400, 150, nullptr);
    const std::shared_ptr<Bitmap32> shorter = seamScaled(discPicture, 300, 100, nullptr);
    // The control: two thirds of the width squeezes the disc from 59 to about 39 pixels, under the
    // limit of 45 below, so the test picture is one where the difference between the two methods
    // shows.
    const std::shared_ptr<Bitmap32> plain = Ops::resize(discPicture, 200, 150, Resampling::bilinear);
    const auto [nw, nh] = seamDisc(*narrower);
    const auto [ww, wh] = seamDisc(*wider);
    const auto [sw, sh] = seamDisc(*shorter);
    const int64_t pw = plain ? seamDisc(*plain).first : 0;
    check(narrower->w == 200 && wider->w == 400 && shorter->h == 100 && seamNear60(nw) && seamNear60(nh) &&
              seamNear60(ww) && seamNear60(sh) && seamNear60(sw) && pw < 45,
          "Content-Aware Scale makes the picture narrower, wider or shorter where little changes, and the disc keeps "
          "its shape (a plain resize squashes it) (disc 60 x 60 -> narrower " +
              seamText(nw) + " x " + seamText(nh) + ", wider " + seamText(ww) + " x " + seamText(wh) + ", shorter " +
              seamText(sw) + " x " + seamText(sh) + "; plain resize " + seamText(pw) + " wide)");

    const Bitmap32 noise = seamNoisePicture();
    // One byte for each pixel, row after row. Row y starts at y * 300, and its first 100 bytes,
    // set to 255, cover the grey band; the zeros leave the noise free to be cut.
    std::vector<uint8_t> protect(300 * 100, 0);
    for (int64_t y = 0; y < 100; ++y) std::fill_n(protect.begin() + y * 300, 100, uint8_t(255));
    // Going from 300 to 250 columns takes out 50. The flat band has no detail to hold seams off,
    // so it must shrink from 100 to 89 or less without protection, and may lose one column at most
    // with it.
    const int64_t unprotected = seamFlat(*seamScaled(noise, 250, 100, nullptr));
    const int64_t protectedBand = seamFlat(*seamScaled(noise, 250, 100, &protect));
    check(unprotected <= 89 && protectedBand >= 99,
          "Protect keeps what is selected whole (seams go elsewhere) (flat band " + seamText(unprotected) +
              " px wide unprotected, " + seamText(protectedBand) + " px protected (100))");

    auto doc = SharedChecks::newDocument(300, 150, "Scale");
    auto layer = SharedChecks::newLayer(*doc, "Layer 1");
    layer->pixels->writeRect(0, 0, discPicture);
    SharedChecks::finish(*doc, {layer}, layer);
    const CheckWindow window = driver.show(doc);
    // Without a model there is nothing to scale, and the steps below would wait for a job that was
    // not started.
    if (!driver.model(window)) {
        check(false, "a picture for Content-Aware Scale opens");
        return;
    }

    // Both sizes given: no dialog; no selection: nothing protected.
    driver.contentAwareScale(window, 220, 150);
    wait(30, [] { return BusySheet::running == 0; });
    // The job's outcome gives the window back.
    wait(5, [&driver, &window] { return !driver.busy(window); });

    PictureWindowModel* c = driver.model(window);
    // Stays 0 x 0 when the window has no model or its active layer is not a raster layer, so the
    // size test below fails without a null pointer being followed.
    RectI bounds(0, 0, 0, 0);
    if (c)
        if (const auto* active = as<RasterLayer>(c->doc().active.get())) bounds = active->pixels->bounds();
    const std::string step = c ? c->doc().history().undoTitle() : std::string();
    QWidget* shown = QtCheckDriver::widgets(window).window;
    shot(shown, "14b content aware scale");
    const QAction* item = ActionMenus::item("Edit/Content-Aware Scale", shown);
    // The shortcut is tested for being empty before its first key is taken. The comparison looks
    // at the key alone, not at the modifiers.
    const bool keyC = item && !item->shortcut().isEmpty() && item->shortcut()[0].key() == Qt::Key_C;
    check(bounds.x == 0 && bounds.w == 220 && bounds.h == 150 && step == "Content-Aware Scale" && keyC,
          "Edit > Content-Aware Scale (Ctrl+Alt+Shift+C) scales the layer's contents in place, as one step (" +
              seamText(bounds.x) + "," + seamText(bounds.y) + " " + seamText(bounds.w) + " x " + seamText(bounds.h) +
              ", step " + step + ")");

    // The deletions are run here, after the close, so that what this area leaves to be deleted
    // later is gone before the next one starts.
    driver.close(window);
    flushDeletions();
}

} // namespace vintor::SelfTest
