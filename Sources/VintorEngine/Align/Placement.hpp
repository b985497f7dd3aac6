#pragma once

// The stages of solving a stack after its features are matched: fitting one
// pair, the table of links between pictures, the reference and the placement
// from it. Kept apart so that each can be checked with points of its own.

#include "VintorEngine/Align/Align.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vintor::Align {

// Fewer inliers than this leave a pair of pictures unlinked.
inline constexpr int64_t leastInliers = 12;
// A placed picture may spread over at most this many of its own sizes.
inline constexpr double widestSpread = 6;

// The links of n pictures: the move at i * n + j carries picture j into picture i,
// its weight the inlier count (0: no link). Weights stay symmetric.
struct Links {
    explicit Links(int64_t n);
    int64_t n = 0;
    std::vector<std::optional<Move>> moves;
    std::vector<int64_t> weights;

    int64_t weight(int64_t i, int64_t j) const { return weights[size_t(i * n + j)]; }
    // Links i and j by a move of j into i and its inverse; false, leaving them
    // unlinked, when the move has no inverse.
    bool link(int64_t i, int64_t j, const Move& m, int64_t inliers);
    void unlink(int64_t i, int64_t j);
};

// The width and height of a picture being placed.
struct Extent {
    double w = 0;
    double h = 0;
};

// What the pairs need of one picture: its features, found on a plane `scale`
// times the picture's size, and the picture's own size. The picture and its
// plane serve the pairs whose features do not match; without them such a
// pair stays unlinked.
struct Found {
    std::vector<Feature> features;
    double scale = 1;
    Extent extent;
    std::shared_ptr<const Bitmap32> picture;
    Grey plane;
};

// The weight of a pair linked by its correlation rather than its features:
// the weakest that links, so matched features are preferred.
inline constexpr int64_t correlationWeight = leastInliers;
// The least share of the smaller picture that a shift found by correlation overlaps.
inline constexpr double leastOverlap = 0.15;

// The whole-pixel shift that carries picture `moved` into `into` where their
// own correlation peaks: none unless the peak stands clearly above every other
// shift and the overlap it gives agrees pixel for pixel.
std::optional<Shift> correlatedShift(const Found& into, const Found& moved);

// Fits the points of one picture (from) onto another's (to): the model with its
// inliers when they are enough to link, else none. auto_ tries perspective, then collage.
std::optional<Ransac> pairFit(Projection requested, const std::vector<Point>& from, const std::vector<Point>& to,
                              double distance, Extent fromPicture, int64_t seed);

// The best-connected picture: the largest sum of weights, the lowest index among equals.
int64_t reference(const Links& links);

// Moves of every picture into the reference, reached link by link, strongest link
// first. None when an auto_ placement is refused: the stack must be solved again as collage.
std::optional<std::vector<std::optional<Move>>> place(Links links, int64_t reference,
                                                      const std::vector<Extent>& pictures, Projection requested);

// solve once every picture's features are found. Throws CancelledError.
Solved solveFound(const std::vector<Found>& pictures, Projection projection, const CancelToken& cancel,
                  const std::function<void(double)>& progress = {});

} // namespace vintor::Align
