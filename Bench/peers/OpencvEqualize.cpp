// Peer: OpenCV equalizeHist on each colour channel of the 6000 x 4000 photo-like picture,
// split from and merged back into four channels with alpha kept, as ours does.
// Usage: peer_opencv_equalize <width> <height> [--reps N] [--threads T]; prints seconds=<median>.
//
// Difference from our side: one histogram per channel where ours counts the three together.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_opencv_equalize", width, height, options)) return 2;
    vintor::bench::keepFreedMemory();
    cv::setNumThreads(options.threads);
    std::vector<uint32_t> photo = vintor::bench::photoPicture(width, height, 1);
    const cv::Mat picture(int(height), int(width), CV_8UC4, photo.data());

    return vintor::bench::timeReps(options.reps, [&]() -> double {
        cv::Mat planes[4], result;
        return vintor::bench::timeMatCall(result, width, height, [&] {
            cv::split(picture, planes);
            for (int c = 0; c < 3; ++c) cv::equalizeHist(planes[c], planes[c]);
            cv::merge(planes, 4, result);
        });
    });
}
