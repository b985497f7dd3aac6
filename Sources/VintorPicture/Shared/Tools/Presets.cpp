#include "VintorPicture/Shared/Tools/Presets.hpp"

#include "VintorEngine/Brush/BrushTips.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace vintor::BrushPresets {

namespace {

// The keys of a stored preset, in writing order.
constexpr const char* numberKeys[] = {"hardness", "spacing", "flow", "roundness", "angle",
                                      "scatter", "sizeJitter", "angleJitter", "opacityJitter"};

// The preset's numbers in the order of numberKeys.
std::vector<double*> numbers(Preset& p) {
    return {&p.hardness, &p.spacing,    &p.flow,        &p.roundness,    &p.angle,
            &p.scatter,  &p.sizeJitter, &p.angleJitter, &p.opacityJitter};
}

std::vector<double> numbers(const Preset& p) {
    return {p.hardness, p.spacing, p.flow, p.roundness, p.angle, p.scatter, p.sizeJitter, p.angleJitter, p.opacityJitter};
}

// The ranges of the brush settings' own controls, so a damaged or hostile
// store cannot hand a brush a shape it was never meant to paint with.
void keepInRange(Preset& p) {
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    p.hardness = unit(p.hardness);
    p.spacing = std::clamp(p.spacing, 0.01, 3.0);
    p.flow = unit(p.flow);
    p.roundness = std::clamp(p.roundness, 0.05, 1.0);
    p.angle = std::clamp(p.angle, -180.0, 180.0);
    p.scatter = unit(p.scatter);
    p.sizeJitter = unit(p.sizeJitter);
    p.angleJitter = unit(p.angleJitter);
    p.opacityJitter = unit(p.opacityJitter);
}

// The value under key, matched exactly.
const JSON* member(const JSON::Object& pairs, std::string_view key) {
    for (const JSON::Member& pair : pairs)
        if (pair.first == key) return &pair.second;
    return nullptr;
}

std::optional<Preset> decodeOne(const JSON& value) {
    const JSON::Object* pairs = JRead::object(&value);
    if (!pairs) return std::nullopt;
    Preset p;
    std::optional<std::string> name = JRead::string(member(*pairs, "name"));
    if (!name) return std::nullopt;
    p.name = std::move(*name);
    // A null tip reads as no tip, as an absent one does.
    if (const JSON* tip = member(*pairs, "tip"); tip && !tip->isNull()) {
        p.tip = JRead::string(tip);
        if (!p.tip) return std::nullopt;
    }
    std::vector<double*> fields = numbers(p);
    for (size_t i = 0; i < fields.size(); ++i) {
        std::optional<double> v = JRead::real(member(*pairs, numberKeys[i]));
        if (!v) return std::nullopt;
        *fields[i] = *v;
    }
    std::optional<bool> follow = JRead::boolean(member(*pairs, "followStroke"));
    std::optional<bool> mine = JRead::boolean(member(*pairs, "mine"));
    if (!follow || !mine) return std::nullopt;
    p.followStroke = *follow;
    p.mine = true;
    keepInRange(p);
    return p;
}

std::vector<Preset> makeBuiltIn() {
    struct Row {
        const char* name;
        const char* tip;
        double hardness, spacing, flow, roundness, angle, scatter, sizeJitter, angleJitter, opacityJitter;
        bool followStroke;
    };
    static const Row rows[] = {
        {"Soft Round", nullptr, 0, 0.1, 1, 1, 0, 0, 0, 0, 0, false},
        {"Hard Round", nullptr, 1, 0.08, 1, 1, 0, 0, 0, 0, 0, false},
        {"Airbrush", nullptr, 0, 0.05, 0.12, 1, 0, 0, 0, 0, 0, false},
        {"Calligraphy", nullptr, 0.9, 0.04, 1, 0.25, 45, 0, 0, 0, 0, false},
        {"Chalk", "Chalk", 1, 0.18, 1, 1, 0, 0.05, 0.1, 1, 0.2, false},
        {"Charcoal", "Charcoal", 1, 0.12, 0.8, 1, 90, 0, 0.1, 0, 0.3, true},
        {"Bristle", "Bristle", 1, 0.04, 0.6, 1, 90, 0, 0, 0, 0, true},
        {"Spatter", "Spatter", 1, 0.6, 1, 1, 0, 0.35, 0.5, 1, 0.3, false},
        {"Foliage", "Leaf", 1, 0.55, 1, 1, 0, 0.7, 0.6, 1, 0.3, false},
        {"Grass", "Grass", 1, 0.35, 1, 1, 0, 0.25, 0.5, 0.12, 0.25, false},
        {"Stars", "Star", 1, 1.1, 1, 1, 0, 1, 0.8, 1, 0.4, false},
        {"Clouds", "Cloud", 1, 0.3, 0.35, 1, 0, 0.5, 0.5, 1, 0.5, false},
        {"Square", "Square", 1, 0.08, 1, 1, 0, 0, 0, 0, 0, false},
    };
    std::vector<Preset> out;
    for (const Row& r : rows)
        out.push_back({r.name, r.tip ? std::optional<std::string>(r.tip) : std::nullopt, r.hardness, r.spacing,
                       r.flow, r.roundness, r.angle, r.scatter, r.sizeJitter, r.angleJitter, r.opacityJitter,
                       r.followStroke, false});
    return out;
}

// Writes the list; a list that cannot be encoded leaves the store as it was.
SaveResult store(const std::vector<Preset>& presets) {
    std::optional<std::string> text = encode(presets);
    if (!text) return SaveResult::notStorable;
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setData(storeKey, std::vector<uint8_t>(text->begin(), text->end()));
    // The set above writes at once; a failed write is still pending and
    // fails again here, which is how it shows.
    return defaults.flush() ? SaveResult::stored : SaveResult::notWritten;
}

} // namespace

