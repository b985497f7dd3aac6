#pragma once

// The layers panel's filter as a plain value: which criterion it narrows the
// rows by, the choice kept for each criterion, and its switch.
//
// For the panel: reload takes its rows from filterBar->filter.rows(doc) and
// shows "No layers match the filter." when filter.inEffect() and the rows are
// empty on the Layers tab; rows may not be dragged while filter.inEffect().

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vintor {

struct LayersFilter {
    // 0 Kind, 1 Name, 2 Effect, 3 Mode, 4 (or more) Attribute.
    int64_t by = 0;
    // Pixel, adjustment, text, shape layers and smart objects.
    std::array<bool, 5> kinds{};
    // Looked for anywhere in layer names, letter case aside; kept trimmed.
    std::string name;
    // Index into StyleSession::names; above 9 counts as 9.
    int64_t effect = 0;
    // A blend mode's raw value; multiply at first.
    int64_t mode = 3;
    // Index into attributes; above 8 counts as 8.
    int64_t attribute = 0;
    bool on = false;

    static constexpr std::array<std::string_view, 5> byNames = {"Kind", "Name", "Effect", "Mode", "Attribute"};
    // Symbol and kind name, in the order of kinds.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kindIcons = {{
        {"paintbrush", "Pixel layers"},
        {"slider.horizontal.3", "Adjustment layers"},
        {"textformat", "Text layers"},
        {"square.on.circle", "Shape layers"},
        {"cube", "Smart objects"},
    }};
    static constexpr std::array<std::string_view, 9> attributes = {
        "Visible", "Hidden", "Locked", "Empty", "Linked", "Clipped", "Masked", "Styled", "Advanced Blending",
    };

    // Switched on and the chosen criterion has something to filter by.
    bool inEffect() const;
    // The panel's rows, top of the stack first: the usual tree while the
    // filter is not in effect, else every matching layer of the whole tree at
    // depth 0.
    std::vector<Document::WalkEntry> rows(const Document& doc) const;
    // Whether the layer matches the chosen criterion; the switch is not consulted.
    bool shows(const Layer& layer) const;
};

} // namespace vintor
