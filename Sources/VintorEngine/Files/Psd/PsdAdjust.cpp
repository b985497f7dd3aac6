/*
 * Turns one adjustment block of a Photoshop layer into an Adjustment holding the program's own
 * values. PsdLoader::adjust finds the block's key in a table, makes a fresh adjustment of the
 * matching kind, fills it from the block, and finally brings the values into the ranges its
 * specification gives. The helpers write to fixed indexes and rely on the size checks adjust makes
 * before calling them. They also share one PsdReader whose position moves with each read, so the
 * order of reads is the block's layout and must not be changed.
 */
#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Files/Psd/PsdColours.hpp"
#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

namespace {

// One block key the reader understands: the kind it becomes and how many
// values that kind must hold for the layout to be written into it.
struct AdjustBlockRow {
    std::string_view key;
    std::string_view kind;
    size_t values;
};

// Two keys lead to brightness, each with its own layout. A zero means that no plain values are
// written: nvrt carries nothing to read, and curv fills the separate curve lists, which adjust
// checks apart.
constexpr std::array<AdjustBlockRow, 13> adjustBlockRows{{
    {"CgEd", "brightness", 2},
    {"brit", "brightness", 2},
    {"levl", "levels", 20},
    {"curv", "curves", 0},
    {"hue2", "huesat", 4},
    {"nvrt", "invert", 0},
    {"post", "posterize", 1},
    {"thrs", "threshold", 1},
    {"vibA", "vibrance", 2},
    {"expA", "exposure", 3},
    {"phfl", "photofilter", 3},
    {"blwh", "bw", 8},
    {"blnc", "colorbalance", 10},
}};

// Photo Filter's colour when the block's colour cannot be shown.
constexpr uint32_t adjustPhotoDefault = 0xEC8A00;

// A fresh adjustment of the kind, or none when the registry does not hold it.
std::shared_ptr<Adjustment> adjustNew(std::string_view kind) {
    if (!Adjustments::byId().count(std::string(kind))) return nullptr;
    return std::make_shared<Adjustment>(std::string(kind));
}

// A descriptor behind its 4-byte version, which nothing depends on.
std::shared_ptr<PsdDesc> adjustDescribed(PsdReader& r) {
    if (r.remaining() < 4) throw PsdFail::end();
    r.skip(4);
    return Psd::readDesc(r, 0);
}

// u16 gives 0 to 65535; the trip through int16_t brings the sign back, so 65526 becomes -10.
int64_t adjustSigned16(PsdReader& r) { return int64_t(int16_t(uint16_t(r.u16()))); }

double adjustByte(int64_t v) { return double(std::clamp<int64_t>(v, 0, 255)); }

// Fills four groups of five values. The file puts gamma last in a group while v wants it third, so
// all five are read first and then placed.
void adjustLevels(PsdReader& r, std::vector<double>& v) {
    r.u16(); // version
    for (size_t g = 0; g < 4; ++g) {
        const int64_t inFloor = adjustSigned16(r), inCeiling = adjustSigned16(r);
        const int64_t outFloor = adjustSigned16(r), outCeiling = adjustSigned16(r);
        const int64_t gamma = adjustSigned16(r);
        v[5 * g] = adjustByte(inFloor);
        v[5 * g + 1] = adjustByte(inCeiling);
        // Gamma is stored in hundredths: 120 gives 1.2, and 0 is raised to 0.1.
        v[5 * g + 2] = std::clamp(double(gamma) / 100, 0.1, 9.99);
        v[5 * g + 3] = adjustByte(outFloor);
        v[5 * g + 4] = adjustByte(outCeiling);
    }
}

void adjustCurves(PsdReader& r, std::vector<std::vector<double>>& curves,
                  const std::function<void(int64_t)>& charge) {
    // A flag chooses between full 256-byte maps and point lists. Each listed channel's data has to
    // be consumed even when it is dropped, or the next channel would be read from the wrong place.
    const bool maps = r.u8() != 0;
    const int64_t version = r.u16();
    const int64_t channels = r.u32();
    std::vector<int64_t> listed;
    if (version == 1) {
        // In version 1 the field is a bit mask: 5 has bits 0 and 2 set, so channels 0 and 2
        // follow.
        for (int64_t i = 0; i < 32; ++i)
            if (channels >> i & 1) listed.push_back(i);
    } else {
        // In other versions it is a count: 3 means channels 0, 1 and 2. The cap bounds the loop
        // whatever the field says.
        for (int64_t i = 0; i < std::min<int64_t>(channels, 32); ++i) listed.push_back(i);
    }
    for (int64_t channel : listed) {
        // Only composite, red, green and blue have a place; the rest are read past.
        const bool kept = channel < 4;
        std::vector<double> points;
        if (maps) {
            std::array<uint8_t, 256> map{};
            for (uint8_t& out : map) out = uint8_t(r.u8());
            // Samples the map at every 15th input, giving 18 points; the last is 15 * 17 = 255, so
            // both ends are included.
            for (size_t k = 0; k <= 17; ++k) points.insert(points.end(), {double(15 * k), double(map[15 * k])});
        } else {
            const int64_t n = r.u16();
            // Checked before anything is built, so a count the block cannot hold costs nothing.
            if (r.remaining() < 4 * n) throw PsdFail::end();
            // A point takes four bytes. With fewer than two points there is no curve to draw, and
            // the adjustment keeps the one it was made with.
            if (!kept || n < 2) {
                r.skip(4 * n);
                continue;
            }
            // Charged before the memory is reserved, so a refusal comes first. Two doubles a point
            // make 19 points cost 304 bytes.
            if (charge) charge(n * 2 * int64_t(sizeof(double)));
            points.reserve(size_t(2 * n));
            for (int64_t i = 0; i < n; ++i) {
                // The file stores output before input; the curve wants input first.
                const int64_t output = std::min<int64_t>(r.u16(), 255);
                const int64_t input = std::min<int64_t>(r.u16(), 255);
                points.insert(points.end(), {double(input), double(output)});
            }
        }
        if (kept) curves[size_t(channel)] = std::move(points);
    }
}

// Gives true when the master settings are used while single colour ranges are changed.
bool adjustHueSaturation(PsdReader& r, std::vector<double>& v) {
    r.u16(); // version
    const bool colorize = r.u8() != 0;
    r.u8(); // padding
    // The colorize and master settings are both read whichever is used, because the colour ranges
    // lie behind them.
    const int64_t colorHue = adjustSigned16(r), colorSaturation = adjustSigned16(r);
    const int64_t colorLightness = adjustSigned16(r);
    const int64_t hue = adjustSigned16(r), saturation = adjustSigned16(r), lightness = adjustSigned16(r);
    bool rangeChanged = false;
    // A range takes 14 bytes, 8 skipped and three 16-bit values. A block that ends early just has
    // fewer ranges.
    for (int range = 0; range < 6 && r.remaining() >= 14; ++range) {
        r.skip(8);
        const int64_t h = adjustSigned16(r), s = adjustSigned16(r), l = adjustSigned16(r);
        if (h != 0 || s != 0 || l != 0) rangeChanged = true;
    }
    if (colorize) {
        // The remainder keeps its sign in C++, hence the second turn. The result runs from -179 to
        // 180: 350 becomes -10, and -30 goes through 330 back to -30.
        const int64_t turned = ((colorHue % 360) + 360) % 360;
        v[0] = double(turned <= 180 ? turned : turned - 360);
        const double s = double(colorSaturation);
        // Two straight pieces meet at 25, which becomes 0: a stored 0 gives -100, 10 gives -60 and
        // 100 gives 100.
        v[1] = s < 25 ? (s / 25 - 1) * 100 : (s - 25) / 0.75;
        v[2] = double(colorLightness);
        v[3] = 1;
        return false;
    }
    v[0] = double(hue);
    v[1] = double(saturation);
    v[2] = double(lightness);
    v[3] = 0;
    return rangeChanged;
}

void adjustExposure(PsdReader& r, std::vector<double>& v) {
    r.u16(); // version
    v[0] = r.f32();
    v[1] = r.f32();
    const double gamma = r.f32();
    // The file keeps the correction the program's gamma undoes.
    v[2] = gamma > 0.001 ? 1 / gamma : 1;
}

// The filter colour as 0xRRGGBB.
uint32_t adjustPhotoColour(PsdReader& r, int64_t version) {
    if (version == 3) {
        const double x = r.i32() / 32768.0, y = r.i32() / 32768.0, z = r.i32() / 32768.0;
        auto fits = [](double c) { return c >= 0 && c <= 2; };
        if (!fits(x) || !fits(y) || !fits(z)) return adjustPhotoDefault;
        return Psd::xyzToRgb(x, y, z) & 0xFFFFFF;
    }
    const int64_t space = r.u16();
    // All four components are read even where the space uses three, which leaves the reader at the
    // fields adjust takes next.
    const uint32_t c0 = uint32_t(r.u16()), c1 = uint32_t(r.u16()), c2 = uint32_t(r.u16()), c3 = uint32_t(r.u16());
    switch (space) {
    case 0:
        return ((c0 >> 8) << 16) | ((c1 >> 8) << 8) | (c2 >> 8);
    case 1:
        return Adjustments::hsvToRgb(c0 / 65535.0 * 360, c1 / 65535.0, c2 / 65535.0) & 0xFFFFFF;
    case 2: {
        // Ink is stored inverted (65535 for none), so each product is the light left.
        auto ink = [c3](uint32_t c) {
            // Multiplies two bytes and divides by 255 with rounding, in integers: 255 by 255 gives
            // 255, and 128 by 255 gives 128.
            const uint32_t x = (c >> 8) * (c3 >> 8) + 128;
            return (x + (x >> 8)) >> 8;
        };
        return (ink(c0) << 16) | (ink(c1) << 8) | ink(c2);
    }
    case 7:
        // Lightness is unsigned and the other two are signed, all in hundredths.
        return Psd::labToRgb(c0 / 100.0, int16_t(uint16_t(c1)) / 100.0, int16_t(uint16_t(c2)) / 100.0) & 0xFFFFFF;
    default:
        return adjustPhotoDefault;
    }
}

void adjustBlackWhite(const PsdDesc& d, std::vector<double>& v) {
    // The trailing spaces are part of the four-character keys. A key the descriptor lacks leaves
    // the default value in place.
    const char* const keys[] = {"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt"};
    for (size_t i = 0; i < 6; ++i)
        if (std::optional<double> n = d.num(keys[i])) v[i] = *n;
    v[6] = d.boolean("useTint").value_or(false) ? 1 : 0;
    // The colour is held as a number in a double, which is exact for 24 bits. The present value
    // serves as the fallback, and the top byte is masked off again below.
    const uint32_t fallback = uint32_t(int64_t(v[7])) | 0xFF000000u;
    v[7] = double(Psd::colourOf(d.obj("tintColor"), fallback) & 0xFFFFFF);
}

} // namespace

