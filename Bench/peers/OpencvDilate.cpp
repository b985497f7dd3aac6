// Peer: OpenCV dilate with a (2r + 1) square on the opaque photo-like picture, four byte
// channels (RGBA); its default border leaves the window cut at the picture's edges.
// Usage: peer_opencv_dilate <width> <height> <radius> <cores> [--reps N] [--threads T];
// cores 0 uses T threads, any other number that many. Prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    using namespace vintor::bench;
    int64_t width = 0, height = 0, radius = 0, cores = 0;
    PeerOptions options;
    if (!parseSizeArgs(argc, argv, "peer_opencv_dilate", "radius", "cores", width, height, radius, cores, options))
        return 2;
    keepFreedMemory();
    cv::setNumThreads(cores > 0 ? int(cores) : options.threads);
    std::vector<uint32_t> photo = photoPicture(width, height, 1);
    const cv::Mat picture(int(height), int(width), CV_8UC4, photo.data());
    const int side = int(2 * radius + 1);
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side));
    cv::Mat result;
    return timeReps(options.reps, [&]() -> double {
        return timeMatCall(result, width, height, [&] { cv::dilate(picture, result, square); });
    });
}
