/*
 * Converts pixels from an embedded ICC profile to sRGB through lcms2, and serialises an sRGB
 * profile for others to use. A ProfileTransform is built from the profile bytes and two pixel
 * formats, tested as a bool and only then run; matchToSRGB goes through these steps in place and
 * leaves the pixels alone when there is no transform. Each lcms2 context made here has its error
 * messages silenced, so a failure shows only as a missing transform or an empty profile.
 */
#include "VintorPlatform/ColourProfiles.hpp"

#include "VintorPlatform/CodecSupport.hpp"
#include "VintorPlatform/ImageCodecs.hpp"

#include <algorithm>
#include <cstring>

namespace vintor::ImageCodecs {

using namespace detail;

namespace {

void silentCms(cmsContext, cmsUInt32Number, const char*) {}

} // namespace

// Each early return leaves transform null, so the object tests false; a context already made is
// freed by the destructor.
ProfileTransform::ProfileTransform(const std::vector<uint8_t>& icc, cmsUInt32Number input, cmsUInt32Number output,
                                   cmsUInt32Number flags) {
    if (icc.empty() || icc.size() > UINT32_MAX) return;
    context = cmsCreateContext(nullptr, nullptr);
    if (!context) return;
    cmsSetLogErrorHandlerTHR(context, silentCms);
    cmsHPROFILE from = cmsOpenProfileFromMemTHR(context, icc.data(), cmsUInt32Number(icc.size()));
    if (!from) return;
    char name[256] = {};
    cmsGetProfileInfoASCII(from, cmsInfoDescription, "en", "US", name, sizeof name);
    // A profile whose description contains "sRGB" gets no transform, but only for RGB input: CMYK
    // data has to be converted whatever the name says.
    bool isSRGB = std::strstr(name, "sRGB") != nullptr && T_COLORSPACE(input) == PT_RGB;
    cmsHPROFILE to = isSRGB ? nullptr : cmsCreate_sRGBProfileTHR(context);
    if (to) transform = cmsCreateTransformTHR(context, from, input, to, output, INTENT_PERCEPTUAL, flags);
    // The transform keeps what it needs from both profiles, so they can be closed here.
    if (to) cmsCloseProfile(to);
    cmsCloseProfile(from);
}

ProfileTransform::~ProfileTransform() {
    // The transform was made in the context and has to go first.
    if (transform) cmsDeleteTransform(transform);
    if (context) cmsDeleteContext(context);
}

// Needs a non-null transform. lcms2 takes a 32-bit count, so the work goes in blocks: 2,500,000
// pixels run as 1,048,576 twice and then 402,848.
void ProfileTransform::run(const void* in, void* out, int64_t count) const {
    const int64_t step = 1 << 20;
    auto* src = static_cast<const uint8_t*>(in);
    auto* dst = static_cast<uint8_t*>(out);
    // Bytes per sample times all samples of a pixel, extra ones included: TYPE_BGRA_8 gives 1 * (3
    // + 1) = 4.
    size_t inBytes = T_BYTES(cmsGetTransformInputFormat(transform)) *
                     (T_CHANNELS(cmsGetTransformInputFormat(transform)) + T_EXTRA(cmsGetTransformInputFormat(transform)));
    for (int64_t i = 0; i < count; i += step) {
        int64_t n = std::min(step, count - i);
        cmsDoTransform(transform, src + size_t(i) * inBytes, dst + size_t(i) * wordBytes, cmsUInt32Number(n));
    }
}

void matchToSRGB(const std::vector<uint8_t>& icc, uint32_t* px, int64_t count) {
    // A word's bytes lie in memory as B, G, R, A on a little-endian machine. Input and output
    // pixels have the same size, which lets run work in place; alpha is carried over only because
    // of the flag.
    ProfileTransform t(icc, TYPE_BGRA_8, TYPE_BGRA_8, cmsFLAGS_COPY_ALPHA);
    if (t) t.run(px, px, count);
}

const std::vector<uint8_t>& srgbProfile() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        cmsContext context = cmsCreateContext(nullptr, nullptr);
        if (!context) return out;
        cmsSetLogErrorHandlerTHR(context, silentCms);
        if (cmsHPROFILE profile = cmsCreate_sRGBProfileTHR(context)) {
            cmsUInt32Number size = 0;
            // The first call, without a buffer, only reports the size needed.
            if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
                out.resize(size);
                if (!cmsSaveProfileToMem(profile, out.data(), &size)) out.clear();
                else out.resize(size);
                // lcms2 stamps the time it made the profile; a fixed date keeps
                // two saves of one picture byte for byte the same.
                static const uint8_t made[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
                // The creation date starts at byte 24 of the 128-byte ICC header.
                if (out.size() >= 128) std::memcpy(out.data() + 24, made, sizeof made);
            }
            cmsCloseProfile(profile);
        }
        cmsDeleteContext(context);
        return out;
    }();
    return bytes;
}

} // namespace vintor::ImageCodecs
