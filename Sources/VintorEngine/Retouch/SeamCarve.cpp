#include "VintorEngine/Retouch/SeamCarve.hpp"

#include "VintorEngine/Pixels/Ops.hpp"

#include <algorithm>

namespace vintor::SeamCarve {

namespace {

// Image Size's default kernel.
constexpr Resampling seamResampling = Resampling::bicubic;

int64_t heldSize(int64_t wanted, int64_t old) { return std::clamp<int64_t>(wanted, 1, std::max<int64_t>(1, 3 * old)); }

// The mask's bytes as opaque grey, resampled like the picture, and back to bytes.
std::vector<uint8_t> resampledMask(const std::vector<uint8_t>& mask, int64_t w, int64_t h, int64_t nw, int64_t nh) {
    Bitmap32 grey(w, h, Bitmap32::Unfilled{});
    for (int64_t i = 0; i < w * h; ++i) grey.px[i] = 0xFF000000u | uint32_t(mask[size_t(i)]) * 0x010101u;
    const std::shared_ptr<Bitmap32> sized = Ops::resize(grey, nw, nh, seamResampling);
    std::vector<uint8_t> out(size_t(sized->count()));
    for (int64_t i = 0; i < sized->count(); ++i) out[size_t(i)] = uint8_t(sized->px[i] & 0xFFu);
    return out;
}

} // namespace

Scaled scale(const Bitmap32& picture, int64_t width, int64_t height, const std::vector<uint8_t>* protect,
             const std::vector<uint8_t>* carry, const CancelToken& cancel,
             const std::function<void(double)>& progress) {
    const auto fits = [&picture](const std::vector<uint8_t>* mask) {
        return !mask || int64_t(mask->size()) == picture.count();
    };
    if (!fits(protect) || !fits(carry)) throw SeamCarveError("The mask does not fit the picture.");
    cancel.check();
    const int64_t nw = heldSize(width, picture.w);
    const int64_t nh = heldSize(height, picture.h);
    Scaled out;
    out.picture = Ops::resize(picture, nw, nh, seamResampling);
    if (progress) progress(carry ? 0.5 : 1);
    cancel.check();
    if (carry) {
        out.carried = resampledMask(*carry, picture.w, picture.h, out.picture->w, out.picture->h);
        if (progress) progress(1);
        cancel.check();
    }
    return out;
}

} // namespace vintor::SeamCarve
