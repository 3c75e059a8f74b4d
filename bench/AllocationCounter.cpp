// The C allocator's entry points, counted and passed on to glibc's own. Defined in the
// executable, they take the place of libc's for every library in the process.
#include "bench/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
// glibc's internal names for its allocator. The wrappers below must call these, because calling
// malloc from malloc would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {
// Relaxed order is enough: the total must be exact, but no other data is published through it.
std::atomic<std::uint64_t> allocations{0};
void Count() {
    allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace bench {
std::uint64_t Allocations() {
    return allocations.load(std::memory_order_relaxed);
}
}  // namespace bench

extern "C" {

void* malloc(std::size_t size) {
    Count();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    Count();
    return __libc_calloc(count, size);
}

// Counts one per call, whether the block moves, grows in place or cannot be had.
void* realloc(void* memory, std::size_t size) {
    Count();
    return __libc_realloc(memory, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    // A power of two shares no bit with the number below it: 64 & 63 is 0, but 24 & 23 is 16, so
    // 24 is refused, uncounted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    Count();
    void* memory = __libc_memalign(alignment, size);
    // The error is the return value, and the caller's pointer stays untouched.
    if (memory == nullptr) return ENOMEM;
    *out = memory;
    return 0;
}

void* valloc(std::size_t size) {
    Count();
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size) {
    Count();
    return __libc_pvalloc(size);
}

}  // extern "C"
