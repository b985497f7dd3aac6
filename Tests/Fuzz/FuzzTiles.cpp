// Reads the bytes as a run of edits on a pixel plane (single pixels, rectangle fills,
// bitmaps written in, whole-tile writes, snapshots, trims) and makes the same edits on a
// plain bitmap. Whatever the plane holds its tiles as, every pixel must read as the
// bitmap's, its bounds and held bytes must agree, and a snapshot keeps what it saw.

#include "VintorEngine/Core/Tiles.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzInput.hpp"

using namespace vintor;

namespace {

void check(bool ok, const char* what) { fuzz::check(ok, "FuzzTiles", what); }

// The edits stay inside this area, which straddles tiles on every side of the origin.
constexpr int64_t left = -270, top = -270, side = 540;

struct Plain {
    std::vector<uint32_t> px;
    explicit Plain(uint32_t background) : px(size_t(side * side), background) {}
    uint32_t& at(int64_t x, int64_t y) { return px[size_t((y - top) * side + (x - left))]; }
};

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
    int64_t coordinate() { return left + int64_t((uint32_t(next()) << 8 | next()) % uint32_t(side)); }
};

void compare(const Tiles& plane, Plain& plain, uint32_t background) {
    const auto all = plane.readRect(RectI(left, top, side, side));
    check(std::equal(plain.px.begin(), plain.px.end(), all->px), "a pixel reads differently from the bitmap");
    int64_t held = 0;
    plane.forEach([&](int64_t, int64_t, const TilePtr& t) { held += t->heldBytes(); });
    check(held == plane.bytes(), "the plane counts other bytes than its tiles hold");
    // Bounds: the content of the bitmap, as the plane defines content.
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (int64_t y = top; y < top + side; ++y)
        for (int64_t x = left; x < left + side; ++x) {
            const uint32_t w = plain.at(x, y);
            if (background == 0 ? (w >> 24) == 0 : w == background) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    const RectI want = x0 > x1 ? RectI() : RectI(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    check(plane.bounds() == want, "the bounds differ from the bitmap's content");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in{data, size};
    const uint32_t palette[4] = {0u, 0xFF204060u, 0x80FFFFFFu, 0x00123456u};
    const uint32_t background = in.next() & 1 ? 0xFF204060u : 0u;
    auto colour = [&] { return palette[in.next() & 3]; };
    auto plane = std::make_shared<Tiles>(background);
    Plain plain(background);
    std::shared_ptr<Tiles> snap;
    std::unique_ptr<Plain> seen;
    for (int steps = 0; in.more() && steps < 100; ++steps) {
        switch (in.next() % 7) {
        case 0: {
            const int64_t x = in.coordinate(), y = in.coordinate();
            const uint32_t c = colour();
            plane->set(x, y, c);
            plain.at(x, y) = c;
            break;
        }
        case 1: {
            const int64_t x = in.coordinate(), y = in.coordinate();
            const int64_t w = std::min<int64_t>(in.next() * 2, left + side - x), h = std::min<int64_t>(in.next() * 2, top + side - y);
            const uint32_t c = colour();
            plane->fill(RectI(x, y, w, h), c);
            for (int64_t j = y; j < y + h; ++j)
                for (int64_t i = x; i < x + w; ++i) plain.at(i, j) = c;
            break;
        }
        case 2: {
            const int64_t x = in.coordinate(), y = in.coordinate();
            const int64_t w = std::min<int64_t>(1 + in.next(), left + side - x), h = std::min<int64_t>(1 + in.next(), top + side - y);
            const uint32_t a = colour(), b = colour();
            const int64_t cut = in.next();
            Bitmap32 bitmap(w, h);
            for (int64_t j = 0; j < h; ++j)
                for (int64_t i = 0; i < w; ++i) bitmap.row(j)[i] = (i + j) % 256 < cut ? a : b;
            plane->writeRect(x, y, bitmap);
            for (int64_t j = 0; j < h; ++j)
                for (int64_t i = 0; i < w; ++i) plain.at(x + i, y + j) = bitmap.row(j)[i];
            break;
        }
        case 3: {
            // A whole tile written in place, as filters and adjustments do.
            const int64_t x = in.coordinate(), y = in.coordinate();
            const uint32_t c = colour();
            plane->write(x >> Tiles::shift, y >> Tiles::shift).p[(y & Tiles::low) * Tiles::size + (x & Tiles::low)] = c;
            plain.at(x, y) = c;
            break;
        }
        case 4:
            snap = plane->snapshot();
            seen = std::make_unique<Plain>(plain);
            break;
        case 5: plane->trim(); break;
        case 6: {
            const int64_t x = in.coordinate(), y = in.coordinate();
            check(plane->get(x, y) == plain.at(x, y), "a pixel reads differently from the bitmap");
            break;
        }
        }
    }
    compare(*plane, plain, background);
    if (snap) compare(*snap, *seen, background);
    return 0;
}
