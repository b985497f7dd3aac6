/*
 * Supplies gradients from a built-in table and from the user's settings, and paints small pictures
 * of them. User gradients travel between gradients, plain records and JSON text: user() reads that
 * path one way, while save() reads the whole list, changes it and writes all of it back. The
 * limits applied on reading are checked on saving as well, so that one oversized entry does not
 * make the rest unreadable. The built-in table and the swatches do not touch the settings.
 */
#include "VintorPicture/Shared/Tools/GradientPresets.hpp"

#include "VintorEngine/Core/JSON.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vintor::GradientPresets {

namespace {

// A preset whose stops do not depend on the colours given.
Preset fixed(std::string name, std::vector<GradientStop> stops) {
    // The maker owns the stops and copies them into a new gradient at each call, so a caller that
    // edits its gradient does not change the preset.
    return {std::move(name), [stops = std::move(stops)](uint32_t, uint32_t) {
                return std::make_shared<Gradient>(stops);
            }};
}

std::vector<Preset> makeBuiltIn() {
    // GradientTool::preset is an index into this list, so a row inserted before others changes
    // which gradient a given index picks.
    return {
        {"Foreground to Background",
         [](uint32_t fore, uint32_t back) {
             return std::make_shared<Gradient>(std::vector<GradientStop>{{0, fore}, {1, back}});
         }},
        {"Foreground to Transparent",
         [](uint32_t fore, uint32_t) {
             // Clearing just the alpha byte keeps the hue at the far end: 0xFF336699 fades to
             // 0x00336699, not to transparent black.
             return std::make_shared<Gradient>(std::vector<GradientStop>{{0, fore}, {1, fore & 0x00FFFFFFu}});
         }},
        fixed("Black to White", {{0, 0xFF000000}, {1, 0xFFFFFFFF}}),
        fixed("Sunset", {{0, 0xFF2B1055}, {0.45, 0xFFD53369}, {0.8, 0xFFFF9A3C}, {1, 0xFFFFE29A}}),
        fixed("Ocean", {{0, 0xFF0B1F4B}, {0.5, 0xFF1B6CA8}, {1, 0xFF7FE0D4}}),
        fixed("Forest", {{0, 0xFF0B3D2E}, {0.6, 0xFF3FA66B}, {1, 0xFFE4F0A8}}),
        fixed("Dusk", {{0, 0xFF6F9CF2}, {1, 0xFF5CC78F}}),
        fixed("Chrome",
              {{0, 0xFF2A2D34}, {0.35, 0xFFE9EDF2}, {0.5, 0xFF7C8591}, {0.65, 0xFFF7F9FB}, {1, 0xFF4A505B}}),
        fixed("Rainbow", {{0, 0xFFFF2D2D},
                          {0.17, 0xFFFF9D00},
                          {0.33, 0xFFFFF200},
                          {0.5, 0xFF2ECC40},
                          {0.67, 0xFF00B5FF},
                          {0.83, 0xFF4B4BFF},
                          {1, 0xFFB44BFF}}),
    };
}

// The value under key, matched exactly.
const JSON* gpMember(const JSON::Object& pairs, std::string_view key) {
    // With a repeated key the first one counts.
    for (const JSON::Member& pair : pairs)
        if (pair.first == key) return &pair.second;
    return nullptr;
}

std::optional<Saved> decodeOne(const JSON& value) {
    const JSON::Object* pairs = JRead::object(&value);
    if (!pairs) return std::nullopt;
    Saved s;
    std::optional<std::string> name = JRead::string(gpMember(*pairs, "name"));
    const JSON::Array* at = JRead::array(gpMember(*pairs, "at"));
    const JSON::Array* colours = JRead::array(gpMember(*pairs, "colours"));
    if (!name || !at || !colours) return std::nullopt;
    // Exactly maxStops entries still pass. The two lists may differ in length here; user() settles
    // that when it pairs them.
    if (int64_t(at->size()) > maxStops || int64_t(colours->size()) > maxStops) return std::nullopt;
    s.name = std::move(*name);
    for (const JSON& a : *at) {
        std::optional<double> v = JRead::real(&a);
        // One unreadable entry refuses the whole record, since leaving it out would pair the later
        // positions with the wrong colours.
        if (!v) return std::nullopt;
        s.at.push_back(*v);
    }
    for (const JSON& c : *colours) {
        std::optional<uint32_t> v = JRead::uint32(&c);
        if (!v) return std::nullopt;
        s.colours.push_back(*v);
    }
    return s;
}

// What is stored now; none for an undecodable value, an empty list for none.
std::optional<std::vector<Saved>> stored(std::optional<std::vector<uint8_t>>* bytesOut = nullptr) {
    std::optional<std::vector<uint8_t>> bytes = UserDefaults::standard().data(storeKey);
    // The raw bytes go out even when they cannot be decoded, because save() needs them to set the
    // damaged value aside.
    if (bytesOut) *bytesOut = bytes;
    if (!bytes) return std::vector<Saved>{};
    return decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

} // namespace

std::optional<std::string> encode(const std::vector<Saved>& list) {
    // Written without blanks or line breaks, keys in writing order.
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        const Saved& s = list[i];
        out += i ? ",{\"name\":" : "{\"name\":";
        JSON::quote(s.name, out);
        out += ",\"at\":[";
        for (size_t k = 0; k < s.at.size(); ++k) {
            // JSON has no way to write infinity or NaN, so one such position refuses the whole
            // list, not just its own entry.
            if (!std::isfinite(s.at[k])) return std::nullopt;
            if (k) out += ',';
            out += JSON::number(s.at[k]);
        }
        out += "],\"colours\":[";
        for (size_t k = 0; k < s.colours.size(); ++k) {
            if (k) out += ',';
            // Colours are written as plain decimal numbers: 0xFF000000 becomes 4278190080.
            out += std::to_string(s.colours[k]);
        }
        out += "]}";
    }
    return out + "]";
}

