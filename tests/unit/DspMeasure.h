#pragma once

#include <cmath>
#include <complex>

// Steady-state response measurement for the DSP unit tests: a sine of a whole number of hertz runs
// through the unit, the transient is discarded, and one second of output is correlated with the
// probe frequency. With a whole number of hertz the window holds a whole number of cycles, so
// harmonics and rounding products at other frequencies cancel exactly out of the measured bin.
namespace vortane::test
{
constexpr double pi = 3.14159265358979323846;

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

// process: float(float). Returns the output amplitude at frequencyHz for a unit-amplitude input sine.
template <typename Process>
double measureGain (Process&& process, int frequencyHz, double sampleRate, double settleSeconds = 0.5)
{
    const auto settle = (long) std::lround (settleSeconds * sampleRate);
    const auto window = (long) std::lround (sampleRate);
    const double w = 2.0 * pi * frequencyHz / sampleRate;
    double re = 0.0, im = 0.0;

    for (long n = 0; n < settle + window; ++n)
    {
        const double phase = w * (double) (n % window);
        const float y = process ((float) std::sin (phase));
        if (n >= settle)
        {
            re += (double) y * std::sin (phase);
            im += (double) y * std::cos (phase);
        }
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) window;
}

template <typename Process>
double measureGainDb (Process&& process, int frequencyHz, double sampleRate, double settleSeconds = 0.5)
{
    return toDb (measureGain (process, frequencyHz, sampleRate, settleSeconds));
}

// Normalised analog frequency that a bilinear (TPT) design at cutoffHz maps frequencyHz to.
inline double warpedRatio (double frequencyHz, double cutoffHz, double sampleRate)
{
    return std::tan (pi * frequencyHz / sampleRate) / std::tan (pi * cutoffHz / sampleRate);
}
} // namespace vortane::test
