#include "VectorWidth.h"

#include <atomic>

namespace vortane::dsp
{
namespace
{
    std::atomic<bool> wideAllowed { true };

    bool processorHasAvx2() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        // libgcc also checks that the operating system saves the AVX registers (XGETBV).
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
#else
        return false;
#endif
    }

    // Decided once when the library loads, so the audio thread never meets a first-use guard.
    const bool hasAvx2 = processorHasAvx2();
} // namespace

bool wideVectorsEnabled() noexcept
{
    return hasAvx2 && wideAllowed.load (std::memory_order_relaxed);
}

void setWideVectorsAllowed (bool allowed) noexcept
{
    wideAllowed.store (allowed, std::memory_order_relaxed);
}
} // namespace vortane::dsp
