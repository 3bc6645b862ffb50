#include "GainSmoother.h"

#include "dsp_common/DspHelpers.h"

#include <cmath>
#include <cstring>

namespace vortane::dsp
{
void GainSmoother::init (double sampleRate) noexcept
{
    value = 1.0f;
    coefficient = onePoleCoefficient (1.0 / 20.0, sampleRate);
}

void GainSmoother::setValue (float v) noexcept
{
    if (std::isfinite (v))
        value = v;
}

void GainSmoother::process (float* const* channels, int numSamples, int numChannels, float target) noexcept
{
    if (channels == nullptr)
        return;
    // A broken gain parameter must not stick the lane at NaN: hold where the ramp is.
    if (! std::isfinite (target))
        target = value;
    if (! std::isfinite (value))
        value = target;

    const float c = coefficient;
    float v = value;
    int i = 0;
    for (; i < numSamples; ++i)
    {
        const float next = flushTiny ((v - target) * c + target);
        // The step is a pure function of v: once it returns v itself, bit for bit, every later
        // sample of the block gets this same gain, so the rest is a plain multiply.
        const bool settled = std::memcmp (&next, &v, sizeof v) == 0;
        v = next;
        if (settled)
            break;
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] = finiteOrZero (channels[ch][i] * v);
    }
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* const x = channels[ch];
        for (int j = i; j < numSamples; ++j)
            x[j] = finiteOrZero (x[j] * v);
    }
    value = v;
}
} // namespace vortane::dsp
