#include "VintorEngine/Core/Bitmap.hpp"

#include <algorithm>
#include <cstring>

namespace vintor {

Bitmap32::Bitmap32(int64_t w, int64_t h)
    : w(w < 0 ? 0 : w), h(h < 0 ? 0 : h), px(nullptr) {
    block.reset(static_cast<uint32_t*>(detail::allocateZeroed(detail::checkedArea(this->w, this->h), 4)));
    px = block.get();
}

Bitmap32::Bitmap32(int64_t w, int64_t h, Unfilled)
    : w(w < 0 ? 0 : w), h(h < 0 ? 0 : h), px(nullptr) {
    block.reset(static_cast<uint32_t*>(detail::allocateUnfilled(detail::checkedArea(this->w, this->h), 4)));
    px = block.get();
}

Bitmap32::Bitmap32(int64_t w, int64_t h, const std::vector<uint32_t>& pixels) : Bitmap32(w, h) {
    int64_t n = std::min<int64_t>(count(), int64_t(pixels.size()));
    if (n > 0) std::memcpy(px, pixels.data(), size_t(n) * 4);
}

void Bitmap32::fill(uint32_t c) { std::fill(px, px + count(), c); }

std::shared_ptr<Bitmap32> Bitmap32::clone() const {
    auto copy = std::make_shared<Bitmap32>(w, h);
    if (count() > 0) std::memcpy(copy->px, px, size_t(count()) * 4);
    return copy;
}

} // namespace vintor
