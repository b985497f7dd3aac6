#include "VintorEngine/Retouch/Heal.hpp"

#include <algorithm>

namespace vintor::Heal {

std::shared_ptr<Bitmap32> fill(const Bitmap32& picture, const std::vector<uint8_t>& hole,
                               const std::vector<uint8_t>* sample, int64_t /*seed*/, const CancelToken& cancel,
                               const std::function<void(double)>& progress) {
    const int64_t w = picture.w, h = picture.h, n = picture.count();
    if (int64_t(hole.size()) != n || (sample && int64_t(sample->size()) != n))
        throw HealError("The areas to fill do not match the picture.");
    auto out = picture.clone();
    // 0: to fill, 1: known (a source), 2: neither (kept, not used).
    std::vector<uint8_t> state(size_t(n), 0);
    int64_t holes = 0, sources = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (hole[size_t(i)] == 255) {
            ++holes;
        } else if (!sample || (*sample)[size_t(i)] == 255) {
            state[size_t(i)] = 1;
            ++sources;
        } else {
            state[size_t(i)] = 2;
        }
    }
    if (holes == 0) return out;
    if (sources == 0) throw HealError("There is too little of the picture left to fill the hole from.");

    auto touchesKnown = [&](int64_t x, int64_t y) {
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx) {
                const int64_t nx = x + dx, ny = y + dy;
                if ((dx || dy) && nx >= 0 && ny >= 0 && nx < w && ny < h && state[size_t(ny * w + nx)] == 1)
                    return true;
            }
        return false;
    };
    std::vector<int64_t> ring;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            if (state[size_t(y * w + x)] == 0 && touchesKnown(x, y)) ring.push_back(y * w + x);

    // Each ring is computed from the rings before it only, so the order inside a
    // ring never matters; every pixel is filled once.
    std::vector<uint32_t> values;
    std::vector<int64_t> next;
    int64_t filled = 0;
    while (!ring.empty()) {
        cancel.check();
        values.resize(ring.size());
        for (size_t k = 0; k < ring.size(); ++k) {
            const int64_t x = ring[k] % w, y = ring[k] / w;
            int64_t sa = 0, sr = 0, sg = 0, sb = 0, count = 0;
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    const int64_t nx = x + dx, ny = y + dy;
                    if (!(dx || dy) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    if (state[size_t(ny * w + nx)] != 1) continue;
                    // Weighted by alpha, so clear neighbours lend no colour.
                    const uint32_t p = (*out)(nx, ny);
                    const int64_t a = Px::a(p);
                    sa += a;
                    sr += a * Px::r(p);
                    sg += a * Px::g(p);
                    sb += a * Px::b(p);
                    ++count;
                }
            values[k] = sa == 0 ? 0u
                                : Px::pack(int((sa + count / 2) / count), int((sr + sa / 2) / sa),
                                           int((sg + sa / 2) / sa), int((sb + sa / 2) / sa));
        }
        next.clear();
        for (size_t k = 0; k < ring.size(); ++k) {
            out->px[ring[k]] = values[k];
            state[size_t(ring[k])] = 1;
        }
        for (const int64_t i : ring) {
            const int64_t x = i % w, y = i / w;
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    const int64_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    uint8_t& s = state[size_t(ny * w + nx)];
                    if (s == 0) {
                        s = 3; // queued for the next ring
                        next.push_back(ny * w + nx);
                    }
                }
        }
        for (const int64_t i : next) state[size_t(i)] = 0;
        filled += int64_t(ring.size());
        if (progress) progress(double(filled) / double(holes));
        ring.swap(next);
    }
    return out;
}

} // namespace vintor::Heal
