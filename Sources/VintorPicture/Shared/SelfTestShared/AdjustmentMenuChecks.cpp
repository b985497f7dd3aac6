// Image > Adjustments on a real window: an adjustment without settings at
// once, one with a sheet cancelled and confirmed, a selection limiting the
// change, Auto Tone, an adjustment layer and the histogram's count.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"

#include <vector>

namespace vintor::SharedChecks {

namespace {

constexpr uint32_t adjustMenuBlue = 0xFF3060C0u;
constexpr uint32_t adjustMenuInverted = 0xFFCF9F3Fu;

} // namespace

void adjustments(CheckDriver& driver) {
    SelfTest::section(
        "Shared code: Image › Adjustments, Auto Tone and adjustment layers (the same checks on every edition)");
    const std::optional<ShownSquare> fixture = showLayered(driver);
    if (!fixture) return;
    const CheckWindow window = fixture->window;
    const int64_t squareId = fixture->squareId;

    // Every reading goes through the window; one gone half way reads as nothing.
    const auto docOf = [&] { return pictureIn(driver, window); };
    const auto squarePixels = [&]() -> std::shared_ptr<Tiles> {
        Document* d = docOf();
        const LayerPtr layer = d ? square(*d, squareId) : nullptr;
        if (!layer || layer->kind() != LayerKind::raster) return nullptr;
        return std::static_pointer_cast<RasterLayer>(layer)->pixels;
    };
    const auto squarePixel = [&](int64_t x, int64_t y) -> uint32_t {
        const auto pixels = squarePixels();
        return pixels ? pixels->get(x, y) : 0;
    };
    const auto undoTitle = [&] { return undoTitleIn(driver, window); };
    // Until the sheet is up (shown) or gone and the window idle, at most 5 s.
    const auto sheetWait = [&](bool shown) {
        driver.waitForSheet(window, shown, 5);
        wait(5, [&] { return !driver.busy(window); });
    };
    const auto undo = [&] { driver.perform(window, Cmd::undoStep); };
    // Brightness 60 on the sheet's live adjustment, when a sheet is open.
    const auto brighten = [&] {
        if (const std::shared_ptr<Adjustment> live = driver.sheetAdjustment(window); live && !live->v.empty()) {
            live->v[0] = 60;
            live->changed();
        }
    };

    // Invert applies at once.
    driver.performItem(window, Cmd::runAdjustmentMenu, "invert");
    const uint32_t inverted = squarePixel(150, 120);
    SelfTest::check(inverted == adjustMenuInverted && undoTitle() == "Invert",
                    "Image › Adjustments › Invert at once (" + SelfTest::hexLower(inverted) + ")");

    // Brightness/Contrast opens its sheet.
    undo();
    driver.performItem(window, Cmd::runAdjustmentMenu, "brightness");
    const bool shown = driver.waitForSheet(window, true, 5);
    const std::shared_ptr<Adjustment> opened = driver.sheetAdjustment(window);
    SelfTest::check(shown && opened && opened->kind == "brightness",
                    "Brightness/Contrast… opens its sheet");

    // Cancel throws the live change away.
    brighten();
    driver.sheetCancel(window);
    sheetWait(false);
    SelfTest::check(squarePixel(150, 120) == adjustMenuBlue && undoTitle() != "Brightness/Contrast" &&
                        !driver.sheetShown(window),
                    "Cancel leaves the layer as it was");

    // OK keeps it as one step.
    driver.performItem(window, Cmd::runAdjustmentMenu, "brightness");
    sheetWait(true);
    brighten();
    driver.sheetOK(window);
    // Until the step is recorded.
    wait(5, [&] { return !driver.busy(window) && undoTitle() == "Brightness/Contrast"; });
    const uint32_t brightened = squarePixel(150, 120);
    SelfTest::check(Px::b(brightened) >= 0xC1 && Px::r(brightened) > 0x30 && undoTitle() == "Brightness/Contrast",
                    "OK brightens the layer, one step (" + SelfTest::hexLower(brightened) + ")");

    // A selection limits the change.
    undo();
    if (Document* d = docOf()) {
        d->selection = Select::rect(d->width(), d->height(), {100, 80, 60, 90});
        d->notifySelection();
    }
    driver.performItem(window, Cmd::runAdjustmentMenu, "invert");
    SelfTest::check(squarePixel(130, 120) == adjustMenuInverted && squarePixel(200, 120) == adjustMenuBlue,
                    "with a selection, only the selected part changes");

    // Auto Tone stretches two greys apart.
    undo();
    if (PictureWindowModel* m = driver.model(window)) {
        Document& d = m->doc();
        d.selection = nullptr;
        d.notifySelection();
        if (const auto pixels = squarePixels()) {
            pixels->fill({100, 80, 60, 90}, 0xFF606060u);
            pixels->fill({160, 80, 60, 90}, 0xFF909090u);
        }
        d.invalidateAll();
        m->commit("Fill");
    }
    driver.perform(window, Cmd::autoTone);
    SelfTest::check(Px::r(squarePixel(130, 120)) < 0x20 && Px::r(squarePixel(190, 120)) > 0xE0 &&
                        undoTitle() == "Auto Tone",
                    "Image › Auto Tone stretches the greys to black and white");

    // An adjustment layer changes what shows.
    driver.performItem(window, Cmd::newAdjustmentLayerMenu, "invert");
    bool adjusting = false;
    uint32_t corner = 0;
    if (Document* d = docOf()) {
        adjusting = d->active && d->active->kind() == LayerKind::adjustment;
        corner = (*Compositor::render(d->layers, d->canvas()))(20, 20);
    }
    SelfTest::check(adjusting && corner == 0xFF000000u && undoTitle() == "New Invert Layer",
                    "Layer › New Adjustment Layer › Invert: the picture shows inverted, the layers kept");

    // The histogram Levels and Curves draw leaves the see-through pixel out.
    const Bitmap32 sample(4, 1, {0xFF000000u, 0xFFFFFFFFu, 0xFF808080u, 0x00000000u});
    const std::vector<int64_t> counts = Histogram::of(sample, 0);
    int64_t total = 0;
    for (int64_t count : counts) total += count;
    SelfTest::check(counts.size() == 256 && counts[0] == 1 && counts[255] == 1 && total == 3,
                    "the histogram counts every pixel that shows (the see-through one left out)");

    driver.close(window);
}

} // namespace vintor::SharedChecks
