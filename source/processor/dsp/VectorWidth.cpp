#include "VectorWidth.h"

#include <algorithm>
#include <atomic>

namespace vortane::dsp
{
namespace
{
    std::atomic<int> floatsLimit { 8 };

    int supportedFloats() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        // libgcc also checks that the operating system saves the wide registers (XGETBV).
        __builtin_cpu_init();
        if (__builtin_cpu_supports ("avx2"))
            return 8;
#endif
        return 4;
    }

    // Decided once when the library loads, so the audio thread never meets a first-use guard.
    const int supported = supportedFloats();
} // namespace

int vectorFloats() noexcept
{
    return std::min (supported, floatsLimit.load (std::memory_order_relaxed));
}

void setVectorFloatsLimit (int floats) noexcept
{
    floatsLimit.store (floats >= 8 ? 8 : 4, std::memory_order_relaxed);
}
} // namespace vortane::dsp
