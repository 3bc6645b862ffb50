#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vortane::dsp
{
// Running maximum of the last `window` pushed values: a monotonic deque kept in a fixed ring, so a
// push costs amortised constant time and never allocates once the capacity is reserved.
// Audio thread only (reserve may allocate and belongs to construction).
class SlidingExtremumWindow
{
public:
    // Reserves room for windows up to maxWindow without allocation.
    void reserve (int maxWindow);

    // Starts over with a window of the given length (at least 1) that holds only zeros.
    void reset (int windowLength) noexcept;

    void push (float value) noexcept;

    // The maximum of the last windowLength pushed values (the zeros of a reset count as pushed).
    float getMaximum() const noexcept { return count > 0 ? values[(std::size_t) head] : 0.0f; }

    int getWindowLength() const noexcept { return window; }

private:
    void popFront() noexcept;

    std::vector<float> values;
    std::vector<std::int64_t> stamps;
    int capacity = 0;
    int head = 0;
    int count = 0;
    int window = 1;
    std::int64_t nextStamp = 0;
};
} // namespace vortane::dsp
