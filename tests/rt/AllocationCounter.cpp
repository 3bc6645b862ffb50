/*
 * Puts its own operator new and delete in place of the program's global ones, so that new
 * expressions pass through note() before taking memory from malloc or aligned_alloc. A single
 * count is shared by all threads; arming resets it and disarm() returns it. In thread-only mode a
 * flag local to each thread decides whose allocations count. The deletes only free and are not
 * counted.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace allocation_counter
{
namespace
{
    std::atomic<bool> armed { false };
    std::atomic<bool> onlyArmingThread { false };
    // Each thread has its own copy, false until that thread calls armThisThreadOnly().
    thread_local bool isArmingThread = false;
    std::atomic<std::size_t> count { 0 };
} // namespace

void arm() noexcept
{
    // The count is zeroed before armed is raised; the other way round, an allocation landing in
    // between would be lost.
    count.store (0);
    onlyArmingThread.store (false);
    armed.store (true);
}

void armThisThreadOnly() noexcept
{
    count.store (0);
    isArmingThread = true;
    // Set before armed, since the other order would let other threads' allocations count in the
    // gap.
    onlyArmingThread.store (true);
    armed.store (true);
}

std::size_t disarm() noexcept
{
    armed.store (false);
    // This clears the calling thread's copy alone, which is why the arming thread has to disarm.
    isArmingThread = false;
    return count.load();
}

// Runs inside operator new, so it must not use new itself or it would recurse without end.
static void note() noexcept
{
    if (! armed.load (std::memory_order_relaxed))
        return;
    if (onlyArmingThread.load (std::memory_order_relaxed) && ! isArmingThread)
        return;
    count.fetch_add (1, std::memory_order_relaxed);
}
} // namespace allocation_counter

static void* allocate (std::size_t size)
{
    allocation_counter::note();
    // malloc (0) may return null, which would look like a failure here, so an empty request takes
    // one byte.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

static void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    allocation_counter::note();
    const auto a = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at alignment
    // 64 become 163 / 64 * 64 = 128.
    const std::size_t rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, rounded))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms report failure as null; an exception leaving a noexcept function would end
    // the program.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, a); } catch (...) { return nullptr; }
}
// Plain and aligned blocks alike come from the C heap, so free fits every overload.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
