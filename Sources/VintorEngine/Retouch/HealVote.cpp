// The vote of the synthesis: every hole pixel takes the weighted mean of the
// colours its covering patches find at its place in their sources.

#include "VintorEngine/Retouch/HealEngine.hpp"
#include "VintorEngine/Core/WideCode.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <iterator>
#include <cmath>

#include <immintrin.h>

namespace vintor::Heal {

namespace {

// Pixels of p's patch inside the level: what the patch distance sums over.
inline int64_t voteClippedPatch(int64_t w, int64_t h, int r, int64_t p) {
    const int64_t x = p % w, y = p / w;
    return (std::min<int64_t>(x, r) + std::min<int64_t>(w - 1 - x, r) + 1) *
           (std::min<int64_t>(y, r) + std::min<int64_t>(h - 1 - y, r) + 1);
}

// ln 1.3: a patch centred one pixel deeper into the hole counts 1.3 times less.
constexpr float voteDepthFalloff = 0.26236427f;

// How much the patch centred on q counts in p's vote for its depth into the hole.
inline float depthFactor(const float* inner, int64_t p, int64_t q) {
    return std::exp((inner[p] - inner[q]) * voteDepthFalloff);
}

// depthFactor by the difference of the two depths, kept for the differences seen
// last: a hole's depths repeat a few distances over and over, so most of its
// factors are found again rather than worked out, the same values.
class DepthFactorMemo {
public:
    DepthFactorMemo() { std::fill(std::begin(keys), std::end(keys), noKey); }
    float operator()(float difference) {
        const uint32_t key = std::bit_cast<uint32_t>(difference);
        const size_t slot = (key * 2654435761u) >> (32 - slotBits);
        if (keys[slot] != key) {
            keys[slot] = key;
            values[slot] = std::exp(difference * voteDepthFalloff);
        }
        return values[slot];
    }

private:
    // Room for the hundreds of differences a round hole's rows meet: with 256
    // slots, a 60-pixel hole's factors took a third longer to make.
    static constexpr int slotBits = 11;
    // The bits of a not-a-number, which no difference of finite depths is.
    static constexpr uint32_t noKey = 0xFFFFFFFFu;
    uint32_t keys[1 << slotBits];
    float values[1 << slotBits];
};

} // namespace

void depthFactors(Level& level, int r, const CancelToken& cancel) {
    level.depth.clear();
    level.depthRow.clear();
    level.depthRadius = r;
    if (level.hy1 < level.hy0) return;
    const int64_t w = level.w, h = level.h, rows = level.hy1 - level.hy0 + 1, side = 2 * int64_t(r) + 1;
    const uint8_t* hole = level.hole.data();
    const float* inner = level.inner.data();
    std::vector<int32_t> start(size_t(rows) + 1, 0);
    par(rows, cancel, rowChunk(w), [&](int64_t row) {
        const uint8_t* line = hole + (level.hy0 + row) * w;
        start[size_t(row) + 1] = int32_t(std::count_if(line, line + w, [](uint8_t b) { return b != 0; }));
    });
    for (int64_t row = 0; row < rows; ++row) start[size_t(row) + 1] += start[size_t(row)];
    // Past this the factors are worked out in each vote instead.
    constexpr double most = 64.0 * 1024 * 1024;
    if (double(start[size_t(rows)]) * double(side * side) * sizeof(float) > most) return;
    // Left unset: each row's loop writes all its factors, so the pages are first
    // touched (and zeroed by the system) on the threads that fill them.
    decltype(level.depth) depth;
    depth.resize(size_t(start[size_t(rows)] * side * side));
    par(rows, cancel, 1, [&](int64_t row) {
        const int64_t y = level.hy0 + row;
        float* f = depth.data() + int64_t(start[size_t(row)]) * side * side;
        DepthFactorMemo factor;
        for (int64_t x = 0; x < w; ++x) {
            const int64_t p = y * w + x;
            if (!hole[p]) continue;
            for (int64_t dy = -r; dy <= r; ++dy) {
                const int64_t qy = y - dy;
                float* line = f + (dy + r) * side;
                if (qy < 0 || qy >= h) {
                    std::fill(line, line + side, 0.0f);
                    continue;
                }
                for (int64_t dx = -r; dx <= r; ++dx) {
                    const int64_t qx = x - dx;
                    if (qx < 0 || qx >= w) {
                        line[dx + r] = 0.0f;
                        continue;
                    }
                    const int64_t q = qy * w + qx;
                    line[dx + r] = factor(inner[p] - inner[q]);
                }
            }
            f += side * side;
        }
    });
    level.depth = std::move(depth);
    level.depthRow = std::move(start);
}

VINTOR_AVX2_BEGIN

namespace {

// Two pixels' source colours, pixel a in the low half: the colours as they are,
// or a level's bytes each widened to its lane.
inline __m256 votePair(const F4* src, int64_t a, int64_t b) {
    return _mm256_set_m128(_mm_loadu_ps(reinterpret_cast<const float*>(src + b)),
                           _mm_loadu_ps(reinterpret_cast<const float*>(src + a)));
}

inline __m256 votePair(LevelBytes src, int64_t a, int64_t b) {
    const __m128i both = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(src.p[a])), _mm_cvtsi32_si128(int(src.p[b])));
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(both));
}

