// The dispatch among the codec adapters, one file a library: PngCodec,
// JpegCodec, TiffCodec, WebPCodec and HeifCodec.

#include "VintorPlatform/ImageCodecs.hpp"

#include "VintorPlatform/CodecSupport.hpp"

#include <cstring>

namespace vintor::ImageCodecs {

using namespace detail;

namespace {

// Signatures

bool startsWith(const uint8_t* data, size_t size, const char* sig, size_t n) {
    // The length is tested first, so memcmp never reads past short data.
    return size >= n && std::memcmp(data, sig, n) == 0;
}

} // namespace

const char* damageReason(Damage damage) {
    switch (damage) {
    case Damage::none: break;
    case Damage::damaged: return "some of its data is damaged";
    case Damage::endsEarly: return "the file ends before the picture does";
    }
    // Reached for none, which breaks out of the switch.
    return "";
}

// Goes by the bytes alone, never by a file name. Null data is unknown, and so is data too short
// for its signature.
Format sniff(const uint8_t* data, size_t size) {
    if (!data) return Format::unknown;
    if (startsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return Format::png;
    if (startsWith(data, size, "\xFF\xD8\xFF", 3)) return Format::jpeg;
    // The lengths are given because these signatures contain a zero byte, where a string function
    // would stop. Both byte orders are taken, for classic TIFF (*) and BigTIFF (+).
    if (startsWith(data, size, "II*\0", 4) || startsWith(data, size, "MM\0*", 4) || startsWith(data, size, "II+\0", 4) ||
        startsWith(data, size, "MM\0+", 4))
        return Format::tiff;
    // Bytes 4 to 7 hold the RIFF size, which differs from file to file and is skipped.
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) return Format::webp;
    // The cheap test for the ftyp box spares other data a call into libheif.
    if (size >= 12 && std::memcmp(data + 4, "ftyp", 4) == 0 && isSupportedHeif(data, size)) return Format::heif;
    return Format::unknown;
}

namespace {

// Null means no library codec here reads the format; probe and decodeInto turn that into
// unreadable.
Decoder codecFor(Format f) {
    switch (f) {
    case Format::png: return decodePng;
    case Format::jpeg: return decodeJpeg;
    case Format::tiff: return decodeTiff;
    case Format::webp: return decodeWebP;
    case Format::heif: return decodeHeif;
    // The engine's own formats.
    case Format::gif:
    case Format::bmp:
    case Format::ico:
    case Format::unknown: break;
    }
    return nullptr;
}

} // namespace

Status probe(const uint8_t* data, size_t size, Header& header) {
    header = Header();
    Decoder codec = codecFor(sniff(data, size));
    if (!codec) return Status::unreadable;
    int64_t w = 0, h = 0;
    // The null target makes the codec stop at the header. decodeHeif returns before it compares
    // sizes with maxPixels, so the 0 refuses nothing there.
    Status s = codec(data, size, 0, nullptr, header, w, h);
    if (s == Status::ok && (header.width <= 0 || header.height <= 0)) return Status::unreadable;
    return s;
}

Status decodeInto(const uint8_t* data, size_t size, int64_t maxPixels, Header& header, const Target& target,
                  int64_t& width, int64_t& height) {
    header = Header();
    width = height = 0;
    Decoder codec = codecFor(sniff(data, size));
    // An empty std::function counts as false and is refused before the codec runs.
    if (!codec || !target) return Status::unreadable;
    Status s = codec(data, size, maxPixels, &target, header, width, height);
    // Success without a size is not passed on: callers may rely on ok meaning a picture of at
    // least one pixel.
    if (s == Status::ok && (width <= 0 || height <= 0)) return Status::unreadable;
    return s;
}

Status decodeReduced(const uint8_t* data, size_t size, int64_t side, int64_t maxPixels, Header& header,
                     const Target& target, int64_t& width, int64_t& height) {
    // Other formats, and a side of zero or less, take the full-size path, which resets the header
    // and size itself.
    if (sniff(data, size) != Format::jpeg || side <= 0)
        return decodeInto(data, size, maxPixels, header, target, width, height);
    header = Header();
    width = height = 0;
    if (!target) return Status::unreadable;
    Status s = detail::decodeJpegReduced(data, size, maxPixels, &target, header, width, height, side);
    if (s == Status::ok && (width <= 0 || height <= 0)) return Status::unreadable;
    return s;
}

} // namespace vintor::ImageCodecs
