#pragma once

namespace vortane::dsp
{
// The block filters run their independent sections or channels side by side: four floats to an
// SSE register on every x86-64 processor, eight to an AVX register where the processor has AVX2
// (the masks need its 256-bit integer operations), sixteen to an AVX-512 register for the cut
// filters where it has AVX-512F. Every path performs the same IEEE single-precision operations in
// the same order on every value (nothing is contracted into FMA), so they give the same bits; the
// choice is only speed.

// The widest vector in floats (4, 8 or 16) that the processor and the operating system support,
// within the limit set by setVectorFloatsLimit. Any thread.
int vectorFloats() noexcept;

// Tests and benchmarks: compare or time the narrower paths on a processor with wider ones (4, 8 or
// 16; 16 restores the default). Call while no filter processes (it takes effect at the next block).
void setVectorFloatsLimit (int floats) noexcept;
} // namespace vortane::dsp
