#pragma once

// Rows of a bicubic transform traced several result pixels at a time (private to
// Transform.cpp). Every pixel goes through the same double and float operations, in
// the same order, as when traced alone, so the pixels are the same.

#include "VintorEngine/Core/Bitmap.hpp"

#include <cstdint>

namespace vintor::Ops::cubicRows {

// What a row needs of the mapping: per-column products are shared by all rows.
struct Trace {
    const double* xa;  // X * n.m11 for each column
    const double* xb;  // X * n.m12
    const double* xw;  // X * n.m14
    double ya, yb, yw; // Y * n.m21, Y * n.m22, Y * n.m24 of the row
    double n41, n42, n44;
    double m14, m24, m44, side;
    double sx, sy, fx, fy;
    double uMax, vMax; // working width + 1, working height + 1
    bool affine, crosses;
};

// Writes every pixel i0 ..< i1 of the row (0 where nothing maps).
void traceSse2(const Trace& t, const Bitmap32& from, uint32_t* o, int64_t i0, int64_t i1);
void traceAvx2(const Trace& t, const Bitmap32& from, uint32_t* o, int64_t i0, int64_t i1);
// Asks the cache for the source row that pixels i0 ..< i1 of the row reach lowest, which the
// rows before it did not read: a turned picture's rows are read a few pixels at a time, too
// short for the processor to see them coming. Changes no pixel.
void prefetch(const Trace& t, const Bitmap32& from, int64_t i0, int64_t i1);

// The one-pixel form: u, v for column i, or false where nothing maps.
inline bool traceOne(const Trace& t, int64_t i, double& u, double& v) {
    double px = (t.xa[i] + t.ya) + t.n41;
    double py = (t.xb[i] + t.yb) + t.n42;
    if (!t.affine) {
        const double w = (t.xw[i] + t.yw) + t.n44;
        if (!(w >= 1e-9 || w <= -1e-9)) return false;
        px /= w, py /= w;
        if (t.crosses && (px * t.m14 + py * t.m24 + t.m44) * t.side <= 0) return false;
    }
    u = (px - t.sx) * t.fx, v = (py - t.sy) * t.fy;
    return u >= -1.0 && v >= -1.0 && u <= t.uMax && v <= t.vMax;
}

} // namespace vintor::Ops::cubicRows
