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
    head = (head + 1) % capacity;
    --count;
}

void SlidingExtremumWindow::push (float value) noexcept
{
    // Drop every older entry that can never be the maximum again.
    while (count > 0)
    {
        const int back = (head + count - 1) % capacity;
        if (values[(std::size_t) back] > value)
            break;
        --count;
    }

    const int slot = (head + count) % capacity;
    values[(std::size_t) slot] = value;
    stamps[(std::size_t) slot] = nextStamp;
    ++count;

    while (count > 0 && stamps[(std::size_t) head] <= nextStamp - window)
        popFront();

    ++nextStamp;
}
} // namespace vortane::dsp
