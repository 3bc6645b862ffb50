#pragma once

#include <algorithm>
#include <cmath>

// Shared numeric helpers of the effects: fast approximations and tempo-sync conversions.
namespace vortane::fx
{
// 2 pi as a float, for the effects' coefficient formulas.
inline constexpr float twoPi = 6.28318531f;

// A value that is not a finite number (a sample, a setting) counts as zero.
inline float finiteOr0 (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// Rational tanh approximation. The argument is clamped so that extreme inputs cannot overflow the
// polynomial into inf/inf; inside +-1e4 the result is the plain formula.
inline float fastTanh (float x) noexcept
{
    if (! std::isfinite (x))
        return std::isnan (x) ? 0.0f : (x > 0.0f ? 1.0f : -1.0f);
    x = std::clamp (x, -1.0e4f, 1.0e4f);
    const float q = x * x;
    const float y = x * (0.77306265f + std::abs (x) * (1.0f + q * (0.7571185f + 0.013933236f * q * q)));
    return y / (std::abs (y) + 0.7959565f);
}

// Bhaskara sine of a phase in cycles. The phase is wrapped with floor so that a huge phase never
// spins a loop on the audio thread.
inline float fastSin (float phaseCycles) noexcept
{
    constexpr float pi = 3.1415927f;
    if (! std::isfinite (phaseCycles))
        return 0.0f;
    float x = phaseCycles * twoPi;
    x -= twoPi * std::floor (x / twoPi);
    if (x < 0.0f || x >= twoPi)
        x = 0.0f;
    const bool negative = x > pi;
    const float c = negative ? x - pi : x;
    const float d = (pi - c) * c;
    const float e = 49.348026f - 4.0f * d;
    const float result = 16.0f * d / e;
    return negative ? -result : result;
}

// A host tempo that every effect may trust: missing, non-finite or non-positive is 120 BPM,
// anything else is held inside 1..1000 BPM.
inline double safeTempoBpm (double bpm) noexcept
{
    if (! std::isfinite (bpm) || bpm <= 0.0)
        return 120.0;
    return std::clamp (bpm, 1.0, 1000.0);
}

// Truncates a synced choice value toward zero without undefined behaviour for huge or NaN values.
inline int syncIndex (float value) noexcept
{
    if (! std::isfinite (value))
        return -1;
    return (int) std::clamp (value, -1.0e6f, 1.0e6f);
}

namespace sync
{
    // Delay time in ms for DELAY_TIME_SYNC; out-of-range indices count as "1/1".
    inline float delayTimeMs (float syncValue, double bpm) noexcept
    {
        static constexpr float k[] = { 1, 2, 3, 4, 6, 8, 12, 16, 24, 32 };
        int i = syncIndex (syncValue);
        if (i < 0 || i > 9)
            i = 0;
        const float tempo = std::max (1.0f, (float) bpm);
        return 240000.0f / (tempo * k[i]);
    }

    // Flanger LFO rate in Hz for FLANGER_RATE_SYNC; out-of-range indices count as "4/1".
    inline float flangerRateHz (float syncValue, double bpm) noexcept
    {
        static constexpr float k[] = { 0.25f, 0.333333f, 0.5f, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32 };
        int i = syncIndex (syncValue);
        if (i < 0 || i > 12)
            i = 0;
        const float tempo = std::max (1.0f, (float) bpm);
        return tempo * k[i] / 240.0f;
    }

    // Grains per second for GRAIN_RATE_SYNC; out-of-range indices count as "1/1".
    inline float grainRate (float syncValue, double bpm) noexcept
    {
        static constexpr float k[] = { 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 64 };
        int i = syncIndex (syncValue);
        if (i < 0 || i > 10)
            i = 0;
        const float tempo = std::max (1.0f, (float) bpm);
        return tempo * k[i] / 240.0f;
    }

    // Reverb pre-delay in ms for REVERB_PREDELAY_SYNC: index 0 is no pre-delay, unknown indices "1/64".
    inline float reverbPredelayMs (float syncValue, double bpm) noexcept
    {
        static constexpr float k[] = { 0, 64, 32, 24, 16, 12, 8, 6, 4, 3, 2, 1 };
        const int i = syncIndex (syncValue);
        if (i == 0)
            return 0.0f;
        const float divisor = (i >= 1 && i <= 11) ? k[i] : 64.0f;
        const float tempo = std::max (1.0f, (float) bpm);
        return 240000.0f / (tempo * divisor);
    }

    // Repeater repetition length in samples for CHOP_RATE_SYNC (index clamped into 0..9).
    inline double repeaterLengthSamples (float syncValue, double bpm, double sampleRate) noexcept
    {
        static constexpr double d[] = { 1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 6, 1.0 / 8, 1.0 / 12, 1.0 / 16, 1.0 / 24, 1.0 / 32 };
        const int i = std::clamp (syncIndex (syncValue), 0, 9);
        const double tempo = (std::isfinite (bpm) && bpm > 0.0) ? bpm : 120.0;
        return sampleRate * (240.0 / tempo) * d[i];
    }
} // namespace sync
} // namespace vortane::fx
