// Peer: libvips gaussblur of the grey pattern, uchar in and uchar out.
// Usage: peer_vips_gaussblur <size> <sigma> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"

#include <vips/vips.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

template <class T>
bool parse(const char* text, T& value) {
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end;
}

} // namespace

int main(int argc, char** argv) {
    int64_t size = 0;
    double sigma = 0;
    int reps = 5;
    int threads = 1;
    if (argc < 3 || !parse(argv[1], size) || !parse(argv[2], sigma) || size <= 0) {
        std::fputs("usage: peer_vips_gaussblur <size> <sigma> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string_view flag = argv[i];
        if ((flag == "--reps" && !parse(argv[i + 1], reps)) || (flag == "--threads" && !parse(argv[i + 1], threads))) {
            std::fputs("bad option\n", stderr);
            return 2;
        }
    }
    if (VIPS_INIT(argv[0])) vips_error_exit(nullptr);
    vips_concurrency_set(std::max(threads, 1));
    // Every repetition must compute, not find an earlier result.
    vips_cache_set_max(0);

    const std::vector<uint8_t> pixels = vintor::bench::greyPattern(size, size);
    std::vector<double> times;
    for (int rep = 0; rep < std::max(reps, 1); ++rep) {
        VipsImage* in = vips_image_new_from_memory(pixels.data(), pixels.size(), int(size), int(size), 1,
                                                   VIPS_FORMAT_UCHAR);
        if (!in) vips_error_exit(nullptr);
        const auto start = std::chrono::steady_clock::now();
        VipsImage* out = nullptr;
        if (vips_gaussblur(in, &out, sigma, nullptr)) vips_error_exit(nullptr);
        size_t bytes = 0;
        void* result = vips_image_write_to_memory(out, &bytes);
        const auto stop = std::chrono::steady_clock::now();
        if (!result || bytes != pixels.size()) vips_error_exit("unexpected result size");
        g_free(result);
        g_object_unref(out);
        g_object_unref(in);
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    std::sort(times.begin(), times.end());
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, times[times.size() / 2]);
    std::printf("seconds=%.*s\n", int(end - text), text);
    vips_shutdown();
    return 0;
}
