#include "VintorEngine/Filters/FiltersCore.hpp"

#include <tbb/parallel_for.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>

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

namespace {
[[noreturn]] void filtersNotBuilt() { throw std::runtime_error("not built yet"); }
} // namespace

BufPtr<Float4> pre(const Bitmap32&, FilterContext&) { filtersNotBuilt(); }
uint32_t post(Float4) { filtersNotBuilt(); }
std::shared_ptr<Bitmap32> post(const Buf<Float4>&, int64_t, int64_t, FilterContext&) { filtersNotBuilt(); }
int64_t columnChunk(int64_t w, int64_t h) {
    const int64_t q = 16384 / h;
    const int64_t c = q < 5 ? 4 : q < 65 ? q : 64;
    return std::min(c, w);
}
void box(const Float4*, Float4*, int64_t, int64_t, int64_t) { filtersNotBuilt(); }
void box(const float*, float*, int64_t, int64_t, int64_t) { filtersNotBuilt(); }
void boxBlur(Buf<Float4>&, int64_t, int64_t, int64_t, FilterContext&, double, double) { filtersNotBuilt(); }
void boxBlur(Buf<float>&, int64_t, int64_t, int64_t, FilterContext&) { filtersNotBuilt(); }
std::vector<float> kernel(double) { filtersNotBuilt(); }
void convolve(const Float4*, Float4*, int64_t, int64_t, const float*, int64_t) { filtersNotBuilt(); }
void convolve(const float*, float*, int64_t, int64_t, const float*, int64_t) { filtersNotBuilt(); }
void gauss(Buf<Float4>&, int64_t, int64_t, double, FilterContext&, double, double) { filtersNotBuilt(); }
void herk(UShort4*, UShort4*, int64_t, int64_t, int64_t, bool) { filtersNotBuilt(); }
void morph(Buf<UShort4>&, int64_t, int64_t, int64_t, bool, FilterContext&, double, double) { filtersNotBuilt(); }
void windowed(const Buf<uint8_t>&, const Buf<uint8_t>*, int64_t, int64_t, int64_t, FilterContext&, double, double,
              const Visitor&) { filtersNotBuilt(); }
BytePlanes split(const Bitmap32&, FilterContext&) { filtersNotBuilt(); }
std::shared_ptr<Bitmap32> join(const BytePlanes&, int64_t, int64_t, FilterContext&) { filtersNotBuilt(); }
bool isOpaque(const Bitmap32&, FilterContext&) { filtersNotBuilt(); }
std::shared_ptr<Bitmap32> surface(const Bitmap32&, int64_t, double, FilterContext&) { filtersNotBuilt(); }

} // namespace vintor::Filters
