#pragma once

// Decoding of flat picture files from memory (PNG, JPEG, TIFF, WebP, HEIF/AVIF)
// over the system's codec libraries into straight-alpha sRGB pixels, 8 bits a
// channel, and encoding pixels as PNG, JPEG (RGB or CMYK), TIFF and HEIC.
// Every size a file declares is checked before pixels are allocated, and no
// codec may print, abort or unwind through this layer. The engine reads GIF,
// BMP and ICO files with its own readers and dispatches among them all.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vintor::ImageCodecs {

// GIF, BMP and ICO are the engine's own formats: named here so that one
// header record serves every reader.
enum class Format { unknown, png, jpeg, tiff, webp, heif, gif, bmp, ico };

// What a decoder's library reported losing while it read the pixels. The
// picture is then what could be decoded; the rest is left as the library
// leaves it (clear, black or grey). The later case wins where both are met.
enum class Damage {
    none,
    // Some of the picture's data is damaged.
    damaged,
    // The data ends before the picture does.
    endsEarly,
};

// The damage in plain words, to follow "Parts of this picture could not be
// read: "; empty for none.
const char* damageReason(Damage damage);

// Keeps the worse of what was noted and what is met now.
inline void note(Damage& noted, Damage met) {
    if (met > noted) noted = met;
}

// What a file says about itself before any pixel is decoded, and what
// decoding it met.
struct Header {
    Format format = Format::unknown;
    // Images (pages, frames) the file holds.
    int64_t images = 0;
    // The first image with the largest area: the one decode reads.
    int64_t chosen = 0;
    // Size of the chosen image as stored, before its orientation is applied.
    int64_t width = 0;
    int64_t height = 0;
    // EXIF / TIFF orientation 1-8 (1 is upright; 5-8 swap width and height).
    int orientation = 1;
    // Horizontal resolution in dots per inch; 0 when the file names none.
    double dpi = 0;
    // Bits a colour channel as stored: 8, 16 or 32.
    int bits = 8;
    bool cmyk = false;
    bool hadProfile = false;
    // Set by decoding (never by probing) when the pixels were read only in part.
    Damage damage = Damage::none;
};

enum class Status {
    ok,
    // Not a file of a known kind, or damaged.
    unreadable,
    // A known kind without any image in it.
    noPicture,
    // The chosen image has more pixels than allowed; nothing was decoded.
    tooBig,
    // The library ran out of memory while decoding; nothing is kept.
    noMemory,
};

// Pixels as 32-bit words 0xAARRGGBB (in memory B, G, R, A), straight alpha, sRGB.
struct Picture {
    Status status = Status::unreadable;
    Header header;
    // Upright size of the decoded pixels (width and height swapped against the
    // header for orientations 5-8).
    int64_t width = 0;
    int64_t height = 0;
    std::vector<uint32_t> pixels;
};

// Gives the memory for width x height pixels (rows of width words, zeroed:
// what a picture read in part lacks stays clear), or null to give up. Called
// at most once, after the size is checked.
using Target = std::function<uint32_t*(int64_t width, int64_t height)>;

// The target's memory, or null when it gives none or throws.
inline uint32_t* allocate(const Target& target, int64_t w, int64_t h) {
    try {
        return target(w, h);
    } catch (...) {
        return nullptr;
    }
}

// Whether w x h (both positive) is above maxPixels, without overflow.
inline bool tooBig(int64_t w, int64_t h, int64_t maxPixels) {
    return w > 0 && h > 0 && (w > maxPixels / h + 1 || w * h > maxPixels);
}

// The library format of the bytes from their signature: png, jpeg, tiff,
// webp, heif or unknown.
Format sniff(const uint8_t* data, size_t size);

// What a HEIF file's brand says it holds.
enum class HeifBrand { heic, avif, other };
HeifBrand heifBrand(const uint8_t* data, size_t size);

// The header alone of a library format; status ok, unreadable or noPicture. Cheap: reads no pixels.
Status probe(const uint8_t* data, size_t size, Header& header);

// Decodes the chosen image into the memory target gives. Refuses (tooBig,
// before any allocation for pixels) when width x height is above maxPixels.
// A picture whose data its library reports damaged or cut short after some of
// it was decoded is ok, with header.damage saying what was lost; one of which
// nothing could be decoded is unreadable.
Status decodeInto(const uint8_t* data, size_t size, int64_t maxPixels, Header& header, const Target& target,
                  int64_t& width, int64_t& height);

// decodeInto, except that a JPEG is decoded at the smallest of its 1/8, 1/4
// and 1/2 scales whose longer side still has side pixels or more (at full size
// when none has); maxPixels still counts the full size. Pictures of other
// formats come at full size.
Status decodeReduced(const uint8_t* data, size_t size, int64_t side, int64_t maxPixels, Header& header,
                     const Target& target, int64_t& width, int64_t& height);

// Matches count RGB pixel words to sRGB through an embedded ICC profile,
// alpha kept; nothing happens for a damaged profile or one already sRGB.
void matchToSRGB(const std::vector<uint8_t>& icc, uint32_t* pixels, int64_t count);

// The bytes of lcms2's sRGB profile, made once; empty when lcms2 could not make it.
const std::vector<uint8_t>& srgbProfile();

// An encoder that could not make its file; what() names the codec's complaint.
class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of a PNG file of width x height straight-alpha 0xAARRGGBB words
// (rows of width words): 8-bit RGBA, marked sRGB, with the resolution in dots
// per inch as pixels a metre (none written when dpi is not positive).
// Throws EncodeError.
std::vector<uint8_t> encodePng(const uint32_t* pixels, int64_t width, int64_t height, double dpi);

// The bytes of a 16-bit RGBA PNG of width x height pixels given as four
// words each (red, green, blue, alpha; straight alpha), without colour chunks.
// Throws EncodeError.
std::vector<uint8_t> encodePng16(const uint16_t* samples, int64_t width, int64_t height);

// The writers below take opaque pixels: alpha is ignored. quality is 1-100
// (clamped). Each throws EncodeError.

// Baseline JPEG with a JFIF header whose density is dpi (rounded, 1-65535
// dots per inch; none when dpi is not positive).
std::vector<uint8_t> encodeJpeg(const uint32_t* pixels, int64_t width, int64_t height, double dpi, int64_t quality);

// Baseline CMYK JPEG of width x height pixels given as inks, four bytes a
// pixel (cyan, magenta, yellow, black; 0 is no ink), stored inverted beside an
// Adobe marker as CMYK JPEGs are; no profile, no resolution.
std::vector<uint8_t> encodeJpegCmyk(const uint8_t* inks, int64_t width, int64_t height, int64_t quality);

// 8-bit RGBA TIFF with unassociated alpha, LZW-compressed, one strip group,
// X and Y resolution dpi a inch (none when dpi is not positive). Keeps alpha.
// pages above 1 repeats the picture as further pages of the file.
std::vector<uint8_t> encodeTiff(const uint32_t* pixels, int64_t width, int64_t height, double dpi, int64_t pages = 1);

// Whether this computer has an HEVC encoder for HEIC files.
bool canEncodeHeic();
// An HEVC-coded HEIC file; call only when canEncodeHeic().
std::vector<uint8_t> encodeHeic(const uint32_t* pixels, int64_t width, int64_t height, int64_t quality, double dpi);

} // namespace vintor::ImageCodecs