// Gives null when the layer has no such block, the key is not in the table, or the registry's kind
// is absent or too small for the layout.
std::shared_ptr<Adjustment> PsdLoader::adjust(const PsdRec& rec, const std::string& key) {
    const auto block = rec.blocks.find(key);
    if (block == rec.blocks.end()) return nullptr;
    const auto row = std::find_if(adjustBlockRows.begin(), adjustBlockRows.end(),
                                  [&key](const AdjustBlockRow& each) { return each.key == key; });
    if (row == adjustBlockRows.end()) return nullptr;
    std::shared_ptr<Adjustment> a = adjustNew(row->kind);
    if (!a || a->v.size() < row->values) return nullptr;
    if (key == "curv" && (!a->curves || a->curves->size() < 4)) return nullptr;

    PsdReader r(block->second.data(), int64_t(block->second.size()), nullptr);
    std::vector<double>& v = a->v;
    if (key == "CgEd") {
        const std::shared_ptr<PsdDesc> d = adjustDescribed(r);
        v[0] = d->num("Brgh").value_or(0);
        v[1] = d->num("Cntr").value_or(0);
    } else if (key == "brit") {
        v[0] = double(adjustSigned16(r));
        v[1] = double(adjustSigned16(r));
    } else if (key == "levl") {
        adjustLevels(r, v);
    } else if (key == "curv") {
        adjustCurves(r, *a->curves, charge);
    } else if (key == "hue2") {
        if (adjustHueSaturation(r, v)) {
            warn.push_back("Hue/Saturation layer '" + rec.name +
                           "' changes single colour ranges (reds, yellows ...), which is not supported: only its "
                           "master settings are used.");
            // Makes psdEntryBody mark the document, so that a plain Save asks for a new name.
            lost = true;
        }
    } else if (key == "post" || key == "thrs") {
        v[0] = double(r.u16());
    } else if (key == "vibA") {
        const std::shared_ptr<PsdDesc> d = adjustDescribed(r);
        v[0] = d->num("vibrance").value_or(0);
        v[1] = d->num("Strt").value_or(0);
    } else if (key == "expA") {
        adjustExposure(r, v);
    } else if (key == "phfl") {
        const int64_t version = r.u16();
        const uint32_t colour = adjustPhotoColour(r, version);
        v[1] = double(r.u32());
        v[2] = r.u8() != 0 ? 1 : 0;
        v[0] = double(colour);
    } else if (key == "blwh") {
        adjustBlackWhite(*adjustDescribed(r), v);
    } else if (key == "blnc") {
        // The flag after the nine values may be absent, and then counts as off.
        for (size_t i = 0; i < 9; ++i) v[i] = double(adjustSigned16(r));
        v[9] = r.remaining() >= 1 && r.u8() != 0 ? 1 : 0;
    }

    const std::vector<ParamSpec>& params = a->spec().params;
    for (size_t k = 0; k < std::min(v.size(), params.size()); ++k) {
        const ParamSpec& p = params[k];
        // NaN is tested apart because std::clamp would let it through. Everything else is pulled
        // to the nearest limit, so the branches above can store raw file values.
        v[k] = std::isnan(v[k]) ? p.defaultValue : std::clamp(v[k], p.min, p.max);
    }
    a->changed();
    return a;
}

} // namespace vintor
