/*
 * Produces stereo echoes from two circular lines that share one write position. For each sample,
 * process smooths the settings, reads a tap per channel, damps the taps, and writes input plus
 * feedback back into the lines before advancing. The read time either glides or, for a large jump,
 * crossfades between the old and new positions. Because the taps are read before the write, the
 * shortest delay of one sample refers to the sample written by the previous call.
 */
#include "DelayUnit.h"

#include "fx/FxMath.h"
#include "dsp_common/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace vortane::fx
{
namespace
{

} // namespace

// The initialisers depend on the declaration order in the class: length comes before the lines and
// dampCoef before dampGain. The crossfade lasts 40 ms, or 1920 samples at 48 kHz; the damping is a
// one-pole low-pass at 8 kHz; time glides over about 15 ms and the other settings over about 8 ms.
DelayUnit::DelayUnit (float sampleRateHz, float maxDelayMs)
    : sampleRate (sampleRateHz),
      length ((int) (maxDelayMs * 0.001f * sampleRateHz)),
      lineLeft ((size_t) std::max (length, 0), 0.0f),
      lineRight ((size_t) std::max (length, 0), 0.0f),
      crossfadeLength (std::max (1, (int) (0.04f * sampleRateHz))),
      dampCoef (std::exp (-6.2831853f * 8000.0f / sampleRateHz)),
      dampGain (1.0f - dampCoef),
      timeCoef (1.0f - std::exp (-66.66667f / sampleRateHz)),
      paramCoef (1.0f - std::exp (-124.99999f / sampleRateHz))
{
}

void DelayUnit::reset() noexcept
{
    // Zeroing the count hides the old samples from readTap, so the lines need no clearing.
    filled = 0;
    currentTimeMs = 0.0f;
    started = false;
    crossfading = false;
    feedbackSmoothed = 0.0f;
    mix.smoothed = 1.0f;
    widthSmoothed = 0.0f;
    previousTimeMs = 0.0f;
    crossfadeCount = 0;
    dampLeft = 0.0f;
    dampRight = 0.0f;
}

float DelayUnit::readTap (const std::vector<float>& line, float timeMs) const noexcept
{
    const float d = std::clamp (timeMs * 0.001f * sampleRate, 1.0f, (float) (length - 2));
    const int i = (int) d;
    // Interpolation also touches the sample i + 1 back, so that many must have been written. For d
    // = 150.25, 151 samples are needed and the result is 0.75 of the one 150 back plus 0.25 of the
    // one 151 back.
    if (i + 1 > filled)
        return 0.0f;

    int p = writePosition - i;
    if (p < 0)
        p += length;
    const int p2 = p == 0 ? length - 1 : p - 1;
    return line[(size_t) p] + (line[(size_t) p2] - line[(size_t) p]) * (d - (float) i);
}

StereoSample DelayUnit::process (float inLeft, float inRight, const float* group, bool sync, double bpm) noexcept
{
    // Below three samples the upper bound in readTap would fall under its lower bound of 1.
    if (length < 3)
        return { finiteOr0 (inLeft), finiteOr0 (inRight) };

    inLeft = finiteOr0 (inLeft);
    inRight = finiteOr0 (inRight);

    const float maxTimeMs = (float) length / sampleRate * 1000.0f;
    float t = sync ? sync::delayTimeMs (group[timeSyncOffset], bpm) : group[timeOffset];
    t = std::isfinite (t) ? std::clamp (t, 0.0f, maxTimeMs) : 0.0f;

    const float feedbackTarget = std::clamp (finiteOr0 (group[feedbackOffset] * 0.01f), 0.0f, 0.95f);
    // The cap of 0.98 leaves some dry signal at 100 %: the gains end near 0.99 wet and 0.14 dry.
    const float mixTarget = std::clamp (finiteOr0 (group[dryWetOffset] * 0.01f), 0.0f, 0.98f);
    const float widthTarget = std::clamp (finiteOr0 (group[widthOffset] * 0.01f), 0.0f, 1.0f);

    feedbackSmoothed = dsp::flushTiny (feedbackSmoothed + (feedbackTarget - feedbackSmoothed) * paramCoef);
    widthSmoothed = dsp::flushTiny (widthSmoothed + (widthTarget - widthSmoothed) * paramCoef);
    const bool mixSnapped = mix.glide (mixTarget, paramCoef);

    // The first sample adopts the time directly; otherwise the start from 0 would count as a jump
    // and crossfade.
    if (! started)
    {
        currentTimeMs = t;
        started = true;
    }

    // Changes arriving during a crossfade wait until it ends and are then compared afresh.
    if (! crossfading && std::abs (t - currentTimeMs) > 5.0f)
    {
        previousTimeMs = currentTimeMs;
        currentTimeMs = t;
        crossfading = true;
        crossfadeCount = 0;
    }

    float tapLeft, tapRight;
    if (crossfading)
    {
        // The angle runs from 0 towards a quarter turn, so the squares of the two gains add up to
        // 1 throughout.
        const float theta = (float) crossfadeCount / (float) crossfadeLength * 1.5707964f;
        const float fadeOut = std::cos (theta);
        const float fadeIn = std::sin (theta);
        tapLeft = readTap (lineLeft, previousTimeMs) * fadeOut + readTap (lineLeft, currentTimeMs) * fadeIn;
        tapRight = readTap (lineRight, previousTimeMs) * fadeOut + readTap (lineRight, currentTimeMs) * fadeIn;
        if (++crossfadeCount >= crossfadeLength)
            crossfading = false;
    }
    else
    {
        currentTimeMs += (t - currentTimeMs) * timeCoef;
        tapLeft = readTap (lineLeft, currentTimeMs);
        tapRight = readTap (lineRight, currentTimeMs);
    }

    dampLeft = dsp::flushTiny (dampLeft * dampCoef + tapLeft * dampGain);
    dampRight = dsp::flushTiny (dampRight * dampCoef + tapRight * dampGain);

    const float f = feedbackSmoothed;
    const float w = widthSmoothed;
    // At width 0 each channel feeds itself. At width 1 the right input is not written and the
    // feedback crosses over, so the left input echoes left, right, left and so on.
    const float writeLeft = inLeft + dampLeft * f * (1.0f - w) + dampRight * f * w;
    const float writeRight = inRight * (1.0f - w) + dampRight * f * (1.0f - w) + dampLeft * f * w;

    // fastTanh keeps every stored value inside (-1, 1), so nothing non-finite can circulate.
    lineLeft[(size_t) writePosition] = fastTanh (writeLeft);
    lineRight[(size_t) writePosition] = fastTanh (writeRight);

    filled = std::min (filled + 1, length);
    if (++writePosition >= length)
        writePosition = 0;

    mix.updateGains (mixSnapped);

    // The output uses the undamped taps, so the first echo keeps its highs and later ones lose
    // more with each pass.
    return { inLeft * mix.dryGain + mix.wetGain * tapLeft, inRight * mix.dryGain + mix.wetGain * tapRight };
}
} // namespace vortane::fx
