#pragma once

// The brush settings the program stores, listed once: each one's key, where
// it lives in a brush and in a preset, and the rule its stored value keeps.
// The settings' "brush" and "eraser" dictionaries (ToolSettings) and the
// user's presets (BrushPresets) both read and write through this one list, so
// a reader and its writer cannot disagree on a key, a range or a default.

#include "VintorEngine/Brush/Brush.hpp"
#include "VintorPicture/Shared/Tools/Presets.hpp"
#include "VintorPicture/Shared/Tools/ToolSettings.hpp"

#include <string_view>
#include <type_traits>

namespace vintor::BrushFields {

// A number, kept within low...high when it is read.
struct Range {
    double low, high;
};
// On or off: in the settings the number 1 or 0 (any number but 0 is on),
// with absent the value of a dictionary that lacks the key; in presets a
// boolean.
struct Switch {
    bool absent;
};
// A blend mode as its raw number, cut toward zero; a number that names no
// mode is not taken.
struct Mode {};

template <class T, class Rule>
struct Field {
    std::string_view key;
    T BrushSettings::*brush;
    // Where a preset keeps it; null for the fields presets do not carry.
    T BrushPresets::Preset::*preset;
    Rule rule;
    // Whether the settings' brush dictionaries hold it.
    bool inSettings;
};

template <class T, class Rule>
constexpr Field<T, Rule> field(std::string_view key, T BrushSettings::*brush,
                               std::type_identity_t<T> BrushPresets::Preset::*preset, Rule rule, bool inSettings) {
    return {key, brush, preset, rule, inSettings};
}

// Calls visit(field) for every stored brush setting in writing order; each
// record writes its own fields in this order.
template <class Visit>
void each(Visit&& visit) {
    using P = BrushPresets::Preset;
    constexpr Range unit{0, 1};
    constexpr bool settings = true, presetsOnly = false;
    visit(field("size", &BrushSettings::size, nullptr,
                Range{ToolSettings::minBrushSize, ToolSettings::maxBrushSize}, settings));
    visit(field("hardness", &BrushSettings::hardness, &P::hardness, unit, settings));
    visit(field("opacity", &BrushSettings::opacity, nullptr, unit, settings));
    visit(field("spacing", &BrushSettings::spacing, &P::spacing, Range{0.01, 3}, presetsOnly));
    visit(field("flow", &BrushSettings::flow, &P::flow, unit, settings));
    visit(field("roundness", &BrushSettings::roundness, &P::roundness, Range{0.05, 1}, presetsOnly));
    visit(field("angle", &BrushSettings::angle, &P::angle, Range{-180, 180}, presetsOnly));
    visit(field("scatter", &BrushSettings::scatter, &P::scatter, unit, presetsOnly));
    visit(field("sizeJitter", &BrushSettings::sizeJitter, &P::sizeJitter, unit, presetsOnly));
    visit(field("angleJitter", &BrushSettings::angleJitter, &P::angleJitter, unit, presetsOnly));
    visit(field("opacityJitter", &BrushSettings::opacityJitter, &P::opacityJitter, unit, presetsOnly));
    visit(field("followStroke", &BrushSettings::followStroke, &P::followStroke, Switch{false}, presetsOnly));
    visit(field("smoothing", &BrushSettings::smoothing, nullptr, unit, settings));
    visit(field("pressureSize", &BrushSettings::pressureSize, nullptr, Switch{true}, settings));
    visit(field("pressureOpacity", &BrushSettings::pressureOpacity, nullptr, Switch{false}, settings));
    visit(field("mode", &BrushSettings::mode, nullptr, Mode{}, settings));
}

} // namespace vintor::BrushFields
