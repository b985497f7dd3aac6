#pragma once

// The working image of the automatic selections and its superpixels.

#include "VintorEngine/Core/Allocation.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Parallel.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

namespace vintor::Segment {

// Four float lanes: (c L*, c a*, c b*, 100 (1 - c)) or a premultiplied (r, g, b, c).
using Vec4 = std::array<float, 4>;

// The reduced picture: w x h cells, each the mean of the picture pixels it covers.
class Small {
public:
    int64_t w = 1;
    int64_t h = 1;
    double kx = 1; // picture pixels per cell across
    double ky = 1; // and down
    std::shared_ptr<SharedBuffer<Vec4>> lab; // row-major, per cell
    std::shared_ptr<SharedBuffer<Vec4>> rgb; // (c r, c g, c b, c), r g b in 0-1
};

// The working image of picture with no side longer than longest (at least 1 x 1).
// Throws CancelledError when cancel is set.
std::shared_ptr<Small> reduce(const Bitmap32& picture, int64_t longest, const CancelToken& cancel);

// The squared distance of two cells' four lanes, summed lane by lane in order.
float distanceSquared(const Vec4& p, const Vec4& q);

// sRGB (0-255 lanes, D65) to L*a*b*, weighted by coverage c: (c L*, c a*, c b*, 100 (1 - c)).
Vec4 labOf(float r, float g, float b, float c);

// Linear light of the sRGB values i / 1024, i = 0 ... 1024.
const std::array<float, 1025>& linLut();

// Superpixels of a w x h working image: dense 4-connected region numbers per cell
// (first met in row-major order first) and the region count. k is the wanted number
// of superpixels, m the compactness; small fragments merge into a neighbour, and the
// smallest size kept doubles until at most maxRegions regions remain.
// Throws CancelledError when cancel is set.
std::pair<std::shared_ptr<SharedBuffer<int32_t>>, int64_t> slic(const SharedBuffer<Vec4>& lab, int64_t w, int64_t h,
                                                                 int64_t k, float m, int64_t passes,
                                                                 const CancelToken& cancel, int64_t maxRegions);

// body(i) for every i in 0..<count through parallelFor, skipping the bodies met after
// cancel is set. Throws CancelledError when cancel is set before or after the loop;
// a single index runs on the calling thread with no further check.
template <class Body>
void par(int64_t count, const CancelToken& cancel, int64_t minChunk, Body&& body) {
    cancel.check();
    if (count < 1) return;
    if (count == 1) {
        body(int64_t(0));
        return;
    }
    parallelFor(count, minChunk, [&](int64_t i) {
        if (!cancel.isCancelled()) body(i);
    });
    cancel.check();
}

} // namespace vintor::Segment
