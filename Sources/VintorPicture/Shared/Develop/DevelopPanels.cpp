/*
 * Describes the develop controls as data and moves develop settings between their stored JSON,
 * their keys and their displayed words. build makes the panel table once, and sliders indexes its
 * slider rows by id, which round uses for range and precision. Single values go by the names in
 * DevelopSettings::fields, from which keys, paths and the ids of most rows are taken, while the
 * three colour band arrays are stored separately under bandKeys. json and settings are the two
 * directions of storage, and lines writes the whole layout out as text. The tables are
 * function-local statics, built on first use and constant afterwards.
 */
#include "VintorPicture/Shared/Develop/DevelopPanels.hpp"

#include "VintorEngine/Develop/Estimates.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vintor::DevelopPanels {

namespace {

DevelopRow slider(const std::string& id, const std::string& title, double min, double max, int decimals,
                  std::vector<uint32_t> bar = {}) {
    return {id, title, DevelopRow::Kind::slider, min, max, decimals, std::move(bar)};
}
DevelopRow other(DevelopRow::Kind kind, const std::string& id, const std::string& title = {}) {
    return {id, title, kind, 0, 0, 0, {}};
}
// Separators all share the id "line". That does no harm in sliders, which takes up rows of the
// slider kind alone.
DevelopRow separator() { return other(DevelopRow::Kind::line, "line"); }
DevelopRow percent(const std::string& id, const std::string& title) { return slider(id, title, -100, 100, 0); }

// A row of one single value, known by the value's stored name.
std::string nameOf(double DevelopSettings::*value) {
    for (const DevelopSettings::Field& field : DevelopSettings::fields())
        if (field.value == value) return field.name;
    throw std::logic_error("a develop row of no stored value");
}
DevelopRow slider(double DevelopSettings::*value, const std::string& title, double min, double max, int decimals,
                  std::vector<uint32_t> bar = {}) {
    return slider(nameOf(value), title, min, max, decimals, std::move(bar));
}
DevelopRow percent(double DevelopSettings::*value, const std::string& title) {
    return percent(nameOf(value), title);
}

// The order of panels and of rows within them is the order lines reports. A slider's range and
// decimals given here are also what round enforces, so changing them changes which values it lets
// through.
std::vector<DevelopPanel> build() {
    std::vector<DevelopPanel> out;
    // Basic alone has buttons and does not fold, so its heading in lines reads "heading Basic:
    // Auto, Default".
    out.push_back({"Basic",
                   "",
                   false,
                   {{"auto", "Auto",
                     "Set the tones for this picture (Exposure, Contrast, Highlights, Shadows, Whites, Blacks)"},
                    {"default", "Default", "Every setting back to how the picture was"}},
                   {other(DevelopRow::Kind::whiteBalance, "wb", "White balance"),
                    slider(&DevelopSettings::temperature, "Temperature", -100, 100, 0, {0xFF4D8DF0, 0xFFF0C840}),
                    slider(&DevelopSettings::tint, "Tint", -100, 100, 0, {0xFF46C26B, 0xFFD94DC8}), separator(),
                    slider(&DevelopSettings::exposure, "Exposure", -5, 5, 2), percent(&DevelopSettings::contrast, "Contrast"),
                    percent(&DevelopSettings::highlights, "Highlights"), percent(&DevelopSettings::shadows, "Shadows"), percent(&DevelopSettings::whites, "Whites"),
                    percent(&DevelopSettings::blacks, "Blacks"), separator(), percent(&DevelopSettings::texture, "Texture"),
                    percent(&DevelopSettings::clarity, "Clarity"), percent(&DevelopSettings::dehaze, "Dehaze"), separator(),
                    percent(&DevelopSettings::vibrance, "Vibrance"), percent(&DevelopSettings::saturation, "Saturation")}});
    // The four sliders set the same values that curvePoints reads to draw the curve.
    out.push_back({"Tone Curve",
                   "Lift or lower the highlights, lights, darks and shadows separately",
                   true,
                   {},
                   {other(DevelopRow::Kind::curve, "curve"), percent(&DevelopSettings::curveHighlights, "Highlights"),
                    percent(&DevelopSettings::curveLights, "Lights"), percent(&DevelopSettings::curveDarks, "Darks"),
                    percent(&DevelopSettings::curveShadows, "Shadows")}});
    out.push_back({"Detail",
                   "Sharpening and noise reduction",
                   true,
                   {},
                   {slider(&DevelopSettings::sharpening, "Sharpening", 0, 150, 0), slider(&DevelopSettings::sharpenRadius, "Radius", 0.5, 3, 1),
                    slider(&DevelopSettings::sharpenDetail, "Detail", 0, 100, 0), slider(&DevelopSettings::sharpenMasking, "Masking", 0, 100, 0),
                    separator(), slider(&DevelopSettings::noiseLuminance, "Noise reduction", 0, 100, 0),
                    slider(&DevelopSettings::noiseColor, "Color noise", 0, 100, 0),
                    other(DevelopRow::Kind::note, "note.detail",
                          "Zoom to 100% or more to judge sharpening and noise reduction.")}});
    DevelopPanel mixer{"Color Mixer",
                       "Change the hue, saturation and brightness of each colour separately",
                       true,
                       {},
                       {other(DevelopRow::Kind::mixChoice, "mix")}};
    // These ids are made from the band number, "Mix0" onwards, and not through nameOf, because a
    // band is an element of an array and not a single stored value. The id does not say whether
    // hue, saturation or brightness is meant.
    for (size_t band = 0; band < DevelopSettings::mixColours.size(); ++band)
        mixer.rows.push_back(percent("Mix" + std::to_string(band), DevelopSettings::mixColours[band]));
    out.push_back(std::move(mixer));
    return out;
}

// Half away from zero, as the sliders and their words round.
double roundTo(double value, int decimals) {
    // With one decimal, 1.25 becomes 12.5, rounds to 13 and comes back as 1.3; -1.25 becomes -1.3.
    const double unit = std::pow(10.0, decimals);
    return std::round(value * unit) / unit;
}

// A JSON value read as a setting: finite numbers, and booleans as 0 or 1.
std::optional<double> numberOf(const JSON& value) {
    switch (value.kind()) {
    case JSON::Kind::boolean:
        return value.boolValue() ? 1.0 : 0.0;
    case JSON::Kind::integer:
        return double(value.intValue());
    case JSON::Kind::real:
        // An infinity or NaN would reach every pixel of the render; the default stays.
        if (!std::isfinite(value.doubleValue())) return std::nullopt;
        return value.doubleValue();
    default:
        return std::nullopt;
    }
}

// The result points into pairs, so it is good only as long as that object lives and is not
// changed. Null means the key is absent.
const JSON* member(const JSON::Object& pairs, const std::string& key) {
    const JSON* found = nullptr;
    for (const JSON::Member& pair : pairs)
        if (pair.first == key) found = &pair.second; // the last of repeats, as a dictionary keeps
    return found;
}

// The band arrays with the stored key each is kept under.
const std::array<std::pair<const char*, DevelopSettings::Bands DevelopSettings::*>, 3> bandKeys = {
    {{"Hue", &DevelopSettings::hue}, {"Sat", &DevelopSettings::sat}, {"Lum", &DevelopSettings::lum}}};

} // namespace

