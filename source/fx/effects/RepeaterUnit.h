#pragma once

#include <cstdint>
#include <vector>

namespace vortane::fx
{
// Captures a slice of the input at a transient and replays it a set number of times in place of
// the input, joining repetitions with short crossfades and fading back to the input at the end.
class RepeaterUnit
{
public:
    enum class RepeaterState : int
    {
        Idle = 0,
        Capturing = 1,
        Repeating = 2
    };

    // Any thread but the audio thread (called while preparing): allocates two seconds of capture
    // buffer per channel (numChannels is clamped into 1..2).
    RepeaterUnit (float sampleRate, int numChannels);

    // Audio thread. Rewrites numSamples samples of channels in place. chop holds CHOP_RATE (Hz),
    // CHOP_RATE_SYNC (index), CHOP_NUMBER_OF_REPEATS, CHOP_JITTER (%) and CHOP_VOLUME_DECAY (0..100).
    // transientMaskAny must cover numSamples samples; a sample is a transient when it is not 0.
    void process (float* const* channels, int numSamples, const float* chop, bool synced, double bpm,
                  const std::uint8_t* transientMaskAny) noexcept;

    // Audio thread. Back to Idle; the recording and the last slice settings are kept.
    void reset() noexcept;

    // Any thread that owns the unit; for inspection.
    RepeaterState getState() const noexcept { return state; }
    int getSliceLength() const noexcept { return sliceLength; }
    int getCaptureLength() const noexcept { return captureLength; }
    int getFadeLength() const noexcept { return fadeLength; }
    int getCrossfadeMax() const noexcept { return crossfadeMax; }
    int getBufferLength() const noexcept { return bufferLength; }

    // The length in samples of one repetition at the given settings (double precision).
    double rateLengthSamples (const float* chop, bool synced, double bpm) const noexcept;

private:
    void startCapture (const float* chop, double rateLength) noexcept;
    void finishCaptureIfComplete() noexcept;
    void processRepeatingSample (float* const* channels, int i, const float* chop, double rateLength) noexcept;

    RepeaterState state = RepeaterState::Idle;
    float sampleRate;
    int numChannels;
    int bufferLength;
    std::vector<float> buffers[2];
    int sliceLength = 0;
    int position = 0;
    int captureLength = 0;
    int crossfadeReadPosition = 0;
    int crossfadeRemaining = 0;
    int crossfadeLength = 1;
    float crossfadeGain = 1.0f;
    int repeatsDone = 0;
    int repeatsTotal = 0;
    float gain = 1.0f;
    int currentSliceLength = 0;
    int fadeLength;
    int crossfadeMax;
    bool fadeInActive = false;
    int fadeInCount = 0;
    bool fadeOutActive = false;
    int fadeOutCount = 0;
};
} // namespace vortane::fx
