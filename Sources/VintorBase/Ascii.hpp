#pragma once

// ASCII letter case, the same in every locale.

#include <string>
#include <string_view>

namespace vintor {

// ASCII letters in lower case; other bytes (UTF-8 included) unchanged.
std::string asciiLower(std::string_view text);

// Equal once ASCII letters are in lower case; every other byte must match.
bool asciiEqualIgnoringCase(std::string_view a, std::string_view b);

} // namespace vintor