// The vote of two hole pixels clear of the level's edges, pa and pb, with their
// depth factors fa and fb: each pixel's weights and colour lanes take the very
// products and sums, in the same order, as one at a time, the two colours side
// by side in a vector. A side whose covering patch has no source adds zero, which
// leaves its sums as they are (they are never negative).
template <class B>
void voteTwoWide(const int32_t* nnf, const float* wt, B src, int64_t w, int r, int64_t pa, const float* fa,
                 int64_t pb, const float* fb, F4* img) {
    const int64_t side = 2 * int64_t(r) + 1;
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    __m256 colour = _mm256_setzero_ps();
    __m128 weights = _mm_setzero_ps();
    for (int64_t dy = -r; dy <= r; ++dy)
        for (int64_t dx = -r; dx <= r; ++dx) {
            const int64_t back = dy * w + dx;
            const int64_t qa = pa - back, qb = pb - back;
            const int64_t sa = nnf[qa], sb = nnf[qb];
            const int64_t at = (dy + r) * side + dx + r;
            const float va = sa >= 0 ? fa[at] * wt[qa] : 0.0f;
            const float vb = sb >= 0 ? fb[at] * wt[qb] : 0.0f;
            const __m128 v = _mm_unpacklo_ps(_mm_set_ss(va), _mm_set_ss(vb));
            weights = _mm_add_ps(weights, v);
            const __m256 c = votePair(src, sa >= 0 ? sa + back : 0, sb >= 0 ? sb + back : 0);
            colour = _mm256_add_ps(colour, _mm256_mul_ps(c, _mm256_permutevar8x32_ps(_mm256_castps128_ps256(v), spread)));
        }
    const float weightsA = _mm_cvtss_f32(weights), weightsB = _mm_cvtss_f32(_mm_movehdup_ps(weights));
    if (weightsA > 1e-30f) img[pa] = F4(_mm_div_ps(_mm256_castps256_ps128(colour), _mm_set1_ps(weightsA)));
    if (weightsB > 1e-30f) img[pb] = F4(_mm_div_ps(_mm256_extractf128_ps(colour, 1), _mm_set1_ps(weightsB)));
}

} // namespace

VINTOR_AVX2_END

namespace {

std::atomic<bool> voteWideOn{true};

} // namespace

void setVoteWideForTesting(bool wide) { voteWideOn.store(wide, std::memory_order_relaxed); }

