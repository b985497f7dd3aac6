// Mosaic, Crystallize, Pointillize, Color Halftone and Fragment.

#include "VintorEngine/Filters/PixelateKernels.hpp"
#include "VintorEngine/Filters/FilterRows.hpp"
#include "VintorEngine/Core/Numbers.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace vintor::Filters {

namespace {

// Keeps the top 24 bits, which a float holds exactly, so the result is in 0..<1. Converting all 32
// bits could round up to 1 and push a point into the next cell.
inline float pixelateUnit(uint32_t h) { return float(h >> 8) * 0x1p-24f; }

// The filters' own seed: the low 32 bits of the context's, times 16, plus the
// filter's offset.
inline uint32_t pixelateSeed(const FilterContext& context, uint32_t offset) {
    // The factor 16 leaves the low four bits to the offset. Crystallize uses 5 and 6, Pointillize
    // 9, 10 and 11, so their hash streams stay apart for one context seed; a new offset must avoid
    // these. The product wraps modulo 2^32.
    return uint32_t(uint64_t(context.seed)) * 16u + offset;
}

// For loops that do not go through par. The exception abandons the filter, and buffers held by the
// caller are released as the stack unwinds.
inline void pixelateCheck(const FilterContext& context) {
    if (context.cancel && context.cancel->isCancelled()) throw CancelledError();
}

// A column or row index from a float coordinate, kept inside 0..<size.
inline int64_t pixelateClampedIndex(float v, int64_t size) {
    // The floor comes before the conversion, and points in the scatter margin lie outside the
    // picture: -0.3 becomes -1 and then 0, while a value beyond the far side becomes size - 1.
    return std::min(std::max(toInt(std::floor(double(v))), int64_t(0)), size - 1);
}

// One dot that reaches a Pointillize pixel.
struct PixelateDot {
    // Painting order: dots with higher keys are blended later and so lie on top.
    uint32_t key;
    // Coverage, above 0 and at most 1.
    float t;
    uint32_t colour;
};

} // namespace

// Puts one random point in each square cell, in pixel coordinates. Grid column j stands for
// picture cell j - 2, which leaves two spare cells on every side, so callers can search neighbours
// without bounds checks. A width of 100 with cell 8 gives 13 + 4 = 17 columns. The cell must be at
// least 1.
Scatter scatter(int64_t w, int64_t h, int64_t cell, uint32_t seed) {
    Scatter grid;
    grid.gw = (w + cell - 1) / cell + 4;
    grid.gh = (h + cell - 1) / cell + 4;
    grid.sx = std::make_shared<Buf<float>>(grid.gw * grid.gh);
    grid.sy = std::make_shared<Buf<float>>(grid.gw * grid.gh);
    const float c = float(cell);
    for (int64_t i = 0; i < grid.gh; ++i)
        for (int64_t j = 0; j < grid.gw; ++j) {
            const int64_t k = i * grid.gw + j;
            // For cell 8, column 2 and a unit value of 0.25 the point is at x = 2; column 0 yields
            // -16 up to -8.
            grid.sx->p[k] = (pixelateUnit(hash(seed, uint32_t(j), uint32_t(i))) + float(j - 2)) * c;
            // A different seed from the x line; with the same one both fractions would be equal
            // and the points would lie on cell diagonals.
            grid.sy->p[k] = (pixelateUnit(hash(seed + 1, uint32_t(j), uint32_t(i))) + float(i - 2)) * c;
        }
    return grid;
}

// Mosaic

std::shared_ptr<Bitmap32> mosaic(const Bitmap32& bitmap, int64_t cell, FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    const int64_t c = std::max<int64_t>(cell, 1);
    // Rounded up so a partial cell at the right still counts: width 20 with cell 8 makes 3 cells,
    // the last 4 pixels wide.
    const int64_t across = (w + c - 1) / c;
    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    par(context, (h + c - 1) / c, 0.0, 1.0, [&](int64_t band) {
        const int64_t y0 = band * c, y1 = std::min(y0 + c, h);
        // All cells of the band are summed side by side, a pixel row at a
        // time, which keeps each cell's order (rows down, pixels across) while
        // its neighbours' sums run alongside.
        Buf<Float4> sums(across, true);
        Buf<uint32_t> words(across);
        for (int64_t y = y0; y < y1; ++y) {
            const uint32_t* src = bitmap.row(y);
            for (int64_t k = 0; k < across; ++k) {
                const int64_t x0 = k * c, x1 = std::min(x0 + c, w);
                Lanes acc = lanesOf(sums.p[k]);
                for (int64_t x = x0; x < x1; ++x) acc += premultiplied(src[x]);
                setLanes(sums.p[k], acc);
            }
        }
        for (int64_t k = 0; k < across; ++k) {
            const int64_t x0 = k * c, x1 = std::min(x0 + c, w);
            // Counts the pixels really summed, since cells at the right and bottom may be cut. A
            // cell of 4 by 8 divides by 32, not 64; the full size would make edge cells darker and
            // more transparent.
            const float n = float((x1 - x0) * (y1 - y0));
            const Lanes count = {n, n, n, n};
            // The mean is taken of premultiplied values, so transparent pixels lower the alpha
            // without tinting the colour.
            words.p[k] = straightWord(lanesOf(sums.p[k]) / count);
        }
        for (int64_t y = y0; y < y1; ++y) {
            uint32_t* dst = result->row(y);
            for (int64_t k = 0; k < across; ++k) {
                const int64_t x0 = k * c, x1 = std::min(x0 + c, w);
                std::fill(dst + x0, dst + x1, words.p[k]);
            }
        }
    });
    return result;
}

