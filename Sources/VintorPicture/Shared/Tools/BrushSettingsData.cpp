/*
 * Presents a paint tool's brush as pages of editable rows and lets whole pages be switched off and
 * on. Each row carries a setter that writes to the brush through a pointer, so rows depend on the
 * model that built them. Whether a page is on is read from the brush's values; switching it off
 * stores a copy of the brush from which switching it on again restores that page. Texture and dual
 * brush become square grids of grain values, the latter also kept as a "size;count" text. The copy
 * made at construction lets restore() undo everything.
 */
#include "VintorPicture/Shared/Tools/BrushSettingsData.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vintor {

namespace {

// The current tool is taken if it paints, otherwise the window's brush tool, so the settings can
// open while some other tool is in use. Throws when neither exists.
std::shared_ptr<PaintTool> ownerOf(ToolHost& host) {
    if (Tool* current = host.currentTool())
        if (auto paint = toolAs<PaintTool>(current->shared_from_this())) return paint;
    auto brush = toolOf<PaintTool>(host, Tools::brush);
    if (!brush) throw std::logic_error("The window has no brush tool.");
    return brush;
}

// Drops a value that is not a finite number before it reaches the brush, so
// no NaN meets an integer conversion or a grain.
std::function<void(double)> finiteOnly(std::function<void(double)> set) {
    // A rejected value leaves the field as it was, since the inner setter is not called.
    return [set = std::move(set)](double v) {
        if (std::isfinite(v)) set(v);
    };
}

// A whole piece read as a finite decimal number.
std::optional<double> number(std::string_view text) {
    // from_chars takes no leading plus sign, so one is removed here. A second one makes the text
    // invalid: "+5" is 5, "++5" is nothing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end check refuses trailing characters such as "5px"; the finite check refuses "inf" and
    // "nan", which from_chars accepts.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The 64-bit linear congruential generator with Knuth's MMIX constants.
struct MarkRandom {
    // The fixed start makes each run of draws the same, so equal dual brush settings give equal
    // grains.
    uint64_t state = 7;
    double draw() {
        // Unsigned arithmetic wraps at 64 bits, which is the generator's modulus.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The upper 53 bits fill a double's precision exactly, and dividing by 2 to the 53rd gives
        // a value from 0 up to but not including 1.
        return double(state >> 11) / 9007199254740992.0;
    }
};

// Halves away from zero.
int64_t roundAway(double v) { return toInt(std::round(v)); }

} // namespace

// The titles stand in the same order as the page cases in items().
const std::vector<std::string>& BrushSettingsModel::sections() {
    static const std::vector<std::string> titles = {"Brush Tip Shape", "Shape Dynamics", "Scattering", "Texture",
                                                    "Dual Brush",      "Color Dynamics", "Transfer"};
    return titles;
}

BrushSettingsModel::BrushSettingsModel(ToolHost& host)
    : BrushSettingsModel(ownerOf(host), host.background(), PatternLibrary::all()) {}

// The brush and its copy are read through owner, so owner must be declared before them in the
// class. The copy is taken before the back colour is set, so restore() brings back the earlier
// back colour as well.
BrushSettingsModel::BrushSettingsModel(std::shared_ptr<PaintTool> tool, uint32_t backColour,
                                       std::vector<Fills::Pattern> list)
    : owner(std::move(tool)), b(owner->brush), before(owner->brush.clone()), patterns(std::move(list)) {
    b.backColour = backColour;
}

// Puts back the whole brush, but neither calls changed nor clears the kept pages.
void BrushSettingsModel::restore() { owner->brush = *before; }

// min and max describe the row to whoever shows it; the setter does not clamp to them. value is
// the reading at the time of the call and does not follow later changes.
BrushSettingItem BrushSettingsModel::slider(const char* id, const char* name, double min, double max,
                                            const char* unit, double value, std::function<void(double)> set) const {
    BrushSettingItem item;
    item.id = id;
    item.name = name;
    item.kind = BrushSettingItem::Kind::slider;
    item.min = min;
    item.max = max;
    item.unit = unit;
    item.value = value;
    item.set = finiteOnly(std::move(set));
    return item;
}

// The brush stores a fraction and the row shows a hundredfold: a hardness of 0.75 shows as 75, and
// setting 50 stores 0.5. min and max are in per cent.
BrushSettingItem BrushSettingsModel::percent(const char* id, const char* name, double BrushSettings::*field,
                                             double min, double max) {
    BrushSettings* brush = &b;
    return slider(id, name, min, max, "%", b.*field * 100, [brush, field](double v) { brush->*field = v / 100; });
}

BrushSettingItem BrushSettingsModel::check(const char* id, const char* name, bool BrushSettings::*field) {
    BrushSettings* brush = &b;
    BrushSettingItem item;
    item.id = id;
    item.name = name;
    item.kind = BrushSettingItem::Kind::check;
    item.value = b.*field ? 1 : 0;
    // A check travels as a number like every other row, and a half or more counts as on.
    item.set = finiteOnly([brush, field](double v) { brush->*field = v >= 0.5; });
    return item;
}

// Builds new rows from the present values at each call, so rows fetched earlier show old values
// after setOn() or restore().
std::vector<BrushSettingItem> BrushSettingsModel::items(int page) {
    BrushSettings* brush = &b;
    switch (page) {
    case tipShape:
        // The narrower limits match the ranges in BrushFields: 5 to 100 per cent is a roundness of
        // 0.05 to 1, and 1 to 300 per cent a spacing of 0.01 to 3.
        return {slider("tip.size", "Size", 1, 2000, " px", b.size, [brush](double v) { brush->size = v; }),
                percent("tip.hardness", "Hardness", &BrushSettings::hardness),
                slider("tip.angle", "Angle", -180, 180, "°", b.angle, [brush](double v) { brush->angle = v; }),
                percent("tip.roundness", "Roundness", &BrushSettings::roundness, 5, 100),
                percent("tip.spacing", "Spacing", &BrushSettings::spacing, 1, 300)};
    case shapeDynamics:
        return {percent("shape.sizeJitter", "Size Jitter", &BrushSettings::sizeJitter),
                percent("shape.minSize", "Minimum Diameter", &BrushSettings::minSize),
                percent("shape.angleJitter", "Angle Jitter", &BrushSettings::angleJitter),
                check("shape.pressureSize", "Pen pressure sets the size", &BrushSettings::pressureSize)};
    case scattering:
        return {percent("scatter.scatter", "Scatter", &BrushSettings::scatter),
                check("scatter.bothAxes", "Both Axes", &BrushSettings::scatterBothAxes),
                slider("scatter.count", "Count", 1, 16, "", double(b.scatterCount),
                       [brush](double v) { brush->scatterCount = toInt(v); })};
    case texture: {
        BrushSettingItem choice;
        choice.id = "texture.pattern";
        choice.name = "Pattern";
        choice.kind = BrushSettingItem::Kind::pattern;
        for (const Fills::Pattern& p : patterns) choice.names.push_back(p.name);
        const auto found = std::find(choice.names.begin(), choice.names.end(), b.textureName);
        // A texture name that is not in the list shows the first pattern as chosen; the brush
        // itself is left alone until the row is set.
        choice.value = found == choice.names.end() ? 0 : double(found - choice.names.begin());
        const std::vector<Fills::Pattern>* list = &patterns;
        choice.set = finiteOnly([brush, list](double v) {
            const int64_t index = toInt(v);
            // Guards the list access below, and refuses every index when there are no patterns.
            if (index < 0 || index >= int64_t(list->size())) return;
            const Fills::Pattern& p = (*list)[size_t(index)];
            brush->textureName = p.name;
            // Name and grain change together. Setting the grain also switches the page on, since
            // on() looks only at the grain.
            brush->grain = grainFrom(p.name, *p.pattern);
        });
        return {choice, percent("texture.scale", "Scale", &BrushSettings::grainScale, 10, 400),
                percent("texture.depth", "Depth", &BrushSettings::grainDepth)};
    }
    case dualBrush: {
        // The two rows share one pair, so a change of one keeps the other's latest value.
        auto pair = std::make_shared<std::pair<double, double>>(parseDual(b.dualSettings));
        // Grain and text are made from the same pair, so the sliders read back what was drawn.
        // Moving either slider while the page is off switches it on, as the grain is then set.
        auto remake = [brush, pair] {
            brush->dual = dualGrain(pair->first, pair->second);
            brush->dualSettings = dualText(pair->first, pair->second);
        };
        BrushSettingItem note;
        note.id = "dual.note";
        note.name = "The paint shows only through the second brush's marks.";
        note.kind = BrushSettingItem::Kind::note;
        // An empty function rather than none, so calling set on the note does nothing instead of
        // throwing.
        note.set = [](double) {};
        return {slider("dual.size", "Size", 1, 120, " px", pair->first,
                       [pair, remake](double v) {
                           pair->first = v;
                           remake();
                       }),
                slider("dual.count", "Count", 1, 100, "%", pair->second,
                       [pair, remake](double v) {
                           pair->second = v;
                           remake();
                       }),
                note};
    }
    case colourDynamics:
        return {percent("colour.foreBack", "Foreground/Background Jitter", &BrushSettings::foreBackJitter),
                percent("colour.hue", "Hue Jitter", &BrushSettings::hueJitter),
                percent("colour.saturation", "Saturation Jitter", &BrushSettings::saturationJitter),
                percent("colour.brightness", "Brightness Jitter", &BrushSettings::brightnessJitter)};
    case transfer:
        return {percent("transfer.opacity", "Opacity Jitter", &BrushSettings::opacityJitter)};
    default:
        return {};
    }
}

// Derived from the values alone, so a slider moved to zero can switch its page off. Minimum
// diameter, both axes and pen pressure do not count.
bool BrushSettingsModel::on(int page) const {
    switch (page) {
    case tipShape: return true;
    case shapeDynamics: return b.sizeJitter > 0 || b.angleJitter > 0;
    case scattering: return b.scatter > 0 || b.scatterCount > 1;
    case texture: return b.grain != nullptr;
    case dualBrush: return b.dual != nullptr;
    case colourDynamics: return b.colourDynamics();
    case transfer: return b.opacityJitter > 0;
    default: return false;
    }
}

void BrushSettingsModel::setOn(int page, bool turnOn) {
    if (!turnOn) {
        // Must come before the values are cleared. Switching off a page that is already off stores
        // its cleared values, which is why the way back checks that the copy holds something worth
        // restoring.
        kept[page] = b.clone();
        switch (page) {
        case shapeDynamics:
            b.sizeJitter = 0;
            b.angleJitter = 0;
            break;
        case scattering:
            b.scatter = 0;
            b.scatterCount = 1;
            break;
        case texture: b.grain = nullptr; break;
        // Only the grain goes; dualSettings stays, so the sliders keep their values while the page
        // is off.
        case dualBrush: b.dual = nullptr; break;
        case colourDynamics:
            b.foreBackJitter = 0;
            b.hueJitter = 0;
            b.saturationJitter = 0;
            b.brightnessJitter = 0;
            break;
        case transfer: b.opacityJitter = 0; break;
        default: break;
        }
        // setOn() reports its change here, while the row setters write without calling changed.
        if (changed) changed();
        return;
    }
    const auto found = kept.find(page);
    // Null when the page has not been switched off in this model.
    const BrushSettings* k = found == kept.end() ? nullptr : found->second.get();
    switch (page) {
    case shapeDynamics:
        // The copy is used only if it would make on() true; otherwise a default of 0.5 is set, so
        // the page does not stay off after being switched on.
        if (k && (k->sizeJitter > 0 || k->angleJitter > 0)) {
            b.sizeJitter = k->sizeJitter;
            b.angleJitter = k->angleJitter;
        } else {
            b.sizeJitter = 0.5;
            b.angleJitter = 0;
        }
        break;
    case scattering:
        if (k && (k->scatter > 0 || k->scatterCount > 1)) {
            b.scatter = k->scatter;
            b.scatterCount = k->scatterCount;
            // Both axes is restored with the rest although switching off does not clear it, so a
            // change made to it meanwhile is replaced.
            b.scatterBothAxes = k->scatterBothAxes;
        } else {
            b.scatter = 0.5;
            b.scatterCount = 1;
        }
        break;
    case texture:
        // The kept grain is shared again without being computed anew. With no kept grain and no
        // patterns, nothing is set and the page stays off.
        if (k && k->grain) {
            b.grain = k->grain;
        } else if (!patterns.empty()) {
            auto p = std::find_if(patterns.begin(), patterns.end(),
                                  [&](const Fills::Pattern& each) { return each.name == b.textureName; });
            // A name no longer in the list falls back to the first pattern; the list is known not
            // to be empty here.
            if (p == patterns.end()) p = patterns.begin();
            const std::string name = b.textureName.empty() ? patterns.front().name : b.textureName;
            b.grain = grainFrom(name, *p->pattern);
        }
        break;
    case dualBrush:
        b.dual = k && k->dual ? k->dual : dualGrain(20, 40);
        // The same pair parseDual() falls back to, so the sliders agree with the default grain.
        if (b.dualSettings.empty()) b.dualSettings = "20;40";
        break;
    case colourDynamics:
        if (k && k->colourDynamics()) {
            b.foreBackJitter = k->foreBackJitter;
            b.hueJitter = k->hueJitter;
            b.saturationJitter = k->saturationJitter;
            b.brightnessJitter = k->brightnessJitter;
        } else {
            b.foreBackJitter = 0.5;
            b.hueJitter = 0;
            b.saturationJitter = 0;
            b.brightnessJitter = 0;
        }
        break;
    case transfer: b.opacityJitter = k && k->opacityJitter > 0 ? k->opacityJitter : 0.5; break;
    default: break;
    }
    if (changed) changed();
}

// Texture and dual brush are offered only while the owner's stroke kind has a number below 2; the
// other pages do not depend on it.
bool BrushSettingsModel::offered(int page) const {
    if (page != texture && page != dualBrush) return true;
    return int(owner->strokeKind(false)) < 2;
}

std::shared_ptr<Bitmap32> BrushSettingsModel::previewStroke(const BrushSettings& brush, uint32_t colour) {
    // Works on a copy, so capping the size and turning smoothing off for the small picture leave
    // the caller's brush as it was.
    BrushSettings c = brush;
    c.size = std::min(c.size, previewMaxSize);
    c.smoothing = 0;
    auto plane = std::make_shared<Tiles>(0u);
    Stroke stroke(plane, c, StrokeKind::paint, colour, nullptr, false);
    stroke.to(20, 40, 0.4);
    // Draws one full wave in 80 steps: x runs from 20 to 300, y swings from 40 to 56, back and
    // down to 24. The third value rises from 0.4 to 1 at the middle and falls again, so the effect
    // of pressure shows.
    for (int i = 1; i <= 80; ++i) {
        const double t = double(i) / 80 * std::numbers::pi;
        stroke.to(20 + 3.5 * i, 40 + 16 * std::sin(2 * t), 0.4 + 0.6 * std::sin(t));
    }
    std::shared_ptr<Bitmap32> result = plane->readRect(RectI{0, 0, previewWidth, previewHeight});
    // Lays the stroke over opaque white, so the result has no transparent pixels.
    for (int64_t i = 0; i < result->count(); ++i) result->px[i] = Px::over(0xFFFFFFFFu, result->px[i], 255);
    return result;
}

// Samples the picture to a fixed 128 x 128 grid by taking the nearest earlier pixel, without
// averaging. An empty bitmap gives a grid of zeros.
BrushGrainPtr BrushSettingsModel::grainFrom(const std::string& name, const Bitmap32& bitmap) {
    constexpr int64_t n = 128;
    std::vector<float> values(size_t(n * n), 0.0f);
    if (bitmap.w > 0 && bitmap.h > 0)
        for (int64_t i = 0; i < n; ++i) {
            // The product is formed before the division and stays below the height: with 32 rows,
            // i = 5 reads row 1 and i = 127 reads row 31.
            const int64_t y = int64_t(bitmap.h) * i / n;
            for (int64_t j = 0; j < n; ++j) {
                const int64_t x = int64_t(bitmap.w) * j / n;
                values[size_t(i * n + j)] = float(Px::lum(bitmap(x, y))) / 255.0f;
            }
        }
    return std::make_shared<const BrushGrain>(name, n, std::move(values));
}

BrushGrainPtr BrushSettingsModel::dualGrain(double size, double count) {
    constexpr int64_t n = 256;
    std::vector<float> cells(size_t(n * n), 0.0f);
    // NaN fails every comparison below, so it is taken as the smallest mark.
    const double r = !(size > 1) ? 0.5 : size > 120 ? 60 : size / 2;
    // The count is a percentage kept within 1 to 100; NaN is taken as 1.
    const double c = !(count > 1) ? 1 : std::min(count, 100.0);
    // The grid's 65536 cells divided by one mark's area, times the percentage, with 1.4 times as
    // many marks on top. Size 20 and count 40 give a radius of 10 and about 116.8 marks.
    const double wanted = 65536 / (std::numbers::pi * r * r) * c / 100 * 1.4;
    // Keeps at least one mark for large sizes and bounds the work for small ones: size 1 at 100
    // per cent would ask for more than 116000.
    const int64_t marks = toInt(std::clamp(wanted, 1.0, 20000.0));
    MarkRandom random;
    for (int64_t m = 0; m < marks; ++m) {
        const double x = random.draw() * 256;
        const double y = random.draw() * 256;
        // The box reaches one cell beyond the mark and may leave the grid: y = 2 with a radius of
        // 10 starts at row -9, which wraps to 247.
        const int64_t row0 = toInt(y - r - 1), row1 = toInt(y + r + 1);
        const int64_t col0 = toInt(x - r - 1), col1 = toInt(x + r + 1);
        for (int64_t row = row0; row <= row1; ++row)
            for (int64_t col = col0; col <= col1; ++col) {
                const double dx = double(col) + 0.5 - x, dy = double(row) + 0.5 - y;
                // Distance from the mark's centre to the cell's centre, in radii, so 1 is the rim.
                const double d = std::sqrt(dx * dx + dy * dy) / r;
                if (!(d < 1)) continue;
                // Full strength up to 0.6 of the radius, then a straight fall to zero at the rim:
                // a distance of 0.8 gives 0.5.
                const float v = float(std::min((1 - d) * 2.5, 1.0));
                // The grid wraps: a mark over an edge goes on at the other side.
                float& cell = cells[size_t(((row % n + n) % n) * n + (col % n + n) % n)];
                // Overlapping marks keep the stronger value instead of adding up, so cells stay
                // within 0 to 1 and the order of the marks does not matter.
                cell = std::max(cell, v);
            }
    }
    // Only the name uses this value; a size that is not finite would not convert to a whole number
    // and reads as 0.
    const double shown = std::isfinite(size) ? size : 0;
    return std::make_shared<const BrushGrain>("Dual " + decimal(roundAway(shown)) + " px", n,
                                              std::move(cells));
}

std::pair<double, double> BrushSettingsModel::parseDual(const std::string& text) {
    std::vector<std::string_view> pieces;
    std::string_view rest(text);
    while (true) {
        const size_t cut = rest.find(';');
        const std::string_view piece = rest.substr(0, cut);
        // Empty pieces are dropped, so a stray semicolon at either end does no harm: ";30;50;"
        // still has two pieces.
        if (!piece.empty()) pieces.push_back(piece);
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    // Any other number of pieces gives the default pair as a whole, while an unreadable piece
    // below replaces only itself: "30" gives 20 and 40, "30;x" gives 30 and 40. Values are not
    // limited here; dualGrain() does that.
    if (pieces.size() != 2) return {20, 40};
    return {number(pieces[0]).value_or(20), number(pieces[1]).value_or(40)};
}

// Writes the form parseDual() splits, size first.
std::string BrushSettingsModel::dualText(double size, double count) {
    return shortestDecimal(size) + ";" + shortestDecimal(count);
}

} // namespace vintor
