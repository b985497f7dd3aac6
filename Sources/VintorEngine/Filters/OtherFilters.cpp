// High Pass, Offset, Maximum and Minimum.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Filters/FilterRows.hpp"
#include "VintorEngine/Filters/OtherKernels.hpp"
#include "VintorEngine/Filters/SquareExtremes.hpp"

#include <algorithm>
#include <cstring>

namespace vintor::Filters {

namespace {

// A source coordinate for output position i moved by d along a side n long;
// -1 where the mode leaves the pixel transparent.
inline int64_t otherSource(int64_t i, int64_t d, int64_t n, OffsetEdge edge) {
    // Works backwards from the output, so a picture moved right by 5 fills position 7 from
    // position 2. The caller walks i inside the side, so n is at least 1 whenever this runs, which
    // the modulo and the clamp below both need.
    const int64_t s = i - d;
    switch (edge) {
    case OffsetEdge::wrapAround:
        // C++ gives a remainder the sign of its dividend, so one modulo is not enough for a
        // negative s. With i = 2, d = 5, n = 10, s is -3, -3 % 10 stays -3, adding 10 gives 7 and
        // the second modulo keeps it at 7. Shifts longer than the side wrap as well.
        return ((s % n) + n) % n;
    case OffsetEdge::repeatEdgePixels:
        return std::clamp(s, int64_t(0), n - 1);
    case OffsetEdge::setToTransparent:
        break;
    }
    // Real coordinates are never negative, so -1 is free to mean that no source exists.
    return s >= 0 && s < n ? s : -1;
}

} // namespace

std::shared_ptr<Bitmap32> highPass(const Bitmap32& bitmap, double radius, FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    const auto blurred = pre(bitmap, context);
    gauss(*blurred, w, h, radius, context, 0.0, 0.8);
    // Nothing fills this bitmap beforehand, so the loop has to store every pixel, and the branch
    // for transparent ones writes before it continues.
    auto out = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    par(context, h, 0.8, 1.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        const Float4* b = blurred->p + y * w;
        uint32_t* dst = out->row(y);
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            if ((p >> 24) == 0) {
                dst[x] = p;
                continue;
            }
            const int own[3] = {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)};
            float blur[3];
            // The blur ran on premultiplied values, so its alpha is divided out before comparing
            // with straight colour: 60 at alpha 127.5 gives k = 2 and 120. Below 1/32 the quotient
            // would be mostly rounding noise, so the pixel's own colour stands in and the
            // difference becomes zero, which is middle grey.
            if (b[x].a >= 0.03125f) {
                const float k = 255.0f / b[x].a;
                blur[0] = b[x].b * k;
                blur[1] = b[x].g * k;
                blur[2] = b[x].r * k;
            } else {
                for (int c = 0; c < 3; ++c) blur[c] = float(own[c]);
            }
            uint32_t pixel = p & 0xFF000000u;
            // Equal values land on 128, and 200 over a blur of 180 gives 148. The sum can run past
            // a byte (255 over 0 makes 383), and the clamp must come before the shift or one
            // channel would spill into the next.
            for (int c = 0; c < 3; ++c) pixel |= uint32_t(Px::clamp(float(own[c] + 128) - blur[c])) << (8 * c);
            dst[x] = pixel;
        }
    });
    return out;
}

std::shared_ptr<Bitmap32> offset(const Bitmap32& bitmap, int64_t dx, int64_t dy, OffsetEdge edge,
                                 FilterContext& context) {
    // With no shift each mode maps every pixel to itself, so a copy gives the same result.
    if (dx == 0 && dy == 0) return bitmap.clone();
    const int64_t w = bitmap.w, h = bitmap.h;
    // Made without Unfilled, because setToTransparent skips rows and pixels below and those keep
    // the value the bitmap started with.
    auto out = std::make_shared<Bitmap32>(w, h);
    par(context, h, 0.0, 0.0, [&](int64_t y) {
        const int64_t sy = otherSource(y, dy, h, edge);
        // Leaves only this row's callback; the other rows still run.
        if (sy < 0) return;
        const uint32_t* src = bitmap.row(sy);
        uint32_t* dst = out->row(y);
        for (int64_t x = 0; x < w; ++x) {
            const int64_t sx = otherSource(x, dx, w, edge);
            if (sx >= 0) dst[x] = src[sx];
        }
    });
    return out;
}

std::shared_ptr<Bitmap32> minMax(const Bitmap32& bitmap, int64_t radius, bool isMax, FilterContext& context) {
    return squareExtreme(bitmap, radius, isMax, context, 0.1, 0.9);
}

void addOtherRows(std::vector<FilterKindPtr>& table) {
    // The lambdas look values up by the label given to ParamSpec or pick, so a renamed label has
    // to change in both places.
    table.push_back(make("highpass", "High Pass", "Other", {ParamSpec::make("Radius", 0.1, 250, 10, 1, " px")},
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return highPass(bitmap, params.number("Radius"), context);
                         }));
    table.push_back(make("offset", "Offset", "Other",
                         {
                             ParamSpec::make("Horizontal", -8000, 8000, 0, 0, " px"),
                             ParamSpec::make("Vertical", -8000, 8000, 0, 0, " px"),
                             pick("Undefined Areas", 0, "Wrap Around", "Repeat Edge Pixels", "Set to Transparent"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             // The value is the position in the pick list above, so reordering
                             // those choices changes what each number means here.
                             const int64_t mode = params.whole("Undefined Areas");
                             const OffsetEdge edge = mode == 0   ? OffsetEdge::wrapAround
                                                     : mode == 1 ? OffsetEdge::repeatEdgePixels
                                                                 : OffsetEdge::setToTransparent;
                             return offset(bitmap, params.whole("Horizontal"), params.whole("Vertical"), edge,
                                           context);
                         },
                         FilterMargin::picture));
    table.push_back(make("maximum", "Maximum", "Other", {ParamSpec::make("Radius", 1, 100, 1, 0, " px")},
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return minMax(bitmap, params.whole("Radius"), true, context);
                         }));
    table.push_back(make("minimum", "Minimum", "Other", {ParamSpec::make("Radius", 1, 100, 1, 0, " px")},
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return minMax(bitmap, params.whole("Radius"), false, context);
                         }));
}

} // namespace vintor::Filters
