// The reverb's signal path: process() and its two ways through a block (runs of up to 16 samples
// stage by stage, or one sample at a time): controls and their smoothing, pre-delay and early
// reflections, input diffusion and injection into the tank (ReverbTank.cpp), then the output stage
// (width, output diffusion, tone, DC blocker, shimmer, limiter and mix). What the per-sample loop
// calls and must inline stays here: the diffusers' all-pass step and the shimmer's weights.

#include "ReverbBlock.h"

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
    float softLimit (float v) noexcept
    {
        if (v > 0.98f)
            return 0.98f + (v - 0.98f) * 0.1f;
        if (v < -0.98f)
            return v * 0.1f - 0.882f;
        return v;
    }

    float wetCeiling (float v) noexcept { return std::clamp (v, -1.0f, 1.0f); }

} // namespace

//==============================================================================
OctaveShifter::Weights OctaveShifter::weights() const noexcept
{
    Weights w;
    w.g1 = 0.5f - 0.5f * std::cos (twoPi * phase);
    const float phase2 = phase >= 0.5f ? phase - 0.5f : phase + 0.5f;
    w.g2 = 0.5f - 0.5f * std::cos (twoPi * phase2);
    return w;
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

//==============================================================================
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
            i += useWide ? processSubBlockWide (inL + i, inR + i, outL + i, outR + i, count)
                         : processSubBlock (inL + i, inR + i, outL + i, outR + i, count);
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
    return processSubBlockWith<PlainReads> (inL, inR, outL, outR, count);
}

void ReverbUnit::processSample (float xL, float xR, float& outLeft, float& outRight) noexcept
{
    const float m = (xL + xR) * 0.5f;
    ++sampleCounter;

    stepSmoothers();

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
