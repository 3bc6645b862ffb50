#include "BandFluxAnalyser.h"

#include "DetectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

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

namespace
{
using Int4 = int __attribute__ ((vector_size (16)));
} // namespace

// The crossover of a piece, as a pipeline. Sample by sample the six sections (two per stage) form
// one dependency chain, and the stage inputs (high = input - low) chain the stages too; here section
// j works on sample t - j at step t, six sections in two SIMD vectors, so a step costs one section's
// latency instead of six. Every section performs exactly the float operations of processLow(), in
// the same order on the same values, and the stage inputs are the same subtractions, so the band
// signals are bit-identical (no fast-math, no FMA contraction: each operation is one IEEE
// single-precision multiply, add or subtract).
void BandFluxAnalyser::splitPiece (std::array<BandSplitStage, 3>& stageStates, const float* x, Vec4* levels,
                                   int numSamples) noexcept
{
    // Lanes: vector 0 = stage 1 sections 1, 2 and stage 2 sections 1, 2; vector 1 = stage 3 sections
    // 1, 2 and two idle lanes (zero coefficients, zero states, never stored back).
    Vec4 a1[2] {}, a2[2] {}, a3[2] {}, z1[2] {}, z2[2] {}, out[2] {};
    for (int j = 0; j < 6; ++j)
    {
        const auto& stage = stageStates[(std::size_t) (j / 2)];
        const auto& section = stage.sections[(std::size_t) (j % 2)];
        a1[j / 4][j % 4] = stage.a1;
        a2[j / 4][j % 4] = stage.a2;
        a3[j / 4][j % 4] = stage.a3;
        z1[j / 4][j % 4] = section.z1;
        z2[j / 4][j % 4] = section.z2;
    }

    constexpr int maxPiece = pieceLength;
    float low1[maxPiece], low2[maxPiece], high1[maxPiece], high2[maxPiece];
    const Vec4 two { 2.0f, 2.0f, 2.0f, 2.0f };

    // Head and tail steps (masked) have sections without a sample, which keep their states, and
    // check every index; the body steps need neither.
    auto step = [&] (int t, auto maskedTag)
    {
        constexpr bool masked = decltype (maskedTag)::value;
        auto inRange = [&] (int index) { return ! masked || (index >= 0 && index < numSamples); };

        // Stage inputs: section 2 j + 1 takes the low output of the section before it one step
        // earlier; a stage's first section takes the previous stage's high output, input - low.
        // Subtracting +0 leaves the other lanes' values exactly as they are.
        const float input = inRange (t) ? x[t] : 0.0f;
        const float inputTwoBack = inRange (t - 2) ? x[t - 2] : 0.0f;
        const float high1Input = inRange (t - 4) ? high1[t - 4] : 0.0f;
        const Vec4 in0 = Vec4 { input, out[0][0], inputTwoBack, out[0][2] } - Vec4 { 0.0f, 0.0f, out[0][1], 0.0f };
        const Vec4 in1 = Vec4 { high1Input, out[1][0], 0.0f, 0.0f } - Vec4 { out[0][3], 0.0f, 0.0f, 0.0f };
        const Vec4 in[2] = { in0, in1 };

        for (int v = 0; v < 2; ++v)
        {
            const Vec4 h = in[v] - z2[v];
            const Vec4 b = a1[v] * z1[v] + a2[v] * h;
            const Vec4 l = z2[v] + a2[v] * z1[v] + a3[v] * h;
            Vec4 newZ1 = two * b - z1[v];
            Vec4 newZ2 = two * l - z2[v];
            if constexpr (masked)
            {
                const Int4 sample = t - (Int4 { 0, 1, 2, 3 } + 4 * v);
                const Int4 valid = (sample >= 0) & (sample < numSamples);
                newZ1 = valid ? newZ1 : z1[v];
                newZ2 = valid ? newZ2 : z2[v];
            }
            z1[v] = newZ1;
            z2[v] = newZ2;
            out[v] = l;
        }

        // What this step finished: low 1 of sample t - 1, high 1 of t - 2, low 2 of t - 3, high 2
        // of t - 4 and low 3 of t - 5, which completes the band signals of t - 5.
        if (inRange (t - 1))
            low1[t - 1] = out[0][1];
        if (inRange (t - 2))
            high1[t - 2] = in0[2];
        if (inRange (t - 3))
            low2[t - 3] = out[0][3];
        if (inRange (t - 4))
            high2[t - 4] = in1[0];
        const int done = t - 5;
        if (inRange (done))
        {
            const float low3 = out[1][1];
            const Vec4 signal { low1[done], low2[done], low3, high2[done] - low3 };
            levels[done] = (Vec4) ((Int4) signal & 0x7fffffff);
        }
    };

    using Masked = std::true_type;
    using Unmasked = std::false_type;
    const int steps = numSamples + 5;
    int t = 0;
    for (; t < std::min (5, steps); ++t)
        step (t, Masked {});
    for (; t < numSamples; ++t)
        step (t, Unmasked {});
    for (; t < steps; ++t)
        step (t, Masked {});

    for (int j = 0; j < 6; ++j)
    {
        auto& section = stageStates[(std::size_t) (j / 2)].sections[(std::size_t) (j % 2)];
        section.z1 = z1[j / 4][j % 4];
        section.z2 = z2[j / 4][j % 4];
    }
}

