#pragma once

// Heap blocks for pixel planes, and the shared buffer parallel loops write into.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace vintor {

namespace detail {
// Zeroed block of n elements of the given size (at least one); throws std::bad_alloc on overflow or failure.
void* allocateZeroed(int64_t count, size_t elementSize);
// The same, its bytes left as they come: only for a maker that writes every one.
void* allocateUnfilled(int64_t count, size_t elementSize);
int64_t checkedArea(int64_t w, int64_t h);
// Has the C library keep freed large blocks for reuse rather than hand them back to the
// system; done once, before the first big block, so a decoded picture's memory serves the
// edits that follow. Later calls do nothing.
void tuneHeap();
struct FreeDeleter {
    void operator()(void* p) const noexcept;
};
} // namespace detail

// A fixed-size heap array shared by reference, so parallel loop bodies can
// write disjoint elements in place.
template <class T>
class SharedBuffer {
public:
    SharedBuffer(int64_t count, const T& repeating) : count(count < 0 ? 0 : count) {
        allocate();
        // The block comes zeroed, so a zero fill of a plain type is already done.
        if constexpr (std::is_trivially_copyable_v<T>) {
            T zero{};
            if (std::memcmp(&zero, &repeating, sizeof(T)) == 0) return;
        }
        for (int64_t i = 0; i < this->count; ++i) new (p + i) T(repeating);
    }
    struct Unfilled {};
    // Its elements left as they come: only for a maker that writes every one before any is read.
    SharedBuffer(int64_t count, Unfilled)
        requires std::is_trivially_copyable_v<T>
        : count(count < 0 ? 0 : count) {
        p = static_cast<T*>(detail::allocateUnfilled(this->count, sizeof(T)));
    }
    explicit SharedBuffer(const SharedBuffer& other) : count(other.count) {
        // Every element is made below, so the block need not be cleared first.
        p = static_cast<T*>(detail::allocateUnfilled(count, sizeof(T)));
        for (int64_t i = 0; i < count; ++i) new (p + i) T(other.p[i]);
    }
    SharedBuffer& operator=(const SharedBuffer&) = delete;
    ~SharedBuffer() {
        for (int64_t i = 0; i < count; ++i) p[i].~T();
        detail::FreeDeleter()(p);
    }

    T* p = nullptr;
    int64_t count;

    T& operator[](int64_t i) { return p[i]; }
    const T& operator[](int64_t i) const { return p[i]; }
    T* begin() { return p; }
    T* end() { return p + count; }

private:
    void allocate() { p = static_cast<T*>(detail::allocateZeroed(count, sizeof(T))); }
};

} // namespace vintor
