#pragma once

#include "GainSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vortane::dsp
{
// Applies one lane's mute/solo fade and its smoothed lane gain to the lane buffer, once per block
// after the lane's gate. Created in prepareToPlay; process() on the audio thread only.
class LaneGainStage
{
public:
    // laneNumber 1..3 selects LANE_n_GAIN (out-of-range numbers are held to 1..3).
    LaneGainStage (double sampleRate, int maxChannels, int laneNumber) noexcept;

    // fade in 0..1 for the whole block; snapshot is the block's whole parameter snapshot.
    void process (juce::AudioBuffer<float>& laneBuffer, float fade, const float* snapshot) noexcept;

    float getFade() const noexcept { return lastFade; }
    const GainSmoother& getSmoother() const noexcept { return smoother; }

private:
    GainSmoother smoother;
    float lastFade = 1.0f;
    int maxChannels;
    int gainParameterIndex;
};
} // namespace vortane::dsp
