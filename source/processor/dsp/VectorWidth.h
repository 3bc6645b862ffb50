#pragma once

namespace vortane::dsp
{
// The block filters run their independent sections or channels side by side, four floats to an SSE
// register on every x86-64 processor, eight to an AVX register where the processor has AVX2 (the
// masks need its 256-bit integer operations). Both paths perform the same IEEE single-precision
// operations in the same order on every value (AVX2 without FMA, so nothing is contracted), so
// they give the same bits; the choice is only speed.

// True when the eight-float path runs: the processor and the operating system support AVX2 and
// setWideVectorsAllowed has not turned it off. Any thread.
bool wideVectorsEnabled() noexcept;

// Tests and benchmarks: compare or time the four-float path on a processor with AVX2. Call while no
// filter processes (it takes effect at the next block).
void setWideVectorsAllowed (bool allowed) noexcept;
} // namespace vortane::dsp
