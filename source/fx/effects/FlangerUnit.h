#pragma once

#include "EqualPowerMix.h"
#include "StereoSample.h"

#include <array>

namespace vortane::fx
{
// Sine-swept short delay (1 to 10 ms) with saturating feedback; width moves from a mono flanger to
// a stereo one with the right sweep half a cycle behind. Never reset. Audio thread only.
class FlangerUnit
{
public:
    // Offsets inside the flanger parameter group
    // (RATE Hz, RATE_SYNC index, FEEDBACK 0..100, AMOUNT %, WIDTH %, slot dry/wet %).
    enum GroupOffset
    {
        rateOffset = 0,
        rateSyncOffset = 1,
        feedbackOffset = 2,
        amountOffset = 3,
        widthOffset = 4,
        dryWetOffset = 5,
        groupSize = 6
    };

    static constexpr int lineLength = 2048;

    explicit FlangerUnit (float sampleRateHz);

    StereoSample process (float inLeft, float inRight, const float* group, bool sync, double bpm) noexcept;

    // Linearly interpolated read of channel 0 (left) or 1 (right), delaySamples back.
    float readTap (int channel, float delaySamples) const noexcept;

private:
    float sampleRate;
    std::array<std::array<float, lineLength>, 2> lines {};
    int positions[2] = { 0, 0 };
    float lfoPhase = 0.0f;
    float rateSmoothed = 0.5f;
    float feedbackSmoothed = 0.0f;
    float amountSmoothed = 0.5f;
    float widthSmoothed = 0.5f;
    float rateCoef;
    float paramCoef;
    float lastTapLeft = 0.0f, lastTapRight = 0.0f;
    EqualPowerMix mix { 0.5f, 0.707f };
};
} // namespace vortane::fx
