#pragma once

// The SVG file the SVG drawing benchmark and its peer draw: 10,000 closed
// paths of four cubic curves each, filled with solid colours (some half
// see-through), linear and radial gradients, about a third of them stroked, in
// 200 groups of which every tenth has an opacity. About 2.3 MB, the same bytes
// on every side: picked by a fixed hash, written with integer arithmetic only.

#include "BenchPatterns.hpp"

#include <cstdint>
#include <string>

namespace vintor::bench {

constexpr int svgDrawingW = 4000, svgDrawingH = 3000;
constexpr int svgPaths = 10000, svgGroupSize = 50, svgGradients = 64;

namespace svgdetail {

// v tenths as a decimal number ("-12.3").
inline void tenths(std::string& out, int64_t v) {
    if (v < 0) {
        out += '-';
        v = -v;
    }
    out += std::to_string(v / 10);
    if (v % 10) {
        out += '.';
        out += char('0' + v % 10);
    }
}

inline void colour(std::string& out, uint32_t h) {
    static const char digits[] = "0123456789abcdef";
    out += '#';
    for (int shift = 20; shift >= 0; shift -= 4) out += digits[(h >> shift) & 15];
}

// Two or three stops, the middle one sometimes see-through.
inline void stops(std::string& out, uint32_t seed) {
    const int count = 2 + int(hashXY(seed, 1) % 2);
    for (int k = 0; k < count; ++k) {
        const uint32_t h = hashXY(seed, uint32_t(2 + k));
        out += "<stop offset=\"";
        tenths(out, count == 2 ? k * 10 : k * 5);
        out += "\" stop-color=\"";
        colour(out, h);
        out += '"';
        if (k == 1 && h % 3 == 0) out += " stop-opacity=\"0.5\"";
        out += "/>";
    }
}

} // namespace svgdetail

inline std::string svgDrawing() {
    using svgdetail::colour;
    using svgdetail::tenths;
    std::string out;
    out.reserve(size_t(2.5e6));
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(svgDrawingW) + "\" height=\"" +
           std::to_string(svgDrawingH) + "\" viewBox=\"0 0 " + std::to_string(svgDrawingW) + " " +
           std::to_string(svgDrawingH) + "\">\n<defs>\n";
    static const char* const spreads[] = {"pad", "pad", "reflect", "repeat"};
    for (int g = 0; g < svgGradients; ++g) {
        const uint32_t h = hashXY(uint32_t(g), 101);
        out += "<linearGradient id=\"l" + std::to_string(g) + "\" x1=\"";
        tenths(out, h % 4);
        out += "\" y1=\"";
        tenths(out, (h >> 2) % 4);
        out += "\" x2=\"";
        tenths(out, 6 + (h >> 4) % 5);
        out += "\" y2=\"";
        tenths(out, 6 + (h >> 7) % 5);
        out += std::string("\" spreadMethod=\"") + spreads[(h >> 10) % 4] + "\">";
        svgdetail::stops(out, h);
        out += "</linearGradient>\n";
        const uint32_t r = hashXY(uint32_t(g), 202);
        out += "<radialGradient id=\"r" + std::to_string(g) + "\" cx=\"0.5\" cy=\"0.5\" r=\"";
        tenths(out, 3 + r % 5);
        out += "\" fx=\"";
        tenths(out, 3 + (r >> 3) % 5);
        out += "\" fy=\"";
        tenths(out, 3 + (r >> 6) % 5);
        out += std::string("\" spreadMethod=\"") + spreads[(r >> 9) % 4] + "\">";
        svgdetail::stops(out, r);
        out += "</radialGradient>\n";
    }
    out += "</defs>\n";
    for (int i = 0; i < svgPaths; ++i) {
        if (i % svgGroupSize == 0) {
            const int group = i / svgGroupSize;
            out += group % 10 == 9 ? "<g opacity=\"0.8\">\n" : "<g>\n";
        }
        const uint32_t h = hashXY(uint32_t(i), 7);
        // Centre and size in tenths of a unit; the curve's points lie around the centre.
        const int64_t cx = hashXY(uint32_t(i), 11) % (svgDrawingW * 10);
        const int64_t cy = hashXY(uint32_t(i), 13) % (svgDrawingH * 10);
        const int64_t size = 200 + hashXY(uint32_t(i), 17) % 1400;
        // dx, dy in hundredths of the size.
        auto point = [&](uint32_t k, int64_t dx, int64_t dy) {
            const uint32_t j = hashXY(uint32_t(i), 100 + k);
            tenths(out, cx + dx * size / 100 + int64_t(j % 401) - 200);
            out += ' ';
            tenths(out, cy + dy * size / 100 + int64_t((j >> 9) % 401) - 200);
        };
        // Four points on a circle joined by cubics whose handles run along it, all jittered.
        static const int corners[4][2] = {{100, 0}, {0, 100}, {-100, 0}, {0, -100}};
        out += "<path d=\"M";
        point(0, corners[0][0], corners[0][1]);
        for (uint32_t k = 0; k < 4; ++k) {
            const int* a = corners[k];
            const int* b = corners[(k + 1) % 4];
            out += " C";
            point(1 + 3 * k, a[0] - a[1] * 55 / 100, a[1] + a[0] * 55 / 100);
            out += ' ';
            point(2 + 3 * k, b[0] + b[1] * 55 / 100, b[1] - b[0] * 55 / 100);
            out += ' ';
            point(k == 3 ? 0 : 3 + 3 * k, b[0], b[1]);
        }
        out += "Z\" fill=\"";
        const uint32_t kind = h % 10;
        if (kind < 6) {
            colour(out, hashXY(uint32_t(i), 19));
            out += '"';
            if (kind == 5) out += " fill-opacity=\"0.6\"";
        } else {
            out += std::string("url(#") + (kind < 8 ? 'l' : 'r') + std::to_string((h >> 8) % svgGradients) + ")\"";
        }
        if ((h >> 4) % 3 == 0) {
            out += " stroke=\"";
            colour(out, hashXY(uint32_t(i), 23));
            out += "\" stroke-width=\"" + std::to_string(1 + (h >> 12) % 8) + "\"";
            if ((h >> 16) % 4 == 0) out += " stroke-opacity=\"0.7\"";
        }
        out += "/>\n";
        if (i % svgGroupSize == svgGroupSize - 1) out += "</g>\n";
    }
    out += "</svg>\n";
    return out;
}

} // namespace vintor::bench
