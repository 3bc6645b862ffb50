#include "SlidingExtremumWindow.h"

#include <algorithm>

namespace vortane::dsp
{
void SlidingExtremumWindow::reserve (int maxWindow)
{
    const int needed = std::max (1, maxWindow) + 1;
    if ((int) values.size() < needed)
    {
        values.assign ((std::size_t) needed, 0.0f);
        stamps.assign ((std::size_t) needed, 0);
    }
    capacity = (int) values.size();
}

void SlidingExtremumWindow::reset (int windowLength) noexcept
{
    window = std::max (1, windowLength);
    // A window longer than the reserved capacity grows here (only with an enormous lookahead).
    if (window + 1 > capacity)
        reserve (window);

    // A window full of zeros leaves a single zero in the deque: the newest one.
    head = 0;
    count = 1;
    values[0] = 0.0f;
    stamps[0] = window - 1;
    nextStamp = window;
}

void SlidingExtremumWindow::popFront() noexcept
{
    if (++head == capacity)
        head = 0;
    --count;
}

void SlidingExtremumWindow::push (float value) noexcept
{
    // Indices stay inside 0 .. 2 capacity - 1, so one conditional subtraction replaces the modulo
    // (an integer division) on this per-sample path.
    float* const v = values.data();
    std::int64_t* const s = stamps.data();

    // Drop every older entry that can never be the maximum again.
    int back = head + count - 1;
    if (back >= capacity)
        back -= capacity;
    while (count > 0)
    {
        if (v[back] > value)
            break;
        --count;
        back = back == 0 ? capacity - 1 : back - 1;
    }

    int slot = head + count;
    if (slot >= capacity)
        slot -= capacity;
    v[slot] = value;
    s[slot] = nextStamp;
    ++count;

    while (count > 0 && s[head] <= nextStamp - window)
        popFront();

    ++nextStamp;
}
} // namespace vortane::dsp
