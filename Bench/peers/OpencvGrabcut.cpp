// Peer: OpenCV's grabCut on the graph-cut benchmark's working image (512 x 341), started
// from the same box (GC_INIT_WITH_RECT), 5 iterations. Our cut of the same image with the
// box prior is made outside the timing; iou is the overlap of the two foregrounds.
// Usage: peer_opencv_grabcut [--reps N] [--threads T]; prints seconds=<median> iou=<overlap>.
//
// OpenCV hard-wires everything outside the rectangle as background, and ours only leans
// that way, so ours may take or leave cells near the box that OpenCV cannot.

#include "SegmentPictures.hpp"
#include "VintorEngine/Segment/GraphCut.hpp"
#include "peers/OpencvPeer.hpp"
#include "peers/PeerMain.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace vintor;
    bench::PeerOptions options;
    if (!bench::parsePeerOptions(argc, argv, 1, options)) {
        std::fputs("usage: peer_opencv_grabcut [--reps N] [--threads T]\n", stderr);
        return 2;
    }
    bench::keepFreedMemory();
    cv::setNumThreads(options.threads);
    const auto small = bench::grabcutSmall();
    const RectI box = bench::grabcutBox(*small);
    const int w = int(small->w), h = int(small->h);
    cv::Mat picture(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Segment::Vec4& c = (*small->rgb)[int64_t(y) * w + x];
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(std::nearbyint(c[2] * 255.0f)),
                                                    uchar(std::nearbyint(c[1] * 255.0f)),
                                                    uchar(std::nearbyint(c[0] * 255.0f)));
        }
    const cv::Rect rect(int(box.x), int(box.y), int(box.w), int(box.h));

    std::vector<double> times;
    cv::Mat mask;
    for (int rep = 0; rep < options.reps + 1; ++rep) {
        cv::Mat background, foreground;
        const auto start = std::chrono::steady_clock::now();
        cv::grabCut(picture, mask, rect, background, foreground, 5, cv::GC_INIT_WITH_RECT);
        const auto stop = std::chrono::steady_clock::now();
        // The first run only warms the heap, as on our side.
        if (rep > 0) times.push_back(std::chrono::duration<double>(stop - start).count());
    }

    SharedBuffer<float> prior(small->w * small->h, 0.02f);
    for (int64_t y = box.y; y < box.bottom(); ++y)
        for (int64_t x = box.x; x < box.right(); ++x) prior[y * small->w + x] = 0.7f;
    CancelToken cancel;
    const auto ours = Segment::grabCut(*small, prior, cancel, nullptr);
    int64_t both = 0, either = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uchar m = mask.at<uchar>(y, x);
            const bool theirs = m == cv::GC_FGD || m == cv::GC_PR_FGD;
            const bool mine = ours && (*ours)[int64_t(y) * w + x];
            both += theirs && mine ? 1 : 0;
            either += theirs || mine ? 1 : 0;
        }
    char iou[32];
    const auto [end, ec] = std::to_chars(iou, iou + sizeof iou, either > 0 ? double(both) / double(either) : 0.0);
    bench::printMedian(times, "iou=" + std::string(iou, end));
    return 0;
}
