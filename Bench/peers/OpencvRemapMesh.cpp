// Peer: OpenCV remap doing the mesh warp benchmark's bulge on the photo-like
// picture, bilinear with the edge repeated, four byte channels. Its float maps
// hold, for every output pixel, the source point of the same piecewise-affine
// mapping the mesh warp draws (two triangles a grid cell, split from top-left to
// bottom-right, later triangles over earlier ones), made outside the timing, so
// only the warp itself is timed.
// Usage: peer_opencv_remap_mesh <width> <height> <cells> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "WarpMeshBenchMapping.hpp"
#include "peers/PeerMain.hpp"

#include "peers/OpencvPeer.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One triangle's source points written into the maps at every pixel centre inside it.
void fillTriangle(cv::Mat& mapX, cv::Mat& mapY, const double x[3], const double y[3], const double u[3],
                  const double v[3]) {
    const double d = (y[1] - y[2]) * (x[0] - x[2]) + (x[2] - x[1]) * (y[0] - y[2]);
    if (std::fabs(d) < 1e-9) return;
    const int c0 = std::max(0, int(std::floor(std::min({x[0], x[1], x[2]}))));
    const int c1 = std::min(mapX.cols - 1, int(std::ceil(std::max({x[0], x[1], x[2]}))));
    const int r0 = std::max(0, int(std::floor(std::min({y[0], y[1], y[2]}))));
    const int r1 = std::min(mapX.rows - 1, int(std::ceil(std::max({y[0], y[1], y[2]}))));
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const double xc = c + 0.5, yc = r + 0.5;
            const double l0 = ((y[1] - y[2]) * (xc - x[2]) + (x[2] - x[1]) * (yc - y[2])) / d;
            const double l1 = ((y[2] - y[0]) * (xc - x[2]) + (x[0] - x[2]) * (yc - y[2])) / d;
            const double l2 = 1 - l0 - l1;
            if (l0 < -1e-7 || l1 < -1e-7 || l2 < -1e-7) continue;
            // OpenCV puts pixel centres on whole numbers.
            mapX.at<float>(r, c) = float(l0 * u[0] + l1 * u[1] + l2 * u[2] - 0.5);
            mapY.at<float>(r, c) = float(l0 * v[0] + l1 * v[1] + l2 * v[2] - 0.5);
        }
}

} // namespace

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, cells = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_opencv_remap_mesh", "cells", width, height, cells, options) ||
        cells < 1)
        return 2;
    vintor::bench::keepFreedMemory();
    cv::setNumThreads(options.threads);
    std::vector<uint32_t> photo = vintor::bench::photoPicture(width, height, 1);
    const cv::Mat picture(int(height), int(width), CV_8UC4, photo.data());

    // The grid nodes, then the triangles in the order the mesh warp gives them priority.
    const int64_t n = cells, side = n + 1;
    std::vector<double> X(size_t(side * side)), Y(size_t(side * side));
    for (int64_t j = 0; j <= n; ++j)
        for (int64_t i = 0; i <= n; ++i) {
            const auto [x, y] = vintor::bench::meshBulge(double(i) / double(n), double(j) / double(n), double(width),
                                                         double(height));
            X[size_t(j * side + i)] = x, Y[size_t(j * side + i)] = y;
        }
    struct Tri {
        double x[3], y[3], u[3], v[3], top;
    };
    std::vector<Tri> tris;
    auto add = [&](int64_t a, int64_t b, int64_t c, double ua, double va, double ub, double vb, double uc, double vc) {
        Tri t{{X[size_t(a)], X[size_t(b)], X[size_t(c)]}, {Y[size_t(a)], Y[size_t(b)], Y[size_t(c)]},
              {ua, ub, uc}, {va, vb, vc}, 0};
        t.top = std::min({t.y[0], t.y[1], t.y[2]});
        tris.push_back(t);
    };
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < n; ++i) {
            const double u0 = double(i) / double(n) * double(width), u1 = double(i + 1) / double(n) * double(width);
            const double v0 = double(j) / double(n) * double(height), v1 = double(j + 1) / double(n) * double(height);
            const int64_t tl = j * side + i, tr = tl + 1, bl = tl + side, br = bl + 1;
            add(tl, tr, br, u0, v0, u1, v0, u1, v1);
            add(tl, br, bl, u0, v0, u1, v1, u0, v1);
        }
    std::stable_sort(tris.begin(), tris.end(), [](const Tri& a, const Tri& b) { return a.top < b.top; });
    // The bulge keeps the picture's edges, so its triangles cover every output pixel.
    cv::Mat mapX(int(height), int(width), CV_32F, cv::Scalar(0)), mapY(int(height), int(width), CV_32F, cv::Scalar(0));
    for (const Tri& t : tris) fillTriangle(mapX, mapY, t.x, t.y, t.u, t.v);

    cv::Mat result(int(height), int(width), CV_8UC4);
    auto run = [&] { cv::remap(picture, result, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE); };
    run();
    return vintor::bench::timeReps(options.reps, [&]() -> double {
        return vintor::bench::timeMatCall(result, width, height, run);
    });
}
