// Emboss, Find Edges, Glowing Edges, Solarize, Oil Paint, Diffuse and Wind.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Filters/StylizeKernels.hpp"

#include "VintorEngine/Filters/FilterKernels.hpp"
#include "VintorEngine/Filters/FilterRows.hpp"

#include <algorithm>
#include <cmath>

namespace vintor::Filters {

namespace {

// Below this alpha a sample's colour is too uncertain to unpremultiply.
constexpr float stylizeLeastAlpha = 0.03125f;
// Scales the top 24 bits of a hash to a fraction from 0 up to but not including 1. A float holds
// 24-bit whole numbers exactly, so even 16,777,215 stays below 1.
constexpr float stylizeUnit = 0x1p-24f;

// Lanes run blue, green, red, alpha, the order of the word's bytes from the lowest up; stylizeWord
// packs them back in that order.
inline Lanes stylizeColour(uint32_t c) {
    return Lanes{float(c & 0xFF), float((c >> 8) & 0xFF), float((c >> 16) & 0xFF), float(c >> 24)};
}

// The alpha must already sit in the top byte with the other bits clear, since it is joined by OR.
// Lane 3 of v is not read, so callers may leave it unset.
inline uint32_t stylizeWord(uint32_t alpha, Lanes v) {
    return alpha | uint32_t(kernelByte(v[2])) << 16 | uint32_t(kernelByte(v[1])) << 8 | kernelByte(v[0]);
}

// Bilinear sample of a premultiplied plane at a fractional position, edges
// repeated outward.
inline Lanes stylizeSample(const Float4* plane, int64_t w, int64_t h, float sx, float sy) {
    // A NaN fails the comparison and goes to 0 too, so the conversion to an index below has a
    // value within the plane.
    const float cy = sy > 0.0f ? std::min(sy, float(h - 1)) : 0.0f;
    const float cx = sx > 0.0f ? std::min(sx, float(w - 1)) : 0.0f;
    const int64_t y0 = int64_t(cy), x0 = int64_t(cx);
    const float fy = cy - float(y0), fx = cx - float(x0);
    // On the last row or column the second sample is the first again, which keeps the read inside
    // the plane; the fraction there is 0.
    const int64_t y1 = y0 + 1 < h ? y0 + 1 : y0;
    const int64_t x1 = x0 + 1 < w ? x0 + 1 : x0;
    const Lanes p00 = lanesOf(plane[y0 * w + x0]), p10 = lanesOf(plane[y0 * w + x1]);
    const Lanes p01 = lanesOf(plane[y1 * w + x0]), p11 = lanesOf(plane[y1 * w + x1]);
    // The mix runs on premultiplied lanes, so a clear pixel lowers the alpha without pulling its
    // colour in. With fx = 0.25 the left column weighs 0.75 and the right 0.25.
    return (1.0f - fy) * ((1.0f - fx) * p00 + fx * p10) + fy * ((1.0f - fx) * p01 + fx * p11);
}

// Divides the colour by the sample's own alpha and scales it to 255. The test is written negated
// so that a NaN alpha takes the fallback as well as one that is too small to divide by.
inline Lanes stylizeStraight(Lanes sample, Lanes fallback) {
    if (!(sample[3] >= stylizeLeastAlpha)) return fallback;
    const float k = 255.0f / sample[3];
    return sample * k;
}

// The weights add up to 1. The lanes are premultiplied, so a faint pixel counts as dark whatever
// its colour.
inline float stylizeWindLum(const Float4& p) { return 0.299f * p.r + 0.587f * p.g + 0.114f * p.b; }

// Oil Paint's histogram bins: alpha, then blue, green and red times alpha.
// Sums over a window of side 181 or less cannot leave 32 bits (181² × 255²
// is below 2³¹); larger windows count in 64.
using StylizeSums32 = int32_t __attribute__((vector_size(16)));
using StylizeSums64 = int64_t __attribute__((vector_size(32)));

// Paints one row by sliding a square window along it and updating the histogram by one column in
// and one column out, so a step costs 2 x side updates rather than side². Each pixel takes the
// mean colour of the heaviest brightness bin. Int must be the lane type of Sums; hist needs room
// for levels bins and rows for 2 x radius + 1 offsets.
template <class Sums, class Int>
void stylizeOilRow(const Bitmap32& bitmap, int64_t y, int64_t radius, int64_t levels, Sums* hist, int64_t* rows,
                   uint32_t* out) {
    const int64_t w = bitmap.w, h = bitmap.h, side = 2 * radius + 1;
    std::fill(hist, hist + levels, Sums{});
    // Offsets of the window's rows, with the edge rows repeated: at y = 0 and radius 2 in a tall
    // enough picture they are 0, 0, 0, w, 2w.
    for (int64_t i = 0; i < side; ++i) rows[i] = std::clamp(y - radius + i, int64_t(0), h - 1) * w;
    const uint32_t* px = bitmap.px;
    const uint32_t scale = uint32_t(levels);
    // Adds a pixel with sign 1 and takes it out with -1. The sums are whole numbers, so taking out
    // restores them exactly and no error builds up along the row. Clear pixels have no weight and
    // are passed over.
    auto update = [&](uint32_t c, Int sign) {
        const uint32_t a = c >> 24;
        if (a == 0) return;
        const uint32_t b = c & 0xFF, g = (c >> 8) & 0xFF, r = (c >> 16) & 0xFF;
        // The weights add up to 256, so white gives (65,280 + 128) >> 8 = 255 and the result fits
        // a byte.
        const uint32_t lum = (77 * r + 150 * g + 29 * b + 128) >> 8;
        const Int s = sign * Int(a);
        // Brightness is at most 255, so the index stays below levels: with 24 levels white lands
        // in 6,120 >> 8 = 23, the last bin.
        hist[(lum * scale) >> 8] += Sums{s, s * Int(b), s * Int(g), s * Int(r)};
    };
    // The window at x = 0 is counted in full, with column 0 standing in for the columns left of
    // the picture, so it goes in radius + 1 times.
    for (int64_t i = 0; i < side; ++i)
        for (int64_t t = -radius; t <= radius; ++t) update(px[rows[i] + std::clamp(t, int64_t(0), w - 1)], 1);
    const uint32_t* src = bitmap.row(y);
    for (int64_t x = 0; x < w; ++x) {
        if (x > 0) {
            // Both columns are clamped as in the first window, so repeated edge columns leave one
            // copy at a time. With radius 2 and x = 1, column 3 comes in and one of the three
            // copies of column 0 goes.
            const int64_t in = std::min(x + radius, w - 1), gone = std::max(x - radius - 1, int64_t(0));
            if (in != gone)
                for (int64_t i = 0; i < side; ++i) {
                    // Adding and removing in pairs, row by row, keeps the sums at most one pixel
                    // above a full window, which still fits 32 bits at side 181.
                    update(px[rows[i] + in], 1);
                    update(px[rows[i] + gone], -1);
                }
        }
        // The bin with the most alpha wins, not the one with the most pixels. The strict
        // comparison gives a tie to the darker bin.
        Int t = hist[0][0];
        int64_t best = 0;
        for (int64_t i = 1; i < levels; ++i)
            if (hist[i][0] > t) {
                t = hist[i][0];
                best = i;
            }
        const uint32_t p = src[x];
        if (t > 0 && (p >> 24) != 0) {
            const Sums& s = hist[best];
            // Half the divisor rounds the mean to the nearest whole number: two opaque pixels with
            // red 100 and 101 give (51,255 + 255) / 510 = 101. The addition still fits 32 bits at
            // side 181.
            const Int half = t / 2;
            out[x] = (p & 0xFF000000u) | uint32_t((s[3] + half) / t) << 16 | uint32_t((s[2] + half) / t) << 8 |
                     uint32_t((s[1] + half) / t);
        } else {
            out[x] = p;
        }
    }
}

// The result row by row: a clear pixel stays as it is, any other takes the
// colour of its own alpha with the lanes of pixel(x, p), where pixel is what
// row(y) makes for its row.
template <class Row>
std::shared_ptr<Bitmap32> opaqueByRow(const Bitmap32& bitmap, FilterContext& context, double from, double to,
                                      Row row) {
    const int64_t w = bitmap.w;
    auto result = std::make_shared<Bitmap32>(w, bitmap.h, Bitmap32::Unfilled{});
    par(context, bitmap.h, from, to, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t* dst = result->row(y);
        // Made once per row, so what row(y) prepares is shared by the row's pixels and not by
        // other rows.
        const auto pixel = row(y);
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            dst[x] = (p >> 24) == 0 ? p : stylizeWord(p & 0xFF000000u, pixel(x, p));
        }
    });
    return result;
}

} // namespace

