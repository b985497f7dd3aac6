// Sharpen, Sharpen More, Unsharp Mask and Smart Sharpen.

#include "VintorEngine/Filters/FilterKernels.hpp"
#include "VintorEngine/Filters/FilterRows.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vintor::Filters {

namespace {

// Below this alpha a local mean has no usable colour.
constexpr float sharpenAlphaFloor = 0.03125f;

using SharpenLanes = Lanes;

// The colour bytes of a straight pixel in lane order blue, green, red (alpha lane 0).
inline SharpenLanes sharpenColour(uint32_t c) {
    return SharpenLanes{float(c & 0xFF), float((c >> 8) & 0xFF), float((c >> 16) & 0xFF), 0.0f};
}

inline uint32_t sharpenPack(uint32_t source, SharpenLanes v) {
    return (source & 0xFF000000u) | uint32_t(kernelByte(v[2])) << 16 | uint32_t(kernelByte(v[1])) << 8 |
           uint32_t(kernelByte(v[0]));
}

std::shared_ptr<Bitmap32> sharpenBy(const Bitmap32& bitmap, float amount, FilterContext& context) {
    const auto sums = around(bitmap, context);
    return sharpened(bitmap, *sums, 0.0f, amount, context);
}

} // namespace

std::shared_ptr<Buf<Float4>> around(const Bitmap32& bitmap, FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    const auto planes = pre(bitmap, context);
    auto sums = std::make_shared<Buf<Float4>>(w * h);
    const Float4* p = planes->p;
    Float4* out = sums->p;
    par(context, h, 0.0, 0.8, [&](int64_t y) {
        const Float4* up = p + std::max<int64_t>(y - 1, 0) * w;
        const Float4* mid = p + y * w;
        const Float4* down = p + std::min<int64_t>(y + 1, h - 1) * w;
        Float4* row = out + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const int64_t l = x > 0 ? x - 1 : 0, r = x < w - 1 ? x + 1 : w - 1;
            const SharpenLanes s = lanesOf(up[l]) + lanesOf(up[x]) + lanesOf(up[r]) + lanesOf(mid[l]) +
                                   lanesOf(mid[r]) + lanesOf(down[l]) + lanesOf(down[x]) +
                                   lanesOf(down[r]);
            setLanes(row[x], s);
        }
    });
    return sums;
}

std::shared_ptr<Bitmap32> sharpened(const Bitmap32& bitmap, const Buf<Float4>& mean, float threshold, float amount,
                                    FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    const Float4* m = mean.p;
    par(context, h, 0.8, 1.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t* dst = result->row(y);
        const Float4* v = m + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t c = src[x];
            const SharpenLanes local = lanesOf(v[x]);
            if ((c >> 24) == 0 || !(local[3] >= sharpenAlphaFloor)) {
                dst[x] = c;
                continue;
            }
            const float k = 255.0f / local[3];
            const SharpenLanes colour = sharpenColour(c);
            const SharpenLanes d = colour - local * k;
            if (threshold > 0.0f &&
                std::max(std::max(std::fabs(d[0]), std::fabs(d[1])), std::fabs(d[2])) < threshold) {
                dst[x] = c;
                continue;
            }
            dst[x] = sharpenPack(c, d * amount + colour);
        }
    });
    return result;
}

std::shared_ptr<Bitmap32> smartSharpen(const Bitmap32& bitmap, double amount, double radius, double noise,
                                       FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    const auto blurred = pre(bitmap, context);
    gauss(*blurred, w, h, radius, context, 0.0, 0.4);

    // The colour range of each neighbourhood; transparent pixels can be
    // neither its minimum nor its maximum.
    auto low = std::make_shared<Buf<UShort4>>(w * h);
    auto high = std::make_shared<Buf<UShort4>>(w * h, true);
    par(context, h, 0.0, 0.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        UShort4* lo = low->p + y * w;
        UShort4* hi = high->p + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t c = src[x];
            if ((c >> 24) == 0) {
                lo[x] = UShort4{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
                continue;
            }
            const UShort4 bgr{uint16_t(c & 0xFF), uint16_t((c >> 8) & 0xFF), uint16_t((c >> 16) & 0xFF), 0};
            lo[x] = bgr;
            hi[x] = bgr;
        }
    });
    const int64_t reach = std::clamp<int64_t>(ceilInt(radius), 1, 8);
    morph(*low, w, h, reach, false, context, 0.4, 0.6);
    morph(*high, w, h, reach, true, context, 0.6, 0.8);

    const float gain = float(amount / 100.0);
    const float coring = float(noise / 100.0 * 12.0);
    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    par(context, h, 0.8, 1.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t* dst = result->row(y);
        const Float4* v = blurred->p + y * w;
        const UShort4* lo = low->p + y * w;
        const UShort4* hi = high->p + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t c = src[x];
            const SharpenLanes local = lanesOf(v[x]);
            if ((c >> 24) == 0 || !(local[3] >= sharpenAlphaFloor)) {
                dst[x] = c;
                continue;
            }
            const SharpenLanes colour = sharpenColour(c);
            SharpenLanes d = colour - local * (255.0f / local[3]);
            if (coring > 0.0f) {
                const SharpenLanes size{std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2]), 0.0f};
                d = d * size / (size + coring);
            }
            SharpenLanes s = colour + gain * d;
            const float lows[3] = {float(lo[x].b), float(lo[x].g), float(lo[x].r)};
            const float highs[3] = {float(hi[x].b), float(hi[x].g), float(hi[x].r)};
            for (int lane = 0; lane < 3; ++lane) {
                const float l = lows[lane], u = highs[lane];
                const float spread = u - l;
                s[lane] = std::max(s[lane], l - 0.15f * spread);
                s[lane] = std::min(s[lane], u + 0.15f * spread);
            }
            dst[x] = sharpenPack(c, s);
        }
    });
    return result;
}

std::shared_ptr<Bitmap32> sharpenRow(std::string_view id, const Bitmap32& bitmap, const std::vector<double>& values,
                                     FilterContext& context) {
    if (id == "sharpen") return sharpenBy(bitmap, 1.0f, context);
    if (id == "sharpenmore") return sharpenBy(bitmap, 2.0f, context);
    if (id == "unsharp") {
        const auto blurred = pre(bitmap, context);
        gauss(*blurred, bitmap.w, bitmap.h, values.at(1), context, 0.0, 0.8);
        return sharpened(bitmap, *blurred, float(values.at(2)), float(values.at(0) / 100.0), context);
    }
    if (id == "smartsharpen") return smartSharpen(bitmap, values.at(0), values.at(1), values.at(2), context);
    throw std::invalid_argument("no sharpen filter " + std::string(id));
}

} // namespace vintor::Filters
