/*
 * Bends a picture by a displacement field that is edited on a reduced copy and applied to the
 * full-size pixels on request. The constructor derives the preview size and builds small, a zeroed
 * field and view; brush() rewrites the cells under a dab, then show() resamples small into view
 * for that box. result() enlarges the same displacements and warps source, so full-size work waits
 * until then. Both field arrays share the index y * pw + x with the preview's pixels, so pw, ph,
 * dx, dy, small and view must keep matching sizes.
 */
#include "VintorPicture/Shared/Adjusting/LiquifyField.hpp"

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Pixels/Warp.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

constexpr const char* liquifySizeKey = "liquify.size";
constexpr const char* liquifyPressureKey = "liquify.pressure";

std::shared_ptr<Bitmap32> liquifyDisplace(const Bitmap32& source, const std::vector<float>& dx,
                                          const std::vector<float>& dy, int64_t fw, int64_t fh, double scale) {
    return Warp::displace(source, dx, dy, fw, fh, scale, *CancelToken::none(), false);
}

double liquifyHeld(std::optional<double> stored, double fallback, double low, double high) {
    // NaN has to be caught first: its comparisons are all false, so it would pass through both min
    // and max. Infinities are simply clamped.
    if (!stored || std::isnan(*stored)) return fallback;
    return std::min(std::max(*stored, low), high);
}

} // namespace

LiquifyField::LiquifyField(std::shared_ptr<const Bitmap32> bitmap, double brushSize, double brushPressure)
    : source(std::move(bitmap)), size(brushSize), pressure(brushPressure), warp(liquifyDisplace) {
    const int64_t w = source->w, h = source->h;
    // A 6000 x 4000 source gives k = 0.2 and a 1200 x 800 preview. The inner max avoids dividing
    // by zero for an empty source, and the outer min keeps small pictures from being enlarged.
    k = std::min(previewSide / double(std::max<int64_t>(std::max(w, h), 1)), 1.0);
    pw = std::max<int64_t>(1, roundInt(double(w) * k));
    ph = std::max<int64_t>(1, roundInt(double(h) * k));
    small = k < 1 ? Ops::resize(*source, pw, ph, Resampling::bilinear) : source->clone();
    // A source without pixels still gets its 1 x 1 preview.
    if (small->w != pw || small->h != ph) small = std::make_shared<Bitmap32>(pw, ph);
    dx.assign(size_t(pw * ph), 0.0f);
    dy.assign(size_t(pw * ph), 0.0f);
    // With the field all zero the warped view equals small, so a copy does without a first show().
    view = small->clone();
}

