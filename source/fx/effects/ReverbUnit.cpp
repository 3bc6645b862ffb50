#include "ReverbUnit.h"

#include "fx/FxMath.h"
#include "processor/dsp/DspHelpers.h"

#include <algorithm>
#include <cmath>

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

    // Parabolic sine of a phase in radians.
    float approxSin (float phi) noexcept
    {
        if (phi < 0.0f)
            phi += twoPi;
        else if (phi >= twoPi)
            phi -= twoPi;
        const bool upperHalf = phi > pi;
        const float psi = upperHalf ? phi - pi : phi;
        const float q = (pi - psi) * psi;
        const float r = 16.0f * q / (49.348026f - 4.0f * q);
        return upperHalf ? -r : r;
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
    const float d = std::clamp ((float) baseDelay + modulation * depth, 1.0f, (float) (baseDelay + 3));
    const int n = (int) d;
    const float f = d - (float) n;
    const int w = writeIndex;
    const float y = f * buffer.data[(size_t) ((w - n - 1) & buffer.mask)] + (1.0f - f) * buffer.data[(size_t) ((w - n) & buffer.mask)];
    const float v = dsp::flushTiny (x - gain * y);
    buffer.data[(size_t) w] = v;
    writeIndex = (w + 1) & buffer.mask;
    return gain * v + y;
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

float OctaveShifter::process (float x) noexcept
{
    buffer.data[(size_t) writeIndex] = x;
    const float g1 = 0.5f - 0.5f * std::cos (twoPi * phase);
    const float phase2 = phase >= 0.5f ? phase - 0.5f : phase + 0.5f;
    const float g2 = 0.5f - 0.5f * std::cos (twoPi * phase2);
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
    // Natural-order (Sylvester) fast Walsh-Hadamard transform, four butterfly stages...
    float t[16];
    for (int i = 0; i < 16; ++i)
        t[i] = v[i];
    auto stage = [&t] (int half) noexcept
    {
        float next[16];
        for (int i = 0; i < 16; ++i)
        {
            const bool upper = (i & half) != 0;
            const float a = t[upper ? i - half : i];
            const float b = t[upper ? i : i + half];
            next[i] = upper ? a - b : a + b;
        }
        for (int i = 0; i < 16; ++i)
            t[i] = next[i];
    };
    stage (1);
    stage (2);
    stage (4);
    stage (8);
    // ...then output row i is natural row i with its two lowest bits swapped.
    static constexpr int rowOf[16] = { 0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15 };
    for (int i = 0; i < 16; ++i)
        v[i] = 0.25f * t[rowOf[i]];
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
    for (int k = 0; k < numLines; ++k)
    {
        const auto ku = (std::uint32_t) k;
        lineBase[(size_t) k] = (int) ((float) lineBaseAt48k[k] * scale);
        lines[(size_t) k].allocateAtLeast ((int) (3 * lineBase[(size_t) k] + 3 * k + 10));
        lineWrite[(size_t) k] = 0;
        longest = std::max (longest, lines[(size_t) k].length());

        const float hpHz = std::clamp (std::clamp (35.0f + (float) (ku * 1859489643u) * 8.14907253e-09f, 35.0f, 70.0f), 20.0f, 20000.0f);
        const float i = std::exp (-twoPi * hpHz / fs);
        lineFilters.hpA0[(size_t) k] = 0.5f + 0.5f * i;
        lineFilters.hpA1[(size_t) k] = -0.5f - 0.5f * i;
        lineFilters.hpB1[(size_t) k] = i;
        lineFilters.shelf[(size_t) k] = 0.0f;
        lineFilters.gain[(size_t) k] = 0.5f;
        lineFilters.damp[(size_t) k] = std::exp (-twoPi * 7500.0f / fs);

        lineAllpasses[(size_t) k].prepare (std::max (4, (int) ((float) lineAllpassAt48k[k] * scale)), 0.6f, 3.0f);
        lineLfoPhase[(size_t) k] = (float) k * 0.392699093f;

        wanderDepth[(size_t) k] = 0.5f + (float) (ku * 1419296349u) * 1.62981448e-10f;
        lineOffset[(size_t) k] = 1.5f + (float) (ku * 2217238645u) * 1.16415322e-09f;
    }
    lineLfoIncrement = 4.3982296f / fs;
    wanderSmoothing = 1.0f - std::exp (-15.7079639f / fs);

    for (int i = 0; i < 6; ++i)
        inputAllpasses[(size_t) i].prepare (inputDiffusers[i].delay, inputDiffusers[i].gain, 0.22f);
    for (int i = 0; i < 4; ++i)
        outputAllpasses[(size_t) i].prepare (outputDiffusers[i].delay, outputDiffusers[i].gain, 0.11f);

    signs.fill (1.0f);
    signIntervalMin = (int) (0.08f * fs);
    signIntervalMax = (int) (0.2f * fs);
    signCountdown = signIntervalMin;

    updateLineNominal();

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
        lineAllpasses[(size_t) k].clear();
        lineLfoPhase[(size_t) k] = (float) k * 0.392699093f;
        lineWander[(size_t) k] = {};
        lineOffset[(size_t) k] = 1.5f + (float) ((std::uint32_t) k * 2217238645u) * 1.16415322e-09f;
    }
    for (auto& ap : inputAllpasses)
        ap.clear();
    for (auto& ap : outputAllpasses)
        ap.clear();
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
}

