#pragma once

#include <cmath>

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
} // namespace vortane::dsp
