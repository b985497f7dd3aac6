// Peer: OpenCV's warpPerspective applying the transform apply benchmark's
// quad to the photo-like picture, bicubic, four byte channels, clear outside.
// The matrix maps the picture's rectangle onto the quad, with OpenCV's pixel
// centres on whole numbers where ours lie at halves, and the result covers the
// quad's bounds from the floor of the least to the ceiling of the greatest, as
// the editor's result does.
// Usage: peer_opencv_warp_perspective <width> <height> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "TransformApplyBenchQuad.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_opencv_warp_perspective", width, height, options)) return 2;
    vintor::bench::keepFreedMemory();
    cv::setNumThreads(options.threads);
    std::vector<uint32_t> photo = vintor::bench::photoPicture(width, height, 1);
    const cv::Mat picture(int(height), int(width), CV_8UC4, photo.data());

    const auto& quad = vintor::bench::transformApplyQuad;
    double minX = quad[0].first, minY = quad[0].second, maxX = minX, maxY = minY;
    for (const auto& [x, y] : quad) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    const double x0 = std::floor(minX), y0 = std::floor(minY);
    const int outW = int(std::ceil(maxX) - x0), outH = int(std::ceil(maxY) - y0);
    const double w = double(width), h = double(height);
    const cv::Point2f from[4] = {{-0.5f, -0.5f}, {float(w - 0.5), -0.5f}, {float(w - 0.5), float(h - 0.5)},
                                 {-0.5f, float(h - 0.5)}};
    cv::Point2f to[4];
    for (int k = 0; k < 4; ++k)
        to[k] = {float(quad[size_t(k)].first - x0 - 0.5), float(quad[size_t(k)].second - y0 - 0.5)};
    const cv::Mat matrix = cv::getPerspectiveTransform(from, to);

    cv::Mat result(outH, outW, CV_8UC4);
    auto run = [&] {
        cv::warpPerspective(picture, result, matrix, cv::Size(outW, outH), cv::INTER_CUBIC, cv::BORDER_CONSTANT,
                            cv::Scalar(0, 0, 0, 0));
    };
    run();
    return vintor::bench::timeReps(options.reps, [&]() -> double {
        return vintor::bench::timeMatCall(result, outW, outH, run);
    });
}
