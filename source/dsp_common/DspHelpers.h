#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vortane::dsp
{
// Gain from decibels on the audio path: -100 dB and below is silence, exactly.
inline float gainFromDb (float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

// One-pole smoothing coefficient for a time constant in seconds.
inline float onePoleCoefficient (double seconds, double sampleRate) noexcept
{
    if (seconds <= 0.0 || sampleRate <= 0.0)
        return 0.0f;
    return (float) std::exp (-1.0 / (seconds * sampleRate));
}

// Flushes tiny magnitudes so smoothed levels and feedback never sink into denormals.
inline float flushTiny (float x) noexcept
{
    return std::abs (x) < 1.0e-15f ? 0.0f : x;
}

inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// condition ? ifTrue : ifFalse as a bit blend of two values already computed, with the result bits of
// the conditional. A jump on a noisy comparison (a follower choosing its attack or release) is
// guessed wrong about half the time; and with a plain conditional the compiler may move an arm's
// arithmetic into a branch, which keeps a loop from running both arms as one vector select.
inline float selectWithoutBranch (bool condition, float ifTrue, float ifFalse) noexcept
{
    std::uint32_t t, f;
    std::memcpy (&t, &ifTrue, sizeof t);
    std::memcpy (&f, &ifFalse, sizeof f);
    const std::uint32_t mask = 0u - (std::uint32_t) condition;
    const std::uint32_t bits = (t & mask) | (f & ~mask);
    float result;
    std::memcpy (&result, &bits, sizeof result);
    return result;
}
} // namespace vortane::dsp
