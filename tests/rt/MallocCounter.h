#pragma once

#include <cstddef>

// Counts calls of the C allocation functions while armed. JUCE's buffers (HeapBlock, AudioBuffer)
// allocate with malloc, calloc and realloc rather than operator new, so this catches what the
// operator-new counter cannot see. The functions are replaced for this test binary only.
namespace malloc_counter
{
void arm() noexcept;
std::size_t disarm() noexcept; // returns the C allocations seen while armed
} // namespace malloc_counter
