#pragma once

#include <atomic>
#include <cstddef>

// Counts heap allocations made while armed. The global operator new/delete overloads of this test
// binary route through it, so an allocation anywhere under processBlock shows up.
namespace allocation_counter
{
void arm() noexcept;
// Like arm(), but counts only allocations made by the calling thread, for tests that run the code
// under test on a thread of their own while JUCE's timer and message threads go on. Disarm from
// the same thread.
void armThisThreadOnly() noexcept;
std::size_t disarm() noexcept; // returns the allocations seen while armed

struct Scope
{
    Scope() noexcept { arm(); }
    ~Scope() { disarm(); }
};
} // namespace allocation_counter
