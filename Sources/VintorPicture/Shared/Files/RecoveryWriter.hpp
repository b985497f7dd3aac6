#pragma once

// The one thread that writes recovery copies: of low priority (a nice value
// of its own), one job at a time, each run inside a oneTBB arena of one so
// that packing a copy never takes the workers the user's work needs.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vintor::Recovery {

// The writer thread's nice value: a tenth of a normal thread's share of a busy core.
inline constexpr int writerNice = 10;

class Writer {
public:
    Writer();
    // Lets the job in hand finish, then ends the thread.
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Hands job to the thread; false (and nothing done) while another is in hand.
    bool start(std::function<void()> job);
    bool busy() const;
    // Waits at most limit for the job in hand; true when none is left.
    bool waitFor(std::chrono::milliseconds limit);

private:
    void run();

    mutable std::mutex gate;
    std::condition_variable changed;
    std::function<void()> job;
    bool stopping = false;
    std::thread thread;
};

} // namespace vintor::Recovery
