#pragma once

// An animated GIF of many frames made cheaply: a red first frame, then the
// blue second frame's blocks repeated.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/Gif.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace testfiles {

inline std::vector<uint8_t> longGif(int64_t frames, int64_t side) {
    auto red = std::make_shared<vintor::Bitmap32>(side, side), blue = std::make_shared<vintor::Bitmap32>(side, side);
    red->fill(0xFFFF0000u);
    blue->fill(0xFF0000FFu);
    const auto two = vintor::Gif::encode({vintor::Gif::Frame(red, 0.1), vintor::Gif::Frame(blue, 0.1)}, 0, 256, false,
                                         false, 0xFFFFFFFF);
    // The second frame begins at its graphic control block.
    size_t second = two.size();
    for (size_t at = 0, seen = 0; at + 2 < two.size(); ++at)
        if (two[at] == 0x21 && two[at + 1] == 0xF9 && two[at + 2] == 4 && ++seen == 2) {
            second = at;
            break;
        }
    if (second == two.size()) return {};
    std::vector<uint8_t> bytes(two.begin(), two.end() - 1);
    for (int64_t i = 2; i < frames; ++i) bytes.insert(bytes.end(), two.begin() + long(second), two.end() - 1);
    bytes.push_back(0x3B);
    return bytes;
}

} // namespace testfiles
