// Gaussian, Box and Surface Blur and Average, and the rows of the Blur submenu.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Filters/DirectionalBlurKernels.hpp"
#include "VintorEngine/Filters/FilterRows.hpp"
#include "VintorEngine/Filters/FiltersCore.hpp"

namespace vintor::Filters {

namespace {

std::shared_ptr<Bitmap32> blurGaussian(const Bitmap32& bitmap, double sigma, FilterContext& context) {
    return gaussBitmap(bitmap, sigma, context, 0.1, 0.9);
}

std::shared_ptr<Bitmap32> blurBox(const Bitmap32& bitmap, int64_t radius, FilterContext& context) {
    return boxBitmap(bitmap, radius, context, 0.1, 0.9);
}

// The mean colour of the whole bitmap over premultiplied values; row sums are
// added in row order so the result does not depend on scheduling.
std::shared_ptr<Bitmap32> blurAverage(const Bitmap32& bitmap, FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    // Four sums for each row, in the order blue, green, red, alpha.
    Buf<double> sums(4 * h, true);
    // Each row adds into locals and writes only its own record at 4 * y, so rows can be worked on
    // at the same time without locking.
    par(context, h, 0, 0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        double b = 0, g = 0, r = 0, a = 0;
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t c = src[x];
            const uint32_t alpha = c >> 24;
            // A fully transparent pixel adds nothing to the sums, whatever colour it holds, but it
            // still counts in the divisor below and so lowers the mean alpha.
            if (alpha == 0) continue;
            const float cb = float(c & 0xFF), cg = float((c >> 8) & 0xFF), cr = float((c >> 16) & 0xFF);
            // At full alpha the weight is 1, so the channels are added as they are.
            if (alpha == 255) {
                b += cb;
                g += cg;
                r += cr;
                a += 255.0;
                continue;
            }
            // Weights the colour by its alpha so that faint pixels tint the mean less: red 200 at
            // alpha 51 has weight 0.2 and adds 40.
            const float k = float(alpha) * (1.0f / 255.0f);
            b += double(cb * k);
            g += double(cg * k);
            r += double(cr * k);
            a += double(float(alpha));
        }
        double* record = sums.p + 4 * y;
        record[0] = b;
        record[1] = g;
        record[2] = r;
        record[3] = a;
    });
    double total[4] = {0, 0, 0, 0};
    for (int64_t y = 0; y < h; ++y)
        for (int i = 0; i < 4; ++i) total[i] += sums.p[4 * y + i];
    // Counts every pixel, transparent ones included, so total[3] / count is the mean alpha from 0
    // to 255.
    const double count = double(w) * double(h);
    const float alpha = float(total[3] / count);
    auto result = std::make_shared<Bitmap32>(w, h);
    // A mean alpha that would round to 0 leaves no colour to recover, so the new bitmap is
    // returned unfilled. Written as a negation, the test also catches the NaN that 0 / 0 gives for
    // a bitmap without pixels, and it keeps the division below away from zero.
    if (!(alpha >= 0.5f)) return result;
    // Undoes the alpha weighting. For one opaque pure red pixel beside a transparent one, the
    // means of red and alpha are both 127.5, so scale is 2, red returns to 255 and alpha rounds to
    // 128.
    const float scale = 255.0f / alpha;
    // Limits the value before the cast, since converting a float outside the integer's range is
    // undefined; rounding can push a channel slightly past 255. The negated test also sends NaN to
    // 0.
    auto toByte = [](float x) -> uint32_t { return !(x > 0) ? 0u : x >= 255 ? 255u : uint32_t(x + 0.5f); };
    const uint32_t a = alpha >= 254.5f ? 255u : uint32_t(alpha + 0.5f);
    const uint32_t colour = a << 24 | toByte(float(total[2] / count) * scale) << 16 |
                            toByte(float(total[1] / count) * scale) << 8 | toByte(float(total[0] / count) * scale);
    result->fill(colour);
    return result;
}

} // namespace

// Appends the rows to the caller's table and leaves those already there in place. The name given
// to each ParamSpec or pick is the key its lambda reads the value by, so the two strings must be
// changed together. The lambdas capture nothing, so a row depends on no local of this function.
void addBlurRows(std::vector<FilterKindPtr>& table) {
    table.push_back(make("gaussian", "Gaussian Blur", "Blur", {ParamSpec::make("Radius", 0.1, 250, 4, 1, " px")},
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             // Radius is passed on as the sigma itself, so a Radius of 4 blurs
                             // with sigma 4.
                             return blurGaussian(bitmap, params.number("Radius"), context);
                         }));
    table.push_back(make("box", "Box Blur", "Blur", {ParamSpec::make("Radius", 1, 500, 10, 0, " px")},
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             // The box radius is an int64_t, so the value is read with whole
                             // rather than number.
                             return blurBox(bitmap, params.whole("Radius"), context);
                         }));
    table.push_back(make("motion", "Motion Blur", "Blur",
                         {
                             ParamSpec::make("Angle", -180, 180, 0, 0, "°", ParamType::angle),
                             ParamSpec::make("Distance", 1, 2000, 10, 0, " px"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return motion(bitmap, params.number("Angle"), params.number("Distance"), context);
                         }));
    table.push_back(make("radial", "Radial Blur", "Blur",
                         {
                             ParamSpec::make("Amount", 1, 100, 10),
                             pick("Method", 0, "Spin", "Zoom"),
                             ParamSpec::make("Center X", 0, 100, 50, 0, "%"),
                             ParamSpec::make("Center Y", 0, 100, 50, 0, "%"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             // The two-way Method goes in as a flag read with on, and the centre
                             // goes in as percentages from 0 to 100, not as pixels.
                             return radial(bitmap, params.number("Amount"), params.on("Method"),
                                           params.number("Center X"), params.number("Center Y"), context);
                         },
                         FilterMargin::picture));
    table.push_back(make("surface", "Surface Blur", "Blur",
                         {
                             ParamSpec::make("Radius", 1, 100, 5, 0, " px"),
                             ParamSpec::make("Threshold", 2, 255, 15, 0, " levels"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             // Only the radius is read as a whole number; the threshold is read
                             // with number, as in Lens Blur below.
                             return surface(bitmap, params.whole("Radius"), params.number("Threshold"), context);
                         }));
    table.push_back(make("lens", "Lens Blur", "Blur",
                         {
                             ParamSpec::make("Radius", 0, 100, 15, 0, " px"),
                             ParamSpec::make("Brightness", 0, 100, 0),
                             ParamSpec::make("Threshold", 0, 255, 255, 0, " levels"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return lens(bitmap, params.whole("Radius"), params.number("Brightness"),
                                         params.number("Threshold"), context);
                         }));
    // Has no parameters, so the list is empty and the lambda leaves its params argument unnamed.
    table.push_back(make("average", "Average", "Blur", {},
                         [](const Bitmap32& bitmap, const FilterParams&, FilterContext& context) {
                             return blurAverage(bitmap, context);
                         }));
}

} // namespace vintor::Filters
