#include "ReverbUnit.h"

#include "fx/FxMath.h"
#include "dsp_common/DspHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vortane::fx
{
namespace
{
    constexpr float pi = 3.14159265f;
    constexpr float twoPi = 6.28318531f;

    constexpr int lineBaseAt48k[16] = { 1493, 1559, 1657, 1777, 1901, 2039, 2179, 2333,
                                        2503, 2677, 2857, 3061, 3253, 3469, 3691, 3947 };
    constexpr int lineAllpassAt48k[16] = { 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89 };

    constexpr float reflectionTimes[8] = { 0.00702083344f, 0.013020833f, 0.0189791657f, 0.0290208329f,
                                           0.0370208323f,  0.0470208339f, 0.0590208322f, 0.0709791631f };
    constexpr float reflectionWeights[8] = { 0.8f, 0.7f, 0.6f, 0.5f, 0.42f, 0.35f, 0.28f, 0.22f };

    struct DiffuserSpec
    {
        int delay;
        float gain, modulation;
    };
    constexpr DiffuserSpec inputDiffusers[6] = { { 31, 0.62f, 1.0f }, { 47, 0.62f, 1.0f }, { 43, 0.6f, 0.7f },
                                                 { 59, 0.58f, 1.3f }, { 67, 0.56f, 0.9f }, { 71, 0.55f, 1.1f } };
    // Left 1, left 2, right 1, right 2.
    constexpr DiffuserSpec outputDiffusers[4] = { { 31, 0.54f, 0.8f }, { 43, 0.52f, 1.2f }, { 37, 0.54f, 1.1f },
                                                  { 47, 0.52f, 0.9f } };

    constexpr float injectionSigns[16] = { 1, 1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1, -1, 1, -1, 1 };
    constexpr float leftSigns[16] = { 1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, -1, -1, 1, -1, 1 };
    constexpr float rightSigns[16] = { 1, 1, -1, -1, 1, 1, -1, -1, -1, -1, 1, 1, -1, -1, 1, 1 };

    // The per-line loops choose without a jump, so they stay vectorised.
    using dsp::selectWithoutBranch;

    // dsp::flushTiny written with pick.
    inline float flushTinyPick (float x) noexcept { return selectWithoutBranch (std::abs (x) < 1.0e-15f, 0.0f, x); }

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

    float softLimit (float v) noexcept
    {
        if (v > 0.98f)
            return 0.98f + (v - 0.98f) * 0.1f;
        if (v < -0.98f)
            return v * 0.1f - 0.882f;
        return v;
    }

    float wetCeiling (float v) noexcept { return std::clamp (v, -1.0f, 1.0f); }

    float finiteOr0 (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    inline float allpassStep (ModulatedAllpass& ap, float x, float modulation) noexcept
    {
        const float d = std::clamp ((float) ap.baseDelay + modulation * ap.depth, 1.0f, (float) (ap.baseDelay + 3));
        const int n = (int) d;
        const float f = d - (float) n;
        const int w = ap.writeIndex;
        const float* data = ap.buffer.data.data();
        const int mask = ap.buffer.mask;
        const float y = f * data[(w - n - 1) & mask] + (1.0f - f) * data[(w - n) & mask];
        const float v = dsp::flushTiny (x - ap.gain * y);
        ap.buffer.data[(size_t) w] = v;
        ap.writeIndex = (w + 1) & mask;
        return ap.gain * v + y;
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
void FloatRing::allocateAtLeast (int minLength)
{
    int length = 1;
    while (length < minLength)
        length *= 2;
    data.assign ((size_t) length, 0.0f);
    mask = length - 1;
}

void ModulatedAllpass::prepare (int delaySamples, float allpassGain, float modulationDepth)
{
    baseDelay = delaySamples;
    gain = allpassGain;
    depth = modulationDepth;
    buffer.allocateAtLeast (delaySamples + 4);
    writeIndex = 0;
}

void ModulatedAllpass::clear() noexcept
{
    std::fill (buffer.data.begin(), buffer.data.end(), 0.0f);
    writeIndex = 0;
}

float ModulatedAllpass::process (float x, float modulation) noexcept
{
    return allpassStep (*this, x, modulation);
}

//==============================================================================
void OctaveShifter::prepare (float sampleRate)
{
    buffer.allocateAtLeast ((int) (0.2f * sampleRate));
    writeIndex = 0;
    maxDelay = 0.05f * sampleRate;
    ratio = 2.0f;
    phaseIncrement = 40.0f / sampleRate;
    phase = 0.0f;
    delay1 = 0.0f;
    delay2 = 0.025f * sampleRate;
}

OctaveShifter::Weights OctaveShifter::weights() const noexcept
{
    Weights w;
    w.g1 = 0.5f - 0.5f * std::cos (twoPi * phase);
    const float phase2 = phase >= 0.5f ? phase - 0.5f : phase + 0.5f;
    w.g2 = 0.5f - 0.5f * std::cos (twoPi * phase2);
    return w;
}

float OctaveShifter::processWith (float x, const Weights& weightsNow) noexcept
{
    buffer.data[(size_t) writeIndex] = x;
    const float g1 = weightsNow.g1;
    const float g2 = weightsNow.g2;
    const float phase2 = phase >= 0.5f ? phase - 0.5f : phase + 0.5f;
    const float ringLength = (float) buffer.length();

    auto readHead = [&] (float delay) noexcept
    {
        float r = (float) writeIndex - delay;
        // The delays stay within the ring, so at most a couple of raises are ever needed.
        for (int guard = 0; r < 0.0f && guard < 4; ++guard)
            r += ringLength;
        if (r < 0.0f)
            r = 0.0f;
        const float nf = std::floor (r);
        const int n = (int) nf;
        const float f = r - nf;
        return f * buffer.data[(size_t) ((n + 1) & buffer.mask)] + (1.0f - f) * buffer.data[(size_t) (n & buffer.mask)];
    };
    const float head1 = readHead (delay1);
    const float head2 = readHead (delay2);

    delay1 -= ratio - 1.0f;
    delay2 -= ratio - 1.0f;
    phase += phaseIncrement;
    if (phase >= 1.0f)
    {
        delay1 = maxDelay;
        phase -= 1.0f;
    }
    if (phase2 < 1.0f && phase2 + phaseIncrement >= 1.0f)
        delay2 = maxDelay;
    writeIndex = (writeIndex + 1) & buffer.mask;
    return head1 * g1 + head2 * g2;
}

//==============================================================================
void hadamard16 (float* v) noexcept
{
    hadamardInPlace (v);
}

//==============================================================================
void ReverbUnit::LineAllpassBank::prepare (const int* delaySamples)
{
    int longest = 1;
    for (int k = 0; k < numLines; ++k)
    {
        baseDelay[(size_t) k] = (float) delaySamples[k];
        maxDelay[(size_t) k] = (float) (delaySamples[k] + 3);
        longest = std::max (longest, delaySamples[k] + 4);
    }
    int length = 1;
    while (length < longest)
        length *= 2;
    ring.assign ((size_t) ((length + 1) * numLines), 0.0f);
    rows = ring.data() + numLines;
    mask = length - 1;
    writeIndex = 0;
}

void ReverbUnit::DiffuserBank::prepare()
{
    int longest = 1;
    for (int i = 0; i < lanes; ++i)
    {
        // Unused lanes get a harmless delay of 4.
        const bool input = i < 6, output = i >= 6 && i < 10;
        const DiffuserSpec spec = input ? inputDiffusers[i] : (output ? outputDiffusers[i - 6] : DiffuserSpec { 4, 0.0f, 0.0f });
        baseDelay[(size_t) i] = (float) spec.delay;
        maxDelay[(size_t) i] = (float) (spec.delay + 3);
        depth[(size_t) i] = input ? 0.22f : 0.11f;
        modulation[(size_t) i] = spec.modulation;
        gain[(size_t) i] = spec.gain;
        longest = std::max (longest, spec.delay + 4);
    }
    int length = 1;
    while (length < longest)
        length *= 2;
    stride = length + 1;
    ring.assign ((size_t) (stride * lanes), 0.0f);
    mask = length - 1;
    writeIndex = 0;
    delayed.fill (0.0f);
}

void ReverbUnit::DiffuserBank::writeRun (int i, const float* values, int count) noexcept
{
    float* to = lane (i);
    const int start = writeIndex;
    if (count == subBlock && start + subBlock <= mask + 1)
        std::memcpy (to + start, values, sizeof (float) * subBlock); // the usual case, as four vector moves
    else if (start + count <= mask + 1)
        std::memcpy (to + start, values, sizeof (float) * (size_t) count);
    else
        for (int t = 0; t < count; ++t)
            to[(start + t) & mask] = values[t];
    if (count > 0 && start + count - 1 >= mask)
        to[-1] = to[mask];
}

void ReverbUnit::DiffuserBank::clear() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
}

void ReverbUnit::DiffuserBank::read (float mu) noexcept
{
    // As ModulatedAllpass::process: clamp (D + mu x c x depth, 1, D + 3), then the interpolated read.
    int nearIndex[lanes];
    float fraction[lanes];
    for (int i = 0; i < lanes; ++i)
    {
        const float wanted = baseDelay[(size_t) i] + mu * modulation[(size_t) i] * depth[(size_t) i];
        const float top = maxDelay[(size_t) i];
        const float d = selectWithoutBranch (wanted < 1.0f, 1.0f, top < wanted ? top : wanted);
        const int n = (int) d;
        fraction[i] = d - (float) n;
        nearIndex[i] = 1 + i * stride + ((writeIndex - n) & mask);
    }
    float nearValue[lanes], farValue[lanes];
    for (int i = 0; i < lanes; ++i)
    {
        nearValue[i] = ring[(size_t) nearIndex[i]];
        farValue[i] = ring[(size_t) (nearIndex[i] - 1)];
    }
    for (int i = 0; i < lanes; ++i)
        delayed[(size_t) i] = fraction[i] * farValue[i] + (1.0f - fraction[i]) * nearValue[i];
}

float ReverbUnit::DiffuserBank::step (int i, float x) noexcept
{
    const float g = gain[(size_t) i];
    const float y = delayed[(size_t) i];
    const float v = dsp::flushTiny (x - g * y);
    float* to = lane (i);
    to[writeIndex] = v;
    if (writeIndex == mask)
        to[-1] = v;
    return g * v + y;
}

void ReverbUnit::LineAllpassBank::clear() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
}

//==============================================================================
ReverbUnit::ReverbUnit (float sampleRate) : fs (sampleRate)
{
    const float scale = fs * 2.08333331e-05f;

    predelayBuffer.allocateAtLeast ((int) (0.5f * fs));
    predelayWrite = 0;

    for (int j = 0; j < 8; ++j)
        reflectionTaps[(size_t) j] = (int) (fs * reflectionTimes[j]);

    int longest = predelayBuffer.length();
    int longestLine = 1;
    int allpassDelays[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        const auto ku = (std::uint32_t) k;
        lineBase[(size_t) k] = (int) ((float) lineBaseAt48k[k] * scale);
        int lineLength = 1;
        while (lineLength < 3 * lineBase[(size_t) k] + 3 * k + 10)
            lineLength *= 2;
        lineLimit[(size_t) k] = (float) (lineLength - 4);
        longest = std::max (longest, lineLength);
        longestLine = std::max (longestLine, lineLength);

        const float hpHz = std::clamp (std::clamp (35.0f + (float) (ku * 1859489643u) * 8.14907253e-09f, 35.0f, 70.0f), 20.0f, 20000.0f);
        const float i = std::exp (-twoPi * hpHz / fs);
        lineFilters.hpA0[(size_t) k] = 0.5f + 0.5f * i;
        lineFilters.hpA1[(size_t) k] = -0.5f - 0.5f * i;
        lineFilters.hpB1[(size_t) k] = i;
        lineFilters.shelf[(size_t) k] = 0.0f;
        lineFilters.gain[(size_t) k] = 0.5f;
        lineFilters.damp[(size_t) k] = std::exp (-twoPi * 7500.0f / fs);
        lineFilters.shelfRest[(size_t) k] = 1.0f - lineFilters.shelf[(size_t) k];
        lineFilters.dampRest[(size_t) k] = 1.0f - lineFilters.damp[(size_t) k];

        allpassDelays[k] = std::max (4, (int) ((float) lineAllpassAt48k[k] * scale));
        lineLfoPhase[(size_t) k] = (float) k * 0.392699093f;

        wanderDepth[(size_t) k] = 0.5f + (float) (ku * 1419296349u) * 1.62981448e-10f;
        lineOffset[(size_t) k] = 1.5f + (float) (ku * 2217238645u) * 1.16415322e-09f;
    }
    lineStorage.assign ((size_t) ((longestLine + 1) * numLines), 0.0f);
    lineRows = lineStorage.data() + numLines;
    lineWrite = 0;
    lineRowMask = longestLine - 1;
    lineAllpasses.prepare (allpassDelays);
    lineLfoIncrement = 4.3982296f / fs;
    wanderSmoothing = 1.0f - std::exp (-15.7079639f / fs);

    diffusers.prepare();

    signs.fill (1.0f);
    signIntervalMin = (int) (0.08f * fs);
    signIntervalMax = (int) (0.2f * fs);
    signCountdown = signIntervalMin;

    updateLineNominal();
    updateReflectionDistances();

    toneCoefficient = std::exp (-12566.3711f / fs);
    const float k5 = std::exp (-31.4159279f / fs);
    for (auto& dc : dcBlocker)
        dc = { 0.5f + 0.5f * k5, -0.5f - 0.5f * k5, k5, 0.0f, 0.0f };
    for (auto& shifter : shifters)
        shifter.prepare (fs);

    warmLength = longest;
    samplesWritten = warmLength;
    warm = true;
    clearing = false;
}

void ReverbUnit::reset() noexcept
{
    injectionHistory.fill (0.0f);
    injectionIndex = 0;
    lcgState = 0xC0FFEEu;
    signs.fill (1.0f);
    for (int k = 0; k < numLines; ++k)
    {
        lineFilters.hpXPrev[(size_t) k] = lineFilters.hpYPrev[(size_t) k] = 0.0f;
        lineFilters.shelfState[(size_t) k] = lineFilters.dampState[(size_t) k] = 0.0f;
        lineLfoPhase[(size_t) k] = (float) k * 0.392699093f;
        wanderCurrent[(size_t) k] = wanderTarget[(size_t) k] = wanderTimer[(size_t) k] = 0.0f;
        lineOffset[(size_t) k] = 1.5f + (float) ((std::uint32_t) k * 2217238645u) * 1.16415322e-09f;
    }
    lineAllpasses.clear();
    diffusers.clear();
    inputLfoPhase = 0.0f;
    inputLfoIncrement = 1.88495576f / fs;
    toneState.fill (0.0f);
    for (auto& dc : dcBlocker)
        dc.xPrev = dc.yPrev = 0.0f;
    shimmerAmount = 0.0f;
    clearPosition = { 0, 0 };
    clearing = true;
    warm = false;
    samplesWritten = 0;
    signCountdown = signIntervalMin;

    smoothedWidth = 0.5f;
    smoothedDecay = 0.5f;
    smoothedSize = 1.0f;
    smoothedPredelay = 0.0f;
    smoothedWet = 1.0f;
    smoothedFeedback = 0.55f;
    sampleCounter = 0;

    lineScale = 1.0f;
    reflectionScale = 0.5f;
    diffusionDepth = 1.0f;
    wanderScale = 1.0f;
    makeupGain = 24.0f;
    reflectionMix = 0.3f;
    inputLfoRate = 1.0f;
    lastSize = lastDecay = lastPredelay = -1.0f;
    updateLineNominal();
    updateReflectionDistances();
}

void ReverbUnit::updateLineNominal() noexcept
{
    lineFiltersStale = true;
    for (int k = 0; k < numLines; ++k)
        lineNominal[(size_t) k] = (float) lineBase[(size_t) k] * lineScale + 3.0f * (float) k + lineOffset[(size_t) k];
    tapDistance = { 0.33f * lineDistance (2), 0.5f * lineDistance (7), 0.67f * lineDistance (12),
                    0.33f * lineDistance (4), 0.5f * lineDistance (9), 0.67f * lineDistance (14) };
    for (size_t i = 0; i < tapDistance.size(); ++i)
    {
        tapWhole[i] = (int) tapDistance[i];
        tapFraction[i] = tapDistance[i] - (float) tapWhole[i];
    }
}

void ReverbUnit::updateReflectionDistances() noexcept
{
    const int pm = predelayBuffer.mask;
    for (int j = 0; j < 8; ++j)
        reflectionDistance[(size_t) j] = (int) std::clamp ((float) reflectionTaps[(size_t) j] * reflectionScale, 1.0f, (float) pm);
}

std::uint32_t ReverbUnit::nextRandom() noexcept
{
    lcgState = lcgState * 1664525u + 1013904223u;
    return lcgState;
}

float ReverbUnit::clampLine (int k, float v) const noexcept
{
    const float limit = lineLimit[(size_t) k];
    return v > limit ? limit : std::max (v, 24.0f);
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

void ReverbUnit::updateCoefficients (float predelay) noexcept
{
    const float size = smoothedSize;
    const float decay = smoothedDecay;
    const float feedback = smoothedFeedback;

    if (std::abs (size - lastSize) > 0.001f || std::abs (decay - lastDecay) > 0.001f || std::abs (predelay - lastPredelay) > 1.0f)
    {
        lineScale = std::exp (2.5f * size) * 0.4f;
        lastSize = size;
        lastPredelay = predelay;
        diffusionDepth = size * 1.5f + 0.3f;
        wanderScale = size * 0.5f + 0.3f;
        reflectionScale = predelay * 0.00111f + size * 1.295f + 0.15f;
        updateLineNominal();
        updateReflectionDistances();
    }
    if (std::abs (decay - lastDecay) > 0.001f)
    {
        lastDecay = decay;
        inputLfoRate = (1.0f - decay) * 0.8f + 1.0f;
        reflectionMix = (1.0f - decay) * 0.25f + 0.25f;
    }

    // The filter coefficients are a function of decay, feedback and the line distances alone, so
    // while none of them moved (the smoothers settle on their targets) they would come out the same.
    // Compared bit by bit: +0 and -0 feedback give different coefficients, and a NaN equals itself.
    auto sameBits = [] (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof a) == 0; };
    const bool filtersCurrent = ! lineFiltersStale && sameBits (decay, lineFiltersDecay) && sameBits (feedback, lineFiltersFeedback);
    if (! filtersCurrent)
        updateLineFilters (decay, feedback);

    makeupGain = decay >= 0.5f ? 24.0f : 24.0f + 384.0f * (0.5f - decay) * (0.5f - decay);
}

void ReverbUnit::updateLineFilters (float decay, float feedback) noexcept
{
    lineFiltersStale = false;
    lineFiltersDecay = decay;
    lineFiltersFeedback = feedback;
    const float decaySeconds = 19.9f * decay * decay + 0.1f;
    const float dampingHz = std::clamp (9000.0f * feedback + 2500.0f, 500.0f, 20000.0f);
    const float damp = std::exp (-twoPi * dampingHz / fs);
    for (int k = 0; k < numLines; ++k)
    {
        const float d = lineDistance (k);
        // ln(0.001): a line loses 60 dB in decaySeconds at low and in feedback x decaySeconds at high frequencies.
        const float gLow = std::exp (-6.908f * d / (fs * decaySeconds));
        const float gHigh = std::exp (-6.908f * d / (feedback * decaySeconds * fs));
        lineFilters.shelf[(size_t) k] = (gLow - gHigh) / (gLow + gHigh + 1e-12f);
        lineFilters.gain[(size_t) k] = gLow;
        lineFilters.damp[(size_t) k] = damp;
        lineFilters.shelfRest[(size_t) k] = 1.0f - lineFilters.shelf[(size_t) k];
        lineFilters.dampRest[(size_t) k] = 1.0f - damp;
    }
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

void ReverbUnit::process (const float* inL, const float* inR, float* outL, float* outR, int numSamples,
                          const float* values, bool synced, double bpm) noexcept
{
    if (numSamples < 1)
        return;

    if (clearing)
    {
        int budget = 8192;
        for (int s = 0; s < 2 && budget > 0; ++s)
        {
            auto& ring = shifters[(size_t) s].buffer.data;
            const int end = std::min ((int) ring.size(), clearPosition[(size_t) s] + budget);
            std::fill (ring.begin() + clearPosition[(size_t) s], ring.begin() + end, 0.0f);
            budget -= end - clearPosition[(size_t) s];
            clearPosition[(size_t) s] = end;
        }
        if (clearPosition[0] >= (int) shifters[0].buffer.data.size() && clearPosition[1] >= (int) shifters[1].buffer.data.size())
        {
            for (auto& shifter : shifters)
            {
                shifter.writeIndex = 0;
                shifter.phase = 0.0f;
                shifter.delay1 = 0.0f;
                shifter.delay2 = 0.5f * shifter.maxDelay;
            }
            clearing = false;
        }
    }

    // A non-finite control counts as 0 so that no smoother is ever poisoned.
    float v[numValues];
    for (int i = 0; i < numValues; ++i)
        v[i] = finiteOr0 (values[i]);

    targetWet = std::pow (v[dryWetPercent] * 0.01f, 0.9f);
    targetSize = v[sizePercent] * 0.01f;
    targetDecay = v[decayMs] * 0.0001f;
    targetFeedback = v[feedbackPercent] * 0.007f + 0.2f;
    targetWidth = v[widthPercent] * 0.01f;
    targetPredelay = synced ? sync::reverbPredelayMs (v[predelaySync], bpm) : v[predelayMs];
    if (! std::isfinite (targetPredelay))
        targetPredelay = 0.0f;

    inputLfoIncrement = 1.88495576f / fs;

    if (targetWet < 0.001f && smoothedWet < 0.001f)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float xL = finiteOr0 (inL[i]);
            const float xR = finiteOr0 (inR[i]);
            outL[i] = xL;
            outR[i] = xR;
        }
        smoothedWet = 0.0f;
        return;
    }

    int i = 0;
    while (i < numSamples)
    {
        if (subBlockSafe())
        {
            const int toNextSixteenth = subBlock - (int) ((sampleCounter + 1u) & (std::uint32_t) (subBlock - 1));
            const int count = std::min (toNextSixteenth, numSamples - i);
            i += processSubBlock (inL + i, inR + i, outL + i, outR + i, count);
            continue;
        }
        const float xL = inL[i];
        const float xR = inR[i];
        float yL, yR;
        processSample (finiteOr0 (xL), finiteOr0 (xR), yL, yR);
        outL[i] = yL;
        outR[i] = yR;
        ++i;
    }
}

bool ReverbUnit::subBlockSafe() const noexcept
{
    // The shortest diffuser is 31 samples; its read swings by at most |diffusionDepth| x 1.3 x 0.22
    // (the parabolic sine peaks at 1), so with |diffusionDepth| <= 2 every read reaches back at
    // least 30 samples. Sizes within -0.1..1.1 keep diffusionDepth = size x 1.5 + 0.3 within that.
    auto sizeInRange = [] (float size) { return size >= -0.1f && size <= 1.1f; };
    return warm && std::abs (diffusionDepth) <= 2.0f && sizeInRange (smoothedSize) && sizeInRange (targetSize);
}

int ReverbUnit::processSubBlock (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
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
        smoothedPredelay += (targetPredelay - smoothedPredelay) * 0.05f;
        smoothedSize += (targetSize - smoothedSize) * 0.002f;
        smoothedDecay += (targetDecay - smoothedDecay) * 0.01f;
        smoothedWet += (targetWet - smoothedWet) * 0.005f;
        smoothedWidth += (targetWidth - smoothedWidth) * 0.005f;
        smoothedFeedback += (targetFeedback - smoothedFeedback) * 0.01f;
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
    const int longestReflection = *std::max_element (reflectionDistance.begin(), reflectionDistance.end());
    if (longestReflection <= pm + 1 - n)
    {
        // No reflection read of the run reaches back round the ring to a position written later
        // in the run, so the reads can follow all of the run's writes: tap by tap, over the run.
        for (int t = 0; t < count; ++t)
        {
            const float m = (xL[t] + xR[t]) * 0.5f;
            const int pd = (int) std::clamp (predelayAt[t] * 0.001f * fs, 0.0f, (float) pm);
            x[t] = pd > 0 ? pre[(predelayWrite - pd) & pm] : m;
            pre[predelayWrite] = m;
            predelayWrite = (predelayWrite + 1) & pm;
        }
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
            const float m = (xL[t] + xR[t]) * 0.5f;
            const int pd = (int) std::clamp (predelayAt[t] * 0.001f * fs, 0.0f, (float) pm);
            x[t] = pd > 0 ? pre[(predelayWrite - pd) & pm] : m;
            pre[predelayWrite] = m;
            predelayWrite = (predelayWrite + 1) & pm;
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
    // The all-pass step of diffuser i over the run.
    auto diffuse = [&] (int i, const float* in, float* out) noexcept
    {
        const float g = bank.gain[(size_t) i];
        const float* y = delayed[i];
        float written[n];
        for (int t = 0; t < count; ++t)
        {
            const float v = flushTinyPick (in[t] - g * y[t]);
            written[t] = v;
            out[t] = g * v + y[t];
        }
        bank.writeRun (i, written, count);
    };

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
        if (! networkStep (e[t], decayAt[t], t == 0 && (firstCounter & 15u) == 0, left[t], right[t]))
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
    auto diffuseDone = [&] (int i, float* values) noexcept
    {
        const float g = bank.gain[(size_t) i];
        const float* y = delayed[i];
        float written[n];
        for (int t = 0; t < done; ++t)
        {
            const float v = flushTinyPick (values[t] - g * y[t]);
            written[t] = v;
            values[t] = g * v + y[t];
        }
        bank.writeRun (i, written, done);
    };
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

void ReverbUnit::processSample (float xL, float xR, float& outLeft, float& outRight) noexcept
{
    const float m = (xL + xR) * 0.5f;
    ++sampleCounter;

    smoothedPredelay += (targetPredelay - smoothedPredelay) * 0.05f;
    smoothedSize += (targetSize - smoothedSize) * 0.002f;
    smoothedDecay += (targetDecay - smoothedDecay) * 0.01f;
    smoothedWet += (targetWet - smoothedWet) * 0.005f;
    smoothedWidth += (targetWidth - smoothedWidth) * 0.005f;
    smoothedFeedback += (targetFeedback - smoothedFeedback) * 0.01f;

    if ((sampleCounter & 63u) == 0)
        updateCoefficients (smoothedPredelay);

    // Pre-delay and early reflections share one ring.
    const int pm = predelayBuffer.mask;
    auto& pre = predelayBuffer.data;
    const int pd = (int) std::clamp (smoothedPredelay * 0.001f * fs, 0.0f, (float) pm);
    float x = m;
    if (pd > 0)
        x = (! warm && pd > samplesWritten) ? 0.0f : pre[(size_t) ((predelayWrite - pd) & pm)];
    pre[(size_t) predelayWrite] = m;
    predelayWrite = (predelayWrite + 1) & pm;

    float er = 0.0f;
    for (int j = 0; j < 8; ++j)
    {
        const int t = reflectionDistance[(size_t) j];
        if (warm || t <= samplesWritten)
            er += reflectionWeights[j] * pre[(size_t) ((predelayWrite - t) & pm)];
    }

    inputLfoPhase += inputLfoRate * inputLfoIncrement;
    if (inputLfoPhase > twoPi)
        inputLfoPhase -= twoPi;
    const float mu = diffusionDepth * approxSin (inputLfoPhase);

    diffusers.read (mu);
    const float a1 = diffusers.step (0, x);
    const float a2 = diffusers.step (1, a1);
    const float a3 = diffusers.step (2, a1);
    const float a4 = diffusers.step (3, a2);
    const float a5 = diffusers.step (4, a3);
    const float a6 = diffusers.step (5, (a4 + a5) * 0.5f);

    const float s = a6 * (1.0f - reflectionMix) + er * reflectionMix;
    injectionHistory[(size_t) injectionIndex] = s;
    const float h = injectionHistory[(size_t) ((injectionIndex - 8) & 15)];
    injectionIndex = (injectionIndex + 1) & 15;
    const float e = 0.55f * s - 0.2f * h;

    float left, right;
    if (! networkStep (e, smoothedDecay, (sampleCounter & 15u) == 0, left, right))
    {
        // Only an overflow (inputs near the float limit) can get here; the network restarts instead
        // of carrying inf or NaN round its lines for ever.
        const float dryGain = 1.0f - smoothedWet;
        reset();
        outLeft = finiteOr0 (dryGain * xL);
        outRight = finiteOr0 (dryGain * xR);
        return;
    }
    finishSample (left, right, smoothedWidth, xL, xR, outLeft, outRight);

    if (! warm && ++samplesWritten >= warmLength)
        warm = true;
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

void ReverbUnit::finishSample (float left, float right, float width, float xL, float xR, float& outLeft, float& outRight) noexcept
{
    const float narrow = (1.0f - width) * 0.5f;
    const float wideLeft = left + (right - left) * narrow;
    const float wideRight = right + (left - right) * narrow;
    left = wideLeft;
    right = wideRight;

    left = diffusers.step (6, left);
    left = diffusers.step (7, left);
    right = diffusers.step (8, right);
    right = diffusers.step (9, right);
    diffusers.advance();

    toneState[0] = dsp::flushTiny (toneState[0] * toneCoefficient + left * (1.0f - toneCoefficient));
    toneState[1] = dsp::flushTiny (toneState[1] * toneCoefficient + right * (1.0f - toneCoefficient));
    left = 0.02f * left + 0.98f * toneState[0];
    right = 0.02f * right + 0.98f * toneState[1];

    auto dcBlock = [] (Highpass& dc, float in) noexcept
    {
        const float out = dsp::flushTiny (dc.a0 * in + dc.a1 * dc.xPrev + dc.b1 * dc.yPrev);
        dc.xPrev = in;
        dc.yPrev = out;
        return out;
    };
    left = dcBlock (dcBlocker[0], left);
    right = dcBlock (dcBlocker[1], right);

    const float shimmerTarget = (clearing || smoothedSize <= 0.5f) ? 0.0f : (smoothedSize - 0.5f) * 0.3f;
    shimmerAmount += (shimmerTarget - shimmerAmount) * 0.01f;
    if (shimmerAmount > 0.001f)
    {
        // Both shifters were prepared alike and always run together, so their phases match.
        const auto weights = shifters[0].weights();
        left += (shifters[0].processWith (left, weights) - left) * shimmerAmount;
        right += (shifters[1].processWith (right, weights) - right) * shimmerAmount;
    }

    // The limiter sits after the makeup gain: in front of it, the up to 120-fold makeup let the
    // wet signal reach far above full scale. Its knee keeps a slope of 0.1, which alone still let
    // peaks reach +4 dBFS, so the wet signal is finally held at full scale.
    const float wet = smoothedWet;
    outLeft = finiteOr0 (wetCeiling (softLimit (makeupGain * left)) * wet + (1.0f - wet) * xL);
    outRight = finiteOr0 (wetCeiling (softLimit (makeupGain * right)) * wet + (1.0f - wet) * xR);
}
} // namespace vortane::fx
