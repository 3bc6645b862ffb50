// The reverb's wide path: the run of up to 16 samples of ReverbBlock.h compiled for AVX-512, with
// the scattered delay reads as gathers. It compiles on its own, outside the batches, and without
// contracting products and sums into fused multiply-adds (cmake/VortaneTargets.cmake), so that
// every value comes from the same roundings as on the plain path. Everything included before the
// instruction set is raised keeps the baseline one (inline functions shared with other sources
// must: the linker keeps one copy of each); ReverbBlock.h gives everything it defines internal
// linkage.

#include "ReverbUnit.h"
#include "ReverbInternal.h"

#include "fx/FxMath.h"
#include "dsp_common/DspHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if VORTANE_REVERB_WIDE
 #include <immintrin.h>

 #if defined (__clang__)
  #pragma clang attribute push (__attribute__ ((target ("avx512f"))), apply_to = function)
 #else
  #pragma GCC push_options
  #pragma GCC target ("avx512f", "prefer-vector-width=512")
 #endif

 #include "ReverbBlock.h"

namespace vortane::fx
{
namespace
{
    // Sixteen reads at a time as two gathers.
    struct WideReads
    {
        static constexpr bool wide = true;

        static void gather (const float* base, const int* index, int back, int count, float* nearOut, float* farOut) noexcept
        {
            if (count == 16)
            {
                // The masked form with all lanes on: the plain one starts from an undefined
                // register, which GCC 12 reports as a read of an uninitialised value.
                const __m512i at = _mm512_loadu_si512 (index);
                const __m512 zero = _mm512_setzero_ps();
                _mm512_storeu_ps (nearOut, _mm512_mask_i32gather_ps (zero, 0xffff, at, base, 4));
                _mm512_storeu_ps (farOut, _mm512_mask_i32gather_ps (zero, 0xffff, at, base - back, 4));
                return;
            }
            for (int i = 0; i < count; ++i)
            {
                nearOut[i] = base[index[i]];
                farOut[i] = base[index[i] - back];
            }
        }
    };
} // namespace

int ReverbUnit::processSubBlockWide (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    return processSubBlockWith<WideReads> (inL, inR, outL, outR, count);
}
} // namespace vortane::fx

 #if defined (__clang__)
  #pragma clang attribute pop
 #else
  #pragma GCC pop_options
 #endif

#else

namespace vortane::fx
{
int ReverbUnit::processSubBlockWide (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    return processSubBlock (inL, inR, outL, outR, count);
}
} // namespace vortane::fx

#endif
