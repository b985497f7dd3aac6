#pragma once

// The pieces of edge refinement: the record every tile reads, the scratch each worker
// reuses from tile to tile, the loop that hands tiles out, and the plane routines.

#include "VintorEngine/Core/Allocation.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Segment/Segment.hpp"
#include "VintorPlatform/Processors.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vintor::Segment {

// Read by every tile of one refinement; only o is written, each tile its own pixels.
struct RefineJob {
    const Bitmap32* img = nullptr; // the picture
    const uint8_t* src = nullptr; // the mask, img.w x img.h
    uint8_t* o = nullptr;         // the output, likewise
    int64_t spad = 0;             // margin of the source region a tile reads
    int64_t gpad = 0;             // margin of the guided filter's region
    int64_t bandR = 2;            // half-width of the edge band
    int64_t rg = 0;               // guided filter window radius, 0 without matting
    std::vector<int64_t> boxes;   // box blur radii that smooth the mask
    bool matte = false;
    int64_t kc = 1;
    int64_t gridW = 1;
    int64_t gridH = 1;
    std::shared_ptr<SharedBuffer<Vec4>> mF; // foreground colour per cell
    std::shared_ptr<SharedBuffer<Vec4>> mB; // background colour per cell
    bool dropClear = false;
};

// One worker's planes. A slot grows only when asked for more than it holds and keeps its
// contents otherwise: every user writes a region before reading it.
class RefineScratch {
public:
    float* f(int slot, int64_t count) { return fs.take(slot, count); }
    Vec4* v(int slot, int64_t count) { return vs.take(slot, count); }
    int32_t* i(int slot, int64_t count) { return is.take(slot, count); }
    int64_t fCapacity(int slot) const { return fs.capacity[size_t(slot)]; }

private:
    template <class T, size_t N>
    struct Slots {
        std::array<std::unique_ptr<SharedBuffer<T>>, N> buffers;
        std::array<int64_t, N> capacity{};
        T* take(int slot, int64_t count) {
            auto& b = buffers[size_t(slot)];
            if (!b || capacity[size_t(slot)] < count) {
                b.reset(); // freed before the larger one is made
                b = std::make_unique<SharedBuffer<T>>(std::max<int64_t>(count, 64), T{});
                capacity[size_t(slot)] = b->count;
            }
            return b->p;
        }
    };
    Slots<float, 32> fs;
    Slots<Vec4, 4> vs;
    Slots<int32_t, 4> is;
};

// body(index, local) for every index in 0..<count, handed out one at a time from a shared
// counter to one worker per processor (never more workers than indices); each worker
// makes its local value with make() and drops it when it runs out. Throws CancelledError
// when cancel is set before or after; a cancel stops further indices from starting.
template <class Make, class Body>
void parLocal(int64_t count, const CancelToken& cancel, Make&& make, Body&& body) {
    cancel.check();
    if (count < 1) return;
    const int64_t workers = std::max<int64_t>(1, std::min<int64_t>(platform::activeProcessorCount(), count));
    std::atomic<int64_t> next{0};
    parallelFor(workers, 1, [&](int64_t) {
        auto local = make();
        if (cancel.isCancelled()) return;
        for (;;) {
            const int64_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count) break;
            body(index, local);
            if (cancel.isCancelled()) break;
        }
    });
    cancel.check();
}

// The guided filter's window radius for a refinement radius r (already clamped): r / 8
// rounded half to even, within 1-4; 0 below 0.5, where no matting runs.
inline int64_t guidedRadius(double r) { return r >= 0.5 ? std::clamp<int64_t>(roundInt(r / 8), 1, 4) : 0; }

// The refined coverage of the tile (x0, y0)-(x1, y1), ends exclusive, written to job.o.
void refineTile(const RefineJob& job, int64_t x0, int64_t y0, int64_t x1, int64_t y1, RefineScratch& scratch);

// Exact squared distance transform in place: every value becomes min(1e20, the least
// dx^2 + dy^2 + value over the plane).
void edt(float* plane, int64_t w, int64_t h, RefineScratch& scratch);

// Box blurs of the given radii in turn, edges replicated; temp is another w x h plane,
// colSums holds w floats.
void boxBlur(float* plane, int64_t w, int64_t h, const std::vector<int64_t>& radii, float* temp, float* colSums);

// Mean over the (2r + 1)^2 window cut at the plane's edge; temp is another w x h plane,
// colSums holds w floats.
void boxMean(float* plane, int64_t w, int64_t h, int64_t r, float* temp, float* colSums);

// Colour-guided filter of p into q (both w x h), guide's red, green and blue lanes.
void guided(const Vec4* guide, const float* p, float* q, int64_t w, int64_t h, int64_t r, float eps,
            RefineScratch& scratch);

// Fills every colour of a w x h grid from its weighted samples (weights 0-1, unchanged).
void pushPull(SharedBuffer<Vec4>& colours, const SharedBuffer<float>& weights, int64_t w, int64_t h);

// A picture pixel as premultiplied (r, g, b, a), lanes 0-1.
inline Vec4 colourVector(uint32_t px) {
    const float a = float(px >> 24) / 255.0f;
    return {float((px >> 16) & 0xff) * a / 255.0f, float((px >> 8) & 0xff) * a / 255.0f, float(px & 0xff) * a / 255.0f,
            a};
}

} // namespace vintor::Segment
