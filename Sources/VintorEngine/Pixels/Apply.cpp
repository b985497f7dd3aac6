#include "VintorEngine/Pixels/Apply.hpp"

#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vintor::Ops {

using Px::div255;

namespace {

// Mixes d towards s by weight m (0-255), both weighted by their alpha.
inline uint32_t replaced(uint32_t d, uint32_t s, int m) {
    if (m >= 255) return s;
    int ws = m * Px::a(s);
    int wd = Px::a(d) * (255 - m);
    int w = ws + wd;
    if (w == 0) return 0;
    int half = w / 2;
    return Px::pack(div255(w), (Px::r(d) * wd + Px::r(s) * ws + half) / w, (Px::g(d) * wd + Px::g(s) * ws + half) / w,
                    (Px::b(d) * wd + Px::b(s) * ws + half) / w);
}

// A layer row with each pixel's alpha scaled by (255 - coverage)/255, rounded; a pixel
// left with no alpha becomes 0 and an unselected one stays as it was, colour bits and
// all. Without branches, so a ragged region costs no mispredictions.
inline uint32_t clearedPixel(uint32_t p, uint32_t c) {
    const uint32_t x = (p >> 24) * (255 - c) + 128;
    const uint32_t a = (x + (x >> 8)) >> 8;
    const uint32_t cleared = a == 0 ? 0u : (p & 0x00FFFFFFu) | a << 24;
    return c == 0 ? p : cleared;
}


// The stored tiles under a rectangle, looked up once so rows can be read from any
// thread without touching the plane's tables. Null where the plane reads as background.
class TileRows {
public:
    TileRows(const Tiles& plane, const RectI& area)
        : area(area), bg(plane.background()), tx0(area.x >> Tiles::shift), ty0(area.y >> Tiles::shift),
          cols(((area.right() - 1) >> Tiles::shift) - tx0 + 1) {
        int64_t rows = ((area.bottom() - 1) >> Tiles::shift) - ty0 + 1;
        tiles.resize(size_t(cols * rows));
        for (int64_t ty = 0; ty < rows; ++ty)
            for (int64_t tx = 0; tx < cols; ++tx) tiles[size_t(ty * cols + tx)] = plane.stored(tx0 + tx, ty0 + ty);
    }

    // Copies the plane's row py (inside area) into dst, area.w pixels.
    void read(int64_t py, uint32_t* dst) const {
        const TileBuffer* const* row = tiles.data() + ((py >> Tiles::shift) - ty0) * cols;
        const int64_t inY = (py & Tiles::low) * Tiles::size;
        for (int64_t x = area.x; x < area.right();) {
            int64_t tx = x >> Tiles::shift;
            int64_t end = std::min(area.right(), (tx + 1) * Tiles::size);
            uint32_t* out = dst + (x - area.x);
            if (const TileBuffer* t = row[tx - tx0])
                t->copyRow(inY >> Tiles::shift, x & Tiles::low, end - x, out);
            else
                std::fill(out, out + (end - x), bg);
            x = end;
        }
    }

    // Whether no stored tile lies under the area, so it all reads as the background.
    bool onlyBackground() const {
        return std::all_of(tiles.begin(), tiles.end(), [](const TileBuffer* t) { return t == nullptr; });
    }
    uint32_t background() const { return bg; }

private:
    RectI area;
    uint32_t bg;
    int64_t tx0, ty0, cols;
    std::vector<const TileBuffer*> tiles;
};

// Reads the plane's pixels under area into the working bitmap and runs op(d, s, m) over
// every pixel whose weight m is not 0. Rows are split over processors; each chunk writes
// only its own rows, and reading the rows there spreads the cost of a fresh bitmap too.
template <class Op>
void eachRow(Bitmap32& work, const TileRows& plane, const RectI& area, const detail::SourceRows& source,
             const Selection* selection, int opacity, Op op) {
    const int64_t width = area.w;
    if (selection) {
        parallelFor(area.h, 8, [&](int64_t i) {
            int64_t py = area.y + i;
            uint32_t* d = work.row(i);
            plane.read(py, d);
            const uint32_t* s = source.at(area.x, py);
            const uint8_t* c = selection->a + py * selection->w + area.x;
            for (int64_t j = 0; j < width; ++j) {
                int m = div255(opacity * c[j]);
                if (m != 0) d[j] = op(d[j], s[j], m);
            }
        });
    } else {
        parallelFor(area.h, 8, [&](int64_t i) {
            int64_t py = area.y + i;
            uint32_t* d = work.row(i);
            plane.read(py, d);
            if (opacity == 0) return;
            const uint32_t* s = source.at(area.x, py);
            for (int64_t j = 0; j < width; ++j) d[j] = op(d[j], s[j], opacity);
        });
    }
}

// Mixing at full opacity onto a clear pixel keeps every pixel that has some alpha, and
// turns a clear one into 0.
constexpr bool overClearKeepsAlpha() {
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t colour : {0u, 0x00FFFFFFu, 0x00804020u})
            if (Px::over(0, colour | a << 24, 255) != (a == 0 ? 0u : colour | a << 24)) return false;
    return true;
}
static_assert(overClearKeepsAlpha());

} // namespace

