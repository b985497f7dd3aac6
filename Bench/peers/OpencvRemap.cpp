// Peer: OpenCV remap of the Liquify benchmark's field on the photo-like picture,
// bilinear with the edge repeated, four byte channels. Its maps are full-size
// float positions made outside the timing from the field at preview size (the
// long side given), so only the warp itself is timed.
// Usage: peer_opencv_remap <width> <height> <preview long side> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "LiquifyBenchField.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, side = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_opencv_remap", "preview long side", width, height, side,
                                      options) ||
        side < 1)
        return 2;
    vintor::bench::keepFreedMemory();
    cv::setNumThreads(options.threads);
    std::vector<uint32_t> photo = vintor::bench::photoPicture(width, height, 1);
    const cv::Mat picture(int(height), int(width), CV_8UC4, photo.data());

    // The field at preview size, in full-size pixels, read bilinearly at every output pixel.
    const double k = std::min(double(side) / double(std::max(width, height)), 1.0);
    const int64_t fw = std::max<int64_t>(1, std::llround(double(width) * k));
    const int64_t fh = std::max<int64_t>(1, std::llround(double(height) * k));
    std::vector<float> dx, dy;
    vintor::bench::liquifyWaves(fw, fh, dx, dy);
    const cv::Mat fieldX(int(fh), int(fw), CV_32F, dx.data()), fieldY(int(fh), int(fw), CV_32F, dy.data());
    cv::Mat bigX, bigY;
    cv::resize(fieldX * float(1 / k), bigX, cv::Size(int(width), int(height)), 0, 0, cv::INTER_LINEAR);
    cv::resize(fieldY * float(1 / k), bigY, cv::Size(int(width), int(height)), 0, 0, cv::INTER_LINEAR);
    cv::Mat mapX(int(height), int(width), CV_32F), mapY(int(height), int(width), CV_32F);
    for (int y = 0; y < int(height); ++y)
        for (int x = 0; x < int(width); ++x) {
            mapX.at<float>(y, x) = float(x) + bigX.at<float>(y, x);
            mapY.at<float>(y, x) = float(y) + bigY.at<float>(y, x);
        }
    cv::Mat result(int(height), int(width), CV_8UC4);
    cv::remap(picture, result, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return vintor::bench::timeReps(options.reps, [&]() -> double {
        return vintor::bench::timeMatCall(
            result, width, height, [&] { cv::remap(picture, result, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE); });
    });
}
