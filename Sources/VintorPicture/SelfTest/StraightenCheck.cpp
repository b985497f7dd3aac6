// The Crop tool's Straighten, plain and content-aware, on a picture with a
// tilted horizon; Image Rotation > Arbitrary on the engine; and a custom crop
// ratio.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"

#include <cmath>

namespace vintor::SelfTest {

namespace {

// tan 8 degrees: the fixture's horizon climbs to the left through (200, 150).
constexpr double horizonSlope = 0.14054083470239143;
// The longest wait for the "Straighten" step to appear, used for the plain and the content-aware
// turn alike.
constexpr double straightenWaitLimit = 20;

// 400 x 300: grained light-blue sky over grained dark-olive ground, split by
// the tilted horizon; one "Background", one step "New".
std::shared_ptr<Document> horizonPicture(const std::string& name) {
    Bitmap32 bitmap(400, 300);
    // A fixed start makes the grain the same on each run. The unsigned arithmetic wraps round at
    // 32 bits, which the sequence relies on.
    uint32_t state = 4;
    for (int64_t y = 0; y < 300; ++y)
        for (int64_t x = 0; x < 400; ++x) {
            state = state * 1664525u + 1013904223u;
            // The top byte modulo 12 gives grain from 0 to 11.
            const uint32_t n = (state >> 24) % 12;
            // The border runs through y = 150 at x = 200. At x = 60 it lies at 150 - 140 x 0.14054
            // = 130.3 and at x = 340 at 169.7; rows above it are sky.
            const bool sky = 150 + double(x - 200) * horizonSlope > double(y);
            // The grain is added to several channels at once with one product. It can't spill into
            // the next channel: the highest sums are 0xCD in the sky, whose blue stays 0xF0, and
            // 0x4B in the ground.
            bitmap(x, y) = sky ? 0xFFA4C2F0u + n * 0x00010100u : 0xFF364022u + n * 0x00010101u;
        }
    auto doc = std::make_shared<Document>(400, 300, 72.0);
    doc->name = name;
    auto background = std::make_shared<RasterLayer>();
    background->id = doc->newId();
    background->name = "Background";
    background->pixels->writeRect(0, 0, bitmap);
    doc->layers = {background};
    doc->active = background;
    doc->history().reset("New");
    return doc;
}

// The first row from the top whose pixel in the column is dark (ground); -1 for none.
int64_t straightenFirstDark(const Bitmap32& bitmap, int64_t x) {
    if (x < 0 || x >= bitmap.w) return -1;
    // The limit of 109 falls between the two: no ground channel goes above 0x4B (75) and no sky
    // channel below 0xA4 (164), so the grain can't change the answer.
    for (int64_t y = 0; y < bitmap.h; ++y)
        if (Px::lum(bitmap(x, y)) <= 109) return y;
    return -1;
}

// Gives the same spot twice, in the picture's coordinates and in the view's, using the model's
// mapping at the time of the call.
PointerInfo straightenPointer(const PictureWindowModel& c, ToolPoint at) { return PointerInfo{at, c.toView(at)}; }

// Draws a line along the horizon with the Crop tool, waits for the turn to finish and judges the
// result by its size, two columns and a corner. Each call opens a fresh picture and closes it
// again.
void straightenMode(CheckDriver& driver, bool contentAware) {
    const CheckWindow window = driver.show(horizonPicture(contentAware ? "Straighten, content-aware" : "Straighten"));
    PictureWindowModel* c = driver.model(window);
    if (!c || !c->cropTool) {
        check(false, "a picture to straighten opens");
        if (c) driver.close(window);
        return;
    }
    CropTool& crop = *c->cropTool;
    c->selectTool(&crop);
    // The tool's setting is put back before the window closes, so the choice made for this check
    // does not linger.
    const bool keptContentAware = crop.contentAware;
    // Has to be on before the press, so that the drag draws the line. It is not switched off here:
    // the check at the end expects the tool to have done that itself.
    crop.straightening = true;
    crop.contentAware = contentAware;
    // All three points lie on the fixture's horizon: 140 columns either side of the middle, 19.676
    // rows up or down, which is the slope of 8 degrees.
    const ToolPoint left{60, 130.3242831416652}, middle{200, 150}, right{340, 169.6757168583348};
    crop.down(straightenPointer(*c, left));
    crop.move(straightenPointer(*c, middle), true);
    crop.move(straightenPointer(*c, right), true);
    crop.up(straightenPointer(*c, right));

    const History& history = c->doc().history();
    wait(straightenWaitLimit, [&history] { return history.undoTitle() == "Straighten"; });
    // A content-aware turn's job gives the window back with its outcome.
    wait(5, [c] { return !c->busy; });

    // Read only after both waits, since the turn may change the canvas size and the pixels.
    const Document& doc = c->doc();
    const int64_t w = doc.width(), h = doc.height();
    const auto picture = Compositor::render(doc.layers, RectI(0, 0, w, h));
    // One column near each side, 50 and 350 on a canvas 400 wide. Left tilted, the horizon would
    // differ by about 300 x 0.14054 = 42 rows between them.
    const int64_t L = picture ? straightenFirstDark(*picture, w / 8) : -1;
    const int64_t R = picture ? straightenFirstDark(*picture, 7 * w / 8) : -1;
    const uint32_t corner = picture && picture->w > 1 && picture->h > 1 ? (*picture)(1, 1) : 0u;
    if (contentAware) shot(QtCheckDriver::widgets(window).window, "17a straighten");
    c->selectTool(c->moveTool.get());

    // The content-aware turn must leave the canvas at its size, while the plain one must lose at
    // least a pixel both ways.
    const bool sized = contentAware ? w == 400 && h == 300 : w <= 399 && h <= 299;
    // Two rows of play allow for smoothing along the edge. L >= 1 is needed because two columns
    // without any ground both give -1 and would look level.
    const bool level = std::abs(L - R) <= 2 && L >= 1;
    // An opaque corner shows no gap was left. With content-aware the blue must also be high: sky
    // has 240 and ground at most 45, so a corner filled from the ground fails.
    const bool filled = Px::a(corner) == 255 && (!contentAware || Px::b(corner) >= 181);
    const std::string title = history.undoTitle();
    check(sized && level && filled && title == "Straighten" && !crop.straightening,
          std::string(contentAware ? "Straighten with Content-Aware keeps the canvas, the horizon now level, and fills "
                                     "the empty corners from round about"
                                   : "Straighten: a line drawn along a tilted horizon makes it level; the picture is "
                                     "cropped so no empty corner shows") +
              " (" + decimal(w) + " x " + decimal(h) + ", horizon at " + decimal(L) + " and " + decimal(R) +
              ", corner " + SelfTest::hex8(corner) + ", step " + title + ")");
    crop.contentAware = keptContentAware;
    driver.close(window);
}

void arbitraryRotation() {
    // Works on a bare document without a window, so the turn is tested in the engine alone.
    Document doc(200, 100, 72.0);
    doc.name = "Turn";
    auto background = std::make_shared<RasterLayer>();
    background->id = doc.newId();
    background->name = "Background";
    background->pixels->fill(RectI(0, 0, 200, 100), 0xFFE5484D);
    doc.layers = {background};
    doc.active = background;
    // For 30 degrees the box around the turned picture is 200 x 0.866 + 100 x 0.5 = 223.2 wide and
    // 200 x 0.5 + 100 x 0.866 = 186.6 high, which round up to 224 x 187. The check allows one
    // pixel either way.
    DocOps::rotateAny(doc, 30, true);
    const int64_t w = doc.width(), h = doc.height();
    const auto picture = Compositor::render(doc.layers, RectI(0, 0, w, h));
    const bool some = picture && picture->w > 0 && picture->h > 0;
    // The middle stays inside the turned rectangle and keeps its red, while the canvas corner
    // falls outside it and must be clear.
    const uint32_t middle = some ? (*picture)(w / 2, h / 2) : 0u;
    const uint32_t corner = some ? (*picture)(0, 0) : 0u;
    // The menu entry is only looked up, not chosen; the name needs the single ellipsis character
    // to match.
    const bool item = menuItem(nullptr, {"Image", "Image Rotation", "Arbitrary\u2026"}) != nullptr;
    check(std::abs(w - 224) <= 1 && std::abs(h - 187) <= 1 && item && Px::a(corner) == 0 && middle == 0xFFE5484D,
          "Image Rotation > Arbitrary turns the picture by any angle; the canvas grows to hold it (corners left "
          "clear) (" +
              decimal(w) + " x " + decimal(h) + ", expected 224 x 187, middle " + SelfTest::hex8(middle) +
              ", corner alpha " + decimal(Px::a(corner)) + ")");
}

void customRatio(CheckDriver& driver) {
    const CheckWindow window = driver.show(horizonPicture("Ratio"));
    PictureWindowModel* c = driver.model(window);
    if (!c || !c->cropTool) {
        if (c) driver.close(window);
        return;
    }
    CropTool& crop = *c->cropTool;
    c->selectTool(&crop);
    // The custom numbers are kept here and written back at the end, because setRatio is about to
    // give the tool others.
    const double keptW = crop.customW, keptH = crop.customH;
    crop.setRatio(3, 1);
    const double width = crop.r - crop.l, height = crop.b - crop.t;
    // The play of 0.02 leaves room for whole pixels: a frame of 400 x 133 has a ratio of 3.008 and
    // passes. The crop is never applied; only its frame is measured.
    check(std::abs(width / height - 3) < 0.02, "the Crop tool takes a custom ratio (3 : 1 here) besides its presets (" +
                                                    decimal(toInt(width)) + " x " + decimal(toInt(height)) + ")");
    // The ratio and the swap go back to fixed values, and this comes before the tool is changed
    // and the window closed.
    crop.ratio = 0;
    crop.swap = false;
    crop.customW = keptW;
    crop.customH = keptH;
    c->selectTool(c->moveTool.get());
    driver.close(window);
}

} // namespace

// The parts share no picture, as each makes its own, so one that fails does not upset the next.
void straighten130(CheckDriver& driver) {
    section("Straighten, Arbitrary rotation, a custom crop ratio (" + VintorFile::appName + " 1.29)");
    straightenMode(driver, false);
    straightenMode(driver, true);
    arbitraryRotation();
    customRatio(driver);
}

} // namespace vintor::SelfTest
