#pragma once

// The tool settings each window keeps between runs, read and written straight
// in the settings store (not through Prefs); the keyboard steps of the brush;
// and the new-picture dialog's last values.

#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Core/JSON.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vintor {

class UserDefaults;

// What the store holds for a window's tools; none where a key is absent or
// unusable. Numbers come limited to their tools' ranges.
struct ToolSettingsValues {
    std::optional<uint32_t> fore;          // "fore", alpha made opaque
    std::optional<uint32_t> back;          // "back", alpha made opaque
    std::optional<double> selFeather;      // "sel.feather0", 0...250
    std::optional<bool> selSmooth;         // "sel.smooth"
    std::optional<int64_t> wandTolerance;  // "wand.tolerance", 0...255
    std::optional<bool> wandContiguous;    // "wand.contiguous"
    std::optional<bool> wandAll;           // "wand.all"
    std::optional<bool> moveAuto;          // "move.auto"
    std::optional<double> quickSize;       // "quick.size", 2...1000
    std::optional<bool> quickAll;          // "quick.all"
};

// A window's tool settings as they are when it saves them; the member
// initialisers are the tools' own starting values.
struct SavedToolValues {
    uint32_t fore = 0xFF000000;
    uint32_t back = 0xFFFFFFFF;
    double selFeather = 0;
    bool selSmooth = true;
    int64_t wandTolerance = 32;
    bool wandContiguous = true;
    bool wandAll = false;
    bool moveAuto = true;
    double quickSize = 30;
    bool quickAll = true;
};

// The new-picture dialog's remembered field texts and background choice.
struct NewPictureMemory {
    std::string width = "1920";
    std::string height = "1080";
    std::string dpi = "72";
    int64_t back = 0; // 0 White, 1 Transparent, 2 Background colour, 3 Black
};

namespace ToolSettings {

// The brush keyboard steps' limits.
constexpr double minBrushSize = 1;
constexpr double maxBrushSize = 5000;

// Lays a stored brush dictionary over brush. Nothing changes unless stored is
// a dictionary of finite numbers only. "size", "hardness", "opacity", "flow"
// and "smoothing" are taken when present (limited to 1...5000 and 0...1);
// "pressureSize" is on unless present and 0; "pressureOpacity" is on only
// when present and not 0; "mode", cut toward zero, is taken when it names a
// blend mode.
void loadBrush(const JSON* stored, BrushSettings& brush);
// The dictionary loadBrush reads: the five numbers, the pressure switches as
// 1 or 0 and the mode's number, all as reals.
JSON brushJSON(const BrushSettings& brush);

// "brush" into brush and "eraser" into eraser.
void loadBrushes(const UserDefaults& defaults, BrushSettings& brush, BrushSettings& eraser);
// The other keys.
ToolSettingsValues load(const UserDefaults& defaults);
// Writes every key in one go ("brush", "eraser", "fore", "back",
// "sel.feather0", "sel.smooth", "wand.tolerance", "wand.contiguous",
// "wand.all", "move.auto", "quick.size", "quick.all").
void save(UserDefaults& defaults, const BrushSettings& brush, const BrushSettings& eraser,
          const SavedToolValues& values);

// The layers panel's tab, 0...4; 0 when absent or not a whole number.
int64_t layersTab(const UserDefaults& defaults);

// Keyboard steps of the brush size, hardness and colours.
double biggerBrush(double size);
double smallerBrush(double size);
double harder(double hardness);
double softer(double hardness);
// A stored colour: its low 32 bits, made opaque.
uint32_t storedColour(int64_t stored);

// "new.w", "new.h", "new.dpi" and "new.back"; the defaults where a key is
// absent or unusable.
NewPictureMemory loadNewPicture(const UserDefaults& defaults);
void saveNewPicture(UserDefaults& defaults, int64_t width, int64_t height, double dpi, int64_t back);

} // namespace ToolSettings

} // namespace vintor