// Subtracts two samples on opposite sides of the pixel along the angle and centres the difference
// on mid grey, so flat areas come out as 128.
std::shared_ptr<Bitmap32> emboss(const Bitmap32& bitmap, double angle, double height, double amount,
                                 FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    const double theta = angle * M_PI / 180.0;
    // Each sample lies half the height away, so the two are height pixels apart. The minus sign in
    // dy is there because rows count downward while the angle turns anticlockwise. At 135 degrees
    // and height 3, dx and dy are both about -1.06.
    const float dx = float(0.5 * height * std::cos(theta));
    const float dy = float(-0.5 * height * std::sin(theta));
    const float a = float(amount / 100.0);
    const auto planes = pre(bitmap, context);
    const Float4* plane = planes->p;
    return opaqueByRow(bitmap, context, 0.2, 1.0, [&](int64_t y) {
        const float fy = float(y);
        // The inner lambda outlives the call that makes it, so fy has to be copied; the references
        // reach only locals of emboss, which last until the loop ends.
        return [&, fy](int64_t x, uint32_t p) {
            const float fx = float(x);
            const Lanes own = stylizeColour(p);
            // A sample with too little alpha is replaced by the pixel's own colour, which keeps
            // clear surroundings from showing up as a dark edge.
            const Lanes before = stylizeStraight(stylizeSample(plane, w, h, fx - dx, fy - dy), own);
            const Lanes after = stylizeStraight(stylizeSample(plane, w, h, fx + dx, fy + dy), own);
            // At 100% samples of 200 and 150 give 50 + 128 = 178, and swapped they give 78.
            return (before - after) * a + 128.0f;
        };
    });
}

