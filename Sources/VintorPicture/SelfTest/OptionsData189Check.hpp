#pragma once

// The options bar against the options as data for the Type tool while typing
// and with a text layer active, and for the Shape tool's other kinds and
// with a shape layer active.

namespace vintor {
class CheckDriver;
}

namespace vintor::SelfTest {

// The same, with the driver that opens the picture, clicks and drags.
void optionsAsData189With(CheckDriver& driver);

} // namespace vintor::SelfTest
