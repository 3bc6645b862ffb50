/*
 * Turns a band's type, frequency, gain and Q into state-variable coefficients and evaluates their
 * response. The types share one section and differ in its damping, its tuning and the mix of
 * input, band-pass and low-pass. magnitudeAt relies on that mix convention, so a changed formula
 * for a type carries over to it, while a changed section needs a matching change there.
 */
#include "EqBandCoefficients.h"

#include <algorithm>
#include <cmath>

namespace vortane::dsp
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    bool allFinite (const EqBandCoefficients& c) noexcept
    {
        return std::isfinite (c.g) && std::isfinite (c.k) && std::isfinite (c.a1) && std::isfinite (c.a2)
               && std::isfinite (c.a3) && std::isfinite (c.m0) && std::isfinite (c.m1) && std::isfinite (c.m2);
    }
} // namespace

float EqBandCoefficients::magnitudeAt (const EqBandCoefficients& c, float t) noexcept
{
    // w = t / g would divide by zero for the identity record, whose section never moves.
    if (! (c.g > 0.0f))
        return std::abs (c.m0);

    // Double precision: near Nyquist t is huge and w^4 would overflow a float.
    const double w = (double) t / (double) c.g;
    const double k = c.k, m0 = c.m0, m1 = c.m1, m2 = c.m2;
    const double oneMinusW2 = 1.0 - w * w;
    // With s = jw the response is m0 + (m1 s + m2) / (s^2 + k s + 1); these are the imaginary and
    // real parts of its numerator. At a bell's centre w = 1, leaving (k + m1) / k = linearGain.
    const double bandTerm = (m0 * k + m1) * w;
    const double lowTerm = m0 * oneMinusW2 + m2;
    const double numerator = bandTerm * bandTerm + lowTerm * lowTerm;
    const double denominator = (k * w) * (k * w) + oneMinusW2 * oneMinusW2;
    return (float) std::sqrt (numerator / std::max (denominator, 1.0e-12));
}

EqBandCoefficients computeBandCoefficients (EqBandType type, float frequencyHz, float gainDb, float q,
                                            float sampleRate) noexcept
{
    if (! (sampleRate > 0.0f) || ! std::isfinite (sampleRate) || ! std::isfinite (frequencyHz)
        || ! std::isfinite (gainDb) || ! std::isfinite (q))
        return {};

    const double fs = sampleRate;
    const double qc = std::clamp ((double) q, 0.025, 40.0);
    // a squared is linearGain: 12 dB gives about 2 and 4.
    const double a = std::pow (10.0, gainDb * 0.025);
    const double linearGain = std::pow (10.0, gainDb * 0.05);
    // tan grows without bound toward fs / 2, so 48 kHz stops at 21.6 kHz.
    const double fc = frequencyHz > 0.45 * fs ? 0.45 * fs : std::max ((double) frequencyHz, 20.0);
    double g = std::tan (pi * fc / fs);
    double k = 1.0, m0 = 1.0, m1 = 0.0, m2 = 0.0;

    switch (type)
    {
        case EqBandType::Bell:
            k = 1.0 / (qc * a);
            m1 = (linearGain - 1.0) / (qc * a);
            break;
        case EqBandType::Notch:
            k = 1.0 / qc;
            m1 = -1.0 / qc;
            break;
        case EqBandType::LowShelf:
            // This shift puts half the decibels at the set frequency: a +12 dB shelf gives +6 dB
            // there.
            g = g / std::sqrt (a);
            k = 1.0 / qc;
            m1 = (a - 1.0) / qc;
            m2 = linearGain - 1.0;
            break;
        case EqBandType::HighShelf:
            g = g * std::sqrt (a);
            k = 1.0 / qc;
            m0 = linearGain;
            m1 = a * (1.0 - a) / qc;
            m2 = 1.0 - linearGain;
            break;
        // Cuts keep the neutral mix, which returns the input; LaneOutputEqBand runs them through
        // its slope filters.
        case EqBandType::LowCut:
        case EqBandType::HighCut:
        default:
            break;
    }

    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;

    EqBandCoefficients c;
    c.g = (float) g;
    c.k = (float) k;
    c.a1 = (float) a1;
    c.a2 = (float) a2;
    c.a3 = (float) (g * a2);
    c.m0 = (float) m0;
    c.m1 = (float) m1;
    c.m2 = (float) m2;

    // An extreme gain can overflow a shelf's mix; a band that cannot be built passes the signal.
    return allFinite (c) ? c : EqBandCoefficients {};
}
} // namespace vortane::dsp
