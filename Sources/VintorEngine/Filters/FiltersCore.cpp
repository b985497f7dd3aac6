#include "VintorEngine/Filters/FiltersCore.hpp"

#include <tbb/parallel_for.h>

#include <atomic>
#include <exception>
#include <mutex>

namespace vintor::Filters {

namespace {

bool filtersCancelled(const FilterContext& context) { return context.cancel && context.cancel->isCancelled(); }

} // namespace

void par(FilterContext& context, int64_t count, double start, double end, const std::function<void(int64_t)>& body) {
    if (filtersCancelled(context)) throw CancelledError();
    if (count < 1) return;
    const bool reporting = end > start && bool(context.progress);
    std::atomic<int64_t> done{0};
    std::atomic<bool> failed{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    // No exception may reach the loop: it would abandon the other workers' rows
    // half-way and skip the cancellation check below.
    tbb::parallel_for(int64_t(0), count, [&](int64_t i) {
        if (filtersCancelled(context) || failed.load(std::memory_order_relaxed)) return;
        try {
            body(i);
        } catch (...) {
            std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) failure = std::current_exception();
            failed.store(true, std::memory_order_relaxed);
            return;
        }
        if (!reporting) return;
        const int64_t d = done.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (d % 32 == 0) {
            try {
                context.progress(start + double(d) * (end - start) / double(count));
            } catch (...) {
                std::lock_guard<std::mutex> hold(failureLock);
                if (!failure) failure = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
    });
    if (filtersCancelled(context)) throw CancelledError();
    if (failure) std::rethrow_exception(failure);
}

} // namespace vintor::Filters
