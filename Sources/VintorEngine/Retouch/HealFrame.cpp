#include "VintorEngine/Retouch/HealEngine.hpp"

#include "VintorEngine/Core/MemoryBudget.hpp"
#include "VintorPlatform/Memory.hpp"
#include "VintorPlatform/Processors.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <exception>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <tbb/task_scheduler_observer.h>

namespace vintor::Heal {

const Plan fillPlan{10, 5, 3, 2, true, 4'500'000, true};
const Plan spotPlan{6, 3, 2, 2, true, 8'000'000, false};

int64_t healCores() {
    static const int64_t cores = std::max<int64_t>(1, platform::activeProcessorCount());
    return cores;
}

namespace {

// The pool runBound works in, over the processors the process had when it was made.
// The thread that hands it work runs on the last (the first is where a system sends
// its interrupts unless told otherwise); each helper, while in the pool, on the one
// its slot names, and after it on any but the last: so that woken again it cannot be
// put where the handing thread runs.
struct BoundPool {
    explicit BoundPool(std::vector<int> list)
        : processors(std::move(list)), others(processors.begin(), processors.end() - 1),
          arena(int(processors.size()), 1), binder(*this) {}

    struct Binder : tbb::task_scheduler_observer {
        explicit Binder(BoundPool& p) : tbb::task_scheduler_observer(p.arena), pool(p) { observe(true); }
        void on_scheduler_entry(bool worker) override {
            const int slot = tbb::this_task_arena::current_thread_index();
            if (worker && slot > 0) platform::bindTo({pool.processors[size_t(slot - 1) % pool.others.size()]});
        }
        void on_scheduler_exit(bool worker) override {
            if (worker) platform::bindTo(pool.others);
        }
        BoundPool& pool;
    };

    const std::vector<int> processors;
    const std::vector<int> others;
    tbb::task_arena arena;
    Binder binder;
};

} // namespace

void runBound(const std::function<void()>& work) {
    static std::atomic<bool> busy{false};
    // A caller inside a pool of its own (one that limits the threads, or a helper of
    // one) keeps it: only a thread outside every pool hands the work over.
    const int slot = tbb::this_task_arena::current_thread_index();
    const bool outside = (slot == 0 || slot == tbb::task_arena::not_initialized) &&
                         tbb::this_task_arena::max_concurrency() == int(healCores());
    if (healCores() < 2 || !outside || busy.exchange(true)) {
        work();
        return;
    }
    struct Release {
        ~Release() { busy.store(false); }
    } release;
    // Never destroyed: its helpers may still be leaving it as the program ends.
    static BoundPool* const pool = [] {
        std::vector<int> list = platform::allowedProcessors();
        return list.size() < 2 ? nullptr : new BoundPool(std::move(list));
    }();
    const platform::ProcessorBinding caller(pool ? pool->processors.back() : -1);
    if (!caller.bound()) {
        work();
        return;
    }
    pool->arena.execute(work);
}

namespace detail {

int64_t parChunks(int64_t count, int64_t minChunk) {
    if (count < 1) return 0;
    if (minChunk < 1) minChunk = 1;
    if (count < minChunk) return 1;
    return std::max<int64_t>(1, std::min({6 * healCores(), count, count / minChunk}));
}

void parRun(int64_t count, const CancelToken& cancel, int64_t minChunk, ParBody body, void* context) {
    cancel.check();
    const int64_t chunks = parChunks(count, minChunk);
    if (chunks == 0) return;
    if (chunks == 1) {
        // Whatever ran on this thread before, the loop's vector code should not pay for it.
        platform::clearUpperVectorHalves();
        body(context, 0, count);
    } else {
        // One task per chunk, so the bounds are exactly these whatever the pool.
        // Isolated: a thread waiting for its chunks must not take up work beside,
        // a level's preparation, and keep the loop waiting for it.
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(
                tbb::blocked_range<int64_t>(0, chunks, 1),
                [&](const tbb::blocked_range<int64_t>& range) {
                    platform::clearUpperVectorHalves();
                    for (int64_t k = range.begin(); k < range.end(); ++k) {
                        if (cancel.isCancelled()) continue;
                        body(context, k * count / chunks, (k + 1) * count / chunks);
                    }
                },
                tbb::simple_partitioner());
        });
    }
    cancel.check();
}

} // namespace detail

void parWaves(int64_t steps, int64_t count, const CancelToken& cancel, const std::function<void(int64_t, int64_t)>& body) {
    cancel.check();
    if (steps < 1 || count < 1) return;
    // The neighbour an item of step s waits for, as an offset.
    auto side = [](int64_t step) { return step % 2 == 0 ? int64_t(-1) : int64_t(1); };
    std::vector<std::atomic<int>> waiting(size_t(steps * count));
    for (int64_t s = 0; s < steps; ++s)
        for (int64_t k = 0; k < count; ++k) {
            const int64_t other = k + side(s);
            waiting[size_t(s * count + k)].store(s == 0 ? 0 : 1 + (other >= 0 && other < count ? 1 : 0));
        }
    if (healCores() < 2) {
        for (int64_t s = 0; s < steps; ++s)
            for (int64_t k = 0; k < count; ++k) body(s, k);
        return;
    }
    tbb::this_task_arena::isolate([&] {
        tbb::task_group group;
        std::function<void(int64_t, int64_t)> run = [&](int64_t s, int64_t k) {
            platform::clearUpperVectorHalves();
            body(s, k);
            if (s + 1 >= steps) return;
            // The next step's items that read this one: (s + 1, k) and the one whose neighbour it is.
            for (const int64_t j : {k, k - side(s + 1)}) {
                if (j < 0 || j >= count) continue;
                if (waiting[size_t((s + 1) * count + j)].fetch_sub(1) == 1) group.run([&run, s, j] { run(s + 1, j); });
            }
        };
        for (int64_t k = 0; k < count; ++k) group.run([&run, k] { run(0, k); });
        group.wait();
    });
}

