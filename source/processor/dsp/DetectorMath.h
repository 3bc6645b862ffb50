#pragma once

#include "dsp_common/DspHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Small numeric helpers shared by the transient detector's analysis stages and decision engines.
namespace vortane::dsp::detector
{
// One-pole coefficient exp(-1 / (ms * 0.001 * fs)). The time is limited to 0.2 .. 2000 ms so that a
// bad time can never produce a coefficient of 1 (a follower that never moves) or a negative one.
inline float timeConstantCoef (double timeMs, double sampleRate) noexcept
{
    const double ms = std::clamp (timeMs, 0.2, 2000.0);
    const double coef = std::exp (-1.0 / (ms * 0.001 * sampleRate));
    return (float) std::clamp (coef, 0.0, 0.999999);
}

// The detector's levels decay exponentially toward silence; below this they are exactly 0 so the
// followers never sink into denormals.
inline float flushLevel (float value) noexcept
{
    return std::abs (value) < 1.0e-20f ? 0.0f : value;
}

// y <- c * y + (1 - c) * target
inline float onePoleStep (float current, float target, float coef) noexcept
{
    return coef * current + (1.0f - coef) * target;
}

// The followers pick their attack or release coefficient without a jump (see the helper).
using vortane::dsp::selectWithoutBranch;

// Truncates a parameter value to an integer index within lo..hi. A non-finite value (which a cast to
// int would turn into undefined behaviour) gives lo.
inline int truncatedIndex (float value, int lo, int hi) noexcept
{
    if (! (value >= (float) lo))
        return lo;
    if (value >= (float) hi)
        return hi;
    return (int) value;
}

// Clamps a parameter value; a non-finite value gives lo.
inline float clampedValue (float value, float lo, float hi) noexcept
{
    if (! (value >= lo))
        return lo;
    return value > hi ? hi : value;
}
} // namespace vortane::dsp::detector
