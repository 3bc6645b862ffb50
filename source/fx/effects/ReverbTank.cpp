// The reverb's tank: one sample of the 16-line feedback delay network (line reads with their
// wander, injection, sign flips, Hadamard mix, per-line filters, all-passes and saturation, the
// write) and the output taps and line sums it hands to the output stage.

#include "ReverbUnit.h"
#include "ReverbInternal.h"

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
void hadamard16 (float* v) noexcept
{
    hadamardInPlace (v);
}

//==============================================================================
std::uint32_t ReverbUnit::nextRandom() noexcept
{
    lcgState = lcgState * 1664525u + 1013904223u;
    return lcgState;
}

float ReverbUnit::readLine (int k, float distance) const noexcept
{
    if (! warm && distance + 2.0f > (float) samplesWritten)
        return 0.0f;
    return readWarmLine (k, distance);
}

float ReverbUnit::readWarmLine (int k, float distance) const noexcept
{
    const int n = (int) distance;
    const float f = distance - (float) n;
    const float* at = lineRows + ((lineWrite - n) & lineRowMask) * numLines + k;
    return (1.0f - f) * at[0] + f * at[-numLines];
}

void ReverbUnit::updateWander() noexcept
{
    const float elapsed = 16.0f / fs;
    for (int k = 0; k < numLines; ++k)
    {
        wanderTimer[(size_t) k] -= elapsed;
        if (wanderTimer[(size_t) k] <= 0.0f)
        {
            const std::uint32_t x = nextRandom();
            wanderTarget[(size_t) k] = ((float) (x >> 8) * 1.1920929e-07f - 1.0f) * wanderDepth[(size_t) k] * wanderScale;
            const std::uint32_t x2 = nextRandom();
            wanderTimer[(size_t) k] = (float) (x2 >> 8) * 5.3644178e-09f + 0.03f;
        }
    }
}

bool ReverbUnit::networkStep (float e, float decay, bool wanderDue, float& leftOut, float& rightOut) noexcept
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
    if (warm)
    {
        // As readWarmLine, in three passes: positions and fractions as vectors, the scattered
        // loads, then the interpolation as vectors.
        int position[numLines];
        float fraction[numLines];
        for (int k = 0; k < numLines; ++k)
        {
            const int n = (int) distance[k];
            fraction[k] = distance[k] - (float) n;
            position[k] = ((lineWrite - n) & lineRowMask) * numLines + k;
        }
        float nearValue[numLines], farValue[numLines];
        for (int k = 0; k < numLines; ++k)
        {
            const float* at = lineRows + position[k];
            nearValue[k] = at[0];
            farValue[k] = at[-numLines];
        }
        for (int k = 0; k < numLines; ++k)
            y[k] = (1.0f - fraction[k]) * nearValue[k] + fraction[k] * farValue[k];
    }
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
    int nearIndex[numLines];
    float fraction[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        const float phi = lineLfoPhase[(size_t) k];
        const float modulation = approxSinOfNonNegative (phi);
        const float next = phi + lineLfoIncrement;
        lineLfoPhase[(size_t) k] = selectWithoutBranch (next > twoPi, next - twoPi, next);
        // std::clamp (D + modulation x depth, 1, D + 3), depth 3.
        const float wanted = bank.baseDelay[(size_t) k] + modulation * 3.0f;
        const float maxDelay = bank.maxDelay[(size_t) k];
        const float d = selectWithoutBranch (wanted < 1.0f, 1.0f, maxDelay < wanted ? maxDelay : wanted);
        const int n = (int) d;
        fraction[k] = d - (float) n;
        nearIndex[k] = ((apWrite - n) & apMask) * numLines + k;
    }
    float delayed[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        const float* at = apRing + nearIndex[k];
        delayed[k] = fraction[k] * at[-numLines] + (1.0f - fraction[k]) * at[0];
    }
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
} // namespace vortane::fx
