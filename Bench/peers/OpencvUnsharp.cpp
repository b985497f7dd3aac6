// Peer: unsharp masking in OpenCV, GaussianBlur with sigma 2 and then addWeighted
// (2 x picture - blurred: amount 100 %), on the opaque photo-like picture in three byte
// channels (its fastest form for this work; alpha is all 255).
// Usage: peer_opencv_unsharp <width> <height> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_opencv_unsharp", width, height, options)) return 2;
    vintor::bench::keepFreedMemory();
    cv::setNumThreads(options.threads);
    const cv::Mat picture = vintor::bench::photoBGR(width, height);
    return vintor::bench::timeReps(options.reps, [&]() -> double {
        cv::Mat blurred, result;
        return vintor::bench::timeMatCall(result, width, height, [&] {
            cv::GaussianBlur(picture, blurred, cv::Size(0, 0), 2.0);
            cv::addWeighted(picture, 2.0, blurred, -1.0, 0.0, result);
        });
    });
}