void ReverbUnit::updateLineNominal() noexcept
{
    for (int k = 0; k < numLines; ++k)
        lineNominal[(size_t) k] = (float) lineBase[(size_t) k] * lineScale + 3.0f * (float) k + lineOffset[(size_t) k];
}

std::uint32_t ReverbUnit::nextRandom() noexcept
{
    lcgState = lcgState * 1664525u + 1013904223u;
    return lcgState;
}

float ReverbUnit::clampLine (int k, float v) const noexcept
{
    const float limit = (float) (lines[(size_t) k].length() - 4);
    return v > limit ? limit : std::max (v, 24.0f);
}

float ReverbUnit::readLine (int k, float distance) const noexcept
{
    if (! warm && distance + 2.0f > (float) samplesWritten)
        return 0.0f;
    const auto& line = lines[(size_t) k];
    const int n = (int) distance;
    const float f = distance - (float) n;
    const int w = lineWrite[(size_t) k];
    return (1.0f - f) * line.data[(size_t) ((w - n) & line.mask)] + f * line.data[(size_t) ((w - n - 1) & line.mask)];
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
    }
    if (std::abs (decay - lastDecay) > 0.001f)
    {
        lastDecay = decay;
        inputLfoRate = (1.0f - decay) * 0.8f + 1.0f;
        reflectionMix = (1.0f - decay) * 0.25f + 0.25f;
    }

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
    }

    makeupGain = decay >= 0.5f ? 24.0f : 24.0f + 384.0f * (0.5f - decay) * (0.5f - decay);
}

