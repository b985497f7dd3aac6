#include "VintorEngine/Retouch/SeamCarve.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vintor::SeamCarve {

namespace {

// Added to the energy of protected pixels: more than any path of plain pixels
// gathers, so seams go round them while they can.
constexpr int32_t seamProtectPenalty = 100000;

// No result may pass this many pixels.
constexpr double seamMaxPixels = 400'000'000.0;

// Bytes per pixel of the largest stage a scaling holds at once: the source and
// its transposed copy, the working pixels, brightness (2) and cost (8) planes, the
// column map and used marks of a widening round, the round's output, and the
// masks with their working and scaled copies.
constexpr double seamBytesPerPixel = 40.0;

inline int32_t seamBrightness(uint32_t p) {
    const int a = int(p >> 24);
    return Px::lum(p) * a / 255 + a / 4;
}

// The analysis of a working buffer whose rows keep their stride while seams are
// taken out of it. A removal moves the shorter side of each row by one place, so
// a row starts somewhere in its stride. The brightness plane (which moves with
// the pixels) and the cumulative cost plane are kept; energies are read off the
// brightness when needed. After the first full pass, a removal recomputes the
// cost only where it can have changed: next to the seam, and below a changed
// cell, spreading one column a row, until the new values equal the old ones. The
// planes then hold exactly what a full pass would compute. Each row is brought
// up to date right after the row below it has moved, while it is in the cache.
template <class Cost> class SeamPlanes {
public:
    SeamPlanes(uint32_t* pixels, uint8_t* protect, int64_t w, int64_t h, int64_t stride)
        : px(pixels), protect(protect), w(w), h(h), stride(stride), start(size_t(h), 0), path(size_t(h)),
          brightness(size_t(stride * h)), cost(size_t(stride * h)), energyRow(size_t(w)),
          scratch(size_t(stride)) {}

    int64_t width() const { return w; }
    const std::vector<int64_t>& seam() const { return path; }
    // Where row y begins in every plane laid out like the pixels.
    int64_t rowStart(int64_t y) const { return y * stride + start[size_t(y)]; }

    // The next seam, in seam().
    void find() {
        if (!ready) analyse();
        pick();
        ready = true;
    }

    // Takes the seam out of the pixels, the protect mask and the given extra
    // planes (either may be null); the analysis is brought up to date only when
    // another seam will be asked for.
    void remove(uint8_t* bytes, int32_t* columns, bool more) {
        more = more && w > 1;
        lo = 1;
        hi = 0;
        for (int64_t y = 0; y < h; ++y) {
            const int64_t s = path[size_t(y)];
            const int64_t at = rowStart(y);
            if (s < w - 1 - s) {
                // Shift the left part one place right.
                const size_t n = size_t(s);
                if (n) {
                    std::memmove(px + at + 1, px + at, n * sizeof(uint32_t));
                    if (protect) std::memmove(protect + at + 1, protect + at, n);
                    if (bytes) std::memmove(bytes + at + 1, bytes + at, n);
                    if (columns) std::memmove(columns + at + 1, columns + at, n * sizeof(int32_t));
                    if (more) {
                        std::memmove(brightness.data() + at + 1, brightness.data() + at, n * sizeof(int16_t));
                        std::memmove(cost.data() + at + 1, cost.data() + at, n * sizeof(Cost));
                    }
                }
                ++start[size_t(y)];
            } else {
                const int64_t from = at + s;
                const size_t n = size_t(w - 1 - s);
                if (n) {
                    std::memmove(px + from, px + from + 1, n * sizeof(uint32_t));
                    if (protect) std::memmove(protect + from, protect + from + 1, n);
                    if (bytes) std::memmove(bytes + from, bytes + from + 1, n);
                    if (columns) std::memmove(columns + from, columns + from + 1, n * sizeof(int32_t));
                    if (more) {
                        std::memmove(brightness.data() + from, brightness.data() + from + 1, n * sizeof(int16_t));
                        std::memmove(cost.data() + from, cost.data() + from + 1, n * sizeof(Cost));
                    }
                }
            }
            // The row above now has all its neighbours in place.
            if (more && y > 0) refresh(y - 1, w - 1);
        }
        --w;
        if (more) refresh(h - 1, w);
        else ready = false;
    }

private:
    uint32_t* px;
    uint8_t* protect;
    int64_t w;
    int64_t h;
    int64_t stride;
    bool ready = false;
    std::vector<int64_t> start;
    std::vector<int64_t> path;
    std::vector<int16_t> brightness;
    std::vector<Cost> cost;
    std::vector<int32_t> energyRow;
    std::vector<Cost> scratch;
    // Columns of the last refreshed row whose cost changed; empty when lo > hi.
    int64_t lo = 1;
    int64_t hi = 0;

    // The energy of (x, y) in a picture nw wide, from the brightness rows above,
    // at and below y (the same row at the edges).
    static int32_t energyAt(const int16_t* up, const int16_t* mid, const int16_t* down, const uint8_t* shield,
                            int64_t x, int64_t nw) {
        const int64_t left = x > 0 ? x - 1 : 0;
        const int64_t right = x + 1 < nw ? x + 1 : nw - 1;
        int32_t e = std::abs(int32_t(mid[right]) - int32_t(mid[left])) + std::abs(int32_t(down[x]) - int32_t(up[x]));
        if (shield && shield[x] >= 128) e += seamProtectPenalty;
        return e;
    }

    void analyse() {
        for (int64_t y = 0; y < h; ++y) {
            const uint32_t* row = px + rowStart(y);
            int16_t* v = brightness.data() + rowStart(y);
            for (int64_t x = 0; x < w; ++x) v[x] = int16_t(seamBrightness(row[x]));
        }
        for (int64_t y = 0; y < h; ++y) {
            const int16_t* up = brightness.data() + rowStart(y > 0 ? y - 1 : 0);
            const int16_t* mid = brightness.data() + rowStart(y);
            const int16_t* down = brightness.data() + rowStart(y + 1 < h ? y + 1 : y);
            const uint8_t* shield = protect ? protect + rowStart(y) : nullptr;
            int32_t* e = energyRow.data();
            if (w == 1) {
                e[0] = std::abs(int32_t(down[0]) - int32_t(up[0]));
            } else {
                e[0] = std::abs(int32_t(mid[1]) - int32_t(mid[0])) + std::abs(int32_t(down[0]) - int32_t(up[0]));
                for (int64_t x = 1; x + 1 < w; ++x)
                    e[x] = std::abs(int32_t(mid[x + 1]) - int32_t(mid[x - 1])) + std::abs(int32_t(down[x]) - int32_t(up[x]));
                e[w - 1] = std::abs(int32_t(mid[w - 1]) - int32_t(mid[w - 2])) +
                           std::abs(int32_t(down[w - 1]) - int32_t(up[w - 1]));
            }
            if (shield)
                for (int64_t x = 0; x < w; ++x)
                    if (shield[x] >= 128) e[x] += seamProtectPenalty;
            Cost* m = cost.data() + rowStart(y);
            if (y == 0) {
                for (int64_t x = 0; x < w; ++x) m[x] = e[x];
                continue;
            }
            const Cost* above = cost.data() + rowStart(y - 1);
            if (w == 1) {
                m[0] = Cost(e[0]) + above[0];
                continue;
            }
            m[0] = Cost(e[0]) + std::min(above[0], above[1]);
            for (int64_t x = 1; x + 1 < w; ++x) m[x] = Cost(e[x]) + std::min(std::min(above[x - 1], above[x]), above[x + 1]);
            m[w - 1] = Cost(e[w - 1]) + std::min(above[w - 2], above[w - 1]);
        }
    }

    // Brings the cost of row y up to date in a picture nw wide, after rows
    // y - 1 ... y + 1 have moved and row y - 1 was refreshed.
    void refresh(int64_t y, int64_t nw) {
        const int64_t s = path[size_t(y)];
        // Cells whose energy or whose three parents are no longer what they were
        // lie within these columns (the seam moves at most one column a row).
        int64_t a = s - 2;
        int64_t b = s + 2;
        if (lo <= hi) {
            a = std::min(a, lo - 1);
            b = std::max(b, hi + 1);
        }
        a = std::max<int64_t>(a, 0);
        b = std::min(b, nw - 1);
        const int16_t* up = brightness.data() + rowStart(y > 0 ? y - 1 : 0);
        const int16_t* mid = brightness.data() + rowStart(y);
        const int16_t* down = brightness.data() + rowStart(y + 1 < h ? y + 1 : y);
        const uint8_t* shield = protect ? protect + rowStart(y) : nullptr;
        Cost* m = cost.data() + rowStart(y);
        const Cost* above = y > 0 ? cost.data() + rowStart(y - 1) : nullptr;
        // The new costs into the scratch row first (the inner columns in a loop
        // without branches), then only the span that differs goes into the plane.
        Cost* t = scratch.data();
        auto edge = [&](int64_t x) {
            Cost c = energyAt(up, mid, down, shield, x, nw);
            if (above) {
                Cost best = above[x];
                if (x > 0 && above[x - 1] < best) best = above[x - 1];
                if (x + 1 < nw && above[x + 1] < best) best = above[x + 1];
                c += best;
            }
            t[x] = c;
        };
        int64_t x = a;
        for (; x <= b && x < 1; ++x) edge(x);
        const int64_t inner = std::min(b, nw - 2);
        if (above && shield) {
            for (; x <= inner; ++x)
                t[x] = Cost(std::abs(int32_t(mid[x + 1]) - int32_t(mid[x - 1])) + std::abs(int32_t(down[x]) - int32_t(up[x])) +
                            int32_t(shield[x] >> 7) * seamProtectPenalty) +
                       std::min(std::min(above[x - 1], above[x]), above[x + 1]);
        } else if (above) {
            for (; x <= inner; ++x)
                t[x] = Cost(std::abs(int32_t(mid[x + 1]) - int32_t(mid[x - 1])) + std::abs(int32_t(down[x]) - int32_t(up[x]))) +
                       std::min(std::min(above[x - 1], above[x]), above[x + 1]);
        }
        for (; x <= b; ++x) edge(x);
        int64_t first = a;
        while (first <= b && t[first] == m[first]) ++first;
        int64_t last = b;
        while (last >= first && t[last] == m[last]) --last;
        if (first <= last) {
            std::memcpy(m + first, t + first, size_t(last - first + 1) * sizeof(Cost));
            lo = first;
            hi = last;
        } else {
            lo = 1;
            hi = 0;
        }
    }

    void pick() {
        const Cost* last = cost.data() + rowStart(h - 1);
        int64_t c = 0;
        for (int64_t x = 1; x < w; ++x)
            if (last[x] < last[c]) c = x;
        path[size_t(h - 1)] = c;
        for (int64_t y = h - 2; y >= 0; --y) {
            const Cost* row = cost.data() + rowStart(y);
            int64_t best = c;
            if (c > 0 && row[c - 1] < row[best]) best = c - 1;
            if (c + 1 < w && row[c + 1] < row[best]) best = c + 1;
            c = best;
            path[size_t(y)] = c;
        }
    }
};

void seamRequireMask(const std::vector<uint8_t>* mask, int64_t count) {
    if (mask && int64_t(mask->size()) < count) throw HealError("The mask needs one byte per pixel.");
}

// The first w bytes of each of the h rows of a plane laid out like the pixels.
template <class Planes>
std::vector<uint8_t> seamRows(const uint8_t* from, int64_t w, int64_t h, const Planes& planes) {
    std::vector<uint8_t> out(size_t(w * h));
    for (int64_t y = 0; y < h; ++y) std::memcpy(out.data() + y * w, from + planes.rowStart(y), size_t(w));
    return out;
}

template <class Cost>
std::shared_ptr<Bitmap32> seamShrink(const Bitmap32& picture, int64_t target, std::vector<uint8_t>* protect,
                                     std::vector<uint8_t>* carry, const CancelToken& cancel,
                                     const std::function<void()>& step) {
    const int64_t w = picture.w;
    const int64_t h = picture.h;
    std::vector<uint32_t> work(picture.px, picture.px + w * h);
    std::vector<uint8_t> shield;
    if (protect) shield.assign(protect->begin(), protect->begin() + w * h);
    std::vector<uint8_t> carried;
    if (carry) carried.assign(carry->begin(), carry->begin() + w * h);
    SeamPlanes<Cost> planes(work.data(), protect ? shield.data() : nullptr, w, h, w);
    while (planes.width() > target) {
        cancel.check();
        planes.find();
        planes.remove(carry ? carried.data() : nullptr, nullptr, planes.width() - 1 > target);
        if (step) step();
    }
    auto out = std::make_shared<Bitmap32>(target, h, Bitmap32::Unfilled{});
    for (int64_t y = 0; y < h; ++y) std::memcpy(out->row(y), work.data() + planes.rowStart(y), size_t(target) * 4);
    if (protect) *protect = seamRows(shield.data(), target, h, planes);
    if (carry) *carry = seamRows(carried.data(), target, h, planes);
    return out;
}

inline uint32_t seamHalfway(uint32_t a, uint32_t b) {
    return ((a & 0xFEFEFEFEu) >> 1) + ((b & 0xFEFEFEFEu) >> 1) + (a & b & 0x01010101u);
}

// One widening round: k seams found on a shrinking copy, then every pixel they
// passed through doubled in one pass.
template <class Cost>
std::shared_ptr<Bitmap32> seamWidenRound(const Bitmap32& picture, int64_t k, std::vector<uint8_t>* protect,
                                         std::vector<uint8_t>* carry, const CancelToken& cancel,
                                         const std::function<void()>& step) {
    const int64_t g = picture.w;
    const int64_t h = picture.h;
    std::vector<uint32_t> work(picture.px, picture.px + g * h);
    std::vector<uint8_t> shield;
    if (protect) shield.assign(protect->begin(), protect->begin() + g * h);
    std::vector<int32_t> columns(size_t(g * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < g; ++x) columns[size_t(y * g + x)] = int32_t(x);
    std::vector<uint8_t> used(size_t(g * h), 0);
    SeamPlanes<Cost> planes(work.data(), protect ? shield.data() : nullptr, g, h, g);
    for (int64_t i = 0; i < k; ++i) {
        cancel.check();
        planes.find();
        const std::vector<int64_t>& seam = planes.seam();
        for (int64_t y = 0; y < h; ++y)
            used[size_t(y * g + columns[size_t(planes.rowStart(y) + seam[size_t(y)])])] = 1;
        planes.remove(nullptr, columns.data(), i + 1 < k);
        if (step) step();
    }

    const int64_t nw = g + k;
    auto out = std::make_shared<Bitmap32>(nw, h, Bitmap32::Unfilled{});
    std::vector<uint8_t> newProtect(protect ? size_t(nw * h) : 0);
    std::vector<uint8_t> newCarry(carry ? size_t(nw * h) : 0);
    for (int64_t y = 0; y < h; ++y) {
        const uint32_t* src = picture.row(y);
        const uint8_t* mark = used.data() + y * g;
        uint32_t* dst = out->row(y);
        int64_t o = 0;
        for (int64_t c = 0; c < g; ++c) {
            dst[o++] = src[c];
            if (mark[c]) dst[o++] = seamHalfway(src[c], src[c + 1 < g ? c + 1 : c]);
        }
        if (protect) {
            const uint8_t* p = protect->data() + y * g;
            uint8_t* q = newProtect.data() + y * nw;
            for (int64_t c = 0; c < g; ++c) {
                *q++ = p[c];
                if (mark[c]) *q++ = p[c];
            }
        }
        if (carry) {
            const uint8_t* p = carry->data() + y * g;
            uint8_t* q = newCarry.data() + y * nw;
            for (int64_t c = 0; c < g; ++c) {
                *q++ = p[c];
                if (mark[c]) *q++ = uint8_t((p[c] + p[c + 1 < g ? c + 1 : c] + 1) >> 1);
            }
        }
    }
    if (protect) *protect = std::move(newProtect);
    if (carry) *carry = std::move(newCarry);
    return out;
}

// picture at target (which differs from its width).
std::shared_ptr<Bitmap32> seamWidth(const Bitmap32& picture, int64_t target, std::vector<uint8_t>* protect,
                                    std::vector<uint8_t>* carry, const CancelToken& cancel,
                                    const std::function<void()>& step) {
    const int64_t h = picture.h;
    if (h == 0 || picture.w == 0) {
        if (protect) protect->assign(size_t(target * h), 0);
        if (carry) carry->assign(size_t(target * h), 0);
        return std::make_shared<Bitmap32>(target, h);
    }
    // Costs are sums of h energies; 32 bits hold them exactly when no sum can pass
    // INT32_MAX, and make every plane move less.
    const double largestCost = double(h) * double(2 * seamBrightness(0xFFFFFFFFu) + (protect ? seamProtectPenalty : 0));
    const bool narrow = largestCost <= double(std::numeric_limits<int32_t>::max());
    if (target < picture.w)
        return narrow ? seamShrink<int32_t>(picture, target, protect, carry, cancel, step)
                      : seamShrink<int64_t>(picture, target, protect, carry, cancel, step);
    // Each round works on exactly one byte per pixel.
    if (protect) protect->resize(size_t(picture.count()));
    if (carry) carry->resize(size_t(picture.count()));
    std::shared_ptr<Bitmap32> current;
    const Bitmap32* at = &picture;
    while (at->w < target) {
        const int64_t g = at->w;
        const int64_t k = std::min(std::max<int64_t>(1, g / 2), target - g);
        current = narrow ? seamWidenRound<int32_t>(*at, k, protect, carry, cancel, step)
                         : seamWidenRound<int64_t>(*at, k, protect, carry, cancel, step);
        at = current.get();
    }
    return current;
}

} // namespace

void findSeam(const uint32_t* pixels, const uint8_t* protect, int64_t width, int64_t height, int64_t stride,
              std::vector<int64_t>& seam, std::vector<int64_t>& cost, std::vector<int32_t>& energy) {
    seam.resize(size_t(height));
    const size_t plane = size_t(stride * height);
    if (cost.size() < plane) cost.resize(plane);
    if (energy.size() < plane) energy.resize(plane);
    if (width <= 0 || height <= 0) return;

    // Brightness of three rows at a time: the one above, this one, the one below.
    std::vector<int32_t> ring(size_t(3 * width));
    auto brightnessRow = [&](int64_t y) {
        int32_t* v = ring.data() + (y % 3) * width;
        const uint32_t* row = pixels + y * stride;
        for (int64_t x = 0; x < width; ++x) v[x] = seamBrightness(row[x]);
    };
    brightnessRow(0);
    for (int64_t y = 0; y < height; ++y) {
        if (y + 1 < height) brightnessRow(y + 1);
        const int32_t* up = ring.data() + ((y > 0 ? y - 1 : 0) % 3) * width;
        const int32_t* mid = ring.data() + (y % 3) * width;
        const int32_t* down = ring.data() + ((y + 1 < height ? y + 1 : y) % 3) * width;
        int32_t* e = energy.data() + y * stride;
        if (width == 1) {
            e[0] = std::abs(down[0] - up[0]);
        } else {
            e[0] = std::abs(mid[1] - mid[0]) + std::abs(down[0] - up[0]);
            for (int64_t x = 1; x + 1 < width; ++x) e[x] = std::abs(mid[x + 1] - mid[x - 1]) + std::abs(down[x] - up[x]);
            e[width - 1] = std::abs(mid[width - 1] - mid[width - 2]) + std::abs(down[width - 1] - up[width - 1]);
        }
        if (protect) {
            const uint8_t* p = protect + y * stride;
            for (int64_t x = 0; x < width; ++x)
                if (p[x] >= 128) e[x] += seamProtectPenalty;
        }
        int64_t* m = cost.data() + y * stride;
        if (y == 0) {
            for (int64_t x = 0; x < width; ++x) m[x] = e[x];
            continue;
        }
        const int64_t* above = m - stride;
        if (width == 1) {
            m[0] = e[0] + above[0];
            continue;
        }
        m[0] = e[0] + std::min(above[0], above[1]);
        for (int64_t x = 1; x + 1 < width; ++x) m[x] = e[x] + std::min(std::min(above[x - 1], above[x]), above[x + 1]);
        m[width - 1] = e[width - 1] + std::min(above[width - 2], above[width - 1]);
    }

    const int64_t* last = cost.data() + (height - 1) * stride;
    int64_t c = 0;
    for (int64_t x = 1; x < width; ++x)
        if (last[x] < last[c]) c = x;
    seam[size_t(height - 1)] = c;
    for (int64_t y = height - 2; y >= 0; --y) {
        const int64_t* row = cost.data() + y * stride;
        int64_t best = c;
        if (c > 0 && row[c - 1] < row[best]) best = c - 1;
        if (c + 1 < width && row[c + 1] < row[best]) best = c + 1;
        c = best;
        seam[size_t(y)] = c;
    }
}

std::shared_ptr<Bitmap32> transpose(const Bitmap32& picture) {
    const int64_t w = picture.w;
    const int64_t h = picture.h;
    auto out = std::make_shared<Bitmap32>(h, w, Bitmap32::Unfilled{});
    // In tiles, so that both sides stay in the cache.
    constexpr int64_t tile = 32;
    for (int64_t y0 = 0; y0 < h; y0 += tile)
        for (int64_t x0 = 0; x0 < w; x0 += tile) {
            const int64_t y1 = std::min(h, y0 + tile);
            const int64_t x1 = std::min(w, x0 + tile);
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) out->px[x * h + y] = picture.px[y * w + x];
        }
    return out;
}

