// Peer: OpenCV's inpaint (Telea's fast marching, radius 3) of the 600 x 400 hole in
// the middle of the brick wall, given the whole picture and mask.
// Usage: peer_opencv_inpaint <width> <height> [--reps N] [--threads T];
// prints seconds=<median> mae=<mean absolute error per channel in the hole>.

#include "BrickWall.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/photo.hpp>
#pragma GCC diagnostic pop

#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace vintor::bench;
    int64_t width = 0, height = 0;
    PeerOptions options;
    if (!parseSizeArgs(argc, argv, "peer_opencv_inpaint", width, height, options)) return 2;
    keepFreedMemory();
    cv::setNumThreads(options.threads);
    std::vector<uint32_t> wall = brickWall(width, height, 1);
    const BrickHole hole = brickHole(width, height);
    std::vector<uint8_t> holeMask = brickHoleMask(width, height, hole);
    const cv::Mat rgba(int(height), int(width), CV_8UC4, wall.data());
    cv::Mat picture;
    cv::cvtColor(rgba, picture, cv::COLOR_BGRA2BGR);
    const cv::Mat mask(int(height), int(width), CV_8UC1, holeMask.data());
    cv::Mat result;
    std::vector<double> times;
    for (int i = 0; i < options.reps + 1; ++i) {
        const double seconds =
            timeMatCall(result, width, height, [&] { cv::inpaint(picture, mask, result, 3.0, cv::INPAINT_TELEA); });
        if (seconds < 0) return 1;
        if (i > 0) times.push_back(seconds);
    }
    const double mae = brickHoleError(wall, width, hole, [&](std::size_t i, int c) {
        return result.data[i * 3 + std::size_t(c)];
    });
    printMedian(times, "mae=" + std::to_string(mae));
    return 0;
}
