// The Perspective Crop tool on a real window (a corner taken and dragged,
// Return at a given size and at the frame's own, a crossed frame refused, its
// options as data), then Straighten by an angle, by the Crop tool's ruler line
// and content-aware, Image Rotation > Arbitrary and a crop ratio of one's own.

#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Warp.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/PerspectiveCrop.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include <cmath>
#include <cstdlib>

namespace vintor::SharedChecks {

namespace {

// Pointer hits are not widened on the desktop.
constexpr double pcheckReach = 1.0;

// Corners run clockwise from the top left, and the order matters: they are paired by index with
// the unit square's corners, and index 0 is the corner the drag takes.
const std::vector<ToolPoint> pcheckPlane{{80, 60}, {330, 90}, {310, 250}, {100, 230}};
// Here the first side, (100, 100) to (300, 250), and the third, (300, 100) to (100, 250), meet at
// (200, 175), so no upright rectangle can answer to the frame.
const std::vector<ToolPoint> pcheckCrossed{{100, 100}, {300, 250}, {300, 100}, {100, 250}};

// Keeps the order of the points, since the homography and the size reckoning both read corners by
// position.
std::vector<DocOps::CropPoint> pcheckCorners(const std::vector<ToolPoint>& points) {
    std::vector<DocOps::CropPoint> out;
    for (const ToolPoint& p : points) out.emplace_back(p.x, p.y);
    return out;
}

// 400 x 300: the plane seen at an angle, red in its left half and blue in its
// right, on white; all clear when its perspective cannot be worked out.
Bitmap32 pcheckPlanePicture() {
    Bitmap32 b(400, 300);
    // The map goes from picture to plane, not the other way: (80, 60) becomes (0, 0) and (330, 90)
    // becomes (1, 0). Asking each picture pixel where it lies on the plane leaves no holes, as
    // painting from plane to picture could.
    const auto m = Warp::homography(pcheckCorners(pcheckPlane), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    if (!m) return b;
    for (int64_t y = 0; y < 300; ++y)
        for (int64_t x = 0; x < 400; ++x) {
            // Half a pixel is added to sample at the pixel's centre. A result outside 0 to 1 in u
            // or v is off the plane and turns white; u alone decides between red and blue, so the
            // colour border follows the perspective.
            const auto [u, v] = m->map(double(x) + 0.5, double(y) + 0.5);
            const bool on = u >= 0 && u <= 1 && v >= 0 && v <= 1;
            b(x, y) = !on ? 0xFFFFFFFFu : u < 0.5 ? 0xFFD02020u : 0xFF2040D0u;
        }
    return b;
}

// 200 x 150 of 6 x 6 squares in two blues.
Bitmap32 pcheckChequer() {
    Bitmap32 b(200, 150);
    // Integer division numbers the squares and the parity of the sum picks the blue: at (0, 0) the
    // sum is 0, the darker one; at (6, 0) it is 1, the lighter. Both are opaque, so a clear corner
    // later on can come from the turn alone.
    for (int64_t y = 0; y < 150; ++y)
        for (int64_t x = 0; x < 200; ++x) b(x, y) = (x / 6 + y / 6) % 2 ? 0xFF90B0D0u : 0xFF507090u;
    return b;
}

// The pointer looks into the caller's list, so that list must outlive it and must not grow
// meanwhile. The first item with the id wins; an unknown id gives null, which the callers test
// for.
const OptionItem* pcheckItem(const std::string& id, const std::vector<OptionItem>& items) {
    for (const OptionItem& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

} // namespace

// Runs its checks one after another on a single 400 x 300 window. Each crop or turn is undone
// before the next begins, because later checks compare against that size; a step added here has to
// be undone as well.
void perspectiveCrop(CheckDriver& driver) {
    SelfTest::section("Shared code: Perspective Crop, Straighten, Arbitrary rotation, a custom crop ratio (the same "
                      "checks on every edition)");
    const Bitmap32 plane = pcheckPlanePicture();
    const CheckWindow window = driver.show(oneLayer197("Perspective 198", plane));
    const auto hostNow = [&] { return window.lock(); };
    std::shared_ptr<PerspectiveCropTool> tool;
    if (auto host = hostNow()) tool = toolOf<PerspectiveCropTool>(*host, Tools::perspectiveCrop);
    if (!tool) {
        SelfTest::check(false, "a picture of a plane seen at an angle opens");
        // The tool can be missing although the window did open, so the window is closed here if it
        // is still there.
        if (!window.expired()) driver.close(window);
        return;
    }

    // Every reading goes through the window, so one gone half way reads as nothing.
    const auto doc = [&] { return pictureIn(driver, window); };
    // A missing document reads as 0 wide and 0 high, which fails the size comparisons instead of
    // following a null pointer.
    const auto docW = [&] { return doc() ? doc()->width() : int64_t(0); };
    const auto docH = [&] { return doc() ? doc()->height() : int64_t(0); };
    const auto undoTitle = [&] { return undoTitleIn(driver, window); };
    const auto undo = [&] { driver.perform(window, Cmd::undoStep); };
    // The active raster layer's pixel; none when the active layer is no raster layer.
    const auto activePixel = [&](int64_t x, int64_t y) -> std::optional<uint32_t> {
        Document* d = doc();
        const RasterLayer* raster = d && d->active ? d->active->as<RasterLayer>() : nullptr;
        if (!raster) return std::nullopt;
        return raster->pixels->get(x, y);
    };
    const auto toView = [&](ToolPoint p) {
        auto host = hostNow();
        return host ? host->toView(p) : p;
    };
    const auto toDoc = [&](ToolPoint p) {
        auto host = hostNow();
        return host ? host->toDoc(p) : p;
    };

    driver.selectTool(window, Tools::perspectiveCrop);
    tool->setFrame(pcheckPlane);

    // A corner taken from 10 points off, not from 13, and dragged alone.
    const ToolPoint corner = toView(pcheckPlane[0]);
    // The shift is made on both axes, so the distance is d times the square root of 2: 7.0710678
    // gives 10 points, 9.1923882 gives 13 and 5.6568542 gives 8.
    const auto off = [&](double d) { return ToolPoint{corner.x - d, corner.y - d}; };
    const ToolPoint near = off(7.0710678 * pcheckReach), far = off(9.1923882 * pcheckReach);
    const int64_t h10 = tool->hit(near, toDoc(near));
    const int64_t h13 = tool->hit(far, toDoc(far));
    const ToolPoint p = toDoc(off(5.6568542));
    // The drag starts 8 points off the corner and moves by (-12, -8) in picture units. The corner
    // must move by that same amount, from (80, 60) to (68, 52); jumping to the pointer would add
    // the 8 points to its place and fail.
    driver.drag(window, p, {p.x - 12, p.y - 8}, 0);
    const ToolPoint first = tool->q[0];
    // The dragged corner has been through view coordinates and back, hence the tolerance of 0.05.
    // The other three must be untouched, so they are compared exactly.
    const bool cornerMoved = std::abs(first.x - 68) < 0.05 && std::abs(first.y - 52) < 0.05 &&
                             tool->q[1] == pcheckPlane[1] && tool->q[2] == pcheckPlane[2] &&
                             tool->q[3] == pcheckPlane[3];
    SelfTest::check(h10 == 0 && h13 == PerspectiveCropTool::newFrame && cornerMoved,
                    "Perspective Crop takes a corner from 10 screen points off (times touchReach), not from 13; a "
                    "drag moves that corner alone (" +
                        SelfTest::value(h10) + ", " + SelfTest::value(h13) + ", " +
                        SelfTest::point(first.x, first.y) + ", reach " + SelfTest::value(pcheckReach) + ")");

    // Return at a given size, Undo, the frame's own size, a crossed frame.
    tool->setFrame(pcheckPlane);
    tool->outW = 200;
    tool->outH = 100;
    driver.press(window, "\r", 36, 0);
    // An empty optional equals no colour, so a missing raster layer makes the comparison false.
    const auto pixelIs = [&](int64_t x, int64_t y, uint32_t want) { return activePixel(x, y) == want; };
    // In the 200 wide result the colours should meet at x = 100, so x = 40 is red (u = 0.2) and x
    // = 160 is blue (u = 0.8). Rows near the top and bottom are read too, because a border still
    // leaning could pass in the middle row alone.
    const bool a = docW() == 200 && docH() == 100 && pixelIs(40, 50, 0xFFD02020u) && pixelIs(160, 50, 0xFF2040D0u) &&
                   pixelIs(40, 10, 0xFFD02020u) && pixelIs(160, 90, 0xFF2040D0u);
    const bool b = undoTitle() == "Perspective Crop" && !tool->has;
    undo();
    const bool c = docW() == 400 && docH() == 300 && pixelIs(200, 160, plane(200, 160));
    // Zero in both fields means no size is given, so the crop must come out as large as
    // perspectiveSize reckons from the same corners.
    tool->outW = 0;
    tool->outH = 0;
    tool->setFrame(pcheckPlane);
    tool->apply();
    const auto [ownW, ownH] = DocOps::perspectiveSize(pcheckCorners(pcheckPlane));
    const bool d = docW() == ownW && docH() == ownH && undoTitle() == "Perspective Crop";
    undo();
    const auto stepCount = [&] { return doc() ? doc()->history().stateList().size() : size_t(0); };
    const size_t n = stepCount();
    tool->setFrame(pcheckCrossed);
    tool->apply();
    // A refused crop must leave the width, the number of history states and the frame itself as
    // they were. The frame staying set is the opposite of an accepted crop, after which has is
    // false.
    const bool e = docW() == 400 && stepCount() == n && tool->has;
    SelfTest::check(a && b && c && d && e,
                    "Return crops to the frame at the size given (200 \u00d7 100), the plane made upright (its red "
                    "half left, blue right), as one step; Undo; with no size, the frame's own (" +
                        SelfTest::value(ownW) + " \u00d7 " + SelfTest::value(ownH) +
                        "); a frame whose sides cross is refused (" + SelfTest::list(std::vector<bool>{a, b, c, d, e}) +
                        ", " + SelfTest::value(docW()) + " \u00d7 " + SelfTest::value(docH()) + ")");

    // The options as data, driven by their ids.
    tool->setFrame(pcheckPlane);
    std::vector<OptionItem> items;
    // The list is read once and used for all the steps below, so its callbacks have to work on the
    // tool as it is when they run: Swap must turn the 320 x 90 set after the list was built into
    // 90 x 320. With no list the helpers do nothing and the flags fail.
    if (window.lock()) items = ToolOptions::items(tool, window).value_or(std::vector<OptionItem>{});
    const auto whole = [&](const char* id, int64_t v) {
        // An unknown id, an item of another kind and an empty callback are all passed over in
        // silence; the tool's values, read afterwards, show the failure. The three helpers below
        // work alike.
        const OptionItem* item = pcheckItem(id, items);
        if (const auto* w = item ? std::get_if<OptionItem::Whole>(&item->kind) : nullptr; w && w->set) w->set(v);
    };
    const auto icon = [&](const char* id) {
        const OptionItem* item = pcheckItem(id, items);
        if (const auto* i = item ? std::get_if<OptionItem::Icon>(&item->kind) : nullptr; i && i->run) i->run();
    };
    const auto button = [&](const char* id) {
        const OptionItem* item = pcheckItem(id, items);
        if (const auto* i = item ? std::get_if<OptionItem::Button>(&item->kind) : nullptr; i && i->run) i->run();
    };
    const auto checkBox = [&](const char* id, bool on) {
        const OptionItem* item = pcheckItem(id, items);
        if (const auto* i = item ? std::get_if<OptionItem::Check>(&item->kind) : nullptr; i && i->set) i->set(on);
    };
    whole("perspcrop.w", 320);
    whole("perspcrop.h", 90);
    const bool f1 = tool->outW == 320 && tool->outH == 90;
    icon("perspcrop.swap");
    const bool f2 = tool->outW == 90 && tool->outH == 320;
    button("perspcrop.front");
    // Front Image must give the picture's present size, which is 400 x 300 because the crops above
    // were undone.
    const bool f3 = tool->outW == 400 && tool->outH == 300;
    button("perspcrop.clear");
    const bool f4 = tool->outW == 0 && tool->outH == 0;
    checkBox("perspcrop.grid", false);
    // Read while the grid is off; the next line turns it on again, so both directions are covered.
    const bool g = tool->grid;
    checkBox("perspcrop.grid", true);
    std::vector<std::string> labels;
    for (const OptionItem& item : items) labels.push_back(item.shown(false));
    std::vector<std::string> shownLabels = labels;
    // The last label is the tool's hint, left out of the report's text but still counted among the
    // 12. The size test in the check stands before front() and back(), so neither is called on an
    // empty list.
    if (!shownLabels.empty()) shownLabels.pop_back();
    SelfTest::check(f1 && f2 && f3 && f4 && !g && tool->grid && labels.size() == 12 &&
                        labels.front() == "Perspective Crop" && labels.back() == tool->hint,
                    "Perspective Crop's options as data: W and H (whole numbers), Swap, Front Image, Clear, Show "
                    "Grid, Start over, Crop (" +
                        SelfTest::list(std::vector<bool>{f1, f2, f3, f4, !g}) + ", " + SelfTest::list(shownLabels) +
                        ")");

    // Straighten by an angle, then with the Crop tool's ruler line.
    tool->clear();
    if (auto host = hostNow()) host->straighten(5, false, true);
    // The expected rectangle is reckoned for -5, as the picture turns against the angle handed to
    // straighten.
    const RectI r = DocOps::inscribed(400, 300, -5);
    const bool s1 = docW() == r.w && docH() == r.h && undoTitle() == "Straighten";
    undo();
    const bool s2 = docW() == 400 && docH() == 300;
    driver.selectTool(window, Tools::crop);
    std::shared_ptr<CropTool> crop;
    if (auto host = hostNow()) crop = toolOf<CropTool>(*host, Tools::crop);
    // Must be set before the drag, so that the drag draws the ruler line and not a crop frame. The
    // tool has to drop it by itself afterwards, which the check below asks for.
    if (crop) crop->straightening = true;
    // The line runs 300 across and 300 times tan 4°, about 20.978, down, so its angle is 4°.
    driver.drag(window, {50, 150}, {350, 170.97804358305314}, 0);
    const RectI r4 = DocOps::inscribed(400, 300, -4);
    // One pixel of difference is allowed because this angle is measured from pointer positions;
    // the 5° above was handed over as a number and must match exactly.
    const bool s3 = std::llabs(docW() - r4.w) <= 1 && std::llabs(docH() - r4.h) <= 1 &&
                    undoTitle() == "Straighten" && crop && !crop->straightening;
    undo();
    SelfTest::check(s1 && s2 && s3 && docW() == 400,
                    "Straighten turns the picture by the line's angle and crops to the largest rectangle with no "
                    "empty corner (" +
                        SelfTest::value(r.w) + " \u00d7 " + SelfTest::value(r.h) +
                        "), one step, undone; the Crop tool's ruler does it from a line drawn at 4\u00b0 (" +
                        SelfTest::value(docW()) + " \u00d7 " + SelfTest::value(docH()) + ", " +
                        SelfTest::list(std::vector<bool>{s1, s2, s3}) + ")");

    // Content-aware Straighten on a second picture.
    const CheckWindow second = driver.show(oneLayer197("Straighten 198", pcheckChequer()));
    if (second.expired()) {
        SelfTest::check(false, "a picture to straighten opens");
        driver.close(window);
        return;
    }
    const auto secondDoc = [&] { return pictureIn(driver, second); };
    const auto render = [&]() -> std::shared_ptr<Bitmap32> {
        Document* sd = secondDoc();
        return sd ? Compositor::render(sd->layers, RectI(0, 0, 200, 150)) : nullptr;
    };
    const std::shared_ptr<Bitmap32> before = render();
    if (auto host = second.lock()) host->straighten(6, true, true);
    // The result may come after the call has returned, so the script waits for the step's title.
    // If it never comes, the title test below fails.
    spinUntil(driver, 30, [&] { return undoTitleIn(driver, second) == "Straighten"; });
    uint32_t k = 0;
    if (Document* sd = secondDoc())
        if (const RasterLayer* raster = sd->active ? sd->active->as<RasterLayer>() : nullptr)
            k = raster->pixels->get(0, 0);
    // The top byte is alpha, so a value from 0xFF000000 up is fully opaque. The turn would leave
    // (0, 0) empty unless it was filled; k stays 0, and fails, when there is no raster layer.
    const bool kept = secondDoc() && secondDoc()->width() == 200 && secondDoc()->height() == 150 &&
                      k >= 0xFF000000u && undoTitleIn(driver, second) == "Straighten";
    driver.perform(second, Cmd::undoStep);
    const std::shared_ptr<Bitmap32> after = render();
    const bool m = before && after && flatEqualShared(*before, *after);
    SelfTest::check(kept && m, "Straighten with Content-Aware keeps the canvas and fills the empty corners, as one "
                               "step; Undo (" +
                                   SelfTest::hex(k) + ", " + SelfTest::list(std::vector<bool>{kept, m}) + ")");
    driver.close(second);

    // Image Rotation > Arbitrary by 30 degrees, then a crop ratio of one's own.
    driver.replayNumbers(std::vector<double>{30});
    driver.perform(window, Cmd::rotateArbitrary);
    driver.replayNumbers(std::nullopt);
    const std::optional<uint32_t> rotatedCorner = activePixel(0, 0);
    // The turned canvas is 400 cos 30° + 300 sin 30° = 496.4 wide and 400 sin 30° + 300 cos 30° =
    // 459.8 high, each rounded up. A corner of at most 0x00FFFFFF has alpha 0, so it is empty;
    // having no raster pixel to read is accepted too.
    const bool t = std::llabs(docW() - 497) <= 1 && std::llabs(docH() - 460) <= 1 &&
                   (!rotatedCorner || *rotatedCorner <= 0x00FFFFFFu) && undoTitle() == "Rotate Canvas";
    undo();
    const bool u = docW() == 400 && docH() == 300;
    driver.selectTool(window, Tools::crop);
    bool v = false;
    double boxL = 0, boxT = 0, boxW = 0, boxH = 0;
    if (crop) {
        crop->setRatio(16, 9);
        boxL = crop->l, boxT = crop->t, boxW = crop->r - crop->l, boxH = crop->b - crop->t;
        // The stored ratio must be 16 / 9 to within 1e-9, the frame's sides to within 0.02. The
        // height is tested first, so a flat frame fails before the division.
        v = crop->ratio == CropTool::customRatio && std::abs(crop->aspect() - 16.0 / 9) < 1e-9 && boxH > 0 &&
            std::abs(boxW / boxH - 16.0 / 9) < 0.02;
        // The frame's sides were copied out above, because the report still prints them after this
        // reset.
        crop->ratio = 0;
        crop->swap = false;
        crop->reset();
    }
    SelfTest::check(t && u && v, "Image Rotation \u203a Arbitrary turns the picture by 30\u00b0, the canvas grown to "
                                 "hold it (" +
                                     SelfTest::value(docW()) + " \u00d7 " + SelfTest::value(docH()) +
                                     " after undo; expected 497 \u00d7 460 turned), one step, undone; a ratio of "
                                     "one's own (16 : 9) shapes the crop frame (" +
                                     SelfTest::list(std::vector<bool>{t, u, v}) + ", " +
                                     SelfTest::rect(boxL, boxT, boxW, boxH) + ")");

    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace vintor::SharedChecks
