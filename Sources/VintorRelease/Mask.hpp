#pragma once

// Masking of user data: every text of a crash report that could name a
// person, a computer or a file passes through apply before it is saved.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vintor::Mask {

// Who the texts could name: the home folder and (name, replacement) pairs,
// longest name first.
struct Identity {
    std::string home;
    std::vector<std::pair<std::string, std::string>> names;
};

// The pairs for a user's short and full name and the host name (and its
// first label); names shorter than two characters are dropped.
std::vector<std::pair<std::string, std::string>> namePairs(const std::string& user, const std::string& fullName,
                                                           const std::string& host);

// This process's identity (getpwuid, $HOME, gethostname), made on first use.
const Identity& identity();

// Folder and file names that stay as they are, compared in lower case.
bool isKnown(std::string_view name);

// Longer input is cut first; masking costs grow with the text.
constexpr std::size_t maxInputBytes = 1 << 20;

// The text with home, paths, quoted file names and the names of the user and
// the computer masked; invalid UTF-8 becomes U+FFFD.
std::string apply(std::string_view text);
std::string apply(std::string_view text, const Identity& who);

// One path as the path pattern finds it ("/..." or "~/...").
std::string maskPath(std::string_view path);

} // namespace vintor::Mask
