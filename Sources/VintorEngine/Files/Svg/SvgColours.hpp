#pragma once

// Paint and stop colours of SVG files: hexadecimal forms, rgb(), rgba(),
// hsl(), hsla() and the colour keywords, read without any outside source.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace vintor::SvgReader {

// The colour a text names as 0xAARRGGBB with straight alpha, `current` standing
// in for "currentColor"; none for no paint ("none" or empty). Text that cannot
// be read gives opaque black, so a broken colour is still drawn.
std::optional<uint32_t> colour(std::string_view text, std::string_view current);

// The 147 colour keywords of SVG 1.1, lower case, each to its 0xRRGGBB.
const std::unordered_map<std::string_view, uint32_t>& named();

} // namespace vintor::SvgReader
