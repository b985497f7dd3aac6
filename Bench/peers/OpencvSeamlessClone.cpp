// Peer: OpenCV seamlessClone, normal clone, of the benchmark's copied picture into its
// under picture through the centred disc mask, placed where it was cut (the centre of
// the mask's box). Three byte channels: both pictures are opaque.
// Usage: peer_opencv_seamless_clone <width> <height> <diameter> <cores> [--reps N] [--threads T];
// cores 0 uses T threads, any other number that many. Prints seconds=<median>.

#include "HealBenchPatterns.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/photo.hpp>
#pragma GCC diagnostic pop

#include <vector>

namespace {

cv::Mat blendBGR(std::vector<uint32_t> pixels, int64_t width, int64_t height) {
    const cv::Mat rgba(int(height), int(width), CV_8UC4, pixels.data());
    cv::Mat picture;
    cv::cvtColor(rgba, picture, cv::COLOR_BGRA2BGR);
    return picture;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vintor::bench;
    int64_t width = 0, height = 0, diameter = 0, cores = 0;
    PeerOptions options;
    if (!parseSizeArgs(argc, argv, "peer_opencv_seamless_clone", "diameter", "cores", width, height, diameter, cores,
                       options))
        return 2;
    keepFreedMemory();
    cv::setNumThreads(cores > 0 ? int(cores) : options.threads);
    const cv::Mat under = blendBGR(blendUnder(width, height), width, height);
    const cv::Mat copied = blendBGR(blendCopied(width, height), width, height);
    std::vector<uint8_t> disc = blendDisc(width, height, diameter);
    const cv::Mat mask(int(height), int(width), CV_8UC1, disc.data());
    const cv::Point centre(int(width / 2), int(height / 2));
    cv::Mat result;
    return timeReps(options.reps, [&]() -> double {
        return timeMatCall(result, width, height,
                           [&] { cv::seamlessClone(copied, under, mask, centre, result, cv::NORMAL_CLONE); });
    });
}