// (w[0] + w[1] + w[2] + w[3]) * 0.25 of every sample's weighted band values, four samples at a time;
// returns the first sample whose flux or ratio sum is not finite (numSamples when none is).
int BandFluxAnalyser::weightedSums (const Vec4* fluxBands, const Vec4* ratioBands, float* fluxOut, float* ratioOut,
                                    int numSamples) noexcept
{
    // Bands to lanes: lane j of the result holds band `band` of sample j.
    auto transposedSum = [] (const Vec4* v)
    {
        const Vec4 t0 = __builtin_shufflevector (v[0], v[1], 0, 4, 1, 5);
        const Vec4 t1 = __builtin_shufflevector (v[2], v[3], 0, 4, 1, 5);
        const Vec4 t2 = __builtin_shufflevector (v[0], v[1], 2, 6, 3, 7);
        const Vec4 t3 = __builtin_shufflevector (v[2], v[3], 2, 6, 3, 7);
        const Vec4 band0 = __builtin_shufflevector (t0, t1, 0, 1, 4, 5);
        const Vec4 band1 = __builtin_shufflevector (t0, t1, 2, 3, 6, 7);
        const Vec4 band2 = __builtin_shufflevector (t2, t3, 0, 1, 4, 5);
        const Vec4 band3 = __builtin_shufflevector (t2, t3, 2, 3, 6, 7);
        return (band0 + band1 + band2 + band3) * 0.25f;
    };
    const Int4 exponent { 0x7f800000, 0x7f800000, 0x7f800000, 0x7f800000 };

    int k = 0;
    for (; k + 4 <= numSamples; k += 4)
    {
        const Vec4 fluxSum = transposedSum (fluxBands + k);
        const Vec4 ratioSum = transposedSum (ratioBands + k);
        std::memcpy (fluxOut + k, &fluxSum, sizeof fluxSum);
        std::memcpy (ratioOut + k, &ratioSum, sizeof ratioSum);
        // non-finite exactly when all exponent bits are set
        const Int4 broken = (((Int4) fluxSum & exponent) == exponent) | (((Int4) ratioSum & exponent) == exponent);
        if ((broken[0] | broken[1] | broken[2] | broken[3]) != 0)
        {
            for (int lane = 0; lane < 4; ++lane)
                if (broken[lane] != 0)
                    return k + lane;
        }
    }
    for (; k < numSamples; ++k)
    {
        const Vec4 wf = fluxBands[k], wr = ratioBands[k];
        fluxOut[k] = (wf[0] + wf[1] + wf[2] + wf[3]) * 0.25f;
        ratioOut[k] = (wr[0] + wr[1] + wr[2] + wr[3]) * 0.25f;
        if (! std::isfinite (fluxOut[k]) || ! std::isfinite (ratioOut[k]))
            return k;
    }
    return numSamples;
}

void BandFluxAnalyser::processBlock (const float* x, float* weightedFluxOut, float* weightedRatioOut,
                                     int numSamples) noexcept
{
    // The same arithmetic as process(), in the same order, so the results are bit-identical; but the
    // states live in locals (the output pointers could alias the members, which would force a store
    // and reload of every state each sample) and the four band followers run as one SIMD vector.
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

    // Two passes over pieces (the crossover, then the followers) keep each loop small enough to stay
    // in registers.
    Vec4 levels[pieceLength], weightedRatioBands[pieceLength];
    for (int pieceStart = 0, pieceSize = 0; pieceStart < numSamples; pieceStart += pieceSize)
    {
        pieceSize = std::min (pieceLength, numSamples - pieceStart);
        splitPiece (stageStates, x + pieceStart, levels, pieceSize);

        // The followers first, keeping each sample's weighted band values; the weighted sums then
        // run four samples at a time, one sample per lane, instead of adding across the lanes of
        // every sample. Each sum still adds band 1, 2, 3, 4 in that order, so the results are the
        // same bits.
        Vec4* weightedFluxBands = levels; // a level is read before its slot is overwritten
        for (int k = 0; k < pieceSize; ++k)
        {
            const Vec4 level = levels[k];

            fast = flush (fastC * fast + fastRest * level);
            slow = flush (slowC * slow + slowRest * level);
            const Vec4 rise = fast - previousFast, decayed = decay * flux;
            flux = flush (rise < decayed ? decayed : rise); // std::max (rise, decayed)
            previousFast = fast;
            const Vec4 fastOverSlow = slow <= 1.0e-10f ? splat (1.0f) : fast / slow;
            const Vec4 excess = fastOverSlow - 1.0f;
            ratio = 0.0f < excess ? excess : Vec4 {}; // std::max (0, excess)

            weightedFluxBands[k] = weights * flux;
            weightedRatioBands[k] = weights * ratio;
        }

        float* const fluxOut = weightedFluxOut + pieceStart;
        float* const ratioOut = weightedRatioOut + pieceStart;
        const int firstBroken = weightedSums (weightedFluxBands, weightedRatioBands, fluxOut, ratioOut, pieceSize);
        if (firstBroken < pieceSize)
        {
            // A sum turned non-finite: the per-sample code restarts everything at that sample and
            // goes on from cleared states, so the rest of the piece is redone from there (the
            // crossover and the followers have run ahead of it).
            for (auto& stage : stageStates)
                stage.reset();
            fast = slow = previousFast = flux = ratio = Vec4 {};
            fluxOut[firstBroken] = ratioOut[firstBroken] = 0.0f;
            pieceSize = firstBroken + 1;
        }
        wFlux = fluxOut[pieceSize - 1];
        wRatio = ratioOut[pieceSize - 1];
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
