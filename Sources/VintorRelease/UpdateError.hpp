#pragma once

// The error of every step of the update path, and the one rule for every
// address the release module contacts.

#include <string>
#include <utility>

namespace vintor {

// One message: a whole sentence, shown to the user unchanged.
struct UpdateError {
    explicit UpdateError(std::string text) : message(std::move(text)) {}
    std::string message;
};

namespace Updates {

// Any "https" address with a host; in test mode also "http" to 127.0.0.1,
// localhost or ::1. Everything else, and anything that does not parse, is
// refused.
bool allowedURL(const std::string& address);

} // namespace Updates

} // namespace vintor