namespace detail {

void applyRows(Tiles& target, const RectI& area, const SourceRows& source, const Selection* selection, int opacity,
               BlendMode mode, bool lockAlpha, bool replace) {
    if (area.isEmpty()) return;
    opacity = std::clamp(opacity, 0, 255);
    // The plane is only read while the rows run; it is written once they are done.
    TileRows rows(target, area);
    Bitmap32 work(area.w, area.h);
    if (replace) {
        eachRow(work, rows, area, source, selection, opacity, replaced);
    } else if (mode == BlendMode::normal && !lockAlpha) {
        eachRow(work, rows, area, source, selection, opacity,
                [](uint32_t d, uint32_t s, int m) { return Px::over(d, s, m); });
    } else {
        eachRow(work, rows, area, source, selection, opacity, [mode, lockAlpha](uint32_t d, uint32_t s, int m) {
            int e = div255(m * Px::a(s));
            return e == 0 ? d : Blend::pixel(d, s, e, mode, lockAlpha);
        });
    }
    target.writeRect(area.x, area.y, work);
}

} // namespace detail

void apply(Tiles& target, int64_t x, int64_t y, const Bitmap32& src, const SelectionPtr& selection, int opacity,
           BlendMode mode, bool lockAlpha, bool replace) {
    RectI area(x, y, src.w, src.h);
    if (selection) area = area.intersect(selection->bounds());
    if (area.isEmpty()) return;
    if (opacity >= 255 && !selection && replace) {
        // The bitmap lands unchanged, so there is nothing to mix it with.
        target.writeRect(x, y, src);
        return;
    }
    // Pixels beyond the plane's reach are dropped by writeRect anyway.
    area = area.intersect(Tiles::extent());
    if (area.isEmpty()) return;
    if (opacity >= 255 && !selection && mode == BlendMode::normal && !lockAlpha) {
        // Laid on bare background, a bitmap that comes out of the mix unchanged is written as
        // it is: the same pixels without a working copy to fill and mix.
        const TileRows plane(target, area);
        if (plane.onlyBackground()) {
            const uint32_t bg = plane.background();
            std::atomic<bool> changes{false};
            parallelFor(area.h, 64, [&](int64_t i) {
                const uint32_t* s = src.row(area.y - y + i) + (area.x - x);
                bool same = true;
                if (bg == 0) {
                    // Onto clear background only a clear pixel with colour bits changes.
                    for (int64_t j = 0; j < area.w; ++j) same &= s[j] >= 0x01000000u || s[j] == 0;
                } else {
                    for (int64_t j = 0; j < area.w; ++j) same &= Px::over(bg, s[j], 255) == s[j];
                }
                if (!same) changes.store(true, std::memory_order_relaxed);
            });
            if (!changes.load()) {
                target.writeRect(x, y, src);
                return;
            }
        }
    }
    detail::SourceRows rows{src.px, src.w, std::max<int64_t>(src.h, 1), x, y};
    detail::applyRows(target, area, rows, selection.get(), opacity, mode, lockAlpha, replace);
}

