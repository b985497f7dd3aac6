/*
 * Turns colour descriptors into opaque sRGB pixels and translates blend modes to and from their
 * PSD keys and names. colourOf picks a formula by the descriptor's class; Lab colours pass through
 * labToRgb and xyzToRgb, which ends in the shared gamma table. The blend lookups scan the `blends`
 * table and differ in how they treat pass-through and unknown input.
 */
#include "VintorEngine/Files/Psd/PsdColours.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"

#include <cmath>

namespace vintor::Psd {

// Checked at compile time. A row left out at the end would be zero-filled, giving mode 0, and
// would fail here as well.
static_assert([] {
    for (int i = 0; i < blendModeCount; ++i)
        if (int(blends[size_t(i)].mode) != i) return false;
    return true;
}(), "blend rows follow the BlendMode cases");

uint8_t roundByte(double v) {
    // Written as a negated test because comparisons with NaN are false: `v <= 0` would let NaN
    // reach the cast, which is undefined.
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return uint8_t(v + 0.5);
}

const std::array<uint8_t, gammaSize>& gamma() {
    static const std::array<uint8_t, gammaSize> table = [] {
        std::array<uint8_t, gammaSize> t{};
        for (int i = 0; i < gammaSize; ++i) {
            double s = double(i) / double(gammaSize - 1);
            // The sRGB curve: a straight segment near black, a power above it. Linear 0.5 encodes
            // to about 0.735, stored as 188.
            double encoded = s <= 0.0031308 ? 12.92 * s : 1.055 * std::pow(s, 1.0 / 2.4) - 0.055;
            t[size_t(i)] = roundByte(encoded * 255);
        }
        return t;
    }();
    return table;
}

// Colours

namespace {

uint32_t opaque(uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b; }

// A missing item, or one that is not a number, counts as 0.
double numberAt(const PsdDesc& desc, const std::string& key) {
    return desc.num(key).value_or(0);
}

uint8_t encodeLinear(double v) {
    if (!(v > 0)) v = 0;
    if (v > 1) v = 1;
    return gamma()[size_t(v * (gammaSize - 1) + 0.5)];
}

double labCurve(double f) {
    // Inverse of the Lab lightness curve: a cube above 6/29 and a line below. Both give 216/24389
    // at the edge, so there is no jump.
    constexpr double edge = 6.0 / 29.0;
    return f > edge ? f * f * f : (f - 4.0 / 29.0) * 3 * edge * edge;
}

} // namespace

uint32_t colourOf(const std::shared_ptr<PsdDesc>& colour, uint32_t fallback) {
    if (!colour) return fallback;
    const PsdDesc& d = *colour;
    auto n = [&](const char* key) { return numberAt(d, key); };
    if (d.cls == "RGBC") {
        // The float form is told by the key's presence alone, whatever its value.
        if (d.item("redFloat"))
            return opaque(roundByte(n("redFloat") * 255), roundByte(n("greenFloat") * 255),
                          roundByte(n("blueFloat") * 255));
        // Keys are padded with blanks to four characters, and the blanks take part in the lookup.
        return opaque(roundByte(n("Rd  ")), roundByte(n("Grn ")), roundByte(n("Bl  ")));
    }
    if (d.cls == "HSBC") return Adjustments::hsvToRgb(n("H   "), n("Strt") / 100, n("Brgh") / 100);
    if (d.cls == "CMYC") {
        // Inks are percentages and k is the light that black lets through. Cyan 50 with black 20
        // gives red 0.5 * 0.8 * 255 = 102.
        double k = 1 - n("Blck") / 100;
        return opaque(roundByte((1 - n("Cyn ") / 100) * k * 255), roundByte((1 - n("Mgnt") / 100) * k * 255),
                      roundByte((1 - n("Ylw ") / 100) * k * 255));
    }
    if (d.cls == "LbCl") return labToRgb(n("Lmnc"), n("A   "), n("B   "));
    if (d.cls == "Grsc") {
        // Grey is an ink percentage too, so 0 is white and 25 gives 191.
        uint8_t v = roundByte((1 - n("Gry ") / 100) * 255);
        return opaque(v, v, v);
    }
    return fallback;
}

uint32_t xyzToRgb(double x, double y, double z) {
    // Bradford-adapted D50 to sRGB.
    double r = 3.1338561 * x - 1.6168667 * y - 0.4906146 * z;
    double g = -0.9787684 * x + 1.9161415 * y + 0.0334540 * z;
    double b = 0.0719453 * x - 0.2289914 * y + 1.4052427 * z;
    // Colours outside sRGB come out below 0 or above 1 here and are clamped per channel.
    return opaque(encodeLinear(r), encodeLinear(g), encodeLinear(b));
}

uint32_t labToRgb(double l, double a, double b) {
    double fy = (l + 16) / 116;
    double fx = fy + a / 500;
    double fz = fy - b / 200;
    // The factors are the D50 white. L = 100 with a = b = 0 makes all three curves 1, which ends
    // as 0xFFFFFFFF.
    return xyzToRgb(labCurve(fx) * 0.9642, labCurve(fy), labCurve(fz) * 0.8249);
}

// Blend modes

std::optional<BlendMode> modeOfKey(std::string_view key) {
    for (const BlendRow& row : blends)
        if (row.key == key) return row.mode;
    return std::nullopt;
}

std::string_view keyOf(BlendMode mode) {
    for (const BlendRow& row : blends)
        if (row.mode == mode) return row.key;
    return "norm";
}

LayerBlend layerBlend(std::string_view key) {
    std::optional<BlendMode> mode = modeOfKey(key);
    if (!mode) return {BlendMode::normal, false};
    return {*mode == BlendMode::passThrough ? BlendMode::normal : *mode, true};
}

BlendMode groupBlend(std::string_view key) { return modeOfKey(key).value_or(BlendMode::passThrough); }

namespace {

// Shrinks the view without copying, so the result points into the caller's characters.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

} // namespace

BlendMode modeOfName(std::string_view name, BlendMode fallback) {
    // Both sides are trimmed, so "Clr" finds the row "Clr ". Case still matters.
    std::string_view wanted = trimBlanks(name);
    for (const BlendRow& row : blends)
        if (row.mode != BlendMode::passThrough && trimBlanks(row.name) == wanted) return row.mode;
    return fallback;
}

std::string_view nameOf(BlendMode mode) {
    // Answered before the scan, which would otherwise return the table's "passThrough".
    if (mode == BlendMode::passThrough) return "Nrml";
    for (const BlendRow& row : blends)
        if (row.mode == mode) return row.name;
    return "Nrml";
}

} // namespace vintor::Psd
