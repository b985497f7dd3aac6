#pragma once

// The state of one SVG drawing, shared by the walk, the shapes, the paints and
// the text: not part of the reader's interface.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/Svg/SvgStyle.hpp"
#include "VintorEngine/Files/Svg/SvgTree.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Vector/Geometry.hpp"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_matrix cairo_matrix_t;

namespace vintor::SvgReader {

// Whether the transform can be undone and keeps coordinates finite: Cairo
// refuses others for the rest of a drawing.
inline bool invertible(const Vector::Affine& t) {
    double det = t.determinant();
    return std::isfinite(det) && std::isfinite(t.tx) && std::isfinite(t.ty) && std::abs(det) > 1e-200;
}

// Cairo's matrix as ours.
Vector::Affine cairoAffine(const cairo_matrix_t& m);

// A reference or gradient value that cannot be read: costs the element that holds it.
struct Bad {};

// Cairo failed (its status): the drawing is refused, never given half drawn.
struct CairoFailure {
    int status = 0;
};

// An image surface for the drawing's own pictures and paint bands; throws
// CairoFailure when Cairo cannot make it.
cairo_surface_t* newSurface(int width, int height);
// While set, newSurface makes every surface in an error state, as Cairo does
// when memory runs out.
extern std::atomic<bool> failSurfacesForTesting;

struct Shape {
    PlatformPath path;
    // A path read once and kept, in place of path.
    std::shared_ptr<const PlatformPath> kept;
    const PlatformPath& outline() const { return kept ? *kept : path; }
    bool evenOdd = false;
    // A line is stroked only.
    bool line = false;
};

struct Gradient {
    // Offset, red, green, blue, alpha, each 0...1, straight.
    std::shared_ptr<const std::vector<std::array<double, 5>>> stops;
    bool radial = false;
    bool user = false;
    // Linear: start and end. Radial: focal point and centre.
    PathPoint p0, p1;
    double r = 0.5;
    // 0 pad, 1 reflect, 2 repeat.
    int spread = 0;
    std::optional<Vector::Affine> transform;
};

// The ramp of a gradient's stops at t in 0...1, straight components.
std::array<double, 4> rampAt(const std::vector<std::array<double, 5>>& stops, double t);
// t in gradient periods folded into 0...1 by the spread method.
double spreadT(double t, int spread);

struct Brush {
    bool isGradient = false;
    uint32_t colour = 0xFF000000;
    Gradient gradient;
    double opacity = 1;
};

class Renderer {
public:
    Renderer(const Node& root, Allowance& allowance, const CancelToken* cancel);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws the root, its own size sw x sh scaled by scaleX, scaleY, into cr,
    // whose surface is the part x, y, w x h of the whole bitmap.
    void drawRoot(cairo_t* cr, double sw, double sh, double scaleX, double scaleY, int64_t x, int64_t y, int64_t w,
                  int64_t h);

    void viewport(const Node& node, double width, double height, const Style& parent);
    void element(const Node& node, const Style& parent);

    static std::pair<std::string, std::string> url(std::string_view value);
    static std::optional<std::string> href(const Node& node);

    const PropertyMap& propsOf(const Node& node);

    // Shapes and clip paths.
    std::optional<Shape> shape(const Node& node, const PropertyMap& props, const Style& style);
    void draw(const Shape& shape, const Style& style);
    // The outline and whether it clips even-odd; null for none.
    std::shared_ptr<const std::pair<PlatformPath, bool>> clipPath(const Node& node);

    // Paints.
    std::optional<Brush> paint(std::string_view spec, double opacity, std::string_view current, const RectD& box);
    std::optional<Gradient> gradient(const Node& node, const RectD& box);
    // Fills (or strokes, with the pen already set) the path that addPath adds
    // with the brush.
    void paintPath(const Brush& brush, const RectD& box, const std::function<void()>& addPath, bool stroke,
                   bool evenOdd);

    // Text and pictures.
    void text(const Node& node, const Style& style, const PropertyMap& props);
    void image(const Node& node, const PropertyMap& props, const Style& style);

    cairo_t* cr = nullptr;
    std::unordered_map<std::string, const Node*> ids;
    StyleSheet sheet;
    int depth = 0;
    int64_t drawn = 0;
    // The elements and viewports being drawn now, whatever led to them: a use
    // that reaches one of them again is skipped.
    std::unordered_set<const Node*> open;
    // Path elements filled, stroked or clipped with so far: a drawing that
    // reuses one huge outline through use or clip-path stops at the budget.
    int64_t segments = 0;
    static constexpr int64_t maxSegments = 20'000'000;
    bool spend(size_t count) { return (segments += int64_t(count)) <= maxSegments; }
    double viewW = 100, viewH = 100;

private:
    struct ClipCache {
        double viewW, viewH;
        std::shared_ptr<const std::pair<PlatformPath, bool>> clip;
    };
    struct Picture {
        cairo_surface_t* surface = nullptr;
        int64_t w = 0, h = 0;
    };

    // Sets the stroke's pen; gives the share of it that is painted, below 1
    // for dashes too fine to draw, which are stroked solid at that share.
    double setPen(const Style& style);
    // The most memory Cairo takes to stroke the path with the pen set now.
    int64_t strokeBytes(const PlatformPath& path) const;
    // Bytes taken from the allowance while a stroke is drawn, given back
    // after; throws OverAllowance when they do not fit.
    class StrokeCharge {
    public:
        StrokeCharge(Allowance& allowance, int64_t bytes);
        ~StrokeCharge();
        StrokeCharge(const StrokeCharge&) = delete;
        StrokeCharge& operator=(const StrokeCharge&) = delete;

    private:
        Allowance& allowance;
        int64_t bytes;
    };
    void drawGradient(const Gradient& g, double opacity, const RectD& box, const std::function<void()>& addPath,
                      bool stroke, bool evenOdd);
    // The ramp as 4,096 premultiplied words at the opacity.
    const std::vector<uint32_t>& lutOf(const Gradient& g, double opacity);
    void run(std::string_view text, const Style& style, double& penX, double penY);
    std::optional<Picture> picture(const Node& node, const PropertyMap& props);
    // Concatenates t to the current transform; false, leaving it, when the
    // result cannot be inverted.
    bool concat(const Vector::Affine& t);
    // Throws CairoFailure once the context has failed: all it would draw is lost.
    void checkCairo() const;
    // The outline kept for the node, made once by make, which is given the
    // most elements the allowance has room for and gives none past them;
    // throws OverAllowance when it does not fit.
    std::shared_ptr<const PlatformPath> keptPath(const Node& node,
                                                 const std::function<std::optional<PlatformPath>(size_t)>& make);

    const Node& root;
    Allowance& allowance;
    const CancelToken* cancel;
    int64_t bandX = 0, bandY = 0, bandW = 0, bandH = 0;
    std::unordered_map<const Node*, std::shared_ptr<const PropertyMap>> propsCache;
    std::unordered_map<const Node*, ClipCache> clipCache;
    std::unordered_map<const Node*, std::shared_ptr<const PlatformPath>> pathCache;
    std::unordered_map<const Node*, std::shared_ptr<const std::vector<std::array<double, 5>>>> stopsCache;
    std::map<std::pair<const void*, double>, std::vector<uint32_t>> lutCache;
    std::unordered_map<const Node*, std::optional<Picture>> pictures;
};

} // namespace vintor::SvgReader
