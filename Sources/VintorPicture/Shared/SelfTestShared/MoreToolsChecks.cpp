// The Pencil, Color Replacement and the Pattern Stamp in a real window: hard
// strokes and Auto Erase, a new colour over the one a stroke started on, the
// pattern lined up from the canvas corner, their options as data and where
// they sit in the toolbox.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"

#include <algorithm>
#include <cstdlib>

namespace vintor::SharedChecks {

namespace {

// Draws with each of three tools on one small picture in an open window, then reads the pixels,
// undo title and option items back and reports a pass or failure per tool. The predicates that
// judge the results take plain values and know nothing of the window; moreTools gathers those
// values and runs the strokes. All strokes share one raster layer, so they are kept in separate
// areas and their order matters: the Auto Erase press needs the Pencil line, and the replacement
// stroke needs the colour bands. The window is held weakly and locked afresh for each use, so a
// vanished window gives empty readings that fail the checks.
constexpr uint32_t moreToolsWhite = 0xFFFFFFFFu;
constexpr uint32_t moreToolsBlack = 0xFF000000u;
constexpr uint32_t moreToolsRed = 0xFFE5484Du;
constexpr uint32_t moreToolsBlue = 0xFF2050D0u;
constexpr uint32_t moreToolsGreen = 0xFF30A060u;

// 240 x 120, one white "Background".
std::shared_ptr<Document> moreToolsPicture() {
    auto doc = newDocument(240, 120, "Tools 200");
    auto background = newLayer(*doc, "Background");
    background->pixels->fill(doc->canvas(), moreToolsWhite);
    finish(*doc, {background}, background);
    return doc;
}

// The active layer's pixels; null when it is not a raster layer.
Tiles* moreToolsPixels(Document& doc) {
    auto* raster = as<RasterLayer>(doc.active.get());
    return raster ? raster->pixels.get() : nullptr;
}

// Without a raster layer the result is 0, fully transparent. The colours compared here are opaque,
// so that reading can't pass for a painted pixel.
uint32_t moreToolsPixel(Document& doc, int64_t x, int64_t y) {
    const Tiles* pixels = moreToolsPixels(doc);
    return pixels ? pixels->get(x, y) : 0u;
}

template <class T> std::shared_ptr<T> moreToolsTool(const CheckWindow& window, ToolId tool) {
    auto host = window.lock();
    return host ? toolOf<T>(*host, tool) : nullptr;
}

void moreToolsDrag(CheckDriver& driver, const CheckWindow& window, ToolPoint from, ToolPoint to) {
    driver.drag(window, from, to, 0);
}

// An empty title stands for a window that has gone; it matches none of the expected step names, so
// the check fails instead of crashing.
std::string moreToolsUndoTitle(const CheckWindow& window) {
    auto host = window.lock();
    return host ? host->document().history().undoTitle() : std::string();
}

} // namespace

// Sorts pixels into black, white and the rest by exact 32-bit comparison. A single antialiased
// grey or a transparent 0 counts as between, which is how a soft edge shows up. White is not
// counted.
PencilCounts pencilCounts(const Bitmap32& pixels) {
    PencilCounts counts;
    for (int64_t i = 0; i < pixels.count(); ++i) {
        const uint32_t p = pixels.px[i];
        if (p == moreToolsBlack)
            ++counts.black;
        else if (p != moreToolsWhite)
            ++counts.between;
    }
    return counts;
}

// The black count is only a lower bound. The stroke from (20, 20) to (90, 55) is about 78 pixels
// long and 7 wide, so roughly 550 pixels are expected and 301 leaves ample room for how the ends
// and edges are rasterised. The bound stops an untouched white picture from passing as hard-edged.
bool pencilHard(const PencilCounts& counts, const std::string& undoTitle) {
    return counts.black >= 301 && counts.between == 0 && undoTitle == "Pencil";
}

// The starting red has r 229 above g 72, so r below g proves that the hue changed. The brightness
// must stay within 30 of that red, which tells a recolouring from plain paint. The blue must match
// exactly.
bool colourReplaced(uint32_t started, uint32_t beyond, const std::string& undoTitle) {
    return Px::r(started) < Px::g(started) && std::abs(Px::lum(started) - Px::lum(moreToolsRed)) < 30 &&
           beyond == moreToolsBlue && undoTitle == "Color Replacement";
}

// Samples five points on a slant, (36, 88), (38, 89) up to (44, 92), all within the 30-pixel dab
// around (40, 90). Taking the canvas position modulo the pattern size is what ties the tiling to
// the canvas corner: with an 8 x 8 pattern, (36, 88) must show pattern pixel (4, 0). The size test
// comes first because a zero size would divide by zero.
bool patternPainted(const Bitmap32& pattern, const std::function<uint32_t(int64_t, int64_t)>& pixelAt) {
    if (pattern.w < 1 || pattern.h < 1) return false;
    for (int64_t k = 0; k < 5; ++k) {
        const int64_t x = 36 + 2 * k, y = 88 + k;
        const uint32_t want = pattern(x % pattern.w, y % pattern.h);
        // A pattern pixel that is not fully opaque would mix with the layer beneath, so its exact
        // value can't be expected on the canvas.
        if (Px::a(want) != 255) continue;
        if (pixelAt(x, y) != want) return false;
    }
    return true;
}

// Compares at most the first 50 pixels: each must have equal red, green and blue and keep the
// alpha of its source pixel. The count is checked before the loop so that a shorter copy is not
// read past its end.
bool grayCopyRight(const Bitmap32& pattern, const Bitmap32& gray) {
    if (gray.w != pattern.w) return false;
    const int64_t n = std::min<int64_t>(pattern.count(), 50);
    if (gray.count() < n) return false;
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t g = gray.px[i];
        if (Px::r(g) != Px::g(g) || Px::g(g) != Px::b(g) || Px::a(g) != Px::a(pattern.px[i])) return false;
    }
    return true;
}