struct Beside::State {
    enum : int { waiting, taken, done, failed };
    struct Slot {
        std::atomic<int> step{waiting};
        std::exception_ptr error;
    };
    explicit State(int64_t count, std::function<void(int64_t)> w) : slots(size_t(count)), work(std::move(w)) {}
    // Runs item i unless another thread has taken it; false when it had.
    bool take(int64_t i, bool keepError) {
        Slot& slot = slots[size_t(i)];
        int expected = waiting;
        if (!slot.step.compare_exchange_strong(expected, taken)) return false;
        platform::clearUpperVectorHalves();
        try {
            work(i);
            slot.step.store(done);
        } catch (...) {
            if (!keepError) {
                slot.step.store(failed);
                slot.step.notify_all();
                throw;
            }
            slot.error = std::current_exception();
            slot.step.store(failed);
        }
        slot.step.notify_all();
        return true;
    }
    std::vector<Slot> slots;
    std::function<void(int64_t)> work;
    tbb::task_group group;
};

Beside::Beside(int64_t count, std::function<void(int64_t)> work)
    : state(std::make_unique<State>(std::max<int64_t>(count, 0), std::move(work))) {
    if (healCores() < 2) return;
    for (int64_t i = 0; i < int64_t(state->slots.size()); ++i)
        state->group.run([s = state.get(), i] { s->take(i, true); });
}

Beside::~Beside() {
    // Items nobody has taken are not wanted any more (the caller stopped early).
    for (State::Slot& slot : state->slots) {
        int expected = State::waiting;
        slot.step.compare_exchange_strong(expected, State::done);
    }
    // Every task keeps its own error, so the wait throws nothing.
    try {
        state->group.wait();
    } catch (...) {
    }
}

void Beside::need(int64_t item) {
    if (state->take(item, false)) return;
    State::Slot& slot = state->slots[size_t(item)];
    for (int step = slot.step.load(); step == State::taken; step = slot.step.load()) slot.step.wait(step);
    if (slot.step.load() == State::failed && slot.error) std::rethrow_exception(slot.error);
}

struct Together::State {
    // A deque keeps every piece's slot in place while more are given.
    std::deque<std::exception_ptr> errors;
    tbb::task_group group;
};

Together::Together() : state(std::make_unique<State>()) {}

Together::~Together() {
    try {
        state->group.wait();
    } catch (...) {
    }
}

void Together::run(std::function<void()> work) {
    std::exception_ptr* error = &state->errors.emplace_back();
    auto piece = [error, work = std::move(work)] {
        platform::clearUpperVectorHalves();
        try {
            work();
        } catch (...) {
            *error = std::current_exception();
        }
    };
    if (healCores() < 2)
        piece();
    else
        state->group.run(std::move(piece));
}

void Together::wait() {
    state->group.wait();
    for (const std::exception_ptr& error : state->errors)
        if (error) std::rethrow_exception(error);
}

Level::Level(int64_t w, int64_t h) : Level(w, h, Unfilled{}) {
    std::fill(img.begin(), img.end(), lanes::zero);
    std::fill(hole.begin(), hole.end(), uint8_t(0));
    std::fill(allowed.begin(), allowed.end(), uint8_t(0));
}

Level::Level(int64_t w, int64_t h, Unfilled)
    : w(std::max<int64_t>(w, 0)), h(std::max<int64_t>(h, 0)), n(this->w * this->h), img(size_t(n)),
      hole(size_t(n)), allowed(size_t(n)) {}

F4 premultipliedLanes(uint32_t pixel) {
    const uint32_t a = pixel >> 24;
    if (a == 0) return lanes::zero;
    const F4 c{float(Px::b(pixel)), float(Px::g(pixel)), float(Px::r(pixel)), 255.0f};
    if (a == 255) return c;
    const float k = float(a) / 255.0f;
    return F4{c[0] * k, c[1] * k, c[2] * k, float(a)};
}

uint32_t straightPixel(F4 v) {
    const float alpha = v[3];
    if (!(alpha >= 0.5f)) return 0;
    float top = alpha, scale = 255.0f / alpha;
    uint32_t a = 255;
    if (alpha > 255.0f) {
        top = 255.0f;
        scale = 1.0f;
    } else if (alpha < 255.0f) {
        a = uint32_t(std::floor(alpha + 0.5f));
    }
    auto channel = [&](float c) {
        const float t = std::max(0.0f, std::min(c, top)) * scale;
        if (!(t > 0.0f)) return 0u;
        if (t >= 255.0f) return 255u;
        return uint32_t(std::floor(t + 0.5f));
    };
    return a << 24 | channel(v[2]) << 16 | channel(v[1]) << 8 | channel(v[0]);
}

void requireMemory(double bytes) {
    const double allowance = double(MemoryBudget::allowanceFor(platform::physicalMemory()));
    if (!(bytes <= allowance)) throw HealError("This area is too large for the memory this computer has.");
}

} // namespace vintor::Heal
