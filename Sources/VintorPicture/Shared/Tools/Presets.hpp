#pragma once

// Brush presets: named brush shapes that can be laid onto a paint tool's
// brush. Thirteen come with the program; the user's own are kept in the
// settings under "brushes" as JSON text. Main thread only.

#include "VintorEngine/Brush/Brush.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vintor::BrushPresets {

struct Preset {
    std::string name;
    // A brush tip's name; none for the plain round brush.
    std::optional<std::string> tip;
    double hardness = 0;
    double spacing = 0.1;
    double flow = 1;
    double roundness = 1;
    double angle = 0;
    double scatter = 0;
    double sizeJitter = 0;
    double angleJitter = 0;
    double opacityJitter = 0;
    bool followStroke = false;
    // True for the user's own presets.
    bool mine = false;

    bool operator==(const Preset&) const = default;
};

// The settings keys: the user's presets, and where an undecodable value of
// them is set aside once.
inline constexpr const char* storeKey = "brushes";
inline constexpr const char* damagedKey = "brushes.damaged";

// More presets than this, or stored text longer than maxStoredBytes, is taken
// for damaged data.
inline constexpr int64_t maxUserPresets = 1000;
inline constexpr int64_t maxStoredBytes = int64_t(1) << 20;

// The thirteen presets the program has, in menu order.
const std::vector<Preset>& builtIn();

// The user's presets in their stored order, each with mine set. Empty when
// none are stored or the stored value cannot be read; an unreadable value
// is first copied under damagedKey, unless a copy is already there. Values
// are kept to the ranges the brush settings offer.
std::vector<Preset> user();

// Lays the preset's tip (the round brush when no tip has its name), shape,
// scatter, jitters and follow-stroke onto the brush, clears the dynamics a
// preset does not carry, and names the brush after the preset. Size,
// opacity, pressure, smoothing and mode stay.
void apply(const Preset& preset, BrushSettings& brush);

// A preset of that name holding the brush's current values; not mine.
Preset from(const std::string& name, const BrushSettings& brush);

// What save did.
enum class SaveResult {
    stored,
    // A number is not finite.
    notStorable,
    // The user already has maxUserPresets others.
    tooMany,
    // The settings file could not be written; the list stays in memory only.
    notWritten,
};

// Stores the preset as the user's last, replacing any of the same name, and
// says how that went; only stored leaves nothing to tell the user.
SaveResult save(const Preset& preset);

// Removes the user's presets of that name.
void remove(const std::string& name);

// The user's presets as stored text: a JSON array of objects; none when a
// number is not finite.
std::optional<std::string> encode(const std::vector<Preset>& presets);
// Stored text back to presets (mine set, values ranged); none when the text
// is not such an array, lacks a key, has a key of the wrong kind or is
// larger than the limits above.
std::optional<std::vector<Preset>> decode(std::string_view text);

} // namespace vintor::BrushPresets
