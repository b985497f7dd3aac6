// Peer: OpenCV's inRange around the colour of a seed pixel over the photo-like picture,
// then a clear to transparency through the mask it made.
// Usage: peer_opencv_inrange <width> <height> <x> <y> <tolerance> [--reps N] [--threads T];
// prints seconds=<median>.
//
// Differences from our side, all in the peer's favour or neutral:
// - The picture is a plain bitmap; ours reads the layer's tiles into one inside the timing.
// - The mask is hard-edged; ours adds a soft fringe, meets it with the selection and
//   lowers alpha by coverage, then records an undo step.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, x = 0, y = 0, tolerance = 0;
    vintor::bench::PeerOptions options;
    if (argc < 6 || !vintor::bench::parseNumber(argv[1], width) || !vintor::bench::parseNumber(argv[2], height) ||
        !vintor::bench::parseNumber(argv[3], x) || !vintor::bench::parseNumber(argv[4], y) ||
        !vintor::bench::parseNumber(argv[5], tolerance) || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        x >= width || y >= height || !vintor::bench::parsePeerOptions(argc, argv, 6, options)) {
        std::fputs("usage: peer_opencv_inrange <width> <height> <x> <y> <tolerance> [--reps N] [--threads T]\n",
                   stderr);
        return 2;
    }
    cv::setNumThreads(options.threads);
    std::vector<uint32_t> photo = vintor::bench::photoPicture(width, height, 1);
    const cv::Mat original(int(height), int(width), CV_8UC4, photo.data());
    const double t = double(tolerance);

    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        cv::Mat picture = original.clone();
        cv::Mat mask;
        const auto start = std::chrono::steady_clock::now();
        const cv::Vec4b seed = picture.at<cv::Vec4b>(int(y), int(x));
        const cv::Scalar lower(seed[0] - t, seed[1] - t, seed[2] - t, seed[3] - t);
        const cv::Scalar upper(seed[0] + t, seed[1] + t, seed[2] + t, seed[3] + t);
        cv::inRange(picture, lower, upper, mask);
        picture.setTo(cv::Scalar(0, 0, 0, 0), mask);
        const auto stop = std::chrono::steady_clock::now();
        if (cv::countNonZero(mask) == 0) {
            std::fputs("nothing was in range\n", stderr);
            return 1;
        }
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    vintor::bench::printMedian(times);
    return 0;
}
