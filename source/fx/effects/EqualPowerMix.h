#pragma once

#include <cmath>

namespace vortane::fx
{
// The delay's and the flanger's dry/wet: a per-sample glide of the mix toward its target and
// equal-power gains recomputed when the mix has moved far enough. Audio thread only.
struct EqualPowerMix
{
    float smoothed = 1.0f;
    float lastApplied = -1.0f;
    float wetGain, dryGain;

    EqualPowerMix (float initialWetGain, float initialDryGain) noexcept : wetGain (initialWetGain), dryGain (initialDryGain) {}

    // One sample of the glide. The glide alone would hover just off its end point for ever;
    // landing on it makes dry/wet 0 exactly dry and 100 exactly the designed end gains.
    // Returns whether this sample snapped.
    bool glide (float target, float coefficient) noexcept
    {
        smoothed += (target - smoothed) * coefficient;
        const bool snapped = std::abs (target - smoothed) < 1.0e-4f && smoothed != target;
        if (snapped)
            smoothed = target;
        return snapped;
    }

    void updateGains (bool snapped) noexcept
    {
        if (snapped || std::abs (smoothed - lastApplied) > 0.005f)
        {
            lastApplied = smoothed;
            wetGain = std::sqrt (smoothed);
            dryGain = std::sqrt (1.0f - smoothed);
        }
    }
};
} // namespace vortane::fx
