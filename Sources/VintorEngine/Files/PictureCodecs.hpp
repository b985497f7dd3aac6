#pragma once

// The one decoding dispatch for flat picture bytes: the platform's adapters
// for the library formats (PNG, JPEG, TIFF, WebP, HEIF), our own reader for
// BMP and ICO. GIF is recognised here and read by the GIF reader (see
// ImageFiles::decode); probe and decodeInto decline it.

#include "VintorPlatform/ImageCodecs.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vintor::PictureCodecs {

using ImageCodecs::Format;
using ImageCodecs::Header;
using ImageCodecs::Picture;
using ImageCodecs::Status;
using ImageCodecs::Target;

// The kind of the bytes from their signature.
Format sniff(const uint8_t* data, size_t size);
// The type identifier (FileTypes) of the bytes' kind; "" when unknown. HEIF
// files are told apart by their brand: HEIC, AVIF or other HEIF.
std::string typeIdentifier(const uint8_t* data, size_t size);

// As ImageCodecs::probe, decodeInto and decode, for every format but GIF.
Status probe(const uint8_t* data, size_t size, Header& header);
Status decodeInto(const uint8_t* data, size_t size, int64_t maxPixels, Header& header, const Target& target,
                  int64_t& width, int64_t& height);
Picture decode(const uint8_t* data, size_t size, int64_t maxPixels);

} // namespace vintor::PictureCodecs
