/*
 * Turns a Photoshop text layer into a TextSpec and carries later moves back into the stored block.
 * read takes the transform apart first, because its scale applies to the lengths found in the
 * engine data, and it settles the font before line spacing and baseline are measured from it. What
 * it cannot represent goes into `notes`. sameText and sameWords compare settings, while moved and
 * placed rewrite only the six transform numbers of the kept block. The remaining functions answer
 * whether a font is installed and decode UTF-16 text.
 */
#include "VintorEngine/Files/Psd/PsdText.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Files/Psd/PsdEngineData.hpp"
#include "VintorEngine/Files/Psd/PsdFonts.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"
#include "VintorEngine/Files/Psd/PsdWriter.hpp"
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
    // sameText sees only the fields listed here, so a new setting has to be added for its changes
    // to be noticed. The tuple holds references, so `t` must outlive it.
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

namespace {

// The number under key; fallback when it is missing.
double psdTextNumber(const EValue::Dict* d, std::string_view key, double fallback) {
    // A null dictionary is accepted, which lets lookups be chained through parts that may not
    // exist.
    if (!d) return fallback;
    const auto it = d->find(key);
    return it == d->end() ? fallback : coerced(it->second);
}

bool psdTextHas(const EValue::Dict* d, std::string_view key) { return d && d->count(key) > 0; }

// Only a true boolean turns a style on; anything else leaves it as it is.
void psdTextFlag(const EValue::Dict* d, std::string_view key, bool& field) {
    if (!d) return;
    const auto it = d->find(key);
    if (it != d->end() && it->second.boolean() == true) field = true;
}

// On when missing, a boolean as itself, any other case off.
bool psdTextSwitch(const EValue::Dict* d, std::string_view key) {
    if (!d) return true;
    const auto it = d->find(key);
    if (it == d->end()) return true;
    return it->second.boolean().value_or(false);
}

// NaN has to be caught first, because std::clamp would return it unchanged.
double psdTextClamp(double v, double lo, double hi) { return std::isnan(v) ? 0 : std::clamp(v, lo, hi); }

double psdTextTruncated(double v) { return std::isnan(v) ? 0 : std::trunc(v); }

const EValue::Dict* psdTextFirstDict(const EValue::List* l) {
    if (!l) return nullptr;
    for (const EValue& v : *l)
        if (const EValue::Dict* d = v.dict()) return d;
    return nullptr;
}

// The root dictionary of the engine data; none for anything else or data
// nested too deep, which the layer survives without its styles.
std::optional<EValue> psdTextRoot(const std::vector<uint8_t>* engineData) {
    if (!engineData) return std::nullopt;
    try {
        EngineReader reader(std::span<const uint8_t>(engineData->data(), engineData->size()));
        std::optional<EValue> v = reader.value(); // steps over leading whitespace
        if (v && v->dict()) return v;
    } catch (...) {
    }
    return std::nullopt;
}

// Bounds for sizes, indents and spacing, then for the text's position, then for the box width.
constexpr double psdTextLimit = 100'000;
constexpr double psdTextPlaceLimit = 1'000'000'000;
constexpr double psdTextBoxLimit = 10'000'000;
constexpr double psdTextPi = 3.14159265358979323846;

const char* const psdTextStretchedNote =
    "Photoshop stretched some of these letters; edited here, they are set unstretched.";
const char* const psdTextMixedNote =
    "This text mixes several fonts, sizes or colours; edited here, it takes the style of most of it.";

} // namespace

std::shared_ptr<TextSpec> read(const std::vector<double>& transform, const std::string& text,
                               const std::vector<uint8_t>* engineData, const std::string& name,
                               std::vector<std::string>& notes) {
    return read(transform, text, engineData, name, notes, PsdFonts::system());
}

