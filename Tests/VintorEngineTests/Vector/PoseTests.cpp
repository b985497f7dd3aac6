/*
 * Checks the affine maps that place text and shapes, each probed by sending known points through
 * it. A pose works on canvas coordinates about a pivot, the anchor for text and the box centre for
 * a shape, and is absent when nothing turns or mirrors. Placement starts from the text's own
 * coordinates instead, so it also moves them to the anchor.
 */
#include "VintorEngine/Vector/Geometry.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace vintor {
namespace {

void expectPoint(const PathPoint& p, double x, double y) {
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
}

TEST(VectorPose, SmallAnglesAndNoMirrorHaveNoPose) {
    TextSpec text;
    text.x = 10;
    text.y = 20;
    EXPECT_FALSE(Vector::pose(text));
    text.angle = 0.0005;
    EXPECT_FALSE(Vector::pose(text));
    text.angle = std::nan("");
    EXPECT_FALSE(Vector::pose(text));
    text.angle = 0.002;
    // The cutoff for a turn lies between 0.0005 and 0.002 degrees.
    EXPECT_TRUE(Vector::pose(text));
    text.angle = 0;
    text.mirror = true;
    ASSERT_TRUE(Vector::pose(text));
    // Mirrored about the vertical line through the anchor.
    expectPoint(Vector::pose(text)->apply(13, 5), 7, 5);
}

TEST(VectorPose, MirrorFirstThenTurnAboutThePivot) {
    TextSpec text;
    text.x = 10;
    text.y = 20;
    text.mirror = true;
    text.angle = 90;
    auto t = Vector::pose(text);
    ASSERT_TRUE(t);
    // One right of the pivot mirrors to (-1, 0), then turns to (0, -1), giving (10, 19); turning
    // first would give (10, 21).
    expectPoint(t->apply(11, 20), 10, 19);
    expectPoint(t->apply(10, 20), 10, 20);

    // A shape turns about the centre of its box; positive angles turn clockwise.
    ShapeSpec shape;
    shape.x = 0;
    shape.y = 0;
    shape.w = 100;
    shape.h = 50;
    shape.angle = 90;
    auto s = Vector::pose(shape);
    ASSERT_TRUE(s);
    expectPoint(s->apply(50, 25), 50, 25);
    expectPoint(s->apply(100, 25), 50, 75);
    shape.angle = 0;
    shape.mirror = true;
    expectPoint(Vector::pose(shape)->apply(0, 0), 100, 0);
}

TEST(VectorPose, PlacementFromTheTextsOwnCoordinates) {
    TextSpec text;
    text.x = 100;
    text.y = 200;
    expectPoint(Vector::placement(text).apply(3, 4), 103, 204);
    text.mirror = true;
    text.angle = 90;
    // (1, 0) mirrored to (-1, 0), turned to (0, -1), moved to the anchor.
    expectPoint(Vector::placement(text).apply(1, 0), 100, 199);
    text.angle = std::nan("");
    // The mirror is still on and the NaN angle counts as no turn: (1, 2) becomes (-1, 2), then
    // (99, 202).
    expectPoint(Vector::placement(text).apply(1, 2), 99, 202);
}

TEST(VectorPose, ScaleSpacing) {
    TextSpec text;
    text.size = 30;
    text.indentLeft = 1;
    text.indentRight = 2;
    text.indentFirst = -3;
    text.baselineShift = 4;
    text.spaceBefore = 5;
    text.spaceAfter = 6;
    text.tracking = 50;
    // The first factor scales the indents, the second the baseline shift and paragraph spacing.
    Vector::scaleSpacing(text, 2, 0.5);
    EXPECT_EQ(text.indentLeft, 2);
    EXPECT_EQ(text.indentRight, 4);
    EXPECT_EQ(text.indentFirst, -6);
    EXPECT_EQ(text.baselineShift, 2);
    EXPECT_EQ(text.spaceBefore, 2.5);
    EXPECT_EQ(text.spaceAfter, 3);
    // Size and tracking (in thousandths of the size) are left alone.
    EXPECT_EQ(text.size, 30);
    EXPECT_EQ(text.tracking, 50);
}

TEST(VectorPose, BoundsUnderATurn) {
    // A quarter turn takes (x, y) to (-y, x), so the height of 20 becomes x from -20 to 0.
    RectD r = Vector::boundsUnder({0, 0, 10, 20}, Vector::Affine::rotation(90));
    EXPECT_NEAR(r.x, -20, 1e-9);
    EXPECT_NEAR(r.y, 0, 1e-9);
    EXPECT_NEAR(r.w, 20, 1e-9);
    EXPECT_NEAR(r.h, 10, 1e-9);
}

} // namespace
} // namespace vintor
