#pragma once

// The sizes Image Size and Canvas Size take, typed or played from an action,
// and the canvas an anchor cell places.

#include "VintorEngine/Core/RectI.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vintor::SizeDialogs {

inline constexpr int64_t largestSide = 30'000;
inline constexpr int64_t mostPixels = 400'000'000;

// A field's text as a whole number: an optional sign and decimal digits,
// nothing else, within 64 bits; none otherwise.
std::optional<int64_t> wholeNumber(const std::string& text);

// The informative text refusing the numbers, none when they do; canvas picks
// the wording of the too-big refusal.
std::optional<std::string> refusal(int64_t width, int64_t height, bool canvas);
// The same for the fields' texts, which must first be whole numbers.
std::optional<std::string> refusal(const std::string& width, const std::string& height, bool canvas);

// The new canvas for anchor cell 0-8 (row by row) in the old picture's coordinates.
RectI anchored(int64_t oldWidth, int64_t oldHeight, int64_t width, int64_t height, int64_t cell);

} // namespace vintor::SizeDialogs
