// Reads any bytes as a PDF the way the PDF worker does, in this process:
// opens them, asks for the first pages' boxes and draws the first page's
// 64-pixel thumbnail through the worker's own request handling. A damaged or
// hostile file is refused or measured and drawn, never a crash, a hang or
// memory without bound; boxes are finite and turns a quarter.

#include "FuzzInput.hpp"

#include "VintorPlatform/PdfPoppler.hpp"
#include "VintorPlatform/PdfWorker.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace vintor::platform::Pdf;
using vintor::fuzz::check;

namespace {

constexpr const char* target = "FuzzPdfPages";
constexpr int side = 64;

bool finite(const Box& b) {
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

} // namespace

// fontconfig keeps a block of its configuration unreferenced once it has read
// it; its frames carry no frame pointers, so only the library can be named.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Document::Opened how;
    const std::unique_ptr<Poppler> doc = Poppler::open(std::span<const uint8_t>(data, size), how);
    if (!doc) {
        check(how == Document::Opened::damaged || how == Document::Opened::locked, target,
              "a refused file is damaged or protected");
        return 0;
    }
    const int pages = doc->pages();
    check(pages >= 0, target, "no page count below zero");
    Worker::Request ask;
    std::vector<uint32_t> pixels;
    Box first;
    bool hasFirst = false;
    for (int index = 0; index < std::min(pages, 4) + 1; ++index) {
        ask.index = index;
        const Worker::Reply reply = Worker::answer(*doc, ask, pixels);
        check(pixels.empty(), target, "no pixels but a drawing's");
        check(reply.magic == Worker::magic && reply.pages == pages, target, "every reply is marked and counts pages");
        if (reply.said != Worker::Said::ok) continue;
        check(index < pages, target, "no page beyond the count");
        check(finite(reply.media) && finite(reply.crop) && finite(reply.bleed) && finite(reply.trim) &&
                  finite(reply.art),
              target, "finite boxes");
        check(reply.rotation == 0 || reply.rotation == 90 || reply.rotation == 180 || reply.rotation == 270, target,
              "a turn by quarters");
        if (index == 0) {
            first = reply.crop;
            hasFirst = true;
        }
    }
    if (!hasFirst || !(first.width() > 0 && first.height() > 0)) return 0;
    Worker::Request draw;
    draw.ask = Worker::Ask::draw;
    draw.width = side;
    draw.height = side;
    draw.scaleX = side / std::max(first.width(), 1.0);
    draw.scaleY = side / std::max(first.height(), 1.0);
    const Worker::Reply reply = Worker::answer(*doc, draw, pixels);
    check(reply.said == Worker::Said::ok || reply.said == Worker::Said::none || reply.said == Worker::Said::noMemory,
          target, "a drawing is done or refused");
    check(pixels.size() == (reply.said == Worker::Said::ok ? size_t(side * side) : 0u), target,
          "the pixels asked for, only when drawn");
    // Premultiplied: no channel above its alpha.
    for (const uint32_t p : pixels) {
        const uint32_t a = p >> 24;
        check(((p >> 16) & 255) <= a && ((p >> 8) & 255) <= a && (p & 255) <= a, target, "no channel above its alpha");
    }
    return 0;
}
