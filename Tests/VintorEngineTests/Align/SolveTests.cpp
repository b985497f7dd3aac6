// Solving a stack: the 3 x 3 toolkit, the four fits, the linear solver, the
// seeded RANSAC, plausibility and spread, the links between pictures, the
// reference, the placement from it, and solve itself.

#include "VintorEngine/Align/Align.hpp"
#include "VintorEngine/Align/Placement.hpp"

#include "MoveSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace vintor {
// Apart from the other alignment tests that share a unity batch.
namespace alignSolveTests {
namespace {

using Align::Move;
using Align::Point;
using Align::Projection;
using testalign::cornerGap;
using testalign::similarity;

// Used as the expected spread of a move that sends a corner to infinity, and as an entry that
// invert and wholeShift have to refuse.
constexpr double infinity = std::numeric_limits<double>::infinity();

// A gentle perspective move of a picture about 400 x 300 pixels.
const Move bent{1.02, 0.03, 12, -0.02, 0.98, -7, 0.0001, -0.00005, 1};

// A move of each kind that fits, with its projection.
struct KnownMove {
    Projection projection;
    Move truth;
};
// Each truth has a shape its projection can reproduce exactly: the collage move has no perspective
// entries and the reposition shift is in whole pixels. A fractional shift would be rounded by the
// fit and fail the 1e-6 corner checks that use this table.
const KnownMove knownMoves[] = {
    {Projection::perspective, bent},
    {Projection::collage, similarity(-3, 0.95, 120, 15)},
    {Projection::reposition, Align::translation(-210, 33)},
};

// n points spread over a w x h picture, the same for the same seed.
std::vector<Point> scattered(size_t n, double w, double h, unsigned seed) {
    // The generator is local and seeded by the caller, so no test depends on the order in which
    // others run.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(0, w), y(0, h);
    std::vector<Point> points;
    // Braces fix the order of the draws, x before y. As function arguments the two calls could run
    // in either order and give other points on another compiler.
    for (size_t k = 0; k < n; ++k) points.push_back({x(random), y(random)});
    return points;
}

// Keeps the order of the points, so index k in the result is the partner of index k in the input,
// as fit and ransac expect.
std::vector<Point> mapped(const Move& m, const std::vector<Point>& points) {
    std::vector<Point> out;
    for (const Point& p : points) out.push_back(Align::apply(m, p));
    return out;
}

// The to-points of `inliers` pairs follow m exactly; the rest are thrown far off, each its own way.
std::vector<Point> withOutliers(const Move& m, const std::vector<Point>& from, size_t inliers, unsigned seed) {
    // The true pairs come first and the outliers fill the tail. Callers rely on that only for the
    // count. If inliers reaches the number of points, nothing is thrown off.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> off(60, 200);
    std::bernoulli_distribution negative(0.5);
    std::vector<Point> to = mapped(m, from);
    for (size_t k = inliers; k < to.size(); ++k) {
        // The sign is drawn before the distance, and each axis gets its own. An outlier therefore
        // lands 60 to 200 away on both axes, far beyond the distance of 3 that the tests hand to
        // ransac, so by its own true move it is never counted.
        to[k].x += negative(random) ? -off(random) : off(random);
        to[k].y += negative(random) ? -off(random) : off(random);
    }
    return to;
}

// Compares the raw entries, so two moves that differ only by a common factor count as different.
// Both sides must already be scaled alike, here with a last entry of 1.
void expectMoveNear(const Move& actual, const Move& expected, double tolerance) {
    for (size_t k = 0; k < 9; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "entry " << k;
}

} // namespace

// The 3 x 3 toolkit

TEST(AlignMoves, ProjectionFromItsStoredNumber) {
    EXPECT_EQ(Align::projection(0), Projection::auto_);
    EXPECT_EQ(Align::projection(1), Projection::perspective);
    EXPECT_EQ(Align::projection(2), Projection::collage);
    EXPECT_EQ(Align::projection(3), Projection::reposition);
    // A number outside 0 to 3 gives no projection; it does not fall back to auto.
    EXPECT_EQ(Align::projection(-1), std::nullopt);
    EXPECT_EQ(Align::projection(4), std::nullopt);
    EXPECT_EQ(Align::projection(7), std::nullopt);
}

TEST(AlignMoves, ProductAppliesTheRightHandMoveFirst) {
    const Move turn = similarity(90, 1, 0, 0), shift = Align::translation(10, 0);
    // Shift first, then turn: (1, 0) -> (11, 0) -> (0, 11).
    const Point p = Align::apply(Align::mul(turn, shift), {1, 0});
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 11, 1e-12);
    // The other order: the turn takes (1, 0) to (0, 1), then the shift takes that to (10, 1). The
    // two results differ, so swapped arguments to mul cannot pass unnoticed.
    const Point q = Align::apply(Align::mul(shift, turn), {1, 0});
    EXPECT_NEAR(q.x, 10, 1e-12);
    EXPECT_NEAR(q.y, 1, 1e-12);
    // The general case against applying one after the other.
    const Move a = bent, b = similarity(7, 1.3, -40, 25);
    // Here a is a perspective move, so the product has to carry the denominator along in its last
    // row. Two divisions on one side and one on the other must still agree.
    for (const Point& r : scattered(10, 400, 300, 3)) {
        const Point once = Align::apply(Align::mul(a, b), r);
        const Point twice = Align::apply(a, Align::apply(b, r));
        EXPECT_NEAR(once.x, twice.x, 1e-9);
        EXPECT_NEAR(once.y, twice.y, 1e-9);
    }
    // Compared exactly, because multiplying by the identity only multiplies by 1 and adds zeros,
    // which rounds nothing.
    EXPECT_EQ(Align::mul(Align::identity, bent), bent);
    EXPECT_EQ(Align::translation(3.5, -2), (Move{1, 0, 3.5, 0, 1, -2, 0, 0, 1}));
}

TEST(AlignMoves, ApplyDividesByTheProjectiveDenominator) {
    // With the point (2, 4) below, x is (2 * 2 + 1) / 2 = 2.5 and y is (3 * 4 + 2) / 2 = 7. All of
    // these are exact in binary, so plain equality is fine.
    const Move m{2, 0, 1, 0, 3, 2, 0.5, 0, 1};
    // q = 0.5 * 2 + 1 = 2.
    EXPECT_EQ(Align::apply(m, {2, 4}), (Point{2.5, 7}));
    EXPECT_EQ(Align::apply(Align::identity, {-3, 8}), (Point{-3, 8}));
}

TEST(AlignMoves, InverseUndoesTheMove) {
    for (const Move& m : {bent, similarity(-3, 0.9, 100, -20), Align::translation(330, 4)}) {
        const auto inverse = Align::invert(m);
        ASSERT_TRUE(inverse.has_value());
        // The product has to be the identity itself and not a multiple of it, so the inverse must
        // be scaled properly. A bare adjugate would fail here unless the determinant were 1.
        const Move both = Align::mul(*inverse, m);
        expectMoveNear(both, Align::identity, 1e-12);
    }
}

TEST(AlignMoves, InverseOfANearlySingularMoveIsNone) {
    struct Case {
        Move m;
        bool invertible;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first two cases bracket the smallest determinant accepted, between 1e-16 and 1e-14. In
    // the third the second row is twice the first. The last two hold entries that are not finite,
    // which must give none and not an inverse full of NaN.
    const Case cases[] = {
        {{1e-8, 0, 0, 0, 1e-8, 0, 0, 0, 1}, false}, // determinant 1e-16
        {{1e-7, 0, 0, 0, 1e-7, 0, 0, 0, 1}, true},  // determinant 1e-14
        {{1, 2, 3, 2, 4, 6, 0, 0, 1}, false},       // rows that depend on each other
        {{nan, 0, 0, 0, 1, 0, 0, 0, 1}, false},
        {{infinity, 0, 0, 0, 1, 0, 0, 0, 1}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Align::invert(c.m).has_value(), c.invertible) << c.m[0];
    const auto small = Align::invert(cases[1].m);
    ASSERT_TRUE(small.has_value());
    // 1 / 1e-7 is 1e7, so a tolerance of 1e-3 still asks for about ten correct digits.
    EXPECT_NEAR((*small)[0], 1e7, 1e-3);
}

TEST(AlignMoves, MatrixOfTheRasterTransformIsOverTheLastEntry) {
    // Halved, the entries are 1 to 8 and then 1. They land transposed: the move's first row 1, 2,
    // 3 becomes the first column m11, m21, m41, because the matrix multiplies row vectors.
    const Move m{2, 4, 6, 8, 10, 12, 14, 16, 2};
    const Matrix4x4 t = Align::toMatrix(m);
    Matrix4x4 expected;
    expected.m11 = 1, expected.m12 = 4, expected.m14 = 7;
    expected.m21 = 2, expected.m22 = 5, expected.m24 = 8;
    expected.m33 = 1;
    expected.m41 = 3, expected.m42 = 6, expected.m44 = 1;
    EXPECT_EQ(t, expected);
    // The matrix maps row vectors as the move maps points.
    const Matrix4x4 b = Align::toMatrix(bent);
    // bent has perspective entries, so this also checks that they reach the fourth column and that
    // map divides by the result.
    for (const Point& p : scattered(5, 400, 300, 9)) {
        const auto [x, y] = b.map(p.x, p.y);
        const Point q = Align::apply(bent, p);
        EXPECT_NEAR(x, q.x, 1e-9);
        EXPECT_NEAR(y, q.y, 1e-9);
    }
}

TEST(AlignMoves, AMoveThatKeepsEveryCornerNearItsShiftIsThatWholePixelShift) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Over a picture of 1000 x 700.
    const struct {
        const char* name;
        Move move;
        // None means that the move is no plain shift over a picture of this size and has to be
        // resampled as a real transform.
        std::optional<Align::Shift> shift;
    } cases[] = {
        {"still", Align::identity, Align::Shift{0, 0}},
        {"a hair off whole pixels", Align::translation(99.9999999, -50.0000001), Align::Shift{100, -50}},
        {"halves go away from zero", Align::translation(2.5, -2.5), Align::Shift{3, -3}},
        {"over a last entry of 2", {2, 0, 40, 0, 2, 60, 0, 0, 2}, Align::Shift{20, 30}},
        {"scaled a fifth of a pixel across", similarity(0, 1.0004, 10, 0), Align::Shift{10, 0}},
        {"turned a fifth of a pixel at the corners", similarity(0.01, 1, 0, 0), Align::Shift{0, 0}},
        {"scaled two pixels across", similarity(0, 1.002, 10, 0), std::nullopt},
        {"turned a tenth of a degree", similarity(0.1, 1, 10, 0), std::nullopt},
        {"bent", {1, 0, 0, 0, 1, 0, 0.00001, 0, 1}, std::nullopt},
        {"mirrored", {-1, 0, 1000, 0, 1, 0, 0, 0, 1}, std::nullopt},
        {"not a number", Align::translation(nan, 0), std::nullopt},
        {"infinitely far", Align::translation(infinity, 0), std::nullopt},
    };
    // The half-pixel case is itself 0.5 away from its rounded shift at every corner and still has
    // to pass. Turning by 0.1 degrees moves the far corners about two pixels and fails. The bent
    // move has a denominator of 1.01 at x = 1000, which pulls that edge in to about 990.1, nearly
    // ten pixels off.
    for (const auto& c : cases) EXPECT_EQ(Align::wholeShift(c.move, 1000, 700), c.shift) << c.name;
}

// The linear solver

TEST(AlignLinear, SolvesBySwappingInTheLargestPivot) {
    // The first pivot is 0, so a row below must be swapped in.
    const auto x = Align::solveLinear({{0, 2, 1, 7}, {1, 1, 1, 6}, {2, 1, 3, 13}}, 3);
    // Each row holds three coefficients and then its right-hand side. The answer (1, 2, 3) fits
    // them all: 2 * 2 + 3 = 7, 1 + 2 + 3 = 6 and 2 + 2 + 9 = 13.
    ASSERT_TRUE(x.has_value());
    ASSERT_EQ(x->size(), 3u);
    EXPECT_NEAR((*x)[0], 1, 1e-12);
    EXPECT_NEAR((*x)[1], 2, 1e-12);
    EXPECT_NEAR((*x)[2], 3, 1e-12);
}

TEST(AlignLinear, SingularOrMisshapenSystemsGiveNone) {
    // The second row is twice the first, right-hand side included. There are endless solutions,
    // not zero, yet the result is still none, since no second pivot is left after elimination.
    EXPECT_EQ(Align::solveLinear({{1, 2, 3}, {2, 4, 6}}, 2), std::nullopt);
    EXPECT_EQ(Align::solveLinear({{1e-13, 0, 1}, {0, 1, 1}}, 2), std::nullopt) << "a pivot below 1e-12";
    // The other side of the pivot limit: 1e-11 is small but still divides.
    EXPECT_TRUE(Align::solveLinear({{1e-11, 0, 1}, {0, 1, 1}}, 2).has_value());
    EXPECT_EQ(Align::solveLinear({{1, 0, 1}}, 2), std::nullopt) << "fewer rows than unknowns";
    EXPECT_EQ(Align::solveLinear({{1, 0}, {0, 1}}, 2), std::nullopt) << "rows without their right-hand side";
    EXPECT_EQ(Align::solveLinear({{1, 0}}, -1), std::nullopt);
    // No unknowns is a solved system with an empty answer, unlike the negative count above, which
    // is refused.
    const auto none = Align::solveLinear({}, 0);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

// Fitting

TEST(AlignFit, CollageFindsTheTurnScaleAndShift) {
    const Move truth = similarity(3, 1.1, 250, -40);
    const auto from = scattered(30, 600, 400, 1);
    const auto m = Align::fit(Projection::collage, from, mapped(truth, from));
    ASSERT_TRUE(m.has_value());
    // The entries can be compared directly because a similarity has a last entry of 1.
    expectMoveNear(*m, truth, 1e-9);
    // Two points are enough; one is not, nor are two on top of each other.
    const std::vector<Point> two{{0, 0}, {10, 0}}, moved{{5, 5}, {5, 15}};
    const auto turned = Align::fit(Projection::collage, two, moved);
    ASSERT_TRUE(turned.has_value());
    // The pair (10, 0) apart becomes (0, 10) apart, so this is a quarter turn at scale 1. The
    // first point then fixes the shift at (5, 5).
    expectMoveNear(*turned, Move{0, -1, 5, 1, 0, 5, 0, 0, 1}, 1e-12);
    EXPECT_EQ(Align::fit(Projection::collage, {{1, 1}}, {{2, 2}}), std::nullopt);
    // Two equal from-points have no distance between them, so neither a scale nor a turn can be
    // derived, wherever their partners lie.
    EXPECT_EQ(Align::fit(Projection::collage, {{1, 1}, {1, 1}}, {{2, 2}, {3, 3}}), std::nullopt);
}

TEST(AlignFit, RepositionShiftsByWholePixelsHalvesAwayFromZero) {
    struct Case {
        double dx, dy, tx, ty;
    };
    // Each shift is followed by what it must round to. -2.5 going to -3 and 2.5 going to 3 rules
    // out both rounding to even and adding a half and flooring.
    const Case cases[] = {{330.4, -2.6, 330, -3}, {2.5, -2.5, 3, -3}, {0.49, 1.5, 0, 2}};
    for (const Case& c : cases) {
        const auto from = scattered(8, 100, 100, 2);
        const auto m = Align::fit(Projection::reposition, from, mapped(Align::translation(c.dx, c.dy), from));
        ASSERT_TRUE(m.has_value());
        expectMoveNear(*m, Align::translation(c.tx, c.ty), 1e-9);
        // The check before this one allows 1e-9 of error; this one demands a shift that is exactly
        // a whole number.
        EXPECT_EQ((*m)[2], std::round((*m)[2])) << c.dx;
    }
    // Without pairs there is no shift to derive, while a single pair already fixes one.
    EXPECT_EQ(Align::fit(Projection::reposition, {}, {}), std::nullopt);
    EXPECT_TRUE(Align::fit(Projection::reposition, {{0, 0}}, {{4, 4}}).has_value());
}

TEST(AlignFit, PerspectiveFindsTheProjectiveMove) {
    // Auto is no fit of its own here: it must give the perspective result.
    for (const Projection p : {Projection::perspective, Projection::auto_}) {
        // Four pairs give eight equations for the eight unknowns of a projective move with its
        // last entry fixed, the fewest that can determine it.
        const auto from = scattered(4, 400, 300, 4);
        const auto m = Align::fit(p, from, mapped(bent, from));
        ASSERT_TRUE(m.has_value());
        EXPECT_LT(cornerGap(*m, bent, 400, 300), 1e-6);
        // Fifty pairs give far more equations than unknowns. As the points carry no noise, the fit
        // over all of them must still hit the same move.
        const auto many = scattered(50, 400, 300, 5);
        const auto all = Align::fit(p, many, mapped(bent, many));
        ASSERT_TRUE(all.has_value());
        EXPECT_LT(cornerGap(*all, bent, 400, 300), 1e-6);
    }
    const auto three = scattered(3, 400, 300, 6);
    // Three pairs give only six equations for eight unknowns.
    EXPECT_EQ(Align::fit(Projection::perspective, three, mapped(bent, three)), std::nullopt);
    // Four points on one line leave the move undetermined.
    const std::vector<Point> line{{0, 0}, {10, 10}, {20, 20}, {30, 30}};
    EXPECT_EQ(Align::fit(Projection::perspective, line, mapped(bent, line)), std::nullopt);
}

TEST(AlignFit, ListsOfDifferentLengthsGiveNone) {
    const auto from = scattered(6, 100, 100, 7);
    auto to = mapped(Align::translation(3, 3), from);
    // Five to-points against six from-points. Five full pairs would be enough for every kind of
    // fit, so fit can only be refusing the mismatch.
    to.pop_back();
    for (const Projection p :
         {Projection::auto_, Projection::perspective, Projection::collage, Projection::reposition}) {
        EXPECT_EQ(Align::fit(p, from, to), std::nullopt) << int(p);
        EXPECT_EQ(Align::ransac(p, from, to, 3, 100, 100, 1).model, std::nullopt) << int(p);
    }
}

// The robust estimate

TEST(AlignRansac, FiveOrFewerPairsGiveNothingSixAreTried) {
    const auto from = scattered(6, 400, 300, 8);
    // The 0.2 is deliberate: reposition rounds the shift to 30 and leaves every point 0.2 off,
    // which must still count as an inlier, so all three projections reach six.
    const auto to = mapped(Align::translation(30.2, 10), from);
    const std::vector<Point> from5(from.begin(), from.begin() + 5), to5(to.begin(), to.begin() + 5);
    for (const Projection p : {Projection::perspective, Projection::collage, Projection::reposition}) {
        const Align::Ransac five = Align::ransac(p, from5, to5, 3, 400, 300, 17);
        EXPECT_EQ(five.model, std::nullopt) << int(p);
        // When there is no model the count is 0, so a caller may read inliers without looking at
        // the model first.
        EXPECT_EQ(five.inliers, 0) << int(p);
        const Align::Ransac six = Align::ransac(p, from, to, 3, 400, 300, 17);
        EXPECT_TRUE(six.model.has_value()) << int(p);
        EXPECT_EQ(six.inliers, 6) << int(p);
    }
}

TEST(AlignRansac, FindsTheMoveAmongOutliers) {
    for (const KnownMove& c : knownMoves) {
        const auto from = scattered(120, 400, 300, 10);
        // 70 of the 120 pairs are true, the rest are outliers.
        const auto to = withOutliers(c.truth, from, 70, 11);
        const Align::Ransac r = Align::ransac(c.projection, from, to, 3, 400, 300, 48);
        ASSERT_TRUE(r.model.has_value()) << int(c.projection);
        // An exact count: a missed true pair or a single outlier let in would show.
        EXPECT_EQ(r.inliers, 70) << int(c.projection);
        // The corner gap could not be this small if even one outlier had taken part in the final
        // model.
        EXPECT_LT(cornerGap(*r.model, c.truth, 400, 300), 1e-6) << int(c.projection);
    }
}

TEST(AlignRansac, SameSeedSameModel) {
    // Noisy points, so that different samples give different models.
    auto from = scattered(80, 400, 300, 12);
    auto to = withOutliers(bent, from, 50, 13);
    std::mt19937 random(14);
    std::uniform_real_distribution<double> noise(-1, 1);
    // Noise goes on every to-point, up to 1 on each axis, so a true pair is at most about 1.41
    // away from where bent puts it, within the distance of 3.
    for (auto& p : to) p.x += noise(random), p.y += noise(random);
    const Align::Ransac a = Align::ransac(Projection::perspective, from, to, 3, 400, 300, 31 * 2 + 17 + 5);
    const Align::Ransac b = Align::ransac(Projection::perspective, from, to, 3, 400, 300, 31 * 2 + 17 + 5);
    ASSERT_TRUE(a.model.has_value());
    // Compared bit for bit, with no tolerance, because the same seed must pick the same samples in
    // the same order.
    EXPECT_EQ(a.model, b.model);
    EXPECT_EQ(a.inliers, b.inliers);
    // Some slack below the 50 true pairs, since a model drawn from noisy points may lose a few of
    // them.
    EXPECT_GE(a.inliers, 45);
}

TEST(AlignRansac, PerspectiveRefusesModelsThatBlowThePictureUp) {
    // Everything agrees on growing the picture 2.5 times each way: 6.25 times its area.
    const Move grown = similarity(1, 2.5, 10, 10);
    const auto from = scattered(40, 400, 300, 15);
    const auto to = mapped(grown, from);
    const Align::Ransac perspective = Align::ransac(Projection::perspective, from, to, 3, 400, 300, 17);
    EXPECT_EQ(perspective.model, std::nullopt);
    // All 40 pairs agree, yet the count is 0: the model is refused for its shape, not for lack of
    // support.
    EXPECT_EQ(perspective.inliers, 0);
    const Align::Ransac autoFit = Align::ransac(Projection::auto_, from, to, 3, 400, 300, 17);
    EXPECT_EQ(autoFit.model, std::nullopt) << "auto fits as perspective does";
    const Align::Ransac collage = Align::ransac(Projection::collage, from, to, 3, 400, 300, 17);
    // The limit on growth does not apply to a collage estimate, so the same pairs give a model
    // here.
    ASSERT_TRUE(collage.model.has_value());
    EXPECT_EQ(collage.inliers, 40);
}

// Plausibility and spread

TEST(AlignPlausible, ShapesThatAreNotBelievable) {
    struct Case {
        const char* shape;
        Move m;
        bool implausible;
    };
    // The limits are on area, so the scales act squared: 0.51 gives 0.2601 and 1.99 gives 3.9601,
    // both inside a quarter to four, while 0.49 gives 0.2401 and 2.01 gives 4.0401, both outside.
    // A half turn keeps the orientation and is fine; a mirror reverses it and is not.
    const Case cases[] = {
        {"unchanged", Align::identity, false},
        {"gently bent", bent, false},
        {"turned and shifted", similarity(30, 1, -500, 900), false},
        {"just over a quarter", similarity(0, 0.51, 0, 0), false},
        {"just under four times", similarity(0, 1.99, 0, 0), false},
        {"mirrored", {-1, 0, 400, 0, 1, 0, 0, 0, 1}, true},
        {"turned over", similarity(180, 1, 0, 0), false},
        {"under a quarter", similarity(0, 0.49, 0, 0), true},
        {"over four times", similarity(0, 2.01, 0, 0), true},
        {"flattened to a line", {1, 0, 0, 1, 0, 0, 0, 0, 1}, true},
        {"a corner behind the view", {1, 0, 0, 0, 1, 0, -0.004, 0, 1}, true},
        {"a corner at infinity", {1, 0, 0, 0, 1, 0, -0.0025, 0, 1}, true},
        {"all behind the view", {-1, 0, 0, 0, -1, 0, 0, 0, -1}, true},
        {"not a number", {std::nan(""), 0, 0, 0, 1, 0, 0, 0, 1}, true},
    };
    // The cases behind the view turn on the denominator at the corners. At x = 400 it is 1 - 0.004
    // * 400 = -0.6 in one and exactly 0 in the other. In the last it is -1 everywhere: the points
    // would land where they started, but the move is refused all the same.
    for (const Case& c : cases) EXPECT_EQ(Align::implausible(c.m, 400, 300), c.implausible) << c.shape;
    // A picture without area cannot be believed whatever its move.
    EXPECT_TRUE(Align::implausible(Align::identity, 0, 300));
}

TEST(AlignPlausible, SpreadInPictureSizes) {
    // Spread is the larger of the two ratios between the moved picture's bounds and its own sides,
    // so an unmoved picture gives 1.
    EXPECT_DOUBLE_EQ(Align::spread(Align::identity, 400, 300), 1);
    EXPECT_DOUBLE_EQ(Align::spread(similarity(0, 3, 50, 50), 400, 300), 3);
    // Sheared sideways by 6 heights: 400 + 6 * 300 across.
    EXPECT_DOUBLE_EQ(Align::spread({1, 6, 0, 0, 1, 0, 0, 0, 1}, 400, 300), 5.5);
    // The denominator is 0 at x = 400, so the right-hand corners have no finite place. The spread
    // is then infinite, which exceeds any limit it is compared with.
    EXPECT_EQ(Align::spread({1, 0, 0, 0, 1, 0, -0.0025, 0, 1}, 400, 300), infinity);
    // An empty side counts as one pixel.
    EXPECT_DOUBLE_EQ(Align::spread(Align::identity, 0, 0), 0);
    // The width gives 10 / 10 = 1 and the empty height 0 / 1 = 0, and the larger one counts.
    // Dividing by the true height would give NaN.
    EXPECT_DOUBLE_EQ(Align::spread(similarity(0, 1, 0, 0), 10, 0), 1);
}

// Links, reference and placement

TEST(AlignLinks, EnoughInliersToLink) {
    // Runs each projection on both sides of the limit: 11 true pairs among 30 must not link two
    // pictures, 12 must.
    for (const KnownMove& c : knownMoves)
        for (const size_t inliers : {size_t(11), size_t(12)}) {
            const auto from = scattered(30, 400, 300, 20);
            const auto to = withOutliers(c.truth, from, inliers, 21);
            const auto linked = Align::pairFit(c.projection, from, to, 3, {400, 300}, 18);
            if (inliers < 12) {
                EXPECT_EQ(linked, std::nullopt) << int(c.projection);
                // The estimate itself does find them.
                EXPECT_EQ(Align::ransac(c.projection, from, to, 3, 400, 300, 18).inliers, 11) << int(c.projection);
            } else {
                ASSERT_TRUE(linked.has_value()) << int(c.projection);
                EXPECT_EQ(linked->inliers, 12) << int(c.projection);
                EXPECT_LT(cornerGap(*linked->model, c.truth, 400, 300), 1e-6) << int(c.projection);
            }
        }
}

TEST(AlignLinks, AutoFallsBackToCollage) {
    // No perspective model of these is believable; the similarity itself is.
    const Move grown = similarity(-2, 2.5, 10, 10);
    const auto from = scattered(30, 400, 300, 22);
    const auto to = mapped(grown, from);
    // Growing 2.5 times each way is 6.25 times the area. Asked for perspective alone, pairFit
    // gives up and does not change the kind of move.
    EXPECT_EQ(Align::pairFit(Projection::perspective, from, to, 3, {400, 300}, 20), std::nullopt);
    const auto linked = Align::pairFit(Projection::auto_, from, to, 3, {400, 300}, 20);
    ASSERT_TRUE(linked.has_value());
    EXPECT_EQ(linked->inliers, 30);
    const Move& m = *linked->model;
    // Exact zeros in the perspective entries, together with the equal diagonal and opposite
    // off-diagonal entries below, show that a similarity was fitted and not a projective move that
    // happens to lie near one.
    EXPECT_EQ(m[6], 0);
    EXPECT_EQ(m[7], 0);
    EXPECT_NEAR(m[0], m[4], 1e-12);
    EXPECT_NEAR(m[1], -m[3], 1e-12);
    expectMoveNear(m, grown, 1e-9);
}

TEST(AlignLinks, LinkHoldsTheMoveBothWays) {
    // The moves form one flat table of 3 x 3 entries, row by row: the pair (i, j) sits at i * 3 +
    // j. So (0, 2) is entry 2, (2, 0) is entry 6 and (0, 1) is entry 1.
    Align::Links links(3);
    const Move m = similarity(3, 1, 200, 5);
    ASSERT_TRUE(links.link(0, 2, m, 40));
    EXPECT_EQ(links.weight(0, 2), 40);
    EXPECT_EQ(links.weight(2, 0), 40);
    // The given direction is stored untouched; only the opposite one is computed, by inverting.
    EXPECT_EQ(links.moves[2], m);
    ASSERT_TRUE(links.moves[6].has_value());
    expectMoveNear(Align::mul(*links.moves[6], m), Align::identity, 1e-12);
    // A move without an inverse leaves the pair unlinked.
    EXPECT_FALSE(links.link(0, 1, {1, 2, 3, 2, 4, 6, 0, 0, 1}, 50));
    EXPECT_EQ(links.weight(0, 1), 0);
    EXPECT_EQ(links.moves[1], std::nullopt);
    // Named in the opposite order from the link call, since dropping a pair has to clear both
    // directions whichever way it is given.
    links.unlink(2, 0);
    EXPECT_EQ(links.weight(0, 2), 0);
    EXPECT_EQ(links.weight(2, 0), 0);
}

TEST(AlignLinks, ReferenceIsTheBestConnected) {
    struct Case {
        const char* stack;
        std::vector<std::array<int64_t, 3>> links; // i, j, weight
        int64_t reference;
    };
    // The reference has the largest sum of weights. In the fourth case the sums are 10, 20, 50 and
    // 40, so picture 2 wins, though picture 1 has as many links. A tie, or no links at all, goes
    // to the lowest index.
    const Case cases[] = {
        {"no links", {}, 0},
        {"one link", {{0, 1, 20}}, 0},
        {"the middle one overlaps both", {{0, 1, 20}, {1, 2, 15}}, 1},
        {"the largest sum, not the most links", {{0, 1, 10}, {1, 2, 10}, {2, 3, 40}}, 2},
        {"equal sums take the lowest index", {{0, 3, 20}, {1, 2, 20}}, 0},
        {"the last one is the hub", {{0, 3, 20}, {1, 3, 20}, {2, 3, 20}}, 3},
    };
    for (const Case& c : cases) {
        Align::Links links(4);
        // Every move is the identity, so only the weights can decide.
        for (const auto& l : c.links) ASSERT_TRUE(links.link(l[0], l[1], Align::identity, l[2]));
        EXPECT_EQ(Align::reference(links), c.reference) << c.stack;
    }
}

TEST(AlignPlace, ChainsMovesFromTheReference) {
    // Picture 0 sits 300 left of picture 1, picture 2 sits 280 right of it.
    Align::Links links(3);
    // link(i, j, m) takes m as the move that brings picture j into the frame of picture i. Placing
    // j then means multiplying the move of i by m.
    ASSERT_TRUE(links.link(1, 0, Align::translation(-300, 4), 30));
    ASSERT_TRUE(links.link(1, 2, Align::translation(280, -6), 30));
    const std::vector<Align::Extent> sizes(3, {400, 300});
    for (const Projection p :
         {Projection::auto_, Projection::perspective, Projection::collage, Projection::reposition}) {
        // Picture 1 is the reference with a sum of 60 against 30 for each neighbour, so both
        // others are one step away and keep their link's move unchanged.
        const auto moves = Align::place(links, Align::reference(links), sizes, p);
        ASSERT_TRUE(moves.has_value());
        ASSERT_EQ(moves->size(), 3u);
        EXPECT_EQ((*moves)[1], Align::identity);
        EXPECT_EQ((*moves)[0], Align::translation(-300, 4));
        EXPECT_EQ((*moves)[2], Align::translation(280, -6));
    }
}

TEST(AlignPlace, StrongestLinkFirst) {
    // Inconsistent links, so the road taken shows in the move of picture 1.
    Align::Links links(3);
    ASSERT_TRUE(links.link(0, 1, Align::translation(100, 0), 20));
    ASSERT_TRUE(links.link(0, 2, Align::translation(0, 100), 30));
    ASSERT_TRUE(links.link(2, 1, Align::translation(7, 0), 50));
    const std::vector<Align::Extent> sizes(3, {400, 300});
    // From picture 0 the link of weight 30 wins over 20, so picture 2 goes first. Picture 1 can
    // then be reached with 20 from picture 0 or 50 from picture 2, and takes the latter: (0, 100)
    // plus (7, 0). The direct road would have given (100, 0).
    const auto moves = Align::place(links, 0, sizes, Projection::perspective);
    ASSERT_TRUE(moves.has_value());
    EXPECT_EQ((*moves)[2], Align::translation(0, 100));
    EXPECT_EQ((*moves)[1], Align::translation(7, 100)) << "reached through picture 2";
    // Equal weights: the first placed picture, then the first unplaced one.
    Align::Links even(3);
    ASSERT_TRUE(even.link(0, 2, Align::translation(0, 50), 20));
    ASSERT_TRUE(even.link(0, 1, Align::translation(50, 0), 20));
    ASSERT_TRUE(even.link(2, 1, Align::translation(9, 9), 20));
    const auto evenMoves = Align::place(even, 0, sizes, Projection::collage);
    ASSERT_TRUE(evenMoves.has_value());
    // Picture 1 is placed straight from picture 0. Had picture 2 gone first and passed its own
    // link on, this would be (9, 59).
    EXPECT_EQ((*evenMoves)[1], Align::translation(50, 0));
}

TEST(AlignPlace, RefusedPlacementDropsTheLinkOrRestartsAuto) {
    // Straight from the reference, picture 1 would spread over 7 of its widths;
    // through picture 2 it is only shifted.
    const Move sheared{1, 6, 0, 0, 1, 0, 0, 0, 1};
    Align::Links links(3);
    ASSERT_TRUE(links.link(0, 1, sheared, 60));
    ASSERT_TRUE(links.link(0, 2, Align::translation(300, 0), 40));
    ASSERT_TRUE(links.link(2, 1, Align::translation(300, 0), 30));
    const std::vector<Align::Extent> sizes(3, {300, 300});
    for (const Projection p : {Projection::perspective, Projection::collage}) {
        // The link of weight 60 is tried first and refused, as 300 + 6 * 300 = 2100 is 7 widths.
        // Picture 2 then goes to 300, and picture 1 follows from it at 300 + 300 = 600. The drop
        // must stay inside place: the same links serve the next round and the calls after the
        // loop.
        const auto moves = Align::place(links, 0, sizes, p);
        ASSERT_TRUE(moves.has_value());
        EXPECT_EQ((*moves)[1], Align::translation(600, 0)) << int(p);
    }
    // Auto does not drop the link and carry on: one refused picture voids the whole placement, so
    // the caller must be ready for no list at all.
    EXPECT_EQ(Align::place(links, 0, sizes, Projection::auto_), std::nullopt);
    // Whole-pixel shifts are taken as they come.
    const auto shifted = Align::place(links, 0, sizes, Projection::reposition);
    ASSERT_TRUE(shifted.has_value());
    // The strongest link is used directly, with no check of spread, and comes through unchanged.
    EXPECT_EQ((*shifted)[1], sheared);

    // A spread of 5 is still taken; a move that folds the picture is not.
    Align::Links wide(2);
    // Sheared by 4 heights, the picture is 300 + 4 * 300 = 1500 across, exactly 5 of its widths,
    // so the limit itself is allowed.
    ASSERT_TRUE(wide.link(0, 1, {1, 4, 0, 0, 1, 0, 0, 0, 1}, 60));
    const auto taken = Align::place(wide, 0, {{300, 300}, {300, 300}}, Projection::auto_);
    ASSERT_TRUE(taken.has_value());
    EXPECT_TRUE((*taken)[1].has_value());
    Align::Links folded(2);
    // A mirror has a spread of 1, so only the check of its shape can refuse it.
    ASSERT_TRUE(folded.link(0, 1, {-1, 0, 300, 0, 1, 0, 0, 0, 1}, 60));
    const auto dropped = Align::place(folded, 0, {{300, 300}, {300, 300}}, Projection::perspective);
    ASSERT_TRUE(dropped.has_value());
    // The list still has an entry for the picture. An unplaced one is an empty entry, not a
    // shorter list, so indices keep matching the stack.
    EXPECT_EQ((*dropped)[1], std::nullopt) << "no other road, so it stays unplaced";
}

TEST(AlignPlace, UnlinkedPicturesStayUnplaced) {
    Align::Links links(4);
    ASSERT_TRUE(links.link(2, 3, Align::translation(5, 5), 25));
    const auto moves = Align::place(links, Align::reference(links), std::vector<Align::Extent>(4, {100, 100}),
                                    Projection::collage);
    ASSERT_TRUE(moves.has_value());
    // Pictures 2 and 3 both have a sum of 25, and the lower index wins. The reference need not be
    // picture 0.
    EXPECT_EQ(Align::reference(links), 2);
    EXPECT_EQ((*moves)[0], std::nullopt);
    EXPECT_EQ((*moves)[1], std::nullopt);
    EXPECT_EQ((*moves)[2], Align::identity);
    EXPECT_EQ((*moves)[3], Align::translation(5, 5));
}

// Solving

TEST(AlignSolve, EmptyAndSingleStacks) {
    const CancelToken token;
    const Align::Solved none = Align::solve({}, Projection::auto_, token);
    EXPECT_TRUE(none.moves.empty());
    // With no pictures the reference is still 0, so it must not be used as an index before
    // checking that moves has entries.
    EXPECT_EQ(none.reference, 0);
    auto one = std::make_shared<Bitmap32>(50, 40);
    one->fill(0xFF808080);
    std::vector<double> progress;
    const Align::Solved single =
        Align::solve({one}, Projection::perspective, token, [&](double p) { progress.push_back(p); });
    ASSERT_EQ(single.moves.size(), 1u);
    EXPECT_EQ(single.moves[0], Align::identity);
    EXPECT_EQ(single.reference, 0);
    // The only report comes after feature detection. With no pairs to count through, progress ends
    // at 0.3 and never reaches 1.
    EXPECT_EQ(progress, (std::vector<double>{0.3}));
}

TEST(AlignSolve, PicturesWithNothingInCommon) {
    // Flat pictures have no features at all; a missing one is left out without failing.
    auto grey = std::make_shared<Bitmap32>(120, 90), white = std::make_shared<Bitmap32>(120, 90);
    grey->fill(0xFF808080);
    white->fill(0xFFFFFFFF);
    std::vector<double> progress;
    const Align::Solved s = Align::solve({grey, white, nullptr}, Projection::auto_, CancelToken(),
                                         [&](double p) { progress.push_back(p); });
    ASSERT_EQ(s.moves.size(), 3u);
    EXPECT_EQ(s.reference, 0);
    // Without any links the reference is picture 0 by default, and it is placed even though
    // nothing connects to it.
    EXPECT_EQ(s.moves[0], Align::identity);
    EXPECT_EQ(s.moves[1], std::nullopt);
    EXPECT_EQ(s.moves[2], std::nullopt);
    // Feature detection, then each of the three pairs.
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_DOUBLE_EQ(progress[0], 0.3);
    EXPECT_DOUBLE_EQ(progress[1], 0.3 + 0.7 / 3);
    EXPECT_DOUBLE_EQ(progress[2], 0.3 + 0.7 * 2 / 3);
    EXPECT_DOUBLE_EQ(progress[3], 1);
}

TEST(AlignSolve, CancelIsNoticedBeforeTheFirstPair) {
    auto a = std::make_shared<Bitmap32>(60, 60), b = std::make_shared<Bitmap32>(60, 60);
    CancelToken cancelled;
    // Cancelled before solve starts, so the outcome does not depend on timing.
    cancelled.cancel();
    // Cancelling ends in an exception, not in a partly filled result.
    EXPECT_THROW(Align::solve({a, b}, Projection::auto_, cancelled), CancelledError);
    // One picture has no pair to match, so nothing looks at the token.
    EXPECT_EQ(Align::solve({a}, Projection::auto_, cancelled).moves[0], Align::identity);
}

} // namespace alignSolveTests
} // namespace vintor
