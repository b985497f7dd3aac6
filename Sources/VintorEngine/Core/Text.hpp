#pragma once

// Small text helpers: UTF-8 repair, ASCII case, file extensions and the
// sentence a failed write tells.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

// "Cannot write <name>: <the system's reason for code>." as a failed save tells it.
std::string cannotWriteSentence(const std::string& name, int code);

// UTF-8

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

// ASCII letters in lower case; other bytes (UTF-8 included) unchanged.
std::string asciiLower(std::string_view text);
// A file's extension without its dot, in ASCII lower case; "" when it has none.
std::string lowerExtension(const std::filesystem::path& file);

} // namespace vintor
