/*
 * Defines the C allocation functions for the whole program, so that calls reach note() before
 * glibc does the work. Arming zeroes one count shared by all threads, and disarm() stops the
 * counting and returns it. free is not replaced, because the memory still comes from glibc's own
 * heap.
 */
#include "MallocCounter.h"

#include <atomic>

namespace malloc_counter
{
namespace
{
    std::atomic<bool> armed { false };
    std::atomic<std::size_t> count { 0 };
} // namespace

void arm() noexcept
{
    count.store (0);
    armed.store (true);
}

std::size_t disarm() noexcept
{
    armed.store (false);
    return count.load();
}

// Called from within malloc, so it must not allocate; atomics are enough.
static void note() noexcept
{
    if (armed.load (std::memory_order_relaxed))
        count.fetch_add (1, std::memory_order_relaxed);
}
} // namespace malloc_counter

// glibc's own entry points; the replacements below only count and forward to them.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size) noexcept
{
    malloc_counter::note();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    malloc_counter::note();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size) noexcept
{
    // Counts every call, even one that shrinks the block or leaves it in place.
    malloc_counter::note();
    return __libc_realloc (pointer, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    malloc_counter::note();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    malloc_counter::note();
    void* p = __libc_memalign (alignment, size);
    // Failure is reported through the return value, and *result is left untouched.
    if (p == nullptr)
        return 12; // ENOMEM
    *result = p;
    return 0;
}
}
