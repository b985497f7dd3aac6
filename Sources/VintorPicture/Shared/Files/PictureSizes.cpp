/*
 * Turns typed size fields into checked numbers and works out where a resized canvas sits. The text
 * form of refusal parses both fields with wholeNumber and passes them to the numeric form, so
 * typed and ready-made numbers meet the same limits.
 */
#include "VintorPicture/Shared/Files/PictureSizes.hpp"

#include <algorithm>
#include <charconv>

namespace vintor::SizeDialogs {

namespace {
constexpr const char* wholeNumbersMessage = "Width and height must be whole numbers from 1 to 30,000.";
} // namespace

std::optional<int64_t> wholeNumber(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    // from_chars would take a second sign; only digits may follow the first.
    if (first == last || *first < '0' || *first > '9') return std::nullopt;
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(first, last, magnitude);
    if (error != std::errc() || end != last) return std::nullopt;
    constexpr uint64_t largest = uint64_t(INT64_MAX);
    if (negative) {
        // The negative range reaches one further: a magnitude of 2^63 is returned as INT64_MIN
        // directly, since int64_t cannot hold it to negate it.
        if (magnitude > largest + 1) return std::nullopt;
        return magnitude == largest + 1 ? INT64_MIN : -int64_t(magnitude);
    }
    if (magnitude > largest) return std::nullopt;
    return int64_t(magnitude);
}

std::optional<std::string> refusal(int64_t width, int64_t height, bool canvas) {
    // Checked before multiplying: the product then stays within 900,000,000 and cannot overflow.
    if (width < 1 || width > largestSide || height < 1 || height > largestSide) return wholeNumbersMessage;
    if (width * height > mostPixels) return canvas ? "That canvas would be too big." : "That picture would be too big.";
    return std::nullopt;
}

std::optional<std::string> refusal(const std::string& width, const std::string& height, bool canvas) {
    const auto w = wholeNumber(width);
    const auto h = wholeNumber(height);
    if (!w || !h) return wholeNumbersMessage;
    return refusal(*w, *h, canvas);
}

RectI anchored(int64_t oldWidth, int64_t oldHeight, int64_t width, int64_t height, int64_t cell) {
    cell = std::clamp<int64_t>(cell, 0, 8);
    auto place = [](int64_t old, int64_t now, int64_t at) {
        return at == 0 ? 0 : at == 1 ? (old - now) / 2 : old - now;
    };
    // From 100 x 100 to 140 x 60 with cell 5 (column 2, row 1), x is 100 - 140 = -40 and y is (100
    // - 60) / 2 = 20.
    return {place(oldWidth, width, cell % 3), place(oldHeight, height, cell / 3), width, height};
}

} // namespace vintor::SizeDialogs
