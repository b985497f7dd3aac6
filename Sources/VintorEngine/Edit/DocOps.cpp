/*
 * Document-wide geometry: image size, canvas size and crop, quarter turns, flips, turns by any
 * angle, and the moving, turning and duplicating of layers. An operation that changes pixels
 * builds one point or pixel mapping and sends the planes, text, shapes, smart objects, paths and
 * guides through it, so they stay in register. The old canvas size and the working rectangle are
 * read before planes are replaced, and the document's new size is set last. Planes are sparse
 * tiles, so a resize or free turn goes through one whole bitmap when that is small enough and tile
 * by tile otherwise.
 */
#include "VintorEngine/Edit/DocOps.hpp"

#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Core/PixelLanes.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <vector>

namespace vintor {

namespace Ops {

// A quarter turn clockwise: pixel (x, y) lands at (h - 1 - y, x) of a picture h wide and w high.
// In a 3 x 2 picture the pixel (0, 0) goes to column 1 of row 0, which is index 0 * 2 + 1 = 1.
std::shared_ptr<Bitmap32> rotate90(const Bitmap32& bitmap) {
    const int64_t w = bitmap.w, h = bitmap.h;
    auto result = std::make_shared<Bitmap32>(h, w);
    Bitmap32& out = *result;
    parallelFor(h, 16, [&](int64_t y) {
        const uint32_t* in = bitmap.row(y);
        // A source row becomes one output column, so rows handled on different threads write to
        // different pixels and need no lock.
        const int64_t column = h - 1 - y;
        for (int64_t x = 0; x < w; ++x) out.px[x * h + column] = in[x];
    });
    return result;
}

} // namespace Ops

namespace DocOps {

namespace {

// Walking planes and layers

// Every pixel plane in the order the document operations handle them: per layer in walk
// order its pixels, depth and mask, then the quick mask, then the alpha channels.
// replace(plane, flattens) gives the new plane; flattens is true for masks and channels.
template <class F>
void eachPlane(Document& doc, F&& replace) {
    for (const auto& entry : doc.walk(true)) replacePlanes(*entry.layer, replace);
    if (doc.quickMask) doc.quickMask = replace(*doc.quickMask, true);
    for (const auto& channel : doc.channels) channel->pixels = replace(*channel->pixels, true);
}

// Hands a text's or a shape's own description to change (a TextSpec& or a ShapeSpec&);
// other kinds have none.
template <class F>
void changeVector(Layer& layer, F&& change) {
    // The two descriptions are different types, so change has to accept either one; callers pass a
    // lambda with an auto& parameter.
    if (auto* text = layer.as<TextLayer>())
        change(*text->text);
    else if (auto* shape = layer.as<ShapeLayer>())
        change(*shape->shape);
}

// Turns a text's or a shape's own description with the canvas.
void turnVector(Layer& layer, const PointMap& f, double degrees) {
    changeVector(layer, [&](auto& spec) { Vector::turn(spec, f, degrees); });
}

RectI tileRect(int64_t tx, int64_t ty) { return {tx * Tiles::size, ty * Tiles::size, Tiles::size, Tiles::size}; }

// The tiles of the plane, sorted, each cut to within (empty parts skipped).
std::vector<RectI> contentParts(const Tiles& plane, const RectI& within) {
    std::vector<RectI> parts;
    for (const TileEntry& t : plane.allSorted()) {
        // Tiles have a fixed size and may stick out of the rectangle being worked on; cutting them
        // here keeps later reads and writes inside it.
        RectI r = tileRect(t.tx, t.ty).intersect(within);
        if (!r.isEmpty()) parts.push_back(r);
    }
    return parts;
}

// Tile keys covering r, added to keys.
void addTiles(std::set<std::pair<int64_t, int64_t>>& keys, const RectI& rect) {
    // Cutting to the plane's extent first bounds the loops below, however far a mapped rectangle
    // reaches.
    const RectI r = rect.intersect(Tiles::extent());
    if (r.isEmpty()) return;
    // The shift rounds down for negative coordinates too, so pixel -1 belongs to tile -1 and not
    // to tile 0. The far edges are exclusive, hence the - 1. Keys are stored as (ty, tx), which
    // makes the set sort them row by row.
    for (int64_t ty = r.y >> Tiles::shift; ty <= (r.bottom() - 1) >> Tiles::shift; ++ty)
        for (int64_t tx = r.x >> Tiles::shift; tx <= (r.right() - 1) >> Tiles::shift; ++tx) keys.emplace(ty, tx);
}

// Results are made in parallel a batch at a time and written serially, so memory stays at
// one batch of tile-sized bitmaps whatever the plane spans.
struct Piece {
    std::shared_ptr<Bitmap32> bitmap;
    int64_t x = 0;
    int64_t y = 0;
};

// make(tx, ty) runs on several threads at once, so it may read shared data but must not write any,
// nor touch out. It returns a Piece with a null bitmap when the tile has nothing to write. With
// 150 keys the batches are 64, 64 and 22.
template <class Make>
void writeInBatches(Tiles& out, const std::vector<std::pair<int64_t, int64_t>>& keys, Make&& make) {
    constexpr int64_t batch = 64;
    const int64_t n = int64_t(keys.size());
    std::vector<Piece> pieces(size_t(std::min(batch, n)));
    for (int64_t b = 0; b < n; b += batch) {
        const int64_t e = std::min(n, b + batch);
        parallelFor(e - b, 1, [&](int64_t i) {
            // A key holds the row first, while make takes the column first.
            const auto [ty, tx] = keys[size_t(b + i)];
            pieces[size_t(i)] = make(tx, ty);
        });
        for (int64_t i = 0; i < e - b; ++i) {
            Piece& p = pieces[size_t(i)];
            if (p.bitmap) out.writeRect(p.x, p.y, *p.bitmap);
            // Releases the bitmap now; otherwise it would live on until its slot is filled again
            // in the next batch.
            p = Piece();
        }
    }
}

// Quarter turns and flips, tile by tile

// Each is a pure permutation of pixels, so every tile of content is moved by itself.
enum class Turn { cw90, half, ccw90, mirrorH, mirrorV };

// Gives a new bitmap and leaves b as it was. For the two quarter turns the result is b.h wide and
// b.w high, which turnedPlace takes into account.
std::shared_ptr<Bitmap32> turnBitmap(const Bitmap32& b, Turn t) {
    switch (t) {
    case Turn::cw90: return Ops::rotate90(b);
    case Turn::half: return Ops::flipV(*Ops::flipH(b));
    // Three clockwise quarter turns make one counter-clockwise turn, so a single rotation loop
    // serves both directions.
    case Turn::ccw90: return Ops::rotate90(*Ops::rotate90(*Ops::rotate90(b)));
    case Turn::mirrorH: return Ops::flipH(b);
    case Turn::mirrorV: return Ops::flipV(b);
    }
    return b.clone();
}

// Where the turned block of source rectangle s lands, for a W x H canvas.
std::pair<int64_t, int64_t> turnedPlace(const RectI& s, Turn t, int64_t W, int64_t H) {
    // Gives the top left corner of the block after the turn, found from the edge of s that ends up
    // there. On a 100 x 60 canvas the block at (10, 20), 30 wide and 5 high, has its bottom at 25,
    // so cw90 puts it at (60 - 25, 10) = (35, 10), now 5 wide and 30 high.
    switch (t) {
    case Turn::cw90: return {H - s.bottom(), s.x};
    case Turn::half: return {W - s.right(), H - s.bottom()};
    case Turn::ccw90: return {s.y, W - s.right()};
    case Turn::mirrorH: return {W - s.right(), s.y};
    case Turn::mirrorV: return {s.x, H - s.bottom()};
    }
    return {s.x, s.y};
}

// W and H are the canvas size before the turn. Parts do not overlap before or after it, so the
// order of the writes does not matter, and areas without tiles simply stay background in the new
// plane.
std::shared_ptr<Tiles> turnedQuarter(const Tiles& plane, const RectI& U, Turn t, int64_t W, int64_t H) {
    auto out = std::make_shared<Tiles>(plane.background());
    for (const RectI& s : contentParts(plane, U)) {
        auto turned = turnBitmap(*plane.readRect(s), t);
        const auto [x, y] = turnedPlace(s, t, W, H);
        out->writeRect(x, y, *turned);
    }
    return out;
}

// Resampling a window of the resized plane

// Ops::resize's taps of destination indices i0 ..< i1, with the source range they read.
struct Window : Ops::Taps {
    int64_t low = 0;  // smallest first
    int64_t high = 0; // largest last
};

// The taps can start before index 0 or end past sourceLength - 1; low and high keep those raw
// values, and the reader clamps them to the edge pixels.
Window window(int64_t sourceLength, int64_t destinationLength, int64_t i0, int64_t i1, Resampling method) {
    Window t;
    static_cast<Ops::Taps&>(t) = Ops::tapsRange(sourceLength, destinationLength, i0, i1, method);
    // The limits start crossed over so that the first tap sets both.
    t.low = INT64_MAX, t.high = INT64_MIN;
    for (size_t k = 0; k < t.first.size(); ++k) {
        t.low = std::min(t.low, t.first[k]);
        t.high = std::max(t.high, t.first[k] + int64_t(t.weights[k].size()) - 1);
    }
    return t;
}

// Destination pixels [i0, i1) x [j0, j1) of the nearest-neighbour resize of U.
std::shared_ptr<Bitmap32> nearestWindow(const Tiles& plane, const RectI& U, int64_t nw, int64_t nh, const RectI& d) {
    auto out = std::make_shared<Bitmap32>(d.w, d.h);
    std::vector<int64_t> columns(static_cast<size_t>(d.w));
    // The source column is the one under the destination pixel's centre. For 4 columns reduced to
    // 2, i = 0 gives 0.5 * 4 / 2 = 1 and i = 1 gives 1.5 * 4 / 2 = 3. The min keeps rounding from
    // stepping past the last column. The columns are the same for all rows, so they are worked out
    // once.
    for (int64_t i = 0; i < d.w; ++i)
        columns[size_t(i)] = std::min(toInt((double(d.x + i) + 0.5) * double(U.w) / double(nw)), U.w - 1);
    for (int64_t j = 0; j < d.h; ++j) {
        const int64_t sy = std::min(toInt((double(d.y + j) + 0.5) * double(U.h) / double(nh)), U.h - 1);
        uint32_t* o = out->row(j);
        for (int64_t i = 0; i < d.w; ++i) o[i] = plane.get(U.x + columns[size_t(i)], U.y + sy);
    }
    return out;
}

// Destination pixels d (in block coordinates) of the separable resize of U to nw x nh,
// with the same sums in the same order as Ops::resize; source rows are read a band at a time.
std::shared_ptr<Bitmap32> separableWindow(const Tiles& plane, const RectI& U, int64_t nw, int64_t nh, const RectI& d,
                                          Resampling method) {
    using lanes::F4;
    // The resize is split in two: across filters a source row into d.w values, and down says how
    // much of that row goes into each output row. Both are asked for the indices in d alone, so
    // the cost follows the tile and not the whole picture.
    const Window across = window(U.w, nw, d.x, d.right(), method);
    const Window down = window(U.h, nh, d.y, d.bottom(), method);
    // Only the source columns these taps can touch are read, cut to the edges of U; column indices
    // below count from cLo.
    const int64_t cLo = std::clamp<int64_t>(across.low, 0, U.w - 1);
    const int64_t cHi = std::clamp<int64_t>(across.high, 0, U.w - 1);
    const int64_t cols = cHi - cLo + 1;
    // A band holds about a million pixels at most unless a single row is longer: 1,000 columns
    // give the full 64 rows, 100,000 give 10, and 2,000,000 give 1.
    const int64_t bandRows = std::clamp<int64_t>((int64_t(1) << 20) / cols, 1, 64);

    std::vector<F4> colours(static_cast<size_t>(cols));
    std::vector<float> alphas(static_cast<size_t>(cols));
    std::vector<F4> filtered(static_cast<size_t>(d.w));
    // One running total per output pixel, filled row by row as the source rows go by, so filtered
    // source rows need not be kept.
    std::vector<F4> sums(size_t(d.w * d.h), lanes::zero);
    std::shared_ptr<Bitmap32> band;
    // No clamped row is -1, so the first pass of the loop always filters.
    int64_t bandTop = 0, filteredRow = -1;

    // The horizontal taps flattened, edge columns repeated, zero weights left out: a zero
    // weight only adds a zero to the sum, so leaving it out changes no pixel.
    std::vector<int64_t> tapStart{0}, tapColumn;
    std::vector<float> tapWeight;
    // Output column i owns the taps from tapStart[i] up to, but not including, tapStart[i + 1]; a
    // column with no nonzero weight gets an empty span and a zero sum.
    for (int64_t i = 0; i < d.w; ++i) {
        const std::vector<float>& w = across.weights[size_t(i)];
        for (size_t j = 0; j < w.size(); ++j) {
            if (w[j] == 0.0f) continue;
            tapColumn.push_back(std::clamp<int64_t>(across.first[size_t(i)] + int64_t(j), 0, U.w - 1) - cLo);
            tapWeight.push_back(w[j]);
        }
        tapStart.push_back(int64_t(tapColumn.size()));
    }

    // r runs over the raw tap range, which can pass both ends of U. The clamped row sr never goes
    // down as r rises, so the bands move forward and none is read twice.
    for (int64_t r = down.low; r <= down.high; ++r) {
        const int64_t sr = std::clamp<int64_t>(r, 0, U.h - 1);
        // Past an edge the same row comes up several times; its filtered values are reused and
        // just added again with other weights.
        if (sr != filteredRow) {
            if (!band || sr < bandTop || sr >= bandTop + band->h) {
                bandTop = sr;
                // The last band is shortened so that it does not read below U.
                band = plane.readRect({U.x + cLo, U.y + sr, cols, std::min(bandRows, U.h - sr)});
            }
            const uint32_t* in = band->row(sr - bandTop);
            for (int64_t x = 0; x < cols; ++x) {
                colours[size_t(x)] = lanes::colour(in[x]);
                alphas[size_t(x)] = float(in[x] >> 24);
            }
            for (int64_t i = 0; i < d.w; ++i) {
                F4 sum = lanes::zero;
                for (int64_t k = tapStart[size_t(i)]; k < tapStart[size_t(i) + 1]; ++k) {
                    const size_t c = size_t(tapColumn[size_t(k)]);
                    // Colour is weighted by its own alpha as well as by the filter, so a fully
                    // transparent pixel adds none of its hidden colour to its neighbours.
                    const float wa = tapWeight[size_t(k)] * alphas[c];
                    sum += wa * colours[c];
                }
                filtered[size_t(i)] = sum;
            }
            filteredRow = sr;
        }
        for (int64_t y = 0; y < d.h; ++y) {
            const int64_t first = down.first[size_t(y)];
            const std::vector<float>& w = down.weights[size_t(y)];
            // A source row counts for the output rows whose taps cover it and is passed over for
            // the rest.
            if (r < first || r >= first + int64_t(w.size())) continue;
            const float wr = w[size_t(r - first)];
            if (wr == 0.0f) continue;
            F4* s = sums.data() + y * d.w;
            for (int64_t x = 0; x < d.w; ++x) s[x] += wr * filtered[size_t(x)];
        }
    }
    auto out = std::make_shared<Bitmap32>(d.w, d.h);
    // The sums are still alpha-weighted here; lanes::pixel turns each into a packed pixel.
    for (int64_t i = 0; i < d.w * d.h; ++i) out->px[i] = lanes::pixel(sums[size_t(i)]);
    return out;
}

// Destination indices [lo, hi) whose windows may read source indices [s0, s1) of a side of
// length n resized to m (edge indices repeat outward, which only widens windows at the ends).
std::pair<int64_t, int64_t> reach(int64_t s0, int64_t s1, int64_t n, int64_t m, Resampling method) {
    // When shrinking, the kernel is stretched by 1 / scale in source pixels. With a kernel support
    // of 2, source indices 40 to 60 of 100 resized to 50 give a support of 4, so lo is (40 - 4 -
    // 2) * 0.5 - 1 = 16 and hi is (60 + 4 + 2) * 0.5 + 1 = 34. The extra margins may add a
    // needless tile, whereas a range too narrow would leave a tile out.
    const double scale = double(m) / double(n);
    const double support = Ops::kernelSupport(method) * std::max(1.0, 1.0 / scale);
    const int64_t lo = floorInt((double(s0) - support - 2.0) * scale) - 1;
    const int64_t hi = ceilInt((double(s1) + support + 2.0) * scale) + 1;
    return {std::clamp<int64_t>(lo, 0, m), std::clamp<int64_t>(hi, 0, m)};
}

// Turning by any angle

RectI mappedBounds(const Matrix4x4& m, double x0, double y0, double x1, double y1) {
    // All four corners are needed, since after a turn any of them can be the leftmost or the
    // topmost. Rounding outward keeps partly covered pixels inside.
    const std::pair<double, double> c[] = {m.map(x0, y0), m.map(x1, y0), m.map(x1, y1), m.map(x0, y1)};
    double minX = c[0].first, maxX = minX, minY = c[0].second, maxY = minY;
    for (const auto& [x, y] : c) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    return RectI::ltrb(floorInt(minX), floorInt(minY), ceilInt(maxX), ceilInt(maxY));
}

// Bitmaps of the canvas's own size are what the operation needs anyway; only working
// rectangles far larger than the canvas (content strayed far out) go tile by tile.
double wholeLimit(int64_t w0, int64_t h0, int64_t w1, int64_t h1) {
    // The products are taken in double, so very long sides cannot overflow an integer. For an 8000
    // x 6000 canvas that keeps its size the limit is at least 96 million pixels.
    return std::max({double(detail::wholeBitmapPixels), 2 * double(w0) * double(h0), 2 * double(w1) * double(h1)});
}

bool fits(int64_t w, int64_t h, double limit) { return double(w) * double(h) <= limit; }

std::shared_ptr<Tiles> turned(const Tiles& plane, const RectI& U, const Matrix4x4& m, bool flatten, double limit) {
    // A thin rectangle turned can span far more than it holds, so the result counts too.
    const RectI to = mappedBounds(m, double(U.x), double(U.y), double(U.right()), double(U.bottom()));
    const bool small = fits(U.w, U.h, limit) && fits(to.w, to.h, limit);
    return small ? detail::turnedWhole(plane, U, m, flatten) : detail::turnedTiled(plane, U, m, flatten);
}

// Picks the route by size alone, counting both the source and the result, since enlarging can make
// a small source too big for one bitmap.
std::shared_ptr<Tiles> resized(const Tiles& plane, const RectI& U, int64_t nw, int64_t nh, int64_t nx, int64_t ny,
                               Resampling method, double limit) {
    const bool small = fits(U.w, U.h, limit) && fits(nw, nh, limit);
    return small ? detail::resizedWhole(plane, U, nw, nh, nx, ny, method)
                 : detail::resizedTiled(plane, U, nw, nh, nx, ny, method);
}

PointMap rotationMap(double degrees, double ox, double oy, double nx, double ny) {
    // Turns about (ox, oy) and carries that point to (nx, ny). At 90 degrees a point one to the
    // right of the centre lands one below the new centre, so positive angles turn clockwise with y
    // pointing down. This must stay the same mapping as rotation(), or vectors and pixels drift
    // apart.
    const double c = std::cos(degrees * std::numbers::pi / 180), s = std::sin(degrees * std::numbers::pi / 180);
    return [=](double x, double y) -> PointD {
        return {c * (x - ox) - s * (y - oy) + nx, s * (x - ox) + c * (y - oy) + ny};
    };
}

// Paths

void mapFigure(std::vector<double>& f, const PointMap& map) {
    if (f.size() < 8) return;
    // The first number is left alone, then come groups of seven: three x, y pairs, which are
    // mapped, and one number that is not. Eight numbers hold one group and fifteen hold two; an
    // incomplete group at the end is left untouched.
    for (size_t k = 0; 7 + 7 * k < f.size(); ++k) {
        const size_t b = 1 + 7 * k;
        for (size_t p = 0; p < 3; ++p) std::tie(f[b + 2 * p], f[b + 2 * p + 1]) = map(f[b + 2 * p], f[b + 2 * p + 1]);
    }
}

void mapData(PathData& data, const PointMap& map) {
    for (auto& figure : data) mapFigure(figure, map);
}

void turnGuides(Document& doc, int64_t a, int64_t W, int64_t H) {
    for (Guide& g : doc.guides) {
        // W and H are the sizes before the turn. On a canvas 600 high, a horizontal guide at 100
        // becomes a vertical one at 600 - 100 = 500. The position is worked out first because it
        // depends on the old direction.
        if (a == 90) {
            g.at = g.vertical ? g.at : double(H) - g.at;
            g.vertical = !g.vertical;
        } else if (a == 270) {
            g.at = g.vertical ? double(W) - g.at : g.at;
            g.vertical = !g.vertical;
        } else {
            // A half turn keeps a guide's direction and measures it from the opposite edge.
            // Callers pass 90, 180 or 270, so this branch is the 180 case.
            g.at = (g.vertical ? double(W) : double(H)) - g.at;
        }
    }
}

std::shared_ptr<Tiles> emptyLike(const Tiles& plane) { return std::make_shared<Tiles>(plane.background()); }

} // namespace

// Planes

namespace detail {

std::shared_ptr<Tiles> resizedWhole(const Tiles& plane, const RectI& U, int64_t nw, int64_t nh, int64_t nx,
                                    int64_t ny, Resampling method) {
    // The background is carried over, so parts of the plane that are not written look as they did
    // before.
    auto out = emptyLike(plane);
    out->writeRect(nx, ny, *Ops::resize(*plane.readRect(U), nw, nh, method));
    return out;
}

std::shared_ptr<Tiles> resizedTiled(const Tiles& plane, const RectI& U, int64_t nw, int64_t nh, int64_t nx,
                                    int64_t ny, Resampling method) {
    nw = std::max<int64_t>(nw, 1), nh = std::max<int64_t>(nh, 1);
    auto out = emptyLike(plane);
    const std::vector<RectI> parts = contentParts(plane, U);
    // With no change of size the tiles are just moved from U's corner to (nx, ny), with no
    // filtering.
    if (nw == U.w && nh == U.h) {
        // Ops::resize copies at the same size.
        for (const RectI& s : parts) out->writeRect(s.x - U.x + nx, s.y - U.y + ny, *plane.readRect(s));
        return out;
    }
    // Away from content every window reads only the background, which resamples to itself.
    std::set<std::pair<int64_t, int64_t>> keys;
    // reach works in indices counted from U's corner, so the parts are shifted there first and the
    // answer is shifted to (nx, ny) afterwards. Neighbouring parts often reach the same tile; the
    // set keeps it once.
    for (const RectI& s : parts) {
        const auto [i0, i1] = reach(s.x - U.x, s.right() - U.x, U.w, nw, method);
        const auto [j0, j1] = reach(s.y - U.y, s.bottom() - U.y, U.h, nh, method);
        addTiles(keys, RectI::ltrb(nx + i0, ny + j0, nx + i1, ny + j1));
    }
    const RectI block(nx, ny, nw, nh);
    writeInBatches(*out, {keys.begin(), keys.end()}, [&](int64_t tx, int64_t ty) -> Piece {
        // A key names a whole tile, which can stick out of the resized block; there are no
        // destination pixels to compute beyond it.
        const RectI r = tileRect(tx, ty).intersect(block);
        if (r.isEmpty()) return {};
        const RectI d = r.offset(-nx, -ny);
        auto b = method == Resampling::nearest ? nearestWindow(plane, U, nw, nh, d)
                                               : separableWindow(plane, U, nw, nh, d, method);
        return {b, r.x, r.y};
    });
    return out;
}

std::shared_ptr<Tiles> turnedWhole(const Tiles& plane, const RectI& U, const Matrix4x4& m, bool flatten) {
    Ops::Transformed t = Ops::transform(*plane.readRect(U), m, double(U.x), double(U.y), Resampling::bicubic);
    // Masks and channels are laid over their background here, so areas the turned rectangle does
    // not cover do not end up transparent; layer pixels keep their transparency.
    if (flatten) Ops::flattenOnto(*t.bitmap, plane.background());
    auto out = emptyLike(plane);
    out->writeRect(t.x, t.y, *t.bitmap);
    out->trim();
    return out;
}

std::shared_ptr<Tiles> turnedTiled(const Tiles& plane, const RectI& U, const Matrix4x4& m, bool flatten) {
    constexpr int64_t farAway = int64_t(1) << 24;
    auto out = emptyLike(plane);
    const std::optional<Matrix4x4> inverse = m.inverted();
    // A matrix that cannot be inverted or an empty rectangle gives a plane with nothing but its
    // background.
    if (!inverse || U.isEmpty()) return out;
    const RectI whole = mappedBounds(m, double(U.x), double(U.y), double(U.right()), double(U.bottom()));
    // Destination tiles that the cubic kernel (two pixels each way) can carry content into;
    // the rest shows the background (flattened) or nothing.
    std::set<std::pair<int64_t, int64_t>> keys;
    // Content is widened by the kernel before it is mapped, and the result by one more pixel, so
    // soft edges that spill into a neighbouring tile are not cut off.
    for (const RectI& s : contentParts(plane, U))
        addTiles(keys, mappedBounds(m, double(s.x - 2), double(s.y - 2), double(s.right() + 2), double(s.bottom() + 2))
                           .inflate(1)
                           .intersect(whole));
    writeInBatches(*out, {keys.begin(), keys.end()}, [&](int64_t tx, int64_t ty) -> Piece {
        const RectI t = tileRect(tx, ty).intersect(whole);
        if (t.isEmpty()) return {};
        // Every source pixel that can reach the tile, and nothing outside U, which the whole
        // plane's transform would not see either.
        const RectI source = mappedBounds(*inverse, double(t.x), double(t.y), double(t.right()), double(t.bottom()))
                                 .inflate(3)
                                 .intersect(U);
        if (source.isEmpty()) return {};
        auto bitmap = plane.readRect(source);
        Ops::Transformed r;
        if (std::max({std::abs(t.x), std::abs(t.y), std::abs(source.x), std::abs(source.y)}) < farAway) {
            r = Ops::transform(*bitmap, m, double(source.x), double(source.y), Resampling::bicubic, t);
        } else {
            // The transform keeps its bounds within 1e8 pixels: far out, work in coordinates
            // local to the tile and the source block instead.
            Matrix4x4 in = Matrix4x4::identity(), back = Matrix4x4::identity();
            // The product applies left to right: block coordinates to plane coordinates, then the
            // turn, then plane to tile coordinates. For a tile at x = 20,000,000, past the limit
            // of 16,777,216, back subtracts that amount, so the transform sees small numbers.
            in.m41 = double(source.x), in.m42 = double(source.y);
            back.m41 = -double(t.x), back.m42 = -double(t.y);
            r = Ops::transform(*bitmap, in * m * back, 0, 0, Resampling::bicubic, t.offset(-t.x, -t.y));
            // The result was placed relative to the tile, so its position goes back to plane
            // coordinates before it is written.
            r.x += t.x, r.y += t.y;
        }
        if (flatten) Ops::flattenOnto(*r.bitmap, plane.background());
        return {r.bitmap, r.x, r.y};
    });
    out->trim();
    return out;
}

} // namespace detail

void eachBitmap(Document& doc, const RectI& rect, const BitmapTransform& transform, const BitmapPlace& place) {
    // Replaces each plane with the transformed contents of rect; pixels outside rect are dropped.
    // place gets the transformed bitmap, so the position can depend on its new size. Nothing but
    // planes changes here: canvas size, paths and guides are up to the caller.
    eachPlane(doc, [&](const Tiles& plane, bool) {
        auto b = transform(*plane.readRect(rect));
        const auto [x, y] = place(*b);
        auto out = emptyLike(plane);
        out->writeRect(x, y, *b);
        return out;
    });
}

void mapPath(Document& doc, const PointMap& map) {
    // With a saved path active, the work path is replaced by a copy of that path after mapping, so
    // the two agree; otherwise the work path itself is mapped. The index is put back after
    // setWorkPath has run, and an index out of range ends as -1.
    const int64_t remembered = doc.activePath;
    doc.activePath = -1;
    for (NamedPath& p : doc.paths) mapData(p.data, map);
    if (remembered >= 0 && remembered < int64_t(doc.paths.size())) {
        doc.setWorkPath(doc.paths[size_t(remembered)].data);
        doc.activePath = remembered;
    } else if (doc.workPath()) {
        PathData work = *doc.workPath();
        mapData(work, map);
        doc.setWorkPath(std::move(work));
    }
}

// Image Size

void resize(Document& doc, int64_t width, int64_t height, Resampling method) {
    // Sizes of zero or less count as 1, and an unchanged size returns early, so pixels are not
    // resampled and the selection survives.
    width = std::max<int64_t>(width, 1), height = std::max<int64_t>(height, 1);
    if (width == doc.width() && height == doc.height()) return;
    // The working rectangle takes in layer content outside the canvas, so that is scaled too.
    // Going from 1000 to 500 wide, a rectangle from x = -100 with a width of 1200 becomes one from
    // -50 with a width of 600.
    const RectI U = workingRect(doc);
    const double sx = double(width) / double(doc.width()), sy = double(height) / double(doc.height());
    const int64_t nw = std::max<int64_t>(1, roundInt(double(U.w) * sx));
    const int64_t nh = std::max<int64_t>(1, roundInt(double(U.h) * sy));
    const int64_t nx = roundInt(double(U.x) * sx), ny = roundInt(double(U.y) * sy);
    const double limit = wholeLimit(doc.width(), doc.height(), width, height);
    eachPlane(doc, [&](const Tiles& plane, bool) { return resized(plane, U, nw, nh, nx, ny, method, limit); });

    const PointMap scale = [=](double x, double y) -> PointD { return {x * sx, y * sy}; };
    const RectI newCanvas(0, 0, width, height);
    for (const auto& entry : doc.walk(true)) {
        Layer& layer = *entry.layer;
        if (auto* text = layer.as<TextLayer>()) {
            TextSpec& t = *text->text;
            // Widths and horizontal indents follow the horizontal scale; the type size and
            // vertical spacing follow the vertical one.
            t.x *= sx, t.boxWidth *= sx, t.indentLeft *= sx, t.indentRight *= sx, t.indentFirst *= sx;
            t.y *= sy, t.size *= sy, t.baselineShift *= sy, t.spaceBefore *= sy, t.spaceAfter *= sy;
            Vector::mapPath(t, scale);
            text->photoshop = nullptr;
        } else if (auto* shape = layer.as<ShapeLayer>()) {
            ShapeSpec& s = *shape->shape;
            s.x *= sx, s.w *= sx, s.y *= sy, s.h *= sy;
            // A radius and a stroke have no direction, so they take the mean of the two scales:
            // 0.5 and 1 give 0.75.
            s.radius *= (sx + sy) / 2, s.strokeWidth *= (sx + sy) / 2;
        } else if (auto* smart = layer.as<SmartObjectLayer>()) {
            // The corners have to move before the redraw, which works from them. The new canvas is
            // passed in because the document still has its old size here.
            SmartObjects::mapCorners(*smart, scale);
            SmartObjects::render(*smart, newCanvas);
        }
    }
    doc.selection = nullptr;
    // A vertical guide holds an x position and a horizontal one a y position.
    for (Guide& g : doc.guides) g.at *= g.vertical ? sx : sy;
    mapPath(doc, scale);
    for (const auto& entry : doc.walk(true))
        if (FrameSpec* f = entry.layer->frame.get()) f->x *= sx, f->w *= sx, f->y *= sy, f->h *= sy;
    doc.setSize(width, height);
}

// Canvas Size and crop

void keep(Tiles& plane, const RectI& r) {
    // Fills everything outside r with the background, in place, so the plane must not be shared
    // with another owner. The bands above and below take the full width and the side bands just
    // the rows of r. With tiles over 0 to 512 both ways and r from 100 to 300, they are rows 0 to
    // 100 and 300 to 512, then columns 0 to 100 and 300 to 512 of rows 100 to 300.
    const RectI t = plane.tileBounds();
    if (t.isEmpty()) return;
    const uint32_t bg = plane.background();
    auto band = [&](int64_t l, int64_t top, int64_t right, int64_t bottom) {
        if (right > l && bottom > top) plane.fill(RectI::ltrb(l, top, right, bottom), bg);
    };
    band(t.x, t.y, t.right(), std::min(t.bottom(), r.y));
    band(t.x, std::max(t.y, r.bottom()), t.right(), t.bottom());
    band(t.x, r.y, std::min(t.right(), r.x), r.bottom());
    band(std::max(t.x, r.right()), r.y, t.right(), r.bottom());
    plane.trim();
}

void setCanvas(Document& doc, const RectI& rect, bool deleteOutside) {
    // The rectangle is in the old canvas's coordinates and its corner becomes the new origin, so
    // everything moves by (-rx, -ry). A negative corner adds room at the left or top.
    const int64_t rx = rect.x, ry = rect.y;
    // A canvas is never smaller than 1 x 1, whatever the rectangle says.
    const int64_t rw = std::max<int64_t>(rect.w, 1), rh = std::max<int64_t>(rect.h, 1);
    const RectI inside(0, 0, rw, rh);
    for (const auto& entry : doc.walk(true)) {
        Layer& layer = *entry.layer;
        // Moved even by nothing: keep() below changes the moved planes, never shared ones.
        moveOwn(layer, -rx, -ry);
        // Without deleteOutside, content beyond the new edges stays in the layer. With it, a smart
        // object loses outside depth but keeps its pixels whole.
        if (auto* raster = layer.as<RasterLayer>(); raster && deleteOutside) {
            if (raster->depth) keep(*raster->depth, inside);
            if (!layer.as<SmartObjectLayer>()) keep(*raster->pixels, inside);
        }
    }

    if (doc.selection) {
        const Selection& old = *doc.selection;
        auto fresh = std::make_shared<Selection>(rw, rh);
        // Just the overlap of the old canvas and the new one is copied; the rest of the new
        // selection stays as constructed. With rx = -10 the old column 0 is copied to column 10.
        const RectI common = RectI(0, 0, old.w, old.h).intersect(RectI(rx, ry, rw, rh));
        for (int64_t y = common.y; y < common.bottom(); ++y)
            std::memcpy(fresh->a + (y - ry) * rw + (common.x - rx), old.a + y * old.w + common.x, size_t(common.w));
        // A selection with nothing left in it becomes no selection.
        doc.selection = fresh->bounds().isEmpty() ? nullptr : fresh;
    }

    std::vector<Guide> guides;
    for (Guide g : doc.guides) {
        g.at -= g.vertical ? double(rx) : double(ry);
        // Guides lying exactly on either edge are kept; those beyond are dropped.
        if (g.at >= 0 && g.at <= double(g.vertical ? rw : rh)) guides.push_back(g);
    }
    doc.guides = std::move(guides);

    if (doc.quickMask) doc.quickMask = doc.quickMask->moved(-rx, -ry);
    // Channels are cut to the canvas whatever deleteOutside says, while the quick mask above is
    // just moved.
    for (const auto& channel : doc.channels) {
        channel->pixels = channel->pixels->moved(-rx, -ry);
        keep(*channel->pixels, inside);
    }
    mapPath(doc, [=](double x, double y) -> PointD { return {x - double(rx), y - double(ry)}; });
    doc.setSize(rw, rh);
}

// Quarter turns and flips

void rotate(Document& doc, int64_t degrees) {
    const int64_t W = doc.width(), H = doc.height();
    // The remainder keeps the sign in C++, so -90 becomes 270, and 450 becomes 90. Other angles, 0
    // among them, leave the document untouched.
    int64_t a = degrees % 360;
    if (a < 0) a += 360;
    if (a != 90 && a != 180 && a != 270) return;
    const RectI U = workingRect(doc);
    const double w = double(W), h = double(H);
    PointMap f;
    Turn turn;
    if (a == 90) {
        // This maps points on the continuous canvas, where the corner (0, 0) goes to (h, 0). Pixel
        // blocks use turnedPlace, which describes the same turn by edges.
        f = [=](double x, double y) -> PointD { return {h - y, x}; };
        turn = Turn::cw90;
    } else if (a == 180) {
        f = [=](double x, double y) -> PointD { return {w - x, h - y}; };
        turn = Turn::half;
    } else {
        f = [=](double x, double y) -> PointD { return {y, w - x}; };
        turn = Turn::ccw90;
    }
    for (const auto& layer : doc.layers) SmartObjects::mapCorners(*layer, f);
    mapPath(doc, f);
    for (const auto& entry : doc.walk(true)) {
        Layer& layer = *entry.layer;
        if (FrameSpec* fr = layer.frame.get()) {
            // Two opposite corners are turned and the box rebuilt from them, because another
            // corner may now be the top left. At 90 degrees on a canvas 100 high, the frame at
            // (10, 20) sized 30 x 40 gives (80, 10) and (40, 40), so it becomes (40, 10) sized 40
            // x 30.
            const auto [px, py] = f(fr->x, fr->y);
            const auto [qx, qy] = f(fr->x + fr->w, fr->y + fr->h);
            fr->x = std::min(px, qx), fr->y = std::min(py, qy);
            fr->w = std::fabs(qx - px), fr->h = std::fabs(qy - py);
        }
        turnVector(layer, f, double(a));
    }
    eachPlane(doc, [&](const Tiles& plane, bool) { return turnedQuarter(plane, U, turn, W, H); });
    // The guides need the old W and H, which were saved at the top; setSize then swaps the two
    // sides for the quarter turns.
    turnGuides(doc, a, W, H);
    if (a != 180) doc.setSize(H, W);
    doc.selection = nullptr;
}

void flip(Document& doc, bool horizontal) {
    const int64_t W = doc.width(), H = doc.height();
    const double w = double(W), h = double(H);
    const PointMap f = horizontal ? PointMap([=](double x, double y) -> PointD { return {w - x, y}; })
                                  : PointMap([=](double x, double y) -> PointD { return {x, h - y}; });
    // Taken before any plane is replaced, so all planes are cut to the same rectangle.
    const RectI U = workingRect(doc);
    for (const auto& layer : doc.layers) SmartObjects::mapCorners(*layer, f);
    mapPath(doc, f);
    for (const auto& entry : doc.walk(true)) {
        Layer& layer = *entry.layer;
        changeVector(layer, [&](auto& spec) { Vector::flip(spec, horizontal, f); });
        if (FrameSpec* fr = layer.frame.get()) {
            // The box's far edge becomes its near edge, so its own width or height comes off as
            // well.
            if (horizontal)
                fr->x = w - fr->x - fr->w;
            else
                fr->y = h - fr->y - fr->h;
        }
    }
    // A horizontal flip moves the vertical guides alone, and a vertical flip the horizontal ones.
    // With a width of 800, a guide at 200 goes to 600.
    for (Guide& g : doc.guides)
        if (g.vertical == horizontal) g.at = (horizontal ? w : h) - g.at;
    const Turn turn = horizontal ? Turn::mirrorH : Turn::mirrorV;
    eachPlane(doc, [&](const Tiles& plane, bool) { return turnedQuarter(plane, U, turn, W, H); });
    doc.selection = nullptr;
}

// Moving one layer

void offset(Layer& layer, int64_t dx, int64_t dy) {
    // A group has to take its contents along, so every layer in the tree is moved, each one by
    // itself.
    if (dx == 0 && dy == 0) return;
    eachInTree(layer, [&](Layer& inside) { moveOwn(inside, dx, dy); });
}

// Rotation by any angle

Matrix4x4 rotation(double degrees, double ox, double oy, double nx, double ny) {
    // Points are row vectors here, with the shift in m41 and m42: x' = c x - s y + m41. The shift
    // is chosen so that (ox, oy) lands exactly on (nx, ny), the same mapping as rotationMap.
    const double c = std::cos(degrees * std::numbers::pi / 180), s = std::sin(degrees * std::numbers::pi / 180);
    Matrix4x4 m;
    m.m11 = c, m.m12 = s, m.m21 = -s, m.m22 = c, m.m33 = 1;
    m.m41 = nx - (c * ox - s * oy);
    m.m42 = ny - (s * ox + c * oy);
    m.m44 = 1;
    return m;
}

void rotateAny(Document& doc, double degrees, bool grow) {
    // Brings the angle within -180 to 180, so 350 becomes -10 and a full turn becomes 0. The
    // negated test below returns for NaN as well as for angles too small to matter.
    const double a = std::remainder(degrees, 360.0);
    if (!(std::fabs(a) >= 1e-9)) return;
    const int64_t W = doc.width(), H = doc.height();
    const double c = std::cos(a * std::numbers::pi / 180), s = std::sin(a * std::numbers::pi / 180);
    int64_t newW = W, newH = H;
    if (grow) {
        // The sides of the upright box around the turned canvas. The small subtraction absorbs
        // rounding: at 90 degrees on 100 x 60 the cosine is not quite 0, and the width could
        // otherwise round up to 61 instead of 60.
        newW = std::max<int64_t>(1, ceilInt(std::fabs(double(W) * c) + std::fabs(double(H) * s) - 1e-6));
        newH = std::max<int64_t>(1, ceilInt(std::fabs(double(W) * s) + std::fabs(double(H) * c) - 1e-6));
    }
    const double ox = double(W) / 2, oy = double(H) / 2, nx = double(newW) / 2, ny = double(newH) / 2;
    const Matrix4x4 m = rotation(a, ox, oy, nx, ny);
    const PointMap f = rotationMap(a, ox, oy, nx, ny);
    const RectI U = workingRect(doc);
    const double limit = wholeLimit(W, H, newW, newH);

    for (const auto& entry : doc.walk(true)) {
        Layer& layer = *entry.layer;
        // A frame is an upright box and cannot describe a tilted one, so it is dropped.
        layer.frame = nullptr;
        replacePlanes(layer, [&](const Tiles& plane, bool flatten) { return turned(plane, U, m, flatten, limit); });
        turnVector(layer, f, a);
    }
    if (doc.quickMask) doc.quickMask = turned(*doc.quickMask, U, m, true, limit);
    for (const auto& channel : doc.channels) channel->pixels = turned(*channel->pixels, U, m, true, limit);

    // Smart objects are redrawn at the turned corners, after their planes were turned above; one
    // that cannot be redrawn keeps those turned pixels.
    for (const auto& layer : doc.layers) SmartObjects::mapCorners(*layer, f);
    const RectI newCanvas(0, 0, newW, newH);
    for (const auto& smart : SmartObjects::all(doc.layers)) SmartObjects::render(*smart, newCanvas);
    mapPath(doc, f);
    doc.selection = nullptr;
    doc.setSize(newW, newH);
}

namespace {

std::shared_ptr<Tiles> turnedOwn(const Tiles& plane, const Matrix4x4& m, bool flatten, double limit) {
    // A single layer is turned over its own bounds, not the document's working rectangle, so other
    // layers' content does not make the work larger.
    const RectI b = plane.bounds();
    return b.isEmpty() ? emptyLike(plane) : turned(plane, b, m, flatten, limit);
}

} // namespace

void turnLayer(Document& doc, Layer& layer, double degrees) {
    const double a = std::remainder(degrees, 360.0);
    if (!(std::fabs(a) >= 1e-9)) return;
    // The centre is that of the canvas, not of the layer, and the canvas keeps its size, so the
    // layer may end up partly outside it.
    const double cx = double(doc.width()) / 2, cy = double(doc.height()) / 2;
    const Matrix4x4 m = rotation(a, cx, cy, cx, cy);
    const PointMap f = rotationMap(a, cx, cy, cx, cy);
    const double limit = wholeLimit(doc.width(), doc.height(), doc.width(), doc.height());

    eachInTree(layer, [&](Layer& inside) {
        inside.frame = nullptr;
        const auto turn = [&](const Tiles& plane, bool flatten) { return turnedOwn(plane, m, flatten, limit); };
        auto* smart = inside.as<SmartObjectLayer>();
        if (smart) SmartObjects::mapCorners(*smart, f);
        // One that cannot be drawn again is turned as pixels, as a whole-document turn leaves it.
        if (smart && SmartObjects::render(*smart, doc.canvas())) {
            if (inside.mask) inside.mask = turn(*inside.mask, true);
        } else {
            replacePlanes(inside, turn);
        }
        turnVector(inside, f, a);
    });
}

// Finds the largest upright rectangle inside a w x h picture turned by the angle, centred on a
// canvas of w x h.
RectI inscribed(int64_t w, int64_t h, double degrees) {
    double t = std::fabs(std::remainder(degrees, 180.0)) * std::numbers::pi / 180;
    if (t > std::numbers::pi / 2) t = std::numbers::pi - t;
    const double sa = std::sin(t), ca = std::cos(t);
    if (sa < 1e-9) return {0, 0, w, h};
    const double shortSide = double(std::min(w, h)), longSide = double(std::max(w, h));
    double rw, rh;
    // In this case the short side is the limit and two opposite corners touch the long sides. For
    // 100 x 60 at 45 degrees, x = 30 and both sides are 30 / 0.7071 = 42.4, which gives 42 x 42 at
    // (29, 9). The second test keeps angles near 45 degrees out of the other branch, where cos2
    // would be close to 0.
    if (shortSide <= 2 * sa * ca * longSide || std::fabs(sa - ca) < 1e-10) {
        const double x = shortSide / 2;
        if (w >= h)
            rw = x / sa, rh = x / ca;
        else
            rw = x / ca, rh = x / sa;
    } else {
        // Here all four corners touch a side. For 100 x 60 at 10 degrees the sides are 93.7 and
        // 44.4, which gives 93 x 44 at (4, 8).
        const double cos2 = ca * ca - sa * sa;
        rw = (double(w) * ca - double(h) * sa) / cos2;
        rh = (double(h) * ca - double(w) * sa) / cos2;
    }
    // Rounding down keeps the rectangle inside the turned picture; the max keeps it from
    // vanishing.
    const int64_t iw = std::max<int64_t>(1, floorInt(rw)), ih = std::max<int64_t>(1, floorInt(rh));
    return {(w - iw + 1) / 2, (h - ih + 1) / 2, iw, ih};
}

// The canvas with the pixel and depth bounds of every raster layer of the tree.
RectI workingRect(const Document& doc) {
    // Starting from the canvas, the result is never smaller than the canvas, even when the layers
    // are empty.
    RectI u = doc.canvas();
    for (const auto& entry : doc.walk(true))
        if (auto* raster = entry.layer->as<RasterLayer>()) {
            u = u.unionWith(raster->pixels->bounds());
            if (raster->depth) u = u.unionWith(raster->depth->bounds());
        }
    return u;
}

std::vector<LayerPtr> duplicateLayers(Document& doc, const std::vector<LayerPtr>& layers) {
    std::vector<LayerPtr> copies;
    LayerPtr activeCopy;
    for (const LayerPtr& source : layers) {
        // Looked up afresh on each pass, because an earlier copy in the same list shifts the
        // positions after it. A layer that is not in the document is skipped.
        const Document::Location at = doc.locate(*source);
        if (at.index < 0) continue;
        LayerPtr copy = source->clone();
        // A clone would otherwise share ids with its source, and the picked set below tells layers
        // apart by id.
        doc.renumber(*copy);
        copy->name = source->name + " copy";
        copy->link = 0;
        std::vector<LayerPtr> list = doc.list(at.parent.get());
        // The copy goes directly after its source, inside the same parent. A source listed twice
        // gets two copies, the later one nearer to it.
        list.insert(list.begin() + std::min<int64_t>(at.index + 1, int64_t(list.size())), copy);
        doc.setList(at.parent.get(), std::move(list));
        if (source == doc.active) activeCopy = copy;
        copies.push_back(copy);
    }
    // When nothing was copied, the active layer and the picked set stay as they were.
    if (copies.empty()) return copies;
    // The active layer inside a picked group has no copy of its own: the topmost copy stands for it.
    doc.active = activeCopy ? activeCopy : copies.back();
    // The copies take over the selection from their sources; the active one is left out of the
    // picked set.
    doc.picked.clear();
    for (const LayerPtr& copy : copies)
        if (copy != doc.active) doc.picked.insert(copy->id);
    return copies;
}

} // namespace DocOps

} // namespace vintor
