// Peer: OpenCV's Stitcher in panorama mode with a plane warper, from reading the
// five PNG shots of the Photomerge benchmark to its panorama. The files are
// written by our PNG writer, as the benchmark's are, outside the timing.
// Usage: peer_opencv_stitcher <setting> [--reps N] [--threads T]; the setting is
// "defaults" (the mode's own choices) or tweaks joined by "+": "reproj" or
// "noadjust" (the bundle adjuster: reprojection error, or none), "nowave" (no
// wave correction), "voronoi" (Voronoi seams), "gain" or "channels" (one gain a
// picture, or one a channel), "feather" (the feather blender).
// Prints seconds=<median> err=<mean difference per channel in the overlaps>
// width=<panorama's> height=<panorama's>.

#include "AlignScene.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/stitching.hpp>
#pragma GCC diagnostic pop

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace vintor;
namespace fs = std::filesystem;

// A first guess at where the panorama lies in the scene: SIFT matches between
// the panorama and the scene, both an eighth of their size.
std::optional<bench::Homography> roughFrame(const cv::Mat& pano, const cv::Mat& mask,
                                           const std::vector<bench::Shot>& shots) {
    constexpr double eighth = 0.125;
    double left = 1e18, top = 1e18, right = -1e18, bottom = -1e18;
    for (const bench::Shot& s : shots)
        for (const auto& [u, v] : {std::pair{0.0, 0.0}, {double(s.w), 0.0}, {double(s.w), double(s.h)}, {0.0, double(s.h)}}) {
            const bench::ScenePoint p = bench::shotToScene(s, u, v);
            left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
    const int sw = int((right - left) * eighth), sh = int((bottom - top) * eighth);
    cv::Mat scene(sh, sw, CV_8UC1);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            // The mean of a few points of the cell: a scene seen small.
            double sum = 0;
            for (const double dy : {0.25, 0.75})
                for (const double dx : {0.25, 0.75})
                    sum += bench::luma(bench::sceneAt(left + (x + dx) / eighth, top + (y + dy) / eighth));
            scene.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(sum / 4);
        }
    cv::Mat small, grey, smallMask;
    cv::resize(pano, small, cv::Size(), eighth, eighth, cv::INTER_AREA);
    cv::resize(mask, smallMask, small.size(), 0, 0, cv::INTER_NEAREST);
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
    const cv::Ptr<cv::SIFT> sift = cv::SIFT::create(4000);
    std::vector<cv::KeyPoint> kp1, kp2;
    cv::Mat d1, d2;
    sift->detectAndCompute(grey, smallMask, kp1, d1);
    sift->detectAndCompute(scene, cv::noArray(), kp2, d2);
    std::vector<std::vector<cv::DMatch>> knn;
    cv::BFMatcher(cv::NORM_L2).knnMatch(d1, d2, knn, 2);
    std::vector<cv::Point2f> from, to;
    for (const auto& m : knn)
        if (m.size() == 2 && m[0].distance < 0.75f * m[1].distance)
            from.push_back(kp1[size_t(m[0].queryIdx)].pt), to.push_back(kp2[size_t(m[0].trainIdx)].pt);
    if (from.size() < 8) return std::nullopt;
    const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 2.0);
    if (h.empty()) return std::nullopt;
    // Full-size panorama pixels to the small panorama, through h, then to the scene.
    const cv::Mat down = (cv::Mat_<double>(3, 3) << eighth, 0, 0, 0, eighth, 0, 0, 0, 1);
    const cv::Mat up = (cv::Mat_<double>(3, 3) << 1 / eighth, 0, left, 0, 1 / eighth, top, 0, 0, 1);
    const cv::Mat whole = up * h * down;
    bench::Homography out{};
    for (int k = 0; k < 9; ++k) out[size_t(k)] = whole.at<double>(k / 3, k % 3) / whole.at<double>(2, 2);
    return out;
}

