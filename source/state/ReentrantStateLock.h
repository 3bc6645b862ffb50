#pragma once

#include <shared_mutex>

namespace vortane
{

// Scoped guard for the state-tree lock, which is a plain (non-recursive) reader/writer lock.
//
// A change made under the lock notifies tree listeners synchronously, and those listeners read the
// trees again under the same lock. So a thread that already holds the lock must pass through nested
// guards instead of locking again (which would deadlock on std::shared_mutex). Each thread remembers
// which lock its innermost locking guard holds; only the outermost guard of a thread on a given lock
// takes it, in the mode that guard asked for. Nested guards of either mode pass without locking, so a
// nested exclusive request inside an outer shared hold runs with only the shared hold: callers must
// never write inside a shared hold.
//
// The lock object itself identifies its owner: the StateManager keeps one `std::shared_mutex` member
// (`tree_lock`) and every user builds the guard on it, e.g.
//     const ReentrantStateLock guard (stateManager.tree_lock, ReentrantStateLock::Mode::exclusive);
// Guards on two different locks may nest (the inner one locks its own and becomes the thread's owner
// until it ends); taking the outer lock again while the inner guard exists would block on the own
// thread, so owners never nest guards of two instances.
//
// Any thread except the audio thread may use it; a guard must end on the thread that built it.
class ReentrantStateLock
{
public:
    enum class Mode
    {
        shared,
        exclusive
    };

    // Blocks until the lock is available in the requested mode, unless this thread already holds it.
    ReentrantStateLock (std::shared_mutex& lockToTake, Mode mode);
    ~ReentrantStateLock();

    ReentrantStateLock (const ReentrantStateLock&) = delete;
    ReentrantStateLock& operator= (const ReentrantStateLock&) = delete;
    ReentrantStateLock (ReentrantStateLock&&) = delete;
    ReentrantStateLock& operator= (ReentrantStateLock&&) = delete;

    // True when this guard took the lock (it is the outermost guard of its thread on that lock).
    bool tookLock() const noexcept { return heldLock != nullptr; }

    // The lock held by the calling thread's innermost locking guard, or null. Calling thread only.
    static const std::shared_mutex* lockHeldByThisThread() noexcept;

private:
    std::shared_mutex* heldLock = nullptr;
    Mode heldMode = Mode::shared;
    const std::shared_mutex* previousOwner = nullptr;
    bool restoreOwner = false;
};

} // namespace vortane
