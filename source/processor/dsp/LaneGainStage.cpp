/*
 * Scales a lane's buffer in two steps: the smoothed gain sample by sample, then the fade as one
 * flat factor for the block. A fade of zero or below clears the buffer instead.
 */
#include "LaneGainStage.h"

#include "dsp_common/DspHelpers.h"

#include <parameters/ParameterIndices.h>

#include <algorithm>

namespace vortane::dsp
{
LaneGainStage::LaneGainStage (double sampleRate, int maxChannelsToProcess, int laneNumber) noexcept
    : maxChannels (maxChannelsToProcess),
      gainParameterIndex (ParamIndex::lane (std::clamp (laneNumber, 1, 3) - 1, ParamIndex::Lane::GAIN))
{
    smoother.init (sampleRate);
}

void LaneGainStage::process (juce::AudioBuffer<float>& laneBuffer, float fade, const float* snapshot) noexcept
{
    lastFade = fade;

    if (fade <= 0.0f)
    {
        // A silent lane does not advance its smoother, so it resumes from where it stopped.
        laneBuffer.clear();
        return;
    }

    laneBuffer.setNotClear();
    const int n = std::min (laneBuffer.getNumChannels(), maxChannels);
    if (n < 1 || snapshot == nullptr)
        return;

    const float target = gainFromDb (snapshot[gainParameterIndex]);
    const int numSamples = laneBuffer.getNumSamples();
    auto* const* channels = laneBuffer.getArrayOfWritePointers();
    smoother.process (channels, numSamples, n, target);

    // The fade stays out of the smoother's target, so the smoother holds the lane gain alone: a
    // settled gain of 0.5 with a fade of 0.5 leaves 0.25 of the signal.
    if (fade < 1.0f)
        for (int ch = 0; ch < n; ++ch)
            juce::FloatVectorOperations::multiply (channels[ch], fade, numSamples);
}
} // namespace vortane::dsp
