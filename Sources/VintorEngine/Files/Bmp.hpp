#pragma once

// Our own reader of BMP files (Windows and OS/2 headers) and of Windows icons
// (whose images are PNG files or headerless BMP pictures with a transparency
// mask), and the BMP writer. Every size and offset a header names is checked
// against the bytes there are before anything is allocated or read.

#include "VintorPlatform/ImageCodecs.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vintor::Bmp {

bool isBmp(const uint8_t* data, size_t size);
bool isIco(const uint8_t* data, size_t size);

// As the codecs of ImageCodecs: with target null only the header is read;
// pixels above maxPixels are refused (tooBig) before any is allocated.
ImageCodecs::Status readBmp(const uint8_t* data, size_t size, int64_t maxPixels, const ImageCodecs::Target* target,
                            ImageCodecs::Header& header, int64_t& width, int64_t& height);
// The icon's largest image; among images of that size the deepest one.
ImageCodecs::Status readIco(const uint8_t* data, size_t size, int64_t maxPixels, const ImageCodecs::Target* target,
                            ImageCodecs::Header& header, int64_t& width, int64_t& height);

// 24-bit bottom-up BMP with a BITMAPINFOHEADER; the resolution as pixels a
// metre. Alpha is ignored. Throws ImageCodecs::EncodeError.
std::vector<uint8_t> encode(const uint32_t* pixels, int64_t width, int64_t height, double dpi);

} // namespace vintor::Bmp