const std::vector<DevelopPanel>& panels() {
    static const std::vector<DevelopPanel> table = build();
    return table;
}

const std::map<std::string, DevelopRow>& sliders() {
    static const std::map<std::string, DevelopRow> table = [] {
        std::map<std::string, DevelopRow> out;
        for (const DevelopPanel& panel : panels())
            for (const DevelopRow& row : panel.rows)
                if (row.kind == DevelopRow::Kind::slider) out.emplace(row.id, row);
        return out;
    }();
    return table;
}

// Keeps the order of fields, which is also the order json writes the single values in; paths holds
// the same names sorted.
const std::vector<std::string>& keys() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> names;
        for (const DevelopSettings::Field& field : DevelopSettings::fields()) names.emplace_back(field.name);
        return names;
    }();
    return list;
}

const std::map<std::string, double DevelopSettings::*>& paths() {
    static const std::map<std::string, double DevelopSettings::*> table = [] {
        std::map<std::string, double DevelopSettings::*> out;
        for (const DevelopSettings::Field& field : DevelopSettings::fields()) out.emplace(field.name, field.value);
        return out;
    }();
    return table;
}

// An unknown key reads as 0, which a caller cannot tell from a stored 0. Band values are not
// reached by "Hue", "Sat" or "Lum" here unless fields lists such a name.
double get(const DevelopSettings& s, const std::string& key) {
    const auto found = paths().find(key);
    return found == paths().end() ? 0 : s.*(found->second);
}

double round(const std::string& id, double value) {
    const auto found = sliders().find(id);
    if (found == sliders().end()) return value;
    const DevelopRow& row = found->second;
    // Rounds first and clamps last, so rounding cannot carry a value out of range. On the Radius
    // row, 0.5 to 3 with one decimal, 3.27 becomes 3.3 and then 3. An id that is no slider passes
    // its value through unchanged above.
    return std::clamp(roundTo(value, row.decimals), row.min, row.max);
}

std::string say(double value, int decimals) {
    // The largest double has 309 digits before the point in fixed form, so there is room for it
    // with a sign and a moderate number of decimals. Should the text still not fit, to_chars
    // reports an error and "0" is returned.
    char text[400];
    // Whole numbers are rounded beforehand, because to_chars settles an exact tie towards the even
    // digit: 2.5 would be written as 2, where the sliders round to 3.
    const double shown = decimals <= 0 ? std::round(value) : value;
    // to_chars, not printf: the C locale may write a comma.
    const auto written = std::to_chars(text, text + sizeof text, shown, std::chars_format::fixed,
                                       decimals <= 0 ? 0 : decimals);
    if (written.ec != std::errc()) return "0";
    std::string out(text, written.ptr);
    if (out == "-0") out = "0";
    // Trims trailing zeros only behind a point, and stops once the point itself is gone. So 2.50
    // becomes 2.5, and 100.00 becomes 100 and not 1; a plain 100 is left alone.
    if (out.find('.') != std::string::npos)
        while (!out.empty() && (out.back() == '0' || out.back() == '.')) {
            const bool point = out.back() == '.';
            out.pop_back();
            if (point) break;
        }
    return out;
}

