#include "fx/FxMath.h"
#include "OverdriveUnit.h"

#include "dsp_common/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace vortane::fx
{
namespace
{
}

OverdriveUnit::OverdriveUnit (float sampleRateHz) : sampleRate (sampleRateHz) {}

void OverdriveUnit::updateParameters (float drive, float freqHz, float tone, float dryWet) noexcept
{
    // Non-finite settings keep the previous coefficients so that they never reach the filters.
    if (std::isfinite (drive) && std::abs (drive - lastDrive) > 0.5f)
    {
        lastDrive = drive;
        driveGain = 1.0f + 9.99e-12f * std::pow (drive, 7.0f);
        const float d = drive * 0.01f;
        float exponent;
        if (d < 0.5f)
            exponent = -0.7f;
        else if (d < 0.6f)
            exponent = (drive * 0.00045f - 0.0225f) * drive - 0.7f;
        else
            exponent = drive * 0.0045f - 0.7f;
        makeupGain = std::pow (driveGain, exponent);
    }

    if (std::isfinite (freqHz) && std::abs (freqHz - lastFreq) > 1.0f)
    {
        lastFreq = freqHz;
        preCoef = std::min (twoPi * std::clamp (freqHz, 20.0f, 20000.0f) / sampleRate, 0.99f);
    }

    if (std::isfinite (tone) && std::abs (tone - lastTone) > 0.5f)
    {
        lastTone = tone;
        toneCoef = std::min (twoPi * (tone * 75.0f + 500.0f) / sampleRate, 0.99f);
    }

    if (std::isfinite (dryWet))
        mix = dryWet * 0.01f;
}

float OverdriveUnit::processSample (float x, int channel) noexcept
{
    if (! std::isfinite (x))
        x = 0.0f;
    const int c = channel != 0 ? 1 : 0;

    const float s = preState[c];
    const float high = x - s;
    float nextPre = s + high * preCoef;
    // Two huge inputs of opposite sign can overflow the difference; a state that is no longer
    // finite would turn every later sample into NaN, so it starts over.
    if (! std::isfinite (nextPre))
        nextPre = 0.0f;
    preState[c] = dsp::flushTiny (nextPre);

    const float b = high * driveGain;
    float clipped;
    if (b > 1.0f)
        clipped = 2.0f / 3.0f;
    else if (b < -1.0f)
        clipped = -2.0f / 3.0f;
    else
        clipped = b - b * b * b / 3.0f;

    float nextTone = toneState[c] + (clipped * makeupGain - toneState[c]) * toneCoef;
    if (! std::isfinite (nextTone))
        nextTone = 0.0f;
    toneState[c] = dsp::flushTiny (nextTone);

    return (1.0f - mix) * x + mix * toneState[c];
}
} // namespace vortane::fx
