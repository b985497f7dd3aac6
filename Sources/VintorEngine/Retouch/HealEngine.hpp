#pragma once

// The private steps of the healing engine's synthesis, shared by its source
// files and their tests: the parallel loop, the random streams, the per-mode
// plans and the pyramid level every step works on.

#include "VintorEngine/Retouch/Heal.hpp"
#include "VintorEngine/Core/Allocation.hpp"

#include <emmintrin.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace vintor::Heal {

// Per-mode settings of the synthesis.
struct Plan {
    int coarseIterations;
    int middleIterations;
    int fineIterations;
    int sweeps;
    bool useGradientFinish;
    int64_t pixelBudget;
    bool localMargin;
};
extern const Plan fillPlan;
extern const Plan spotPlan;

// Active processors, counted once per process (at least 1).
int64_t healCores();

// Runs work in the healing's own pool: the calling thread on the last processor,
// each helper on one of its own while it works there and on any but the last after.
// A helper woken for a short loop may otherwise be put on the processor of the thread
// that woke it, and wait behind it. One run at a time is bound; another meanwhile, one
// from inside a pool of the caller's, or one on a single processor runs as it is.
void runBound(const std::function<void()>& work);

// The mixing function H on unsigned 32-bit numbers.
constexpr uint32_t mixBits(uint32_t x) {
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    return x;
}

// The hash every random stream is drawn from; each argument by its low 32 bits.
constexpr uint32_t seedMix(uint64_t s, uint64_t a, uint64_t b) {
    const uint32_t s32 = uint32_t(s), a32 = uint32_t(a), b32 = uint32_t(b);
    return mixBits((a32 * 0x85EBCA77u + 0xC1CF3FC3u) ^ (s32 * 0x9E3779B1u) ^ (b32 * 0xC2B2AE3Du + 0x4823032Du));
}

namespace detail {
using ParBody = void (*)(void* context, int64_t begin, int64_t end);
// The chunk bounds par uses: chunk k covers k * count / chunks up to (k + 1) * count / chunks.
int64_t parChunks(int64_t count, int64_t minChunk);
void parRun(int64_t count, const CancelToken& cancel, int64_t minChunk, ParBody body, void* context);
} // namespace detail

// The engine's parallel loop: throws CancelledError before and after; count < 1
// does nothing; min(6 x cores, count, count / minChunk) chunks when count >= minChunk,
// else one run in order on the calling thread. A chunk that starts after
// cancellation is skipped whole. body must not throw.
template <class Body>
void par(int64_t count, const CancelToken& cancel, int64_t minChunk, Body&& body) {
    auto run = [](void* context, int64_t begin, int64_t end) {
        auto& f = *static_cast<std::remove_reference_t<Body>*>(context);
        for (int64_t i = begin; i < end; ++i) f(i);
    };
    detail::parRun(count, cancel, minChunk, run, const_cast<void*>(static_cast<const void*>(&body)));
}

// Items (step, k) for steps 0..steps-1 and k 0..count-1, each run once the items of
// the step before it reads are done: (step - 1, k) and, where there is one, (step - 1,
// k - 1) in an even step and (step - 1, k + 1) in an odd one. Runs on the pool, the
// caller waiting and helping; throws CancelledError before. body must not throw.
void parWaves(int64_t steps, int64_t count, const CancelToken& cancel, const std::function<void(int64_t, int64_t)>& body);

// Items 0..count-1 of work that may run beside the caller: each is offered to
// the pool at once, in order; need(i) returns once item i is done, doing it on
// the calling thread when no other thread has taken it (so one processor is
// enough), and throws what it threw. The destructor waits for items under way.
class Beside {
public:
    Beside(int64_t count, std::function<void(int64_t)> work);
    ~Beside();
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;
    void need(int64_t item);

private:
    struct State;
    std::unique_ptr<State> state;
};

// Pieces of work run side by side with the caller and with each other: each is
// offered to the pool as it is given (done at once when there is one processor).
// wait returns once all are done, lending a hand, and throws what the earliest
// given piece that failed threw. The destructor waits for pieces under way.
class Together {
public:
    Together();
    ~Together();
    Together(const Together&) = delete;
    Together& operator=(const Together&) = delete;
    void run(std::function<void()> work);
    void wait();

private:
    struct State;
    std::unique_ptr<State> state;
};