// Gives null only when the transform has fewer than six numbers. Unreadable engine data costs the
// styles, and the layer's plain text is used with the defaults set below.
std::shared_ptr<TextSpec> read(const std::vector<double>& transform, const std::string& text,
                               const std::vector<uint8_t>* engineData, const std::string&,
                               std::vector<std::string>& notes, const PsdFonts::Lookup& fonts) {
    if (transform.size() < 6) return nullptr;
    auto spec = std::make_shared<TextSpec>();
    const std::optional<EValue> root = psdTextRoot(engineData);
    // The layer's plain text, unless the engine data's own stands in for it.
    bool editorText = false;

    // A damaged number takes its identity value, so the place and size stay finite.
    static constexpr std::array<double, 6> identity = {1, 0, 0, 1, 0, 0};
    std::array<double, 6> t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = std::isfinite(transform[i]) && std::abs(transform[i]) < psdTextTransformLimit ? transform[i]
                                                                                               : identity[i];
    const double xx = t[0], xy = t[1], yx = t[2], yy = t[3];
    // The length of the transformed vertical axis is the text's scale: with 2, 0, 0, 2 a stored 12
    // points becomes 24. An axis of practically no length counts as 1, so the text does not
    // vanish.
    const double axis = std::hypot(yx, yy);
    const double scale = axis >= 0.000001 ? axis : 1;
    const double across = std::hypot(xx, xy);
    double radians = std::atan2(xy, xx);
    // The determinant is negative, so the text is mirrored, and the angle is taken from the
    // vertical axis instead. For -1, 0, 0, 1 this gives mirrored at 0 degrees, where the
    // horizontal axis would have given 180.
    if (xy * yx > xx * yy) {
        spec->mirror = true;
        radians = std::atan2(-yx, yy);
    }

    double points = psdTextDefaultPoints;
    bool autoLeading = true;
    double leading = 0, shift = 0;
    std::array<double, 5> paragraph{}; // left, right, first, before, after
    std::optional<std::string> fontName;
    bool box = false;
    double boxLeft = 0, boxTop = 0, boxRight = 0;

    if (root) {
        const EValue::Dict* top = root->dict();
        const EValue::Dict* engine = dict(top, "EngineDict");
        if (const EValue::Dict* editor = dict(engine, "Editor")) {
            const auto it = editor->find("Text");
            if (it != editor->end())
                if (const std::string* s = it->second.str(); s && !s->empty()) {
                    spec->text = lines(*s);
                    editorText = true;
                }
        }

        std::vector<std::string> fontNames;
        // DocumentResources is consulted only when ResourceDict has no font list.
        const EValue::List* fontSet = list(dict(top, "ResourceDict"), "FontSet");
        if (!fontSet) fontSet = list(dict(top, "DocumentResources"), "FontSet");
        if (fontSet)
            for (const EValue& f : *fontSet)
                if (const EValue::Dict* d = f.dict()) {
                    // A font without a name still takes its place as an empty string, because the
                    // style's Font number is an index into this list.
                    const auto it = d->find("Name");
                    const std::string* s = it != d->end() ? it->second.str() : nullptr;
                    fontNames.push_back(s ? *s : std::string());
                }

        const EValue::Dict* styleRun = dict(engine, "StyleRun");
        std::vector<const EValue::Dict*> runs;
        if (const EValue::List* l = list(styleRun, "RunArray"))
            for (const EValue& r : *l)
                if (const EValue::Dict* d = r.dict()) runs.push_back(d);
        std::vector<double> lengths;
        if (const EValue::List* l = list(styleRun, "RunLengthArray"))
            for (const EValue& v : *l)
                lengths.push_back(coerced(v));
        auto styleOf = [](const EValue::Dict* run) { return dict(dict(run, "StyleSheet"), "StyleSheetData"); };

        // The style of most of the text; the first of equal lengths wins.
        size_t dominant = 0;
        // Lengths 3, 9, 9 choose run 1. Runs that have no stored length cannot win, and with no
        // lengths at all the first run stays chosen.
        if (runs.size() >= 2)
            for (size_t i = 1; i < std::min(runs.size(), lengths.size()); ++i)
                if (lengths[i] > lengths[dominant]) dominant = i;
        const EValue::Dict* style = runs.empty() ? nullptr : styleOf(runs[dominant]);
        if (style) {
            if (psdTextHas(style, "Font")) {
                const double index = psdTextTruncated(psdTextNumber(style, "Font", 0));
                // The range is checked on the double, before the cast to size_t, so a negative or
                // huge index simply leaves the font unset.
                if (index >= 0 && index < double(fontNames.size())) fontName = fontNames[size_t(index)];
            }
            points = psdTextNumber(style, "FontSize", psdTextDefaultPoints);
            autoLeading = psdTextSwitch(style, "AutoLeading");
            leading = psdTextNumber(style, "Leading", 0);
            spec->tracking = psdTextNumber(style, "Tracking", spec->tracking);
            psdTextFlag(style, "FauxBold", spec->bold);
            psdTextFlag(style, "FauxItalic", spec->italic);
            psdTextFlag(style, "Underline", spec->underline);
            psdTextFlag(style, "Strikethrough", spec->strike);
            // The first value ends up in the top byte: 1, 1, 0, 0 becomes 0xFFFF0000. Each is
            // rounded and held to 0-255, so values outside 0-1 cannot spill into a neighbouring
            // byte.
            if (const EValue::List* values = list(dict(style, "FillColor"), "Values"); values && values->size() >= 4) {
                uint32_t color = 0;
                for (size_t i = 0; i < 4; ++i) {
                    const double n = coerced((*values)[i]);
                    color = color << 8 | uint32_t(psdTextClamp(std::nearbyint(n * 255), 0, 255));
                }
                spec->color = color;
            }
            // A scale within one percent of 1 passes as unstretched. The stretch itself is not
            // carried over, only noted.
            const bool stretched =
                (psdTextHas(style, "HorizontalScale") &&
                 std::abs(psdTextNumber(style, "HorizontalScale", 1) - 1) > 0.01) ||
                (psdTextHas(style, "VerticalScale") && std::abs(psdTextNumber(style, "VerticalScale", 1) - 1) > 0.01);
            if (stretched) notes.emplace_back(psdTextStretchedNote);
            shift = psdTextNumber(style, "BaselineShift", 0);
            if (psdTextHas(style, "FontCaps")) {
                const double caps = psdTextTruncated(psdTextNumber(style, "FontCaps", 0));
                // The settings number the two kinds of capitals the other way round, so 1 and 2
                // change places.
                spec->caps = caps == 2 ? 1 : caps == 1 ? 2 : 0;
            }
        }

        // Two styles that differ are enough to tell.
        const std::string firstSignature = runs.empty() ? std::string() : signature(styleOf(runs.front()));
        for (const EValue::Dict* run : runs)
            if (signature(styleOf(run)) != firstSignature) {
                notes.emplace_back(psdTextMixedNote);
                break;
            }

        // Only the first paragraph run is read, and its settings stand for the whole text. Each
        // lookup may give null, which the next one accepts.
        const EValue::Dict* properties =
            dict(dict(psdTextFirstDict(list(dict(engine, "ParagraphRun"), "RunArray")), "ParagraphSheet"),
                 "Properties");
        if (psdTextHas(properties, "Justification")) {
            const double j = psdTextTruncated(psdTextNumber(properties, "Justification", 0));
            // Values 1 and 2 change places. The three kinds 3 to 5 all become 3, so they cannot be
            // told apart afterwards.
            spec->align = j == 1 ? 2 : j == 2 ? 1 : (j >= 3 && j <= 5) ? 3 : j == 6 ? 4 : 0;
        }
        paragraph = {psdTextNumber(properties, "StartIndent", 0), psdTextNumber(properties, "EndIndent", 0),
                     psdTextNumber(properties, "FirstLineIndent", 0), psdTextNumber(properties, "SpaceBefore", 0),
                     psdTextNumber(properties, "SpaceAfter", 0)};

        const EValue::Dict* shapes = dict(dict(engine, "Rendered"), "Shapes");
        if (const EValue::Dict* shape = psdTextFirstDict(list(shapes, "Children"))) {
            const auto it = shape->find("ShapeType");
            // The type may be stored as the number 1 or as true.
            const bool boxType =
                it != shape->end() && (it->second.num() == 1.0 || it->second.boolean() == true);
            const EValue::List* bounds = list(dict(dict(shape, "Cookie"), "Photoshop"), "BoxBounds");
            if (boxType && bounds && bounds->size() == 4) {
                // The bounds are read as left, top and right; the fourth value is not used.
                auto at = [&](size_t i) { return coerced((*bounds)[i]); };
                box = true;
                boxLeft = at(0);
                boxTop = at(1);
                boxRight = at(2);
            }
        }
        if (shapes) {
            const auto it = shapes->find("WritingDirection");
            if (it != shapes->end() && it->second.num() == 2.0) spec->vertical = true;
        }
    }

    if (!editorText) spec->text = lines(text);
    // NaN would pass through std::clamp, so it is tested first. The size is at least 1, which also
    // keeps the leading's divisor below from being zero.
    spec->size = std::isnan(points * scale) ? 1 : std::clamp(points * scale, 1.0, psdTextLimit);
    const double degrees = radians * 180 / psdTextPi;
    // Turns below a hundredth of a degree are taken as rounding in the transform and dropped.
    spec->angle = std::isfinite(degrees) && std::abs(degrees) >= 0.01 ? degrees : 0;
    // Tracking is only bounded, while the lengths that follow are also multiplied by the
    // transform's scale.
    spec->tracking = psdTextClamp(spec->tracking, -psdTextLimit, psdTextLimit);
    spec->baselineShift = psdTextClamp(shift * scale, -psdTextLimit, psdTextLimit);
    spec->indentLeft = psdTextClamp(paragraph[0] * scale, -psdTextLimit, psdTextLimit);
    spec->indentRight = psdTextClamp(paragraph[1] * scale, -psdTextLimit, psdTextLimit);
    spec->indentFirst = psdTextClamp(paragraph[2] * scale, -psdTextLimit, psdTextLimit);
    spec->spaceBefore = psdTextClamp(paragraph[3] * scale, -psdTextLimit, psdTextLimit);
    spec->spaceAfter = psdTextClamp(paragraph[4] * scale, -psdTextLimit, psdTextLimit);

    // Comes before the leading and the baseline, since both are measured with the font that ends
    // up in the spec.
    if (fontName) font(*fontName, *spec, notes, fonts);

    // Text of a single line has no line distance to match and keeps the default leading.
    if (std::count(spec->text.begin(), spec->text.end(), '\n') >= 1) {
        // The leading is a factor on the font's own line spacing. Size 20 with automatic leading
        // wants 24; a font whose spacing measures 1.5 times its size then gets 24 / (1.5 * 20) =
        // 0.8. The result is rounded to thousandths.
        const double wanted = autoLeading || leading <= 0 ? spec->size * 1.2 : leading * scale;
        const double measured = PsdFonts::lineSpacing(spec->font);
        const double f = measured > 0 ? measured : 1.2;
        spec->leading = psdTextClamp(std::nearbyint(wanted / (f * spec->size) * 1000) / 1000, -1000, 1000);
    }

    if (box) {
        // The width follows the horizontal axis, whose scale may differ from the vertical one. It
        // is at least 1, because 0 would leave the text without a box.
        const double width = across * (boxRight - boxLeft);
        spec->boxWidth = std::isnan(width) ? 1 : std::max(width, 1.0);
        // The box's top left corner is put through the whole transform, so rotation and shear
        // count too.
        spec->x = t[4] + boxLeft * xx + boxTop * yx;
        spec->y = t[5] + boxLeft * xy + boxTop * yy;
    } else {
        // The transform places the first baseline; the settings place the top of the text.
        const double b = PsdFonts::baseline(*spec);
        // Steps back from the baseline by `b` along the text's own upward direction. At 0 degrees
        // y falls by `b`; at 90 degrees x grows by `b` and y stays.
        const double theta = spec->angle * psdTextPi / 180;
        spec->x = t[4] + b * std::sin(theta);
        spec->y = t[5] - b * std::cos(theta);
    }
    spec->x = psdTextClamp(spec->x, -psdTextPlaceLimit, psdTextPlaceLimit);
    spec->y = psdTextClamp(spec->y, -psdTextPlaceLimit, psdTextPlaceLimit);
    // Anything that is not a positive width becomes 0, the value for text without a box.
    spec->boxWidth = std::isnan(spec->boxWidth) || spec->boxWidth <= 0 ? 0 : std::min(spec->boxWidth, psdTextBoxLimit);
    return spec;
}

