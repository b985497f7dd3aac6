// Peer: lining up the ten 6000 x 4000 layers of the Auto-Align benchmark with
// OpenCV: each layer cut to a 900-pixel plane (area averaging, grey) for ORB's
// 900 features, cross-checked Hamming matches and findHomography (RANSAC, 3
// pixels of the plane) for every pair, the best-connected layer as reference,
// and every other layer drawn through its homography onto the reference with
// warpPerspective (bicubic) into the bounds it reaches.
// Usage: peer_opencv_orb_align [--reps N] [--threads T]; prints seconds=<median>
// moved=<layers moved> err=<mean distance of their corners from the truth>.

#include "AlignScene.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#pragma GCC diagnostic pop

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vintor::bench;

constexpr int planeSide = 900, planeFeatures = 900;

struct Aligned {
    int64_t reference = 0;
    // Each layer's homography into the reference; empty where it has none.
    std::vector<cv::Mat> moves;
    std::vector<cv::Mat> drawn;
};

Aligned align(const std::vector<cv::Mat>& layers) {
    const int n = int(layers.size());
    std::vector<std::vector<cv::KeyPoint>> points(static_cast<size_t>(n));
    std::vector<cv::Mat> descriptors(static_cast<size_t>(n));
    std::vector<double> scales(static_cast<size_t>(n));
    cv::parallel_for_(cv::Range(0, n), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            const cv::Mat& layer = layers[size_t(i)];
            const double s = double(planeSide) / std::max(layer.cols, layer.rows);
            cv::Mat small, grey;
            cv::resize(layer, small, cv::Size(int(std::lround(layer.cols * s)), int(std::lround(layer.rows * s))), 0, 0,
                       cv::INTER_AREA);
            cv::cvtColor(small, grey, cv::COLOR_BGRA2GRAY);
            cv::ORB::create(planeFeatures)->detectAndCompute(grey, cv::noArray(), points[size_t(i)], descriptors[size_t(i)]);
            scales[size_t(i)] = s;
        }
    });
    // The move of j into i at i * n + j, and its inliers.
    std::vector<cv::Mat> pairMoves(size_t(n * n));
    std::vector<int> inliers(size_t(n * n), 0);
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) pairs.emplace_back(i, j);
    cv::parallel_for_(cv::Range(0, int(pairs.size())), [&](const cv::Range& range) {
        for (int k = range.start; k < range.end; ++k) {
            const auto [i, j] = pairs[size_t(k)];
            std::vector<cv::DMatch> matches;
            cv::BFMatcher(cv::NORM_HAMMING, true).match(descriptors[size_t(j)], descriptors[size_t(i)], matches);
            if (matches.size() < 12) continue;
            std::vector<cv::Point2f> from, to;
            for (const cv::DMatch& m : matches) {
                from.push_back(points[size_t(j)][size_t(m.queryIdx)].pt / scales[size_t(j)]);
                to.push_back(points[size_t(i)][size_t(m.trainIdx)].pt / scales[size_t(i)]);
            }
            cv::Mat in;
            const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 3 / std::min(scales[size_t(i)], scales[size_t(j)]), in);
            const int count = cv::countNonZero(in);
            if (h.empty() || count < 12) continue;
            pairMoves[size_t(i * n + j)] = h;
            pairMoves[size_t(j * n + i)] = h.inv();
            inliers[size_t(i * n + j)] = inliers[size_t(j * n + i)] = count;
        }
    });
    Aligned out;
    int bestSum = -1;
    for (int i = 0; i < n; ++i) {
        int sum = 0;
        for (int j = 0; j < n; ++j) sum += inliers[size_t(i * n + j)];
        if (sum > bestSum) bestSum = sum, out.reference = i;
    }
    out.moves.resize(size_t(n));
    out.drawn.resize(size_t(n));
    for (int j = 0; j < n; ++j) {
        const cv::Mat& h = pairMoves[size_t(out.reference * n + j)];
        if (j == out.reference || h.empty()) continue;
        const cv::Mat& layer = layers[size_t(j)];
        std::vector<cv::Point2f> corners = {{0, 0}, {float(layer.cols), 0}, {float(layer.cols), float(layer.rows)},
                                            {0, float(layer.rows)}};
        cv::perspectiveTransform(corners, corners, h);
        const cv::Rect bounds = cv::boundingRect(corners);
        const cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, -bounds.x, 0, 1, -bounds.y, 0, 0, 1);
        cv::warpPerspective(layer, out.drawn[size_t(j)], shift * h, bounds.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT,
                            cv::Scalar::all(0));
        out.moves[size_t(j)] = h;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    PeerOptions options;
    if (!parsePeerOptions(argc, argv, 1, options)) {
        std::fputs("usage: peer_opencv_orb_align [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    keepFreedMemory();
    cv::setNumThreads(options.threads);
    const std::vector<Shot> shots = stackShots();
    // The layers top first, as the command hands them over: layer k holds shot n - 1 - k.
    std::vector<std::vector<uint32_t>> pixels;
    std::vector<cv::Mat> layers;
    for (size_t k = 0; k < shots.size(); ++k) {
        const Shot& shot = shots[shots.size() - 1 - k];
        pixels.push_back(shotPixels(shot));
        layers.emplace_back(int(shot.h), int(shot.w), CV_8UC4, pixels.back().data());
    }
    Aligned result;
    std::vector<double> times;
    for (int i = 0; i < options.reps + 1; ++i) {
        const auto start = std::chrono::steady_clock::now();
        result = align(layers);
        const auto stop = std::chrono::steady_clock::now();
        if (i > 0) times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    int64_t moved = 0;
    for (const cv::Mat& move : result.moves) moved += move.empty() ? 0 : 1;
    const double err = stackCornerError(shots, size_t(result.reference), [&](size_t k, double u, double v) {
        std::optional<ScenePoint> at;
        if (!result.moves[k].empty()) {
            std::vector<cv::Point2d> p = {{u, v}};
            cv::perspectiveTransform(p, p, result.moves[k]);
            at = ScenePoint{p[0].x, p[0].y};
        }
        return at;
    });
    printMedian(times, "moved=" + std::to_string(moved) +
                           " err=" + std::to_string(err));
    return 0;
}
