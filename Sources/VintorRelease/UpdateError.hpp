#pragma once

// The error of every update step: one message, a whole sentence the update
// window shows unchanged.

#include <stdexcept>
#include <string>

namespace vintor {

class UpdateError : public std::runtime_error {
public:
    explicit UpdateError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

} // namespace vintor
