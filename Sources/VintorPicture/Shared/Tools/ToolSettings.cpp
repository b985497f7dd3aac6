/*
 * Carries tool and new-picture settings between the UserDefaults store and plain structs, and
 * works out the brush's keyboard steps. When loading the structs, an absent or unusable value
 * leaves the member at its initial state, and numbers such as feather and tolerance are clamped to
 * their ranges. Brushes are stored as dictionaries; loadBrush and brushJSON walk the same
 * BrushFields table, so they agree on the keys, and the type of a field's rule or value picks the
 * conversion at compile time. Both save functions group their writes in a Batch.
 */
#include "VintorPicture/Shared/Tools/ToolSettings.hpp"

#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Shared/Tools/BrushFields.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <type_traits>

namespace vintor::ToolSettings {

namespace {

// The keys the settings are stored under; load and save both read them here.
namespace Key {
// These texts are the stored names: after changing one, values saved under the old text are no
// longer found.
constexpr const char* brush = "brush";
constexpr const char* eraser = "eraser";
constexpr const char* fore = "fore";
constexpr const char* back = "back";
constexpr const char* selFeather = "sel.feather0";
constexpr const char* selSmooth = "sel.smooth";
constexpr const char* wandTolerance = "wand.tolerance";
constexpr const char* wandContiguous = "wand.contiguous";
constexpr const char* wandAll = "wand.all";
constexpr const char* moveAuto = "move.auto";
constexpr const char* quickSize = "quick.size";
constexpr const char* quickAll = "quick.all";
constexpr const char* newWidth = "new.w";
constexpr const char* newHeight = "new.h";
constexpr const char* newDpi = "new.dpi";
constexpr const char* newBack = "new.back";
} // namespace Key

// The options bars' ranges, so a damaged store cannot hand a tool a
// feather, tolerance or brush it was never meant to work with.
constexpr double maxFeather = 250;
constexpr int64_t maxTolerance = 255;
constexpr double minQuickSize = 2;
constexpr double maxQuickSize = 1000;
// The highest index, not a count: the tabs are 0...4.
constexpr int64_t lastLayersTab = 4;
constexpr int64_t lastNewBackground = 3;

// A finite number that is not a boolean.
std::optional<double> finite(const JSON* value) { return JRead::real(value); }

std::optional<double> finite(const UserDefaults& defaults, const std::string& key) {
    return finite(defaults.object(key));
}

// The value under key, matched exactly.
const JSON* member(const JSON::Object& pairs, std::string_view key) {
    // Searched from the back so that the last of several equal keys wins: "size" stored as 10 and
    // then 20 gives 20. The pointer is into pairs and lasts only as long as they do.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        if (it->first == key) return &it->second;
    return nullptr;
}

std::string text(int64_t v) {
    // The longest int64_t takes 20 characters, so the conversion cannot run out of room. to_chars
    // writes no end mark, hence the string is made from the two pointers.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The shortest text that reads back as v: 72.5 as "72.5", 300 as "300".
std::string text(double v) {
    // Shortest form needs at most 24 characters. to_chars ignores the locale, so the decimal mark
    // is a point everywhere.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

} // namespace

// Brushes

void loadBrush(const JSON* stored, BrushSettings& brush) {
    const JSON::Object* pairs = JRead::object(stored);
    if (!pairs) return;
    // All values are checked before the first one is written, so a bad one leaves the brush
    // untouched instead of half loaded. This includes values under keys that no field uses.
    for (const JSON::Member& pair : *pairs)
        if (!finite(&pair.second)) return;
    BrushFields::each([&](const auto& field) {
        // Leaves only the lambda; the walk goes on with the next field.
        if (!field.inSettings) return;
        const std::optional<double> v = finite(member(*pairs, field.key));
        auto& target = brush.*field.brush;
        using Rule = std::decay_t<decltype(field.rule)>;
        if constexpr (std::is_same_v<Rule, BrushFields::Range>) {
            // An absent number keeps the brush's present value; a stored size of 9000 becomes
            // 5000.
            if (v) target = std::clamp(*v, field.rule.low, field.rule.high);
        } else if constexpr (std::is_same_v<Rule, BrushFields::Switch>) {
            // Unlike a number, an absent switch is reset to its rule's default, so an empty
            // dictionary turns pressureSize on even if the brush had it off.
            target = v ? *v != 0 : field.rule.absent;
        } else {
            // A new kind of rule fails to compile until it gets a branch of its own.
            static_assert(std::is_same_v<Rule, BrushFields::Mode>);
            if (v)
                if (std::optional<BlendMode> mode = blendModeFromRaw(toInt(*v))) target = *mode;
        }
    });
}

JSON brushJSON(const BrushSettings& brush) {
    JSON::Object pairs;
    BrushFields::each([&](const auto& field) {
        if (!field.inSettings) return;
        const auto& value = brush.*field.brush;
        using T = std::decay_t<decltype(value)>;
        // Switches are written as 1 or 0 and not as JSON booleans, because finite() refuses
        // booleans and one refused value makes loadBrush ignore the whole dictionary.
        double number;
        if constexpr (std::is_same_v<T, bool>)
            number = value ? 1 : 0;
        else if constexpr (std::is_same_v<T, BlendMode>)
            number = rawValue(value);
        else
            number = value;
        pairs.emplace_back(std::string(field.key), JSON::real(number));
    });
    return JSON::object(std::move(pairs));
}

void loadBrushes(const UserDefaults& defaults, BrushSettings& brush, BrushSettings& eraser) {
    loadBrush(defaults.object(Key::brush), brush);
    loadBrush(defaults.object(Key::eraser), eraser);
}

// The other tools

ToolSettingsValues load(const UserDefaults& defaults) {
    ToolSettingsValues out;
    if (auto v = defaults.integer(Key::fore)) out.fore = storedColour(*v);
    if (auto v = defaults.integer(Key::back)) out.back = storedColour(*v);
    if (auto v = finite(defaults, Key::selFeather)) out.selFeather = std::clamp(*v, 0.0, maxFeather);
    out.selSmooth = defaults.boolean(Key::selSmooth);
    // The type is spelled out because the literal 0 is an int and the template could not settle on
    // one type. 300 becomes 255 and -5 becomes 0.
    if (auto v = defaults.integer(Key::wandTolerance)) out.wandTolerance = std::clamp<int64_t>(*v, 0, maxTolerance);
    out.wandContiguous = defaults.boolean(Key::wandContiguous);
    out.wandAll = defaults.boolean(Key::wandAll);
    out.moveAuto = defaults.boolean(Key::moveAuto);
    if (auto v = finite(defaults, Key::quickSize)) out.quickSize = std::clamp(*v, minQuickSize, maxQuickSize);
    out.quickAll = defaults.boolean(Key::quickAll);
    return out;
}

void save(UserDefaults& defaults, const BrushSettings& brush, const BrushSettings& eraser,
          const SavedToolValues& values) {
    // Has to be a named variable: it lives to the end of the function and so spans all the writes,
    // while an unnamed temporary would be gone before the first.
    UserDefaults::Batch batch(defaults);
    defaults.set(Key::brush, brushJSON(brush));
    defaults.set(Key::eraser, brushJSON(eraser));
    defaults.set(Key::fore, JSON::integer(values.fore));
    defaults.set(Key::back, JSON::integer(values.back));
    defaults.set(Key::selFeather, JSON::real(values.selFeather));
    defaults.set(Key::selSmooth, JSON::boolean(values.selSmooth));
    defaults.set(Key::wandTolerance, JSON::integer(values.wandTolerance));
    defaults.set(Key::wandContiguous, JSON::boolean(values.wandContiguous));
    defaults.set(Key::wandAll, JSON::boolean(values.wandAll));
    defaults.set(Key::moveAuto, JSON::boolean(values.moveAuto));
    defaults.set(Key::quickSize, JSON::real(values.quickSize));
    defaults.set(Key::quickAll, JSON::boolean(values.quickAll));
}

int64_t layersTab(const UserDefaults& defaults) {
    // Absent gives 0, 9 gives 4 and -1 gives 0.
    return std::clamp<int64_t>(defaults.integer("layers.tab").value_or(0), 0, lastLayersTab);
}

// Keyboard steps

double biggerBrush(double size) {
    // Grows by 12%, but by at least 1: 100 becomes 112, while 3 would round back to 3 and so
    // becomes 4.
    double grown = std::max(std::round(size * 1.12), size + 1);
    // Written as a comparison so that NaN, which fails it, also ends at the limit.
    return grown < maxBrushSize ? grown : maxBrushSize;
}

double smallerBrush(double size) {
    // Takes off at least 1: 100 becomes 89, while 4 would round back to 4 and so becomes 3. From 1
    // the step gives 0, which the next line lifts to the minimum.
    double shrunk = std::min(std::round(size / 1.12), size - 1);
    return shrunk >= minBrushSize ? shrunk : minBrushSize;
}

// Steps are not always undone by softer: 0.9 goes to 1, and from there back to 0.75.
double harder(double hardness) { return std::min(hardness + 0.25, 1.0); }

double softer(double hardness) { return std::max(hardness - 0.25, 0.0); }

// Going through unsigned types makes negative numbers well defined: -16777216 gives 0xFF000000,
// opaque black. 0x00336699 gives 0xFF336699.
uint32_t storedColour(int64_t stored) { return uint32_t(uint64_t(stored)) | 0xFF000000u; }

// New picture

NewPictureMemory loadNewPicture(const UserDefaults& defaults) {
    // Starts with the struct's own texts, so each key that cannot be used leaves its field at the
    // default, independently of the others.
    NewPictureMemory out;
    if (auto v = defaults.integer(Key::newWidth)) out.width = text(*v);
    if (auto v = defaults.integer(Key::newHeight)) out.height = text(*v);
    if (auto v = finite(defaults, Key::newDpi)) out.dpi = text(*v);
    // An index past the end, such as 9, becomes 3, the last choice.
    if (auto v = defaults.integer(Key::newBack)) out.back = std::clamp<int64_t>(*v, 0, lastNewBackground);
    return out;
}

void saveNewPicture(UserDefaults& defaults, int64_t width, int64_t height, double dpi, int64_t back) {
    UserDefaults::Batch batch(defaults);
    defaults.set(Key::newWidth, JSON::integer(width));
    defaults.set(Key::newHeight, JSON::integer(height));
    // Stored as a real so that a fraction survives; loadNewPicture turns it back into the shortest
    // text.
    defaults.set(Key::newDpi, JSON::real(dpi));
    defaults.set(Key::newBack, JSON::integer(back));
}

} // namespace vintor::ToolSettings
