#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vortane::dsp
{
// Running maximum of the last `window` pushed values, for values that are never NaN (the detector
// pushes envelope levels, which are at least 0).
//
// The stream is cut into pieces of `window` values. For the piece just completed the class keeps the
// maximum of every suffix; for the piece being filled, the maximum of its prefix so far. A window
// that ends inside the current piece is that prefix plus a suffix of the previous piece, so the
// maximum is one comparison per push, without the data-dependent branches of a monotonic deque
// (which mispredict on noisy input); the suffixes cost one more comparison per value, once per
// piece. The result is exactly the largest value in the window.
// Audio thread only (reserve may allocate and belongs to construction).
class SlidingExtremumWindow
{
public:
    // Reserves room for windows up to maxWindow without allocation.
    void reserve (int maxWindow);

    // Starts over with a window of the given length (at least 1) that holds only zeros.
    void reset (int windowLength) noexcept;

    void push (float value) noexcept
    {
        const auto k = (std::size_t) position;
        pieceValues[k] = value;
        prefixMaximum = k == 0 ? value : std::max (prefixMaximum, value);
        maximum = std::max (suffixMaxima[k + 1], prefixMaximum);
        if (++position == window)
            completePiece();
    }

    // The maximum of the last windowLength pushed values (the zeros of a reset count as pushed).
    float getMaximum() const noexcept { return maximum; }

    int getWindowLength() const noexcept { return window; }

private:
    void completePiece() noexcept;

    std::vector<float> pieceValues;  // the current piece, window entries
    std::vector<float> suffixMaxima; // of the previous piece; entry `window` is below every value
    float prefixMaximum = 0.0f, maximum = 0.0f;
    int position = 0; // in the current piece
    int window = 1;
};
} // namespace vortane::dsp
