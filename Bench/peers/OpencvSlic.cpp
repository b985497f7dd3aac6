// Peer: OpenCV's SLIC superpixels (ximgproc) of the photo-like picture, from the full-size
// picture: area reduction to a 1280-pixel side, conversion to L*a*b*, 6 iterations at region
// size 7 and ruler 12, then the connectivity pass.
// Usage: peer_opencv_slic <width> <height> [--reps N] [--threads T]; prints seconds=<median> regions=<n>.

#include "peers/OpencvPeer.hpp"
#include "peers/PeerMain.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/ximgproc/slic.hpp>
#pragma GCC diagnostic pop

int main(int argc, char** argv) {
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_opencv_slic", width, height, options)) return 2;
    vintor::bench::keepFreedMemory();
    cv::setNumThreads(options.threads);
    const cv::Mat picture = vintor::bench::photoBGR(width, height);
    const double scale = std::max(1.0, double(std::max(width, height)) / 1280.0);
    const int w = int(std::nearbyint(double(width) / scale)), h = int(std::nearbyint(double(height) / scale));

    std::vector<double> times;
    int regions = 0;
    for (int rep = 0; rep < options.reps; ++rep) {
        cv::Mat labels;
        const double seconds = vintor::bench::timeMatCall(labels, w, h, [&] {
            cv::Mat small, lab;
            cv::resize(picture, small, cv::Size(w, h), 0, 0, cv::INTER_AREA);
            small.convertTo(small, CV_32F, 1.0 / 255.0);
            cv::cvtColor(small, lab, cv::COLOR_BGR2Lab);
            auto slic = cv::ximgproc::createSuperpixelSLIC(lab, cv::ximgproc::SLIC, 7, 12.0f);
            slic->iterate(6);
            slic->enforceLabelConnectivity();
            slic->getLabels(labels);
            regions = slic->getNumberOfSuperpixels();
        });
        if (seconds < 0) return 1;
        times.push_back(seconds);
    }
    vintor::bench::printMedian(times, "regions=" + std::to_string(regions));
    return 0;
}