void ReverbUnit::updateWander() noexcept
{
    const float elapsed = 16.0f / fs;
    for (int k = 0; k < numLines; ++k)
    {
        auto& wander = lineWander[(size_t) k];
        wander.timer -= elapsed;
        if (wander.timer <= 0.0f)
        {
            const std::uint32_t x = nextRandom();
            wander.target = ((float) (x >> 8) * 1.1920929e-07f - 1.0f) * wanderDepth[(size_t) k] * wanderScale;
            const std::uint32_t x2 = nextRandom();
            wander.timer = (float) (x2 >> 8) * 5.3644178e-09f + 0.03f;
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

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = inL[i];
        const float xR = inR[i];
        float yL, yR;
        processSample (finiteOr0 (xL), finiteOr0 (xR), yL, yR);
        outL[i] = yL;
        outR[i] = yR;
    }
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
        const int t = (int) std::clamp ((float) reflectionTaps[(size_t) j] * reflectionScale, 1.0f, (float) pm);
        if (warm || t <= samplesWritten)
            er += reflectionWeights[j] * pre[(size_t) ((predelayWrite - t) & pm)];
    }

    inputLfoPhase += inputLfoRate * inputLfoIncrement;
    if (inputLfoPhase > twoPi)
        inputLfoPhase -= twoPi;
    const float mu = diffusionDepth * approxSin (inputLfoPhase);

    const float a1 = inputAllpasses[0].process (x, mu * inputDiffusers[0].modulation);
    const float a2 = inputAllpasses[1].process (a1, mu * inputDiffusers[1].modulation);
    const float a3 = inputAllpasses[2].process (a1, mu * inputDiffusers[2].modulation);
    const float a4 = inputAllpasses[3].process (a2, mu * inputDiffusers[3].modulation);
    const float a5 = inputAllpasses[4].process (a3, mu * inputDiffusers[4].modulation);
    const float a6 = inputAllpasses[5].process ((a4 + a5) * 0.5f, mu * inputDiffusers[5].modulation);

    const float s = a6 * (1.0f - reflectionMix) + er * reflectionMix;
    injectionHistory[(size_t) injectionIndex] = s;
    const float h = injectionHistory[(size_t) ((injectionIndex - 8) & 15)];
    injectionIndex = (injectionIndex + 1) & 15;
    const float e = 0.55f * s - 0.2f * h;

    if ((sampleCounter & 15u) == 0)
        updateWander();

    float y[numLines];
    float mixed[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        auto& wander = lineWander[(size_t) k];
        wander.current += (wander.target - wander.current) * wanderSmoothing;
        const float d = clampLine (k, lineNominal[(size_t) k] + wander.current);
        y[k] = readLine (k, d);
        mixed[k] = y[k] + e * injectionSigns[k] * 0.25f;
    }

    if (--signCountdown <= 0)
    {
        const std::uint32_t x1 = lcgState * 1664525u + 1013904223u;
        signCountdown = signIntervalMin + (int) (x1 % (std::uint32_t) (signIntervalMax - signIntervalMin + 1));
        lcgState = lcgState * 389569705u + 1196435762u;
        signs[lcgState % 16u] = -signs[lcgState % 16u];
    }

    for (int k = 0; k < numLines; ++k)
        mixed[k] *= signs[(size_t) k];
    hadamard16 (mixed);

    // Each line: DC blocker, decay shelf and damping (vectorised over the lines), then its
    // modulated all-pass, gentle saturation and the write.
    auto& lf = lineFilters;
    for (int k = 0; k < numLines; ++k)
    {
        const float u = mixed[k];
        const float hy = dsp::flushTiny (lf.hpA0[(size_t) k] * u + lf.hpA1[(size_t) k] * lf.hpXPrev[(size_t) k] + lf.hpB1[(size_t) k] * lf.hpYPrev[(size_t) k]);
        lf.hpXPrev[(size_t) k] = u;
        lf.hpYPrev[(size_t) k] = hy;
        lf.shelfState[(size_t) k] = dsp::flushTiny (lf.shelf[(size_t) k] * lf.shelfState[(size_t) k] + (1.0f - lf.shelf[(size_t) k]) * hy);
        lf.dampState[(size_t) k] = dsp::flushTiny (lf.shelfState[(size_t) k] * lf.gain[(size_t) k] * (1.0f - lf.damp[(size_t) k])
                                                   + lf.damp[(size_t) k] * lf.dampState[(size_t) k]);
    }

    float modulation[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        modulation[k] = approxSin (lineLfoPhase[(size_t) k]);
        lineLfoPhase[(size_t) k] += lineLfoIncrement;
        if (lineLfoPhase[(size_t) k] > twoPi)
            lineLfoPhase[(size_t) k] -= twoPi;
    }

    float a[numLines];
    for (int k = 0; k < numLines; ++k)
        a[k] = lineAllpasses[(size_t) k].process (lf.dampState[(size_t) k], modulation[k]);

    const float saturation = (1.0f - smoothedDecay) * 0.08f;
    if (saturation >= 0.001f)
        for (int k = 0; k < numLines; ++k)
        {
            const float v = a[k];
            const float c = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v - v * v * v * 0.333333f);
            a[k] = v + (c - v) * saturation;
        }

    for (int k = 0; k < numLines; ++k)
    {
        auto& line = lines[(size_t) k];
        line.data[(size_t) lineWrite[(size_t) k]] = dsp::flushTiny (a[k]);
        lineWrite[(size_t) k] = (lineWrite[(size_t) k] + 1) & line.mask;
    }

    // Output stage.
    auto tap = [this] (int k, float fraction) noexcept { return readLine (k, fraction * lineDistance (k)); };
    float left = 0.13f * tap (2, 0.33f) + 0.15f * tap (7, 0.5f) + 0.11f * tap (12, 0.67f);
    float right = 0.13f * tap (4, 0.33f) + 0.15f * tap (9, 0.5f) + 0.11f * tap (14, 0.67f);
    for (int k = 0; k < numLines; ++k)
    {
        left += leftSigns[k] * 0.25f * y[k];
        right += rightSigns[k] * 0.25f * y[k];
    }

    // Only an overflow (inputs near the float limit) can get here; the network restarts instead
    // of carrying inf or NaN round its lines for ever.
    if (! std::isfinite (left) || ! std::isfinite (right))
    {
        const float dryGain = 1.0f - smoothedWet;
        reset();
        outLeft = finiteOr0 (dryGain * xL);
        outRight = finiteOr0 (dryGain * xR);
        return;
    }

    const float narrow = (1.0f - smoothedWidth) * 0.5f;
    const float wideLeft = left + (right - left) * narrow;
    const float wideRight = right + (left - right) * narrow;
    left = wideLeft;
    right = wideRight;

    left = outputAllpasses[0].process (left, mu * outputDiffusers[0].modulation);
    left = outputAllpasses[1].process (left, mu * outputDiffusers[1].modulation);
    right = outputAllpasses[2].process (right, mu * outputDiffusers[2].modulation);
    right = outputAllpasses[3].process (right, mu * outputDiffusers[3].modulation);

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
        left += (shifters[0].process (left) - left) * shimmerAmount;
        right += (shifters[1].process (right) - right) * shimmerAmount;
    }

    // The limiter sits after the makeup gain: in front of it, the up to 120-fold makeup let the
    // wet signal reach far above full scale. Its knee keeps a slope of 0.1, which alone still let
    // peaks reach +4 dBFS, so the wet signal is finally held at full scale.
    const float wet = smoothedWet;
    outLeft = finiteOr0 (wetCeiling (softLimit (makeupGain * left)) * wet + (1.0f - wet) * xL);
    outRight = finiteOr0 (wetCeiling (softLimit (makeupGain * right)) * wet + (1.0f - wet) * xR);

    if (! warm && ++samplesWritten >= warmLength)
        warm = true;
}
} // namespace vortane::fx
