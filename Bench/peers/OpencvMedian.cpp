// Peer: OpenCV medianBlur with a (2r + 1) square on the opaque photo-like picture, three
// byte channels (its fastest form for this work; alpha is all 255).
// Usage: peer_opencv_median <width> <height> <radius> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, radius = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_opencv_median", "radius", width, height, radius, options)) return 2;
    vintor::bench::keepFreedMemory();
    cv::setNumThreads(options.threads);
    const cv::Mat picture = vintor::bench::photoBGR(width, height);
    return vintor::bench::timeReps(options.reps, [&]() -> double {
        cv::Mat result;
        return vintor::bench::timeMatCall(result, width, height,
                                          [&] { cv::medianBlur(picture, result, int(2 * radius + 1)); });
    });
}
