/*
 * Reads and writes typed settings through the standard UserDefaults, giving a fallback for what is
 * missing or of another type. The readers with a fixed range also bring stored numbers into it.
 */
#include "VintorPicture/Shared/Settings/Prefs.hpp"

#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <algorithm>
#include <cmath>

namespace vintor::Prefs {

bool lockGuides = false;

const std::vector<Backdrop> backdrops = {
    {"Dark", 0xFF1D2127},
    {"Charcoal", 0xFF2A2D33},
    {"Mid grey", 0xFF6B6E74},
    {"Light grey", 0xFFB9BCC2},
};

double get(const std::string& key, double fallback) { return UserDefaults::standard().number(key).value_or(fallback); }

void set(const std::string& key, double value) { UserDefaults::standard().set(key, JSON::real(value)); }

std::string string(const std::string& key) { return UserDefaults::standard().string(key).value_or(std::string()); }

void setString(const std::string& key, const std::string& value) {
    UserDefaults::standard().set(key, JSON::string(value));
}

int64_t jpegQuality() {
    constexpr double fallback = 92;
    double v = get("jpeg", fallback);
    // NaN fails both comparisons below, so it is caught first; infinities end at 1 or 100.
    if (std::isnan(v)) return int64_t(fallback);
    if (v <= 1) return 1;
    if (v > 100) return 100;
    return toInt(v);
}

int64_t backdrop() {
    double v = get("view.backdrop", 0);
    if (!std::isfinite(v)) return 0;
    // With four colours a stored 7 gives 3 and -2 gives 0, so the index always fits.
    return std::clamp<int64_t>(toInt(v), 0, int64_t(backdrops.size()) - 1);
}

} // namespace vintor::Prefs
