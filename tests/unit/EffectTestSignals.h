#pragma once

// Signal helpers shared by the effect unit tests.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace vortane::test
{
inline constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine (double freqHz, double amplitude, double sampleRate, int numSamples, int startIndex = 0)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * freqHz * (double) (startIndex + i) / sampleRate));
    return out;
}

inline std::vector<float> whiteNoise (float amplitude, int numSamples, std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> out ((size_t) numSamples);
    for (auto& v : out)
        v = dist (rng);
    return out;
}

// Amplitude of the sinusoid at freqHz in x[start, start + length), Blackman-Harris windowed
// (sidelobes below -92 dB, so neighbouring tones a few hundred hertz away do not leak in).
inline double toneAmplitude (const std::vector<float>& x, int start, int length, double freqHz, double sampleRate)
{
    std::complex<double> sum;
    double windowSum = 0.0;
    const double w = 2.0 * pi * freqHz / sampleRate;
    for (int n = 0; n < length; ++n)
    {
        const double p = 2.0 * pi * n / (length - 1);
        const double win = 0.35875 - 0.48829 * std::cos (p) + 0.14128 * std::cos (2 * p) - 0.01168 * std::cos (3 * p);
        sum += win * (double) x[(size_t) (start + n)] * std::polar (1.0, -w * n);
        windowSum += win;
    }
    return 2.0 * std::abs (sum) / windowSum;
}

inline double toDb (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1e-30)); }

// Frequency of a steady tone from its first and last rising zero crossings (linear interpolation).
inline double zeroCrossingFrequency (const std::vector<float>& x, int start, int length, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int n = start + 1; n < start + length; ++n)
    {
        const float a = x[(size_t) (n - 1)], b = x[(size_t) n];
        if (a < 0.0f && b >= 0.0f)
        {
            const double t = (double) (n - 1) + (double) (-a) / (double) (b - a);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return (double) (crossings - 1) * sampleRate / (last - first);
}

// Strongest frequency between loHz and hiHz: Hann-windowed DFT scanned in 0.25 Hz steps around
// the coarse maximum (found on a 2 Hz grid).
inline double peakFrequency (const std::vector<float>& x, int start, int length, double sampleRate, double loHz, double hiHz)
{
    auto magnitude = [&] (double f)
    {
        std::complex<double> sum;
        const double w = 2.0 * pi * f / sampleRate;
        std::complex<double> rot = std::polar (1.0, -w), ph (1.0, 0.0);
        for (int n = 0; n < length; ++n)
        {
            const double win = 0.5 - 0.5 * std::cos (2.0 * pi * n / (length - 1));
            sum += win * (double) x[(size_t) (start + n)] * ph;
            ph *= rot;
        }
        return std::abs (sum);
    };
    double best = loHz, bestMag = -1.0;
    for (double f = loHz; f <= hiHz; f += 2.0)
        if (const double m = magnitude (f); m > bestMag)
            bestMag = m, best = f;
    const double coarse = best;
    for (double f = coarse - 2.0; f <= coarse + 2.0; f += 0.25)
        if (const double m = magnitude (f); m > bestMag)
            bestMag = m, best = f;
    return best;
}

inline bool isSubnormal (float v) { return v != 0.0f && std::fpclassify (v) == FP_SUBNORMAL; }

inline float peakOf (const std::vector<float>& x, int start = 0)
{
    float p = 0.0f;
    for (size_t i = (size_t) start; i < x.size(); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}
} // namespace vortane::test
