// Peer: the distance and guided-filter work of edge refinement done by OpenCV over the
// whole frame: exact Euclidean distance transforms of the rough selection and of its
// inverse (the signed distance to its edge), then ximgproc's guided filter of the
// selection as floats 0-1, guided by the picture as floats 0-1, radius 2, eps 2e-4.
// Usage: peer_opencv_refine <width> <height> [--reps N] [--threads T]; prints seconds=<median>.

#include "RefinePattern.hpp"
#include "peers/OpencvPeer.hpp"
#include "peers/PeerMain.hpp"

#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/ximgproc/edge_filter.hpp>
#pragma GCC diagnostic pop

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_opencv_refine", width, height, options)) return 2;
    vintor::bench::keepFreedMemory();
    cv::setNumThreads(options.threads);
    const cv::Mat picture = vintor::bench::photoBGR(width, height);
    std::vector<uint8_t> rough = vintor::bench::roughSelection(width, height);
    const cv::Mat mask(int(height), int(width), CV_8U, rough.data());

    std::vector<double> times;
    for (int rep = 0; rep < options.reps; ++rep) {
        cv::Mat result;
        const double seconds = vintor::bench::timeMatCall(result, width, height, [&] {
            cv::Mat inside, outside, inverse, guide, alpha;
            cv::distanceTransform(mask, inside, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
            cv::bitwise_not(mask, inverse);
            cv::distanceTransform(inverse, outside, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
            picture.convertTo(guide, CV_32FC3, 1.0 / 255.0);
            mask.convertTo(alpha, CV_32F, 1.0 / 255.0);
            cv::ximgproc::guidedFilter(guide, alpha, result, 2, 2e-4);
        });
        if (seconds < 0) return 1;
        times.push_back(seconds);
    }
    vintor::bench::printMedian(times);
    return 0;
}
