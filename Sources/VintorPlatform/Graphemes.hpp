#pragma once

// Where the user-perceived characters (grapheme clusters, as ICU finds them)
// of UTF-8 text begin, one bit a byte, so that long texts stay small.

#include <string_view>
#include <vector>

namespace vintor::platform {

// starts[i] is true when a character begins at byte i; starts has one entry
// more than the text, true, for its end. Text of 2 GiB or more, which ICU
// cannot index, is split at code points instead.
std::vector<bool> graphemeStarts(std::string_view utf8);

} // namespace vintor::platform