// Crystallize

std::shared_ptr<Bitmap32> crystallize(const Bitmap32& bitmap, int64_t cell, FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    const int64_t c = std::max<int64_t>(cell, 1);
    const Scatter grid = scatter(w, h, c, pixelateSeed(context, 5));
    const int64_t gw = grid.gw, points = grid.gw * grid.gh;
    const float* sx = grid.sx->p;
    const float* sy = grid.sy->p;
    // Per pixel: the nearest point, the second nearest, and how much of the second one's colour to
    // mix in. The first pass fills all three, and the last pass reads them once the means are
    // known.
    Buf<int32_t> owner(w * h);
    Buf<int32_t> second(w * h);
    Buf<uint8_t> edge(w * h);

    par(context, h, 0.0, 0.6, [&](int64_t y) {
        const float py = float(y) + 0.5f;
        const int64_t cy = y / c;
        for (int64_t x = 0; x < w; ++x) {
            const float px = float(x) + 0.5f;
            const int64_t cx = x / c;
            float d1 = FLT_MAX, d2 = FLT_MAX;
            int64_t best = 0, next = 0;
            // Five rows and columns centred on the pixel's own cell, which is grid index cx + 2.
            // The largest cx is gw - 5, so cx + 4 still falls on the last column, and rows work
            // the same way. Narrowing the scatter margin would make this read out of bounds.
            for (int64_t i = cy; i < cy + 5; ++i)
                for (int64_t j = cx; j < cx + 5; ++j) {
                    const int64_t k = i * gw + j;
                    const float ex = sx[k] - px, ey = sy[k] - py;
                    const float d = ex * ex + ey * ey;
                    if (d < d1) {
                        // The old nearest moves down to second place before it is overwritten.
                        // Because the comparisons are strict, the point met first wins a tie.
                        d2 = d1;
                        next = best;
                        d1 = d;
                        best = k;
                    } else if (d < d2) {
                        d2 = d;
                        next = k;
                    }
                }
            const int64_t at = y * w + x;
            owner.p[at] = int32_t(best);
            second.p[at] = int32_t(next);
            const float bx = sx[best] - sx[next], by = sy[best] - sy[next];
            const float d = std::sqrt(bx * bx + by * by);
            uint8_t e = 0;
            // Coinciding points have no border between them, and the division below would fail, so
            // the edge stays 0.
            if (d > 0.0001f) {
                // Turns the squared distances into the pixel's distance from the line halfway
                // between the two points. With points at 0 and 10 and the pixel at 4.8, (27.04 -
                // 23.04) / 20 = 0.2, which is 5 - 4.8.
                const float m = (d2 - d1) / (2.0f * d);
                // The mix fades out half a pixel from the border. A distance of 0.2 gives 76, and
                // on the border itself 127, about half, so both sides meet at nearly the same
                // colour.
                if (m < 0.5f) e = uint8_t((0.5f - m) * 255.0f);
            }
            edge.p[at] = e;
        }
    });

    // Sums and counts are added to before they are ever assigned, so both must start at zero.
    Buf<Float4> means(points, true);
    Buf<int32_t> counts(points, true);
    // Runs row by row outside par because a crystal spans several rows, and rows handled at once
    // would race on the same sum.
    for (int64_t y = 0; y < h; ++y) {
        pixelateCheck(context);
        const uint32_t* src = bitmap.row(y);
        const int32_t* own = owner.p + y * w;
        for (int64_t x = 0; x < w; ++x) {
            Float4& sum = means.p[own[x]];
            setLanes(sum, lanesOf(sum) + premultiplied(src[x]));
            ++counts.p[own[x]];
        }
    }
    // Points that own no pixel, such as those far out in the margin, are skipped, which avoids
    // dividing by zero.
    for (int64_t k = 0; k < points; ++k)
        if (counts.p[k] > 0) {
            const float n = float(counts.p[k]);
            const Lanes count = {n, n, n, n};
            setLanes(means.p[k], lanesOf(means.p[k]) / count);
        }

    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    par(context, h, 0.7, 1.0, [&](int64_t y) {
        uint32_t* dst = result->row(y);
        for (int64_t x = 0; x < w; ++x) {
            const int64_t at = y * w + x;
            const Lanes mine = lanesOf(means.p[owner.p[at]]);
            const uint8_t e = edge.p[at];
            const int32_t other = second.p[at];
            // The second nearest point may own no pixel. Its mean is then still zero, and mixing
            // it in would leave a see-through fringe, so the pixel keeps its own crystal's colour.
            if (e != 0 && counts.p[other] > 0) {
                const float f = float(e) * (1.0f / 255.0f);
                dst[x] = straightWord(f * lanesOf(means.p[other]) + (1.0f - f) * mine);
            } else {
                dst[x] = straightWord(mine);
            }
        }
    });
    return result;
}

