/*
 * Converts the text, shape and layer-effect settings of a document to JSON objects and back. On
 * the way out record() passes a RecordWriter through fields(), and the overload matching each
 * field's type appends one member. On the way in a Reader makes the same visits over a
 * default-built spec and overwrites a field only where the JSON holds a usable value. Text and
 * shape specs are then forced into their working ranges, while effects are walked by eachEffect()
 * and come into being only where their member is an object. Members kept from an earlier load are
 * merged back in when effects are written.
 */
#include "VintorEngine/Files/Native/VintorFile.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>

// The text, shape and effects sub-records of "document.json". Each record's
// keys are listed once, in writing order, by a fields() function; the same list
// drives the writer and the reader, so the two cannot drift apart. Readers never
// fail: a key that is absent or of the wrong kind leaves the default.

namespace vintor::VintorFile {

// A const at namespace scope is normally private to its file; the extern declarations in the
// included header are what let other files link to these lists.
const std::vector<std::string_view> rootKeys = {
    "format", "app",        "width",  "height", "dpi",   "active",   "guides",    "path",
    "paths",  "activePath", "layers", "meta",   "smart", "channels", "animation",
};

const std::vector<std::string_view> layerKeys = {
    "type",     "id",          "name",      "visible", "opacity", "blend", "clip",  "lockAlpha", "lockPixels",
    "lockMove", "maskEnabled", "reference", "fill",    "blendIf", "link",  "frame", "mask",      "effects",
};

// Holds the same 32 keys, in the same order, as the TextSpec branch of fields(). The compiler does
// not compare the two, so a key added or renamed there has to be changed here as well.
const std::vector<std::string_view> textKeys = {
    "Text",          "Font",     "Size",    "Color",      "Bold",         "Italic",      "Underline",   "Strike",
    "Align",         "X",        "Y",       "Leading",    "Tracking",     "BoxWidth",    "Angle",       "Mirror",
    "BaselineShift", "Caps",     "Kerning", "IndentLeft", "IndentRight",  "IndentFirst", "SpaceBefore", "SpaceAfter",
    "Warp",          "WarpBend", "WarpH",   "WarpV",      "WarpVertical", "OnPath",      "PathStart",   "Vertical",
};

// Holds the same 16 keys as the ShapeSpec branch of fields(). The order in which a shape is
// written comes from that branch, where Mirror precedes PathData, and not from this list.
const std::vector<std::string_view> shapeKeys = {
    "Kind",    "X",         "Y",    "W",      "H",           "Radius", "Sides",    "Inset",
    "HasFill", "HasStroke", "Fill", "Stroke", "StrokeWidth", "Angle",  "PathData", "Mirror",
};

const std::vector<std::string_view> adjustKeys = {"kind", "v", "curves", "lut"};

// Must name the same effects as eachEffect(). effectsJSON() builds its skip list from these names,
// so an effect added only there would not be held back when kept members are merged.
const std::vector<std::string_view> effectNames = {
    "DropShadow",   "InnerShadow", "OuterGlow", "InnerGlow",       "Stroke",
    "ColorOverlay", "Bevel",       "Satin",     "GradientOverlay", "PatternOverlay",
};

namespace {

// Limits of the path a text runs along.
constexpr size_t maxPathNumbers = 200'000;
// Bounds both the coordinates of a text's path and PathStart, in either direction; it is ten times
// coordinateLimit, which holds for the text's own position.
constexpr double pathLimit = 3'000'000;

// Field lists

// Calls visit(key, field) for every key of the record in writing order. The
// field's type says how it is stored: uint32_t is a colour, int64_t an integer,
// double a number.
template <class Spec, class Visit>
void fields(Spec& s, Visit&& visit) {
    using T = std::remove_const_t<Spec>;
    // T has const removed because the writer passes a const spec and the reader a mutable one;
    // both must land in the same branch.
    if constexpr (std::is_same_v<T, TextSpec>) {
        // The quoted keys are the stored format, while the member names are free to change. With a
        // key renamed, the value in files already saved is no longer found and the default stays.
        visit("Text", s.text);
        visit("Font", s.font);
        visit("Size", s.size);
        visit("Color", s.color);
        visit("Bold", s.bold);
        visit("Italic", s.italic);
        visit("Underline", s.underline);
        visit("Strike", s.strike);
        visit("Align", s.align);
        visit("X", s.x);
        visit("Y", s.y);
        visit("Leading", s.leading);
        visit("Tracking", s.tracking);
        visit("BoxWidth", s.boxWidth);
        visit("Angle", s.angle);
        visit("Mirror", s.mirror);
        visit("BaselineShift", s.baselineShift);
        visit("Caps", s.caps);
        visit("Kerning", s.kerning);
        visit("IndentLeft", s.indentLeft);
        visit("IndentRight", s.indentRight);
        visit("IndentFirst", s.indentFirst);
        visit("SpaceBefore", s.spaceBefore);
        visit("SpaceAfter", s.spaceAfter);
        visit("Warp", s.warp);
        visit("WarpBend", s.warpBend);
        visit("WarpH", s.warpH);
        visit("WarpV", s.warpV);
        visit("WarpVertical", s.warpVertical);
        visit("OnPath", s.onPath);
        visit("PathStart", s.pathStart);
        visit("Vertical", s.vertical);
    } else if constexpr (std::is_same_v<T, ShapeSpec>) {
        visit("Kind", s.kind);
        visit("X", s.x);
        visit("Y", s.y);
        visit("W", s.w);
        visit("H", s.h);
        visit("Radius", s.radius);
        visit("Sides", s.sides);
        visit("Inset", s.inset);
        visit("HasFill", s.hasFill);
        visit("HasStroke", s.hasStroke);
        visit("Fill", s.fill);
        visit("Stroke", s.stroke);
        visit("StrokeWidth", s.strokeWidth);
        visit("Angle", s.angle);
        visit("Mirror", s.mirror);
        visit("PathData", s.pathData);
    } else if constexpr (std::is_same_v<T, ShadowFx>) {
        visit("On", s.on);
        visit("Color", s.color);
        visit("Opacity", s.opacity);
        visit("Angle", s.angle);
        visit("Distance", s.distance);
        visit("Size", s.size);
        visit("Spread", s.spread);
        visit("Blend", s.blend);
        visit("KnockOut", s.knockOut);
    } else if constexpr (std::is_same_v<T, GlowFx>) {
        visit("On", s.on);
        visit("Color", s.color);
        visit("Opacity", s.opacity);
        visit("Size", s.size);
        visit("Spread", s.spread);
        visit("Blend", s.blend);
        visit("Range", s.range);
    } else if constexpr (std::is_same_v<T, StrokeFx>) {
        visit("On", s.on);
        visit("Color", s.color);
        visit("Opacity", s.opacity);
        visit("Size", s.size);
        visit("Position", s.position);
        visit("Blend", s.blend);
    } else if constexpr (std::is_same_v<T, OverlayFx>) {
        visit("On", s.on);
        visit("Color", s.color);
        visit("Opacity", s.opacity);
        visit("Blend", s.blend);
    } else if constexpr (std::is_same_v<T, BevelFx>) {
        visit("On", s.on);
        visit("Size", s.size);
        visit("Depth", s.depth);
        visit("Soften", s.soften);
        visit("Angle", s.angle);
        visit("Altitude", s.altitude);
        visit("Up", s.up);
        visit("Emboss", s.emboss);
        visit("HighlightColor", s.highlightColor);
        visit("ShadowColor", s.shadowColor);
        visit("HighlightOpacity", s.highlightOpacity);
        visit("ShadowOpacity", s.shadowOpacity);
        visit("HighlightMode", s.highlightMode);
        visit("ShadowMode", s.shadowMode);
    } else if constexpr (std::is_same_v<T, SatinFx>) {
        visit("On", s.on);
        visit("Color", s.color);
        visit("Opacity", s.opacity);
        visit("Angle", s.angle);
        visit("Distance", s.distance);
        visit("Size", s.size);
        visit("Invert", s.invert);
        visit("Blend", s.blend);
    } else if constexpr (std::is_same_v<T, GradientFx>) {
        visit("On", s.on);
        // Positions and colours are two separate arrays, each read on its own, so one can be
        // replaced from the file while the other keeps its default.
        visit("At", s.at);
        visit("Colors", s.colors);
        visit("Opacity", s.opacity);
        visit("Angle", s.angle);
        visit("Scale", s.scale);
        visit("Style", s.style);
        visit("Reverse", s.reverse);
        visit("Blend", s.blend);
    } else {
        // Makes a spec type without a branch of its own a compile error, instead of letting it
        // fall into the pattern fields.
        static_assert(std::is_same_v<T, PatternFx>);
        visit("On", s.on);
        visit("Pattern", s.pattern);
        visit("Opacity", s.opacity);
        visit("Scale", s.scale);
        visit("Blend", s.blend);
    }
}

// Calls visit(name, effect pointer) for the ten effects in writing order.
template <class Effects, class Visit>
void eachEffect(Effects& e, Visit&& visit) {
    // Each member points to a different effect type, so visit has to be a generic callable.
    // Effects may be const, as when writing, or mutable, as when reading, where the visitor fills
    // the pointers in.
    visit("DropShadow", e.dropShadow);
    visit("InnerShadow", e.innerShadow);
    visit("OuterGlow", e.outerGlow);
    visit("InnerGlow", e.innerGlow);
    visit("Stroke", e.stroke);
    visit("ColorOverlay", e.colorOverlay);
    visit("Bevel", e.bevel);
    visit("Satin", e.satin);
    visit("GradientOverlay", e.gradientOverlay);
    visit("PatternOverlay", e.patternOverlay);
}

// Writing

struct RecordWriter {
    // A reference, so the temporary writer made in record() appends straight to that function's
    // object.
    JSON::Object& out;

