#include "BandFluxAnalyser.h"

#include "DetectorMath.h"

#include <algorithm>
#include <cmath>

namespace vortane::dsp
{
using detector::flushLevel;
using detector::onePoleStep;

void BandFluxAnalyser::BandSplitStage::setup (double cutoffHz, double sampleRate) noexcept
{
    const double g = std::tan (3.14159265358979323846 * cutoffHz / sampleRate);
    const double k = std::sqrt (2.0);
    const double c1 = 1.0 / (1.0 + g * (g + k));
    a1 = (float) c1;
    a2 = (float) (g * c1);
    a3 = (float) (g * g * c1);
}

float BandFluxAnalyser::BandSplitStage::processLow (float in) noexcept
{
    float signal = in;
    for (auto& s : sections)
    {
        const float h = signal - s.z2;
        const float b = a1 * s.z1 + a2 * h;
        const float l = s.z2 + a2 * s.z1 + a3 * h;
        s.z1 = 2.0f * b - s.z1;
        s.z2 = 2.0f * l - s.z2;
        signal = l;
    }
    return signal;
}

BandFluxAnalyser::BandFluxAnalyser (double sampleRate)
{
    const double nyquistGuard = 0.45 * sampleRate;
    stages[0].setup (std::min (200.0, nyquistGuard), sampleRate);
    stages[1].setup (std::min (1000.0, nyquistGuard), sampleRate);
    stages[2].setup (std::min (5000.0, nyquistGuard), sampleRate);

    fastCoef = (float) std::exp (-1000.0 / sampleRate);
    slowCoef = (float) std::exp (-33.333336 / sampleRate);
    fluxDecay = (float) std::exp (-333.33334 / sampleRate);
}

void BandFluxAnalyser::reset() noexcept
{
    for (auto& s : stages)
        s.reset();
    bands = {};
    weightedFlux = 0.0f;
    weightedRatio = 0.0f;
}

void BandFluxAnalyser::calibrate (float rmsLevel) noexcept
{
    for (auto& band : bands)
    {
        band.fast = 0.25f * rmsLevel;
        band.previousFast = 0.25f * rmsLevel;
        band.slow = 0.375f * rmsLevel;
    }
}

void BandFluxAnalyser::process (float x) noexcept
{
    std::array<float, numBands> bandSignal {};
    const float low1 = stages[0].processLow (x);
    const float high1 = x - low1;
    const float low2 = stages[1].processLow (high1);
    const float high2 = high1 - low2;
    const float low3 = stages[2].processLow (high2);
    bandSignal = { low1, low2, low3, high2 - low3 };

    for (std::size_t b = 0; b < bands.size(); ++b)
    {
        auto& band = bands[b];
        const float level = std::abs (bandSignal[b]);
        band.fast = flushLevel (onePoleStep (band.fast, level, fastCoef));
        band.slow = flushLevel (onePoleStep (band.slow, level, slowCoef));
        band.flux = flushLevel (std::max (band.fast - band.previousFast, fluxDecay * band.flux));
        band.previousFast = band.fast;
        const float fastOverSlow = band.slow <= 1.0e-10f ? 1.0f : band.fast / band.slow;
        band.ratio = std::max (0.0f, fastOverSlow - 1.0f);
    }

    weightedFlux = (0.5f * bands[0].flux + 0.8f * bands[1].flux + 1.2f * bands[2].flux + 1.5f * bands[3].flux) * 0.25f;
    weightedRatio = (0.5f * bands[0].ratio + 0.8f * bands[1].ratio + 1.2f * bands[2].ratio + 1.5f * bands[3].ratio) * 0.25f;

    // The crossovers are stable for finite input; should a state still turn non-finite, start over.
    if (! std::isfinite (weightedFlux) || ! std::isfinite (weightedRatio))
        reset();
}

void BandFluxAnalyser::processBlock (const float* x, float* weightedFluxOut, float* weightedRatioOut,
                                     int numSamples) noexcept
{
    // A tight loop of its own lets consecutive samples overlap in the CPU, which they cannot while
    // the analyser sits inside the detector's long per-sample decision code.
    for (int i = 0; i < numSamples; ++i)
    {
        process (x[i]);
        weightedFluxOut[i] = weightedFlux;
        weightedRatioOut[i] = weightedRatio;
    }
}
} // namespace vortane::dsp
