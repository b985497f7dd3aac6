#pragma once

// The desktop side of the recovery copies: the open pictures, the busy test,
// the question, the window a picture brought back opens in, and the report of
// a copy that could not be read.

namespace vintor::RecoveryDesktop {

// Supplies the recovery code's hooks; the shared document controller calls it once.
void install();

} // namespace vintor::RecoveryDesktop
