#pragma once

// Lining pictures up and blending them: corner features and their matches,
// projective moves found by seeded RANSAC, and masks that hide the seams of
// a panorama or pick the sharpest picture of a focus stack. Results are the
// same on any number of threads and in every run.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Pixels/Ops.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vintor::Align {

// Features and matching

struct Grey {
    // Row-major; NaN where the picture has no usable pixel.
    std::vector<float> g;
    int64_t w = 0;
    int64_t h = 0;
    // The plane's width over the source's.
    double scale = 1;
};

struct Feature {
    float x = 0;
    float y = 0;
    // Mean 0, standard deviation 1.
    std::array<float, 64> d{};
};

struct Match {
    int64_t a = 0;
    int64_t b = 0;
    bool operator==(const Match&) const = default;
};

Grey grey(const Bitmap32& picture, int64_t longestSide);
// NaN-aware separable box mean; holes keep their shape.
std::vector<float> blur(const std::vector<float>& plane, int64_t w, int64_t h, int64_t radius);
// Strongest first, spread over an 8 x 8 grid of cells.
std::vector<Feature> features(const std::vector<float>& plane, int64_t w, int64_t h, int64_t limit);
// Mutual best matches, in increasing order of a.
std::vector<Match> match(const std::vector<Feature>& a, const std::vector<Feature>& b);
// Tests only: whether match may measure with AVX2 where the processor has it (the pairs are the same).
void setMatchWideForTesting(bool wide);
// Tests only: whether blur may sum with AVX2 where the processor has it (the means are the same).
void setBlurWideForTesting(bool wide);

// Moves

// A row-major 3 x 3 projective matrix from a picture's own pixels into the reference's.
using Move = std::array<double, 9>;

enum class Projection { auto_ = 0, perspective = 1, collage = 2, reposition = 3 };
// None outside 0...3.
std::optional<Projection> projection(int64_t rawValue);

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

inline constexpr Move identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
Move translation(double tx, double ty);
// B first, then A.
Move mul(const Move& a, const Move& b);
// None when |det| < 1e-15.
std::optional<Move> invert(const Move& m);
Point apply(const Move& m, Point p);
// For the raster transform, every value over h8.
Matrix4x4 toMatrix(const Move& m);

struct Shift {
    int64_t x = 0;
    int64_t y = 0;
    bool operator==(const Shift&) const = default;
};
// The whole-pixel shift that a move of a width x height picture amounts to:
// none unless it carries every corner to within shiftTolerance of where the
// shift of its centre would. Fits of a purely shifted view come out a hair
// off; drawn through, they would gain a fringe of part-covered pixels.
inline constexpr double shiftTolerance = 0.5;
std::optional<Shift> wholeShift(const Move& m, double width, double height);
std::optional<Move> fit(Projection projection, const std::vector<Point>& from, const std::vector<Point>& to);
// Gauss-Jordan with partial pivoting on n rows of n + 1; none when singular.
std::optional<std::vector<double>> solveLinear(std::vector<std::vector<double>> augmented, int64_t n);

struct Ransac {
    std::optional<Move> model;
    int64_t inliers = 0;
};
Ransac ransac(Projection projection, const std::vector<Point>& from, const std::vector<Point>& to, double distance,
              double width, double height, int64_t seed);
bool implausible(const Move& m, double width, double height);
// How far the moved picture spreads, in picture sizes; infinite when a corner is.
double spread(const Move& m, double width, double height);

struct Solved {
    // One per picture; none for a picture that could not be placed.
    std::vector<std::optional<Move>> moves;
    int64_t reference = 0;
};
// Throws CancelledError.
Solved solve(const std::vector<std::shared_ptr<const Bitmap32>>& pictures, Projection projection,
             const CancelToken& cancel, const std::function<void(double)>& progress = {});

// Blending

struct Item {
    std::shared_ptr<const Bitmap32> pic;
    int64_t x = 0;
    int64_t y = 0;
};

struct Blended {
    // One per picture, of the picture's own size, row-major 0...255.
    std::vector<std::vector<uint8_t>> masks;
    // Red, green and blue factors per picture, 0.5...2.
    std::vector<std::array<double, 3>> gains;
};

// Throws CancelledError.
Blended blend(const std::vector<Item>& items, int64_t width, int64_t height, bool stack, bool seamless,
              const CancelToken& cancel);
// Chamfer distance (3 straight, 4 diagonal) of covered positions to the nearest uncovered one.
std::vector<float> distance(const std::vector<uint8_t>& coverage, int64_t w, int64_t h);

} // namespace vintor::Align
