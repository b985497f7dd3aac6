#pragma once

// The develop window's side panel as data: its panels, buttons and rows, the
// lookups from row ids to settings, the words of the window's choices, and
// the one stored form of develop settings (a JSON object). The window builds
// its controls from this table and the session reads and writes settings by
// its ids.

#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"

#include <QPointF>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vintor {

struct DevelopButton {
    std::string id;
    std::string title;
    std::string tip;
};

struct DevelopRow {
    // The order of the cases is the table's; keep it.
    enum class Kind { slider, whiteBalance, line, curve, mixChoice, note };

    std::string id;
    std::string title;
    Kind kind = Kind::line;
    // A slider's range and the decimals it shows; 0 for other kinds.
    double min = 0;
    double max = 0;
    int decimals = 0;
    // Colours 0xAARRGGBB of a gradient strip under a slider, left to right; empty for none.
    std::vector<uint32_t> bar;
};

struct DevelopPanel {
    // Also what resetPanel knows the panel by.
    std::string name;
    std::string tip; // empty for none
    // A section that opens and closes from its heading, folded when the window opens.
    bool folds = false;
    std::vector<DevelopButton> buttons;
    std::vector<DevelopRow> rows;
};

namespace DevelopPanels {

// The four panels, built once.
const std::vector<DevelopPanel>& panels();
// Every slider row of every panel by id: the 23 keys and "Mix0"..."Mix7".
const std::map<std::string, DevelopRow>& sliders();
// The 23 setting keys, in the stored order.
const std::vector<std::string>& keys();
// Each key to the setting it names.
const std::map<std::string, double DevelopSettings::*>& paths();

// Indexed by the session's whiteBalance, mixMode and mode.
inline const std::array<const char*, 3> whiteBalanceNames = {"As Shot", "Auto", "Custom"};
inline const std::array<const char*, 3> mixNames = {"Hue", "Saturation", "Luminance"};
inline const std::array<const char*, 3> mixTips = {"Turn each colour towards its neighbours",
                                                   "Each colour stronger or weaker", "Each colour lighter or darker"};
inline const std::array<const char*, 3> modeNames = {"After", "Before / After", "Before"};
inline const std::array<const char*, 3> modeTips = {"The picture as developed",
                                                    "Before on the left, after on the right (Q)",
                                                    "The picture as it was (P)"};

// The setting the key names; 0 for a string that is no key.
double get(const DevelopSettings& s, const std::string& key);
// For a slider id: rounded half away from zero to the slider's decimals, then
// clamped to its range. Any other id gives the value unchanged.
double round(const std::string& id, double value);
// A number as the window and the outline write it, with '.' whatever the
// locale: at most decimals decimals, trailing zeros and point dropped.
std::string say(double value, int decimals);
// The tone curve's 65 points from (0, y0) to (1, y64), each within 0...1.
std::vector<QPointF> curvePoints(const DevelopSettings& s);

// The stored form: the 23 keys as numbers exactly as held, and "Hue", "Sat"
// and "Lum" as arrays of eight numbers.
JSON json(const DevelopSettings& s);
// The plain defaults with whatever the object holds that reads as a setting:
// any finite number (booleans count as 0 or 1) under a key, unclamped; an
// array with exactly eight numbers among its elements for a band array. Null
// or no object gives the defaults.
std::shared_ptr<DevelopSettings> settings(const JSON* json);

// The plain-text outline of the table the window must match line for line.
std::vector<std::string> lines();
std::string line(const DevelopRow& row);

} // namespace DevelopPanels

} // namespace vintor