// Pointillize

std::shared_ptr<Bitmap32> pointillize(const Bitmap32& bitmap, int64_t cell, FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    const int64_t c = std::max<int64_t>(cell, 1);
    const uint32_t seed = pixelateSeed(context, 9);
    const Scatter grid = scatter(w, h, c, seed);
    const int64_t gw = grid.gw, points = grid.gw * grid.gh;
    const float* sx = grid.sx->p;
    const float* sy = grid.sy->p;

    Buf<uint32_t> colours(points);
    Buf<uint32_t> keys(points);
    for (int64_t i = 0; i < grid.gh; ++i)
        for (int64_t j = 0; j < gw; ++j) {
            const int64_t k = i * gw + j;
            // Each dot takes the single pixel under its centre; dots centred outside the picture
            // take the nearest edge pixel.
            colours.p[k] = bitmap(pixelateClampedIndex(sx[k], w), pixelateClampedIndex(sy[k], h));
            // One key per dot, not per pixel, so overlapping dots are stacked the same way in
            // every pixel they share.
            keys.p[k] = hash(seed + 2, uint32_t(j), uint32_t(i));
        }

    // Half a cell plus half a pixel, so that the one pixel wide soft rim is centred on the nominal
    // edge. Cell 5 gives 3.
    const float radius = float(c) * 0.5f + 0.5f;
    const uint32_t bg = context.background;
    const float background[3] = {float(bg & 0xFF), float((bg >> 8) & 0xFF), float((bg >> 16) & 0xFF)};
    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    par(context, h, 0.0, 1.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t* dst = result->row(y);
        const float py = float(y) + 0.5f;
        const int64_t gy = y / c;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            if ((p >> 24) == 0) {
                dst[x] = p;
                continue;
            }
            const float px = float(x) + 0.5f;
            const int64_t gx = x / c;
            // Must hold the whole 3 by 3 search below. That search is wide enough: a point two
            // cells away is more than one cell from the pixel centre, beyond the dot's reach.
            PixelateDot dots[9];
            int n = 0;
            for (int64_t i = gy + 1; i <= gy + 3; ++i)
                for (int64_t j = gx + 1; j <= gx + 3; ++j) {
                    const int64_t k = i * gw + j;
                    const uint32_t colour = colours.p[k];
                    // A dot sampled from a fully transparent pixel has no colour to paint, so it
                    // is left out.
                    if ((colour >> 24) == 0) continue;
                    const float ex = sx[k] - px, ey = sy[k] - py;
                    // Depth inside the rim, in pixels. With radius 3, a distance of 2.4 covers
                    // 0.6, and a distance of 1 gives 2, cut to 1 when stored.
                    const float t = radius - std::sqrt(ex * ex + ey * ey);
                    if (!(t > 0.0f)) continue;
                    // Insertion after every entry of a key not above its own.
                    const uint32_t key = keys.p[k];
                    int at = n;
                    // Shifts higher keys up one slot, keeping the list sorted as it grows. Equal
                    // keys stay in grid order, which is also the same for every pixel.
                    while (at > 0 && dots[at - 1].key > key) {
                        dots[at] = dots[at - 1];
                        --at;
                    }
                    dots[at] = {key, std::min(t, 1.0f), colour};
                    ++n;
                }
            float v[3] = {background[0], background[1], background[2]};
            // Blends from the lowest key up, starting with the background: 100 at coverage 0.6
            // over 255 gives 60 + 102 = 162.
            for (int q = 0; q < n; ++q) {
                const float t = dots[q].t;
                for (int ch = 0; ch < 3; ++ch)
                    v[ch] = t * float((dots[q].colour >> (8 * ch)) & 0xFF) + (1.0f - t) * v[ch];
            }
            // Alpha comes from the source pixel, so dots and background never spread beyond the
            // picture's own shape.
            dst[x] = Px::pack(int(p >> 24), Px::clamp(v[2]), Px::clamp(v[1]), Px::clamp(v[0]));
        }
    });
    return result;
}