RectI fill(Tiles& target, const RectI& r, uint32_t colour, const SelectionPtr& selection, int opacity,
           BlendMode mode, bool lockAlpha) {
    RectI area = selection ? r.intersect(selection->bounds()) : r;
    if (area.isEmpty()) return area;
    if (!selection && opacity >= 255 && mode == BlendMode::normal && !lockAlpha && Px::a(colour) == 255) {
        target.fill(area, colour);
        return area;
    }
    // One row of the colour stands for every row of the filled bitmap.
    RectI reach = area.intersect(Tiles::extent());
    if (reach.isEmpty()) return area;
    std::vector<uint32_t> row(size_t(reach.w), colour);
    detail::SourceRows rows{row.data(), 0, 1, reach.x, reach.y};
    detail::applyRows(target, reach, rows, selection.get(), opacity, mode, lockAlpha, false);
    return area;
}

void clearRow(uint32_t* d, const uint32_t* s, const uint8_t* cov, int64_t n) {
    int64_t j = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255), half = _mm_set1_epi32(128);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; j + 16 <= n; j += 16) {
        const __m128i c16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + j));
        const __m128i lo = _mm_unpacklo_epi8(c16, zero), hi = _mm_unpackhi_epi8(c16, zero);
        const __m128i quarters[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                                     _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
        for (int q = 0; q < 4; ++q) {
            const __m128i c = quarters[q];
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j + q * 4));
            // Alpha and 255 - c both fit 16 bits with zero high halves, so one 16-bit
            // multiply gives each 32-bit product.
            const __m128i x = _mm_add_epi32(_mm_mullo_epi16(_mm_srli_epi32(p, 24), _mm_sub_epi32(full, c)), half);
            const __m128i a = _mm_srli_epi32(_mm_add_epi32(x, _mm_srli_epi32(x, 8)), 8);
            const __m128i cleared =
                _mm_andnot_si128(_mm_cmpeq_epi32(a, zero), _mm_or_si128(_mm_and_si128(p, colour), _mm_slli_epi32(a, 24)));
            const __m128i keep = _mm_cmpeq_epi32(c, zero);
            const __m128i out = _mm_or_si128(_mm_and_si128(keep, p), _mm_andnot_si128(keep, cleared));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j + q * 4), out);
        }
    }
#endif
    for (; j < n; ++j) d[j] = clearedPixel(s[j], cov[j]);
}

