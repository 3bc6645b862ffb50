// The reverb's run of up to 16 samples (processSubBlockWith) and the tank's sample step
// (networkStepWith) as templates over how the scattered delay reads are made: ReverbUnit.cpp and
// ReverbTank.cpp make them with plain loads, ReverbWide.cpp, compiled for AVX-512, with gathers.
// Every value comes from the same float operations in the same order either way, so both give the
// same output bit for bit. Everything defined here has internal linkage (an unnamed namespace, or
// a template over a type of one), so each source that includes it keeps its own copy, compiled for
// that source's instruction set. Internal to the reverb's own sources.
#pragma once

#include "ReverbUnit.h"
#include "ReverbInternal.h"

#include "fx/FxMath.h"
#include "dsp_common/DspHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vortane::fx
{
using namespace reverb;

namespace
{
    // Where a run of interpolated delay reads is made: element i of a run reads, for the delay d
    // with whole part n and fraction f, (1 - f) x at[0] + f x at[-back] (the same sum whichever
    // product comes first), at = base + (((write + writeStep x i - n) & mask) << shift) + offset +
    // offsetStep x i.
    struct DelayReads
    {
        const float* base;
        int write, writeStep, mask, shift, offset, offsetStep, back;
    };

    // The plain path: the scattered reads one at a time, in loops written out where they are made,
    // which the compiler schedules round them. A wide Reads instead has wide = true, a
    // read (const DelayReads&, const float* delay, int count, float* out) and a hadamard (float*)
    // that does what hadamardInPlace does.
    struct PlainReads
    {
        static constexpr bool wide = false;
    };

    // The plain reads of 16 rings stored position-major (rows of 16, the tank's lines and their
    // all-passes), in three passes: positions and fractions as vectors, the scattered loads, then
    // the interpolation as vectors. Ring k at the delay with whole part n and fraction f gives
    // (1 - f) x at[0] + f x at[-16], at = rows + ((write - n) & mask) x 16 + k.
    inline void readRows (const float* rows, int write, int mask, const float* delay, float* out) noexcept
    {
        int position[16];
        float fraction[16];
        for (int k = 0; k < 16; ++k)
        {
            const int n = (int) delay[k];
            fraction[k] = delay[k] - (float) n;
            position[k] = ((write - n) & mask) * 16 + k;
        }
        float nearValue[16], farValue[16];
        for (int k = 0; k < 16; ++k)
        {
            const float* at = rows + position[k];
            nearValue[k] = at[0];
            farValue[k] = at[-16];
        }
        for (int k = 0; k < 16; ++k)
            out[k] = (1.0f - fraction[k]) * nearValue[k] + fraction[k] * farValue[k];
    }

    constexpr float reflectionWeights[8] = { 0.8f, 0.7f, 0.6f, 0.5f, 0.42f, 0.35f, 0.28f, 0.22f };

    // Parabolic sine of a phase in radians.
    inline float approxSin (float phi) noexcept
    {
        phi = selectWithoutBranch (phi < 0.0f, phi + twoPi, selectWithoutBranch (phi >= twoPi, phi - twoPi, phi));
        const bool upperHalf = phi > pi;
        const float psi = selectWithoutBranch (upperHalf, phi - pi, phi);
        const float q = (pi - psi) * psi;
        const float r = 16.0f * q / (49.348026f - 4.0f * q);
        return selectWithoutBranch (upperHalf, -r, r);
    }

    constexpr float injectionSigns[16] = { 1, 1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1, -1, 1, -1, 1 };
    constexpr float leftSigns[16] = { 1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, -1, -1, 1, -1, 1 };
    constexpr float rightSigns[16] = { 1, 1, -1, -1, 1, 1, -1, -1, -1, -1, 1, 1, -1, -1, 1, 1 };

    // approxSin of a phase that is never negative (the line modulators': they start at k x pi/8,
    // only grow, and lose 2 pi only when above it), so the raise by 2 pi can never apply.
    inline float approxSinOfNonNegative (float phi) noexcept
    {
        phi = selectWithoutBranch (phi >= twoPi, phi - twoPi, phi);
        const bool upperHalf = phi > pi;
        const float psi = selectWithoutBranch (upperHalf, phi - pi, phi);
        const float q = (pi - psi) * psi;
        const float r = 16.0f * q / (49.348026f - 4.0f * q);
        return selectWithoutBranch (upperHalf, -r, r);
    }

    // One butterfly stage of the 16-point transform; the span is a constant so that every stage
    // unrolls completely.
    template <int half>
    inline void butterflyStage (const float* in, float* out) noexcept
    {
        for (int base = 0; base < 16; base += 2 * half)
            for (int j = base; j < base + half; ++j)
            {
                out[j] = in[j] + in[j + half];
                out[j + half] = in[j] - in[j + half];
            }
    }

    // A butterfly stage of span 1 or 2 as one lane-wise pass: every output is first + sign x
    // second with the pair's members gathered per lane. a + (-1 x b) is a - b exactly (a NaN may
    // come out with the other sign bit, and a NaN sum restarts the network whatever its sign), and
    // the lane-wise form vectorises where the pairs inside one vector do not.
    template <int half>
    inline void signedStage (const float* in, float* out) noexcept
    {
        float first[16], second[16], sign[16];
        for (int j = 0; j < 16; ++j)
        {
            const bool upper = (j & half) != 0;
            first[j] = in[upper ? j - half : j];
            second[j] = in[upper ? j : j + half];
            sign[j] = upper ? -1.0f : 1.0f;
        }
        for (int j = 0; j < 16; ++j)
            out[j] = first[j] + sign[j] * second[j];
    }

    // Natural-order (Sylvester) fast Walsh-Hadamard transform in four butterfly stages; output row
    // i is natural row i with its two lowest bits swapped.
    inline void hadamardInPlace (float* v) noexcept
    {
        float t[16], u[16];
        signedStage<1> (v, t);
        signedStage<2> (t, u);
        butterflyStage<4> (u, t);
        // Last stage, scaled, then into the swapped rows (the swap is its own inverse).
        static constexpr int rowOf[16] = { 0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15 };
        float w[16];
        for (int j = 0; j < 8; ++j)
        {
            w[j] = 0.25f * (t[j] + t[j + 8]);
            w[j + 8] = 0.25f * (t[j] - t[j + 8]);
        }
        for (int j = 0; j < 16; ++j)
            v[rowOf[j]] = w[j];
    }
} // namespace

//==============================================================================
template <class Reads>
bool ReverbUnit::networkStepWith (float e, float decay, bool wanderDue, float& leftOut, float& rightOut) noexcept
{
    if (wanderDue)
        updateWander();

    // Read distances as one vector loop (clampLine's selects), then the 16 scattered reads.
    float distance[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        const float current = wanderCurrent[(size_t) k] + (wanderTarget[(size_t) k] - wanderCurrent[(size_t) k]) * wanderSmoothing;
        wanderCurrent[(size_t) k] = current;
        const float v = lineNominal[(size_t) k] + current;
        const float limit = lineLimit[(size_t) k];
        distance[k] = selectWithoutBranch (v > limit, limit, selectWithoutBranch (v < 24.0f, 24.0f, v));
    }
    float y[numLines];
    if constexpr (Reads::wide)
    {
        if (warm)
            Reads::read ({ lineRows, lineWrite, 0, lineRowMask, 4, 0, 1, numLines }, distance, numLines, y);
        else
            for (int k = 0; k < numLines; ++k)
                y[k] = readLine (k, distance[k]);
    }
    else if (warm)
        readRows (lineRows, lineWrite, lineRowMask, distance, y); // as readWarmLine
    else
        for (int k = 0; k < numLines; ++k)
            y[k] = readLine (k, distance[k]);
    float mixed[numLines];
    for (int k = 0; k < numLines; ++k)
        mixed[k] = y[k] + e * injectionSigns[k] * 0.25f;

    if (--signCountdown <= 0)
    {
        const std::uint32_t x1 = lcgState * 1664525u + 1013904223u;
        signCountdown = signIntervalMin + (int) (x1 % (std::uint32_t) (signIntervalMax - signIntervalMin + 1));
        lcgState = lcgState * 389569705u + 1196435762u;
        signs[lcgState % 16u] = -signs[lcgState % 16u];
    }

    for (int k = 0; k < numLines; ++k)
        mixed[k] *= signs[(size_t) k];
    if constexpr (Reads::wide)
        Reads::hadamard (mixed);
    else
        hadamardInPlace (mixed);

    // Each line: DC blocker, decay shelf and damping (vectorised over the lines), then its
    // modulated all-pass, gentle saturation and the write.
    auto& lf = lineFilters;
    for (int k = 0; k < numLines; ++k)
    {
        const float u = mixed[k];
        const float hy = dsp::flushTiny (lf.hpA0[(size_t) k] * u + lf.hpA1[(size_t) k] * lf.hpXPrev[(size_t) k] + lf.hpB1[(size_t) k] * lf.hpYPrev[(size_t) k]);
        lf.hpXPrev[(size_t) k] = u;
        lf.hpYPrev[(size_t) k] = hy;
        lf.shelfState[(size_t) k] = dsp::flushTiny (lf.shelf[(size_t) k] * lf.shelfState[(size_t) k] + lf.shelfRest[(size_t) k] * hy);
        lf.dampState[(size_t) k] = dsp::flushTiny (lf.shelfState[(size_t) k] * lf.gain[(size_t) k] * lf.dampRest[(size_t) k]
                                                   + lf.damp[(size_t) k] * lf.dampState[(size_t) k]);
    }

    // The line all-passes: modulators, delays and read positions as one vector loop, the 32
    // scattered reads, then the updates and the contiguous write of all 16 lines.
    auto& bank = lineAllpasses;
    const int apWrite = bank.writeIndex;
    const int apMask = bank.mask;
    float* apRing = bank.rows;
    float delay[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        const float phi = lineLfoPhase[(size_t) k];
        const float modulation = approxSinOfNonNegative (phi);
        const float next = phi + lineLfoIncrement;
        lineLfoPhase[(size_t) k] = selectWithoutBranch (next > twoPi, next - twoPi, next);
        // std::clamp (D + modulation x depth, 1, D + 3), depth 3.
        const float wanted = bank.baseDelay[(size_t) k] + modulation * 3.0f;
        const float maxDelay = bank.maxDelay[(size_t) k];
        delay[k] = selectWithoutBranch (wanted < 1.0f, 1.0f, maxDelay < wanted ? maxDelay : wanted);
    }
    float delayed[numLines];
    if constexpr (Reads::wide)
        Reads::read ({ apRing, apWrite, 0, apMask, 4, 0, 1, numLines }, delay, numLines, delayed);
    else
        readRows (apRing, apWrite, apMask, delay, delayed);
    float a[numLines];
    float* apOut = apRing + apWrite * numLines;
    float written[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        const float v = flushTinyPick (lf.dampState[(size_t) k] - 0.6f * delayed[k]);
        written[k] = v;
        a[k] = 0.6f * v + delayed[k];
    }
    std::memcpy (apOut, written, sizeof written);
    if (apWrite == apMask)
        std::copy (apOut, apOut + numLines, apRing - numLines);
    bank.writeIndex = (apWrite + 1) & apMask;

    const float saturation = (1.0f - decay) * 0.08f;
    if (saturation >= 0.001f)
        for (int k = 0; k < numLines; ++k)
        {
            const float v = a[k];
            const float c = selectWithoutBranch (v > 1.0f, 1.0f, selectWithoutBranch (v < -1.0f, -1.0f, v - v * v * v * 0.333333f));
            a[k] = v + (c - v) * saturation;
        }

    for (int k = 0; k < numLines; ++k)
        a[k] = flushTinyPick (a[k]);
    float* row = lineRows + lineWrite * numLines;
    for (int k = 0; k < numLines; ++k)
        row[k] = a[k];
    if (lineWrite == lineRowMask)
        std::copy (row, row + numLines, lineRows - numLines);
    lineWrite = (lineWrite + 1) & lineRowMask;

    // Output stage.
    float tap[6];
    if (warm)
    {
        // As readWarmLine, with the whole and fractional parts kept from the last distance change.
        static constexpr int tapLine[6] = { 2, 7, 12, 4, 9, 14 };
        for (int i = 0; i < 6; ++i)
        {
            const float* at = lineRows + ((lineWrite - tapWhole[(size_t) i]) & lineRowMask) * numLines + tapLine[i];
            const float f = tapFraction[(size_t) i];
            tap[i] = (1.0f - f) * at[0] + f * at[-numLines];
        }
    }
    else
    {
        tap[0] = readLine (2, tapDistance[0]);
        tap[1] = readLine (7, tapDistance[1]);
        tap[2] = readLine (12, tapDistance[2]);
        tap[3] = readLine (4, tapDistance[3]);
        tap[4] = readLine (9, tapDistance[4]);
        tap[5] = readLine (14, tapDistance[5]);
    }
    float left = 0.13f * tap[0] + 0.15f * tap[1] + 0.11f * tap[2];
    float right = 0.13f * tap[3] + 0.15f * tap[4] + 0.11f * tap[5];
    // (sign x 0.25) x y is +-(0.25 x y) exactly (rounding is symmetric) and adding the negated
    // term is subtracting it, so both sums share the 16 quarters; the sums keep their order.
    float quarter[numLines];
    for (int k = 0; k < numLines; ++k)
        quarter[k] = 0.25f * y[k];
    for (int k = 0; k < numLines; ++k)
    {
        left = leftSigns[k] > 0.0f ? left + quarter[k] : left - quarter[k];
        right = rightSigns[k] > 0.0f ? right + quarter[k] : right - quarter[k];
    }

    leftOut = left;
    rightOut = right;
    return std::isfinite (left) && std::isfinite (right);
}

//==============================================================================
template <class Reads>
int ReverbUnit::processSubBlockWith (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    constexpr int n = subBlock;
    float xL[n], xR[n];
    for (int t = 0; t < count; ++t)
    {
        xL[t] = finiteOr0 (inL[t]);
        xR[t] = finiteOr0 (inR[t]);
    }

    // Smoothed controls, sample by sample.
    const std::uint32_t firstCounter = sampleCounter + 1u;
    float predelayAt[n], sizeAt[n], decayAt[n], wetAt[n], widthAt[n];
    for (int t = 0; t < count; ++t)
    {
        stepSmoothers();
        predelayAt[t] = smoothedPredelay;
        sizeAt[t] = smoothedSize;
        decayAt[t] = smoothedDecay;
        wetAt[t] = smoothedWet;
        widthAt[t] = smoothedWidth;
        if (t == 0 && (firstCounter & 63u) == 0)
            updateCoefficients (smoothedPredelay);
    }
    sampleCounter += (std::uint32_t) count;

    // Pre-delay and early reflections (read, write, read: as per sample).
    const int pm = predelayBuffer.mask;
    float* pre = predelayBuffer.data.data();
    const int firstPredelayWrite = predelayWrite;
    float x[n], er[n];
    // The pre-delayed input of sample t, and its write.
    auto predelayStep = [&] (int t) noexcept
    {
        const float m = (xL[t] + xR[t]) * 0.5f;
        const int pd = (int) std::clamp (predelayAt[t] * 0.001f * fs, 0.0f, (float) pm);
        x[t] = pd > 0 ? pre[(predelayWrite - pd) & pm] : m;
        pre[predelayWrite] = m;
        predelayWrite = (predelayWrite + 1) & pm;
    };
    const int longestReflection = *std::max_element (reflectionDistance.begin(), reflectionDistance.end());
    if (longestReflection <= pm + 1 - n)
    {
        // No reflection read of the run reaches back round the ring to a position written later
        // in the run, so the reads can follow all of the run's writes: tap by tap, over the run.
        for (int t = 0; t < count; ++t)
            predelayStep (t);
        for (int t = 0; t < count; ++t)
            er[t] = 0.0f;
        for (int j = 0; j < 8; ++j)
        {
            const float weight = reflectionWeights[j];
            const int start = (firstPredelayWrite + 1 - reflectionDistance[(size_t) j]) & pm;
            if (start + count <= pm + 1)
            {
                const float* from = pre + start;
                for (int t = 0; t < count; ++t)
                    er[t] += weight * from[t];
            }
            else
                for (int t = 0; t < count; ++t)
                    er[t] += weight * pre[(start + t) & pm];
        }
    }
    else
        for (int t = 0; t < count; ++t)
        {
            predelayStep (t);
            float sum = 0.0f;
            for (int j = 0; j < 8; ++j)
                sum += reflectionWeights[j] * pre[(predelayWrite - reflectionDistance[(size_t) j]) & pm];
            er[t] = sum;
        }

    float phaseAt[n], mu[n];
    const float lfoStep = inputLfoRate * inputLfoIncrement;
    for (int t = 0; t < count; ++t)
    {
        inputLfoPhase += lfoStep;
        if (inputLfoPhase > twoPi)
            inputLfoPhase -= twoPi;
        phaseAt[t] = inputLfoPhase;
    }
    for (int t = 0; t < count; ++t)
        mu[t] = diffusionDepth * approxSin (phaseAt[t]);

    // Every diffuser read of the run first: each reaches back further than the run is long, so
    // none of them sees a value written within it.
    auto& bank = diffusers;
    constexpr int usedLanes = 10;
    const int bankMask = bank.mask;
    const int firstWrite = bank.writeIndex;
    const float* ring = bank.ring.data();
    const int stride = bank.stride;
    float delayed[usedLanes][n];
    for (int i = 0; i < usedLanes; ++i)
    {
        const float base = bank.baseDelay[(size_t) i], top = bank.maxDelay[(size_t) i];
        const float modulation = bank.modulation[(size_t) i], depth = bank.depth[(size_t) i];
        if constexpr (Reads::wide)
        {
            float delay[n];
            for (int t = 0; t < count; ++t)
            {
                const float wanted = base + mu[t] * modulation * depth;
                delay[t] = selectWithoutBranch (wanted < 1.0f, 1.0f, top < wanted ? top : wanted);
            }
            Reads::read ({ ring, firstWrite, 1, bankMask, 0, 1 + i * stride, 0, 1 }, delay, count, delayed[i]);
            continue;
        }
        int nearIndex[n];
        float fraction[n];
        for (int t = 0; t < count; ++t)
        {
            const float wanted = base + mu[t] * modulation * depth;
            const float d = selectWithoutBranch (wanted < 1.0f, 1.0f, top < wanted ? top : wanted);
            const int whole = (int) d;
            fraction[t] = d - (float) whole;
            nearIndex[t] = 1 + i * stride + ((firstWrite + t - whole) & bankMask);
        }
        float nearValue[n], farValue[n];
        for (int t = 0; t < count; ++t)
        {
            nearValue[t] = ring[nearIndex[t]];
            farValue[t] = ring[nearIndex[t] - 1];
        }
        for (int t = 0; t < count; ++t)
            delayed[i][t] = fraction[t] * farValue[t] + (1.0f - fraction[t]) * nearValue[t];
    }
    // The all-pass step of diffuser i over the first length samples of the run (in and out may
    // be the same).
    auto diffuseRun = [&] (int i, const float* in, float* out, int length) noexcept
    {
        const float g = bank.gain[(size_t) i];
        const float* y = delayed[i];
        float written[n];
        for (int t = 0; t < length; ++t)
        {
            const float v = flushTinyPick (in[t] - g * y[t]);
            written[t] = v;
            out[t] = g * v + y[t];
        }
        bank.writeRun (i, written, length);
    };
    auto diffuse = [&] (int i, const float* in, float* out) noexcept { diffuseRun (i, in, out, count); };

    float a1[n], a2[n], a3[n], a4[n], a5[n], a6[n];
    diffuse (0, x, a1);
    diffuse (1, a1, a2);
    diffuse (2, a1, a3);
    diffuse (3, a2, a4);
    diffuse (4, a3, a5);
    for (int t = 0; t < count; ++t)
        a4[t] = (a4[t] + a5[t]) * 0.5f;
    diffuse (5, a4, a6);

    float e[n];
    for (int t = 0; t < count; ++t)
    {
        const float s = a6[t] * (1.0f - reflectionMix) + er[t] * reflectionMix;
        injectionHistory[(size_t) injectionIndex] = s;
        const float h = injectionHistory[(size_t) ((injectionIndex - 8) & 15)];
        injectionIndex = (injectionIndex + 1) & 15;
        e[t] = 0.55f * s - 0.2f * h;
    }

    float left[n], right[n];
    int done = count;
    for (int t = 0; t < count; ++t)
        if (! networkStepWith<Reads> (e[t], decayAt[t], t == 0 && (firstCounter & 15u) == 0, left[t], right[t]))
        {
            done = t;
            break;
        }

    // Output stage over the samples done.
    for (int t = 0; t < done; ++t)
    {
        const float narrow = (1.0f - widthAt[t]) * 0.5f;
        const float wideLeft = left[t] + (right[t] - left[t]) * narrow;
        const float wideRight = right[t] + (left[t] - right[t]) * narrow;
        left[t] = wideLeft;
        right[t] = wideRight;
    }
    auto diffuseDone = [&] (int i, float* values) noexcept { diffuseRun (i, values, values, done); };
    diffuseDone (6, left);
    diffuseDone (7, left);
    diffuseDone (8, right);
    diffuseDone (9, right);
    bank.writeIndex = (firstWrite + done) & bankMask;

    const float tone = toneCoefficient;
    for (int t = 0; t < done; ++t)
    {
        toneState[0] = dsp::flushTiny (toneState[0] * tone + left[t] * (1.0f - tone));
        toneState[1] = dsp::flushTiny (toneState[1] * tone + right[t] * (1.0f - tone));
        left[t] = 0.02f * left[t] + 0.98f * toneState[0];
        right[t] = 0.02f * right[t] + 0.98f * toneState[1];
    }
    for (int c = 0; c < 2; ++c)
    {
        Highpass& dc = dcBlocker[(size_t) c];
        float* values = c == 0 ? left : right;
        for (int t = 0; t < done; ++t)
        {
            const float out = dsp::flushTiny (dc.a0 * values[t] + dc.a1 * dc.xPrev + dc.b1 * dc.yPrev);
            dc.xPrev = values[t];
            dc.yPrev = out;
            values[t] = out;
        }
    }

    for (int t = 0; t < done; ++t)
    {
        const float shimmerTarget = (clearing || sizeAt[t] <= 0.5f) ? 0.0f : (sizeAt[t] - 0.5f) * 0.3f;
        shimmerAmount += (shimmerTarget - shimmerAmount) * 0.01f;
        if (shimmerAmount > 0.001f)
        {
            const auto weights = shifters[0].weights();
            left[t] += (shifters[0].processWith (left[t], weights) - left[t]) * shimmerAmount;
            right[t] += (shifters[1].processWith (right[t], weights) - right[t]) * shimmerAmount;
        }
    }

    // As finishSample: makeup, soft limit, ceiling, mix, then a non-finite sample becomes 0; the
    // branches written as selects so that the run vectorises.
    auto limitAndMix = [gain = makeupGain] (float v, float wet, float dry) noexcept
    {
        const float g = gain * v;
        const float limited = selectWithoutBranch (g > 0.98f, 0.98f + (g - 0.98f) * 0.1f, selectWithoutBranch (g < -0.98f, g * 0.1f - 0.882f, g));
        const float ceiled = selectWithoutBranch (limited < -1.0f, -1.0f, selectWithoutBranch (1.0f < limited, 1.0f, limited));
        const float mixed = ceiled * wet + (1.0f - wet) * dry;
        return selectWithoutBranch (std::abs (mixed) <= 3.40282347e+38f, mixed, 0.0f);
    };
    float yL[n], yR[n];
    for (int t = 0; t < done; ++t)
    {
        yL[t] = limitAndMix (left[t], wetAt[t], xL[t]);
        yR[t] = limitAndMix (right[t], wetAt[t], xR[t]);
    }
    // Left before right: with one channel for both, the right result is what remains.
    for (int t = 0; t < done; ++t)
    {
        outL[t] = yL[t];
        outR[t] = yR[t];
    }

    if (done == count)
        return count;

    // The network overflowed at sample done (see processSample): restart, and take back the
    // pre-delay writes made for the samples after it, which the per-sample path makes again.
    const float dryGain = 1.0f - wetAt[done];
    reset();
    outL[done] = finiteOr0 (dryGain * xL[done]);
    outR[done] = finiteOr0 (dryGain * xR[done]);
    predelayWrite = (firstPredelayWrite + done + 1) & pm;
    return done + 1;
}
} // namespace vortane::fx
