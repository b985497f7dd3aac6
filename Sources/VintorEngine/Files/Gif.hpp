#pragma once

// The program's own GIF codec: a reader that gives every frame as the whole
// logical screen a viewer shows, a writer of GIF89a files with one local
// colour table per frame, and the palette builder with dithering it uses.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorPlatform/ImageCodecs.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vintor {

class CancelToken;
class Document;

namespace Gif {

struct Frame {
    Frame() = default;
    Frame(std::shared_ptr<Bitmap32> pixels, double delay) : pixels(std::move(pixels)), delay(delay) {}
    // The whole logical screen, straight-alpha 0xAARRGGBB.
    std::shared_ptr<Bitmap32> pixels;
    // Seconds the frame stays.
    double delay = 0;
};

struct Decoded {
    std::vector<Frame> frames;
    // Images in the file, also those past the frames kept.
    int64_t images = 0;
    // Plays: 0 forever, 1 once, n n times.
    int64_t loops = 1;
    // An image whose data ended early or went bad: what it lacked is left as
    // the screen was.
    ImageCodecs::Damage damage = ImageCodecs::Damage::none;
};

// Limits of the reader, all inclusive.
constexpr int64_t maxPixels = 400'000'000;
constexpr int64_t maxFrames = 2'000;
constexpr int64_t maxTotalPixels = 300'000'000;

// Throws ImageFileError (cannotRead) with the reader's sentence.
Decoded decode(const uint8_t* data, size_t size);
inline Decoded decode(const std::vector<uint8_t>& data) { return decode(data.data(), data.size()); }
// Only the first keep frames are decoded; later images are counted and skipped,
// so a long animation opened as one picture costs one frame.
Decoded decode(const uint8_t* data, size_t size, int64_t keep);

// A layered document with one layer and one animation frame per GIF frame,
// marked read in part (lostOnOpening) when a frame was; none when the bytes
// cannot be decoded or hold fewer than 2 or more than 2,000 frames. Never
// throws.
std::shared_ptr<Document> animatedDocument(const uint8_t* data, size_t size);

// Exactly count colour indices; damage or an early end leaves the rest 0.
std::vector<uint8_t> unlzw(const uint8_t* data, size_t size, int64_t minCodeSize, int64_t count);
// As above, noting damage (damaged) when fewer than count came out: the data
// or its end code came first, or a code could not be. A file cut short is
// refused before this, so a short stream is damage.
std::vector<uint8_t> unlzw(const uint8_t* data, size_t size, int64_t minCodeSize, int64_t count,
                           ImageCodecs::Damage& damage);
// The image rows in the order an interlaced image stores them.
std::vector<int64_t> interlaced(int64_t height);

struct Quantised {
    // Only the red, green and blue bytes matter.
    std::vector<uint32_t> palette;
    // One palette index per pixel, row-major.
    std::vector<uint8_t> index;
    // The slot of see-through pixels (the palette's size), or -1 without any.
    int64_t see = -1;
};

// At most max colours for the bitmap; pixels with alpha below see are
// see-through (see -1: none are). max is held to 1...256, and to 255 when see
// is 0 or more, so the see-through slot still fits a byte. Never fails.
Quantised quantise(const Bitmap32& bitmap, int64_t see, int64_t max, bool dither);

// The image data block: minimum code size, sub-blocks, terminator.
std::vector<uint8_t> lzw(const std::vector<uint8_t>& indices, int64_t minCodeSize);

// A GIF89a file of equal-sized frames. Throws ImageFileError (cannotWrite).
std::vector<uint8_t> encode(const std::vector<Frame>& frames, int64_t loops, int64_t colours, bool dither,
                            bool transparency, uint32_t matte);

// As above, asking frameAt for frames 0 ... count - 1 in order, each once, and
// letting each go once it is encoded, so only one frame's pixels are held at a time.
std::vector<uint8_t> encode(int64_t count, const std::function<Frame(int64_t)>& frameAt, int64_t loops,
                            int64_t colours, bool dither, bool transparency, uint32_t matte);

// As the encode above, written safely at target frame by frame, so only one
// frame's bytes are held. With a cancel token, a cancel stops it before the
// next frame (CancelledError) and leaves neither target nor its temporary
// file changed. Throws ImageFileError or ZipError as ImageFiles::writeFile.
void write(const std::filesystem::path& target, int64_t count, const std::function<Frame(int64_t)>& frameAt,
           int64_t loops, int64_t colours, bool dither, bool transparency, uint32_t matte,
           const CancelToken* cancel = nullptr);

// The document's animation frames, or its composite, as a GIF on white;
// loops none takes the animation's own count (0 without an animation).
// save writes what of gives at target, through write.
void save(const Document& doc, const std::filesystem::path& target, int64_t colours, bool dither, bool transparency,
          std::optional<int64_t> loops, const CancelToken* cancel = nullptr);
std::vector<uint8_t> of(const Document& doc, int64_t colours, bool dither, bool transparency,
                        std::optional<int64_t> loops);

} // namespace Gif
} // namespace vintor