// Measures the Sobel gradient of each colour channel over the 3 x 3 neighbours and draws it dark
// on white. It reads the straight pixels directly, with edge rows and columns repeated.
std::shared_ptr<Bitmap32> findEdges(const Bitmap32& bitmap, FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    return opaqueByRow(bitmap, context, 0.0, 1.0, [&](int64_t y) {
        const uint32_t* above = bitmap.row(std::max(y - 1, int64_t(0)));
        const uint32_t* here = bitmap.row(y);
        const uint32_t* below = bitmap.row(std::min(y + 1, h - 1));
        // Captures by copy because the row pointers belong to the outer lambda, which has returned
        // by the time pixels are drawn.
        return [=](int64_t x, uint32_t p) {
            const int64_t l = std::max(x - 1, int64_t(0)), r = std::min(x + 1, w - 1);
            // A transparent neighbour has no colour of its own to make an edge with.
            auto at = [p](uint32_t q) { return stylizeColour((q >> 24) != 0 ? q : p); };
            const Lanes nw = at(above[l]), n = at(above[x]), ne = at(above[r]);
            const Lanes west = at(here[l]), east = at(here[r]);
            const Lanes sw = at(below[l]), s = at(below[x]), se = at(below[r]);
            const Lanes gx = (ne + 2.0f * east + se) - (nw + 2.0f * west + sw);
            const Lanes gy = (sw + 2.0f * s + se) - (nw + 2.0f * n + ne);
            const Lanes squares = gx * gx + gy * gy;
            Lanes v;
            // A flat area gives 255. A vertical step of 10 gives gx = 40 and so 255 - 30 = 225.
            // Lane 3 stays unset, as only the colours are used.
            for (int j = 0; j < 3; ++j) v[j] = 255.0f - 0.75f * std::sqrt(squares[j]);
            return v;
        };
    });
}

