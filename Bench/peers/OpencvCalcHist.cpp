// Peer: OpenCV calcHist of each colour channel of the 6000 x 4000 photo-like picture held
// as four channels, one 256-bin histogram per channel, every pixel read.
// Usage: peer_opencv_calc_hist <width> <height> [--reps N] [--threads T]; prints seconds=<median>.
//
// Difference from our side: ours also counts luminance, and samples the picture
// (one pixel in 16 at this size) after compositing its layers.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_opencv_calc_hist", width, height, options)) return 2;
    vintor::bench::keepFreedMemory();
    cv::setNumThreads(options.threads);
    std::vector<uint32_t> photo = vintor::bench::photoPicture(width, height, 1);
    const cv::Mat picture(int(height), int(width), CV_8UC4, photo.data());

    const int bins = 256;
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    return vintor::bench::timeReps(options.reps, [&]() -> double {
        cv::Mat hists[3];
        const auto start = std::chrono::steady_clock::now();
        for (int c = 0; c < 3; ++c) cv::calcHist(&picture, 1, &c, cv::Mat(), hists[c], 1, &bins, ranges);
        const auto stop = std::chrono::steady_clock::now();
        if (hists[2].total() != size_t(bins)) {
            std::fputs("unexpected result size\n", stderr);
            return -1;
        }
        return std::chrono::duration<double>(stop - start).count();
    });
}
