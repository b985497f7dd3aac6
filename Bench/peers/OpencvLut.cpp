// Peer: OpenCV's cv::LUT of the 6000 x 4000 photo-like picture as one four-channel
// image through a four-channel table (the curves benchmark's tables, alpha through
// the identity), into an output allocated once outside the timing.
// Usage: peer_opencv_lut <width> <height> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/AdjustCurvesTables.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_opencv_lut", width, height, options)) return 2;
    cv::setNumThreads(options.threads);
    std::vector<uint32_t> pixels = vintor::bench::photoPicture(width, height, 1);
    const cv::Mat picture(int(height), int(width), CV_8UC4, pixels.data());
    const auto tables = vintor::bench::curvesTablesBGRA();
    cv::Mat lut(1, 256, CV_8UC4);
    for (int i = 0; i < 256; ++i)
        for (int band = 0; band < 4; ++band) lut.at<cv::Vec4b>(0, i)[band] = tables[size_t(band)][size_t(i)];
    cv::Mat out(int(height), int(width), CV_8UC4);

    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        const auto start = std::chrono::steady_clock::now();
        cv::LUT(picture, lut, out);
        const auto stop = std::chrono::steady_clock::now();
        const uint32_t first = out.at<uint32_t>(0, 0), source = pixels[0];
        if ((first & 0xFF) != tables[0][source & 0xFF] || (first >> 24) != (source >> 24)) {
            std::fputs("unexpected result\n", stderr);
            return 1;
        }
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    vintor::bench::printMedian(times);
    return 0;
}
