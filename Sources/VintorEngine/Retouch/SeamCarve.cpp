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
// its transposed copy, the working pixels, energy (4) and cost (8) planes, the
// column map and used marks of a widening round, the round's output, and the
// masks with their working and scaled copies.
constexpr double seamBytesPerPixel = 40.0;

inline int32_t seamBrightness(uint32_t p) {
    const int a = int(p >> 24);
    return Px::lum(p) * a / 255 + a / 4;
}

// The analysis of a working buffer whose rows keep their stride while seams are
// taken out of it. After the first full pass, a removal recomputes the energy
// only next to the seam and the cost only where it can have changed: below a
// changed cell, spreading one column per row, until the new values equal the old
// ones. The planes then hold exactly what a full pass would compute.
class SeamPlanes {
public:
    SeamPlanes(uint32_t* pixels, uint8_t* protect, int64_t w, int64_t h, int64_t stride)
        : px(pixels), protect(protect), w(w), h(h), stride(stride) {}

    int64_t width() const { return w; }
    const std::vector<int64_t>& seam() const { return path; }

    // The next seam, in seam().
    void find() {
        if (!ready) {
            findSeam(px, protect, w, h, stride, path, cost, energy);
            ready = true;
            return;
        }
        pick();
    }

    // Takes the seam out of the pixels, the protect mask and the given extra
    // planes (either may be null); the analysis is brought up to date only when
    // another seam will be asked for.
    void remove(uint8_t* bytes, int32_t* columns, bool more) {
        for (int64_t y = 0; y < h; ++y) {
            const int64_t s = path[size_t(y)];
            const int64_t at = y * stride + s;
            const size_t n = size_t(w - 1 - s);
            if (n == 0) continue;
            std::memmove(px + at, px + at + 1, n * sizeof(uint32_t));
            if (protect) std::memmove(protect + at, protect + at + 1, n);
            if (bytes) std::memmove(bytes + at, bytes + at + 1, n);
            if (columns) std::memmove(columns + at, columns + at + 1, n * sizeof(int32_t));
            if (more) {
                std::memmove(energy.data() + at, energy.data() + at + 1, n * sizeof(int32_t));
                std::memmove(cost.data() + at, cost.data() + at + 1, n * sizeof(int64_t));
            }
        }
        --w;
        if (more && w > 0) update();
        else ready = false;
    }

private:
    uint32_t* px;
    uint8_t* protect;
    int64_t w;
    int64_t h;
    int64_t stride;
    bool ready = false;
    std::vector<int64_t> path;
    std::vector<int64_t> cost;
    std::vector<int32_t> energy;

    int32_t energyAt(int64_t x, int64_t y) const {
        const uint32_t* row = px + y * stride;
        const int64_t left = x > 0 ? x - 1 : 0;
        const int64_t right = x + 1 < w ? x + 1 : w - 1;
        const int64_t up = y > 0 ? y - 1 : 0;
        const int64_t down = y + 1 < h ? y + 1 : h - 1;
        int32_t e = std::abs(seamBrightness(row[right]) - seamBrightness(row[left])) +
                    std::abs(seamBrightness(px[down * stride + x]) - seamBrightness(px[up * stride + x]));
        if (protect && protect[y * stride + x] >= 128) e += seamProtectPenalty;
        return e;
    }

