#pragma once

// The type tool's check areas: the second audit's last scenes (the Quick
// Mask's sheet, tool keys, the typing box), Character and Paragraph, Warp Text,
// and type on a path with vertical type. Each opens its own pictures through
// the check driver it is given and closes them again; the plain form is the
// run order's, the With form the same run for a test's own driver.

#include <cstdint>
#include <vector>

namespace vintor {
class CheckDriver;
class TextLayer;
} // namespace vintor

namespace vintor::SelfTest {

void audit116With(CheckDriver& driver);
void character122With(CheckDriver& driver);
void warpText123With(CheckDriver& driver);
void pathType124With(CheckDriver& driver);

namespace TypeChecks {

// The picture row of the topmost pixel with alpha above 128 among the columns
// x - 40 ... x + 40 of the layer's drawn pixels; the largest integer when
// there is none there.
int64_t inkTop(const TextLayer& layer, int64_t x);

// The x of the rightmost of the first count carets on each line (lines by
// their y to a thousandth), top line first.
struct CaretAt {
    double x = 0;
    double y = 0;
};
std::vector<double> lineEnds(const std::vector<CaretAt>& carets, size_t count);

// Justify's line ends against the left-aligned ones (left, justify, justify
// all; box's right edge at right): every line but the last spread to the edge
// or left alone, never pulled left; the last left alone by Justify and spread
// by Justify All.
bool justifiedEnds(const std::vector<double>& left, const std::vector<double>& justify,
                   const std::vector<double>& justifyAll, double right);

} // namespace TypeChecks

} // namespace vintor::SelfTest