// Color Halftone

std::shared_ptr<Bitmap32> halftone(const Bitmap32& bitmap, int64_t maxRadius, FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    const auto buf = pre(bitmap, context);
    // Blurred first so that the one pixel read at each grid point stands for its surroundings.
    gauss(*buf, w, h, 0.5 * double(maxRadius), context, 0.0, 0.3);

    // Distance between dot centres, twice the radius and never below 2, so the divisions by c are
    // sound.
    const double c = 2.0 * double(std::max<int64_t>(maxRadius, 1));
    const double wd = double(w), hd = double(h);
    // Grid steps from the picture's centre to its corner, plus two spare, so the grid covers the
    // picture at any angle. For 300 by 400 and c = 16, 250 / 16 rounds up to 16, n is 18 and o is
    // 37. Index n is the centre.
    const int64_t n = toInt(std::ceil(std::sqrt(wd * wd + hd * hd) * 0.5 / c)) + 2;
    const int64_t o = 2 * n + 1;
    constexpr double pi = 3.14159265358979323846;
    // One screen angle per channel, counted from the lowest colour byte. Differing angles keep the
    // three dot patterns from falling on top of each other.
    const double angles[3] = {90.0, 162.0, 108.0};
    double cosines[3], sines[3];
    for (int ch = 0; ch < 3; ++ch) {
        cosines[ch] = std::cos(angles[ch] * pi / 180.0);
        sines[ch] = std::sin(angles[ch] * pi / 180.0);
    }

    const Float4* blurred = buf->p;
    // Grid points skipped below keep radius zero, which the drawing pass takes as no dot.
    Buf<float> radii(3 * o * o, true);
    for (int ch = 0; ch < 3; ++ch) {
        const double cs = cosines[ch], sn = sines[ch];
        float* plane = radii.p + ch * o * o;
        par(context, o, 0.0, 0.0, [&](int64_t a) {
            const double v = double(a - n) * c;
            for (int64_t i = 0; i < o; ++i) {
                const double u = double(i - n) * c;
                // Rotates the grid point about the picture's centre into pixel coordinates. G and
                // J in the drawing pass are the exact inverse, so the two must change together.
                const double X = u * cs - v * sn + wd / 2.0;
                const double Y = u * sn + v * cs + hd / 2.0;
                // Points up to one spacing outside are kept and sample the nearest edge pixel,
                // since their dots can still reach into the picture.
                if (X < -c || Y < -c || X > wd + c || Y > hd + c) continue;
                const int64_t px = std::min(std::max(floorInt(X), int64_t(0)), w - 1);
                const int64_t py = std::min(std::max(floorInt(Y), int64_t(0)), h - 1);
                const Lanes s = lanesOf(blurred[py * w + px]);
                const float alpha = s[3];
                if (alpha < 0.03125f) continue;
                // Dividing by alpha gives the straight channel, and its complement is the share to
                // darken: white gives 0, a channel at zero gives 1.
                float f = 1.0f - s[ch] / alpha;
                // Written as a negated comparison so that a NaN also becomes 0.
                f = !(f > 0.0f) ? 0.0f : std::min(f, 1.0f);
                const double F = double(f);
                // sqrt(F / pi) * c is the radius of a circle filling the share F of a grid square.
                // The first factor enlarges it where dots start to overlap: at F = 1 it is 1.2533,
                // making the radius 0.707 c, just enough to reach the square's corners and leave
                // no gaps. At F = 0.5 and c = 16 the radius grows only from 6.38 to 6.48.
                plane[a * o + i] = float((F * 0.2533 * F * F * F + 1.0) * (std::sqrt(F / pi) * c));
            }
        });
    }

    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    par(context, h, 0.4, 1.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t* dst = result->row(y);
        const double dy = double(y) + 0.5 - hd / 2.0;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            if ((p >> 24) == 0) {
                dst[x] = p;
                continue;
            }
            const double dx = double(x) + 0.5 - wd / 2.0;
            int channel[3];
            for (int ch = 0; ch < 3; ++ch) {
                const double G = dy * sines[ch] + dx * cosines[ch];
                const double J = dy * cosines[ch] - dx * sines[ch];
                // The nearest grid point is not enough, as large dots reach past their own square,
                // so its eight neighbours are tried too.
                const int64_t I = roundInt(G / c), L = roundInt(J / c);
                const float* plane = radii.p + ch * o * o;
                float m = 0.0f;
                for (int64_t k = -1; k <= 1; ++k) {
                    const int64_t row = L + k + n;
                    if (row < 0 || row >= o) continue;
                    for (int64_t l = -1; l <= 1; ++l) {
                        const int64_t col = I + l + n;
                        if (col < 0 || col >= o) continue;
                        // The extra half pixel centres the soft rim on the dot's radius. A stored
                        // zero becomes exactly 0.5 and is skipped, or empty points would leave
                        // faint specks.
                        const float U = plane[row * o + col] + 0.5f;
                        if (!(U > 0.5f)) continue;
                        const float b = float(G - double(I + l) * c);
                        const float q = float(J - double(L + k) * c);
                        const float r2 = b * b + q * q;
                        // Comparing squares saves the root for dots that miss. The strongest
                        // coverage wins instead of a sum, so overlapping dots do not count twice:
                        // U = 7 at distance 6.6 gives 0.4.
                        if (r2 < U * U) m = std::max(m, std::min(U - std::sqrt(r2), 1.0f));
                    }
                }
                // Full coverage turns the channel to 0, and no dot leaves it at 255.
                channel[ch] = Px::clamp((1.0f - m) * 255.0f);
            }
            dst[x] = Px::pack(int(p >> 24), channel[2], channel[1], channel[0]);
        }
    });
    return result;
}

