#pragma once

// The parity sweep's last stage, run at the end of parity180.

#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"

namespace vintor::SelfTest {

// Ctrl+Return ending the typing from the window's boxes, the picture and the
// Character panel; Liquify's held press; the frame of warped letter-spaced
// type; Close All closing its pictures in turn. Four check lines, and a note
// when the Character panel does not show.
void parityLastGaps(CheckDriver& driver);

} // namespace vintor::SelfTest
