#pragma once

// Times one libvips operation on an RGBA picture the way our side does the work: colour
// weighted by alpha (vips_premultiply before, vips_unpremultiply after, since libvips treats
// four bands as plain channels unless told), cast back to bytes and written into memory.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"

#include <vips/vips.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vintor::bench {

// Starts libvips with that many worker threads and no operation cache, so every
// repetition computes instead of finding an earlier result.
inline void startVips(const char* argv0, int threads) {
    if (VIPS_INIT(argv0)) vips_error_exit(nullptr);
    vips_concurrency_set(threads);
    vips_cache_set_max(0);
}

// The pixels as R, G, B bytes, and A too when channels is 4.
inline std::vector<uint8_t> channelBytes(const std::vector<uint32_t>& pixels, int channels) {
    std::vector<uint8_t> out(pixels.size() * size_t(channels));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        uint8_t* o = &out[i * size_t(channels)];
        o[0] = uint8_t(p >> 16);
        o[1] = uint8_t(p >> 8);
        o[2] = uint8_t(p);
        if (channels == 4) o[3] = uint8_t(p >> 24);
    }
    return out;
}

// Times save(image, &file, &bytes) on an sRGB picture of those bytes, reps times, and prints
// the median with the size of the file written; save returns non-zero on failure.
template <class Save>
void timeVipsSave(const std::vector<uint8_t>& bytes, int64_t w, int64_t h, int channels, int reps, Save&& save) {
    std::vector<double> times;
    size_t size = 0;
    for (int rep = 0; rep < reps; ++rep) {
        VipsImage* image =
            vips_image_new_from_memory(bytes.data(), bytes.size(), int(w), int(h), channels, VIPS_FORMAT_UCHAR);
        if (!image) vips_error_exit(nullptr);
        image->Type = VIPS_INTERPRETATION_sRGB;
        const auto start = std::chrono::steady_clock::now();
        void* file = nullptr;
        if (save(image, &file, &size)) vips_error_exit(nullptr);
        const auto stop = std::chrono::steady_clock::now();
        g_free(file);
        g_object_unref(image);
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    printMedian(times, "bytes=" + std::to_string(size));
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

// Times op(input, &output) (non-zero on failure) on size bytes at data, a picture of that
// many uchar bands, its result written into memory; that result must be resultBytes long.
// srgb marks the input as sRGB colour.
template <class Op>
double timeVipsBands(const void* data, size_t size, int64_t w, int64_t h, int bands, bool srgb, size_t resultBytes,
                     Op&& op) {
    VipsImage* in = vips_image_new_from_memory(data, size, int(w), int(h), bands, VIPS_FORMAT_UCHAR);
    if (!in) vips_error_exit(nullptr);
    if (srgb) in->Type = VIPS_INTERPRETATION_sRGB;
    const auto start = std::chrono::steady_clock::now();
    VipsImage* out = nullptr;
    if (op(in, &out)) vips_error_exit(nullptr);
    size_t written = 0;
    void* result = vips_image_write_to_memory(out, &written);
    const auto stop = std::chrono::steady_clock::now();
    if (!result || written != resultBytes) vips_error_exit("unexpected result size");
    g_free(result);
    g_object_unref(out);
    g_object_unref(in);
    return std::chrono::duration<double>(stop - start).count();
}

// The whole of a peer that times one libvips operation (op: input, output, nonzero on
// failure) on the photo-like picture as three sRGB bands, its result written into memory.
// resultBytes is the size that result must have; 0 means the input's.
template <class Op>
int photoBandsPeer(int argc, char** argv, const char* name, size_t resultBytes, Op&& op) {
    int64_t width = 0, height = 0;
    PeerOptions options;
    if (!parseSizeArgs(argc, argv, name, width, height, options)) return 2;
    keepFreedMemory();
    startVips(argv[0], options.threads);
    const std::vector<uint8_t> bytes = channelBytes(photoPicture(width, height, 1), 3);
    if (resultBytes == 0) resultBytes = bytes.size();
    return timeReps(options.reps, [&]() -> double {
        return timeVipsBands(bytes.data(), bytes.size(), width, height, 3, true, resultBytes, op);
    });
}

} // namespace vintor::bench
