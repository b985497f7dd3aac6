// Peer: potracelib tracing the blob selection (pixels of 128 or more) into polygons of
// corners only: alphamax 0 makes every vertex a corner and opticurve 0 skips the curve
// joining, its cheapest settings for straight figures; turdsize 0 keeps every speck, and
// the black turn policy (joining pixels that touch at a corner, as our tracer does) needs
// no look around the turn. The bitmap is packed outside the timing.
// Usage: peer_potrace_trace <width> <height> [--reps N] [--threads T]. Prints seconds=<median>
// and figures=<paths traced>.

#include "TracePattern.hpp"
#include "peers/PeerMain.hpp"

#include <potracelib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace vintor::bench;
    int64_t width = 0, height = 0;
    PeerOptions options;
    if (!parseSizeArgs(argc, argv, "peer_potrace_trace", width, height, options)) return 2;
    keepFreedMemory();
    const std::vector<uint8_t> mask = blobSelection(width, height);
    constexpr int bits = 8 * sizeof(potrace_word);
    const int64_t words = (width + bits - 1) / bits;
    std::vector<potrace_word> map(size_t(words * height), 0);
    // Potrace's rows run upwards: the top row is the last scanline.
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x)
            if (mask[size_t(y * width + x)] >= 128)
                map[size_t((height - 1 - y) * words + x / bits)] |= potrace_word(1) << (bits - 1 - x % bits);
    potrace_bitmap_t bitmap{int(width), int(height), int(words), map.data()};
    potrace_param_t* param = potrace_param_default();
    param->turdsize = 0;
    param->turnpolicy = POTRACE_TURNPOLICY_BLACK;
    param->alphamax = 0;
    param->opticurve = 0;
    // Runs reps + 1 times; the first only warms the heap, as timeReps does.
    std::vector<double> times;
    int64_t figures = 0;
    for (int i = 0; i < options.reps + 1; ++i) {
        const auto start = std::chrono::steady_clock::now();
        potrace_state_t* state = potrace_trace(param, &bitmap);
        const bool ok = state && state->status == POTRACE_STATUS_OK;
        figures = 0;
        if (ok)
            for (const potrace_path_t* path = state->plist; path; path = path->next) ++figures;
        potrace_state_free(state);
        const auto stop = std::chrono::steady_clock::now();
        if (!ok) {
            std::fputs("potrace failed\n", stderr);
            return 1;
        }
        if (i > 0) times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    potrace_param_free(param);
    printMedian(times, "figures=" + std::to_string(figures));
    return 0;
}
