#pragma once

// Times one libvips operation on an RGBA picture the way our side does the work: colour
// weighted by alpha (vips_premultiply before, vips_unpremultiply after, since libvips treats
// four bands as plain channels unless told), cast back to bytes and written into memory.

#include <vips/vips.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace vintor::bench {

// Starts libvips with that many worker threads and no operation cache, so every
// repetition computes instead of finding an earlier result.
inline void startVips(const char* argv0, int threads) {
    if (VIPS_INIT(argv0)) vips_error_exit(nullptr);
    vips_concurrency_set(threads);
    vips_cache_set_max(0);
}

// op(premultiplied input, &output) returns non-zero on failure, like every vips operation.
template <class Op>
double timeVipsRgba(const std::vector<uint32_t>& pixels, int64_t w, int64_t h, Op&& op) {
    VipsImage* in = vips_image_new_from_memory(pixels.data(), pixels.size() * 4, int(w), int(h), 4, VIPS_FORMAT_UCHAR);
    if (!in) vips_error_exit(nullptr);
    const auto start = std::chrono::steady_clock::now();
    VipsImage *pre = nullptr, *done = nullptr, *un = nullptr, *out = nullptr;
    if (vips_premultiply(in, &pre, nullptr) || op(pre, &done) || vips_unpremultiply(done, &un, nullptr) ||
        vips_cast_uchar(un, &out, nullptr))
        vips_error_exit(nullptr);
    size_t bytes = 0;
    void* result = vips_image_write_to_memory(out, &bytes);
    const auto stop = std::chrono::steady_clock::now();
    if (!result || bytes != size_t(out->Xsize) * size_t(out->Ysize) * 4) vips_error_exit("unexpected result size");
    g_free(result);
    for (VipsImage* image : {out, un, done, pre, in}) g_object_unref(image);
    return std::chrono::duration<double>(stop - start).count();
}

} // namespace vintor::bench
