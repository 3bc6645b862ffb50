/*
 * Runs a per-sample state machine that records input after a transient and then plays the
 * recording back in place of the input. process() works out the slice length once per call. In
 * Idle it waits for a marked sample. In Capturing the input still passes through while it is
 * recorded, and finishCaptureIfComplete() then moves on to Repeating. There
 * processRepeatingSample() loops over the recording, fades in over the input and finally fades
 * back to Idle. The states share position, which is the write index while capturing and the read
 * index while repeating.
 */
#include "RepeaterUnit.h"

#include "fx/FxMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vortane::fx
{
namespace
{
    // Indices into the chop array passed to process().
    enum ChopValue
    {
        rate = 0,
        rateSync = 1,
        repeats = 2,
        jitter = 3,
        volumeDecay = 4
    };

    // The largest repeat count a capture can ask for; the control's range ends here too.
    constexpr int maxRepeats = 16;
    // Holds every length inside int range whatever the sample rate.
    constexpr double maxLengthSamples = 1 << 26;

    // Float-to-int conversions here are clamped first: a NaN or huge value would be undefined.
    int toLength (double samples) noexcept
    {
        // Written as a negated comparison so that NaN also gives 0.
        if (! (samples > 0.0))
            return 0;
        return (int) std::min (samples, maxLengthSamples);
    }

    // The floor of 64 samples keeps fades from vanishing at low sample rates, and fade lengths are
    // divisors later.
    int samplesForSeconds (float sampleRate, double seconds) noexcept
    {
        return std::max (64, (int) std::clamp (std::round ((double) sampleRate * seconds), 0.0, maxLengthSamples));
    }

    // Truncates, so 3.9 gives 3; NaN and infinities give 0.
    int repeatCount (float value) noexcept
    {
        if (! std::isfinite (value))
            return 0;
        return (int) std::clamp (value, 0.0f, (float) maxRepeats);
    }
} // namespace

// At 48000 Hz this gives a buffer of 96000 samples, a fade of 240 and a crossfade of at most 192.
RepeaterUnit::RepeaterUnit (float sampleRateHz, int channelCount)
    : sampleRate (sampleRateHz),
      numChannels (std::clamp (channelCount, 1, 2)),
      bufferLength (std::max (1, toLength (2.0 * (double) sampleRateHz))),
      fadeLength (samplesForSeconds (sampleRateHz, 0.005)),
      crossfadeMax (samplesForSeconds (sampleRateHz, 0.004))
{
    for (int c = 0; c < numChannels; ++c)
        buffers[c].assign ((size_t) bufferLength, 0.0f);
}

double RepeaterUnit::rateLengthSamples (const float* chop, bool synced, double bpm) const noexcept
{
    if (synced)
        return sync::repeaterLengthSamples (chop[rateSync], safeTempoBpm (bpm), (double) sampleRate);
    // A zero, negative or NaN rate falls back to 1 Hz, a slice of one second.
    const double r = chop[rate] > 0.0f ? (double) chop[rate] : 1.0;
    return (double) sampleRate / r;
}

void RepeaterUnit::reset() noexcept
{
    state = RepeaterState::Idle;
    position = 0;
    captureLength = 0;
    crossfadeReadPosition = 0;
    crossfadeRemaining = 0;
    repeatsDone = 0;
    fadeInCount = 0;
    fadeOutCount = 0;
    fadeInActive = false;
    fadeOutActive = false;
    crossfadeLength = 1;
    gain = 1.0f;
    crossfadeGain = 1.0f;
}

void RepeaterUnit::startCapture (const float* chop, double rateLength) noexcept
{
    // Room for crossfadeMax extra samples is held back, because the crossfade at each loop point
    // reads on past the slice. At 48000 Hz and 4 Hz the slice is 12000 samples and the capture
    // 12192.
    sliceLength = std::max (1, toLength (std::min (rateLength, (double) (bufferLength - crossfadeMax))));
    captureLength = std::min (bufferLength, sliceLength + crossfadeMax);
    repeatsTotal = repeatCount (chop[repeats]);
    repeatsDone = 0;
    gain = 1.0f;
    fadeOutActive = false;
    currentSliceLength = sliceLength;
    state = RepeaterState::Capturing;
}

void RepeaterUnit::processRepeatingSample (float* const* channels, int i, const float* chop, double rateLength) noexcept
{
    // A count turned to 0 during playback ends it early through the fade; the second test keeps
    // the fade from restarting on every sample.
    if (chop[repeats] == 0.0f && ! fadeOutActive)
    {
        fadeOutActive = true;
        fadeOutCount = 0;
        fadeInActive = false;
    }
    if (! fadeOutActive)
        repeatsTotal = repeatCount (chop[repeats]);

    // The rate is followed live, but never beyond what was recorded.
    int length = std::max (1, toLength (std::min (rateLength, (double) captureLength)));
    const float jitterAmount = chop[jitter] * 0.01f;
    if (jitterAmount > 0.0f)
    {
        // The factor drifts slowly with position: at 100 % jitter it stays between 0.25 and 1.75.
        // The outer min is applied last, so a jittered length never exceeds sliceLength, even when
        // that is shorter than two fades.
        const float m = std::clamp (1.0f + 0.75f * jitterAmount * std::sin (0.001f * (float) position), 0.1f, 2.0f);
        length = std::min (sliceLength, std::max (2 * fadeLength, toLength ((double) ((float) length * m))));
    }
    currentSliceLength = length;

    // During a fade-out position is no longer wrapped, so it can pass the end; the last recorded
    // sample is then held.
    const int k = std::min (captureLength - 1, position);
    const bool crossfading = crossfadeRemaining > 0;
    // Falls from 1 towards 0, so a crossfade starts entirely on the old tail and ends on the new
    // repetition.
    const float t = crossfading ? (float) crossfadeRemaining / (float) crossfadeLength : 0.0f;
    const float g = fadeOutActive ? (float) fadeOutCount / (float) fadeLength
                                  : (fadeInActive ? (float) fadeInCount / (float) fadeLength : 0.0f);

    for (int c = 0; c < numChannels; ++c)
    {
        const float* recorded = buffers[c].data();
        float y = gain * recorded[k];
        if (crossfading)
            y = y + (crossfadeGain * recorded[std::min (crossfadeReadPosition, bufferLength - 1)] - y) * t;
        const float in = channels[c][i];
        if (fadeOutActive)
            channels[c][i] = y + (in - y) * g;
        else if (fadeInActive)
            channels[c][i] = in + (y - in) * g;
        else
            channels[c][i] = y;
    }

    if (crossfading)
    {
        ++crossfadeReadPosition;
        --crossfadeRemaining;
    }
    ++position;

    if (fadeInActive && ++fadeInCount >= fadeLength)
        fadeInActive = false;

    if (fadeOutActive)
    {
        // The final step is (fadeLength - 1) / fadeLength input; from the next sample on, Idle
        // leaves the input untouched.
        if (++fadeOutCount >= fadeLength)
        {
            fadeOutActive = false;
            state = RepeaterState::Idle;
        }
        return;
    }

    // Tested with >= because a rate or jitter change can pull the length below the current
    // position.
    if (position >= currentSliceLength)
    {
        // The old tail's position and gain must be saved before both are overwritten below.
        crossfadeReadPosition = position;
        crossfadeGain = gain;
        int x = currentSliceLength / 4;
        x = std::min (x, crossfadeMax);
        // Keeps the tail inside the recording. With a slice of 12000 and a capture of 12192, x is
        // min (3000, 192, 192) = 192; a slice stretched to the whole capture leaves 0 and the loop
        // joins without a crossfade.
        x = std::min (x, captureLength - position);
        if (x > 0)
        {
            crossfadeLength = x;
            crossfadeRemaining = x;
        }
        else
        {
            crossfadeLength = 1;
            crossfadeRemaining = 0;
        }
        ++repeatsDone;
        const float decay = chop[volumeDecay];
        // Computed afresh from the count, at up to -3 dB per repetition: a decay of 100 after two
        // repetitions gives -6 dB, a gain of about 0.5.
        gain = decay > 0.0f ? std::pow (10.0f, (float) repeatsDone * (decay * 0.01f * -3.0f) * 0.05f) : 1.0f;
        // The fade-out plays over the start of one further pass, at the gain just set.
        if (repeatsDone >= repeatsTotal)
        {
            fadeOutActive = true;
            fadeOutCount = 0;
        }
        position = 0;
    }
}

void RepeaterUnit::finishCaptureIfComplete() noexcept
{
    // Repeating begins only after captureLength fresh samples are written, so leftovers of an
    // earlier recording are not played.
    if (position < captureLength)
        return;
    state = RepeaterState::Repeating;
    position = 0;
    repeatsDone = 0;
    fadeInActive = true;
    fadeInCount = 0;
    crossfadeRemaining = 0;
}

void RepeaterUnit::process (float* const* channels, int numSamples, const float* chop, bool synced, double bpm,
                            const std::uint8_t* transientMaskAny) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const double rateLength = rateLengthSamples (chop, synced, bpm);

    for (int i = 0; i < numSamples; ++i)
    {
        // A non-finite sample must neither pass nor be recorded for later repetitions.
        for (int c = 0; c < numChannels; ++c)
            if (! std::isfinite (channels[c][i]))
                channels[c][i] = 0.0f;

        switch (state)
        {
            case RepeaterState::Idle:
                // The mask is read only in Idle, so transients during a capture or playback do not
                // restart it.
                if (chop[repeats] == 0.0f || transientMaskAny == nullptr || transientMaskAny[i] == 0)
                    break;
                startCapture (chop, rateLength);
                for (int c = 0; c < numChannels; ++c)
                    buffers[c][0] = channels[c][i];
                position = 1;
                finishCaptureIfComplete(); // only a one-sample buffer is complete here
                break;

            case RepeaterState::Capturing:
                for (int c = 0; c < numChannels; ++c)
                    buffers[c][(size_t) position] = channels[c][i];
                ++position;
                finishCaptureIfComplete();
                break;

            case RepeaterState::Repeating:
                processRepeatingSample (channels, i, chop, rateLength);
                break;
        }
    }
}
} // namespace vortane::fx
