#pragma once

// The paragraph the text benchmark and its peers lay out and draw: words picked
// by a fixed hash, so every side sets the same 2,000 characters.

#include "BenchPatterns.hpp"

#include <cstddef>
#include <string>

namespace vintor::bench {

inline std::string textParagraph(std::size_t length = 2000) {
    static const char* const words[] = {"layer", "picture", "colour", "the",    "of",      "brush",  "a",
                                        "gradient", "and", "mask",   "window", "quickly", "shapes", "text",
                                        "kerning", "over", "wave",   "AVATAR", "type",    "to",     "lines"};
    constexpr std::size_t count = sizeof words / sizeof words[0];
    std::string out;
    for (uint32_t i = 0; out.size() < length; ++i) {
        if (!out.empty()) out += ' ';
        out += words[hashXY(i, 7) % count];
    }
    out.resize(length);
    return out;
}

// The width of the box and the size of the letters, in pixels.
constexpr int textBoxWidth = 1200;
constexpr int textSize = 48;
// The tracking of the letter-by-letter benchmark, thousandths of the size.
constexpr int textTracking = 50;
// The bend of the Arc benchmark, in percent.
constexpr int textBend = 50;

} // namespace vintor::bench