// Rows per chunk of a row loop over a plane w wide: about 4096 pixels a chunk.
constexpr int64_t rowChunk(int64_t w) { return w > 4096 ? 1 : 4096 / (w < 1 ? 1 : w); }

// An allocator of the engine's plane blocks, which ask for huge pages where a plane
// is large: the search reads patches and flags all over the finest level's planes,
// and each 4 KiB page it meets costs a translation miss and a first fault.
template <class T>
struct PlaneBlocks : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = PlaneBlocks<U>;
    };
    PlaneBlocks() noexcept = default;
    template <class U>
    PlaneBlocks(const PlaneBlocks<U>&) noexcept {}
    T* allocate(size_t count) {
        return static_cast<T*>(vintor::detail::allocateUnfilled(int64_t(count), sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { vintor::detail::FreeDeleter()(p); }
};
// A plane whose elements are value-initialised as usual, in such blocks.
template <class T>
using Plane = std::vector<T, PlaneBlocks<T>>;

// The same blocks, but vectors of a given size leave their elements unset, for a
// plane the step that makes it writes whole: zeroing the finest level's colours
// first took as long as filling them.
template <class T>
struct Unset : PlaneBlocks<T> {
    template <class U>
    struct rebind {
        using other = Unset<U>;
    };
    Unset() noexcept = default;
    template <class U>
    Unset(const Unset<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    // Spelled out: GCC 12 zeroes the elements of the default destroy's loop.
    template <class U>
    void destroy(U* p) noexcept {
        if constexpr (!std::is_trivially_destructible_v<U>) p->~U();
    }
};
// A level's colours: a plain size leaves them unset, a size and a value fills.
using Colours = std::vector<F4, Unset<F4>>;
// A level's flag bytes, the same: the steps that make a level write every one.
using Flags = std::vector<uint8_t, Unset<uint8_t>>;

// One level of the synthesis pyramid; index y * w + x. Bool planes are bytes
// (0 or 1). Empty planes have size 0 until the step that makes them.
struct Level {
    Level(int64_t w, int64_t h);
    // Every plane as above, but the colours and flags unset: for the steps that write each one.
    struct Unfilled {};
    Level(int64_t w, int64_t h, Unfilled);

    int64_t w;
    int64_t h;
    int64_t n;
    Colours img;                // premultiplied colours; hole pixels what the synthesis wrote
    Flags hole;                 // to be synthesized
    Flags allowed;              // may belong to a source patch
    Plane<uint8_t> valid;       // centre of a valid source patch
    // valid as bits, pixel i at bit i % 64 of word i / 64: the search tests its far
    // candidates here, in an eighth of the memory, so their patches are nearly all it fetches.
    std::vector<uint64_t> validBits;
    std::vector<int32_t> validList;
    std::vector<int32_t, Unset<int32_t>> near; // nearest valid centre, -1 when none
    Plane<float> inner;         // depth into the hole, 0 outside it
    float maxInner = 0;
    // The finest level's pixels as they are, where each pixel outside the hole is
    // opaque or clear: its colours are then these bytes exactly (a clear one's all
    // zero), so a source patch is read here at a quarter of the memory. Empty otherwise.
    std::vector<uint32_t, Unset<uint32_t>> bytes;
    // Only these rows hold colours, the rest bytes alone (see finestLevel).
    int64_t colouredFrom = 0, colouredTo = INT64_MAX;
    std::vector<int32_t> nnf;   // source centre of each target, -1 where none
    std::vector<float> err;
    std::vector<float> wt;
    std::vector<int32_t> targets;  // pixels whose patch touches the hole, raster order
    std::vector<int32_t> rowStart; // h + 1 entries
    int64_t ty0 = 0, ty1 = -1;
    int64_t hy0 = 0, hy1 = -1;
    int64_t holeCount = -1;
    // The vote's depth factors for patch radius depthRadius: (2r + 1)^2 per hole
    // pixel of rows hy0..hy1 in raster order, the pixels of row hy0 + j from
    // depthRow[j] on. Empty until made, or when they would take too much memory.
    std::vector<float, Unset<float>> depth;
    std::vector<int32_t> depthRow;
    int depthRadius = 0;
};

inline bool validAt(const uint64_t* bits, int64_t i) { return (bits[i >> 6] >> (i & 63) & 1) != 0; }

// What the patch distance reads of a level; shares its planes.
struct View {
    explicit View(const Level& level)
        : w(level.w), h(level.h), n(level.n), img(level.img.data()), valid(level.valid.data()),
          bytes(level.bytes.empty() ? nullptr : level.bytes.data()) {}
    int64_t w, h, n;
    const F4* img;
    const uint8_t* valid;
    const uint32_t* bytes; // the level's bytes when it has them
};

// The lanes of a pixel's four bytes, each byte as it is.
inline F4 byteLanes(uint32_t v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(int(v));
    return F4(_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero)));
}

// Source patches read from a level's bytes: every pixel of a valid centre's patch
// lies outside the hole, where they give exactly the colours' lanes.
struct LevelBytes {
    const uint32_t* p;
    F4 operator[](int64_t i) const { return byteLanes(p[i]); }
    LevelBytes operator+(int64_t k) const { return {p + k}; }
};
inline const void* address(const F4* b) { return b; }
inline const void* address(LevelBytes b) { return b.p; }

// Pyramid
RectI chooseRegion(int64_t width, int64_t height, RectI holeBox, const uint8_t* sample, const uint8_t* hole,
                   const Plan& plan);
// The finest level: the region of the picture at full resolution. Where the level
// gets bytes, only its rows from coloursFrom up to coloursTo get colours too (the
// steps read the rest's sources from the bytes), until completeColours.
std::unique_ptr<Level> finestLevel(const Bitmap32& picture, RectI region, const uint8_t* hole,
                                   const uint8_t* sample, const CancelToken& cancel, int64_t coloursFrom = 0,
                                   int64_t coloursTo = INT64_MAX);
// The colours of the rows finestLevel left without them, from the level's bytes.
void completeColours(Level& level, const CancelToken& cancel);
std::unique_ptr<Level> down(const Level& fine, const CancelToken& cancel);
// Whether finestLevel and down may use AVX2 where the processor has it (for tests; on by default).
void setPyramidWideForTesting(bool wide);
void upsample(const Level& coarse, Level& fine, uint32_t seed, const CancelToken& cancel);
double estimateTargets(Level& level);

// Hole analysis
void findValid(Level& level, int r, const CancelToken& cancel);
// The level's validBits from its valid plane (findValid makes them too).
void packValid(Level& level, const CancelToken& cancel);
std::vector<int32_t> listTrue(const uint8_t* flags, int64_t w, int64_t h, const CancelToken& cancel);
void findInner(Level& level, const CancelToken& cancel);
void findTargets(Level& level, int r, const CancelToken& cancel);
void nearestValid(Level& level, const CancelToken& cancel);
void onionPeel(Level& level, int r, uint32_t seed, const CancelToken& cancel);
// The centres every onion-peel ring pixel is compared with: all valid centres, or
// 4,096 of them evenly spread with a seed-dependent offset when there are more.
std::vector<int32_t> onionCandidates(const Level& level, uint32_t seed);

// What the driver shows of each level once its iterations are done (for tests).
struct LevelDone {
    const Level& level;
    int64_t index;      // 0 is the finest
    int64_t count;      // levels in the pyramid; 0 for the push-pull fallback
    int radius;         // patch radius; 0 for the push-pull fallback
    int64_t levelsHeld; // levels still allocated at that moment
};
using LevelWatch = std::function<void(const LevelDone&)>;

// The synthesis driver: gives output (of source's size) source's pixels with the
// hole filled, and returns it.
std::shared_ptr<Bitmap32> synthesize(const Bitmap32& source, std::shared_ptr<Bitmap32> output, const uint8_t* hole,
                                     const uint8_t* sample, int64_t seed, const CancelToken& cancel,
                                     const std::function<void(double)>& progress, const Plan& plan,
                                     const LevelWatch& watch = {});
// Whether a synthesis may take over the analysis of the last one whose hole had the
// same shape (for tests; on by default). Either way the memo is forgotten.
void setShapeMemoForTesting(bool on);
// How many syntheses have taken over such an analysis so far.
int64_t shapeMemoTakenForTesting();
// The bytes a synthesis over region is reckoned to hold, for a picture of picturePixels:
// the finest level's planes, a third more for the coarser levels, and the output copy.
double synthesisBytes(RectI region, int64_t picturePixels);

// Composition: the finest level's colours into output where the hole byte is non-zero;
// holeBox (in source pixels) holds every such byte.
void compose(Bitmap32& output, const Bitmap32& source, const uint8_t* hole, RectI region, RectI holeBox,
             const Level& finest, const CancelToken& cancel);

// Search and vote
// The squared differences of one row of patches a and b, in four lanes.
template <int Cols = 0, class B = const F4*>
inline F4 rowSquares(const F4* a, B b, int64_t cols) {
    const int64_t n = Cols > 0 ? Cols : cols;
    F4 acc[4] = {};
    for (int64_t x = 0; x < n; ++x) {
        const F4 d = a[x] - b[x];
        acc[x & 3] += d * d;
    }
    return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

// surelyReaches from the second row on, given the first row's squares t (which did not reach bound).
template <int Cols = 0, class B = const F4*>
inline bool surelyReachesAfterFirst(const F4* a, int64_t aStride, B b, int64_t bStride, int64_t rows, int64_t cols,
                                    float bound, F4 t) {
    auto reached = [bound](F4 u) { return ((u[0] + u[1]) + (u[2] + u[3])) * (1.0f - 0x1p-12f) >= bound; };
    int64_t y = 1;
    for (; y + 1 < rows; y += 2) {
        t += rowSquares<Cols>(a + y * aStride, b + y * bStride, cols) +
             rowSquares<Cols>(a + (y + 1) * aStride, b + (y + 1) * bStride, cols);
        if (reached(t)) return true;
    }
    return y < rows && reached(t + rowSquares<Cols>(a + y * aStride, b + y * bStride, cols));
}

// Whether the sum of the squared differences of patches a and b (rows x cols
// pixels, all four lanes) surely reaches bound. The squares are added in another
// order than the patch distance's; both orders of these at most 196 non-negative
// terms stay within 2^-16 of their true sum, so the margin makes yes mean the
// distance reaches bound too. No says nothing. The first row alone refuses about
// half of the far candidates; after it the rows go two at a time, so each pair's
// sums overlap and the exit branches half as often.
template <int Cols = 0, class B = const F4*>
inline bool surelyReaches(const F4* a, int64_t aStride, B b, int64_t bStride, int64_t rows, int64_t cols,
                          float bound) {
    if (rows < 1) return false;
    const F4 t = rowSquares<Cols>(a, b, cols);
    if (((t[0] + t[1]) + (t[2] + t[3])) * (1.0f - 0x1p-12f) >= bound) return true;
    return surelyReachesAfterFirst<Cols>(a, aStride, b, bStride, rows, cols, bound, t);
}

// surelyReaches<7> two pixels a vector; only where the processor has AVX2.
bool surelyReachesSeven(const F4* a, int64_t aStride, const F4* b, int64_t bStride, int64_t rows, float bound);
// Whether the search may use AVX2 where the processor has it (for tests; on by default).
void setSearchWideForTesting(bool wide);

// a % d for any 32-bit a and d > 0 without a division, given remainderInverse(d).
constexpr uint64_t remainderInverse(uint32_t d) { return ~uint64_t(0) / d + 1; }
constexpr uint32_t remainder32(uint32_t a, uint32_t d, uint64_t inverse) {
    return uint32_t((static_cast<unsigned __int128>(inverse * a) * d) >> 64);
}

// The patch distance of target p to source s; with a bound, stops after the first
// patch row whose running sum reaches it (the result is then at least bound). On a
// level with bytes, s's patch is read there: s is a valid centre, as every match is.
float patchDistance(const View& view, int r, int64_t p, int64_t s, float bound);
void measure(Level& level, int r, const CancelToken& cancel);
void patchMatch(Level& level, int r, int sweeps, uint32_t seed, const CancelToken& cancel);
void vote(Level& level, int r, const CancelToken& cancel, bool measured);
// Whether the vote may use AVX2 where the processor has it (for tests; on by default).
void setVoteWideForTesting(bool wide);
// Makes the level's depth factors once its hole, depth and targets are known, so
// that its votes do not work them out again; the votes give the same either way.
void depthFactors(Level& level, int r, const CancelToken& cancel);
void gradientFinish(Level& level, const CancelToken& cancel);

// A straight pixel from premultiplied lanes: the conversion of compose and blend.
uint32_t straightPixel(F4 v);
// The premultiplied lanes of a straight pixel.
F4 premultipliedLanes(uint32_t pixel);

} // namespace vintor::Heal
