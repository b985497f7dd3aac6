// Reads any bytes as path-data text, in our own form and as SVG path data,
// then draws it as a path shape fitted to a small box: what is read writes
// back to text that reads again to the same path, and the drawing stays near
// its box.

#include "FuzzInput.hpp"

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Vector/PathData.hpp"
#include "VintorEngine/Vector/Shapes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

using namespace vintor;
using namespace vintor::Vector;
using vintor::fuzz::check;

namespace {

constexpr const char* target = "FuzzPathData";

bool allFinite(const PlatformPath& path) {
    for (const auto& e : path.elements)
        for (const PathPoint& p : {e.p1, e.p2, e.p3})
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

bool near(double a, double b) { return std::fabs(a - b) <= 0.0005 * (1 + 1e-9) + 1e-15 * std::fabs(a); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Six setting bytes, then the text.
    uint8_t settings[6] = {};
    const size_t head = size < 6 ? size : 6;
    for (size_t i = 0; i < head; ++i) settings[i] = data[i];
    const std::string_view text(reinterpret_cast<const char*>(data + head), size - head);

    PlatformPath svg = parseSvgPathData(text);
    (void)svg.box();

    const std::optional<Outline> own = parsePathData(text);
    if (own && allFinite(own->path)) {
        const std::string written = pathData(own->path, own->rule);
        const std::optional<Outline> back = parsePathData(written);
        check(back.has_value(), target, "written path data reads back");
        check(back->rule == own->rule, target, "the rule reads back");
        check(back->path.elements.size() == own->path.elements.size(), target, "every element reads back");
        for (size_t i = 0; i < own->path.elements.size(); ++i) {
            const auto& a = own->path.elements[i];
            const auto& b = back->path.elements[i];
            check(a.op == b.op, target, "the same kind of element");
            check(near(a.p1.x, b.p1.x) && near(a.p1.y, b.p1.y) && near(a.p2.x, b.p2.x) && near(a.p2.y, b.p2.y) &&
                      near(a.p3.x, b.p3.x) && near(a.p3.y, b.p3.y),
                  target, "numbers read back to three decimals");
        }
    }

    // Drawn as a path shape in a box of at most 256 pixels, turned, maybe mirrored and stroked.
    ShapeLayer layer;
    ShapeSpec& s = *layer.shape;
    s.kind = ShapeKind::path;
    s.pathData = std::string(text);
    s.x = double(int(settings[0]) - 128);
    s.y = double(int(settings[1]) - 128);
    s.w = 1 + settings[2];
    s.h = 1 + settings[3];
    s.angle = double(settings[4]) * 360.0 / 256.0;
    s.mirror = settings[5] & 1;
    s.hasFill = settings[5] & 2;
    s.hasStroke = settings[5] & 4;
    s.strokeWidth = double(settings[5] >> 3);
    s.fill = 0x80FF0000;
    s.stroke = 0xFF00FF00;
    renderShape(layer);

    const RectI b = layer.pixels->bounds();
    if (!b.isEmpty()) {
        check(own.has_value(), target, "path data that does not read draws nothing");
        // The box turned about its centre, grown by the stroke's miters and the margin.
        const double cx = s.x + s.w / 2, cy = s.y + s.h / 2;
        const double reach = std::hypot(s.w, s.h) / 2 + 5 * std::max(s.strokeWidth, 0.5) + 4;
        check(b.x >= cx - reach && b.y >= cy - reach && b.x + b.w <= cx + reach && b.y + b.h <= cy + reach, target,
              "the drawing stays near its box");
        for (int64_t y = b.y; y < b.y + b.h; ++y)
            for (int64_t x = b.x; x < b.x + b.w; ++x) {
                const uint32_t p = layer.pixels->get(x, y);
                check(p >> 24 != 0 || p == 0, target, "a clear pixel is all zero");
            }
    }
    return 0;
}