// Blurs the picture, then takes differences across and down at distance r and draws their length
// bright on black.
std::shared_ptr<Bitmap32> glowingEdges(const Bitmap32& bitmap, double width, double brightness, double smoothness,
                                       FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    // Width 2 samples 1.5 pixels away on each side. The width must keep r above 0, since the gain
    // divides by its root; the smallest offered, 1, gives r = 1.
    const float r = float(width * 0.5 + 0.5);
    // Samples further apart tend to differ more, and the root of r offsets part of that.
    // Brightness 6 at width 2 gives 1.6 / 1.225, about 1.31.
    const float g = float((brightness / 6.0 * 1.6) / std::sqrt(double(r)));
    const auto planes = pre(bitmap, context);
    // Works on the planes themselves, so it must come before any sampling. It reports the first
    // half of the progress and the rows below the second.
    gauss(*planes, w, h, smoothness * 0.3, context, 0.0, 0.5);
    const Float4* plane = planes->p;
    return opaqueByRow(bitmap, context, 0.5, 1.0, [&](int64_t y) {
        const float fy = float(y);
        return [&, y, fy](int64_t x, uint32_t p) {
            const float fx = float(x);
            // Fallbacks chain: a faint centre takes the pixel's own unblurred colour, and a faint
            // neighbour takes the centre, so it adds no more contrast than an equal one.
            const Lanes centre = stylizeStraight(lanesOf(plane[y * w + x]), stylizeColour(p));
            const Lanes right = stylizeStraight(stylizeSample(plane, w, h, fx + r, fy), centre);
            const Lanes left = stylizeStraight(stylizeSample(plane, w, h, fx - r, fy), centre);
            const Lanes down = stylizeStraight(stylizeSample(plane, w, h, fx, fy + r), centre);
            const Lanes up = stylizeStraight(stylizeSample(plane, w, h, fx, fy - r), centre);
            const Lanes across = right - left, along = down - up;
            const Lanes squares = across * across + along * along;
            Lanes v;
            for (int j = 0; j < 3; ++j) v[j] = g * std::sqrt(squares[j]);
            return v;
        };
    });
}

// Channels below 128 stay and the others turn into 255 minus themselves: 100 stays 100 and 200
// becomes 55.
std::shared_ptr<Bitmap32> solarize(const Bitmap32& bitmap, FilterContext& context) {
    const int64_t w = bitmap.w;
    auto result = std::make_shared<Bitmap32>(w, bitmap.h, Bitmap32::Unfilled{});
    par(context, bitmap.h, 0.0, 0.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t* dst = result->row(y);
        for (int64_t x = 0; x < w; ++x) {
            // 255 - c is c with every bit flipped: flip the channels whose top bit is set.
            const uint32_t p = src[x];
            // Brings each colour's top bit down to the lowest bit of its byte. The mask has no bit
            // for alpha, which therefore passes through unchanged.
            const uint32_t high = (p >> 7) & 0x010101u;
            // Multiplying by 0xFF widens each 1 to a full byte with no carry between bytes: red
            // 0xC8 alone gives the mask 0xFF0000 and becomes 0x37.
            dst[x] = p ^ (high * 0xFFu);
        }
    });
    return result;
}

