#pragma once

// Adjustments: one adjustment's settings with its compiled pixel function,
// the parameter descriptions shared with the filters, and the tonal filters.
// The registry of kinds and their pixel functions arrive with the adjustments
// subsystem; until then every kind reads as an unregistered one.

#include "VintorEngine/Core.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

class FilterKind;
// A 3D colour look table loaded from a .cube file; defined with the look-up adjustment.
struct Lut3D;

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
};

// Rewrites count pixels in place; leaves every alpha byte as it was.
using PixelFunction = std::function<void(uint32_t* pixels, int64_t count)>;

class Adjustment {
public:
    // A new adjustment of the kind id, holding that kind's default values.
    explicit Adjustment(std::string kind = "brightness");
    Adjustment(const Adjustment&) = delete;
    Adjustment& operator=(const Adjustment&) = delete;

    const std::string kind;
    std::vector<double> v;
    // Composite, red, green, blue point lists (flat x, y pairs in 0-255 units).
    std::optional<std::vector<std::vector<double>>> curves;
    // Shared by reference and never changed in place.
    std::shared_ptr<const Lut3D> lut;

    // Same kind, copies of v and curves, the same lut; not compiled yet.
    std::shared_ptr<Adjustment> clone() const;
    // Safe from many threads at once on different buffers.
    void apply(uint32_t* pixels, int64_t count);
    uint32_t apply(uint32_t pixel);
    // Forgets the compiled function after v, curves or lut changed.
    void changed();

private:
    PixelFunction compiled();

    PixelFunction fn;
    std::mutex lock;
};

namespace Tonal {

// The tonal filter kind (equalize, replace colour, match colour ...) of this id, or none.
std::shared_ptr<const FilterKind> find(std::string_view id);

} // namespace Tonal

} // namespace vintor
