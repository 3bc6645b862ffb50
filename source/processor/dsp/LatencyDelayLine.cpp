/*
 * Delays the processed and the dry signal by the same number of samples, each through its own
 * circular buffer. A block first makes sure the rings are large enough, then publishes the latency
 * if it changed, and only then moves audio. All channels of a ring share one write position, so it
 * may advance only after the last channel is done.
 */
#include "LatencyDelayLine.h"

#include <algorithm>

namespace
{
void ensureRing (juce::AudioBuffer<float>& ring, int& writePos, int numChannels, int size)
{
    if (ring.getNumChannels() >= numChannels && ring.getNumSamples() >= size)
        return;
    // setSize neither keeps the old samples nor zeroes new space here, so the ring must be cleared
    // before it is read, and the delay starts again from silence.
    ring.setSize (numChannels, size, false, false, true);
    ring.clear();
    writePos = 0;
}
} // namespace

void LatencyDelayLine::ensureLookaheadBuffers (int numChannels, int lookahead, int blockPad)
{
    int size = lookahead + blockPad;
    if (size < 2)
        size = 1;
    numChannels = std::max (numChannels, 1);
    ensureRing (lookaheadRing, lookaheadWritePos, numChannels, size);
    ensureRing (dryRing, dryWritePos, numChannels, size);
}

void LatencyDelayLine::clear() noexcept
{
    lookaheadRing.clear();
    dryRing.clear();
    lookaheadWritePos = 0;
    dryWritePos = 0;
}

// Needs length >= latency + numSamples, or the write would overwrite samples still to be read.
// Leaves writePos alone; the caller advances it.
void LatencyDelayLine::delayRing (juce::AudioBuffer<float>& ring, int& writePos, float* data, int channel,
                                  int numSamples, int latency) noexcept
{
    const int length = ring.getNumSamples();
    float* r = ring.getWritePointer (channel);

    // Write before reading, so a latency shorter than the block reads this block's own samples.
    int w = writePos;
    int first = std::min (numSamples, length - w);
    std::copy (data, data + first, r + w);
    std::copy (data + first, data + numSamples, r);

    // With length 1124, latency 100 and writePos 50, reading starts at 1074: a 512-sample block
    // takes 50 samples from there and 462 from the start.
    int readPos = writePos - latency;
    if (readPos < 0)
        readPos += length;
    first = std::min (numSamples, length - readPos);
    std::copy (r + readPos, r + readPos + first, data);
    std::copy (r, r + (numSamples - first), data + first);
}

void LatencyDelayLine::process (float* const* channels, int numChannels, int numSamples, int latency,
                                juce::AudioBuffer<float>& dryBuffer) noexcept
{
    if (numSamples <= 0)
        return;
    latency = std::max (latency, 0);

    // Only a block longer than the prepared pad or a new channel count grows the rings here.
    ensureLookaheadBuffers (numChannels, latency, std::max (numSamples, 1024));

    // currentLatency starts at -1, so the first block publishes even a latency of 0. The store
    // precedes the signal so that the receiver reads the new value.
    if (latency != currentLatency)
    {
        currentLatency = latency;
        pendingLatency.store (latency);
        if (changeSignal != nullptr)
            changeSignal (changeContext);
    }
    if (latency < 1)
        return;

    const int dryChannels = std::min (numChannels, dryBuffer.getNumChannels());
    const int dryLength = std::min (numSamples, dryBuffer.getNumSamples());
    for (int c = 0; c < numChannels; ++c)
    {
        // Each channel works on copies of the positions, so all of them start at the same place in
        // the ring.
        int lookPos = lookaheadWritePos, dryPos = dryWritePos;
        delayRing (lookaheadRing, lookPos, channels[c], c, numSamples, latency);
        if (c < dryChannels)
            delayRing (dryRing, dryPos, dryBuffer.getWritePointer (c), c, dryLength, latency);
    }
    lookaheadWritePos = (lookaheadWritePos + numSamples) % lookaheadRing.getNumSamples();
    dryWritePos = (dryWritePos + dryLength) % dryRing.getNumSamples();
}
