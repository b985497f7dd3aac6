// Peer: OpenCV's exact Euclidean distance transform of the site pattern.
// Usage: peer_opencv_distance <size> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    int64_t size = 0;
    vintor::bench::PeerOptions options;
    if (argc < 2 || !vintor::bench::parseNumber(argv[1], size) || size <= 0) {
        std::fputs("usage: peer_opencv_distance <size> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    if (!vintor::bench::parsePeerOptions(argc, argv, 2, options)) {
        std::fputs("bad option\n", stderr);
        return 2;
    }
    cv::setNumThreads(options.threads);

    // OpenCV measures the distance to the nearest zero pixel: zero at the sites.
    cv::Mat src(static_cast<int>(size), static_cast<int>(size), CV_8U);
    for (int64_t y = 0; y < size; ++y) {
        uint8_t* row = src.ptr<uint8_t>(int(y));
        for (int64_t x = 0; x < size; ++x) row[x] = vintor::bench::isSite(x, y) ? 0 : 255;
    }
    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        cv::Mat dst;
        const auto start = std::chrono::steady_clock::now();
        cv::distanceTransform(src, dst, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
        const auto stop = std::chrono::steady_clock::now();
        if (dst.rows != src.rows || dst.cols != src.cols) {
            std::fputs("unexpected result size\n", stderr);
            return 1;
        }
        times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    vintor::bench::printMedian(times);
    return 0;
}
