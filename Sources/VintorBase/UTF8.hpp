#pragma once

// UTF-8: reading it, repairing it and writing code points.

#include <cstddef>
#include <string>
#include <string_view>

namespace vintor {

// Length of the well-formed UTF-8 sequence at s[i] (lead byte >= 0x80), or,
// when it is ill-formed, minus the length of its maximal valid prefix (at
// least one byte), which is replaced as a whole.
int utf8Sequence(std::string_view s, size_t i);
// s with each maximal ill-formed run replaced by U+FFFD.
std::string validUTF8(std::string_view s);
// The code point c added to out in UTF-8; surrogates and values past U+10FFFF
// become U+FFFD.
void appendUTF8(std::string& out, char32_t c);
// The scalars of UTF-8 text, each ill-formed run one U+FFFD.
std::u32string scalarsOf(std::string_view s);
// The same as UTF-16 code units.
std::u16string utf16Of(std::string_view s);

} // namespace vintor
