#pragma once

// Cancellation of long work.

#include <atomic>
#include <exception>
#include <memory>

namespace vintor {

// Cancellation

// Thrown by CancelToken::check; distinct from every other failure.
class CancelledError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

class CancelToken {
public:
    void cancel() { flag.store(true, std::memory_order_release); }
    bool isCancelled() const { return flag.load(std::memory_order_acquire); }
    void check() const {
        if (isCancelled()) throw CancelledError();
    }
    // The shared token that nobody cancels.
    static const std::shared_ptr<CancelToken>& none();

private:
    std::atomic<bool> flag{false};
};

} // namespace vintor
