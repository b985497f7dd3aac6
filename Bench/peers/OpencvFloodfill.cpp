// Peer: OpenCV's fixed-range 4-connected floodFill of the photo-like picture from a
// seed, then a fill of a constant colour through the mask it made.
// Usage: peer_opencv_floodfill <width> <height> <x> <y> <tolerance> [--reps N] [--threads T];
// prints seconds=<median>.
//
// Differences from our side, all in the peer's favour or neutral:
// - The flood runs on a three-channel copy made outside the timing (floodFill takes no
//   four-channel pictures); ours reads the layer's tiles into a bitmap inside it.
// - The mask is hard-edged; ours adds a soft fringe, meets it with the selection and
//   blends straight alpha by coverage, then records an undo step.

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
        std::fputs("usage: peer_opencv_floodfill <width> <height> <x> <y> <tolerance> [--reps N] [--threads T]\n",
                   stderr);
        return 2;
    }
    cv::setNumThreads(options.threads);
    std::vector<uint32_t> photo = vintor::bench::photoPicture(width, height, 1);
    const cv::Mat original(int(height), int(width), CV_8UC4, photo.data());
    cv::Mat three;
    cv::cvtColor(original, three, cv::COLOR_BGRA2BGR);
    const double t = double(tolerance);

    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        cv::Mat picture = original.clone();
        cv::Mat mask = cv::Mat::zeros(int(height) + 2, int(width) + 2, CV_8U);
        const auto start = std::chrono::steady_clock::now();
        const int filled = cv::floodFill(three, mask, cv::Point(int(x), int(y)), cv::Scalar(), nullptr,
                                         cv::Scalar(t, t, t), cv::Scalar(t, t, t),
                                         4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8));
        picture.setTo(cv::Scalar(0x20, 0x40, 0xD0, 0xFF), mask(cv::Rect(1, 1, int(width), int(height))));
        const auto stop = std::chrono::steady_clock::now();
        if (filled <= 0) {
            std::fputs("the flood filled nothing\n", stderr);
            return 1;
        }
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    vintor::bench::printMedian(times);
    return 0;
}