const std::vector<Preset>& builtIn() {
    static const std::vector<Preset> presets = makeBuiltIn();
    return presets;
}

std::optional<std::string> encode(const std::vector<Preset>& presets) {
    JSON::Array list;
    list.reserve(presets.size());
    for (const Preset& p : presets) {
        JSON::Object pairs;
        pairs.emplace_back("name", JSON::string(p.name));
        if (p.tip) pairs.emplace_back("tip", JSON::string(*p.tip));
        std::vector<double> values = numbers(p);
        for (size_t i = 0; i < values.size(); ++i) {
            if (!std::isfinite(values[i])) return std::nullopt;
            pairs.emplace_back(numberKeys[i], JSON::real(values[i]));
        }
        pairs.emplace_back("followStroke", JSON::boolean(p.followStroke));
        pairs.emplace_back("mine", JSON::boolean(true));
        list.push_back(JSON::object(std::move(pairs)));
    }
    return JSON::array(std::move(list)).text();
}

std::optional<std::vector<Preset>> decode(std::string_view text) {
    // Every preset is an object of fourteen values at most.
    return JRead::list(text, maxStoredBytes, maxUserPresets, 16, decodeOne);
}

std::vector<Preset> user() {
    UserDefaults& defaults = UserDefaults::standard();
    std::optional<std::vector<uint8_t>> bytes = defaults.data(storeKey);
    if (!bytes) return {};
    std::optional<std::vector<Preset>> presets =
        decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (presets) return std::move(*presets);
    // Kept before anything can write over it, and only the first time.
    if (!SelfCheck::active() && !defaults.object(damagedKey)) defaults.setData(damagedKey, *bytes);
    return {};
}

void apply(const Preset& preset, BrushSettings& brush) {
    brush.tip = BrushTips::get(preset.tip);
    brush.hardness = preset.hardness;
    brush.spacing = preset.spacing;
    brush.flow = preset.flow;
    brush.roundness = preset.roundness;
    brush.angle = preset.angle;
    brush.scatter = preset.scatter;
    brush.sizeJitter = preset.sizeJitter;
    brush.angleJitter = preset.angleJitter;
    brush.opacityJitter = preset.opacityJitter;
    brush.followStroke = preset.followStroke;
    brush.scatterCount = 1;
    brush.scatterBothAxes = true;
    brush.foreBackJitter = 0;
    brush.hueJitter = 0;
    brush.saturationJitter = 0;
    brush.brightnessJitter = 0;
    brush.grain = nullptr;
    brush.dual = nullptr;
    brush.grainScale = 1;
    brush.grainDepth = 1;
    brush.textureName.clear();
    brush.dualSettings.clear();
    brush.preset = preset.name;
}

Preset from(const std::string& name, const BrushSettings& brush) {
    Preset p;
    p.name = name;
    if (brush.tip) p.tip = brush.tip->name;
    p.hardness = brush.hardness;
    p.spacing = brush.spacing;
    p.flow = brush.flow;
    p.roundness = brush.roundness;
    p.angle = brush.angle;
    p.scatter = brush.scatter;
    p.sizeJitter = brush.sizeJitter;
    p.angleJitter = brush.angleJitter;
    p.opacityJitter = brush.opacityJitter;
    p.followStroke = brush.followStroke;
    p.mine = false;
    return p;
}

SaveResult save(const Preset& preset) {
    if (SelfCheck::active()) return SaveResult::skipped;
    std::vector<Preset> presets = user();
    std::erase_if(presets, [&](const Preset& p) { return p.name == preset.name; });
    if (int64_t(presets.size()) >= maxUserPresets) return SaveResult::tooMany;
    Preset added = preset;
    added.mine = true;
    presets.push_back(std::move(added));
    return store(presets);
}

void remove(const std::string& name) {
    if (SelfCheck::active()) return;
    std::vector<Preset> presets = user();
    std::erase_if(presets, [&](const Preset& p) { return p.name == name; });
    store(presets);
}

} // namespace vintor::BrushPresets
