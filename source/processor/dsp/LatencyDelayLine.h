#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// Delays the processed and the dry signal by the detector's lookahead so that the lanes line up
// with their marks and the dry/wet mix stays aligned. The latency to report is published through
// an atomic that a message-thread timer polls: the audio thread never posts messages.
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

private:
    static void delayRing (juce::AudioBuffer<float>& ring, int& writePos, float* data, int channel, int numSamples,
                           int latency) noexcept;

    juce::AudioBuffer<float> lookaheadRing, dryRing;
    int lookaheadWritePos = 0, dryWritePos = 0;
    int currentLatency = -1;
    std::atomic<int> pendingLatency { 0 };
};
