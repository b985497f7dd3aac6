#pragma once

// The rules of the one-number prompt that need no widgets: how its value is
// shown, how a typed text is read, what the refusal says, and how a number
// played back from a recorded step is taken.

#include <optional>
#include <string>
#include <string_view>

namespace vintor::NumberEntry {

// The value as C's "%g" shows it (six significant digits, no trailing
// zeros), with '.' whatever the locale.
std::string format(double value);

// Spaces and tabs trimmed from both ends.
std::string_view trimmed(std::string_view text);

// The whole typed text as a finite number: spaces and tabs trimmed from both
// ends, ',' read as '.', a leading '+' allowed. None otherwise (also for
// "inf" and "nan").
std::optional<double> typedNumber(std::string_view text);

// The typed text as a number: spaces and tabs trimmed from both ends, ','
// read as '.', and the whole of what is left a finite number within
// min ... max, both ends included. None otherwise.
std::optional<double> read(std::string_view text, double min, double max);

// The informative text of the refusal: "Enter a number from 0.3 to 250."
std::string rangeText(double min, double max);

// A played-back number limited to min ... max; none when it is not finite,
// so the command does nothing, as on Cancel.
std::optional<double> played(double value, double min, double max);

} // namespace vintor::NumberEntry