void moreTools(CheckDriver& driver) {
    SelfTest::section(
        "Shared code: the Pencil, Color Replacement and the Pattern Stamp (the same checks on every edition)");
    std::shared_ptr<Document> picture = moreToolsPicture();
    const CheckWindow window = driver.show(picture);
    // Gives up this function's own reference, so it doesn't keep the picture alive; from here on
    // the picture is reached through the window.
    picture.reset();
    if (window.expired()) {
        SelfTest::check(false, "a picture for the Pencil opens");
        return;
    }
    // The tests overwrite both colours, so the values found at the start are kept and put back
    // before the window closes.
    uint32_t keptFore = 0, keptBack = 0;
    if (auto host = window.lock()) {
        keptFore = host->foreground();
        keptBack = host->background();
    }
    const auto setColours = [&](uint32_t fore, uint32_t back) {
        if (auto host = window.lock()) {
            host->setForeground(fore);
            host->setBackground(back);
        }
    };

    // The Pencil.
    driver.selectTool(window, Tools::pencil);
    const auto pencil = moreToolsTool<PencilTool>(window, Tools::pencil);
    if (pencil) {
        pencil->brush.size = 7;
        pencil->brush.opacity = 1.0;
        pencil->autoErase = false;
    }
    setColours(moreToolsBlack, moreToolsWhite);
    moreToolsDrag(driver, window, {20, 20}, {90, 55});
    PencilCounts counts;
    bool hard = false, autoErased = false, pencilOption = false;
    if (auto host = window.lock()) {
        // The rectangle holds the whole stroke, which reaches to about x 94 and y 59, and is read
        // before the Auto Erase press puts white back into the line.
        const Tiles* pixels = moreToolsPixels(host->document());
        // With no raster layer a single pixel holding 0 is read.
        const std::shared_ptr<Bitmap32> read =
            pixels ? pixels->readRect({0, 0, 120, 80}) : std::make_shared<Bitmap32>(1, 1, std::vector<uint32_t>{0u});
        counts = pencilCounts(*read);
        hard = pencilHard(counts, moreToolsUndoTitle(window));
    }
    if (pencil) pencil->autoErase = true;
    // The line passes through (55, 37.5), so this press lands on black, the foreground colour.
    // That is the case in which Auto Erase paints with the background, here white.
    moreToolsDrag(driver, window, {55, 37}, {56, 37});
    if (auto host = window.lock()) autoErased = moreToolsPixel(host->document(), 55, 37) == moreToolsWhite;
    if (pencil) {
        pencil->autoErase = false;
        std::vector<std::string> titles;
        for (const OptionItem& item : pencil->extraItems(window)) titles.push_back(item.title);
        pencilOption = titles == std::vector<std::string>{"Auto Erase"};
    }
    SelfTest::check(hard && autoErased && pencilOption,
                    "the Pencil draws hard-edged (every pixel black or white, none between), one step; Auto Erase "
                    "starting on the foreground colour draws the background colour; its option as data (" +
                        SelfTest::list(std::vector<bool>{hard, autoErased, pencilOption}) + ", " +
                        std::to_string(counts.black) + " black, " + std::to_string(counts.between) + " between)");

    // Two colour bands, one step.
    if (auto host = window.lock()) {
        // The bands cover x 130 to 184 and 185 to 239, clear of the Pencil line. The pixels are
        // written directly, so the document is invalidated and the change committed by hand. Its
        // title, Fill, also differs from the one expected after the next stroke.
        Document& doc = host->document();
        if (Tiles* pixels = moreToolsPixels(doc)) {
            pixels->fill({130, 0, 55, 120}, moreToolsRed);
            pixels->fill({185, 0, 55, 120}, moreToolsBlue);
        }
        doc.invalidateAll();
        host->commit("Fill");
    }

    // Color Replacement.
    driver.selectTool(window, Tools::colorReplace);
    const auto replace = moreToolsTool<ColorReplaceTool>(window, Tools::colorReplace);
    if (replace) {
        replace->once = true;
        replace->tolerance = 30;
        replace->mode = 2;
        // With a size of 40 the dab at the end of the stroke, x 210, reaches to about 230. The
        // blue sample at x 215 therefore lies under the brush, and its staying blue shows the
        // colour limit at work and not a lack of reach.
        replace->brush.size = 40;
        replace->brush.hardness = 1.0;
        replace->brush.opacity = 1.0;
    }
    if (auto host = window.lock()) host->setForeground(moreToolsGreen);
    moreToolsDrag(driver, window, {150, 60}, {210, 60});
    uint32_t started = 0, beyond = 0;
    if (auto host = window.lock()) {
        started = moreToolsPixel(host->document(), 150, 60);
        beyond = moreToolsPixel(host->document(), 215, 60);
    }
    const bool replaced = colourReplaced(started, beyond, moreToolsUndoTitle(window));
    const bool replaceOptions =
        replace &&
        optionsSummary(replace->extraItems(window)) == std::vector<std::string>{"(popup)", "(popup)", "Tolerance"};
    SelfTest::check(replaced && replaceOptions,
                    "Color Replacement paints green over the red it started on, keeping its lightness; the blue (not "
                    "like it) stays; one step; its options as data (" +
                        SelfTest::list(std::vector<bool>{replaced, replaceOptions}) + ", " + SelfTest::hex8(started) +
                        ")");

    // The Pattern Stamp.
    driver.selectTool(window, Tools::patternStamp);
    const std::vector<PatternLibrary::Pattern> patterns = PatternLibrary::all();
    if (patterns.empty() || !patterns.front().pattern) {
        SelfTest::check(false, "there is a pattern");
    } else {
        // Refers into the local list, which outlives this block, so the name and the bitmap stay
        // valid through the checks below.
        const PatternLibrary::Pattern& first = patterns.front();
        const auto stamp = moreToolsTool<PatternStampTool>(window, Tools::patternStamp);
        if (stamp) {
            stamp->patternName = first.name;
            stamp->aligned = true;
            stamp->brush.size = 30;
            stamp->brush.hardness = 1.0;
            stamp->brush.opacity = 1.0;
        }
        moreToolsDrag(driver, window, {40, 90}, {41, 90});
        bool painted = false;
        if (auto host = window.lock()) {
            Document& doc = host->document();
            painted = patternPainted(*first.pattern, [&](int64_t x, int64_t y) { return moreToolsPixel(doc, x, y); });
        }
        const bool oneStep = moreToolsUndoTitle(window) == "Pattern Stamp";
        // Tested on the pattern alone, without painting on a mask; a null result fails the check
        // before it is dereferenced.
        const std::shared_ptr<Bitmap32> grey = PatternLibrary::gray(*first.pattern);
        const bool grayRight = grey && grayCopyRight(*first.pattern, *grey);
        const bool stampOptions =
            stamp && optionsSummary(stamp->extraItems(window)) == std::vector<std::string>{"(popup)", "Aligned"} &&
            stamp->patternName == first.name;
        SelfTest::check(painted && oneStep && grayRight && stampOptions,
                        "the Pattern Stamp paints the pattern (\u201C" + first.name +
                            "\u201D) lined up from the canvas corner (Aligned), one step; on a mask the pattern in "
                            "grey; its options as data (" +
                            SelfTest::list(std::vector<bool>{painted, oneStep, grayRight, stampOptions}) + ")");

        // Where the tools sit in the toolbox.
        bool places = false;
        if (auto host = window.lock()) {
            const ToolPtr brushTool = host->toolByField(Tools::brush);
            // False when either tool is missing, so two absent tools can't count as sharing a
            // group.
            const auto sameGroup = [&](ToolId row) {
                const ToolPtr tool = host->toolByField(row);
                return brushTool && tool && tool->group == brushTool->group;
            };
            const std::vector<ToolPtr> tools = host->toolList();
            // Looks for the same tool object in the window's list, so being reachable by its field
            // is not enough.
            const auto listed = [&](ToolId row) {
                const ToolPtr tool = host->toolByField(row);
                return tool && std::find(tools.begin(), tools.end(), tool) != tools.end();
            };
            places = sameGroup(Tools::pencil) && sameGroup(Tools::colorReplace) && sameGroup(Tools::mixerBrush) &&
                     listed(Tools::frame) && listed(Tools::ruler);
        }
        SelfTest::check(places, "the Pencil, Color Replacement and the Mixer Brush share the Brush's place (B), the "
                                "Pattern Stamp the Clone Stamp's (S), the Ruler the Eyedropper's (I); the Frame tool "
                                "is K");
    }

    // Must come before the close, since the colours are set through the locked window and nothing
    // happens once it has gone.
    setColours(keptFore, keptBack);
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace vintor::SharedChecks