// Runs stylizeOilRow on each row with a histogram of its own, so rows do not depend on one another
// or on their order.
std::shared_ptr<Bitmap32> oilPaint(const Bitmap32& bitmap, int64_t radius, int64_t levels, FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    radius = std::max(radius, int64_t(0));
    // At least one level, because the search starts from bin 0; more than 256 would add nothing,
    // as brightness has only 256 values.
    levels = std::clamp(levels, int64_t(1), int64_t(256));
    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    // Radius 90 is side 181, the widest window whose sums fit 32 bits.
    const bool narrow = radius <= 90;
    par(context, h, 0.0, 1.0, [&](int64_t y) {
        std::vector<int64_t> rows(size_t(2 * radius + 1));
        if (narrow) {
            Buf<StylizeSums32> hist(levels);
            stylizeOilRow<StylizeSums32, int32_t>(bitmap, y, radius, levels, hist.p, rows.data(), result->row(y));
        } else {
            Buf<StylizeSums64> hist(levels);
            stylizeOilRow<StylizeSums64, int64_t>(bitmap, y, radius, levels, hist.p, rows.data(), result->row(y));
        }
    });
    return result;
}

// Swaps each pixel for one up to two columns and two rows away. The choice hangs on the seed and
// the position alone, so the same seed gives the same picture in whatever order rows run.
std::shared_ptr<Bitmap32> diffuse(const Bitmap32& bitmap, FilterContext& context) {
    const int64_t w = bitmap.w, height = bitmap.h;
    // Arithmetic wraps in 32 bits. Steps of 16 with an added 7 keep these seeds apart from those
    // of wind, which adds 3 and 4.
    const uint32_t seed = uint32_t(uint64_t(context.seed)) * 16u + 7u;
    auto result = std::make_shared<Bitmap32>(w, height, Bitmap32::Unfilled{});
    par(context, height, 0.0, 0.0, [&](int64_t y) {
        uint32_t* dst = result->row(y);
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t k = hash(seed, uint32_t(x), uint32_t(y));
            // The remainder 0 to 4 becomes -2 to 2, and the shift takes other bits for the rows. A
            // hash of 777 gives dx = 2 - 2 = 0 and dy = 3 - 2 = 1.
            const int64_t dx = int64_t(k % 5) - 2, dy = int64_t((k >> 8) % 5) - 2;
            // The row is clamped to the picture's height, never to the hash.
            dst[x] = bitmap(std::clamp(x + dx, int64_t(0), w - 1), std::clamp(y + dy, int64_t(0), height - 1));
        }
    });
    return result;
}

// Looks along each row for brightness steps, picks some of them by hash and drags the pixel before
// the step across those after it, fading as it goes.
std::shared_ptr<Bitmap32> wind(const Bitmap32& bitmap, int64_t strength, bool fromLeft, FilterContext& context) {
    const int64_t w = bitmap.w;
    const float reach = float(strength);
    const int64_t dir = fromLeft ? 1 : -1;
    const uint32_t seed = uint32_t(uint64_t(context.seed)) * 16u + 3u;
    auto result = std::make_shared<Bitmap32>(w, bitmap.h, Bitmap32::Unfilled{});
    par(context, bitmap.h, 0.0, 1.0, [&](int64_t y) {
        // Steps are judged and streak colours taken from source while streaks go into working, so
        // one streak cannot set off or tint the start of another.
        Buf<Float4> source(w), working(w);
        const uint32_t* src = bitmap.row(y);
        for (int64_t x = 0; x < w; ++x) {
            setLanes(source[x], premultiplied(src[x]));
            working[x] = source[x];
        }
        // Walks the way the wind blows. Order matters where streaks overlap, since each is mixed
        // over what earlier ones left in working.
        for (int64_t step = 0; step < w; ++step) {
            const int64_t x = fromLeft ? step : w - 1 - step;
            const int64_t next = x + dir;
            if (next < 0 || next >= w) continue;
            const float o = std::fabs(stylizeWindLum(source[x]) - stylizeWindLum(source[next]));
            if (o < 16.0f) continue;
            // Lets through hash bytes 0 to 100, about 39% of the steps, so the streaks come out
            // ragged.
            if ((hash(seed, uint32_t(x), uint32_t(y)) & 0xFF) > 100) continue;
            // A second seed makes the length independent of the draw above; the same hash would
            // tie it to the values that passed.
            const float unit = float(hash(seed + 1, uint32_t(x), uint32_t(y)) >> 8) * stylizeUnit;
            // The step's size scales the length from 0.45 at the threshold of 16 to 1 from 104 up.
            // With strength 25, a fraction of 0.5 and a step of 16 the length is 5.6, so n is 6.
            const float length = unit * reach * std::min(o / 160.0f + 0.35f, 1.0f);
            const int64_t n = int64_t(length) + 1;
            const Lanes from = lanesOf(source[x]);
            for (int64_t k = 1; k <= n; ++k) {
                const int64_t j = x + dir * k;
                if (j < 0 || j >= w) break;
                // Dividing by n + 1 keeps some of the streak in its last pixel: with n = 6 the
                // source pixel's share falls from 6/7 to 1/7. Alpha is mixed along with the
                // colours, so streaks also reach into clear areas.
                const float t = float(k) / float(n + 1);
                setLanes(working[j], (1.0f - t) * from + t * lanesOf(working[j]));
            }
        }
        uint32_t* dst = result->row(y);
        // Converts only after the whole row is done, so overlapping streaks mix in floats without
        // rounding in between.
        for (int64_t x = 0; x < w; ++x) dst[x] = post(working[x]);
    });
    return result;
}

