#pragma once

// The selection mask: one coverage byte per pixel.

#include "VintorEngine/Core/RectI.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vintor {

// A w x h coverage mask: 0 not selected, 255 fully selected. Filled once by
// its maker right after creation and only read afterwards, so it is shared by
// reference (document, undo states, running operations) without copying.
class Selection final {
public:
    // Negative sizes become 0; all bytes start at 0.
    Selection(int64_t w, int64_t h);
    // As above, then copies w x h bytes from copying.
    Selection(int64_t w, int64_t h, const uint8_t* copying);
    // Bytes left as they come, for a maker that writes every one of them.
    struct Unfilled {};
    Selection(int64_t w, int64_t h, Unfilled);
    ~Selection();
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    const int64_t w;
    const int64_t h;
    // Row-major coverage, row y at y * w; written only while its maker fills it.
    uint8_t* const a;

    // 0 outside the mask.
    uint8_t at(int64_t x, int64_t y) const {
        return (uint64_t(x) < uint64_t(w) && uint64_t(y) < uint64_t(h)) ? a[y * w + x] : 0;
    }
    int64_t count() const { return w * h; }
    // The smallest rectangle holding every non-zero byte, (0, 0, 0, 0) when none;
    // computed on the first call and cached.
    RectI bounds() const;
    bool isEmpty() const { return bounds().isEmpty(); }

private:
    mutable std::optional<RectI> cachedBounds;
    mutable std::mutex lock;
};

using SelectionPtr = std::shared_ptr<Selection>;

} // namespace vintor
