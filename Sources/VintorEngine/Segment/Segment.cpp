/*
 * Shrinks a picture to a grid of cell means and splits that grid into connected superpixels.
 * reduce sums the picture pixels under each cell and stores the result as coverage-weighted Lab
 * and as premultiplied colour. slic works on the Lab plane: it seeds centres on a regular grid,
 * alternates between assigning cells to centres and moving the centres to their means, then has
 * slicConnect turn the clusters into connected, densely numbered regions. Rows are spread over
 * worker threads, which write separate rows or merge their sums under a lock, and cancellation is
 * checked between the stages.
 */
#include "VintorEngine/Segment/Segment.hpp"

#include "VintorPlatform/Processors.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <vector>

namespace vintor::Segment {

namespace {


// Rounds to nearest with halves to even (the default rounding mode).
int64_t roundEven(double v) { return int64_t(std::nearbyint(v)); }

// Stretches 0-255 over the 1024 table steps and interpolates between the two nearest entries,
// which avoids a pow per lane.
float linearOf(float v8, const std::array<float, 1025>& lut) {
    // NaN fails the test and reads as 0, so the table index stays in range.
    float v = (v8 > 0.0f ? std::min(v8, 255.0f) : 0.0f) * (1024.0f / 255.0f);
    // An input of 255 lands at about 1024; capping i at 1023 keeps i + 1 inside the table, and t
    // near 1 then yields the last entry.
    int i = std::min(int(v), 1023);
    float t = v - float(i);
    return lut[i] + (lut[i + 1] - lut[i]) * t;
}

// Cube root with a straight line near zero, where the root would be too steep. Both branches give
// about 0.2069 at the threshold, so the curve has no visible jump.
float labCurve(float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; }

} // namespace

// Built on the first call; the language makes the initialisation of a local static thread-safe, so
// workers may call this at the same time.
const std::array<float, 1025>& linLut() {
    static const std::array<float, 1025> table = [] {
        std::array<float, 1025> t{};
        for (int i = 0; i <= 1024; ++i) {
            double v = double(i) / 1024.0;
            t[i] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

float distanceSquared(const Vec4& p, const Vec4& q) {
    float s = 0;
    for (int l = 0; l < 4; ++l) {
        float d = p[l] - q[l];
        s += d * d;
    }
    return s;
}

// Scaling by c makes colour matter less as a cell gets more transparent. Opaque white gives about
// (100, 0, 0, 0), half-covered white (50, 0, 0, 50), and c = 0 gives (0, 0, 0, 100) whatever the
// colour, so clear cells are at distance zero from each other.
Vec4 labOf(float r, float g, float b, float c) {
    const auto& lut = linLut();
    float R = linearOf(r, lut), G = linearOf(g, lut), B = linearOf(b, lut);
    float X = (0.4124f * R + 0.3576f * G + 0.1805f * B) / 0.95047f;
    float Y = 0.2126f * R + 0.7152f * G + 0.0722f * B;
    float Z = (0.0193f * R + 0.1192f * G + 0.9505f * B) / 1.08883f;
    float fx = labCurve(X), fy = labCurve(Y), fz = labCurve(Z);
    float L = 116.0f * fy - 16.0f, a = 500.0f * (fx - fy), bb = 200.0f * (fy - fz);
    return {c * L, c * a, c * bb, 100.0f * (1.0f - c)};
}

std::shared_ptr<Small> reduce(const Bitmap32& picture, int64_t longest, const CancelToken& cancel) {
    cancel.check();
    const int64_t W = std::max<int64_t>(picture.w, 0), H = std::max<int64_t>(picture.h, 0);
    // Kept at 1 or more, so a small picture is not enlarged. For 4000 x 3000 and a longest side of
    // 1000, s is 4 and the grid becomes 1000 x 750.
    const double s = std::max(1.0, double(std::max(W, H)) / double(std::max<int64_t>(longest, 1)));
    const int64_t rw = roundEven(double(W) / s), rh = roundEven(double(H) / s);
    auto small = std::make_shared<Small>();
    // A thin side can round to 0 and is lifted to 1. An empty picture also gets one cell per empty
    // side, which keeps the initial values set below.
    const int64_t w = rw >= 1 ? std::min(W, rw) : 1, h = rh >= 1 ? std::min(H, rh) : 1;
    small->w = w;
    small->h = h;
    small->kx = double(W) / double(w);
    small->ky = double(H) / double(h);
    small->lab = std::make_shared<SharedBuffer<Vec4>>(w * h, Vec4{0, 0, 0, 100});
    small->rgb = std::make_shared<SharedBuffer<Vec4>>(w * h, Vec4{0, 0, 0, 0});

    // Cell j covers the pixels X[j] up to but not including X[j + 1]. The integer division leaves
    // no gap or overlap: W = 10 and w = 4 give the edges 0, 2, 5, 7, 10. Since w does not exceed a
    // non-empty W, a cell is at least one pixel wide.
    std::vector<int64_t> X(size_t(w + 1)), Y(size_t(h + 1));
    for (int64_t j = 0; j <= w; ++j) X[size_t(j)] = j * W / w;
    for (int64_t i = 0; i <= h; ++i) Y[size_t(i)] = i * H / h;
    std::vector<int32_t> cellOf(static_cast<size_t>(W));
    for (int64_t j = 0; j < w; ++j)
        for (int64_t x = X[size_t(j)]; x < X[size_t(j + 1)]; ++x) cellOf[size_t(x)] = int32_t(j);
    // Called for its side effect: the table is ready before the rows are handed out.
    linLut();

    Vec4* lab = small->lab->p;
    Vec4* rgb = small->rgb->p;
    par(h, cancel, 1, [&](int64_t i) {
        // Four sums per cell: alpha, then red, green and blue each times alpha. The weighting
        // keeps the stored colour of faint pixels from tinting the mean, and integers keep the
        // sums exact.
        std::vector<int64_t> sums(size_t(4 * w), 0);
        for (int64_t y = Y[size_t(i)]; y < Y[size_t(i + 1)]; ++y) {
            const uint32_t* row = picture.row(y);
            for (int64_t x = 0; x < W; ++x) {
                uint32_t p = row[x];
                int64_t a = Px::a(p);
                if (a == 0) continue;
                int64_t* cell = sums.data() + 4 * cellOf[size_t(x)];
                cell[0] += a;
                cell[1] += a * Px::r(p);
                cell[2] += a * Px::g(p);
                cell[3] += a * Px::b(p);
            }
        }
        const int64_t rows = Y[size_t(i + 1)] - Y[size_t(i)];
        for (int64_t j = 0; j < w; ++j) {
            const int64_t* cell = sums.data() + 4 * j;
            if (cell[0] == 0) continue; // stays (0, 0, 0, 100) and (0, 0, 0, 0)
            const double sa = double(cell[0]);
            const float R = float(double(cell[1]) / sa), G = float(double(cell[2]) / sa),
                        B = float(double(cell[3]) / sa);
            // The area counts transparent pixels too, so c is the mean alpha. Two opaque red and
            // two clear pixels give sa = 510, R = 255 and c = 510 / 1020 = 0.5, stored in rgb as
            // (0.5, 0, 0, 0.5).
            const int64_t area = (X[size_t(j + 1)] - X[size_t(j)]) * rows;
            const float c = float(sa / (double(area) * 255.0));
            rgb[i * w + j] = {c * R / 255.0f, c * G / 255.0f, c * B / 255.0f, c};
            lab[i * w + j] = labOf(R, G, B, c);
        }
    });
    return small;
}

namespace {

// Position in cells and colour in the lanes of lab. It starts on a real cell; after an update both
// are means, so the position may be fractional.
struct SlicCentre {
    float x = 0, y = 0;
    Vec4 colour{};
};

// Per centre: count, sum of x, sum of y, then the four lanes in 1/64 units. Integer
// sums make the merged table the same however the rows were split.
constexpr int slicSumWidth = 7;

// Labels each cell of a 4-connected cluster fragment; fragments below minSize take the
// region of the cell left of (else above) their first cell.
int64_t slicConnect(const std::vector<int32_t>& cluster, int64_t w, int64_t h, int64_t minSize, int32_t* out) {
    const int64_t N = w * h;
    // -1 marks a cell not yet visited, so earlier contents of out don't matter and the function
    // can be run again on the same buffer.
    std::fill(out, out + N, -1);
    int64_t next = 0;
    std::vector<int64_t> fragment;
    for (int64_t i = 0; i < N; ++i) {
        if (out[i] != -1) continue;
        const int64_t x = i % w, y = i / w;
        // Read before the fill. Cells to the left and above come earlier in the scan, so their
        // numbers are already final. Only cell 0 has neither, which leaves -1.
        const int32_t adjacent = x >= 1 ? out[i - 1] : y >= 1 ? out[i - w] : -1;
        const int32_t own = cluster[size_t(i)];
        fragment.clear();
        fragment.push_back(i);
        out[i] = int32_t(next);
        // The list doubles as the queue of a breadth-first fill: cells are appended while head
        // walks along it. Marking a cell as it is appended keeps it from entering twice.
        for (size_t head = 0; head < fragment.size(); ++head) {
            const int64_t c = fragment[head], cx = c % w, cy = c / w;
            const int64_t around[4] = {cx >= 1 ? c - 1 : -1, cx + 1 < w ? c + 1 : -1, cy >= 1 ? c - w : -1,
                                       cy + 1 < h ? c + w : -1};
            for (int64_t d : around) {
                if (d < 0 || out[d] != -1 || cluster[size_t(d)] != own) continue;
                out[d] = int32_t(next);
                fragment.push_back(d);
            }
        }
        // A merged fragment leaves next as it was, so its number is used again and the numbering
        // stays dense. The first fragment has nothing to join and is kept at any size.
        if (int64_t(fragment.size()) >= minSize || adjacent == -1) {
            ++next;
        } else {
            for (int64_t c : fragment) out[c] = adjacent;
        }
    }
    return next;
}

} // namespace

std::pair<std::shared_ptr<SharedBuffer<int32_t>>, int64_t> slic(const SharedBuffer<Vec4>& lab, int64_t w, int64_t h,
                                                                 int64_t k, float m, int64_t passes,
                                                                 const CancelToken& cancel, int64_t maxRegions) {
    cancel.check();
    w = std::max<int64_t>(w, 0);
    h = std::max<int64_t>(h, 0);
    const int64_t N = w * h;
    auto labels = std::make_shared<SharedBuffer<int32_t>>(N, 0);
    if (N == 0) return {labels, 0};
    const Vec4* px = lab.p;

    // Grid of centres.
    const double S = std::sqrt(double(N) / double(std::max<int64_t>(1, std::min(k, N))));
    const int64_t gx = std::clamp<int64_t>(roundEven(double(w) / S), 1, w);
    const int64_t gy = std::clamp<int64_t>(roundEven(double(h) / S), 1, h);
    const double sx = double(w) / double(gx), sy = double(h) / double(gy);
    const int64_t centreCount = gx * gy;
    std::vector<SlicCentre> centres(static_cast<size_t>(centreCount));
    for (int64_t j = 0; j < gy; ++j)
        for (int64_t i = 0; i < gx; ++i) {
            const int64_t x = std::min(w - 1, int64_t((double(i) + 0.5) * sx));
            const int64_t y = std::min(h - 1, int64_t((double(j) + 0.5) * sy));
            int64_t bx = x, by = y;
            float best = FLT_MAX;
            for (int64_t yy = y - 1; yy <= y + 1; ++yy)
                for (int64_t xx = x - 1; xx <= x + 1; ++xx) {
                    // The seed moves to the flattest of its nine cells, away from edges and
                    // specks. Border cells are skipped because the gradient reads all four
                    // neighbours; when none qualifies, as with w below 3, the seed stays put.
                    if (xx < 1 || xx > w - 2 || yy < 1 || yy > h - 2) continue;
                    const int64_t c = yy * w + xx;
                    const float g = distanceSquared(px[c - 1], px[c + 1]) + distanceSquared(px[c - w], px[c + w]);
                    if (g < best) {
                        best = g;
                        bx = xx;
                        by = yy;
                    }
                }
            centres[size_t(j * gx + i)] = {float(bx), float(by), px[by * w + bx]};
        }

    // Scales squared distance so that one grid step costs about m * m. With m = 10 and 10 x 10
    // steps q is 1: ten cells away weighs as much as a colour difference of 10.
    const float q = float(double(m) * double(m) / (sx * sy));
    std::vector<int32_t> cluster(size_t(N), 0);

    auto assign = [&] {
        par(h, cancel, 2, [&](int64_t y) {
            // The search covers at most 3 x 3 centres around the cell's own grid slot, so its cost
            // doesn't grow with k. Centres drift, but keep the index of the slot they started in.
            const int64_t row = std::min(gy - 1, int64_t(double(y) / sy));
            const int64_t r0 = std::max<int64_t>(0, row - 1), r1 = std::min(row + 1, gy - 1);
            for (int64_t x = 0; x < w; ++x) {
                const int64_t col = std::min(gx - 1, int64_t(double(x) / sx));
                const int64_t c0 = std::max<int64_t>(0, col - 1), c1 = std::min(col + 1, gx - 1);
                const Vec4& v = px[y * w + x];
                float best = FLT_MAX;
                int64_t label = row * gx + col;
                for (int64_t r = r0; r <= r1; ++r)
                    for (int64_t c = c0; c <= c1; ++c) {
                        const SlicCentre& centre = centres[size_t(r * gx + c)];
                        const float dx = float(x) - centre.x, dy = float(y) - centre.y;
                        const float d = distanceSquared(v, centre.colour) + q * (dx * dx + dy * dy);
                        if (d < best) {
                            best = d;
                            label = r * gx + c;
                        }
                    }
                cluster[size_t(y * w + x)] = int32_t(label);
            }
        });
    };

    std::vector<int64_t> shared(size_t(slicSumWidth * centreCount));
    std::mutex sharedLock;
    auto update = [&] {
        std::fill(shared.begin(), shared.end(), 0);
        const int64_t K = std::max<int64_t>(1, std::min<int64_t>(platform::activeProcessorCount(), h));
        parallelFor(K, 1, [&](int64_t chunk) {
            // Each chunk sums into its own table and takes the lock only to merge it, so the cell
            // loop runs without contention.
            std::vector<int64_t> own(shared.size(), 0);
            for (int64_t y = chunk * h / K; y < (chunk + 1) * h / K; ++y) {
                // Leaves the shared sums incomplete; the pass loop checks cancel after update,
                // before the centres are used again.
                if (cancel.isCancelled()) return;
                for (int64_t x = 0; x < w; ++x) {
                    int64_t* t = own.data() + slicSumWidth * cluster[size_t(y * w + x)];
                    const Vec4& v = px[y * w + x];
                    t[0] += 1;
                    t[1] += x;
                    t[2] += y;
                    // A lane of 50.3 is added as 3219, from 3219.2, and reads back as about
                    // 50.297.
                    for (int l = 0; l < 4; ++l) t[3 + l] += int64_t(std::nearbyint(64.0 * double(v[size_t(l)])));
                }
            }
            std::lock_guard<std::mutex> hold(sharedLock);
            for (size_t e = 0; e < own.size(); ++e) shared[e] += own[e];
        });
        for (int64_t c = 0; c < centreCount; ++c) {
            const int64_t* t = shared.data() + slicSumWidth * c;
            // A centre that won no cells keeps its place and colour, which also avoids a division
            // by zero.
            if (t[0] == 0) continue;
            const double n = double(t[0]);
            SlicCentre& centre = centres[size_t(c)];
            centre.x = float(double(t[1]) / n);
            centre.y = float(double(t[2]) / n);
            for (int l = 0; l < 4; ++l) centre.colour[size_t(l)] = float(double(t[3 + l]) / (64.0 * n));
        }
    };

    for (int64_t pass = 1; pass <= passes; ++pass) {
        cancel.check();
        assign();
        cancel.check();
        // The last pass ends after assigning, as nothing would read the moved centres. With passes
        // below 1 the clusters stay all 0 and form one region.
        if (pass == passes) break;
        update();
        cancel.check();
    }
    cancel.check();

    int64_t minSize = std::max<int64_t>(1, int64_t(sx * sy * 0.25));
    int64_t count = 0;
    // Starts from a quarter of a grid step's area and relabels from the untouched clusters with
    // each doubling. Once minSize reaches N a single region is left, so the loop ends even if
    // maxRegions is below 1.
    for (;;) {
        count = slicConnect(cluster, w, h, minSize, labels->p);
        if (count <= maxRegions || minSize >= N) break;
        minSize *= 2;
    }
    return {labels, count};
}

} // namespace vintor::Segment
