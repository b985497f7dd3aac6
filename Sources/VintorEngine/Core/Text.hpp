#pragma once

// Small text helpers: file extensions and the sentence a failed write tells.
// ASCII case and UTF-8 repair are VintorBase's (Ascii.hpp, UTF8.hpp).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {

class SafeFileError;

// "Cannot write <name>: <the system's reason for code>." as a failed save tells it.
std::string cannotWriteSentence(const std::string& name, int code);
// As above for a safe write that failed; one stopped by something in the way names it.
std::string cannotWriteSentence(const std::string& name, const SafeFileError& error);

// A file's extension without its dot, in ASCII lower case; "" when it has none.
std::string lowerExtension(const std::filesystem::path& file);

} // namespace vintor
