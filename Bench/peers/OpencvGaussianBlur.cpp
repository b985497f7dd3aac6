// Peer: OpenCV GaussianBlur (kernel size from sigma, edges repeated) of the opaque
// photo-like picture as 8-bit BGRA, into a new matrix. Opaque, so no premultiplying.
// Usage: peer_opencv_gaussian_blur <width> <height> <sigma> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/OpencvPeer.hpp"
#include "peers/PeerMain.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    double sigma = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_opencv_gaussian_blur", "sigma", width, height, sigma, options)) return 2;
    vintor::bench::keepFreedMemory();
    cv::setNumThreads(options.threads);
    std::vector<uint32_t> pixels = vintor::bench::photoPicture(width, height, 1);
    const cv::Mat in(int(height), int(width), CV_8UC4, pixels.data());
    return vintor::bench::timeReps(options.reps, [&]() -> double {
        cv::Mat out;
        return vintor::bench::timeMatCall(
            out, width, height, [&] { cv::GaussianBlur(in, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE); });
    });
}
