#include "SlidingExtremumWindow.h"

#include <limits>

namespace vortane::dsp
{
void SlidingExtremumWindow::reserve (int maxWindow)
{
    const auto needed = (std::size_t) std::max (1, maxWindow) + 1;
    if (suffixMaxima.size() < needed)
    {
        pieceValues.assign (needed, 0.0f);
        suffixMaxima.assign (needed, 0.0f);
    }
}

void SlidingExtremumWindow::reset (int windowLength) noexcept
{
    window = std::max (1, windowLength);
    // A window longer than the reserved capacity grows here (only with an enormous lookahead).
    if ((int) suffixMaxima.size() < window + 1)
        reserve (window);

    // As if a whole piece of zeros had just been completed.
    std::fill (suffixMaxima.begin(), suffixMaxima.begin() + window, 0.0f);
    suffixMaxima[(std::size_t) window] = std::numeric_limits<float>::lowest();
    position = 0;
    prefixMaximum = 0.0f;
    maximum = 0.0f;
}

void SlidingExtremumWindow::completePiece() noexcept
{
    float running = std::numeric_limits<float>::lowest();
    for (int k = window - 1; k >= 0; --k)
    {
        running = std::max (running, pieceValues[(std::size_t) k]);
        suffixMaxima[(std::size_t) k] = running;
    }
    position = 0;
}
} // namespace vortane::dsp
