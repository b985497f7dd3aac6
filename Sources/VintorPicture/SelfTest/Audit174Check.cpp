// The third audit's minors 144, 147 and 149 on bitmaps and engine calls
// alone: Lens Correction at both perspective extremes, Equalize over a
// selection, an SVG with unreadable values, and the recent files' thumbnails.

#include "VintorEngine/Adjust/Tonal.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Svg/SvgRender.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Files/RecentThumbs.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vintor::SelfTest {

namespace {

// Runs four checks on small pictures made in memory or written to the report folder, without
// opening a window. audit174 calls them one after another; each builds its input, makes the engine
// call and passes one verdict to check, with the measured values in its text. An exception from a
// filter or from the SVG renderer is caught and leaves a value that fails the verdict, so the run
// goes on to the next check. The SVG text is shared: one check draws it, another writes it to disk
// as a recent file.
const char* audit174Truth(bool v) { return v ? "true" : "false"; }

FilterContext audit174Context() {
    return FilterContext(std::make_shared<CancelToken>(), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
}

// 10-pixel squares, the top-left one dark.
Bitmap32 audit174Checkerboard() {
    Bitmap32 board(120, 80);
    for (int64_t y = 0; y < board.h; ++y)
        for (int64_t x = 0; x < board.w; ++x) board(x, y) = (x / 10 + y / 10) % 2 ? 0xFFE0E0E0u : 0xFF202020u;
    return board;
}

void audit174Lens() {
    const Bitmap32 board = audit174Checkerboard();
    const FilterKindPtr kind = Filters::get("lenscorrection");
    if (!kind) {
        check(false, "minor 144: Lens Correction is in the Filter menu");
        return;
    }
    // Starting from the filter's own defaults means that only the two perspective values set below
    // differ from an ordinary run.
    std::vector<double> values = Filters::defaults(*kind);
    bool vertical = false;
    bool horizontal = false;
    // The sliders are found by how their names begin, not by their index, and just the first match
    // of each is set. Both flags are part of the verdict, so a slider that is not found fails the
    // check instead of quietly testing the defaults.
    for (size_t i = 0; i < kind->params.size() && i < values.size(); ++i) {
        const std::string_view name = kind->params[i].name;
        if (!vertical && name.starts_with("Vertical")) {
            values[i] = -100;
            vertical = true;
        } else if (!horizontal && name.starts_with("Horizontal")) {
            values[i] = -100;
            horizontal = true;
        }
    }
    int64_t drawn = 0;
    try {
        FilterContext context = audit174Context();
        if (const std::shared_ptr<Bitmap32> result = kind->run(board, values, context))
            for (int64_t i = 0; i < result->count(); ++i) drawn += result->px[i] >= 0xFF000000u ? 1 : 0;
    } catch (...) {
        drawn = 0;
    }
    // Only pixels with full alpha were counted. The board has 120 x 80 = 9600 pixels, so more than
    // 2400 of them must be drawn for the check to pass.
    check(vertical && horizontal && drawn > board.w * board.h / 4,
          "minor 144: Lens Correction with both perspective sliders at -100 still makes a picture (three corners "
          "fell in a line) (" +
              std::to_string(drawn) + " of " + std::to_string(board.w * board.h) + " pixels drawn)");
}

// The top row holds greys 100 to 109 and is selected; the bottom row holds 200 to 209 and is not.
// If the bottom row were counted too, the top row would fill only the lower half of the tones and
// its lightest pixel would end near the middle instead of at 255.
void audit174Equalize() {
    Bitmap32 strip(10, 2);
    for (int64_t x = 0; x < 10; ++x) {
        // Multiplying by 0x010101 puts the same value in red, green and blue: 100 is 0x64 and
        // gives the opaque grey 0xFF646464.
        strip(x, 0) = 0xFF000000u + uint32_t(100 + x) * 0x010101u;
        strip(x, 1) = 0xFF000000u + uint32_t(200 + x) * 0x010101u;
    }
    FilterContext context = audit174Context();
    std::vector<uint8_t> selected(20, 0);
    // One byte for each pixel, row by row: the first ten of the twenty are the whole top row.
    std::fill(selected.begin(), selected.begin() + 10, uint8_t(255));
    context.selected = selected;
    std::shared_ptr<Bitmap32> result;
    try {
        result = Tonal::equalize()->run(strip, {}, context);
    } catch (...) {
        result = nullptr;
    }
    // Without a result the untouched strip is read. Its first pixel is 100, not below 40, so a
    // failed run fails the check.
    const Bitmap32& read = result ? *result : strip;
    const uint32_t darkest = (read(0, 0) >> 16) & 0xFF;
    const uint32_t lightest = (read(9, 0) >> 16) & 0xFF;
    check(darkest < 40 && lightest == 255,
          "minor 144: Equalize with a selection spreads the selected tones over the whole range (it counted the box "
          "round the selection) (" +
              std::to_string(darkest) + " .. " + std::to_string(lightest) + ")");
}

// Two values cannot be read as numbers: the gradient stop's offset and the angle of the first
// rectangle's rotation. The second rectangle has neither and covers x 10 to 19, so its colour
// tells whether drawing went on past them.
const std::string audit174Svg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
    "<linearGradient id=\"g\"><stop offset=\"oops\" stop-color=\"red\"/></linearGradient>"
    "<rect width=\"10\" height=\"10\" fill=\"url(#g)\" transform=\"rotate(nonsense)\"/>"
    "<rect x=\"10\" width=\"10\" height=\"10\" fill=\"#0000ff\"/>"
    "</svg>";

void audit174SvgDrawn() {
    std::string seen = "not drawn";
    bool blue = false;
    try {
        if (const std::shared_ptr<Bitmap32> drawn = SvgReader::render(audit174Svg, 20, 10)) {
            // The middle of the blue rectangle, away from its edges, so an exact colour can be
            // asked for. What becomes of the left half is left out of the verdict.
            const uint32_t at = (*drawn)(15, 5);
            blue = at == 0xFF0000FFu;
            seen = hex8(at);
        }
    } catch (...) {
        blue = false;
    }
    check(blue, "minor 147: an SVG element with a value that cannot be read is passed over and the rest drawn (the "
                "whole file failed) (" +
                    seen + ")");
}

void audit174Recent() {
    const std::filesystem::path svg = out / "recent-174.svg";
    const std::filesystem::path png = out / "recent-174.png";
    try {
        ImageFiles::writeFile(svg, std::vector<uint8_t>(audit174Svg.begin(), audit174Svg.end()));
    } catch (...) {
    }
    try {
        Bitmap32 square(40, 30);
        square.fill(0xFF336699u);
        ImageFiles::save(square, png, ImageFiles::pngType, 72, 90, 0xFFFFFFFFu, nullptr);
    } catch (...) {
    }
    // Both answers are needed: the PNG's picture shows that make does return one here, without
    // which a null for the SVG would prove nothing.
    const bool leftAlone = !RecentThumbs::make(svg);
    const bool pictured = RecentThumbs::make(png) != nullptr;
    check(leftAlone && pictured,
          "minor 149 (a desktop check): the start screen does not read a recent SVG or PDF whole for its small picture; "
          "a PNG still has one (SVG left alone " +
              std::string(audit174Truth(leftAlone)) + ", PNG pictured " + audit174Truth(pictured) + ")");
}

} // namespace

void audit174(CheckDriver& /*driver*/) {
    section("Third audit: minors 144, 147 and 149, the parts left open (" + VintorFile::appName + " 1.73)");
    audit174Lens();
    audit174Equalize();
    audit174SvgDrawn();
    audit174Recent();
}

} // namespace vintor::SelfTest