std::optional<std::vector<Saved>> decode(std::string_view text) {
    // A name and two lists of stops, plus the object and the lists themselves.
    return JRead::list(text, maxStoredBytes, maxUserGradients, 2 * maxStops + 4, decodeOne);
}

std::vector<std::pair<std::string, GradientPtr>> user() {
    std::optional<std::vector<Saved>> list = stored();
    if (!list) return {};
    std::vector<std::pair<std::string, GradientPtr>> out;
    out.reserve(list->size());
    for (Saved& s : *list) {
        std::vector<GradientStop> stops;
        // Three positions with two colours make two stops; the third position is dropped.
        const size_t n = std::min(s.at.size(), s.colours.size());
        for (size_t i = 0; i < n; ++i) stops.push_back({s.at[i], s.colours[i]});
        out.emplace_back(std::move(s.name), std::make_shared<Gradient>(std::move(stops)));
    }
    return out;
}

SaveOutcome save(const std::string& name, const Gradient& gradient) {
    // Refused before anything is read or written, because decode() would later turn down the whole
    // list for one entry with too many stops.
    if (int64_t(gradient.stops.size()) > maxStops) return SaveOutcome::failed;
    UserDefaults& defaults = UserDefaults::standard();
    std::optional<std::vector<uint8_t>> bytes;
    std::optional<std::vector<Saved>> list = stored(&bytes);
    std::vector<Saved> kept = list ? std::move(*list) : std::vector<Saved>{};
    // Removed before the count is checked, so replacing a gradient still works when the list is
    // full: of 1000 entries 999 remain, and the new one fits. The replacement moves to the end of
    // the list.
    std::erase_if(kept, [&](const Saved& s) { return s.name == name; });
    if (int64_t(kept.size()) >= maxUserGradients) return SaveOutcome::failed;
    Saved added{name, {}, {}};
    for (const GradientStop& stop : gradient.stops) {
        added.at.push_back(stop.at);
        added.colours.push_back(stop.colour);
    }
    kept.push_back(std::move(added));
    // Encoded before the settings are touched, so a position that is not finite leaves the stored
    // list as it was.
    std::optional<std::string> text = encode(kept);
    if (!text) return SaveOutcome::failed;
    {
        // The inner scope ends the batch before flush() is called.
        UserDefaults::Batch batch(defaults);
        // What could not be read is kept once, before the new list replaces it.
        if (!list && bytes && !defaults.object(damagedKey)) defaults.setData(damagedKey, *bytes);
        defaults.setData(storeKey, std::vector<uint8_t>(text->begin(), text->end()));
    }
    // A write that failed leaves its changes waiting, so this tries once more
    // and says whether they reached the file.
    return defaults.flush() ? SaveOutcome::stored : SaveOutcome::failed;
}

const std::vector<Preset>& builtIn() {
    static const std::vector<Preset> presets = makeBuiltIn();
    return presets;
}

Bitmap32 swatch(const Gradient& gradient, int64_t w, int64_t h) {
    if (w < 1 || h < 1) return Bitmap32(0, 0);
    // Bounded: a swatch is a few dozen points, never a picture.
    w = std::min<int64_t>(w, 4096);
    h = std::min<int64_t>(h, 4096);
    Bitmap32 out(w, h);
    // The gradient runs from left to right, so one row of w colours serves for all rows.
    const std::vector<uint32_t> colours = gradient.table(w, false);
    // The two cell numbers are added and an odd sum is grey: pixel (7, 2) has 1 + 0 and is grey,
    // pixel (7, 6) has 1 + 1 and is white.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Squares of 5 pixels show through transparency.
            const uint32_t back = ((x / 5 + y / 5) % 2) ? swatchGrey : swatchWhite;
            out(x, y) = Px::over(back, colours[size_t(x)], 255);
        }
    return out;
}

} // namespace vintor::GradientPresets
