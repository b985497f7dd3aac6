#include "VintorPicture/Shared/Files/RecoveryWriter.hpp"

#include "VintorPlatform/Processors.hpp"

#include <tbb/task_arena.h>

namespace vintor::Recovery {

Writer::Writer() : thread([this] { run(); }) {}

Writer::~Writer() {
    {
        std::lock_guard lock(gate);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

bool Writer::start(std::function<void()> next) {
    {
        std::lock_guard lock(gate);
        if (job || stopping) return false;
        job = std::move(next);
    }
    changed.notify_all();
    return true;
}

bool Writer::busy() const {
    std::lock_guard lock(gate);
    return bool(job);
}

bool Writer::waitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(gate);
    return changed.wait_for(lock, limit, [this] { return !job; });
}

void Writer::run() {
    // Yields to every other thread, yet still gets its turn when all cores are
    // busy: the idle class would starve it there and a crash would lose the
    // work it never copied. A refusal leaves it at normal priority, which works.
    // Never above the starting thread's own: a privileged user's niced run stays nice.
    platform::lowerThreadPriority(writerNice);
    tbb::task_arena one(1);
    std::unique_lock lock(gate);
    for (;;) {
        changed.wait(lock, [this] { return job || stopping; });
        if (!job) return;
        std::function<void()> work = job;
        lock.unlock();
        try {
            one.execute([&] { work(); });
        } catch (...) {
            // A job reports its own failures; one that throws is dropped.
        }
        lock.lock();
        job = nullptr;
        changed.notify_all();
    }
}

} // namespace vintor::Recovery
