#pragma once

#include <algorithm>
#include <type_traits>

// Added to the target attribute of a function compiled for a wider instruction set: GCC would
// otherwise contract a * b + c into one FMA (one rounding instead of two) if the set had FMA.
// Clang takes "#pragma clang fp contract(off)" in the vector code instead.
#if defined(__clang__)
    #define VORTANE_NO_FP_CONTRACT
#else
    #define VORTANE_NO_FP_CONTRACT , optimize ("fp-contract=off")
#endif

namespace vortane::dsp
{
// The block filters run their independent sections or channels side by side: four floats to an
// SSE register on every x86-64 processor, eight to an AVX register where the processor has AVX2
// (the masks need its 256-bit integer operations). Both paths perform the same IEEE single-
// precision operations in the same order on every value (nothing is contracted into FMA), so they
// give the same bits; the choice is only speed. (Sixteen-float AVX-512 code measured no faster
// than AVX2 on a processor that splits 512-bit operations in two, and on others it can lower the
// clock of the whole core, which the host's other threads would pay for.)

// The widest vector in floats (4 or 8) that the processor and the operating system support, within
// the limit set by setVectorFloatsLimit. Any thread.
int vectorFloats() noexcept;

// The compiler's vector types of `width` floats and ints (4 or 8) for the filters' vector code.
// A function taking or returning them by value would change its calling convention with the
// instruction set it is compiled for, so the filters keep them inside each function.
template <int width>
struct FloatVectors;

template <>
struct FloatVectors<4>
{
    using Float = float __attribute__ ((vector_size (16)));
    using Int = int __attribute__ ((vector_size (16)));
};

template <>
struct FloatVectors<8>
{
    using Float = float __attribute__ ((vector_size (32)));
    using Int = int __attribute__ ((vector_size (32)));
};


// The steps of a pipeline in which stage j works on sample t - j, for t = 0 .. numSamples + last - 1
// (last = the number of stages - 1): step (t, std::true_type {}) in the head and tail steps, where
// some stages have no sample, step (t, std::false_type {}) in the others, which need no checks.
// The head and tail share one call of the masked step, which keeps the inlined code (and the
// compile time) down.
template <typename Step>
[[gnu::always_inline]] inline void forEachPipelineStep (int numSamples, int last, Step&& step)
{
    const int bodyStart = std::min (last, numSamples);
    const int steps = numSamples + last;
    for (int t = 0; t < steps; ++t)
    {
        if (t == bodyStart)
        {
            for (; t < numSamples; ++t)
                step (t, std::false_type {});
            if (t == steps)
                break;
        }
        step (t, std::true_type {});
    }
}

// Tests and benchmarks: compare or time the narrower path on a processor with the wider one (4 or
// 8; 8 restores the default). Call while no filter processes (it takes effect at the next block).
void setVectorFloatsLimit (int floats) noexcept;
} // namespace vortane::dsp
