// Peer: unsharp masking in OpenCV in single precision, the setting that gives
// our result: the picture to floats, GaussianBlur with sigma 2 over the same 13
// taps, addWeighted (2 x picture - blurred: amount 100 %) and back to bytes,
// rounded and saturated. Three channels: the photo-like picture is opaque.
// Usage: peer_opencv_unsharp_float <width> <height> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_opencv_unsharp_float", width, height, options)) return 2;
    vintor::bench::keepFreedMemory();
    cv::setNumThreads(options.threads);
    const cv::Mat picture = vintor::bench::photoBGR(width, height);
    // The float pictures are larger than the heap keeps for reuse: held across
    // repetitions, so each one writes into memory already handed out, as ours does.
    cv::Mat floats, blurred, sharpened, result;
    return vintor::bench::timeReps(options.reps, [&]() -> double {
        return vintor::bench::timeMatCall(result, width, height, [&] {
            picture.convertTo(floats, CV_32F);
            cv::GaussianBlur(floats, blurred, cv::Size(13, 13), 2.0, 2.0, cv::BORDER_REPLICATE);
            cv::addWeighted(floats, 2.0, blurred, -1.0, 0.0, sharpened);
            sharpened.convertTo(result, CV_8U);
        });
    });
}
