#pragma once

// The third audit's minors 150 and 151: the options bar folding its sliders
// and a folded slider's arrow, the letter G, the History Brush's own button,
// a click with Object Selection, small capitals, the toolbox order and the
// Layers panel's Opacity over picked layers.

#include <string>
#include <vector>

namespace vintor {
class CheckDriver;
class QtCheckDriver;
}

namespace vintor::SelfTest {

// The same, with the driver that opens the picture.
void audit173With(CheckDriver& driver);

namespace Audit173 {

// The toolbox ids hold the Brush, Clone Stamp, History Brush and Eraser in
// that order, the Gradient, and no Paint Bucket of a slot of its own.
bool toolboxInOrder(const std::vector<std::string>& ids);

} // namespace Audit173

} // namespace vintor::SelfTest
