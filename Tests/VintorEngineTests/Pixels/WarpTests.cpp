/*
 * Checks that a four-point projective mapping is solved correctly. Each test passes two lists of
 * corners, paired by index, to the solver, confirms whether a matrix came back, then inspects its
 * terms or pushes points through it. Besides the corners that define the mapping, the tests use
 * independent points, chiefly the crossing of the diagonals, which only a true perspective mapping
 * places correctly. Others cover surplus pairs, inputs that must yield no matrix, and a singular
 * mapping that still yields one.
 */
#include "VintorEngine/Pixels/Warp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vintor;

namespace {

using Quad = std::vector<Warp::Point>;

// Corners run around the perimeter, so indices 0-2 and 1-3 are the diagonals.
const Quad unitQuad = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

void expectMaps(const Matrix4x4& m, Warp::Point from, Warp::Point to, double tolerance) {
    const auto [x, y] = m.map(from.first, from.second);
    EXPECT_NEAR(x, to.first, tolerance) << "from (" << from.first << ", " << from.second << ")";
    EXPECT_NEAR(y, to.second, tolerance) << "from (" << from.first << ", " << from.second << ")";
}

// Where the diagonals p0-p2 and p1-p3 of a quad cross.
Warp::Point diagonalCrossing(const Quad& q) {
    const double dx1 = q[2].first - q[0].first, dy1 = q[2].second - q[0].second;
    const double dx2 = q[3].first - q[1].first, dy2 = q[3].second - q[1].second;
    // Solves p0 + t * d1 for the point on the line p1-p3, as a ratio of cross products. For
    // (20,0), (80,0), (100,100), (0,100): t = 6000 / 16000 = 0.375, giving (50, 37.5). Parallel
    // diagonals would make the divisor zero, so the quads passed in need diagonals that cross.
    const double t = ((q[1].first - q[0].first) * dy2 - (q[1].second - q[0].second) * dx2) / (dx1 * dy2 - dy1 * dx2);
    return {q[0].first + t * dx1, q[0].second + t * dy1};
}

TEST(WarpHomography, UnitSquareOntoItselfIsTheIdentity) {
    const auto m = Warp::homography(unitQuad, unitQuad);
    // A fatal assertion leaves the test here, so an empty result is not dereferenced below.
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, Matrix4x4::identity());
}

TEST(WarpHomography, TranslationHasOnlyTheOffsetTerms) {
    const Quad from = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Quad to;
    for (auto [x, y] : from) to.push_back({x + 5, y - 3});
    const auto m = Warp::homography(from, to);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->m41, 5, 1e-12);
    EXPECT_NEAR(m->m42, -3, 1e-12);
    EXPECT_NEAR(m->m11, 1, 1e-12);
    EXPECT_NEAR(m->m22, 1, 1e-12);
    EXPECT_NEAR(m->m21, 0, 1e-12);
    EXPECT_NEAR(m->m12, 0, 1e-12);
    // m14 and m24 make the perspective divisor vary with x and y; a translation needs a constant
    // divisor.
    EXPECT_NEAR(m->m14, 0, 1e-12);
    EXPECT_NEAR(m->m24, 0, 1e-12);
    expectMaps(*m, {3.5, 7.25}, {8.5, 4.25}, 1e-12);
}

TEST(WarpHomography, QuadsMapCornerToCornerAndCentreToTheDiagonalCrossing) {
    struct Case { Quad from, to; };
    const Case cases[] = {
        // A square onto a trapezoid.
        {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{20, 0}, {80, 0}, {100, 100}, {0, 100}}},
        {unitQuad, {{10, 10}, {110, 20}, {120, 130}, {5, 100}}},
        // Neither side a square.
        {{{3, 4}, {57, -2}, {61, 49}, {-5, 40}}, {{-100, 7}, {250, 30}, {300, 410}, {-80, 380}}},
    };
    for (const Case& c : cases) {
        const auto m = Warp::homography(c.from, c.to);
        ASSERT_TRUE(m);
        // A homography is fixed only up to scale, so m44 = 1 picks one representative. The z terms
        // are compared exactly too.
        EXPECT_EQ(m->m33, 1);
        EXPECT_EQ(m->m44, 1);
        EXPECT_EQ(m->m13, 0);
        EXPECT_EQ(m->m31, 0);
        EXPECT_EQ(m->m43, 0);
        for (size_t k = 0; k < 4; ++k) expectMaps(*m, c.from[k], c.to[k], 1e-9);
        // A projective map keeps incidence: the crossing of the diagonals goes to the crossing of the diagonals.
        expectMaps(*m, diagonalCrossing(c.from), diagonalCrossing(c.to), 1e-9);
    }
}

