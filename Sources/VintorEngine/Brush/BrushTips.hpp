#pragma once

// Brush tips: grey pictures that shape dabs, kept as mip chains so that a dab
// samples a level of about its own size, and the nine built-in tips, drawn
// procedurally on first use. Tips never change once made.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

class BrushTip {
public:
    struct Level {
        int64_t n = 0;
        // n x n values in 0...1, row by row from the top.
        std::vector<float> a;
    };

    // A tip from an n x n picture, without shades.
    BrushTip(std::string name, int64_t n, std::vector<float> a);
    // With shading values too (coverage x shade; 0.5 is neutral).
    BrushTip(std::string name, int64_t n, std::vector<float> a, const std::vector<float>& shade);

    const std::string name;
    // Largest first.
    const std::vector<Level> mips;
    const std::vector<Level> shades;

    bool shaded() const { return !shades.empty(); }

    int64_t levelIndex(double diameter) const;
    const Level& level(double diameter) const;
    // None when the tip has no shades.
    const Level* shadeLevel(double diameter) const;
    // The tip rendered into a k x k grid (empty for k <= 0), for previews.
    std::vector<float> square(int64_t k) const;

    // Bilinear sample at tip coordinates u, v in -1...1; outside the picture is 0.
    static float sample(const Level& level, float u, float v);
    // A colour darkened (s below 0.5) or lightened (above) by a shade value.
    static uint32_t shade(uint32_t c, float s);
    static std::vector<Level> mipmap(int64_t n, std::vector<float> a, float fill);
};

using BrushTipPtr = std::shared_ptr<const BrushTip>;

namespace BrushTips {

// The nine built-in tips, in their fixed order, built once on first use (any thread).
const std::vector<BrushTipPtr>& all();
// Exact name match; none for none or an unknown name.
BrushTipPtr get(const std::optional<std::string>& name);
// Value noise in 0...1, continuous across lattice cells.
float noise(float x, float y, float scale, int64_t seed);
// Draws the nine tips.
std::vector<BrushTipPtr> make();

} // namespace BrushTips

} // namespace vintor
