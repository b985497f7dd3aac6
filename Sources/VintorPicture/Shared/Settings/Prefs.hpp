#pragma once

// The application's typed settings under dotted lower-case keys. Numbers are
// 64-bit floats (a switch is 1 or 0 and reads as on from 0.5); texts are
// texts. Kept in UserDefaults::standard(). Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace vintor::Prefs {

// Guides locked against dragging, for every window; never stored.
extern bool lockGuides;

struct Backdrop {
    std::string name;
    uint32_t colour = 0; // 0xAARRGGBB
};

// The colours for the area round the picture: "Dark" (the theme's own
// pasteboard colour), "Charcoal", "Mid grey", "Light grey".
extern const std::vector<Backdrop> backdrops;

// The number under key; fallback when nothing, or something that is not a
// number, is stored there. A stored boolean reads as 0 or 1.
double get(const std::string& key, double fallback);
void set(const std::string& key, double value);
// The text under key; "" when nothing, or something that is not text, is
// stored there.
std::string string(const std::string& key);
void setString(const std::string& key, const std::string& value);

// "jpeg", 1 to 100, cut toward zero; 92 when unset or not a number.
int64_t jpegQuality();
// "view.backdrop" as an index into backdrops; 0 when unset or not finite.
int64_t backdrop();

} // namespace vintor::Prefs
