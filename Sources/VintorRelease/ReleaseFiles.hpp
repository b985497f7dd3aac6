#pragma once

// File and text helpers shared by the release module's sources.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vintor::ReleaseFiles {

// "a" + "/" + "b", without doubling a trailing slash.
std::string join(const std::string& folder, const std::string& name);

// Creates the folder and its missing parents (mode 0700); true when it exists.
bool makeFolders(const std::string& path);

// The whole file through pread, refusing symbolic links, anything but a
// regular file (a pipe never blocks) and anything larger than maxBytes; none
// on any failure.
std::optional<std::string> read(const std::string& path, std::int64_t maxBytes);

// Replaces the file through the safe writer (a new file gets mode 0600);
// false on any failure, the old file then whole.
bool writeAtomically(const std::string& path, std::string_view bytes);

// Writes every byte, retrying short writes and interruptions.
bool writeAll(int fd, std::string_view bytes);

// A JSON string literal; invalid UTF-8 becomes U+FFFD.
std::string jsonString(std::string_view text);

// At most maxBytes of text, cut at a character boundary, "…" added when cut.
std::string cut(const std::string& text, std::size_t maxBytes);

// Whether JSON text nests brackets deeper than maxDepth (strings skipped),
// so a parser is never handed more nesting than it should follow.
bool nestsDeeper(const std::string& text, int maxDepth);

// Zero-padded decimal digits.
std::string digits(std::int64_t value, int width);

} // namespace vintor::ReleaseFiles
