// Puppet Warp and Perspective Warp through their real sheets, driven by the
// hooks a sheet puts on its window while it is up: pins bending a black bar,
// a raised plane corner, and Straighten and Level of a skewed plane.

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Dialogs/WarpSheet.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <cmath>
#include <functional>
#include <memory>

namespace vintor::SelfTest {

namespace {

using WarpsPoint = std::pair<double, double>;

// A 400 x 300 "Layer 1" painted on a clear bitmap, one step "New".
std::shared_ptr<Document> warpsScene(const std::string& name, const std::function<void(Bitmap32&)>& paint) {
    Bitmap32 bitmap(400, 300);
    bitmap.fill(0);
    paint(bitmap);
    auto doc = SharedChecks::newDocument(400, 300, name);
    auto layer = SharedChecks::newLayer(*doc, "Layer 1");
    layer->pixels->writeRect(0, 0, bitmap);
    // Called last, once the pixels are written, so the document is finished with its layer already
    // painted.
    SharedChecks::finish(*doc, {layer}, layer);
    return doc;
}

// The mean column of the row's dark, mostly opaque pixels in the composite; -1 without any.
double warpsBar(const Document& d, int64_t row) {
    // Measures the composite, so the layer's position counts as well. The unbent bar covers
    // columns 190 to 209, whose sum 3990 over 20 pixels gives 199.5.
    const auto picture = Compositor::render(d.layers, d.canvas());
    if (!picture || picture->w < 1 || row < 0 || row >= picture->h) return -1;
    double sum = 0;
    int64_t count = 0;
    for (int64_t x = 0; x < picture->w; ++x) {
        const uint32_t p = (*picture)(x, row);
        if (Px::a(p) <= 128 || Px::lum(p) > 99) continue;
        sum += double(x);
        ++count;
    }
    return count ? sum / double(count) : -1;
}

// Cuts towards zero, for the report only: 239.9 reads "239", while the checks use the full value.
std::string warpsWhole(double v) { return std::to_string(int64_t(std::trunc(v))); }

void warpsOK() {
    // Without a sheet nothing happens; the caller's wait for the step's name then runs out and its
    // check fails.
    if (WarpSheet::current) WarpSheet::current->ok();
}

// The preview the current sheet's stage shows; null without one.
std::shared_ptr<const Bitmap32> warpsPreview() {
    return WarpSheet::current && WarpSheet::current->stage ? WarpSheet::current->stage->picture : nullptr;
}

// Waits for the stage to show a preview other than that one, as a moved pin
// or corner draws it.
void warpsPreviewAfter(const std::shared_ptr<const Bitmap32>& before) {
    // Compares pointers, not pixels, so it relies on each new preview being a new bitmap. The
    // caller's shared pointer keeps the old one alive, so its address cannot be used again for the
    // new one. A time-out is not reported here.
    wait(5, [&before] {
        const auto now = warpsPreview();
        return now && now != before;
    });
}

} // namespace

void warps128(CheckDriver& driver) {
    section("Puppet Warp and Perspective Warp (" + VintorFile::appName + " 1.27)");

    const CheckWindow puppet = driver.show(warpsScene("Puppet", [](Bitmap32& b) {
        // Opaque white round the bar: warpsBar skips it as too light, so only the black columns
        // count.
        b.fill(0xFFFFFFFFu);
        for (int64_t y = 40; y <= 259; ++y)
            for (int64_t x = 190; x <= 209; ++x) b(x, y) = 0xFF000000u;
    }));
    if (PictureWindowModel* c = driver.model(puppet)) {
        c->commandHost->runCommand(Cmd::puppetWarp);
        // Both the slot and the function in it are tested, as the slot can be there while it is
        // still empty.
        wait(5, [&puppet] {
            const QtCheckDriver::WarpPin* hook = QtCheckDriver::puppetPin(puppet);
            return hook && *hook;
        });
        QtCheckDriver::WarpPin* pin = QtCheckDriver::puppetPin(puppet);
        // Taken before the pins are set, so that the wait below can tell the bent preview from
        // this one.
        const auto shownBefore = warpsPreview();
        // The first two pins start and end at the same point and hold the bar's ends; the third
        // pulls its middle 40 to the right, from 200 to 240.
        if (pin && *pin) {
            (*pin)({200, 50}, {200, 50});
            (*pin)({200, 250}, {200, 250});
            (*pin)({200, 150}, {240, 150});
        }
        warpsPreviewAfter(shownBefore);
        if (WarpSheet::current) shot(WarpSheet::current, "15a puppet warp");
        warpsOK();
        // The step's name alone is not enough: the model must also have stopped being busy before
        // the picture is read.
        wait(10, [c] { return c->doc().history().undoTitle() == "Puppet Warp" && !c->busy; });
        Document& d = c->doc();
        // Row 150 is the pulled pin's; 55 and 245 lie 5 rows inside the pins that stay.
        const double middle = warpsBar(d, 150), top = warpsBar(d, 55), bottom = warpsBar(d, 245);
        const std::string step = d.history().undoTitle();
        // A bar that did not bend has its mean at 199.5: fine for the ends, but 40.5 short of 240
        // in the middle, so it fails.
        check(std::abs(middle - 240) < 8 && std::abs(top - 200) < 5 && std::abs(bottom - 200) < 5 &&
                  step == "Puppet Warp",
              "Puppet Warp: a pin dragged bends the picture round the pins that stay; one step (bar's middle " +
                  warpsWhole(middle) + " (pulled to 240), top " + warpsWhole(top) + ", bottom " + warpsWhole(bottom) +
                  ", step " + step + ")");
        driver.close(puppet);
    }

    const CheckWindow plane = driver.show(warpsScene("Perspective", [](Bitmap32& b) {
        for (int64_t y = 100; y <= 199; ++y)
            for (int64_t x = 100; x <= 299; ++x) b(x, y) = 0xFFF59E0Bu;
    }));
    PictureWindowModel* c = driver.model(plane);
    if (!c) return;
    // References to the window's slots, taken before the sheet is up: the slots must exist
    // already, while their functions may still be empty. They are used until the end, so the
    // window must stay open.
    QtCheckDriver::WarpPlane& perspectiveSet = *QtCheckDriver::perspectiveSet(plane);
    QtCheckDriver::WarpLevel& perspectiveAuto = *QtCheckDriver::perspectiveAuto(plane);
    // Corners run top left, top right, bottom right, bottom left in all three lists, and the test
    // of the squared plane relies on that order.
    const std::vector<WarpsPoint> layout = {{100, 100}, {300, 100}, {300, 200}, {100, 200}};
    const std::vector<WarpsPoint> raised = {{100, 100}, {300, 60}, {300, 200}, {100, 200}};
    const std::vector<WarpsPoint> skewed = {{100, 100}, {300, 110}, {310, 200}, {90, 190}};
    c->commandHost->runCommand(Cmd::perspectiveWarp);
    wait(5, [&perspectiveSet] { return bool(perspectiveSet); });
    const auto planeBefore = warpsPreview();
    if (perspectiveSet) {
        // The first call gives the plane as it lies on the picture, the second the same corners
        // with the top right one raised from y 100 to 60.
        perspectiveSet(0, layout);
        // The hook may be gone if the first call ended the sheet.
        if (perspectiveSet) perspectiveSet(1, raised);
    }
    warpsPreviewAfter(planeBefore);
    if (WarpSheet::current) shot(WarpSheet::current, "15b perspective warp");
    warpsOK();
    wait(10, [c] { return c->doc().history().undoTitle() == "Perspective Warp" && !c->busy; });
    {
        Document& d = c->doc();
        const auto picture = Compositor::render(d.layers, d.canvas());
        // The raised top edge runs from (100, 100) to (300, 60), so at x 295 it is at y 61. Row 75
        // is inside the moved plane but above the old one, and has colour only if the picture
        // followed.
        const uint32_t corner = picture ? (*picture)(295, 75) : 0;
        // At x 110 the raised edge is at y 98, so row 95 is just above it and must stay almost
        // clear.
        const uint32_t above = picture ? (*picture)(110, 95) : 0;
        const std::string step = d.history().undoTitle();
        check(Px::a(corner) >= 201 && Px::r(corner) >= 201 && Px::a(above) <= 49 && step == "Perspective Warp",
              "Perspective Warp: the plane's corner moved where it was dragged, the picture following in "
              "perspective; one step (at the raised corner " +
                  hex8(corner) + ", step " + step + ")");
    }

    // A second run, cancelled at the end: only the corners it works out are read, not its pixels.
    c->commandHost->runCommand(Cmd::perspectiveWarp);
    wait(5, [&perspectiveSet] { return bool(perspectiveSet); });
    if (perspectiveSet) {
        perspectiveSet(0, skewed);
        if (perspectiveSet) perspectiveSet(1, std::nullopt);
    }
    // Asked before the cancel, while the sheet's hook is still set. Without a hook the list is
    // empty and the check fails on its size.
    const std::vector<WarpsPoint> squared = perspectiveAuto ? perspectiveAuto(3) : std::vector<WarpsPoint>();
    if (WarpSheet::current) WarpSheet::current->cancel();
    // Ended at once; its deletion was deferred.
    flushDeletions();
    std::string corners;
    for (const WarpsPoint& p : squared) {
        if (!corners.empty()) corners += ' ';
        corners.append(warpsWhole(p.first)).append(",").append(warpsWhole(p.second));
    }
    // The size is tested first, as it guards the indexes. Corners 0 and 3 make the left side, 1
    // and 2 the right, 0 and 1 the top, 2 and 3 the bottom. The skewed plane's left side had x 100
    // and 90; now both must agree within 0.01.
    const bool square = squared.size() == 4 && std::abs(squared[0].first - squared[3].first) < 0.01 &&
                        std::abs(squared[1].first - squared[2].first) < 0.01 &&
                        std::abs(squared[0].second - squared[1].second) < 0.01 &&
                        std::abs(squared[2].second - squared[3].second) < 0.01;
    check(square,
          "Perspective Warp's Straighten and Level make the plane's sides upright and its edges level (" + corners + ")");
    driver.close(plane);
}

} // namespace vintor::SelfTest
