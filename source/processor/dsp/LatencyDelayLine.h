#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// Delays the processed and the dry signal by the detector's lookahead so that the lanes line up
// with their marks and the dry/wet mix stays aligned. The latency to report is published through
// an atomic; when it changes, an optional signal tells the message thread to report it (the audio
// thread never posts messages).
class LatencyDelayLine
{
public:
    // prepareToPlay / reset (no block running): rings only grow.
    void ensureLookaheadBuffers (int numChannels, int lookahead, int blockPad);
    void clear() noexcept;

    // Audio thread. Delays channels [0, numChannels) of `channels` and of `dryBuffer` in place.
    void process (float* const* channels, int numChannels, int numSamples, int latency,
                  juce::AudioBuffer<float>& dryBuffer) noexcept;

    // Audio thread.
    int getCurrentLatency() const noexcept { return currentLatency; }
    // Any thread.
    int getPendingLatency() const noexcept { return pendingLatency.load(); }
    // prepareToPlay, right before it reports the latency itself: what the last block left pending
    // is stale then, and the timer must not pass it on over the new report.
    void setPendingLatency (int latencySamples) noexcept { pendingLatency.store (latencySamples); }

    // Called on the audio thread right after the pending latency changed, which happens only when
    // the lookahead does: it must neither block nor allocate. Set while no block runs.
    using ChangeSignal = void (*) (void* context);
    void setPendingChangeSignal (ChangeSignal signal, void* context) noexcept
    {
        changeSignal = signal;
        changeContext = context;
    }

private:
    static void delayRing (juce::AudioBuffer<float>& ring, int& writePos, float* data, int channel, int numSamples,
                           int latency) noexcept;

    juce::AudioBuffer<float> lookaheadRing, dryRing;
    int lookaheadWritePos = 0, dryWritePos = 0;
    int currentLatency = -1;
    std::atomic<int> pendingLatency { 0 };
    ChangeSignal changeSignal = nullptr;
    void* changeContext = nullptr;
};
