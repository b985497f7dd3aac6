#pragma once

// The rules of the new-picture dialog without its widgets: the size presets,
// the background choices, reading the typed numbers and checking them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vintor::NewPicture {

struct Preset {
    const char* name;
    int64_t width;
    int64_t height;
    double dpi;
};

// "Custom" first; its zero width means "leave the fields alone".
extern const std::array<Preset, 11> presets;

// The background choices by index.
extern const std::array<const char*, 4> backgrounds;

// The texts a preset puts into the width, height and resolution fields; none
// when choosing it changes nothing ("Custom", or an index past the table).
// An index below 0 counts as 0.
std::optional<std::array<std::string, 3>> presetTexts(int64_t index);

// Text trimmed of white space and line breaks, Unicode spaces included.
std::string trimmed(std::string_view text);

// A whole decimal number: an optional sign, then digits; trimmed first.
std::optional<int64_t> parseWhole(std::string_view text);
// A decimal number with an optional fraction (and exponent); trimmed first.
// Never reads the locale, and never gives infinity or NaN.
std::optional<double> parseDecimal(std::string_view text);

struct Numbers {
    int64_t width = 0;
    int64_t height = 0;
    double dpi = 0;
};

// What the alert says when the numbers cannot be used.
struct Problem {
    std::string message;
    std::string informative;
};

extern const char* const checkMessage;
extern const char* const rangeInformative;
extern const char* const tooBigInformative;

constexpr int64_t maxSide = 30'000;
constexpr double maxDpi = 4'800;
constexpr int64_t maxPixels = 400'000'000;

std::variant<Numbers, Problem> check(std::string_view widthText, std::string_view heightText,
                                     std::string_view dpiText);

// The picture's name: the field trimmed, or the proposed name when that is empty.
std::string pictureName(std::string_view fieldText, const std::string& proposed);

} // namespace vintor::NewPicture