void LiquifyField::brush(double px, double py, double vx, double vy, bool option) {
    // A point or drag that is not a number would write NaN into the field.
    if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(vx) || !std::isfinite(vy)) return;
    // Turns the full-size diameter into a preview radius: size 100 at k = 0.2 gives 10, while size
    // 10 would give 1 and is raised to 2.
    const double r = std::max(size * k * 0.5, 2.0);
    const int64_t x0 = std::max<int64_t>(0, floorInt(px - r)), y0 = std::max<int64_t>(0, floorInt(py - r));
    const int64_t x1 = std::min(ceilInt(px + r) + 1, pw), y1 = std::min(ceilInt(py + r) + 1, ph);
    if (x0 >= x1 || y0 >= y1) return;

    // Every value the dab reads comes from copies of its window, so each cell
    // sees the field as it was before this dab whatever the order of visits.
    const int64_t m = ceilInt(std::max(std::abs(vx), std::abs(vy))) + 2;
    // The margin m covers the farthest Forward Warp lookup, w times the drag with w at most 1 up
    // to 100 percent pressure, plus the bilinear neighbour. A drag of 7.3 gives m = 10.
    const int64_t wx0 = std::max<int64_t>(0, x0 - m), wx1 = std::min(x1 + m, pw);
    const int64_t wy0 = std::max<int64_t>(0, y0 - m), wy1 = std::min(y1 + m, ph);
    const int64_t ww = wx1 - wx0, wh = wy1 - wy0;
    std::vector<float> cx(size_t(ww * wh)), cy(size_t(ww * wh));
    for (int64_t j = 0; j < wh; ++j) {
        const size_t from = size_t((wy0 + j) * pw + wx0);
        std::copy_n(dx.begin() + ptrdiff_t(from), ww, cx.begin() + ptrdiff_t(j * ww));
        std::copy_n(dy.begin() + ptrdiff_t(from), ww, cy.begin() + ptrdiff_t(j * ww));
    }
    lastCopy = ww * wh;

    const auto at = [ww](const std::vector<float>& c, int64_t i, int64_t j) { return double(c[size_t(j * ww + i)]); };
    // The copies read bilinearly at a window point already held inside it.
    const auto read = [&](const std::vector<float>& c, double qx, double qy) {
        if (ww < 2 || wh < 2) return at(c, 0, 0);
        // Stopping at ww - 2 keeps the i + 1 neighbour inside: with ww = 10 and qx = 9, i is 8 and
        // fx is 1, which reads cell 9 exactly.
        const int64_t i = std::min(floorInt(qx), ww - 2), j = std::min(floorInt(qy), wh - 2);
        const double fx = qx - double(i), fy = qy - double(j);
        return (1 - fy) * ((1 - fx) * at(c, i, j) + fx * at(c, i + 1, j)) +
               fy * ((1 - fx) * at(c, i, j + 1) + fx * at(c, i + 1, j + 1));
    };
    const double theta = option ? -0.06 : 0.06;
    for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x) {
            const double ex = double(x) + 0.5 - px, ey = double(y) + 0.5 - py;
            const double t = std::sqrt(ex * ex + ey * ey) / r;
            if (t >= 1) continue;
            // The weight falls smoothly from the centre to 0 at the rim. Halfway out it is 0.75
            // squared, 0.5625, times the pressure share, so 0.28 at 50 percent.
            const double w = (1 - t * t) * (1 - t * t) * pressure / 100;
            const double odx = at(cx, x - wx0, y - wy0), ody = at(cy, x - wx0, y - wy0);
            double ndx, ndy;
            switch (tool) {
            case 0: {
                // The map runs backward, so pushing pixels along the drag means looking against
                // it. Taking the old displacement from the point looked up carries earlier dabs
                // along; on a zero field, w = 0.5 and vx = 10 give ndx = -5.
                const double qx = std::min(std::max(double(x) - w * vx - double(wx0), 0.0), double(ww - 1));
                const double qy = std::min(std::max(double(y) - w * vy - double(wy0), 0.0), double(wh - 1));
                ndx = read(cx, qx, qy) - w * vx;
                ndy = read(cy, qx, qy) - w * vy;
                break;
            }
            case 1:
                // Each dab removes up to a fifth of the displacement at full weight, so repeated
                // dabs ease the picture back.
                ndx = odx * (1 - 0.2 * w);
                ndy = ody * (1 - 0.2 * w);
                break;
            case 2: {
                // Adds the difference between the centre offset turned by -a and the offset
                // itself, so the dab's centre stays put and the angle fades with w.
                const double a = theta * w, c = std::cos(a), s = std::sin(a);
                ndx = odx + (ex * c + ey * s - ex);
                ndy = ody + (ey * c - ex * s - ey);
                break;
            }
            default: {
                // A positive s samples farther out and draws the picture in; a negative one swells
                // it. Any tool value other than 0 to 3 lands on the swelling side.
                const double s = tool == 3 ? 0.05 * w : -0.05 * w;
                ndx = odx + ex * s;
                ndy = ody + ey * s;
                break;
            }
            }
            const size_t i = size_t(y * pw + x);
            dx[i] = float(ndx);
            dy[i] = float(ndy);
        }
    }
    // A view pixel depends on its own cell alone, so redrawing the box without the margin is
    // enough.
    show(x0, x1, y0, y1);
    if (onShown) onShown();
}

