// Select > Sky, Focus Area and Modify > Smooth, and Edit > Content-Aware
// Scale on synthetic pictures in real windows: the menus as data, the
// window's commands, each result as one step, and Undo of each.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Raster.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstring>
#include <set>

namespace vintor::SharedChecks {

namespace {

// The one noise generator of the three pictures, in the order they are built.
struct SmartNoise {
    // The fixed seed makes the pictures the same on each run. The state carries on from one
    // picture to the next, so one more or one fewer draw in an earlier picture changes the pixels
    // of the later ones.
    uint32_t state = 7;
    // A linear congruential step that wraps at 32 bits. The low eight bits are dropped because in
    // such a generator they repeat after short cycles. From the seed 7 the state becomes
    // 3429651764 and the value returned is 13397077.
    uint32_t next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
};

// The cut is toward zero, so over the picture's 400 columns the row stays within 139 to 161: 150
// at x = 0, 161 at x = 63. The picture is drawn and the result is measured with this same
// function, so the two cannot drift apart.
int64_t smartHorizon(int64_t x) { return 150 + int64_t(std::trunc(12 * std::sin(double(x) / 40))); }

Bitmap32 smartSkyPicture(SmartNoise& noise) {
    Bitmap32 p(400, 300);
    // Row by row, left to right: the order of the loops decides which pixel gets which draw.
    for (int64_t y = 0; y < 300; ++y)
        for (int64_t x = 0; x < 400; ++x) {
            if (y < smartHorizon(x)) {
                // The sky is a smooth gradient without noise, from 150, 190, 245 at the top row to
                // 100, 153, 245 at row 150. It leaves before any draw, so the horizon's shape also
                // decides how many numbers the land uses.
                p(x, y) = 0xFF000000u | uint32_t(150 - y / 3) << 16 | uint32_t(190 - y / 4) << 8 | 245u;
                continue;
            }
            // The three draws are separate statements because the order of calls inside one
            // expression is not fixed in C++. The land comes out brownish, with red 80 to 139,
            // green 55 to 104 and blue 30 to 69. The first draw, 13397077, gives 80 + 37 = 117.
            const uint32_t r = 80 + noise.next() % 60;
            const uint32_t g = 55 + noise.next() % 50;
            const uint32_t b = 30 + noise.next() % 40;
            p(x, y) = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return p;
}

Bitmap32 smartFocusPicture(SmartNoise& noise) {
    // Both parts of the picture come from one noise field, so they differ in sharpness and not in
    // subject.
    std::vector<float> sharp(400 * 300);
    for (float& v : sharp) v = float(60 + noise.next() % 140);
    // The blur works in place, so the copy has to be made first.
    std::vector<float> soft = sharp;
    Raster::gaussianBlur(soft.data(), 400, 300, 6);
    Bitmap32 p(400, 300);
    for (int64_t y = 0; y < 300; ++y)
        for (int64_t x = 0; x < 400; ++x) {
            // A centred block of 200 x 150 pixels, both ends included. The Focus Area check
            // measures against these bounds, so they have to change together.
            const bool middle = x >= 100 && x <= 299 && y >= 75 && y <= 224;
            const float v = (middle ? sharp : soft)[size_t(y * 400 + x)];
            // The blurred values are fractions, cut to whole levels. The clamp keeps a level
            // within its eight bits, since a larger one would spill into the next channel.
            const uint32_t level = uint32_t(std::clamp<int64_t>(int64_t(std::trunc(v)), 0, 255));
            p(x, y) = 0xFF000000u | level << 16 | level << 8 | level;
        }
    return p;
}

Bitmap32 smartScalePicture(SmartNoise& noise) {
    Bitmap32 p(300, 150);
    for (int64_t y = 0; y < 150; ++y)
        for (int64_t x = 0; x < 300; ++x) {
            // The block is 40 x 70 pixels of one flat colour and uses no draws. The selection that
            // protects it and the count of red columns both rely on this place and colour.
            if (x >= 40 && x <= 79 && y >= 40 && y <= 109) {
                p(x, y) = 0xFFD02020u;
                continue;
            }
            const uint32_t n = noise.next() % 30;
            // Whole-number division makes tiles 6 wide and 9 high. At (6, 0) the sum is 1, odd, so
            // the level is 175 to 204; at (6, 9) it is 2, so the level is 45 to 74. The strong
            // edges give the background detail that the flat block lacks.
            const uint32_t level = ((x / 6 + y / 9) % 2 == 1 ? 175 : 45) + n;
            p(x, y) = 0xFF000000u | level << 16 | level << 8 | level;
        }
    return p;
}

// Builds a block of columns 100 to 299 and rows 100 to 199 with two blemishes, each meant for one
// of the points read after Smooth. Coverage is one byte a pixel, row after row, which is why plain
// memset will do.
SelectionPtr smartJagged() {
    auto s = std::make_shared<Selection>(400, 300);
    for (int64_t y = 100; y <= 199; ++y) std::memset(s->a + y * 400 + 100, 255, 200);
    // The spike is one pixel high and 40 long, and starts right at the block's edge.
    std::memset(s->a + 150 * 400 + 300, 255, 40);
    // The pin hole is 3 x 3 pixels around (150, 150), cut after the block is filled.
    for (int64_t y = 149; y <= 151; ++y) std::memset(s->a + y * 400 + 149, 0, 3);
    return s;
}

std::string smartPercent(double share) { return std::to_string(std::lround(share * 100)) + "%"; }

std::string smartBools(bool a, bool b) {
    return std::string("[") + (a ? "true" : "false") + ", " + (b ? "true" : "false") + "]";
}

// Selected (coverage 128 or more) pixels among those the region holds, over their number.
double smartShare(const Document* d, int64_t w, int64_t h, const std::function<bool(int64_t, int64_t)>& in) {
    int64_t chosen = 0, all = 0;
    // With no window or no selection each share is 0. An upper limit such as "land < 0.05" would
    // then hold, so it needs a lower limit on the wanted region beside it.
    const Selection* s = d && d->selection ? d->selection.get() : nullptr;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            if (!in(x, y)) continue;
            ++all;
            chosen += s && s->at(x, y) >= 128;
        }
    // A region without pixels counts as 0 and avoids the division by zero.
    return all ? double(chosen) / double(all) : 0;
}

// Columns of row 75 of the active layer that are the block's red.
int64_t smartRedColumns(const Document* d) {
    // Row 75 runs through the block's rows 40 to 109, and the scaling keeps the height, so it
    // still crosses the block afterwards.
    const auto raster = d ? as<RasterLayer>(d->active) : nullptr;
    if (!raster) return 0;
    int64_t red = 0;
    for (int64_t x = 0; x < 300; ++x) {
        const uint32_t p = raster->pixels->get(x, 75);
        // Both channels are needed: the block has red 208 and green 32, while a light background
        // tile can reach 204 in red but has the same 204 in green.
        red += ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 70;
    }
    return red;
}

RectI smartLayerBounds(const Document* d) {
    const auto raster = d ? as<RasterLayer>(d->active) : nullptr;
    return raster ? raster->pixels->bounds() : RectI::empty();
}

std::shared_ptr<Bitmap32> smartFlat(const Document* d) {
    // Renders the layers alone, so a change of selection does not show in comparisons made with
    // it.
    return d ? Compositor::render(d->layers, d->canvas()) : nullptr;
}

bool smartSame(const std::shared_ptr<Bitmap32>& a, const std::shared_ptr<Bitmap32>& b) {
    // Two missing pictures do not count as the same, so a window that has gone cannot pass an Undo
    // check.
    return a && b && flatEqualShared(*a, *b);
}

} // namespace

// Runs three windows one after the other, closing each before the next opens. The helpers below
// capture the window variable by reference and so follow it to the new window. A picture that
// fails to open ends the function, and the later parts are not run.
void smartSelect(CheckDriver& driver) {
    SelfTest::section(
        "Shared code: Sky, Focus Area, Smooth and Content-Aware Scale (the same checks on every edition)");

    // The menus as data.
    const std::vector<std::string> actions = {"selectSky:", "focusArea:", "smoothSelection:",
                                              "contentAwareScaleMenu:"};
    const std::set<std::string> expected = {"Select > Sky", "Select > Focus Area…", "Select > Modify > Smooth…",
                                            "Edit > Content-Aware Scale…"};
    std::vector<std::string> kept;
    for (const MenuCommandPath& command : MenuSpec::commands(MenuSpec::menuBar())) {
        // Commands are found by action and not by title, so a wrong title or a wrong place in the
        // menus shows up in the path.
        if (std::find(actions.begin(), actions.end(), command.item.action) == actions.end()) continue;
        std::string path;
        for (const std::string& title : command.titles) path += (path.empty() ? "" : " > ") + title;
        kept.push_back(path);
    }
    std::string keptText;
    for (const std::string& path : kept) keptText += (keptText.empty() ? "" : "; ") + path;
    // The set ignores order but also hides repeats; the count catches a command that is listed
    // twice.
    SelfTest::check(kept.size() == 4 && std::set<std::string>(kept.begin(), kept.end()) == expected,
                    "the menus as data have Select › Sky, Select › Focus Area…, Select › Modify › Smooth… and "
                    "Edit › Content-Aware Scale… (" +
                        keptText + ")");

    SmartNoise noise;
    CheckWindow window = driver.show(oneLayer197("Sky 197", smartSkyPicture(noise)));
    if (window.expired()) {
        SelfTest::check(false, "a picture with a sky opens");
        return;
    }
    // Looks the document up afresh on each call. The lock ends on return, so the pointer is good
    // only while the window stays open and should not be kept across a close.
    const auto docOf = [&]() -> Document* {
        auto host = window.lock();
        return host ? &host->document() : nullptr;
    };
    const auto undoTitle = [&]() -> std::string {
        Document* d = docOf();
        return d ? d->history().undoTitle() : std::string();
    };
    const auto hasSelection = [&] {
        Document* d = docOf();
        return d && d->selection;
    };
    // The condition that is false on purpose turns each spin into a plain wait. Running out of the
    // 40 seconds is no failure here; it shows in the check that follows. The last 0.15 seconds run
    // even when the window was not busy.
    const auto waitForWindow = [&] {
        const auto began = std::chrono::steady_clock::now();
        while (driver.busy(window) && std::chrono::steady_clock::now() - began < std::chrono::seconds(40))
            driver.spinUntil(0.02, [] { return false; });
        driver.spinUntil(0.15, [] { return false; });
    };

    // The window answers the shared commands.
    std::vector<std::string> answered = actions;
    // These two are added to a copy, because the menu check above expects just the four actions.
    answered.push_back("puppetWarp:");
    answered.push_back("perspectiveWarp:");
    std::string missing;
    for (const std::string& action : answered)
        if (!driver.answers(window, action)) missing += (missing.empty() ? "" : ", ") + action;
    SelfTest::check(missing.empty(), "the window answers selectSky:, focusArea:, smoothSelection:, "
                                     "contentAwareScaleMenu:, puppetWarp: and perspectiveWarp: (the shared commands)" +
                                         (missing.empty() ? std::string() : "; not: " + missing));

    // Select Sky.
    driver.perform(window, Cmd::selectSky);
    waitForWindow();
    // Three rows either side of the horizon are left out, so a slightly soft edge does not matter.
    // At x = 0 the horizon is 150: the sky counts rows 0 to 146, the land rows 154 and below.
    const double sky = smartShare(docOf(), 400, 300, [](int64_t x, int64_t y) { return y < smartHorizon(x) - 3; });
    const double land = smartShare(docOf(), 400, 300, [](int64_t x, int64_t y) { return y > smartHorizon(x) + 3; });
    // Read before Undo, which changes the title.
    const std::string skyStep = undoTitle();
    SelfTest::check(sky > 0.85 && land < 0.05 && skyStep == "Select Sky",
                    "Select › Sky selects the blue top half down to the horizon and not the land, as one step (sky " +
                        smartPercent(sky) + ", land " + smartPercent(land) + ", step " + skyStep + ")");

    driver.perform(window, Cmd::undoStep);
    const bool skyUndone = !hasSelection();
    driver.perform(window, Cmd::toggleQuickMask);
    const auto stepCount = [&]() -> int64_t {
        Document* d = docOf();
        return d ? int64_t(d->history().stateList().size()) : -1;
    };
    // Counted once Quick Mask is on, so a step made by switching it on would not be taken for one
    // made by Select Sky.
    const int64_t stepsBefore = stepCount();
    driver.perform(window, Cmd::selectSky);
    const Document* masked = docOf();
    // There is no wait before this: work that had been started would show as a busy window. The
    // selection is still empty from the Undo above, so a new one would show too.
    const bool notTried = !driver.busy(window) && stepCount() == stepsBefore && masked && masked->quickMask &&
                          !masked->selection;
    driver.perform(window, Cmd::toggleQuickMask);
    const Document* left = docOf();
    SelfTest::check(skyUndone && notTried && left && !left->quickMask,
                    "Undo takes the sky's selection away; in Quick Mask, Select › Sky is not tried (Q first) (" +
                        smartBools(skyUndone, notTried) + ")");
    driver.close(window);

    // Focus Area.
    window = driver.show(oneLayer197("Focus 197", smartFocusPicture(noise)));
    if (window.expired()) {
        SelfTest::check(false, "a picture sharp in the middle opens");
        return;
    }
    // The number answers the command's question and has to be set before the command runs. It is
    // cleared straight after, so that no later command picks it up.
    driver.replayNumbers(std::vector<double>{50});
    driver.perform(window, Cmd::focusArea);
    driver.replayNumbers(std::nullopt);
    waitForWindow();
    // This region lies 15 pixels inside the sharp block and the rim below begins 30 pixels outside
    // it. The band between, where sharp and blurred meet, is not judged.
    const double middle = smartShare(docOf(), 400, 300, [](int64_t x, int64_t y) {
        return x >= 115 && x <= 284 && y >= 90 && y <= 209;
    });
    const double rim = smartShare(docOf(), 400, 300, [](int64_t x, int64_t y) {
        return x < 70 || x > 329 || y < 45 || y > 254;
    });
    const std::string focusStep = undoTitle();
    SelfTest::check(middle > 0.8 && rim < 0.1 && focusStep == "Focus Area",
                    "Select › Focus Area (In-focus range 50%) selects the sharp middle and not the blurred rim, as "
                    "one step (middle " +
                        smartPercent(middle) + ", rim " + smartPercent(rim) + ", step " + focusStep + ")");

    // Smooth.
    driver.perform(window, Cmd::undoStep);
    const bool focusUndone = !hasSelection();
    const SelectionPtr jagged = smartJagged();
    // Put in just before Smooth, so that one Undo of Smooth comes back to this selection.
    if (PictureWindowModel* m = driver.model(window)) m->setSelection(jagged, "Rectangular Marquee");
    driver.replayNumbers(std::vector<double>{5});
    driver.perform(window, Cmd::smoothSelection);
    driver.replayNumbers(std::nullopt);
    const Document* smoothed = docOf();
    const Selection* s = smoothed && smoothed->selection ? smoothed->selection.get() : nullptr;
    // The points are the spike, the pin hole, a corner and the inside. Within five pixels each
    // way, 11 of 121 pixels are selected around the spike's point, 112 around the hole and 36
    // around the corner. The last point shows that the block itself survives.
    const bool smooth = s && s->at(320, 150) == 0 && s->at(150, 150) == 255 && s->at(100, 100) == 0 &&
                        s->at(200, 150) == 255;
    const std::string smoothStep = undoTitle();
    SelfTest::check(focusUndone && smooth && smoothStep == "Smooth",
                    "Undo takes Focus Area's selection away; Select › Modify › Smooth (radius 5) takes off a thin "
                    "spike, fills a pin hole and rounds the corners, as one step (" +
                        smartBools(focusUndone, smooth) + ", step " + smoothStep + ")");
    driver.perform(window, Cmd::undoStep);
    const Document* back = docOf();
    const Selection* b = back && back->selection ? back->selection.get() : nullptr;
    // The sizes are compared first, since the 120000 bytes are 400 x 300 and memcmp must not read
    // past a smaller selection.
    SelfTest::check(b && b->w == 400 && b->h == 300 && std::memcmp(b->a, jagged->a, 120000) == 0,
                    "Undo gives the jagged selection back as it was");
    driver.close(window);

    // Content-Aware Scale.
    window = driver.show(oneLayer197("Scale 197", smartScalePicture(noise)));
    if (window.expired()) {
        SelfTest::check(false, "a picture to scale opens");
        return;
    }
    // Taken before any scaling; both Undo checks compare with it.
    const std::shared_ptr<Bitmap32> before = smartFlat(docOf());
    if (PictureWindowModel* m = driver.model(window))
        m->setSelection(Select::rect(300, 150, RectI(40, 40, 40, 70)), "Rectangular Marquee");
    // Counted after the selection is set, so the one extra step expected is the scaling alone.
    const int64_t stepsAtScale = stepCount();
    // Takes 60 of the 300 columns away and leaves the height as it is.
    driver.contentAwareScale(window, 240, 150);
    waitForWindow();
    const int64_t keptRed = smartRedColumns(docOf());
    const RectI bounds = smartLayerBounds(docOf());
    const std::string scaleStep = undoTitle();
    SelfTest::check(bounds == RectI(0, 0, 240, 150) && keptRed == 40 && scaleStep == "Content-Aware Scale" &&
                        stepCount() == stepsAtScale + 1,
                    "Edit › Content-Aware Scale makes the layer 240 wide where it began, the selected block kept "
                    "whole (protected), as one step (" +
                        std::to_string(bounds.x) + "," + std::to_string(bounds.y) + " " + std::to_string(bounds.w) +
                        " × " + std::to_string(bounds.h) + ", the block " + std::to_string(keptRed) +
                        " of 40 wide, step " + scaleStep + ")");

    driver.perform(window, Cmd::undoStep);
    const bool firstUndo = smartSame(smartFlat(docOf()), before);
    // Without the selection nothing marks the block to be kept, so the same scaling may now take
    // columns from it.
    if (PictureWindowModel* m = driver.model(window)) m->setSelection(nullptr, "Deselect");
    driver.contentAwareScale(window, 240, 150);
    waitForWindow();
    const int64_t looseRed = smartRedColumns(docOf());
    // Plain scaling would leave 40 x 240 / 300 = 32 red columns. The limit of 29 lies below that,
    // so an ordinary resize does not pass as content-aware.
    const bool unprotected =
        smartLayerBounds(docOf()).w == 240 && looseRed <= 29 && undoTitle() == "Content-Aware Scale";
    driver.perform(window, Cmd::undoStep);
    // This Undo comes back to the deselected state, not to the first one; the pictures still match
    // because only layers are compared.
    SelfTest::check(firstUndo && unprotected && smartSame(smartFlat(docOf()), before),
                    "Undo puts the layer back as it was; with nothing selected the flat block is not kept (" +
                        std::to_string(looseRed) + " of 40 wide), and Undo of that too (" +
                        smartBools(firstUndo, unprotected) + ")");
    driver.close(window);
}

} // namespace vintor::SharedChecks
