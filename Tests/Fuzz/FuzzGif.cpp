// Reads any bytes as a GIF and as an animated document: damaged files must
// give the reader's error, never a crash or an allocation out of proportion;
// what reads must be frames of the size the header gave.

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vintor;

namespace {

// Far below the reader's own limits, so a small file claiming a large screen
// or many frames costs little here; the checks themselves are the same.
constexpr int64_t budget = 4'000'000;
// Every layer of an animated document holds at least one 256 x 256 tile.
constexpr int64_t tileBudget = 1'000;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "FuzzGif: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t width = 0, height = 0, images = 0;
    if (size >= 10) {
        width = int64_t(data[6]) | int64_t(data[7]) << 8;
        height = int64_t(data[8]) | int64_t(data[9]) << 8;
        for (size_t i = 0; i < size; ++i) images += data[i] == 0x2C;
    }
    // Each image byte can start a frame holding a copy of the whole screen.
    if (width * height * (images + 1) > budget) return 0;

    size_t frames = 0;
    try {
        Gif::Decoded decoded = Gif::decode(data, size);
        frames = decoded.frames.size();
        check(frames >= 1 && int64_t(frames) <= Gif::maxFrames, "frame count");
        check(decoded.loops >= 0 && decoded.loops <= 65'536, "loop count");
        check(frames > 1 || decoded.loops == 1, "one frame that loops");
        for (const Gif::Frame& frame : decoded.frames) {
            check(frame.pixels && frame.pixels->w == width && frame.pixels->h == height, "frame size");
            check(std::isfinite(frame.delay) && frame.delay >= 0 && frame.delay <= 655.35, "delay");
            // Every pixel is see-through or a table's opaque colour; reading them all
            // also shows up a bitmap smaller than its size says.
            for (int64_t i = 0; i < frame.pixels->count(); ++i) {
                const uint32_t alpha = frame.pixels->px[i] >> 24;
                check(frame.pixels->px[i] == 0 || alpha == 0xFF, "pixel");
            }
        }
    } catch (const ImageFileError& e) {
        check(e.kind == ImageFileError::Case::cannotRead && e.what()[0] != 0, "an error without its sentence");
    }

    const int64_t tiles = ((width + 255) / 256) * ((height + 255) / 256);
    if (int64_t(frames) * tiles > tileBudget) return 0;
    std::shared_ptr<Document> doc = Gif::animatedDocument(data, size);
    check(!doc || frames >= 2, "a document of fewer than two frames");
    if (doc) {
        check(doc->layers.size() == frames, "one layer a frame");
        check(doc->animation && doc->animation->frames.size() == frames, "one animation frame a frame");
        check(doc->width() == width && doc->height() == height, "document size");
    }
    return 0;
}
