#pragma once

// Small text helpers: ASCII case, file extensions and the sentence a failed
// write tells. UTF-8 repair is VintorBase's (UTF8.hpp).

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

// ASCII letters in lower case; other bytes (UTF-8 included) unchanged.
std::string asciiLower(std::string_view text);
// A file's extension without its dot, in ASCII lower case; "" when it has none.
std::string lowerExtension(const std::filesystem::path& file);

} // namespace vintor
