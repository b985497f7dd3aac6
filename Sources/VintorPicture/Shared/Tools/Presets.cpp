/*
 * Moves brush presets between three forms: the Preset struct, JSON text in the settings, and the
 * live brush settings. Reading, writing, ranging and both brush copies go through one field walk,
 * eachPresetField, so they agree on which fields a preset carries. No user list is held between
 * calls: save and remove read the stored list through user(), change it and write the whole of it
 * back through store(). The built-in list is separate and is made on first use.
 */
#include "VintorPicture/Shared/Tools/Presets.hpp"

#include "VintorEngine/Brush/BrushTips.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorPicture/Shared/Tools/BrushFields.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>

namespace vintor::BrushPresets {

namespace {

// Calls visit(field) for each brush field a preset carries, in writing order;
// presets hold numbers and switches, never a blend mode.
template <class Visit>
void eachPresetField(Visit&& visit) {
    BrushFields::each([&](const auto& field) {
        // Mode fields are dropped at compile time, so a visitor is never built for them and needs
        // no code for a blend mode. The test on field.preset then skips, at run time, fields that
        // have no member in Preset.
        if constexpr (!std::is_same_v<std::decay_t<decltype(field.rule)>, BrushFields::Mode>)
            if (field.preset) visit(field);
    });
}

// The ranges of the brush settings' own controls, so a damaged or hostile
// store cannot hand a brush a shape it was never meant to paint with.
void keepInRange(Preset& p) {
    eachPresetField([&](const auto& field) {
        // Only a Range rule has low and high to clamp to; fields with another rule pass unchanged.
        if constexpr (std::is_same_v<std::decay_t<decltype(field.rule)>, BrushFields::Range>)
            p.*field.preset = std::clamp(p.*field.preset, field.rule.low, field.rule.high);
    });
}

// The value under key, matched exactly.
const JSON* member(const JSON::Object& pairs, std::string_view key) {
    // If a key occurs twice, the first one counts.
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
        // A tip that is present but not a string rejects the preset, rather than turning it into a
        // round brush.
        p.tip = JRead::string(tip);
        if (!p.tip) return std::nullopt;
    }
    // Every field must be there, of its own kind.
    bool complete = true;
    // The visitor cannot return from decodeOne, so a field that is missing or of the wrong kind
    // clears the flag and the walk goes on; the flag is tested afterwards.
    eachPresetField([&](const auto& field) {
        const JSON* stored = member(*pairs, field.key);
        auto& target = p.*field.preset;
        using T = std::decay_t<decltype(target)>;
        std::optional<T> v;
        if constexpr (std::is_same_v<T, bool>)
            v = JRead::boolean(stored);
        else
            v = JRead::real(stored);
        if (v)
            target = *v;
        else
            complete = false;
    });
    // The mine key must hold a boolean, but which one makes no difference: whatever is read from
    // the store belongs to the user.
    if (!complete || !JRead::boolean(member(*pairs, "mine"))) return std::nullopt;
    p.mine = true;
    // A number outside its range does not reject the preset; it is pulled to the nearest limit
    // once all the fields are filled.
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
    // The values go in by position, in the order Preset declares its members, and the last false
    // is mine. Most of them are doubles, so a member added or moved in Preset would shift the rest
    // without a compile error; change Row, the table and this call together.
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
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const std::vector<Preset> presets = makeBuiltIn();
    return presets;
}

std::optional<std::string> encode(const std::vector<Preset>& presets) {
    JSON::Array list;
    list.reserve(presets.size());
    for (const Preset& p : presets) {
        JSON::Object pairs;
        pairs.emplace_back("name", JSON::string(p.name));
        // A preset without a tip gets no key at all, which decodeOne reads back as no tip.
        if (p.tip) pairs.emplace_back("tip", JSON::string(*p.tip));
        bool finite = true;
        eachPresetField([&](const auto& field) {
            const auto& value = p.*field.preset;
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>) {
                pairs.emplace_back(std::string(field.key), JSON::boolean(value));
            } else {
                // JSON has no way to write infinity or NaN. One such value makes encode give up
                // the whole list, so store() never replaces good text with a partial list.
                finite = finite && std::isfinite(value);
                pairs.emplace_back(std::string(field.key), JSON::real(value));
            }
        });
        if (!finite) return std::nullopt;
        // Written as true whatever p.mine says, because decodeOne refuses a preset without this
        // key.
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
    // Nothing stored is the normal first-run case and leaves damagedKey alone.
    if (!bytes) return {};
    std::optional<std::vector<Preset>> presets =
        decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (presets) return std::move(*presets);
    // Kept before anything can write over it, and only the first time.
    if (!defaults.object(damagedKey)) defaults.setData(damagedKey, *bytes);
    return {};
}

void apply(const Preset& preset, BrushSettings& brush) {
    brush.tip = BrushTips::get(preset.tip);
    eachPresetField([&](const auto& field) { brush.*field.brush = preset.*field.preset; });
    // From here on come settings no preset field covers. They get fixed values so that grain, a
    // dual brush or colour jitter left by an earlier choice does not carry over into this preset.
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
    // Only the tip's name is kept; apply looks the tip up again by that name. Grain, dual brush
    // and colour jitter are not recorded either, so applying the new preset clears them.
    if (brush.tip) p.tip = brush.tip->name;
    eachPresetField([&](const auto& field) { p.*field.preset = brush.*field.brush; });
    p.mine = false;
    return p;
}

SaveResult save(const Preset& preset) {
    std::vector<Preset> presets = user();
    // Erasing comes before the count, so a full list still accepts a replacement: 1000 presets
    // with one of this name become 999, then 1000 again. With a new name the count stays 1000 and
    // save returns before anything is written.
    std::erase_if(presets, [&](const Preset& p) { return p.name == preset.name; });
    if (int64_t(presets.size()) >= maxUserPresets) return SaveResult::tooMany;
    Preset added = preset;
    added.mine = true;
    presets.push_back(std::move(added));
    return store(presets);
}

void remove(const std::string& name) {
    std::vector<Preset> presets = user();
    // A name that matches nothing leaves the list as it was read, and it is written back all the
    // same.
    std::erase_if(presets, [&](const Preset& p) { return p.name == name; });
    store(presets);
}

} // namespace vintor::BrushPresets
