#pragma once

#include <parameters/ParameterIndices.h>

namespace vortane::dsp
{
// Coefficients of one TPT state-variable EQ band. With section states s1, s2 the band computes
// h = x - s2, b = a1 s1 + a2 h, l = s2 + a2 s1 + a3 h, then s1 <- 2b - s1, s2 <- 2l - s2, and outputs
// y = m0 x + m1 b + m2 l. Shared by the lane output EQ (audio thread) and the EQ curve display
// (message thread): a plain value, safe on any thread.
struct EqBandCoefficients
{
    float g = 0.0f;  // prewarped gain tan(pi fc / fs)
    float k = 1.0f;  // damping
    float a1 = 0.0f; // section coefficients
    float a2 = 0.0f;
    float a3 = 0.0f;
    float m0 = 1.0f; // output mix: input, band-pass, low-pass
    float m1 = 0.0f;
    float m2 = 0.0f;

    // Magnitude of the band at t = tan(pi f / fs) for a display frequency f; exact for the section.
    // Coefficients with no prewarped gain (the identity record) pass the input scaled by m0.
    static float magnitudeAt (const EqBandCoefficients& coefficients, float t) noexcept;
};

// The coefficients of one band from its type, frequency, gain and Q. No side effects; callable
// from any thread. Arguments that cannot give a finite band (a sample rate of zero or below,
// non-finite values) give the identity record.
EqBandCoefficients computeBandCoefficients (EqBandType type, float frequencyHz, float gainDb, float q,
                                            float sampleRate) noexcept;
} // namespace vortane::dsp
