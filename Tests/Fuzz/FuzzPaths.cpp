// Reads any bytes as flat path lists, as a damaged file could hold them: the
// loaded path must save back to the whole nodes it was given, and the text,
// polylines, bounds and selection made from it must stay within their limits.

#include "VintorEngine/Model/Paths.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vintor;

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "FuzzPaths: %s\n", what);
    std::abort();
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A flag as save writes it back.
double flag(double v) { return v >= 0.5 ? 1.0 : 0.0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each list: one length byte, then that many doubles of eight bytes (a short
    // final one is zero-padded).
    PathData lists;
    size_t at = 0;
    while (at < size && lists.size() < 64) {
        const size_t count = data[at++];
        std::vector<double> list;
        for (size_t i = 0; i < count && at < size; ++i) {
            uint8_t bytes[8] = {};
            const size_t take = size - at < 8 ? size - at : 8;
            std::memcpy(bytes, data + at, take);
            at += take;
            double v;
            std::memcpy(&v, bytes, 8);
            list.push_back(v);
        }
        lists.push_back(std::move(list));
    }

    auto path = VectorPath::load(lists);
    const PathData saved = path->save();
    size_t f = 0;
    for (const std::vector<double>& list : lists) {
        if (list.size() < 8) continue;
        check(f < saved.size(), "a figure per list of eight or more");
        const std::vector<double>& back = saved[f++];
        check(back.size() == 1 + 7 * ((list.size() - 1) / 7), "whole nodes only");
        for (size_t i = 0; i < back.size(); ++i) {
            const bool isFlag = i % 7 == 0;
            check(sameBits(back[i], isFlag ? flag(list[i]) : list[i]), "numbers kept");
        }
    }
    check(f == saved.size(), "no other figures");

    const std::string text = path->toData();
    check(text.empty() == saved.empty(), "text for every figure");

    for (const std::vector<double>& list : lists) {
        for (double v : list) {
            const std::string n = VectorPath::number(v);
            if (!std::isfinite(v) || std::fabs(v) > 1e12) continue;
            double read = 0;
            const auto r = std::from_chars(n.data(), n.data() + n.size(), read);
            check(r.ec == std::errc() && r.ptr == n.data() + n.size(), "number reads back");
            check(std::fabs(read - v) <= 0.0005 * (1 + 1e-9) + 4.5e-16 * std::fabs(v), "number within half a thousandth");
            check(std::signbit(read) == std::signbit(v), "number keeps its sign");
        }
    }

    const double tolerance = lists.empty() || lists[0].empty() ? 1.0 : lists[0][0];
    size_t segments = 0;
    for (const PathFigurePtr& fig : path->figures) segments += fig->closed ? fig->nodes.size() : fig->nodes.size() - 1;
    size_t points = 0;
    for (const Polyline& line : path->flatten(tolerance)) points += line.points.size();
    check(points <= path->figures.size() + 4000 * segments, "at most 4000 steps a segment");

    const RectD b = path->bounds();
    check(b.isNull() || !(b.w < 0), "bounds width");
    check(b.isNull() || !(b.h < 0), "bounds height");

    if (SelectionPtr s = path->toSelection(48, 40, size % 2 == 0)) {
        check(s->w == 48 && s->h == 40, "selection size");
        check(!s->isEmpty(), "a selection returned covers something");
    }
    return 0;
}
