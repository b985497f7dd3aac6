#pragma once

// Liquify's displacement field: a backward map at a reduced preview size
// (long side at most 1200 pixels), the brush that pushes, turns, draws in and
// swells it, the preview made from it, and the warp of the full-size pixels.
// Preview pixel (x, y) shows `small` at (x + 0.5 + dx, y + 0.5 + dy); a field
// that is all exactly 0 means "unchanged". Main thread only.

#include "VintorEngine/Core/Bitmap.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vintor {

class UserDefaults;

class LiquifyField {
public:
    // Preview pixels on the long side.
    static constexpr double previewSide = 1200;

    LiquifyField(std::shared_ptr<const Bitmap32> source, double size, double pressure);

    // The full-size pixels, never changed.
    std::shared_ptr<const Bitmap32> source;
    // Preview scale: min(1200 / long side, 1).
    double k = 1;
    int64_t pw = 1;
    int64_t ph = 1;
    // The source at preview size.
    std::shared_ptr<Bitmap32> small;
    // The field in preview pixels, row-major.
    std::vector<float> dx;
    std::vector<float> dy;
    // small warped through the field.
    std::shared_ptr<Bitmap32> view;
    // 0 Forward Warp, 1 Reconstruct, 2 Twirl, 3 Pucker, 4 Bloat.
    int tool = 0;
    // Brush diameter in full-size pixels; pressure in percent.
    double size = 0;
    double pressure = 50;
    std::function<void()> onShown;
    // Cells of each field the last dab copied: its working window only.
    int64_t lastCopy = 0;

    // How result() warps the full-size source: Warp::displace, held still at
    // the edges; tests put a failing one in its place.
    using Warper = std::function<std::shared_ptr<Bitmap32>(const Bitmap32& source, const std::vector<float>& dx,
                                                           const std::vector<float>& dy, int64_t fw, int64_t fh,
                                                           double scale)>;
    Warper warp;

    // One dab at (px, py) in preview pixels with the drag vector (vx, vy);
    // option turns Twirl the other way. Redraws the dab's box, then onShown.
    void brush(double px, double py, double vx, double vy, bool option);
    // Redraws the preview over columns x0..<x1 and rows y0..<y1.
    void show(int64_t x0, int64_t x1, int64_t y0, int64_t y1);
    // Every cell back to 0, the whole preview redrawn, then onShown.
    void restoreAll();
    // Whether every cell of both fields is exactly 0 (a NaN is a change).
    bool unchanged() const;
    // The full-size warped pixels; none when the field is unchanged. A warp
    // that fails (out of memory, say) throws, so the caller can tell the user
    // rather than treat it as nothing to do.
    std::shared_ptr<Bitmap32> result() const;

    // The brush settings as read from the user's store, held within the ranges
    // of the sheet's rows (Size 2 to max(50, long side), Pressure 1 to 100); a
    // missing value or one that is not a number gives the default (the long
    // side / 10 rounded half away from zero, and 50).
    static double sizeSetting(std::optional<double> stored, int64_t width, int64_t height);
    static double pressureSetting(std::optional<double> stored);
    static double sizeSetting(const UserDefaults& defaults, int64_t width, int64_t height);
    static double pressureSetting(const UserDefaults& defaults);
    // Stores them.
    static void storeSize(double value);
    static void storePressure(double value);
    // The Size row's upper end for a source of that size.
    static double sizeLimit(int64_t width, int64_t height);
    // What "[" and "]" make of a brush diameter.
    static double smallerSize(double size);
    static double largerSize(double size);
};

} // namespace vintor