std::vector<QPointF> curvePoints(const DevelopSettings& s) {
    std::vector<QPointF> out;
    out.reserve(65);
    const float shadows = float(s.curveShadows / 100), darks = float(s.curveDarks / 100);
    const float lights = float(s.curveLights / 100), highlights = float(s.curveHighlights / 100);
    // Both ends are included, so 64 steps give 65 points, with x at 0.5 for i = 32. Each y is x
    // plus the shift, held within 0 to 1 so that strong settings cannot push the curve out of its
    // square.
    for (int i = 0; i <= 64; ++i) {
        const float x = float(i) / 64.0f;
        const float y = std::clamp(x + Develop::curveShift(x, shadows, darks, lights, highlights), 0.0f, 1.0f);
        out.emplace_back(double(x), double(y));
    }
    return out;
}

// Writes every value, including those still at their defaults. settings looks them up by the same
// keys, so a key changed in one place only would be silently ignored on reading.
JSON json(const DevelopSettings& s) {
    JSON::Object pairs;
    for (const std::string& key : keys()) pairs.emplace_back(key, JSON::real(get(s, key)));
    for (const auto& [key, bands] : bandKeys) {
        JSON::Array elements;
        for (double v : s.*bands) elements.push_back(JSON::real(v));
        pairs.emplace_back(key, JSON::array(std::move(elements)));
    }
    return JSON::object(std::move(pairs));
}

// Starts from the defaults and overwrites only what can be read, so the result is never null and a
// missing or unreadable entry costs just that entry. Numbers are taken as stored: the slider
// ranges are not applied here.
std::shared_ptr<DevelopSettings> settings(const JSON* json) {
    auto out = std::make_shared<DevelopSettings>();
    if (!json || json->kind() != JSON::Kind::object) return out;
    const JSON::Object& pairs = json->pairs();
    for (const std::string& key : keys()) {
        const JSON* value = member(pairs, key);
        if (!value) continue;
        // at cannot miss, since keys and paths are both filled from fields.
        if (const auto number = numberOf(*value)) (*out).*(paths().at(key)) = *number;
    }
    for (const auto& [key, bands] : bandKeys) {
        const JSON* value = member(pairs, key);
        if (!value || value->kind() != JSON::Kind::array) continue;
        std::vector<double> numbers;
        for (const JSON& element : value->elements())
            if (const auto number = numberOf(element)) numbers.push_back(*number);
        // A band array is taken whole or not at all: eight elements of which one is a string leave
        // seven numbers, and the defaults stay. The count must be checked before the copy, which
        // does no bounds check of its own.
        if (numbers.size() != 8) continue;
        std::copy(numbers.begin(), numbers.end(), ((*out).*bands).begin());
    }
    return out;
}

std::string line(const DevelopRow& row) {
    switch (row.kind) {
    case DevelopRow::Kind::slider:
        // The limits go through say, so Exposure reads "slider Exposure -5...5" despite its two
        // decimals, and Temperature ends in " bar" because it has bar colours.
        return "slider " + row.title + " " + say(row.min, row.decimals) + "..." + say(row.max, row.decimals) +
               (row.bar.empty() ? "" : " bar");
    case DevelopRow::Kind::whiteBalance: {
        std::string out = "white balance " + row.title + ": ";
        for (size_t i = 0; i < whiteBalanceNames.size(); ++i)
            out += (i ? " / " : "") + std::string(whiteBalanceNames[i]);
        return out;
    }
    case DevelopRow::Kind::line:
        return "line";
    case DevelopRow::Kind::curve:
        return "curve";
    case DevelopRow::Kind::mixChoice: {
        std::string out = "choice ";
        for (size_t i = 0; i < mixNames.size(); ++i) out += (i ? " / " : "") + std::string(mixNames[i]);
        return out;
    }
    case DevelopRow::Kind::note:
        return "note " + row.title;
    }
    return {};
}

// The histogram line and the closing note belong to no panel and are added by hand; everything
// between comes from panels, so a new row appears here without further work. A folding panel's
// heading reads like "heading Detail (folded)".
std::vector<std::string> lines() {
    std::vector<std::string> out = {"histogram"};
    for (const DevelopPanel& panel : panels()) {
        std::string heading = "heading " + panel.name + (panel.folds ? " (folded)" : "");
        if (!panel.buttons.empty()) {
            heading += ": ";
            for (size_t i = 0; i < panel.buttons.size(); ++i) heading += (i ? ", " : "") + panel.buttons[i].title;
        }
        out.push_back(std::move(heading));
        for (const DevelopRow& row : panel.rows) out.push_back(line(row));
    }
    out.push_back("note Double-click a slider to set it back. Drag the picture to look round it, scroll or pinch to "
                  "zoom; P shows the picture before, Q steps through before and after.");
    return out;
}

} // namespace vintor::DevelopPanels