RectI clear(Tiles& target, const RectI& r, const SelectionPtr& selection, uint32_t to) {
    if (!selection) {
        target.fill(r, to);
        return r;
    }
    RectI area = r.intersect(selection->bounds());
    if (area.isEmpty()) return area;
    const bool filledPlane = target.background() != 0;
    const int ca = Px::a(to);
    // Tiles are made writable here, one by one, and then worked on in place in
    // parallel. On a layer plane a missing tile is clear and stays so.
    struct Job {
        TileBuffer* tile;
        const TileBuffer* from;
        RectI part;
    };
    std::vector<Job> jobs;
    std::vector<TileKey> keys;
    for (int64_t ty = area.y >> Tiles::shift; ty <= (area.bottom() - 1) >> Tiles::shift; ++ty)
        for (int64_t tx = area.x >> Tiles::shift; tx <= (area.right() - 1) >> Tiles::shift; ++tx) {
            if (!filledPlane && !target.stored(tx, ty)) continue;
            const RectI part = area.intersect(RectI(tx * Tiles::size, ty * Tiles::size, Tiles::size, Tiles::size));
            if (part.isEmpty()) continue;
            jobs.push_back({nullptr, nullptr, part});
            keys.emplace_back(tx, ty);
        }
    // A tile shared with the history is copied as it is cleared, in one pass, in parallel;
    // a fresh buffer is written whole (from the old tile, or the background where none was).
    std::vector<TilePtr> sources;
    const std::vector<TileBuffer*> tiles = target.writeMany(keys, sources);
    for (size_t k = 0; k < jobs.size(); ++k) jobs[k] = {tiles[k], sources[k].get(), jobs[k].part};
    std::erase_if(jobs, [](const Job& job) { return job.tile == nullptr; });
    const uint32_t bg = target.background();
    parallelFor(int64_t(jobs.size()), 1, [&](int64_t k) {
        const Job& job = jobs[size_t(k)];
        const bool fresh = job.from != job.tile;
        const int64_t x0 = job.part.x & Tiles::low, x1 = x0 + job.part.w;
        const int64_t y0 = job.part.y & Tiles::low, y1 = y0 + job.part.h;
        auto copy = [&](int64_t row, int64_t from, int64_t to) {
            uint32_t* d = job.tile->p + (row << Tiles::shift);
            if (job.from) std::copy(job.from->p + (row << Tiles::shift) + from, job.from->p + (row << Tiles::shift) + to, d + from);
            else std::fill(d + from, d + to, bg);
        };
        for (int64_t row = 0; row < Tiles::size; ++row) {
            if (!fresh) {
                if (row < y0 || row >= y1) continue;
            } else if (row < y0 || row >= y1) {
                copy(row, 0, Tiles::size);
                continue;
            } else {
                copy(row, 0, x0);
                copy(row, x1, Tiles::size);
            }
            uint32_t* d = job.tile->p + (row << Tiles::shift) + x0;
            const uint32_t* s = job.from ? job.from->p + (row << Tiles::shift) + x0 : nullptr;
            const uint8_t* cov = selection->a + (job.part.y + row - y0) * selection->w + job.part.x;
            if (!filledPlane) {
                if (s) clearRow(d, s, cov, job.part.w);
                else std::fill(d, d + job.part.w, 0u);  // a missing tile of a layer is clear
                continue;
            }
            for (int64_t j = 0; j < job.part.w; ++j) {
                int c = cov[j];
                uint32_t p = s ? s[j] : bg;
                if (c == 0) {
                    d[j] = p;
                    continue;
                }
                if (c == 255) {
                    d[j] = to;
                    continue;
                }
                int wd = Px::a(p) * (255 - c);
                int wc = c * ca;
                int w = wd + wc;
                if (w == 0) {
                    d[j] = 0;
                    continue;
                }
                int half = w / 2;
                d[j] = Px::pack(div255(w), (half + wc * Px::r(to) + wd * Px::r(p)) / w,
                                (half + wc * Px::g(to) + wd * Px::g(p)) / w,
                                (half + wc * Px::b(to) + wd * Px::b(p)) / w);
            }
        }
    });
    return area;
}

void flattenOnto(Bitmap32& bitmap, uint32_t colour) {
    const uint32_t back = colour | 0xFF000000u;
    const int br = Px::r(back), bg = Px::g(back), bb = Px::b(back);
    const int64_t width = bitmap.w;
    parallelFor(bitmap.h, 16, [&](int64_t y) {
        uint32_t* row = bitmap.row(y);
        for (int64_t x = 0; x < width; ++x) {
            uint32_t p = row[x];
            int a = Px::a(p);
            if (a == 255) continue;
            if (a == 0) {
                row[x] = back;
                continue;
            }
            int ia = 255 - a;
            row[x] = Px::pack(255, div255(a * Px::r(p) + ia * br), div255(a * Px::g(p) + ia * bg),
                              div255(a * Px::b(p) + ia * bb));
        }
    });
}

std::shared_ptr<Bitmap32> flipH(const Bitmap32& bitmap) {
    auto out = std::make_shared<Bitmap32>(bitmap.w, bitmap.h);
    const int64_t w = bitmap.w;
    for (int64_t y = 0; y < bitmap.h; ++y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t* dst = out->row(y);
        for (int64_t x = 0; x < w; ++x) dst[x] = src[w - 1 - x];
    }
    return out;
}

std::shared_ptr<Bitmap32> flipV(const Bitmap32& bitmap) {
    auto out = std::make_shared<Bitmap32>(bitmap.w, bitmap.h);
    if (bitmap.w == 0) return out;
    for (int64_t y = 0; y < bitmap.h; ++y)
        std::memcpy(out->row(y), bitmap.row(bitmap.h - 1 - y), size_t(bitmap.w) * 4);
    return out;
}

} // namespace vintor::Ops