void vote(Level& level, int r, const CancelToken& cancel, bool measured) {
    const int64_t count = int64_t(level.targets.size());
    if (count == 0) return;
    const int64_t w = level.w, h = level.h;
    const int32_t* targets = level.targets.data();
    const float* err = level.err.data();

    // The weight scale from the upper quartile of a sample of mean errors, so the
    // weights follow how well this level matches as a whole.
    float k = 0.0f;
    if (measured) {
        const int64_t step = std::max<int64_t>(1, count / 4096);
        std::vector<float> sample;
        sample.reserve(size_t((count + step - 1) / step));
        for (int64_t i = 0; i < count; i += step) {
            const int64_t p = targets[i];
            sample.push_back(err[p] / float(voteClippedPatch(w, h, r, p)));
        }
        const int64_t m = int64_t(sample.size());
        const int64_t at = std::min<int64_t>(int64_t(std::floor(0.75f * float(m))), m - 1);
        // Only the one place of the sorted order is wanted.
        std::nth_element(sample.begin(), sample.begin() + at, sample.end());
        const float sigma2 = std::max(sample[size_t(at)], 1.0f);
        k = 1.0f / (sigma2 + sigma2);
    }

    float* wt = level.wt.data();
    constexpr int64_t block = 1024;
    par((count + block - 1) / block, cancel, 1, [&](int64_t b) {
        const int64_t end = std::min(count, (b + 1) * block);
        for (int64_t i = b * block; i < end; ++i) {
            const int64_t p = targets[i];
            if (!measured) {
                wt[p] = 1.0f;
                continue;
            }
            float v = std::exp(-(err[p] / float(voteClippedPatch(w, h, r, p))) * k);
            // Never 0, so a pixel covered only by poor patches still takes their mean.
            if (!(v >= 1e-12f)) v = 1e-12f;
            wt[p] = v;
        }
    });
    cancel.check();

    F4* img = level.img.data();
    const uint8_t* hole = level.hole.data();
    const float* inner = level.inner.data();
    const int32_t* nnf = level.nnf.data();
    const int64_t y0 = level.hy0;
    const int64_t side = 2 * int64_t(r) + 1;
    const bool made = level.depthRadius == r && !level.depth.empty() &&
                      int64_t(level.depthRow.size()) == level.hy1 - level.hy0 + 2;
    const int64_t area = side * side;
    const bool wide = voteWideOn.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx2");
    // Rows go to the pool in chunks of some thousands of patch pixels: a coarse
    // level's few short rows take less than handing them over would.
    const int64_t holeRows = level.hy1 - level.hy0 + 1;
    const int64_t holePixels = made ? int64_t(level.depthRow.back()) : level.holeCount;
    const int64_t perRow = holePixels > 0 ? std::max<int64_t>(1, holePixels / std::max<int64_t>(1, holeRows)) * area : 0;
    const int64_t rowsEach = perRow > 0 ? std::max<int64_t>(1, 8192 / perRow) : 1;
    // Sources are read as src: the colours, or where the level has them its bytes,
    // which give the same lanes at every source pixel at a quarter of the memory.
    auto rows = [&](auto src) {
        par(holeRows, cancel, rowsEach, [&](int64_t row) {
            const int64_t y = y0 + row;
            const float* f = made ? level.depth.data() + int64_t(level.depthRow[size_t(row)]) * area : nullptr;
            auto one = [&](int64_t x, const float* fp) {
                const int64_t p = y * w + x;
                float weights = 0.0f;
                F4 colour = lanes::zero;
                for (int64_t dy = -r; dy <= r; ++dy) {
                    const int64_t qy = y - dy;
                    if (qy < 0 || qy >= h) continue;
                    for (int64_t dx = -r; dx <= r; ++dx) {
                        const int64_t qx = x - dx;
                        if (qx < 0 || qx >= w) continue;
                        const int64_t q = qy * w + qx;
                        const int64_t s = nnf[q];
                        if (s < 0) continue;
                        // p's place in q's source patch: an allowed pixel the vote never writes.
                        const F4 c = src[s + dy * w + dx];
                        const float depth = fp ? fp[(dy + r) * side + dx + r] : depthFactor(inner, p, q);
                        const float v = depth * wt[q];
                        weights += v;
                        colour += c * v;
                    }
                }
                if (weights > 1e-30f) img[p] = colour / weights;
            };
            // Two pixels clear of the level's edges at once, each summed in the same
            // order as alone: the two chains of additions overlap in time.
            auto two = [&](int64_t xa, const float* fa, int64_t xb, const float* fb) {
                const int64_t pa = y * w + xa, pb = y * w + xb;
                if (wide) {
                    voteTwoWide(nnf, wt, src, w, r, pa, fa, pb, fb, img);
                    return;
                }
                float weightsA = 0.0f, weightsB = 0.0f;
                F4 colourA = lanes::zero, colourB = lanes::zero;
                for (int64_t dy = -r; dy <= r; ++dy)
                    for (int64_t dx = -r; dx <= r; ++dx) {
                        const int64_t qa = pa - dy * w - dx, qb = pb - dy * w - dx;
                        const int64_t sa = nnf[qa], sb = nnf[qb];
                        const int64_t at = (dy + r) * side + dx + r;
                        if (sa >= 0) {
                            const float v = fa[at] * wt[qa];
                            weightsA += v;
                            colourA += src[sa + dy * w + dx] * v;
                        }
                        if (sb >= 0) {
                            const float v = fb[at] * wt[qb];
                            weightsB += v;
                            colourB += src[sb + dy * w + dx] * v;
                        }
                    }
                if (weightsA > 1e-30f) img[pa] = colourA / weightsA;
                if (weightsB > 1e-30f) img[pb] = colourB / weightsB;
            };
            const bool rowClear = y >= r && y < h - r;
            int64_t waiting = -1;
            const float* waitingFactors = nullptr;
            for (int64_t x = 0; x < w; ++x) {
                if (!hole[y * w + x]) continue;
                const float* fp = f;
                if (f) f += area;
                if (!fp || !rowClear || x < r || x >= w - r) {
                    one(x, fp);
                    continue;
                }
                if (waiting < 0) {
                    waiting = x;
                    waitingFactors = fp;
                    continue;
                }
                two(waiting, waitingFactors, x, fp);
                waiting = -1;
            }
            if (waiting >= 0) one(waiting, waitingFactors);
        });
    };
    if (level.bytes.empty()) rows(static_cast<const F4*>(img));
    else rows(LevelBytes{level.bytes.data()});
}

} // namespace vintor::Heal
