// The reverb's setup: construction (every ring allocated, the per-line constants), reset, and the
// coefficients that follow the smoothed controls: line lengths and output taps from the size,
// early reflection distances from size and pre-delay, and the per-line decay and damping filters.

#include "ReverbUnit.h"
#include "ReverbInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vortane::fx
{
using namespace reverb;

namespace
{
    // Allocates the rings once in the constructor; after that, reset and the update methods only
    // change numbers. reset does not wipe the long line and pre-delay rings: it clears warm and
    // samplesWritten, and reads that reach past what has been written since then return silence.
    // While running, processSample calls updateCoefficients every 64 samples. There, moved
    // controls lead to new line and reflection distances, updateLineNominal marks the line filters
    // stale, and updateLineFilters derives them again from the new distances.
    constexpr int lineBaseAt48k[16] = { 1493, 1559, 1657, 1777, 1901, 2039, 2179, 2333,
                                        2503, 2677, 2857, 3061, 3253, 3469, 3691, 3947 };
    constexpr int lineAllpassAt48k[16] = { 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89 };

    // In seconds; the constructor turns them into whole samples, the first into 337 at 48 kHz.
    constexpr float reflectionTimes[8] = { 0.00702083344f, 0.013020833f, 0.0189791657f, 0.0290208329f,
                                           0.0370208323f,  0.0470208339f, 0.0590208322f, 0.0709791631f };
} // namespace

//==============================================================================
bool ReverbUnit::wideAvailable() noexcept
{
#if VORTANE_REVERB_WIDE
    // The explicit init makes the answer right even for a unit built while the module's own
    // constructors still run.
    static const bool available = (__builtin_cpu_init(), __builtin_cpu_supports ("avx512f"));
    return available;
#else
    return false;
#endif
}

ReverbUnit::ReverbUnit (float sampleRate) : fs (sampleRate), useWide (wideAvailable())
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
        // These shelf, gain and damping values are only a start, replaced by the first
        // updateLineFilters.
        lineFilters.shelf[(size_t) k] = 0.0f;
        lineFilters.gain[(size_t) k] = 0.5f;
        lineFilters.damp[(size_t) k] = std::exp (-twoPi * 7500.0f / fs);
        lineFilters.shelfRest[(size_t) k] = 1.0f - lineFilters.shelf[(size_t) k];
        lineFilters.dampRest[(size_t) k] = 1.0f - lineFilters.damp[(size_t) k];

        allpassDelays[k] = std::max (4, (int) ((float) lineAllpassAt48k[k] * scale));
        // Steps of pi / 8 spread the 16 phases evenly over one turn.
        lineLfoPhase[(size_t) k] = (float) k * 0.392699093f;

        // The same wrapping product gives depths from 0.5 to 1.2 and offsets from 1.5 to 6.5
        // samples. reset repeats the offset formula, so the two must change together.
        wanderDepth[(size_t) k] = 0.5f + (float) (ku * 1419296349u) * 1.62981448e-10f;
        lineOffset[(size_t) k] = 1.5f + (float) (ku * 2217238645u) * 1.16415322e-09f;
    }
    // The lines share the longest length, while lineLimit stays per line. readWarmLine reaches the
    // extra front row through at[-numLines] when its near sample lies in row 0.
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

    // One-pole coefficients: 2 kHz for the tone filter, 5 Hz for the DC blocker.
    toneCoefficient = std::exp (-12566.3711f / fs);
    const float k5 = std::exp (-31.4159279f / fs);
    for (auto& dc : dcBlocker)
        dc = { 0.5f + 0.5f * k5, -0.5f - 0.5f * k5, k5, 0.0f, 0.0f };
    for (auto& shifter : shifters)
        shifter.prepare (fs);

    warmLength = longest;
    // Newly assigned rings hold zeros, so the unit can start warm. After a reset it has to write
    // as many samples as the longest ring holds first.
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
    // process zeroes the shifter rings by at most 8192 samples per call, and finishSample holds
    // the shimmer target at 0 until that is done.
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
    // With size and decay at 0 or more, -1 is far enough away to force a full update at the next
    // updateCoefficients.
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
    // Distance 1 is the newest sample, because processSample advances predelayWrite before
    // reading; 0 would fetch the oldest. A tap of 337 at scale 0.5 becomes 168.
    for (int j = 0; j < 8; ++j)
        reflectionDistance[(size_t) j] = (int) std::clamp ((float) reflectionTaps[(size_t) j] * reflectionScale, 1.0f, (float) pm);
}

float ReverbUnit::clampLine (int k, float v) const noexcept
{
    const float limit = lineLimit[(size_t) k];
    return v > limit ? limit : std::max (v, 24.0f);
}

void ReverbUnit::updateCoefficients (float predelay) noexcept
{
    const float size = smoothedSize;
    const float decay = smoothedDecay;
    const float feedback = smoothedFeedback;

    // The comparison is with the values last applied, so slow drift still adds up to an update.
    // lastDecay is not stored in this block because the next test needs its old value.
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

    // Shorter decays get more gain: 48 at 0.25 and 120 at 0. The curve meets the constant 24 at
    // 0.5 without a step.
    makeupGain = decay >= 0.5f ? 24.0f : 24.0f + 384.0f * (0.5f - decay) * (0.5f - decay);
}

void ReverbUnit::updateLineFilters (float decay, float feedback) noexcept
{
    lineFiltersStale = false;
    lineFiltersDecay = decay;
    lineFiltersFeedback = feedback;
    // Gives 0.1 s at decay 0, 5.075 s at 0.5 and 20 s at 1.
    const float decaySeconds = 19.9f * decay * decay + 0.1f;
    const float dampingHz = std::clamp (9000.0f * feedback + 2500.0f, 500.0f, 20000.0f);
    const float damp = std::exp (-twoPi * dampingHz / fs);
    for (int k = 0; k < numLines; ++k)
    {
        const float d = lineDistance (k);
        // ln(0.001): a line loses 60 dB in decaySeconds at low and in feedback x decaySeconds at high frequencies.
        const float gLow = std::exp (-6.908f * d / (fs * decaySeconds));
        const float gHigh = std::exp (-6.908f * d / (feedback * decaySeconds * fs));
        // Solves gLow x (1 - s) / (1 + s) = gHigh for s. For 4800 samples at 48 kHz, decay 0.5 and
        // feedback 0.55, the gains are 0.873 and 0.781 and s is 0.056. The tiny term avoids 0 / 0
        // if both gains underflow.
        lineFilters.shelf[(size_t) k] = (gLow - gHigh) / (gLow + gHigh + 1e-12f);
        lineFilters.gain[(size_t) k] = gLow;
        lineFilters.damp[(size_t) k] = damp;
        lineFilters.shelfRest[(size_t) k] = 1.0f - lineFilters.shelf[(size_t) k];
        lineFilters.dampRest[(size_t) k] = 1.0f - damp;
    }
}
} // namespace vortane::fx
