#include "state/ReentrantStateLock.h"

namespace vortane
{

namespace
{
    // One record per thread, shared by every lock of the process. Only its own thread touches it.
    thread_local const std::shared_mutex* threadOwner = nullptr;
} // namespace

ReentrantStateLock::ReentrantStateLock (std::shared_mutex& lockToTake, Mode mode)
{
    if (threadOwner == &lockToTake)
        return; // nested on this thread: the outer guard's hold covers us, whatever its mode

    if (mode == Mode::exclusive)
        lockToTake.lock();
    else
        lockToTake.lock_shared();

    heldLock = &lockToTake;
    heldMode = mode;
    previousOwner = threadOwner;
    threadOwner = &lockToTake;
    restoreOwner = true;
}

ReentrantStateLock::~ReentrantStateLock()
{
    if (restoreOwner)
        threadOwner = previousOwner;

    if (heldLock == nullptr)
        return;

    if (heldMode == Mode::exclusive)
        heldLock->unlock();
    else
        heldLock->unlock_shared();
}

const std::shared_mutex* ReentrantStateLock::lockHeldByThisThread() noexcept
{
    return threadOwner;
}

} // namespace vortane