// Fragment

std::shared_ptr<Bitmap32> fragment(const Bitmap32& bitmap, FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    const auto buf = pre(bitmap, context);
    const Float4* p = buf->p;
    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    par(context, h, 0.2, 1.0, [&](int64_t y) {
        // Rows 4 above and below, held inside the picture: y = 2 reads rows 0 and 6. Columns are
        // treated alike, so edge pixels repeat instead of fading out.
        const Float4* up = p + std::max<int64_t>(y - 4, 0) * w;
        const Float4* down = p + std::min<int64_t>(y + 4, h - 1) * w;
        uint32_t* dst = result->row(y);
        for (int64_t x = 0; x < w; ++x) {
            const int64_t xl = std::max<int64_t>(x - 4, 0), xr = std::min<int64_t>(x + 4, w - 1);
            const Lanes sum = ((lanesOf(up[xl]) + lanesOf(up[xr])) + lanesOf(down[xl])) + lanesOf(down[xr]);
            // Averages four diagonal neighbours while still premultiplied, so alpha is averaged
            // too and transparent pixels add no colour. Reads come from buf and writes go to
            // result, so no row sees another's output.
            dst[x] = straightWord(sum * 0.25f);
        }
    });
    return result;
}

void addPixelateRows(std::vector<FilterKindPtr>& table) {
    // The smallest sizes offered here are above 1; the kernels still raise smaller values to 1 for
    // callers that reach them directly.
    table.push_back(make("mosaic", "Mosaic", "Pixelate", {ParamSpec::make("Cell Size", 2, 200, 8, 0, " px")},
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return mosaic(bitmap, params.whole("Cell Size"), context);
                         }));
    table.push_back(make("crystallize", "Crystallize", "Pixelate", {ParamSpec::make("Cell Size", 3, 300, 10, 0, " px")},
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return crystallize(bitmap, params.whole("Cell Size"), context);
                         }));
    table.push_back(make("pointillize", "Pointillize", "Pixelate", {ParamSpec::make("Cell Size", 3, 300, 5, 0, " px")},
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return pointillize(bitmap, params.whole("Cell Size"), context);
                         }));
    table.push_back(make("halftone", "Color Halftone", "Pixelate",
                         {ParamSpec::make("Max. Radius", 4, 127, 8, 0, " px")},
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return halftone(bitmap, params.whole("Max. Radius"), context);
                         }));
    // Has no parameters, so its lambda ignores the params argument.
    table.push_back(make("fragment", "Fragment", "Pixelate", {},
                         [](const Bitmap32& bitmap, const FilterParams&, FilterContext& context) {
                             return fragment(bitmap, context);
                         }));
}

} // namespace vintor::Filters
