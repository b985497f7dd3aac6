#pragma once

// The gradient presets every user has: nine named makers, two of which follow
// the foreground and background colours; and the user's own gradients, kept in
// the settings under "gradients" as JSON text. Main thread only.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Pixels/Gradient.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vintor::GradientPresets {

struct Preset {
    std::string name;
    // A new gradient at every call, from the foreground and background
    // colours (0xAARRGGBB), so callers may keep or change what they get.
    std::function<std::shared_ptr<Gradient>(uint32_t fore, uint32_t back)> make;
};

// Made once at first use, in menu order.
const std::vector<Preset>& builtIn();

// The settings keys: the user's gradients, and where an undecodable value of
// them is set aside once before a save writes over it.
inline constexpr const char* storeKey = "gradients";
inline constexpr const char* damagedKey = "gradients.damaged";

// More gradients or stops than these, or stored text longer than
// maxStoredBytes, is taken for damaged data.
inline constexpr int64_t maxUserGradients = 1000;
inline constexpr int64_t maxStops = 256;
inline constexpr int64_t maxStoredBytes = int64_t(4) << 20;

// A user gradient as stored: positions and colours in stop order.
struct Saved {
    std::string name;
    std::vector<double> at;
    std::vector<uint32_t> colours;

    bool operator==(const Saved&) const = default;
};

// The user's gradients in stored order, each a new gradient pairing at[i]
// with colours[i] up to the shorter list. Empty when none are stored or the
// stored value cannot be read; reading never writes.
std::vector<std::pair<std::string, GradientPtr>> user();

enum class SaveOutcome {
    stored,
    // Nothing was stored: a position that is not finite, too many gradients
    // or stops, or settings that could not be written.
    failed,
};

// Stores the gradient as the user's last, replacing any of the same name
// (exact match). An undecodable stored value is first copied under
// damagedKey, unless a copy is already there.
SaveOutcome save(const std::string& name, const Gradient& gradient);

// The stored text of a list: a JSON array of {"name", "at", "colours"}; none
// when a position is not finite.
std::optional<std::string> encode(const std::vector<Saved>& list);
// Stored text back to records; none when it is not such an array, lacks a
// key, has a key of the wrong kind or passes the limits above.
std::optional<std::vector<Saved>> decode(std::string_view text);

// The checkerboard behind a swatch: 5-pixel cells, white at the top left and
// light grey beside it.
inline constexpr uint32_t swatchWhite = 0xFFFFFFFF;
inline constexpr uint32_t swatchGrey = 0xFFCFD2D8;

// A small picture of a gradient from left to right over that checkerboard,
// opaque; an empty bitmap for a size below one pixel.
Bitmap32 swatch(const Gradient& gradient, int64_t w, int64_t h);

} // namespace vintor::GradientPresets
