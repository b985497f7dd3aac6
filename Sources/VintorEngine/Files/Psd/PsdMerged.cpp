/*
 * Sorts the planes of a merged picture into colour, alpha and extra channels, names the extra ones
 * and takes white back out of partly transparent pixels. The layout comes first, as naming an
 * extra channel depends on its alpha flag and extra count. Un-matting works on finished pixels and
 * needs neither.
 */
#include "VintorEngine/Files/Psd/PsdMerged.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Files/Psd/PsdCompression.hpp"
#include "VintorEngine/Files/Psd/PsdPlanes.hpp"

#include <algorithm>

namespace vintor::Psd {

MergedLayout mergedLayout(const MergedFacts& facts) {
    MergedLayout out;
    int64_t modeColours = 1;
    if (facts.mode == modeRGB || facts.mode == modeMultichannel || facts.mode == modeLab) modeColours = 3;
    if (facts.mode == modeCMYK) modeColours = 4;
    out.colours = std::min(modeColours, std::max<int64_t>(facts.channels, 0));
    // With no plane beyond the colours, none can be alpha: RGB with 3 channels stops here, with 4
    // it goes on.
    if (modeColours >= facts.channels || facts.mode == modeBitmap) {
        out.alpha = false;
    } else if (facts.mergedAlpha) {
        out.alpha = true;
    } else if (facts.hasLayerRecords) {
        out.alpha = false;
    } else if (facts.firstAlphaName) {
        out.alpha = asciiLower(*facts.firstAlphaName).starts_with("transparency");
    } else {
        out.alpha = true;
    }
    out.extra = std::max<int64_t>(facts.channels - out.colours - (out.alpha ? 1 : 0), 0);
    return out;
}

std::string alphaChannelName(const std::vector<std::string>& names, const MergedLayout& layout, int64_t k) {
    int64_t at = k;
    // One name more than there are extras means the first is the transparency's: with 2 extras and
    // 3 names, k = 0 takes names[1].
    if (layout.alpha && int64_t(names.size()) == layout.extra + 1) ++at;
    if (at >= 0 && at < int64_t(names.size()) && !names[size_t(at)].empty()) return names[size_t(at)];
    return "Alpha " + std::to_string(k + 1);
}

void unmatte(uint32_t* pixels, int64_t count) {
    Psd::span(count, [pixels](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            uint32_t px = pixels[i];
            int32_t a = int32_t(px >> 24);
            if (a == 0 || a == 255) continue;
            uint32_t out = px & 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                int32_t c = int32_t(px >> shift & 0xFF);
                // Over white, c = v * a / 255 + 255 - a, solved here for v: a = 128 and c = 191
                // give 64 * 255 / 128 = 127. The clamp catches colours too dark for their alpha.
                int32_t v = std::clamp((a + c - 255) * 255 / a, 0, 255);
                out |= uint32_t(v) << shift;
            }
            pixels[i] = out;
        }
    });
}

} // namespace vintor::Psd
