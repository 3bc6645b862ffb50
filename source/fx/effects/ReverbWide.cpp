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
  // GCC 12's AVX-512 header starts several intrinsics from a deliberately undefined register,
  // which its own flow analysis then reports as maybe read uninitialised (GCC bug 105593).
  #pragma GCC diagnostic push
  #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
 #endif

 #include "ReverbBlock.h"

namespace vortane::fx
{
namespace
{
    // Sixteen reads at a time: positions and fractions as integer and float vectors, two gathers,
    // the interpolation; shorter runs read one at a time.
    struct WideReads
    {
        static constexpr bool wide = true;

        static void read (const DelayReads& r, const float* delay, int count, float* out) noexcept
        {
            if (count == 16)
            {
                const __m512i lane = _mm512_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
                const __m512 d = _mm512_loadu_ps (delay);
                const __m512i n = _mm512_cvttps_epi32 (d);
                const __m512 f = _mm512_sub_ps (d, _mm512_cvtepi32_ps (n));
                const __m512i write = _mm512_add_epi32 (_mm512_set1_epi32 (r.write), _mm512_mullo_epi32 (lane, _mm512_set1_epi32 (r.writeStep)));
                const __m512i wrapped = _mm512_and_si512 (_mm512_sub_epi32 (write, n), _mm512_set1_epi32 (r.mask));
                const __m512i offset = _mm512_add_epi32 (_mm512_set1_epi32 (r.offset), _mm512_mullo_epi32 (lane, _mm512_set1_epi32 (r.offsetStep)));
                const __m512i at = _mm512_add_epi32 (_mm512_sllv_epi32 (wrapped, _mm512_set1_epi32 (r.shift)), offset);
                // The masked gathers with every lane on: the plain ones start from an undefined
                // register, which GCC 12 reports as a read of an uninitialised value.
                const __m512 zero = _mm512_setzero_ps();
                const __m512 nearValue = _mm512_mask_i32gather_ps (zero, 0xffff, at, r.base, 4);
                const __m512 farValue = _mm512_mask_i32gather_ps (zero, 0xffff, at, r.base - r.back, 4);
                const __m512 rest = _mm512_sub_ps (_mm512_set1_ps (1.0f), f);
                _mm512_storeu_ps (out, _mm512_add_ps (_mm512_mul_ps (rest, nearValue), _mm512_mul_ps (f, farValue)));
                return;
            }
            for (int i = 0; i < count; ++i)
            {
                const int n = (int) delay[i];
                const float f = delay[i] - (float) n;
                const float* at = r.base + (((r.write + r.writeStep * i - n) & r.mask) << r.shift) + r.offset + r.offsetStep * i;
                out[i] = (1.0f - f) * at[0] + f * at[-r.back];
            }
        }

        // One butterfly stage over partners half apart: the lower of a pair gets own + partner,
        // the upper partner - own, as in hadamardInPlace's stages (its first + (-1 x second) is
        // second subtracted exactly).
        static __m512 butterfly (__m512 v, __m512i partner, __mmask16 upper) noexcept
        {
            const __m512 other = _mm512_permutexvar_ps (partner, v);
            return _mm512_mask_sub_ps (_mm512_add_ps (v, other), upper, other, v);
        }

        static void hadamard (float* values) noexcept
        {
            __m512 v = _mm512_loadu_ps (values);
            v = butterfly (v, _mm512_setr_epi32 (1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14), 0xaaaa);
            v = butterfly (v, _mm512_setr_epi32 (2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13), 0xcccc);
            v = butterfly (v, _mm512_setr_epi32 (4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11), 0xf0f0);
            v = _mm512_mul_ps (_mm512_set1_ps (0.25f),
                               butterfly (v, _mm512_setr_epi32 (8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7), 0xff00));
            // Into the swapped rows: the swap of the two lowest bits is its own inverse.
            _mm512_storeu_ps (values, _mm512_permutexvar_ps (_mm512_setr_epi32 (0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15), v));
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
  #pragma GCC diagnostic pop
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
