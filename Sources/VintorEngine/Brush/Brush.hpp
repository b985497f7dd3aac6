#pragma once

// The brush engine: the brush record, and the stroke that turns pointer samples
// into evenly spaced dabs on one tiled plane, with paint, erase, the retouch
// kinds, smudge and wet paint. Deterministic: the same brush and samples give
// the same pixels on any machine.

#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Brush/BrushTips.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Selection.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vintor {

// A grey texture grid that modulates painted coverage; n is a power of two.
class BrushGrain {
public:
    BrushGrain(std::string name, int64_t n, std::vector<float> a);

    const std::string name;
    const int64_t n;
    const std::vector<float> a;

    // Bilinear value at document point (x, y), the grid wrapping around.
    float at(double x, double y, double scale) const;
};

using BrushGrainPtr = std::shared_ptr<const BrushGrain>;

// What a stroke does to pixels. The order is used: kinds below 2 (paint and
// erase) are the only ones with texture, dual brush, build-up and wet paint.
enum class StrokeKind { paint, erase, clone, dodge, burn, blur, sharpen, smudge, sponge, backgroundErase, colorReplace };

class BrushSettings {
public:
    BrushSettings() = default;

    double size = 40;
    double hardness = 0.8;
    double opacity = 1;
    double flow = 1;
    double spacing = 0.1;
    double angle = 0;
    double roundness = 1;
    bool pressureSize = true;
    bool pressureOpacity = false;
    double smoothing = 0.35;
    BlendMode mode = BlendMode::normal;
    double scatter = 0;
    double sizeJitter = 0;
    double angleJitter = 0;
    double opacityJitter = 0;
    bool followStroke = false;
    std::string preset = "Soft Round";
    BrushTipPtr tip;
    std::vector<BrushTipPtr> tips;
    double minSize = 0.15;
    bool aliased = false;
    double refill = -1;
    int64_t scatterCount = 1;
    bool scatterBothAxes = true;
    double foreBackJitter = 0;
    double hueJitter = 0;
    double saturationJitter = 0;
    double brightnessJitter = 0;
    uint32_t backColour = 0xFFFFFFFF;
    BrushGrainPtr dual;
    std::string textureName;
    std::string dualSettings;
    bool buildUp = false;
    double wet = 0;
    double colourJitter = 0;
    BrushGrainPtr grain;
    double grainScale = 1;
    double grainDepth = 1;

    // Every field copied; tips, grains and strings shared.
    std::shared_ptr<BrushSettings> clone() const { return std::make_shared<BrushSettings>(*this); }
    bool colourDynamics() const {
        return foreBackJitter > 0 || hueJitter > 0 || saturationJitter > 0 || brightnessJitter > 0;
    }
};

using BrushSettingsPtr = std::shared_ptr<BrushSettings>;

// Pixel arithmetic the paint rules share.
namespace Paint {

// Lays colour f at alpha h (1...255) onto b.
uint32_t over(uint32_t f, int h, uint32_t b);
// The colour channels of A and B mixed by weight (rounded); alpha 0. A total
// weight of 0 gives 0.
uint32_t mix(uint32_t a, int64_t wa, uint32_t b, int64_t wb);

} // namespace Paint

// One brush stroke in progress, on one plane. Main thread only.
class Stroke {
public:
    // An affine map (a, b, c, d, e, f): (x, y) goes to (a x + b y + e, c x + d y + f).
    using Mirror = std::array<double, 6>;

    Stroke(std::shared_ptr<Tiles> target, const BrushSettings& brush, StrokeKind kind, uint32_t colour,
           SelectionPtr selection, bool lockAlpha);
    Stroke(const Stroke&) = delete;
    Stroke& operator=(const Stroke&) = delete;

    // Feeds one pointer sample in document coordinates; the rectangle changed.
    RectI to(double x, double y, double pressure);
    // The single dab of a stroke that never placed one (a follow-stroke click).
    RectI finish();
    // Loads the brush with a colour (the mixer brush, at the start).
    void carry(uint32_t c);
    uint32_t loadColour() const { return load; }
    const RectI& touched() const { return changed; }

    // Set by tools between creation and the first sample.
    std::shared_ptr<Tiles> source;
    int64_t sourceDx = 0;
    int64_t sourceDy = 0;
    bool cloneReplaces = false;
    std::shared_ptr<Bitmap32> pattern;
    BlendMode replaceMode = BlendMode::color;
    uint32_t eraseColour = 0;
    int64_t eraseTolerance = 40;
    bool sampleContinuously = true;
    std::optional<std::vector<Mirror>> mirrors;
    double tiltAngle = NAN;
    double tiltSize = 1;

