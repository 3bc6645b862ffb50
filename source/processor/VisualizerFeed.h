#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// Carries the channel average and the two transient marks of every processed sample from the
// audio thread to the visualizer: single producer, single consumer, no lock, drops when full.
class VisualizerFeedFifo
{
public:
    static constexpr int capacity = 65536;

    VisualizerFeedFifo();

    // Audio thread only.
    void push (const float* samples, const std::uint8_t* hardMarks, const std::uint8_t* softMarks, int count) noexcept;
    // Message thread only. Returns everything queued, in push order.
    void pop (std::vector<float>& samples, std::vector<bool>& hardMarks, std::vector<bool>& softMarks);

    int getNumQueued() const noexcept;
    int getReadIndex() const noexcept { return readIndex.load(); }
    int getWriteIndex() const noexcept { return writeIndex.load(); }
    // Tests only: place both indices, feed empty.
    void setIndicesForTesting (int index) noexcept { readIndex.store (index); writeIndex.store (index); }

private:
    std::atomic<int> readIndex { 0 }, writeIndex { 0 };
    std::vector<float> sampleSlots;
    std::vector<std::uint8_t> hardSlots, softSlots;
};

// The last seconds of the visualizer's data, so a newly opened editor starts with the recent past.
// The writer never waits: readers check a sequence counter that is odd while a write is under way.
class SampleHistoryRing
{
public:
    static constexpr int maxCapacity = 768000;

    // prepareToPlay. Never overlaps readSnapshot (both take the resize mutex; the audio thread never does).
    void resize (int newCapacity);
    // Audio thread.
    void write (const float* samples, const std::uint8_t* hardMarks, const std::uint8_t* softMarks, int count) noexcept;
    // Message thread.
    void readSnapshot (std::vector<float>& samples, std::vector<std::uint8_t>& hardMarks,
                       std::vector<std::uint8_t>& softMarks, int& writePosOut, int& fillOut);

    int getCapacity() const noexcept { return capacity; }
    int getWritePos() const noexcept { return writePos.load (std::memory_order_relaxed); }
    int getFill() const noexcept { return fill.load (std::memory_order_relaxed); }
    void setWritePosForTesting (int position) noexcept { writePos.store (position, std::memory_order_relaxed); }
    std::atomic<int>& sequenceCounter() noexcept { return sequence; }

private:
    std::mutex resizeMutex;
    std::vector<float> samples;
    std::vector<std::uint8_t> hardMarks, softMarks;
    // Written by the audio thread while a reader may load them: atomic, ordered by `sequence`.
    std::atomic<int> writePos { 0 }, fill { 0 };
    int capacity = 0;
    std::atomic<int> sequence { 0 };
};
