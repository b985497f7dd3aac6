#pragma once

// The description of one editable parameter, shared by the adjustments and
// the filters.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

enum class ParamType { slider, check, choice, color, angle };

// One editable parameter of an adjustment or a filter.
struct ParamSpec {
    std::string name;
    double min = 0;
    double max = 0;
    double defaultValue = 0;
    int64_t decimals = 0;
    std::string unit;
    ParamType type = ParamType::slider;
    std::optional<std::vector<std::string>> choices;
    std::optional<std::string> group;

    // The fields in declaration order; those left out keep their defaults.
    static ParamSpec make(std::string name, double min, double max, double defaultValue, int64_t decimals = 0,
                          std::string unit = {}, ParamType type = ParamType::slider,
                          std::optional<std::vector<std::string>> choices = std::nullopt,
                          std::optional<std::string> group = std::nullopt) {
        return {std::move(name), min, max, defaultValue, decimals, std::move(unit), type, std::move(choices),
                std::move(group)};
    }
};

} // namespace vintor
