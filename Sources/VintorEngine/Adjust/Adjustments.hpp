#pragma once

// Adjustments: one adjustment's settings with its compiled pixel function,
// the registry of adjustment kinds and the tonal filters.

#include "VintorEngine/Core/ParamSpec.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

class FilterKind;
class Adjustment;

// Rewrites count pixels in place; leaves every alpha byte as it was.
using PixelFunction = std::function<void(uint32_t* pixels, int64_t count)>;

// One registered kind of adjustment; never changed once registered.
struct AdjustmentKind {
    // Stable identifier kept in files and actions ("brightness", "levels" ...).
    std::string id;
    // Name in menus, layer names and dialogs ("Brightness/Contrast" ...).
    std::string title;
    // The parameter rows, in the order of Adjustment::v.
    std::vector<ParamSpec> params;
    // Builds the pixel function for an adjustment's current settings; none
    // leaves pixels as they are.
    std::function<PixelFunction(const Adjustment&)> compile;
    // The editor that shows the kind: empty (the rows of params), "levels",
    // "curves", "lookup" or "selective".
    std::string editor;
};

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

    // The kind registered under kind; Brightness/Contrast for an id that is not.
    const AdjustmentKind& spec() const;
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

namespace Adjustments {

// The program's 18 kinds in menu order, built once on first use. The lookups
// below register them all before their first answer, so a program using the
// engine alone finds every kind without a call of its own.
const std::vector<AdjustmentKind>& all();
// The registered kinds by id. The map handed out never changes: a
// registration publishes a new one, and earlier maps stay valid.
const std::map<std::string, AdjustmentKind>& byId();
// The kind of this id; for an id that is not registered the "brightness" kind.
const AdjustmentKind& get(std::string_view id);
bool has(std::string_view id);
// Registers a kind; safe from any thread. An id already registered keeps
// its first kind, so one added before the first lookup wins over the
// program's kind of that id.
void add(AdjustmentKind kind);
// Levels' 20 values: black in, white in, gamma, black out, white out for the
// composite, red, green and blue.
std::vector<double> levelsDefault();
// The values a new adjustment of the kind id starts with.
std::vector<double> defaultValues(std::string_view id);
// A curve that leaves every level as it is.
inline const std::vector<double>& straightCurve() {
    static const std::vector<double> points{0, 0, 255, 255};
    return points;
}
// The colour families of Selective Color, in row order.
const std::vector<std::string>& selectiveFamilies();
// The named gradients of Gradient Map: stops as position 0...1 and 0xAARRGGBB colour.
struct MapGradient {
    struct Stop {
        double at;
        uint32_t c;
    };
    std::string name;
    std::vector<Stop> stops;
};
const std::vector<MapGradient>& mapGradients();

// Colour-space conversions of the hue-based models.
// Hue in degrees 0 <= h < 360; saturation and lightness 0...1 (single precision).
struct HSL {
    float h, s, l;
};
HSL rgbToHsl(int r, int g, int b);
// The alpha bits (low 24 bits zero) with the computed red, green and blue.
uint32_t hslToRgb(float h, float s, float l, uint32_t alphaBits);
float hue2(float p, float q, float hue);
// Hue in degrees 0 <= h < 360; saturation and value 0...1 (double precision).
struct HSV {
    double h, s, v;
};
HSV rgbToHsv(int r, int g, int b);
// An opaque pixel.
uint32_t hsvToRgb(double h, double s, double v);

} // namespace Adjustments

namespace Tonal {

// The tonal filter kind (equalize, replace colour, match colour ...) of this id, or none.
std::shared_ptr<const FilterKind> find(std::string_view id);

} // namespace Tonal

} // namespace vintor
