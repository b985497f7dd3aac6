#pragma once

// Colour profiles through lcms2, private to the platform layer: the transform
// the CMYK decoders run row by row. matchToSRGB (in ImageCodecs.hpp) is the
// public side.

#include <cstdint>
#include <vector>

#include <lcms2.h>

namespace vintor::ImageCodecs::detail {

// A transform from an embedded profile to sRGB, or none when the profile is
// damaged, already sRGB or not for this kind of data.
class ProfileTransform {
public:
    ProfileTransform(const std::vector<uint8_t>& icc, cmsUInt32Number input, cmsUInt32Number output,
                     cmsUInt32Number flags);
    ~ProfileTransform();
    ProfileTransform(const ProfileTransform&) = delete;
    ProfileTransform& operator=(const ProfileTransform&) = delete;

    explicit operator bool() const { return transform != nullptr; }
    // Transforms count pixels of the input format into 4-byte output pixels.
    void run(const void* in, void* out, int64_t count) const;

private:
    cmsContext context = nullptr;
    cmsHTRANSFORM transform = nullptr;
};

} // namespace vintor::ImageCodecs::detail
