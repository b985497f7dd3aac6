#pragma once

// What the codec files of this folder share; not for use outside it.

#include "VintorPlatform/ImageCodecs.hpp"

namespace vintor::ImageCodecs::parts {

// The target's memory, or null when it gives none or throws.
uint32_t* allocate(const Target& target, int64_t w, int64_t h);
// Whether w x h (both positive) is above maxPixels, without overflow.
bool tooBig(int64_t w, int64_t h, int64_t maxPixels);
// Matches RGB pixel words to sRGB through an embedded profile, alpha kept;
// nothing happens for a damaged profile.
void matchToSRGB(const std::vector<uint8_t>& icc, uint32_t* px, int64_t count);

bool isBmp(const uint8_t* data, size_t size);
bool isIco(const uint8_t* data, size_t size);

// The codecs: with target null only the header is read.
Status bmp(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header, int64_t& width,
           int64_t& height);
Status ico(const uint8_t* data, size_t size, int64_t maxPixels, const Target* target, Header& header, int64_t& width,
           int64_t& height);

} // namespace vintor::ImageCodecs::parts
