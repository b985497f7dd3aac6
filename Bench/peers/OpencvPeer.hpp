#pragma once

// OpenCV for the peer programs, and what they share: the picture in three
// channels and timing one call. OpenCV's headers mix enumeration types, which
// C++20 warns about.

#include "BenchPatterns.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop

namespace vintor::bench {

// The opaque photo-like picture in three byte channels, B, G, R: alpha is all 255,
// and carrying it would only slow the peers down.
inline cv::Mat photoBGR(int64_t width, int64_t height) {
    std::vector<uint32_t> photo = photoPicture(width, height, 1);
    const cv::Mat rgba(int(height), int(width), CV_8UC4, photo.data());
    cv::Mat picture;
    cv::cvtColor(rgba, picture, cv::COLOR_BGRA2BGR);
    return picture;
}

// Times call(), which writes result, and checks result is then width x height.
// Gives its seconds, or -1 once it has said what went wrong.
template <class Call>
double timeMatCall(const cv::Mat& result, int64_t width, int64_t height, Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto stop = std::chrono::steady_clock::now();
    if (result.cols != int(width) || result.rows != int(height)) {
        std::fputs("unexpected result size\n", stderr);
        return -1;
    }
    return std::chrono::duration<double>(stop - start).count();
}

} // namespace vintor::bench