// The setting: "defaults", or tweaks joined by "+".
cv::Ptr<cv::Stitcher> stitcher(const std::string& setting) {
    cv::Ptr<cv::Stitcher> s = cv::Stitcher::create(cv::Stitcher::PANORAMA);
    s->setWarper(cv::makePtr<cv::PlaneWarper>());
    std::vector<std::string> tweaks;
    for (size_t at = 0; at <= setting.size();) {
        const size_t end = std::min(setting.find('+', at), setting.size());
        tweaks.push_back(setting.substr(at, end - at));
        at = end + 1;
    }
    auto has = [&](const char* tweak) { return std::find(tweaks.begin(), tweaks.end(), tweak) != tweaks.end(); };
    if (has("reproj")) s->setBundleAdjuster(cv::makePtr<cv::detail::BundleAdjusterReproj>());
    if (has("noadjust")) s->setBundleAdjuster(cv::makePtr<cv::detail::NoBundleAdjuster>());
    if (has("nowave")) s->setWaveCorrection(false);
    if (has("voronoi")) s->setSeamFinder(cv::makePtr<cv::detail::VoronoiSeamFinder>());
    if (has("channels")) s->setExposureCompensator(cv::makePtr<cv::detail::ChannelsCompensator>());
    if (has("gain")) s->setExposureCompensator(cv::makePtr<cv::detail::GainCompensator>());
    if (has("feather")) s->setBlender(cv::makePtr<cv::detail::FeatherBlender>());
    return s;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vintor::bench;
    PeerOptions options;
    if (argc < 2 || !parsePeerOptions(argc, argv, 2, options)) {
        std::fputs("usage: peer_opencv_stitcher <setting> [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    const std::string setting = argv[1];
    keepFreedMemory();
    cv::setNumThreads(options.threads);
    const fs::path folder = fs::temp_directory_path() / ("vintor-peer-stitcher-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::vector<Shot> shots = panoramaShots();
    std::vector<std::string> files;
    for (size_t i = 0; i < shots.size(); ++i) {
        const vintor::Bitmap32 shot(shots[i].w, shots[i].h, shotPixels(shots[i]));
        files.push_back((folder / ("shot" + std::to_string(i + 1) + ".png")).string());
        vintor::ImageFiles::save(shot, files.back(), vintor::ImageFiles::pngType, 72, 100, 0xFFFFFFFFu, nullptr);
    }
    cv::Mat pano;
    cv::Mat mask;
    std::vector<double> times;
    int failed = 0;
    for (int i = 0; i < options.reps + 1 && !failed; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<cv::Mat> images;
        for (const std::string& file : files) images.push_back(cv::imread(file, cv::IMREAD_COLOR));
        const cv::Ptr<cv::Stitcher> s = stitcher(setting);
        const cv::Stitcher::Status status = s->stitch(images, pano);
        const auto stop = std::chrono::steady_clock::now();
        if (status != cv::Stitcher::OK) {
            std::fprintf(stderr, "the stitcher failed (status %d)\n", int(status));
            failed = 1;
            break;
        }
        s->resultMask().copyTo(mask);
        if (i > 0) times.push_back(std::chrono::duration<double>(stop - start).count());
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (failed) return 1;
    const auto rough = roughFrame(pano, mask, shots);
    double err = -1;
    if (rough) {
        const PanoramaPixel pixel = [&](int64_t x, int64_t y, Rgb& c) {
            if (x < 0 || y < 0 || x >= pano.cols || y >= pano.rows || !mask.at<uint8_t>(int(y), int(x))) return false;
            const cv::Vec3b p = pano.at<cv::Vec3b>(int(y), int(x));
            c = {double(p[2]), double(p[1]), double(p[0])};
            return true;
        };
        const Homography laid = layOntoScene(*rough, pano.cols, pano.rows, pixel);
        err = overlapError(laid, pano.cols, pano.rows, shots, pixel);
    } else {
        std::fputs("the panorama could not be laid onto the scene\n", stderr);
    }
    printMedian(times, "err=" + std::to_string(err) + " width=" + std::to_string(pano.cols) +
                           " height=" + std::to_string(pano.rows));
    return 0;
}
