#include "GainSmoother.h"

#include "DspHelpers.h"

#include <cmath>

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
    for (int i = 0; i < numSamples; ++i)
    {
        v = flushTiny ((v - target) * c + target);
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] = finiteOrZero (channels[ch][i] * v);
    }
    value = v;
}
} // namespace vortane::dsp
