#include "VintorEngine/Pixels/SelectionMask.hpp"

#include "VintorEngine/Core/Allocation.hpp"

#include <algorithm>
#include <cstring>

namespace vintor {

namespace {

// Zeroed, at least one byte; throws std::bad_alloc when w x h overflows.
uint8_t* allocateMask(int64_t w, int64_t h) {
    return static_cast<uint8_t*>(detail::allocateZeroed(detail::checkedArea(w, h), 1));
}

// Index of the first non-zero byte of p[0 ..< n], or n; eight bytes at a time.
int64_t firstNonZero(const uint8_t* p, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        if (v) break;
    }
    for (; i < n; ++i)
        if (p[i]) return i;
    return n;
}

// Index of the last non-zero byte of p[from ..< n]; p[from] is known to be non-zero.
int64_t lastNonZero(const uint8_t* p, int64_t from, int64_t n) {
    int64_t i = n;
    for (; i - 8 >= from; i -= 8) {
        uint64_t v;
        std::memcpy(&v, p + i - 8, 8);
        if (v) break;
    }
    for (; i > from; --i)
        if (p[i - 1]) return i - 1;
    return from;
}

} // namespace

Selection::Selection(int64_t w, int64_t h)
    : w(w < 0 ? 0 : w), h(h < 0 ? 0 : h), a(allocateMask(this->w, this->h)) {}

Selection::Selection(int64_t w, int64_t h, Unfilled)
    : w(w < 0 ? 0 : w), h(h < 0 ? 0 : h),
      a(static_cast<uint8_t*>(detail::allocateUnfilled(detail::checkedArea(this->w, this->h), 1))) {}

Selection::Selection(int64_t w, int64_t h, const uint8_t* copying) : Selection(w, h) {
    if (count() > 0) std::memcpy(a, copying, size_t(count()));
}

Selection::~Selection() { detail::FreeDeleter()(a); }

RectI Selection::bounds() const {
    // The lock is held over the scan so concurrent first callers store one result.
    std::lock_guard<std::mutex> guard(lock);
    if (cachedBounds) return *cachedBounds;
    int64_t top = -1, bottom = -1, left = w, right = -1;
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* row = a + y * w;
        int64_t j = firstNonZero(row, w);
        if (j == w) continue;
        int64_t k = lastNonZero(row, j, w);
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, j);
        right = std::max(right, k);
    }
    RectI r = top < 0 ? RectI() : RectI(left, top, right - left + 1, bottom - top + 1);
    cachedBounds = r;
    return r;
}

} // namespace vintor
