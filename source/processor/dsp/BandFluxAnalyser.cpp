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
    // The same arithmetic as process(), in the same order, so the results are bit-identical; but the
    // states live in locals (the output pointers could alias the members, which would force a store
    // and reload of every state each sample) and the four band followers run as one SIMD vector.
    using Vec4 = float __attribute__ ((vector_size (16)));
    using Int4 = int __attribute__ ((vector_size (16)));
    auto splat = [] (float v) { return Vec4 { v, v, v, v }; };
    // flushLevel() lane by lane: |v| < 1e-20 becomes 0 (NaN stays NaN, as in the scalar code)
    auto flush = [] (Vec4 v)
    {
        const Vec4 magnitude = (Vec4) ((Int4) v & 0x7fffffff);
        return magnitude < 1.0e-20f ? Vec4 {} : v;
    };

    auto stageStates = stages;
    Vec4 fast, slow, previousFast, flux, ratio;
    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = bands[(std::size_t) b];
        fast[b] = band.fast;
        slow[b] = band.slow;
        previousFast[b] = band.previousFast;
        flux[b] = band.flux;
        ratio[b] = band.ratio;
    }
    const Vec4 fastC = splat (fastCoef), fastRest = splat (1.0f - fastCoef);
    const Vec4 slowC = splat (slowCoef), slowRest = splat (1.0f - slowCoef);
    const Vec4 decay = splat (fluxDecay);
    const Vec4 weights { 0.5f, 0.8f, 1.2f, 1.5f };
    float wFlux = weightedFlux, wRatio = weightedRatio;

    // Two passes over short pieces (the crossover, then the followers) keep each loop small enough
    // to stay in registers.
    constexpr int pieceLength = 32;
    Vec4 levels[pieceLength];
    for (int pieceStart = 0, pieceSize = 0; pieceStart < numSamples; pieceStart += pieceSize)
    {
        pieceSize = std::min (pieceLength, numSamples - pieceStart);
        for (int k = 0; k < pieceSize; ++k)
        {
            const float in = x[pieceStart + k];
            const float low1 = stageStates[0].processLow (in);
            const float high1 = in - low1;
            const float low2 = stageStates[1].processLow (high1);
            const float high2 = high1 - low2;
            const float low3 = stageStates[2].processLow (high2);
            const Vec4 signal { low1, low2, low3, high2 - low3 };
            levels[k] = (Vec4) ((Int4) signal & 0x7fffffff);
        }

        for (int k = 0; k < pieceSize; ++k)
        {
            const int i = pieceStart + k;
            const Vec4 level = levels[k];

            fast = flush (fastC * fast + fastRest * level);
            slow = flush (slowC * slow + slowRest * level);
            const Vec4 rise = fast - previousFast, decayed = decay * flux;
            flux = flush (rise < decayed ? decayed : rise); // std::max (rise, decayed)
            previousFast = fast;
            const Vec4 fastOverSlow = slow <= 1.0e-10f ? splat (1.0f) : fast / slow;
            const Vec4 excess = fastOverSlow - 1.0f;
            ratio = 0.0f < excess ? excess : Vec4 {}; // std::max (0, excess)

            const Vec4 wf = weights * flux, wr = weights * ratio;
            wFlux = (wf[0] + wf[1] + wf[2] + wf[3]) * 0.25f;
            wRatio = (wr[0] + wr[1] + wr[2] + wr[3]) * 0.25f;

            if (! std::isfinite (wFlux) || ! std::isfinite (wRatio))
            {
                // The crossover has run ahead of this sample: redo the rest of the piece from cleared
                // states, as the per-sample code would.
                for (auto& s : stageStates)
                    s.reset();
                fast = slow = previousFast = flux = ratio = Vec4 {};
                wFlux = wRatio = 0.0f;
                weightedFluxOut[i] = wFlux;
                weightedRatioOut[i] = wRatio;
                pieceSize = k + 1;
                break;
            }
            weightedFluxOut[i] = wFlux;
            weightedRatioOut[i] = wRatio;
        }
    }

    stages = stageStates;
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(std::size_t) b];
        band.fast = fast[b];
        band.slow = slow[b];
        band.previousFast = previousFast[b];
        band.flux = flux[b];
        band.ratio = ratio[b];
    }
    weightedFlux = wFlux;
    weightedRatio = wRatio;
}
} // namespace vortane::dsp
