#pragma once
// The merged-image section of a PSD or PSB file: how its planes divide into
// colour, transparency and extra channels, what the extra channels are called,
// and the un-matting of a picture saved over white.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vintor::Psd {

struct MergedLayout {
    int64_t colours = 1;
    bool alpha = false;
    int64_t extra = 0;
};

// What the layout is decided from, as the header and image resources give it.
struct MergedFacts {
    int mode = 3;
    int64_t channels = 0;
    bool mergedAlpha = false;
    bool hasLayerRecords = false;
    std::optional<std::string> firstAlphaName;
};

MergedLayout mergedLayout(const MergedFacts& facts);

// The name of extra channel k: from `names` (the first passed over when it
// belongs to the transparency plane), else "Alpha " and k + 1.
std::string alphaChannelName(const std::vector<std::string>& names, const MergedLayout& layout, int64_t k);

// Undoes compositing over white for pixels whose alpha is neither 0 nor 255.
void unmatte(uint32_t* pixels, int64_t count);

} // namespace vintor::Psd