    // Called after a removal, with the planes shifted like the pixels.
    void update() {
        // Columns of the row above whose cost changed; empty when lo > hi.
        int64_t lo = 1;
        int64_t hi = 0;
        for (int64_t y = 0; y < h; ++y) {
            const int64_t s = path[size_t(y)];
            int32_t* e = energy.data() + y * stride;
            // Only these pixels got new horizontal or vertical neighbours.
            for (int64_t x = std::max<int64_t>(0, s - 1); x <= std::min(w - 1, s); ++x) e[x] = energyAt(x, y);
            // Cells whose three parents are no longer the ones they had lie
            // within these columns (the seam moves at most one column a row).
            int64_t a = s - 2;
            int64_t b = s + 2;
            if (lo <= hi) {
                a = std::min(a, lo - 1);
                b = std::max(b, hi + 1);
            }
            a = std::max<int64_t>(a, 0);
            b = std::min(b, w - 1);
            int64_t* m = cost.data() + y * stride;
            int64_t newLo = std::numeric_limits<int64_t>::max();
            int64_t newHi = -1;
            if (y == 0) {
                for (int64_t x = a; x <= b; ++x)
                    if (m[x] != e[x]) {
                        m[x] = e[x];
                        newLo = std::min(newLo, x);
                        newHi = x;
                    }
            } else {
                const int64_t* above = m - stride;
                for (int64_t x = a; x <= b; ++x) {
                    int64_t best = above[x];
                    if (x > 0 && above[x - 1] < best) best = above[x - 1];
                    if (x + 1 < w && above[x + 1] < best) best = above[x + 1];
                    const int64_t c = e[x] + best;
                    if (m[x] != c) {
                        m[x] = c;
                        newLo = std::min(newLo, x);
                        newHi = x;
                    }
                }
            }
            lo = newLo;
            hi = newHi;
        }
        pick();
    }

    void pick() {
        const int64_t* last = cost.data() + (h - 1) * stride;
        int64_t c = 0;
        for (int64_t x = 1; x < w; ++x)
            if (last[x] < last[c]) c = x;
        path[size_t(h - 1)] = c;
        for (int64_t y = h - 2; y >= 0; --y) {
            const int64_t* row = cost.data() + y * stride;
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

// The first w bytes of each of h rows of stride stride.
std::vector<uint8_t> seamRows(const uint8_t* from, int64_t w, int64_t h, int64_t stride) {
    std::vector<uint8_t> out(size_t(w * h));
    for (int64_t y = 0; y < h; ++y) std::memcpy(out.data() + y * w, from + y * stride, size_t(w));
    return out;
}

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
    SeamPlanes planes(work.data(), protect ? shield.data() : nullptr, w, h, w);
    while (planes.width() > target) {
        cancel.check();
        planes.find();
        planes.remove(carry ? carried.data() : nullptr, nullptr, planes.width() - 1 > target);
        if (step) step();
    }
    auto out = std::make_shared<Bitmap32>(target, h, Bitmap32::Unfilled{});
    for (int64_t y = 0; y < h; ++y) std::memcpy(out->row(y), work.data() + y * w, size_t(target) * 4);
    if (protect) *protect = seamRows(shield.data(), target, h, w);
    if (carry) *carry = seamRows(carried.data(), target, h, w);
    return out;
}

inline uint32_t seamHalfway(uint32_t a, uint32_t b) {
    return ((a & 0xFEFEFEFEu) >> 1) + ((b & 0xFEFEFEFEu) >> 1) + (a & b & 0x01010101u);
}

// One widening round: k seams found on a shrinking copy, then every pixel they
// passed through doubled in one pass.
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
    SeamPlanes planes(work.data(), protect ? shield.data() : nullptr, g, h, g);
    for (int64_t i = 0; i < k; ++i) {
        cancel.check();
        planes.find();
        const std::vector<int64_t>& seam = planes.seam();
        for (int64_t y = 0; y < h; ++y) used[size_t(y * g + columns[size_t(y * g + seam[size_t(y)])])] = 1;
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
    if (target < picture.w) return seamShrink(picture, target, protect, carry, cancel, step);
    // Each round works on exactly one byte per pixel.
    if (protect) protect->resize(size_t(picture.count()));
    if (carry) carry->resize(size_t(picture.count()));
    std::shared_ptr<Bitmap32> current;
    const Bitmap32* at = &picture;
    while (at->w < target) {
        const int64_t g = at->w;
        const int64_t k = std::min(std::max<int64_t>(1, g / 2), target - g);
        current = seamWidenRound(*at, k, protect, carry, cancel, step);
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