std::vector<uint8_t> transposeMask(const std::vector<uint8_t>& mask, int64_t width, int64_t height) {
    std::vector<uint8_t> out(size_t(width * height));
    constexpr int64_t tile = 64;
    for (int64_t y0 = 0; y0 < height; y0 += tile)
        for (int64_t x0 = 0; x0 < width; x0 += tile) {
            const int64_t y1 = std::min(height, y0 + tile);
            const int64_t x1 = std::min(width, x0 + tile);
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) out[size_t(x * height + y)] = mask[size_t(y * width + x)];
        }
    return out;
}

std::shared_ptr<Bitmap32> width(std::shared_ptr<Bitmap32> picture, int64_t target, std::vector<uint8_t>* protect,
                                std::vector<uint8_t>* carry, const CancelToken& cancel,
                                const std::function<void()>& step) {
    target = std::max<int64_t>(1, target);
    seamRequireMask(protect, picture->count());
    seamRequireMask(carry, picture->count());
    if (target == picture->w) return picture;
    return seamWidth(*picture, target, protect, carry, cancel, step);
}

Scaled scale(const Bitmap32& picture, int64_t width, int64_t height, const std::vector<uint8_t>* protect,
             const std::vector<uint8_t>* carry, const CancelToken& cancel,
             const std::function<void(double)>& progress) {
    const int64_t w0 = picture.w;
    const int64_t h0 = picture.h;
    seamRequireMask(protect, picture.count());
    seamRequireMask(carry, picture.count());
    const int64_t nw = std::clamp<int64_t>(width, 1, std::max<int64_t>(1, 3 * w0));
    const int64_t nh = std::clamp<int64_t>(height, 1, std::max<int64_t>(1, 3 * h0));
    const double largest = double(std::max(w0, nw)) * double(std::max(h0, nh));
    if (double(nw) * double(nh) > seamMaxPixels)
        throw HealError("This area is too large for the memory this computer has.");
    const int64_t total = std::abs(nw - w0) + std::abs(nh - h0);
    if (total > 0) Heal::requireMemory(largest * seamBytesPerPixel);

    int64_t done = 0;
    const std::function<void()> step = [&] {
        ++done;
        if (progress) progress(std::min(1.0, double(done) / double(total)));
    };
    std::optional<std::vector<uint8_t>> shield;
    if (protect) shield.emplace(protect->begin(), protect->begin() + picture.count());
    Scaled out;
    if (carry) out.carried.emplace(carry->begin(), carry->begin() + picture.count());
    std::vector<uint8_t>* shieldAt = shield ? &*shield : nullptr;
    std::vector<uint8_t>* carryAt = out.carried ? &*out.carried : nullptr;

    std::shared_ptr<Bitmap32> scaled;
    if (nw != w0) scaled = seamWidth(picture, nw, shieldAt, carryAt, cancel, step);
    if (nh != h0) {
        const Bitmap32& wide = scaled ? *scaled : picture;
        if (shieldAt) *shieldAt = transposeMask(*shieldAt, nw, h0);
        if (carryAt) *carryAt = transposeMask(*carryAt, nw, h0);
        const std::shared_ptr<Bitmap32> across = transpose(wide);
        scaled.reset();
        const std::shared_ptr<Bitmap32> tall = seamWidth(*across, nh, shieldAt, carryAt, cancel, step);
        scaled = transpose(*tall);
        if (carryAt) *carryAt = transposeMask(*carryAt, nh, nw);
    }
    out.picture = scaled ? scaled : picture.clone();
    return out;
}

} // namespace vintor::SeamCarve