// Averaging the target corners, as a bilinear mapping does at the centre, would give (50, 50), so
// this tells the two kinds of mapping apart.
TEST(WarpHomography, TrapezoidCentreIsFoundByPerspective) {
    // The square's centre does not go to the trapezoid's centroid but to where its diagonals cross.
    const auto m = Warp::homography({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{20, 0}, {80, 0}, {100, 100}, {0, 100}});
    ASSERT_TRUE(m);
    // Diagonals (20,0)-(100,100) and (80,0)-(0,100) cross at (50, 37.5).
    expectMaps(*m, {50, 50}, {50, 37.5}, 1e-9);
}

TEST(WarpHomography, OriginOntoAPointGivesThatTranslation) {
    const auto m = Warp::homography(unitQuad, {{10, 10}, {110, 20}, {120, 130}, {5, 100}});
    ASSERT_TRUE(m);
    // The origin cancels every term but the offsets, and with m44 = 1 these equal the first target
    // corner.
    EXPECT_NEAR(m->m41, 10, 1e-12);
    EXPECT_NEAR(m->m42, 10, 1e-12);
}

TEST(WarpHomography, OnlyTheFirstFourPairsCount) {
    const Quad from = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const Quad to = {{20, 0}, {80, 0}, {100, 100}, {0, 100}};
    Quad moreFrom = from, moreTo = to;
    // The true mapping sends (50, 50) to (50, 37.5), so this pair contradicts the first four and
    // would skew a fit over all pairs.
    moreFrom.push_back({50, 50});
    moreTo.push_back({-999, 1234});
    moreFrom.push_back({0, 0});
    moreTo.push_back({0, 0});
    const auto four = Warp::homography(from, to);
    const auto more = Warp::homography(moreFrom, moreTo);
    ASSERT_TRUE(four);
    ASSERT_TRUE(more);
    EXPECT_EQ(*four, *more);
}

TEST(WarpHomography, DegenerateInputGivesNone) {
    // NaN compares false with every number, so a plain "determinant too small" test would not
    // catch it.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const Quad square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    struct Case { const char* what; Quad from, to; };
    const Case cases[] = {
        {"three from-points on a line", {{0, 0}, {50, 50}, {100, 100}, {0, 100}}, square},
        {"all to-points on a line", square, {{0, 0}, {50, 50}, {100, 100}, {150, 150}}},
        {"two from-points equal", {{0, 0}, {0, 0}, {100, 100}, {0, 100}}, square},
        {"all to-points equal", square, {{7, 7}, {7, 7}, {7, 7}, {7, 7}}},
        {"three from-points", {{0, 0}, {100, 0}, {100, 100}}, square},
        {"three to-points", square, {{0, 0}, {100, 0}, {100, 100}}},
        {"nothing", {}, {}},
        {"NaN in from", {{0, 0}, {100, nan}, {100, 100}, {0, 100}}, square},
        {"NaN in to", square, {{0, 0}, {100, 0}, {nan, 100}, {0, 100}}},
        {"infinity in from", {{0, 0}, {inf, 0}, {100, 100}, {0, 100}}, square},
        {"infinity in to", square, {{0, 0}, {100, 0}, {100, -inf}, {0, 100}}},
    };
    for (const Case& c : cases) EXPECT_FALSE(Warp::homography(c.from, c.to)) << c.what;
}

TEST(WarpHomography, ThreeCollinearTargetsStillGiveAMatrix) {
    // The mapping is singular (it folds the plane onto a line and sends the fourth
    // corner to 0/0) but the linear system is not.
    const Quad to = {{0, 0}, {1, 0}, {2, 0}, {0, 1}};
    const auto m = Warp::homography(unitQuad, to);
    ASSERT_TRUE(m);
    // Solving by hand gives x' = 2x / (x - y + 1) and y' = 0. Corner (1, 1) lands on (2, 0), but
    // at (0, 1) the divisor is 0, so the loop stops before the fourth corner.
    for (size_t k = 0; k < 3; ++k) expectMaps(*m, unitQuad[k], to[k], 1e-12);
}

TEST(WarpHomography, ThereAndBackIsTheIdentityMapping) {
    const Quad a = {{3, 4}, {57, -2}, {61, 49}, {-5, 40}};
    const Quad b = {{-100, 7}, {250, 30}, {300, 410}, {-80, 380}};
    const auto ab = Warp::homography(a, b);
    const auto ba = Warp::homography(b, a);
    ASSERT_TRUE(ab);
    ASSERT_TRUE(ba);
    // Compares mapped points, since the product of the two matrices need only be a multiple of the
    // identity. (0, 0) and (-7.5, 12.25) lie outside quad a, so the round trip must hold there
    // too.
    for (auto [x, y] : Quad{{0, 0}, {20, 30}, {-7.5, 12.25}, {44, 1}}) {
        const auto [u, v] = ab->map(x, y);
        expectMaps(*ba, {u, v}, {x, y}, 1e-9);
    }
}

} // namespace
