/*
 * Moves per-sample values and their two marks between threads through two circular stores. In the
 * FIFO, push() advances only the write index and pop() only the read index, so release stores
 * paired with acquire loads are enough to hand slots over. The history ring overwrites its oldest
 * entries instead, and brackets each change with two increments of a counter so that
 * readSnapshot() can notice a copy that overlapped a write and try again.
 */
#include "VisualizerFeed.h"

#include <algorithm>

VisualizerFeedFifo::VisualizerFeedFifo()
    : sampleSlots ((size_t) capacity, 0.0f), hardSlots ((size_t) capacity, 0), softSlots ((size_t) capacity, 0)
{
}

int VisualizerFeedFifo::getNumQueued() const noexcept
{
    const int w = writeIndex.load (std::memory_order_acquire);
    const int r = readIndex.load (std::memory_order_acquire);
    // After a wrap the write index is the smaller one: w = 5 and r = 65530 give 5 - 65530 + 65536
    // = 11 queued.
    return w >= r ? w - r : w - r + capacity;
}

void VisualizerFeedFifo::push (const float* samples, const std::uint8_t* hard, const std::uint8_t* soft, int count) noexcept
{
    if (count <= 0)
        return;
    // Acquire pairs with the release store in pop(), so slots counted as free have already been
    // read out. The write index can be loaded relaxed because only this side advances it.
    const int r = readIndex.load (std::memory_order_acquire);
    const int w = writeIndex.load (std::memory_order_relaxed);
    const int free = w >= r ? r - w + capacity : r - w;
    // One slot stays empty, since equal indices mean an empty queue. With w = 10 and r = 20, free
    // is 10 and at most 9 samples go in; the rest of the block is dropped from its end.
    count = std::min (count, free - 1);
    if (count <= 0)
        return;

    // The copy splits where the storage ends: w = 65530 and count = 10 put 6 samples at the end
    // and 4 from slot 0.
    const int first = std::min (count, capacity - w);
    const int second = count - first;
    std::copy (samples, samples + first, sampleSlots.data() + w);
    std::copy (hard, hard + first, hardSlots.data() + w);
    std::copy (soft, soft + first, softSlots.data() + w);
    std::copy (samples + first, samples + count, sampleSlots.data());
    std::copy (hard + first, hard + count, hardSlots.data());
    std::copy (soft + first, soft + count, softSlots.data());
    (void) second;

    int next = w + count;
    if (next >= capacity)
        next -= capacity;
    // Published last, with release ordering, so the consumer cannot see the new index before the
    // samples and marks behind it.
    writeIndex.store (next, std::memory_order_release);
}

void VisualizerFeedFifo::pop (std::vector<float>& samples, std::vector<bool>& hard, std::vector<bool>& soft)
{
    const int r = readIndex.load (std::memory_order_relaxed);
    const int w = writeIndex.load (std::memory_order_acquire);
    const int queued = w >= r ? w - r : w - r + capacity;
    if (queued <= 0)
    {
        // An empty queue clears the outputs, so the caller never mistakes the previous batch for
        // new data.
        samples.clear();
        hard.clear();
        soft.clear();
        return;
    }
    samples.resize ((size_t) queued);
    hard.resize ((size_t) queued);
    soft.resize ((size_t) queued);
    for (int i = 0; i < queued; ++i)
    {
        const int slot = (r + i) % capacity;
        samples[(size_t) i] = sampleSlots[(size_t) slot];
        hard[(size_t) i] = hardSlots[(size_t) slot] != 0;
        soft[(size_t) i] = softSlots[(size_t) slot] != 0;
    }
    // Hands the slots back only after they are copied; storing earlier would let push() overwrite
    // values still being read.
    readIndex.store ((r + queued) % capacity, std::memory_order_release);
}

void SampleHistoryRing::resize (int newCapacity)
{
    // A request for the current size keeps the recorded history; going past this point discards
    // it.
    if (newCapacity == capacity)
        return;
    const std::lock_guard<std::mutex> lock (resizeMutex);
    sequence.fetch_add (1);
    newCapacity = std::clamp (newCapacity, 0, maxCapacity);
    samples.assign ((size_t) newCapacity, 0.0f);
    hardMarks.assign ((size_t) newCapacity, 0);
    softMarks.assign ((size_t) newCapacity, 0);
    writePos.store (0, std::memory_order_relaxed);
    fill.store (0, std::memory_order_relaxed);
    capacity = newCapacity;
    sequence.fetch_add (1);
}

void SampleHistoryRing::write (const float* in, const std::uint8_t* hard, const std::uint8_t* soft, int count) noexcept
{
    if (capacity < 1 || count < 1)
        return;
    sequence.fetch_add (1);
    const int k = std::min (count, capacity);
    const int position = writePos.load (std::memory_order_relaxed);
    // Same split at the end of the storage as in the FIFO, but nothing is held free here: old
    // entries are simply overwritten.
    const int first = std::min (k, capacity - position);
    std::copy (in, in + first, samples.data() + position);
    std::copy (hard, hard + first, hardMarks.data() + position);
    std::copy (soft, soft + first, softMarks.data() + position);
    std::copy (in + first, in + k, samples.data());
    std::copy (hard + first, hard + k, hardMarks.data());
    std::copy (soft + first, soft + k, softMarks.data());
    writePos.store ((position + k) % capacity, std::memory_order_relaxed);
    // Fill grows up to the capacity and stays there, when each slot has been written since the
    // last resize.
    fill.store (std::min (capacity, fill.load (std::memory_order_relaxed) + k), std::memory_order_relaxed);
    sequence.fetch_add (1);
}

void SampleHistoryRing::readSnapshot (std::vector<float>& outSamples, std::vector<std::uint8_t>& outHard,
                                      std::vector<std::uint8_t>& outSoft, int& writePosOut, int& fillOut)
{
    const std::lock_guard<std::mutex> lock (resizeMutex);
    fillOut = 0;
    writePosOut = 0;
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        // An odd value means a write is under way, so the attempt is given up before copying
        // anything.
        const int before = sequence.load();
        if ((before & 1) != 0)
            continue;
        fillOut = fill.load (std::memory_order_relaxed);
        writePosOut = writePos.load (std::memory_order_relaxed);
        if (fillOut < 1 || capacity < 1)
        {
            // With nothing recorded the three vectors are left as the caller passed them; only the
            // fill of 0 tells.
            fillOut = 0;
            return;
        }
        // The whole storage is copied in slot order, not oldest first, so the caller needs the
        // write position and fill to put the samples in time order.
        outSamples = samples;
        outHard = hardMarks;
        outSoft = softMarks;
        // The copies above must not drift past the second look at the counter. A read-modify-write
        // that adds nothing does that with release ordering; unlike a stand-alone fence it is also
        // understood by ThreadSanitizer (which rejects atomic_thread_fence at compile time).
        if (sequence.fetch_add (0, std::memory_order_acq_rel) == before)
            return;
    }
}