bool sameText(const TextSpec& a, const TextSpec& b) {
    return std::apply(
        [&](const auto&... x) {
            // The nested calls unpack both tuples and compare them field by field, stopping at the
            // first difference.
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
    // An odd last byte is half a unit and is ignored.
    const size_t units = count / 2;
    // Each unit writes at most three bytes, a pair of them four.
    std::string out(units * 3, '\0');
    // Writes straight into the oversized string, which the final resize cuts to the bytes used.
    char* p = out.data();
    auto unit = [&](size_t i) { return char32_t(bytes[2 * i] << 8 | bytes[2 * i + 1]); };
    for (size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        if (c < 0x80) {
            *p++ = char(c);
            continue;
        }
        // A high surrogate joins the next unit only if that is a low one: D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600. The extra step of `i` keeps the second half from being
        // read again.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        }
        // A lone surrogate is no character.
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        // Each branch writes the lead byte and any middle bytes, and the last six bits are written
        // once after them. U+20AC becomes E2 82 AC.
        if (c < 0x800) {
            *p++ = char(0xC0 | c >> 6);
        } else if (c < 0x10000) {
            *p++ = char(0xE0 | c >> 12);
            *p++ = char(0x80 | (c >> 6 & 0x3F));
        } else {
            *p++ = char(0xF0 | c >> 18);
            *p++ = char(0x80 | (c >> 12 & 0x3F));
            *p++ = char(0x80 | (c >> 6 & 0x3F));
        }
        *p++ = char(0x80 | (c & 0x3F));
    }
    out.resize(size_t(p - out.data()));
    return out;
}

std::string trimNul(std::string text) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Copies b's position, angle and mirroring onto a copy of `a`, so any difference left lies in the
// words or their style.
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
// The 2 bytes before the transform plus six doubles of 8 bytes.
constexpr size_t psdPlacedLeast = 50;

// The reader is told that 8 bytes are there, so the caller must have checked the block's size
// against psdPlacedLeast first.
double psdPlacedNumber(const Bytes& block, size_t at) { return PsdReader(block.data() + at, 8, nullptr).f64(); }

// Overwrites 8 bytes in place, so the block keeps its length and everything around the number.
void psdPlacedWrite(Bytes& block, size_t at, double v) {
    const std::vector<uint8_t> bytes = PsdWriter::be64(std::bit_cast<int64_t>(v));
    std::copy(bytes.begin(), bytes.end(), block.begin() + std::ptrdiff_t(at));
}

} // namespace

std::vector<uint8_t> moved(const Bytes& kept, double dx, double dy) {
    // Without a real move the block goes back byte for byte, with no rounding introduced. One too
    // short for a transform is returned the same way.
    if ((std::abs(dx) < 0.000000001 && std::abs(dy) < 0.000000001) || kept.size() < psdPlacedLeast) return kept;
    // A move that is no number would spoil the transform for good.
    if (!std::isfinite(dx) || !std::isfinite(dy)) return kept;
    Bytes out = kept;
    // The fifth and sixth numbers, at offsets 34 and 42, are the translation. Adding to them
    // leaves scale and rotation exactly as stored.
    const size_t tx = psdPlacedTransformAt + 32, ty = psdPlacedTransformAt + 40;
    psdPlacedWrite(out, tx, psdPlacedNumber(out, tx) + dx);
    psdPlacedWrite(out, ty, psdPlacedNumber(out, ty) + dy);
    return out;
}

std::vector<uint8_t> placed(const Bytes& kept, const TextSpec& read, const TextSpec& now) {
    // With angle and mirroring unchanged a shift is enough, and the four matrix numbers keep their
    // exact bits.
    if (std::abs(now.angle - read.angle) < 0.000000001 && now.mirror == read.mirror)
        return moved(kept, now.x - read.x, now.y - read.y);
    if (kept.size() < psdPlacedLeast) return kept;
    const Vector::Affine p = Vector::placement(read), q = Vector::placement(now);
    // A placement without an inverse cannot be undone. The negated comparison also catches a NaN
    // determinant.
    if (!(std::abs(p.determinant()) >= 0.000000000001)) return kept;
    // Undoes the placement the text was read with and then applies the new one. Applied after the
    // block's own transform, this keeps scale or shear that the settings do not hold.
    const Vector::Affine change = p.inverse().then(q);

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
    // Results this close to 0 are rounding left over from a turn, such as the cosine of 90
    // degrees, and are written as a plain 0.
    for (size_t i = 0; i < written.size(); ++i)
        psdPlacedWrite(out, psdPlacedTransformAt + 8 * i,
                       std::abs(written[i]) < 0.000000000001 ? 0.0 : written[i]);
    return out;
}

} // namespace vintor::PsdText
