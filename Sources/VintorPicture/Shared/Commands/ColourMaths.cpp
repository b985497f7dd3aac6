/*
 * Converts between packed colours and hue, saturation and value, and keeps the user's own swatches
 * beside a fixed built-in list. Hue is counted in turns, so 0 to 1 goes once round the wheel. The
 * user's swatches live only in UserDefaults: add reads the whole list through mine, changes it and
 * writes it back through setMine. Colours are made opaque when they are read or added, so equal
 * ones compare as equal.
 */
#include "VintorPicture/Shared/Commands/ColourMaths.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vintor {

uint32_t rgb(double h, double s, double v) {
    // Wraps a hue into one turn: 1.25 and -0.75 both become 0.25. An infinite or NaN hue comes out
    // as NaN and is taken as 0.
    double turn = h - std::floor(h);
    if (!std::isfinite(turn)) turn = 0;
    const double a = turn * 6;
    const int64_t i = toInt(a);
    const double f = a - double(i);
    const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    double r = v, g = t, b = p;
    // A hue of 0.25 gives a = 1.5, sector 1 and f = 0.5; at full s and v that makes r 0.5, g 1, b
    // 0. The remainder matters when a tiny negative hue rounds up to a whole turn: i is then 6 and
    // belongs to sector 0.
    switch (i % 6) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    return Px::rgb(Px::clamp(r * 255), Px::clamp(g * 255), Px::clamp(b * 255));
}

HSV hsv(uint32_t colour) {
    const double r = Px::r(colour) / 255.0, g = Px::g(colour) / 255.0, b = Px::b(colour) / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
    double h = 0;
    if (d != 0) {
        // Red wins a tie with green or blue, green a tie with blue.
        if (max == r) h = (g - b) / d;
        else if (max == g) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h /= 6;
        // Only the red branch can go below zero, when blue exceeds green; adding a turn brings it
        // back into range.
        if (h < 0) h += 1;
    }
    // Black has a max of 0 and would divide by zero, so its saturation is 0. Greys keep hue 0.
    return {h, max == 0 ? 0 : d / max, max};
}

namespace Swatches {
namespace {

constexpr uint32_t opaque(uint32_t colour) { return colour | 0xFF000000u; }

std::vector<uint32_t> firstStored(const std::vector<uint32_t>& colours) {
    return {colours.begin(), colours.begin() + std::ptrdiff_t(std::min(colours.size(), maxStored))};
}

// A whole number as the store may hold it: an integer, or a real that is
// whole and within 64 bits.
std::optional<int64_t> wholeNumber(const JSON& value) {
    if (value.kind() == JSON::Kind::integer) return value.intValue();
    if (value.kind() != JSON::Kind::real) return std::nullopt;
    const double x = value.doubleValue();
    // The bounds lie just inside the 64-bit range, about 9.22e18, so the cast below cannot
    // overflow.
    if (!std::isfinite(x) || x != std::floor(x) || x < -9.2e18 || x > 9.2e18) return std::nullopt;
    return int64_t(x);
}

} // namespace

const std::vector<uint32_t>& builtIn() {
    static const std::vector<uint32_t> colours = [] {
        const uint32_t rows[] = {0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF, 0xE5484D, 0xF2994A,
                                 0xF2C76F, 0x5CC78F, 0xFF0000, 0xFF8000, 0xFFFF00, 0x80FF00, 0x00FF00, 0x00FF80,
                                 0x00FFFF, 0x0080FF, 0x0000FF, 0x8000FF, 0xFF00FF, 0xFF0080, 0x800000, 0x808000,
                                 0x008000, 0x008080, 0x000080, 0x800080, 0x6F9CF2, 0x9B6BF2};
        std::vector<uint32_t> list;
        for (uint32_t c : rows) list.push_back(opaque(c));
        return list;
    }();
    return colours;
}

std::vector<uint32_t> mine() {
    const JSON::Array* stored = UserDefaults::standard().array(storeKey);
    if (!stored) return {};
    std::vector<uint32_t> colours;
    colours.reserve(stored->size());
    for (const JSON& entry : *stored) {
        const std::optional<int64_t> number = wholeNumber(entry);
        // One entry that is not a whole number spoils the list.
        if (!number) return {};
        // Only the low 32 bits are kept, then made opaque; going through uint64_t makes a negative
        // number wrap in a defined way.
        colours.push_back(opaque(uint32_t(uint64_t(*number))));
    }
    return colours;
}

void setMine(const std::vector<uint32_t>& colours) {
    JSON::Array stored;
    for (uint32_t c : firstStored(colours)) stored.push_back(JSON::integer(int64_t(c)));
    UserDefaults::standard().set(storeKey, JSON::array(std::move(stored)));
}

void add(uint32_t colour) {
    const uint32_t c = opaque(colour);
    std::vector<uint32_t> list = mine();
    // Erasing first keeps a colour from being listed twice: adding A to A, B, C makes the list B,
    // C, A. This works because c is already opaque, like the entries mine returns.
    std::erase(list, c);
    list.push_back(c);
    setMine(list);
}

} // namespace Swatches

} // namespace vintor
