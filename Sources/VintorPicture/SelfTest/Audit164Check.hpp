#pragma once

// The third audit's minors 84-87 (smart-filter previews, a smart-filter blur
// and Clouds, the last filter) on one picture window, then minors 89-91, 94,
// 106, 113 and 117 (channel display, Quick Mask, Blending Options, the Mixer
// Brush's Wet, the pattern list, the crop ratio) on the same window.

#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"

namespace vintor {
class QtCheckDriver;
}

namespace vintor::SelfTest {

// The same through the given driver, which opens the window.
void audit164With(CheckDriver& driver);
// The later checks on the window audit164 opened; closes that window.
void audit164Later(CheckDriver& driver, const CheckWindow& window);

} // namespace vintor::SelfTest