    // The random generator's draw in 0...1 (xorshift32).
    double draw();
    // The diameter at a pressure, at least 0.6.
    double sizeAt(double pressure) const;
    void buildLut(double radius);

    // Retouch and smudge helpers, exposed for their tests.
    uint32_t soft(int64_t x, int64_t y, double diameter) const;
    static int tone(int channel, bool dodge, float strength);
    RectI smudgeDab(double x, double y, double pressure, int64_t index, double angle);
    uint32_t nextColour(double x, double y, double size);

    // The plane, its state before the stroke, and the stroke's own copy of the brush.
    const std::shared_ptr<Tiles> target;
    const std::shared_ptr<Tiles> before;
    const std::shared_ptr<const BrushSettings> brush;
    const StrokeKind kind;
    const uint32_t colour;
    const SelectionPtr selection;
    const bool lockAlpha;

private:
    RectI place(double x, double y, double p);
    RectI track(const RectI& r);
    RectI dab(double x, double y, double pressure, double sizeFactor, double angle, double opacityFactor);
    // The new pixel of a retouch kind (not paint, erase or smudge) at document
    // pixel (x, y): b as before the stroke, a the coverage alpha 0...255, A the
    // unrounded coverage x opacity x modulation, diameter the dab's.
    uint32_t retouchPixel(int64_t x, int64_t y, uint32_t b, int a, float A, double diameter);

    struct FloatTile {
        float v[Tiles::area];
    };
    struct ColourTile {
        uint32_t v[Tiles::area];
    };

    std::unordered_map<TileKey, std::unique_ptr<FloatTile>, TileKeyHash> coverage;
    std::vector<float> lut = std::vector<float>(1026, 0.0f);
    double lutRadius = -1;
    double lutMax = 0;
    double lastX = 0;
    double lastY = 0;
    double lastP = 0;
    double carryDistance = 0;
    double dir = 0;
    bool started = false;
    uint32_t rng = 0x9E3779B9;
    bool started2 = false;
    RectI changed;
    bool build = false;
    uint32_t load;
    bool dynamic = false;
    std::unordered_map<TileKey, std::unique_ptr<ColourTile>, TileKeyHash> sheet;
    bool grey = false;
    uint32_t dabColour;
    int64_t dabCount = 0;
    BrushTipPtr dabTip;
    std::map<int64_t, std::pair<std::shared_ptr<Bitmap32>, int64_t>> carried;

    // Tiles of `before` that soft() read last, by the parity of their column and
    // row; `before` never changes, so the pointers stay good for the stroke.
    struct SoftSlot {
        TileKey key;
        const TileBuffer* tile = nullptr;
        bool valid = false;
    };
    mutable std::array<SoftSlot, 4> softSlots{};
    // The tiles before the stroke as full words, boxed ones spread out once per stroke.
    mutable std::unordered_map<TileKey, TileView, TileKeyHash> beforeViews;
    TileView beforeTile(int64_t tx, int64_t ty) const;
    uint32_t beforePixel(int64_t x, int64_t y) const;

    // No dab is wider than this, so a huge size or size factor cannot make one dab's work unbounded.
    static constexpr double maxDiameter = 5000;
    // Dabs fall only within this distance of the stroke's first point (a whole canvas fits), so
    // a sample far away costs a bounded walk instead of one step per half pixel.
    static constexpr double strokeReach = 65536;
    // Samples are held within this range (2^40), where half-pixel steps along a segment still count.
    static constexpr double coordinateLimit = 1099511627776.0;

    // The size rule at a pressure, at most maxDiameter; no lower limit (NaN stays NaN).
    double diameterAt(double pressure) const;
    // The distances along a segment from the last point (unit direction ux, uy) at which a dab,
    // or a mirror of it, may still reach the plane; false when none may.
    bool walkRange(double ux, double uy, double length, double& lo, double& hi) const;

    double originX = 0;
    double originY = 0;

    // One grain lookup along one axis: the two neighbouring cells and the blend between them.
    struct GrainStep {
        int64_t c0;
        int64_t c1;
        float f;
    };
    // Per-dab scratch, kept between dabs so that they seldom allocate.
    std::vector<double> columnX;
    std::vector<double> columnX2;
    std::vector<GrainStep> textureColumns;
    std::vector<GrainStep> dualColumns;
};

} // namespace vintor