    // The field's declared type alone picks the overload and thereby the JSON kind. A plain int
    // field would convert equally well to several of them and not compile, so integers are
    // declared int64_t and colours uint32_t.
    void operator()(const char* key, const std::string& v) { out.emplace_back(key, JSON::string(v)); }
    void operator()(const char* key, bool v) { out.emplace_back(key, JSON::boolean(v)); }
    void operator()(const char* key, uint32_t v) { out.emplace_back(key, JSON::integer(v)); }
    void operator()(const char* key, int64_t v) { out.emplace_back(key, JSON::integer(v)); }
    void operator()(const char* key, double v) { out.emplace_back(key, JSON::real(v)); }
    // Modes and shape kinds are stored by name, so the file does not depend on the numeric order
    // of the enums. The reader still accepts numbers too.
    void operator()(const char* key, BlendMode v) { out.emplace_back(key, JSON::string(std::string(fileName(v)))); }
    void operator()(const char* key, ShapeKind v) { out.emplace_back(key, JSON::string(std::string(rawValue(v)))); }
    // An empty list is written as an empty array, not left out, so that it reads back as empty
    // instead of as the default.
    void operator()(const char* key, const std::vector<double>& v) {
        JSON::Array a;
        a.reserve(v.size());
        for (double d : v) a.push_back(JSON::real(d));
        out.emplace_back(key, JSON::array(std::move(a)));
    }
    void operator()(const char* key, const std::vector<uint32_t>& v) {
        JSON::Array a;
        a.reserve(v.size());
        for (uint32_t c : v) a.push_back(JSON::integer(c));
        out.emplace_back(key, JSON::array(std::move(a)));
    }
    // Optional keys are written only when present.
    template <class T>
    void operator()(const char* key, const std::optional<T>& v) {
        // Calls the overload for the contained type. With the key left out, the reader does not
        // touch the field, so an unset value stays unset as long as the spec's default is unset.
        if (v) (*this)(key, *v);
    }
};

template <class Spec>
JSON record(const Spec& spec) {
    // Members are appended without a check for duplicates; the object has distinct keys because
    // each branch of fields() visits a key once.
    JSON::Object out;
    fields(spec, RecordWriter{out});
    return JSON::object(std::move(out));
}

// Reading

struct Reader {
    // Borrowed, not copied: the record must outlive the reader, which here lives only for one
    // fields() call.
    const JSON& record;

