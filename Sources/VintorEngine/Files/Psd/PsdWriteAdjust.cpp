/*
 * Turns adjustment values, curve points and layer effects into the byte bodies of PSD blocks.
 * PsdSaver::adjustBlocks picks an encoder by the adjustment's kind and first checks that enough
 * values are present, because the encoders index them unchecked. Each encoder fills its own
 * in-memory PsdWriter and moves the buffer out, so no state is shared between calls. Layer effects
 * take another path: small builders return descriptors, and PsdSaver::effectsBlock nests those of
 * the present effects under one root before writing it.
 */
#include "VintorEngine/Files/Psd/PsdWrite.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Files/Psd/PsdColours.hpp"
#include "VintorEngine/Files/Psd/PsdDescW.hpp"
#include "VintorEngine/Files/Psd/PsdWriter.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>

namespace vintor {

namespace {

// A value for an integer field: clamped, then rounded half to even. NaN
// counts as 0 and is clamped too, so no field ever holds a value outside its
// range.
int64_t adjWInt(double x, double lo, double hi) {
    // std::clamp passes NaN through and converting NaN to an integer is undefined, so it is
    // replaced first. With limits 2 and 255, NaN becomes 0 and then 2.
    if (std::isnan(x)) x = 0;
    // An infinity ends up at the nearer limit. In the default rounding mode 2.5 gives 2 and 3.5
    // gives 4.
    return int64_t(std::nearbyint(std::clamp(x, lo, hi)));
}

// NaN fails the comparison, so it reads as an unset flag.
bool adjWFlag(double x) { return x >= 0.5; }

// The low 24 bits of the value's integer part, as 0xRRGGBB.
uint32_t adjWColour(double x) {
    // Infinities and NaN have no integer part to take bits from, so they become black.
    if (!std::isfinite(x)) return 0;
    double low = std::fmod(std::trunc(x), 16777216.0);
    // fmod keeps the sign of its argument, so a negative value is wrapped up into range: -1
    // becomes 16777215, which is 0xFFFFFF.
    if (low < 0) low += 16777216.0;
    return uint32_t(low) & 0xFFFFFFu;
}

double adjWFinite(double x, double otherwise) { return std::isfinite(x) ? x : otherwise; }

// Narrows to a 32-bit float and writes its bit pattern through u32, which puts the high byte
// first.
void adjWF32(PsdWriter& w, double x) { w.u32(int64_t(std::bit_cast<uint32_t>(float(x)))); }

void adjWTag(PsdWriter& w, const char* tag) { w.latin1(tag); }

// A descriptor inside a block is preceded by its version number, 16, so block encoders come
// through here instead of calling write directly.
void adjWDesc(PsdWriter& w, const PsdDescW& d) {
    w.u32(16);
    d.write(w);
}

// The older record beside "CgEd". Its contrast range is wider at the low end: a contrast of -80 is
// stored as -80 here but as -50 by adjWCgEd.
std::vector<uint8_t> adjWBrit(const std::vector<double>& v) {
    PsdWriter w;
    w.u16(adjWInt(v[0], -150, 150));
    w.u16(adjWInt(v[1], -100, 100));
    w.u16(127);
    w.u8(0);
    w.u8(0);
    return std::move(w.buf);
}

std::vector<uint8_t> adjWCgEd(const std::vector<double>& v) {
    PsdDescW d("null");
    d.longItem("Vrsn", 1)
        .longItem("Brgh", adjWInt(v[0], -150, 150))
        .longItem("Cntr", adjWInt(v[1], -50, 100))
        .longItem("means", 127)
        .boolItem("Lab ", false)
        .boolItem("useLegacy", false)
        .boolItem("Auto", false);
    PsdWriter w;
    adjWDesc(w, d);
    return std::move(w.buf);
}

// Writes records that change nothing: input 0 to 255, output 0 to 255 and gamma 100, which stands
// for 1.00. Each record takes ten bytes.
void adjWNeutralLevels(PsdWriter& w, int count) {
    for (int i = 0; i < count; ++i) {
        w.u16(0);
        w.u16(255);
        w.u16(0);
        w.u16(255);
        w.u16(100);
    }
}

// Needs 20 values, five for each of four records. The fixed number of records after them keeps the
// body the same size for every input.
std::vector<uint8_t> adjWLevl(const std::vector<double>& v) {
    PsdWriter w;
    w.u16(2);
    for (size_t k = 0; k < 4; ++k) {
        // The values hold gamma third, but a record stores it last, as hundredths: 1.5 is written
        // as 150. The limits 10 and 999 therefore mean 0.10 and 9.99.
        const double* s = v.data() + 5 * k;
        w.u16(adjWInt(s[0], 0, 253));
        w.u16(adjWInt(s[1], 2, 255));
        w.u16(adjWInt(s[3], 0, 255));
        w.u16(adjWInt(s[4], 0, 255));
        // A gamma that is not a number is written as the neutral 1.
        w.u16(adjWInt(adjWFinite(s[2], 1) * 100, 10, 999));
    }
    adjWNeutralLevels(w, 23);
    // Twenty zero bytes fill two more records, so the first part holds 4 + 23 + 2 = 29.
    w.zeros(20);
    adjWTag(w, "Lvls");
    w.u16(3);
    // The count covers both parts: the 29 records already written plus the 33 that follow make 62.
    // Changing either part means changing this number.
    w.u16(62);
    adjWNeutralLevels(w, 33);
    return std::move(w.buf);
}

bool adjWIdentity(const std::vector<std::pair<int, int>>& points) {
    return points == std::vector<std::pair<int, int>>{{0, 0}, {255, 255}};
}

// Writes the same curves twice: first under a bit mask of channels, then after the "Crv " tag with
// an explicit channel index for each. Both parts loop over one list, so they cannot disagree. At
// least four curves must be present.
std::vector<uint8_t> adjWCurv(const std::vector<std::vector<double>>& curves) {
    std::vector<std::pair<int, std::vector<std::pair<int, int>>>> written;
    for (int c = 0; c < 4; ++c) {
        auto points = PsdSaver::curvePoints(curves[size_t(c)]);
        // Curve 0 is written even when it is a straight line, so the list is never empty. The
        // others are left out when they change nothing.
        if (c == 0 || !adjWIdentity(points)) written.emplace_back(c, std::move(points));
    }
    PsdWriter w;
    w.u8(0);
    w.u16(1);
    uint32_t channels = 0;
    // One bit for each written curve: curves 0 and 2 give binary 101, which is 5. The point lists
    // then follow in rising channel order.
    for (const auto& curve : written) channels |= 1u << curve.first;
    w.u32(channels);
    for (const auto& curve : written) {
        w.u16(int64_t(curve.second.size()));
        for (const auto& p : curve.second) {
            // A point is stored output first, while the pair holds input first.
            w.u16(p.second);
            w.u16(p.first);
        }
    }
    adjWTag(w, "Crv ");
    w.u16(4);
    w.u32(int64_t(written.size()));
    for (const auto& curve : written) {
        w.u16(curve.first);
        w.u16(int64_t(curve.second.size()));
        for (const auto& p : curve.second) {
            w.u16(p.second);
            w.u16(p.first);
        }
    }
    return std::move(w.buf);
}

// The body has one triple for colorize mode and one for the normal mode. Both branches write both
// triples, 12 bytes in all, so the hue ranges start at the same offset either way.
std::vector<uint8_t> adjWHue(const std::vector<double>& v) {
    PsdWriter w;
    const bool colorize = adjWFlag(v[3]);
    w.u16(2);
    w.u8(colorize ? 1 : 0);
    w.u8(0);
    if (colorize) {
        // The double fmod brings any finite hue into 0 up to 360, and the next line moves the
        // upper half below zero: 200 becomes -160, and -30 goes through 330 back to -30.
        double h = std::fmod(std::fmod(v[0], 360.0) + 360.0, 360.0);
        if (h > 180) h -= 360;
        // Colorize saturation is stored as 0 to 100 with the neutral setting at 25, so each half
        // has its own slope: -100 gives 0, -40 gives 15, 0 gives 25, 40 gives 55 and 100 gives
        // 100.
        const double s = v[1] >= 0 ? v[1] * 0.75 + 25 : (v[1] / 100 + 1) * 25;
        w.u16(adjWInt(h, -180, 180));
        w.u16(adjWInt(s, 0, 100));
        w.u16(adjWInt(v[2], -100, 100));
        w.zeros(6);
    } else {
        // The unused colorize triple gets the values that neutral settings would produce above:
        // hue 0, saturation 25, lightness 0.
        w.u16(0);
        w.u16(25);
        w.u16(0);
        w.u16(adjWInt(v[0], -180, 180));
        w.u16(adjWInt(v[1], -100, 100));
        w.u16(adjWInt(v[2], -100, 100));
    }
    // Six hue ranges in degrees, each sharing its last two angles with the first two of the next.
    // The first one wraps through 0, from 315 to 45. The six zero bytes after each leave its three
    // settings neutral.
    static const int ranges[6][4] = {{315, 345, 15, 45},   {15, 45, 75, 105},   {75, 105, 135, 165},
                                     {135, 165, 195, 225}, {195, 225, 255, 285}, {255, 285, 315, 345}};
    for (const auto& range : ranges) {
        for (int r : range) w.u16(r);
        w.zeros(6);
    }
    return std::move(w.buf);
}

// Posterize and threshold share this shape: one 16-bit value, then 16 zero bits to fill four
// bytes. The caller clamps the value.
std::vector<uint8_t> adjWPair(int64_t value) {
    PsdWriter w;
    w.u16(value);
    w.u16(0);
    return std::move(w.buf);
}

std::vector<uint8_t> adjWVibA(const std::vector<double>& v) {
    PsdDescW d("null");
    d.longItem("vibrance", adjWInt(v[0], -100, 100)).longItem("Strt", adjWInt(v[1], -100, 100));
    PsdWriter w;
    adjWDesc(w, d);
    return std::move(w.buf);
}

std::vector<uint8_t> adjWExpA(const std::vector<double>& v) {
    PsdWriter w;
    w.u16(1);
    // Values that are not finite never reach the file: 0, 0 and gamma 1.
    adjWF32(w, std::clamp(adjWFinite(v[0], 0), -20.0, 20.0));
    adjWF32(w, std::clamp(adjWFinite(v[1], 0), -0.5, 0.5));
    const double gamma = adjWFinite(v[2], 1);
    // The file holds the reciprocal: a gamma of 2 is written as 0.5. Zero and negative values must
    // not reach the division, so everything up to 0.01 takes the upper limit directly.
    adjWF32(w, gamma <= 0.01 ? 9.99 : std::clamp(1 / gamma, 0.01, 9.99));
    return std::move(w.buf);
}

std::vector<uint8_t> adjWPhfl(const std::vector<double>& v) {
    const uint32_t c = adjWColour(v[0]);
    PsdWriter w;
    w.u16(2);
    w.u16(0);
    // Multiplying by 257 spreads an 8-bit channel over the full 16 bits: 0x80 becomes 0x8080 and
    // 0xFF becomes 0xFFFF. The fourth component is unused for RGB and stays 0.
    w.u16(int64_t((c >> 16) & 0xFF) * 257);
    w.u16(int64_t((c >> 8) & 0xFF) * 257);
    w.u16(int64_t(c & 0xFF) * 257);
    w.u16(0);
    w.u32(adjWInt(v[1], 1, 100));
    w.u8(adjWFlag(v[2]) ? 1 : 0);
    return std::move(w.buf);
}

std::vector<uint8_t> adjWBlwh(const std::vector<double>& v) {
    // The order must match the first six values, since the loop pairs them by index. Short keys
    // are padded with spaces to four characters.
    static const char* const keys[6] = {"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt"};
    PsdDescW d("null");
    for (size_t i = 0; i < 6; ++i) d.longItem(keys[i], adjWInt(v[i], -200, 300));
    d.boolItem("useTint", adjWFlag(v[6]))
        .colour("tintColor", adjWColour(v[7]))
        .longItem("bwPresetKind", 1)
        .text("blackAndWhitePresetFileName", "");
    PsdWriter w;
    adjWDesc(w, d);
    return std::move(w.buf);
}

std::vector<uint8_t> adjWBlnc(const std::vector<double>& v) {
    PsdWriter w;
    for (size_t i = 0; i < 9; ++i) w.u16(adjWInt(v[i], -100, 100));
    w.u8(adjWFlag(v[9]) ? 1 : 0);
    return std::move(w.buf);
}

// Effects: values that are not finite are written as 0.
double fxWValue(double x) { return std::isfinite(x) ? x : 0; }

// Turns a fraction into a whole percentage: 0.5 gives 50, while -0.3 gives 0 and 1.2 gives 100.
double fxWPercent(double x) {
    x = fxWValue(x);
    if (x < 0) return 0;
    if (x > 1) return 100;
    return std::nearbyint(x * 100);
}

// Descriptors hold their own stream and cannot move, so they are handed out by pointer.
std::shared_ptr<PsdDescW> fxWStart(const std::string& cls, bool on, BlendMode blend, uint32_t colour, double opacity) {
    auto d = std::make_shared<PsdDescW>(cls);
    // These items are common to shadows, glows and the colour overlay. The stroke builds its own
    // list because its style items come before the blend mode.
    d->boolItem("enab", on)
        .boolItem("present", true)
        .boolItem("showInDialog", true)
        .enumerated("Md  ", "BlnM", std::string(Psd::nameOf(blend)))
        .colour("Clr ", colour)
        .unitFloat("Opct", "#Prc", fxWPercent(opacity));
    return d;
}

// The straight-line contour, from (0, 0) to (255, 255), which leaves an effect's falloff
// unchanged.
std::shared_ptr<PsdDescW> fxWContour() {
    auto a = std::make_shared<PsdDescW>("CrPt");
    a->doubleItem("Hrzn", 0).doubleItem("Vrtc", 0);
    auto b = std::make_shared<PsdDescW>("CrPt");
    b->doubleItem("Hrzn", 255).doubleItem("Vrtc", 255);
    auto d = std::make_shared<PsdDescW>("ShpC");
    d->text("Nm  ", "Linear").list("Crv ", {a, b});
    return d;
}

std::shared_ptr<PsdDescW> fxWShadow(const std::string& cls, const ShadowFx& fx) {
    auto d = fxWStart(cls, fx.on, fx.blend, fx.color, fx.opacity);
    // Brings the angle into -180 to 180. fmod keeps the sign, so both sides need a correction: 270
    // becomes -90 and -270 becomes 90.
    double angle = std::fmod(fxWValue(fx.angle), 360.0);
    if (angle > 180) angle -= 360;
    else if (angle < -180) angle += 360;
    d->boolItem("uglg", false)
        .unitFloat("lagl", "#Ang", angle)
        .unitFloat("Dstn", "#Pxl", std::clamp(fxWValue(fx.distance), 0.0, 30000.0))
        .unitFloat("Ckmt", "#Pxl", fxWPercent(fx.spread))
        .unitFloat("blur", "#Pxl", std::clamp(fxWValue(fx.size), 0.0, 250.0))
        .unitFloat("Nose", "#Prc", 0)
        .boolItem("AntA", false)
        .object("TrnS", *fxWContour());
    // Shared by both shadow kinds, but only the drop shadow has this item.
    if (cls == "DrSh") d->boolItem("layerConceals", fx.knockOut);
    return d;
}

std::shared_ptr<PsdDescW> fxWGlow(const std::string& cls, const GlowFx& fx) {
    auto d = fxWStart(cls, fx.on, fx.blend, fx.color, fx.opacity);
    d->enumerated("GlwT", "BETE", "SfBL")
        .unitFloat("Ckmt", "#Pxl", fxWPercent(fx.spread))
        .unitFloat("blur", "#Pxl", std::clamp(fxWValue(fx.size), 0.0, 250.0))
        .unitFloat("Nose", "#Prc", 0)
        .unitFloat("ShdN", "#Prc", 0)
        .boolItem("AntA", false);
    // Only an inner glow has a source to choose; it is written as starting from the edge.
    if (cls == "IrGl") d->enumerated("glwS", "IGSr", "SrcE");
    const double range = fxWValue(fx.range);
    d->object("TrnS", *fxWContour())
        .unitFloat("Inpr", "#Prc", range < 0.01 ? 1 : std::nearbyint(std::min(range, 1.0) * 100));
    return d;
}

std::shared_ptr<PsdDescW> fxWOverlay(const OverlayFx& fx) { return fxWStart("SoFi", fx.on, fx.blend, fx.color, fx.opacity); }

// Positions 1 and 2 select inside and centre, and any other number means outside. The width is
// rounded before it is clamped, so 0.3 becomes 0 and then the minimum of 1.
std::shared_ptr<PsdDescW> fxWStroke(const StrokeFx& fx) {
    auto d = std::make_shared<PsdDescW>("FrFX");
    const char* style = fx.position == 1 ? "InsF" : fx.position == 2 ? "CtrF" : "OutF";
    d->boolItem("enab", fx.on)
        .boolItem("present", true)
        .boolItem("showInDialog", true)
        .enumerated("Styl", "FStl", style)
        .enumerated("PntT", "FrFl", "SClr")
        .enumerated("Md  ", "BlnM", std::string(Psd::nameOf(fx.blend)))
        .unitFloat("Opct", "#Prc", fxWPercent(fx.opacity))
        .unitFloat("Sz  ", "#Pxl", std::clamp(std::nearbyint(fxWValue(fx.size)), 1.0, 250.0))
        .colour("Clr ", fx.color);
    return d;
}

} // namespace

// An unknown kind and a value list that is too short both give nullopt. That differs from "nvrt",
// a real block whose body is empty because invert has no settings. The size check must stay in
// front of each encoder call.
std::optional<std::vector<PsdSaver::Block>> PsdSaver::adjustBlocks(const Adjustment& adjustment) {
    const std::string& kind = adjustment.kind;
    const std::vector<double>& v = adjustment.v;
    auto has = [&v](size_t count) { return v.size() >= count; };
    if (kind == "brightness" && has(2)) return std::vector<Block>{{"brit", adjWBrit(v)}, {"CgEd", adjWCgEd(v)}};
    if (kind == "levels" && has(20)) return std::vector<Block>{{"levl", adjWLevl(v)}};
    if (kind == "curves" && adjustment.curves && adjustment.curves->size() >= 4)
        return std::vector<Block>{{"curv", adjWCurv(*adjustment.curves)}};
    if (kind == "huesat" && has(4)) return std::vector<Block>{{"hue2", adjWHue(v)}};
    if (kind == "invert") return std::vector<Block>{{"nvrt", {}}};
    if (kind == "posterize" && has(1)) return std::vector<Block>{{"post", adjWPair(adjWInt(v[0], 2, 255))}};
    if (kind == "threshold" && has(1)) return std::vector<Block>{{"thrs", adjWPair(adjWInt(v[0], 1, 255))}};
    if (kind == "vibrance" && has(2)) return std::vector<Block>{{"vibA", adjWVibA(v)}};
    if (kind == "exposure" && has(3)) return std::vector<Block>{{"expA", adjWExpA(v)}};
    if (kind == "photofilter" && has(3)) return std::vector<Block>{{"phfl", adjWPhfl(v)}};
    if (kind == "bw" && has(8)) return std::vector<Block>{{"blwh", adjWBlwh(v)}};
    if (kind == "colorbalance" && has(10)) return std::vector<Block>{{"blnc", adjWBlnc(v)}};
    return std::nullopt;
}

std::vector<std::pair<int, int>> PsdSaver::curvePoints(const std::vector<double>& curve) {
    // Rounds halves up and keeps the result in 0 to 255. The negated test also catches NaN, which
    // becomes 0.
    auto coordinate = [](double x) {
        if (!(x > 0)) return 0;
        if (x >= 255) return 255;
        return int(x + 0.5);
    };
    std::vector<std::pair<int, int>> points;
    // The list alternates input and output; a last number without a partner is ignored.
    for (size_t i = 0; i + 1 < curve.size(); i += 2) points.emplace_back(coordinate(curve[i]), coordinate(curve[i + 1]));
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Inputs must be distinct in the file. The stable sort kept equal inputs in their given order,
    // so the point listed first wins.
    points.erase(std::unique(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                 points.end());
    if (points.empty()) return {{0, 0}, {255, 255}};
    // A single point becomes a flat line at its output: (100, 40) gives (0, 40) and (255, 40).
    if (points.size() == 1) return {{0, points[0].second}, {255, points[0].second}};
    if (points.size() < 20) return points;
    std::vector<std::pair<int, int>> thinned;
    const double last = double(points.size() - 1);
    // Picks 19 evenly spaced points and keeps both ends: with 37 points the step is 2, so indices
    // 0, 2, 4 up to 36. The step is at least 19/18, so no index is taken twice.
    for (int i = 0; i < 19; ++i) thinned.push_back(points[size_t(std::nearbyint(i * last / 18))]);
    return thinned;
}

// An effect that is present but switched off is still written, with its own "enab" flag false, so
// its settings survive. The master switch is stored separately from those flags.
std::vector<uint8_t> PsdSaver::effectsBlock(const LayerEffects& effects) {
    PsdDescW root("null");
    root.unitFloat("Scl ", "#Prc", 100).boolItem("masterFXSwitch", effects.enabled);
    if (effects.dropShadow) root.object("DrSh", *fxWShadow("DrSh", *effects.dropShadow));
    if (effects.innerShadow) root.object("IrSh", *fxWShadow("IrSh", *effects.innerShadow));
    if (effects.outerGlow) root.object("OrGl", *fxWGlow("OrGl", *effects.outerGlow));
    if (effects.innerGlow) root.object("IrGl", *fxWGlow("IrGl", *effects.innerGlow));
    if (effects.colorOverlay) root.object("SoFi", *fxWOverlay(*effects.colorOverlay));
    if (effects.stroke) root.object("FrFX", *fxWStroke(*effects.stroke));
    PsdWriter w;
    w.u32(0);
    w.u32(16);
    root.write(w);
    return std::move(w.buf);
}

} // namespace vintor
