// Filters on a real window: a filter with settings opens its sheet, OK runs
// it as one step, Last Filter runs it again without a sheet, Cancel leaves the
// layer alone, a filter without settings runs at once; and Liquify's brush
// pushes pixels and Restore All takes them back.

#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Adjusting/LiquifyField.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

namespace vintor::SharedChecks {

void filters(CheckDriver& driver) {
    SelfTest::section("Shared code: filters, Last Filter and Liquify's brush (the same checks on every edition)");
    const CheckWindow window = driver.show(layered(400, 300));
    PictureWindowModel* first = driver.model(window);
    if (!first) {
        SelfTest::check(false, "a picture opens in a window");
        return;
    }
    const FilterKindPtr gaussian = Filters::get("gaussian");
    const FilterKindPtr findEdges = Filters::get("findedges");
    if (!first->doc().active || !gaussian || !findEdges) {
        SelfTest::check(false, "the filters are there");
        driver.close(window);
        return;
    }
    const int64_t squareId = first->doc().active->id;
    // Every reading goes through the window; one gone half way reads as nothing.
    const auto squarePixel = [&](int64_t x, int64_t y) { return layerPixel(driver, window, squareId, x, y); };
    const auto undoTitle = [&] { return undoTitleIn(driver, window); };
    const auto states = [&]() -> int64_t {
        PictureWindowModel* m = driver.model(window);
        return m ? int64_t(m->doc().history().stateList().size()) : 0;
    };
    const auto lastKind = [&]() -> FilterKindPtr {
        PictureWindowModel* m = driver.model(window);
        return m ? m->lastFilterKind : nullptr;
    };
    const auto previews = [&]() -> int64_t {
        PictureWindowModel* m = driver.model(window);
        return m ? m->previewsShown : 0;
    };
    // Asked only while the window is idle, at most 15 s of 0.05 s slices.
    const auto waitFor = [&](const std::function<bool()>& condition) {
        wait(15, [&] { return !driver.busy(window) && condition(); });
    };

    // Gaussian Blur's sheet, then OK.
    driver.runFilter(window, gaussian, false);
    const bool opened = driver.waitForSheet(window, true, 5);
    SelfTest::check(opened, "Filter › Blur › Gaussian Blur… opens its sheet");
    driver.sheetOK(window);
    waitFor([&] { return undoTitle() == "Gaussian Blur"; });
    const uint32_t alpha = squarePixel(100, 120) >> 24;
    SelfTest::check(undoTitle() == "Gaussian Blur" && alpha != 0 && alpha != 255 && lastKind() == gaussian,
                    "OK blurs the square's edge, one step (alpha " + std::to_string(alpha) + ")");

    // Last Filter: again at once, without a sheet.
    const int64_t before = states();
    driver.runFilter(window, lastKind(), true);
    waitFor([&] { return states() != before; });
    SelfTest::check(states() == before + 1 && !driver.sheetShown(window), "Filter › Last Filter runs it again at once");

    // Cancel leaves the layer as it was.
    driver.perform(window, Cmd::undoStep);
    driver.perform(window, Cmd::undoStep);
    const int64_t previewed = previews();
    driver.runFilter(window, gaussian, false);
    // Cancel once the sheet's preview has reached the layer.
    driver.waitForSheet(window, true, 5);
    waitFor([&] { return previews() > previewed; });
    driver.sheetCancel(window);
    // The sheet gone and the window idle again.
    driver.waitForSheet(window, false, 5);
    waitFor([] { return true; });
    SelfTest::check(squarePixel(150, 120) == 0xFF3060C0u && squarePixel(100, 120) == 0xFF3060C0u &&
                        undoTitle() != "Gaussian Blur",
                    "Cancel leaves the layer as it was");

    // Find Edges has no settings.
    driver.runFilter(window, findEdges, false);
    waitFor([&] { return undoTitle() == "Find Edges"; });
    SelfTest::check(undoTitle() == "Find Edges", "Find Edges (no settings) runs at once");

    // Liquify's brush on a bitmap of the script's own: blue left, clear right.
    auto bitmap = std::make_shared<Bitmap32>(200, 100);
    for (int64_t y = 0; y < 100; ++y)
        for (int64_t x = 0; x < 100; ++x) (*bitmap)(x, y) = 0xFF0000FFu;
    LiquifyField field(bitmap, 60, 100);
    field.tool = 0;
    for (int step = 0; step < 10; ++step) field.brush(95 + 3 * step, 50, 3, 0, false);
    // A warp that fails leaves nothing to judge, and its check fails on that.
    std::shared_ptr<Bitmap32> pushed;
    try {
        pushed = field.result();
    } catch (const std::exception&) {
    }
    SelfTest::check(pushed && ((*pushed)(110, 50) & 0xFF) >= 129 && field.lastCopy > 0,
                    "Liquify's Forward Warp pushes the blue to the right (the brush's maths, shared)");
    field.restoreAll();
    bool none = false;
    try {
        none = !field.result();
    } catch (const std::exception&) {
    }
    SelfTest::check(none, "Restore All takes every push back");

    driver.close(window);
}

} // namespace vintor::SharedChecks