    const JSON* at(std::string_view key) const { return JRead::field(&record, key); }

    void operator()(std::string_view key, std::string& v) const {
        if (auto s = JRead::string(at(key))) v = std::move(*s);
    }
    void operator()(std::string_view key, bool& v) const {
        if (auto b = JRead::boolean(at(key))) v = *b;
    }
    // Colours outside 32 bits are unusable, not wrapped.
    void operator()(std::string_view key, uint32_t& v) const {
        if (auto c = JRead::uint32(at(key))) v = *c;
    }
    void operator()(std::string_view key, int64_t& v) const {
        if (auto i = JRead::integer(at(key))) v = *i;
    }
    void operator()(std::string_view key, double& v) const {
        if (auto d = JRead::real(at(key))) v = *d;
    }
    // The field's present value serves as the fallback, so an unknown mode keeps the default of
    // that particular effect.
    void operator()(std::string_view key, BlendMode& v) const { v = mode(at(key), v); }
    void operator()(std::string_view key, ShapeKind& v) const {
        const JSON* value = at(key);
        if (auto name = JRead::string(value)) {
            // Kind names are ASCII, so only ASCII letters fold.
            for (ShapeKind k : shapeKindAllCases)
                if (asciiEqualIgnoringCase(*name, rawValue(k))) {
                    v = k;
                    return;
                }
        }
        // A number is an index into shapeKindAllCases, 0 being its first entry. Reordering that
        // list would change the shape such files open with; a number outside it leaves the
        // default.
        if (auto number = JRead::integer(value); number && *number >= 0 && *number < int64_t(shapeKindAllCases.size()))
            v = shapeKindAllCases[size_t(*number)];
    }
    // The stop positions: usable numbers in order, even none.
    void operator()(std::string_view key, std::vector<double>& v) const {
        if (auto list = JRead::doubles(at(key))) v = std::move(*list);
    }
    // The stop colours: usable colours in order, even none.
    void operator()(std::string_view key, std::vector<uint32_t>& v) const {
        const JSON::Array* elements = JRead::array(at(key));
        if (!elements) return;
        // Cleared only once an array is known to be there, so the default colours go even if no
        // element is usable. Unusable elements are skipped, not replaced: 10, "x", 20 gives 10,
        // 20.
        v.clear();
        for (const JSON& element : *elements)
            if (auto c = JRead::uint32(&element)) v.push_back(*c);
    }
    void operator()(std::string_view key, std::optional<std::string>& v) const {
        if (auto s = JRead::string(at(key))) v = std::move(*s);
    }
    // A text's path: unusable elements count as 0 so that the pairs stay in
    // step; fewer than two points is no path.
    void operator()(std::string_view key, std::optional<std::vector<double>>& v) const {
        const JSON::Array* elements = JRead::array(at(key));
        if (!elements) return;
        // Inside this unnamed namespace the name finds the 200,000 above, which hides the
        // 20,000,000 of the same name in the header. The cap equals 100,000 points.
        size_t count = std::min(elements->size(), maxPathNumbers);
        if (count < 4) return;
        // Clearing the lowest bit rounds down to whole x, y pairs: 7 elements give 6 numbers, or
        // three points, and the last element is ignored.
        std::vector<double> points(count & ~size_t(1));
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = std::clamp(JRead::real(&(*elements)[i]).value_or(0), -pathLimit, pathLimit);
        // Assigned only when complete; each earlier return leaves the field as it was.
        v = std::move(points);
    }
};

// One range for one double member, reached through a member pointer. Integer fields such as caps,
// align and sides do not fit this type and are clamped by hand in the read functions.
template <class Spec>
struct Limit {
    double Spec::*field;
    double low;
    double high;
};

constexpr double coordinateLimit = 300'000;

// The working ranges, applied in this order after reading.
const Limit<TextSpec> textLimits[] = {
    {&TextSpec::size, 1, 5'000},
    {&TextSpec::boxWidth, 0, coordinateLimit},
    {&TextSpec::x, -coordinateLimit, coordinateLimit},
    {&TextSpec::y, -coordinateLimit, coordinateLimit},
    {&TextSpec::angle, -3'600, 3'600},
    {&TextSpec::leading, 0.1, 20},
    {&TextSpec::tracking, -1'000, 10'000},
    {&TextSpec::baselineShift, -coordinateLimit, coordinateLimit},
    {&TextSpec::indentLeft, -coordinateLimit, coordinateLimit},
    {&TextSpec::indentRight, -coordinateLimit, coordinateLimit},
    {&TextSpec::indentFirst, -coordinateLimit, coordinateLimit},
    {&TextSpec::spaceBefore, -coordinateLimit, coordinateLimit},
    {&TextSpec::spaceAfter, -coordinateLimit, coordinateLimit},
    {&TextSpec::warpBend, -100, 100},
    {&TextSpec::warpH, -100, 100},
    {&TextSpec::warpV, -100, 100},
    {&TextSpec::pathStart, -pathLimit, pathLimit},
};

// Width and height may be negative, unlike radius and stroke width, whose lowest value is 0.
const Limit<ShapeSpec> shapeLimits[] = {
    {&ShapeSpec::x, -coordinateLimit, coordinateLimit},
    {&ShapeSpec::y, -coordinateLimit, coordinateLimit},
    {&ShapeSpec::w, -coordinateLimit, coordinateLimit},
    {&ShapeSpec::h, -coordinateLimit, coordinateLimit},
    {&ShapeSpec::strokeWidth, 0, 10'000},
    {&ShapeSpec::angle, -3'600, 3'600},
    {&ShapeSpec::radius, 0, coordinateLimit},
    {&ShapeSpec::inset, 0, 1},
};

// Taking the table by reference to an array lets the compiler deduce its length, so a row can be
// added without changing a count. Values on a bound are kept; a size of 9,000 becomes 5,000.
template <class Spec, size_t n>
void limit(Spec& spec, const Limit<Spec> (&limits)[n]) {
    for (const Limit<Spec>& l : limits) spec.*l.field = std::clamp(spec.*l.field, l.low, l.high);
}

// Gives a pointer into the map, or null when nothing was kept under the name. It is valid only
// while the map is unchanged.
const JSON* kept(const std::map<std::string, JSON>& keptIn, const std::string& name) {
    auto it = keptIn.find(name);
    return it == keptIn.end() ? nullptr : &it->second;
}

} // namespace

// Text

JSON textJSON(const TextSpec& spec) { return record(spec); }

// Starts from the defaults of TextSpec and never returns null. The ranges are applied after all
// fields are read, so they hold for defaults as well as for stored values.
std::shared_ptr<TextSpec> readText(const JSON& record) {
    auto spec = std::make_shared<TextSpec>();
    fields(*spec, Reader{record});
    spec->caps = std::clamp<int64_t>(spec->caps, 0, 2);
    // Reduces the integer to a switch: 5 becomes 1, and 0 or -3 becomes 0.
    spec->kerning = spec->kerning > 0 ? 1 : 0;
    spec->align = std::clamp<int64_t>(spec->align, 0, 4);
    limit(*spec, textLimits);
    return spec;
}

// Shape

JSON shapeJSON(const ShapeSpec& spec) { return record(spec); }

std::shared_ptr<ShapeSpec> readShape(const JSON& record) {
    auto spec = std::make_shared<ShapeSpec>();
    fields(*spec, Reader{record});
    limit(*spec, shapeLimits);
    // A polygon needs three corners at least.
    if (spec->sides < 4) spec->sides = 3;
    // With the line above, the count ends up from 3 to 1,000: -5 gives 3, 4 stays 4, and 2,000
    // gives 1,000.
    if (spec->sides > 1'000) spec->sides = 1'000;
    return spec;
}

// Effects

BlendMode mode(const JSON* value, BlendMode fallback) {
    // Text is looked up by name and an integer by raw value. A text with an unknown name goes
    // straight to the fallback without being tried as a number.
    if (auto name = JRead::string(value)) {
        if (auto m = blendModeFromFileName(*name)) return *m;
    } else if (auto number = JRead::integer(value)) {
        if (auto m = blendModeFromRaw(*number)) return *m;
    }
    return fallback;
}

JSON effectsJSON(const LayerEffects& effects, const std::map<std::string, JSON>& keptIn) {
    JSON::Object out = {
        {"Any", JSON::boolean(effects.any())},
        {"Enabled", JSON::boolean(effects.enabled)},
        {"Version", JSON::integer(effects.version)},
    };
    // An effect that is not set returns before the lookup, so what was kept under, say,
    // "effects.Stroke" is dropped along with a deleted stroke. For one that is set, those kept
    // members are merged into its own record.
    eachEffect(effects, [&](const char* name, const auto& fx) {
        if (!fx) return;
        out.emplace_back(name, record(*fx).adding(kept(keptIn, std::string("effects.") + name), {}));
    });
    // A kept effect is either written above or deleted since: neither comes back.
    static const std::vector<std::string_view> skip = [] {
        // Built once, on the first call, and shared by later ones. The three general keys are in
        // it because they are written fresh above, so their kept values must not return either.
        std::vector<std::string_view> keys = effectNames;
        keys.insert(keys.end(), {"Any", "Enabled", "Version"});
        return keys;
    }();
    return JSON::object(std::move(out)).adding(kept(keptIn, "effects"), skip);
}

// The stored "Any" and "Version" are not read: the first is worked out again by any() at each
// save, and the second gives way to the version set here.
std::shared_ptr<LayerEffects> readEffects(const JSON& record) {
    auto effects = std::make_shared<LayerEffects>();
    if (auto enabled = JRead::boolean(JRead::field(&record, "Enabled"))) effects->enabled = *enabled;
    // A fresh version, so no cache mistakes the read effects for others.
    effects->touch();
    eachEffect(*effects, [&](const char* name, auto& fx) {
        const JSON* member = JRead::field(&record, name);
        // Without an object under its name the effect keeps the state a new LayerEffects gives it.
        // An empty object does create the effect, with all its fields at their defaults.
        if (!JRead::object(member)) return;
        // fx is a reference to a smart pointer, so the reference is stripped before its element
        // type can be named; this one line thus creates the right type for each effect.
        fx = std::make_shared<typename std::remove_reference_t<decltype(fx)>::element_type>();
        fields(*fx, Reader{*member});
    });
    return effects;
}

} // namespace vintor::VintorFile
