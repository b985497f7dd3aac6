#pragma once

// The error a recorded step stops with, and the sentence any error is told
// with. The window model and the tools throw and tell them, so they sit below
// the actions.

#include <exception>
#include <stdexcept>
#include <string>

namespace vintor {

// What playing an action says when it stops: the whole sentence.
class ActionError : public std::runtime_error {
public:
    explicit ActionError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// The text a person reads for an error:
// an action's sentence, a file error's message, "There is not enough
// memory." for memory run out, any error's own message, else (also for an
// error with an empty message) the given plain one.
std::string friendly(const std::exception_ptr& error, const std::string& otherwise = "An unknown error occurred.");

} // namespace vintor
