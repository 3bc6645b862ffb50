#pragma once

#include "EqualPowerMix.h"
#include "StereoSample.h"

#include <vector>

namespace vortane::fx
{
// Stereo feedback delay (up to the maximum given at construction) with tempo sync, ping-pong
// width, a damped feedback path, saturating writes and an equal-power dry/wet mix. Large time
// changes crossfade between two read positions, small ones glide. Audio thread only, except the
// constructor (wherever the owner is built).
class DelayUnit
{
public:
    // Offsets inside the delay parameter group
    // (FEEDBACK %, DIFF, TIME ms, TIME_SYNC index, WIDTH %, slot dry/wet %). DIFF is not read.
    enum GroupOffset
    {
        feedbackOffset = 0,
        diffOffset = 1,
        timeOffset = 2,
        timeSyncOffset = 3,
        widthOffset = 4,
        dryWetOffset = 5,
        groupSize = 6
    };

    DelayUnit (float sampleRateHz, float maxDelayMs);

    StereoSample process (float inLeft, float inRight, const float* group, bool sync, double bpm) noexcept;

    // Linearly interpolated read of one line, timeMs back from the next write position.
    float readTap (const std::vector<float>& line, float timeMs) const noexcept;

    // Forgets the history (taps read 0 until new history is written) and the smoothing.
    void reset() noexcept;

private:
    float sampleRate;
    int length;
    std::vector<float> lineLeft, lineRight;
    int writePosition = 0;
    int filled = 0;
    float currentTimeMs = 0.0f;
    float feedbackSmoothed = 0.0f;
    float widthSmoothed = 0.0f;
    bool started = false;
    bool crossfading = false;
    float previousTimeMs = 0.0f;
    int crossfadeCount = 0;
    int crossfadeLength;
    float dampCoef;
    float dampGain;
    float dampLeft = 0.0f, dampRight = 0.0f;
    float timeCoef;
    float paramCoef;
    EqualPowerMix mix { 0.0f, 1.0f };
};
} // namespace vortane::fx
