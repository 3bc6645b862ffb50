/*
 * Mixes the input with a copy of itself whose short delay is swept by a sine, which gives the
 * moving comb of a flanger. process smooths the settings, advances one phase, derives a delay per
 * channel from it, reads both taps, and then writes the input plus the previous sample's taps into
 * the lines. Phase, smoothers, lines and fed-back taps persist between calls, so process must run
 * once per sample, in order.
 */
#include "FlangerUnit.h"

#include "fx/FxMath.h"
#include "dsp_common/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace vortane::fx
{
namespace
{


    float delaySamples (float sampleRate, float lfo, float amount) noexcept
    {
        // At 48 kHz and full amount, an lfo of -1 gives 48 samples (1 ms) and +1 gives 96000 *
        // 0.0045 + 48 = 480 samples (10 ms). An amount of 0 stays at 1 ms.
        const float swing = sampleRate * lfo + sampleRate;
        const float d = (swing * 0.005f - swing * 0.0005f) * amount + sampleRate * 0.001f;
        return std::clamp (d, 1.0f, (float) (FlangerUnit::lineLength - 2));
    }
} // namespace

// The rate glides with a time constant of 20 ms, the other settings with 5 ms.
FlangerUnit::FlangerUnit (float sampleRateHz)
    : sampleRate (sampleRateHz),
      rateCoef (1.0f - std::exp (-50.0f / sampleRateHz)),
      paramCoef (1.0f - std::exp (-200.0f / sampleRateHz))
{
}

float FlangerUnit::readTap (int channel, float d) const noexcept
{
    const auto& line = lines[channel != 0 ? 1 : 0];
    const int i = (int) d;
    // positions holds the next slot to write, so a delay of 1 is the newest sample. Delays stay
    // below lineLength, so a single wrap is enough.
    int p = positions[channel != 0 ? 1 : 0] - i;
    if (p < 0)
        p += lineLength;
    int p2 = p - 1;
    if (p2 < 0)
        p2 += lineLength;
    return line[(size_t) p] + (line[(size_t) p2] - line[(size_t) p]) * (d - (float) i);
}

StereoSample FlangerUnit::process (float inLeft, float inRight, const float* group, bool sync, double bpm) noexcept
{
    inLeft = finiteOr0 (inLeft);
    inRight = finiteOr0 (inRight);

    // Non-finite settings count as 0 (as the delay treats them): a NaN rate or depth would
    // otherwise stick in the smoothers and turn the read position into an undefined index.
    const float rate = std::clamp (finiteOr0 (sync ? sync::flangerRateHz (group[rateSyncOffset], bpm) : group[rateOffset]),
                                   0.01f, 20.0f);
    rateSmoothed += (rate - rateSmoothed) * rateCoef;

    const float feedbackTarget = std::clamp (finiteOr0 (group[feedbackOffset] * 0.01f), 0.0f, 0.95f);
    const float amountTarget = std::clamp (finiteOr0 (group[amountOffset] * 0.01f), 0.0f, 1.0f);
    const float widthTarget = std::clamp (finiteOr0 (group[widthOffset] * 0.01f), 0.0f, 1.0f);
    const float mixTarget = std::clamp (finiteOr0 (group[dryWetOffset] * 0.01f), 0.0f, 1.0f);

    feedbackSmoothed = dsp::flushTiny (feedbackSmoothed + (feedbackTarget - feedbackSmoothed) * paramCoef);
    amountSmoothed = dsp::flushTiny (amountSmoothed + (amountTarget - amountSmoothed) * paramCoef);
    widthSmoothed = dsp::flushTiny (widthSmoothed + (widthTarget - widthSmoothed) * paramCoef);
    const bool mixSnapped = mix.glide (mixTarget, paramCoef);

    // Accumulating the phase lets the rate change without a jump in the sweep.
    lfoPhase += rateSmoothed / sampleRate;
    if (lfoPhase >= 1.0f)
        lfoPhase -= 1.0f;

    const float lfoLeft = fastSin (lfoPhase);
    // Full width offsets the right sweep by half a cycle: a left phase of 0.7 gives 1.2, wrapped
    // to 0.2.
    float phaseRight = lfoPhase + widthSmoothed * 0.5f;
    if (phaseRight >= 1.0f)
        phaseRight -= 1.0f;
    const float lfoRight = fastSin (phaseRight);

    const float tapLeft = readTap (0, delaySamples (sampleRate, lfoLeft, amountSmoothed));
    const float tapRight = readTap (1, delaySamples (sampleRate, lfoRight, amountSmoothed));

    const float w = widthSmoothed;
    // At width 0 both lines record the mono average; at width 1 each records its own input.
    const float mid = (inLeft + inRight) * 0.5f * (1.0f - w);
    // The feedback comes from the taps of the previous sample, which are replaced further down.
    const float writeLeft = inLeft * w + mid + feedbackSmoothed * lastTapLeft;
    const float writeRight = inRight * w + mid + feedbackSmoothed * lastTapRight;

    // fastTanh keeps every stored value inside (-1, 1), so nothing non-finite can circulate.
    lines[0][(size_t) positions[0]] = fastTanh (writeLeft);
    lines[1][(size_t) positions[1]] = fastTanh (writeRight);

    // The fed-back taps are flushed so that a dying resonance ends in zeros, not denormals.
    lastTapLeft = dsp::flushTiny (tapLeft);
    lastTapRight = dsp::flushTiny (tapRight);

    for (auto& position : positions)
        if (++position >= lineLength)
            position = 0;

    // At width 0 the right output takes the left tap, so the wet signal is fully mono.
    const float wetRight = w * tapRight + (1.0f - w) * tapLeft;

    mix.updateGains (mixSnapped);

    return { mix.wetGain * tapLeft + mix.dryGain * inLeft, mix.wetGain * wetRight + mix.dryGain * inRight };
}
} // namespace vortane::fx