// Adds this group's filters to the table. The parameter labels double as the keys the lambdas look
// up, so a label and its lookup have to change together.
void addStylizeRows(std::vector<FilterKindPtr>& table) {
    table.push_back(make("emboss", "Emboss", "Stylize",
                         {
                             ParamSpec::make("Angle", -180, 180, 135, 0, "°", ParamType::angle),
                             ParamSpec::make("Height", 1, 100, 3, 0, " px"),
                             ParamSpec::make("Amount", 1, 500, 100, 0, "%"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return emboss(bitmap, params.number("Angle"), params.number("Height"),
                                           params.number("Amount"), context);
                         }));
    table.push_back(make("findedges", "Find Edges", "Stylize", {},
                         [](const Bitmap32& bitmap, const FilterParams&, FilterContext& context) {
                             return findEdges(bitmap, context);
                         }));
    table.push_back(make("glowingedges", "Glowing Edges", "Stylize",
                         {
                             ParamSpec::make("Edge Width", 1, 14, 2),
                             ParamSpec::make("Edge Brightness", 0, 20, 6),
                             ParamSpec::make("Smoothness", 1, 15, 5),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             // Smoothness 1 to 15 reaches the blur as 0.3 to 4.5.
                             return glowingEdges(bitmap, params.number("Edge Width"), params.number("Edge Brightness"),
                                                 params.number("Smoothness"), context);
                         }));
    table.push_back(make("solarize", "Solarize", "Stylize", {},
                         [](const Bitmap32& bitmap, const FilterParams&, FilterContext& context) {
                             return solarize(bitmap, context);
                         }));
    table.push_back(make("oilpaint", "Oil Paint", "Stylize",
                         {
                             ParamSpec::make("Radius", 1, 20, 4, 0, " px"),
                             ParamSpec::make("Levels", 2, 64, 24),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             // Radii offered here end at 20, a window of side 41, so these calls
                             // count in 32 bits; the wider sums serve direct callers.
                             return oilPaint(bitmap, params.whole("Radius"), params.whole("Levels"), context);
                         }));
    table.push_back(make("diffuse", "Diffuse", "Stylize", {},
                         [](const Bitmap32& bitmap, const FilterParams&, FilterContext& context) {
                             return diffuse(bitmap, context);
                         }));
    table.push_back(make("wind", "Wind", "Stylize",
                         {
                             ParamSpec::make("Strength", 1, 100, 25),
                             pick("Direction", 0, "From the Right", "From the Left"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             // Direction is read as a flag and passed as fromLeft, so the order of
                             // the two choices matters.
                             return wind(bitmap, params.whole("Strength"), params.on("Direction"), context);
                         }));
}

} // namespace vintor::Filters
