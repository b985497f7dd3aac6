#include "VintorEngine/Files/PsdText.hpp"

#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/Psd/PsdFonts.hpp"
#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorEngine/Vector/Geometry.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <tuple>

namespace vintor::PsdText {

namespace {

// Every field but x and y, in the order the settings declare them.
auto settings(const TextSpec& t) {
    return std::tie(t.text, t.font, t.size, t.color, t.bold, t.italic, t.underline, t.strike, t.align, t.leading,
                    t.tracking, t.boxWidth, t.angle, t.mirror, t.baselineShift, t.caps, t.kerning, t.indentLeft,
                    t.indentRight, t.indentFirst, t.spaceBefore, t.spaceAfter, t.warp, t.warpBend, t.warpH, t.warpV,
                    t.warpVertical, t.onPath, t.pathStart, t.vertical);
}

// Numbers alike only in all 64 bits, so 0 and -0 differ and a NaN matches
// itself; the path's points compare as numbers.
template <typename T> bool psdTextSameBits(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
    else
        return a == b;
}

// Numbers of the transform beyond this are damage.
constexpr double psdTextTransformLimit = 10'000'000;
// The engine's text size when its data gives none.
constexpr double psdTextDefaultPoints = 12;

} // namespace

// Places the text and sizes it by the transform alone: the text-engine data is
// not read yet.
std::shared_ptr<TextSpec> read(const std::vector<double>& transform, const std::string& text,
                               const std::vector<uint8_t>*, const std::string&, std::vector<std::string>&) {
    if (transform.size() < 6) return nullptr;
    // A damaged number takes its identity value, so the place and size stay finite.
    static constexpr std::array<double, 6> identity = {1, 0, 0, 1, 0, 0};
    std::array<double, 6> t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = std::isfinite(transform[i]) && std::abs(transform[i]) < psdTextTransformLimit ? transform[i]
                                                                                               : identity[i];
    const double axis = std::hypot(t[2], t[3]);
    const double scale = axis >= 0.000001 ? axis : 1;
    auto spec = std::make_shared<TextSpec>();
    spec->text = text;
    spec->size = std::clamp(psdTextDefaultPoints * scale, 1.0, 100'000.0);
    spec->x = t[4];
    spec->y = t[5];
    return spec;
}

bool sameText(const TextSpec& a, const TextSpec& b) {
    return std::apply(
        [&](const auto&... x) {
            return std::apply([&](const auto&... y) { return (psdTextSameBits(x, y) && ...); }, settings(b));
        },
        settings(a));
}

// An installed family under any spelling of its key; also a name the renderer
// draws as itself or through a family every copy of the program has (the
// default "Segoe UI" among them), which is never reported missing.
bool fontInstalled(const std::string& font) {
    return PsdFonts::installed().count(PsdFonts::key(font)) > 0 || !Vector::fontChoice(font).isSubstitute;
}

// Names the family the renderer draws instead: the font table's stand-in, else the system font.
std::string missingFont(const std::string& font) {
    const Vector::FontChoice choice = Vector::fontChoice(font);
    const bool standIn = choice.isSubstitute || Vector::standIns().count(asciiLower(font)) > 0;
    const std::string used = standIn && !choice.used.empty() ? choice.used : Vector::systemFontName;
    return font + " isn't on this computer, so " + used + " stands in for it while you edit this text.";
}

std::string utf16BE(const uint8_t* bytes, size_t count) {
    std::string out;
    out.reserve(count);
    const size_t units = count / 2;
    auto unit = [&](size_t i) { return char32_t(bytes[2 * i] << 8 | bytes[2 * i + 1]); };
    for (size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        }
        appendUTF8(out, c);
    }
    return out;
}

std::string trimNul(std::string text) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

bool sameWords(const TextSpec& a, const TextSpec& b) {
    TextSpec placedAsB = a;
    placedAsB.x = b.x;
    placedAsB.y = b.y;
    placedAsB.angle = b.angle;
    placedAsB.mirror = b.mirror;
    return sameText(placedAsB, b);
}

namespace {

// The block's transform: six big-endian doubles from offset 2; what follows is never touched.
constexpr size_t psdPlacedTransformAt = 2;
constexpr size_t psdPlacedLeast = 50;

double psdPlacedNumber(const Bytes& block, size_t at) {
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) bits = bits << 8 | block[at + i];
    return std::bit_cast<double>(bits);
}

void psdPlacedWrite(Bytes& block, size_t at, double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    for (size_t i = 0; i < 8; ++i) block[at + i] = uint8_t(bits >> (56 - 8 * i));
}

} // namespace

std::vector<uint8_t> moved(const Bytes& kept, double dx, double dy) {
    if ((std::abs(dx) < 0.000000001 && std::abs(dy) < 0.000000001) || kept.size() < psdPlacedLeast) return kept;
    // A move that is no number would spoil the transform for good.
    if (!std::isfinite(dx) || !std::isfinite(dy)) return kept;
    Bytes out = kept;
    const size_t tx = psdPlacedTransformAt + 32, ty = psdPlacedTransformAt + 40;
    psdPlacedWrite(out, tx, psdPlacedNumber(out, tx) + dx);
    psdPlacedWrite(out, ty, psdPlacedNumber(out, ty) + dy);
    return out;
}

std::vector<uint8_t> placed(const Bytes& kept, const TextSpec& read, const TextSpec& now) {
    if (std::abs(now.angle - read.angle) < 0.000000001 && now.mirror == read.mirror)
        return moved(kept, now.x - read.x, now.y - read.y);
    if (kept.size() < psdPlacedLeast) return kept;
    const Vector::Affine p = Vector::placement(read), q = Vector::placement(now);
    const double det = p.a * p.d - p.b * p.c;
    if (!(std::abs(det) >= 0.000000000001)) return kept;
    Vector::Affine inverse{p.d / det, -p.b / det, -p.c / det, p.a / det, 0, 0};
    inverse.tx = -(inverse.a * p.tx + inverse.c * p.ty);
    inverse.ty = -(inverse.b * p.tx + inverse.d * p.ty);
    const Vector::Affine change = inverse.then(q);

    std::array<double, 6> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = psdPlacedNumber(kept, psdPlacedTransformAt + 8 * i);
    const Vector::Affine block{t[0], t[1], t[2], t[3], t[4], t[5]};
    const Vector::Affine after = block.then(change);
    const std::array<double, 6> written = {after.a, after.b, after.c, after.d, after.tx, after.ty};
    // Settings that place the text nowhere leave the block as the file had it.
    for (double v : written)
        if (!std::isfinite(v) && std::all_of(t.begin(), t.end(), [](double n) { return std::isfinite(n); }))
            return kept;
    Bytes out = kept;
    for (size_t i = 0; i < written.size(); ++i)
        psdPlacedWrite(out, psdPlacedTransformAt + 8 * i,
                       std::abs(written[i]) < 0.000000000001 ? 0.0 : written[i]);
    return out;
}

} // namespace vintor::PsdText