void LiquifyField::show(int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    x0 = std::max<int64_t>(x0, 0), y0 = std::max<int64_t>(y0, 0);
    x1 = std::min(x1, pw), y1 = std::min(y1, ph);
    if (x0 >= x1 || y0 >= y1) return;
    const double right = double(pw) - 0.5, bottom = double(ph) - 0.5;
    // Rows can run in parallel because each writes its own row of view and only reads small and
    // the field.
    parallelFor(y1 - y0, 8, [&](int64_t row) {
        const int64_t y = y0 + row;
        const uint32_t* in = small->row(y);
        uint32_t* out = view->row(y);
        for (int64_t x = x0; x < x1; ++x) {
            const size_t i = size_t(y * pw + x);
            // Exact zeros copy the pixel unsampled, leaving untouched areas bit for bit equal to
            // small.
            if (dx[i] == 0.0f && dy[i] == 0.0f) {
                out[x] = in[x];
                continue;
            }
            // Sample points are held between the first and last pixel centres, 0.5 to 1199.5 for a
            // width of 1200, so edge pixels repeat.
            const double sx = std::min(std::max(double(x) + 0.5 + double(dx[i]), 0.5), right);
            const double sy = std::min(std::max(double(y) + 0.5 + double(dy[i]), 0.5), bottom);
            out[x] = Ops::sample(*small, sx, sy, true);
        }
    });
}

void LiquifyField::restoreAll() {
    dx.assign(size_t(pw * ph), 0.0f);
    dy.assign(size_t(pw * ph), 0.0f);
    if (pw > 0 && ph > 0) {
        show(0, pw, 0, ph);
        if (onShown) onShown();
    }
}

bool LiquifyField::unchanged() const {
    const auto zero = [](float v) { return v == 0.0f; };
    return std::all_of(dx.begin(), dx.end(), zero) && std::all_of(dy.begin(), dy.end(), zero);
}

std::shared_ptr<Bitmap32> LiquifyField::result() const {
    if (unchanged()) return nullptr;
    // Displacements are lengths in preview pixels and must grow with the picture: at k = 0.2, -5
    // becomes -25. The grid stays pw x ph, and the warp gets 1 / k to relate it to source.
    const float up = float(1 / k);
    std::vector<float> sx(dx.size()), sy(dy.size());
    for (size_t i = 0; i < dx.size(); ++i) sx[i] = dx[i] * up;
    for (size_t i = 0; i < dy.size(); ++i) sy[i] = dy[i] * up;
    return warp(*source, sx, sy, pw, ph, 1 / k);
}

double LiquifyField::sizeLimit(int64_t width, int64_t height) { return std::max(50.0, double(std::max(width, height))); }

double LiquifyField::sizeSetting(std::optional<double> stored, int64_t width, int64_t height) {
    const double fallback = std::round(double(std::max(width, height)) / 10);
    // For a 4000 x 3000 picture, a stored 9000 becomes 4000 and a missing value gives 400.
    return liquifyHeld(stored, fallback, 2, sizeLimit(width, height));
}

double LiquifyField::pressureSetting(std::optional<double> stored) { return liquifyHeld(stored, 50, 1, 100); }

double LiquifyField::sizeSetting(const UserDefaults& defaults, int64_t width, int64_t height) {
    return sizeSetting(defaults.number(liquifySizeKey), width, height);
}

double LiquifyField::pressureSetting(const UserDefaults& defaults) {
    return pressureSetting(defaults.number(liquifyPressureKey));
}

void LiquifyField::storeSize(double value) {
    // Writes go to the standard store, while the reading overloads use whichever store they are
    // handed.
    UserDefaults::standard().set(liquifySizeKey, JSON::real(value));
}

void LiquifyField::storePressure(double value) {
    UserDefaults::standard().set(liquifyPressureKey, JSON::real(value));
}

double LiquifyField::smallerSize(double value) { return std::max(2.0, std::round(value / 1.15)); }

// The extra 1 keeps small brushes growing: 2 * 1.15 rounds back to 2, so the step gives 3. No
// upper limit is applied here, unlike the floor of 2 in smallerSize(), and the two are not exact
// inverses: 100 goes to 87, then to 101.
double LiquifyField::largerSize(double value) { return std::round(value * 1.15) + 1; }

} // namespace vintor
