/*
 * Feeds ascending ramps to a bounded sample queue, a history ring and a two-channel delay line, so
 * a lost, repeated or misplaced sample shows up as a wrong number. The queue and ring tests push
 * three parallel arrays of equal length, read them back and compare values, fill counts and
 * wrapped positions. The delay test runs twenty consecutive blocks through one instance and
 * compares the joined output with a shifted ramp.
 */
#include "processor/VisualizerFeed.h"
#include "processor/dsp/LatencyDelayLine.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
// A ramp that counts up by one from start, with one hard and one soft mark byte per sample. All
// values used here are whole numbers below 2^24, so a float holds them exactly.
struct Block
{
    std::vector<float> samples;
    std::vector<std::uint8_t> hard, soft;
    explicit Block (int n, float start = 0.0f) : samples ((size_t) n), hard ((size_t) n), soft ((size_t) n)
    {
        std::iota (samples.begin(), samples.end(), start);
        for (int i = 0; i < n; ++i)
        {
            // The marks use 2 and 255 rather than 1, so a reader that tests for exactly 1 would
            // fail. Index 0 has both marks and index 1 has neither.
            hard[(size_t) i] = (std::uint8_t) (i % 3 == 0 ? 2 : 0);
            soft[(size_t) i] = (std::uint8_t) (i % 5 == 0 ? 255 : 0);
        }
    }
    void pushTo (VisualizerFeedFifo& f) const { f.push (samples.data(), hard.data(), soft.data(), (int) samples.size()); }
};
} // namespace

TEST (VisualizerFeed, KeepsOneSlotFreeAndDropsWhatDoesNotFit)
{
    auto fifo = std::make_unique<VisualizerFeedFifo>();
    Block (70000).pushTo (*fifo);
    // One of 65536 slots stays empty so that a full queue differs from an empty one. Of 70000
    // samples the last 4465 are dropped.
    EXPECT_EQ (fifo->getNumQueued(), 65535);

    Block (10).pushTo (*fifo); // full: nothing stored
    EXPECT_EQ (fifo->getWriteIndex(), 65535);

    std::vector<float> s;
    std::vector<bool> h, so;
    fifo->pop (s, h, so);
    ASSERT_EQ (s.size(), 65535u);
    EXPECT_FLOAT_EQ (s.front(), 0.0f);
    EXPECT_FLOAT_EQ (s.back(), 65534.0f);
    EXPECT_TRUE (h[0]);   // a mark byte of 2 is a set bit
    EXPECT_TRUE (so[0]);  // and so is 255
    EXPECT_FALSE (h[1]);
}

TEST (VisualizerFeed, StoresOnlyTheLeadingPartWhenNearlyFull)
{
    auto fifo = std::make_unique<VisualizerFeedFifo>();
    Block (65436).pushTo (*fifo);
    // 65535 - 65436 leaves room for 99 samples, so 99 of these 1000 go in.
    Block (1000, 1.0e6f).pushTo (*fifo);
    EXPECT_EQ (fifo->getNumQueued(), 65535);
}

TEST (VisualizerFeed, WrapsAroundTheEndInPushOrder)
{
    auto fifo = std::make_unique<VisualizerFeedFifo>();
    // Six samples land in slots 65530 to 65535 and four in slots 0 to 3, which leaves both indices
    // at 4 after the pop.
    fifo->setIndicesForTesting (65530);
    Block (10, 100.0f).pushTo (*fifo);
    EXPECT_EQ (fifo->getWriteIndex(), 4);
    std::vector<float> s;
    std::vector<bool> h, so;
    fifo->pop (s, h, so);
    ASSERT_EQ (s.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (s[(size_t) i], 100.0f + (float) i);
    EXPECT_EQ (fifo->getReadIndex(), 4);

    fifo->pop (s, h, so); // empty: unchanged indices, empty outputs
    EXPECT_TRUE (s.empty() && h.empty() && so.empty());
    EXPECT_EQ (fifo->getReadIndex(), 4);
    Block (0).pushTo (*fifo);
    EXPECT_EQ (fifo->getWriteIndex(), 4);
}

TEST (SampleHistory, CapacityFollowsTheRateAndWritesWrap)
{
    SampleHistoryRing ring;
    Block b (10);
    ring.write (b.samples.data(), b.hard.data(), b.soft.data(), 10); // before prepare: nothing
    int pos = -1, fill = -1;
    std::vector<float> s;
    std::vector<std::uint8_t> h, so;
    ring.readSnapshot (s, h, so, pos, fill);
    EXPECT_EQ (fill, 0);

    ring.resize (std::max (4096, (int) (4 * 48000.0)));
    EXPECT_EQ (ring.getCapacity(), 192000);
    // Values 0 to 4 fill slots 191995 to 191999 and 5 to 9 fill slots 0 to 4. The snapshot comes
    // in storage order, not in time order, so a reader needs pos to find the newest sample.
    ring.setWritePosForTesting (191995);
    ring.write (b.samples.data(), b.hard.data(), b.soft.data(), 10);
    EXPECT_EQ (ring.getWritePos(), 5);
    ring.readSnapshot (s, h, so, pos, fill);
    EXPECT_EQ (fill, 10);
    EXPECT_FLOAT_EQ (s[191999], 4.0f);
    EXPECT_FLOAT_EQ (s[0], 5.0f);
    EXPECT_FLOAT_EQ (s[4], 9.0f);

    SampleHistoryRing small;
    small.resize (std::max (4096, (int) (4 * 1000.0)));
    EXPECT_EQ (small.getCapacity(), 4096);
}

TEST (SampleHistory, AReaderThatAlwaysSeesAWriteInProgressReportsEmpty)
{
    SampleHistoryRing ring;
    ring.resize (4096);
    Block b (100);
    ring.write (b.samples.data(), b.hard.data(), b.soft.data(), 100);
    ring.sequenceCounter().fetch_add (1); // a writer that never finishes
    int pos = -1, fill = -1;
    std::vector<float> s;
    std::vector<std::uint8_t> h, so;
    ring.readSnapshot (s, h, so, pos, fill);
    EXPECT_EQ (fill, 0);
}

// The delay the lanes and the dry signal get, in samples.
struct LineDelayCase
{
    int latency;
    int blockSize;
};
void PrintTo (const LineDelayCase& c, std::ostream* os) { *os << "latency" << c.latency << "_block" << c.blockSize; }

class LatencyLine : public ::testing::TestWithParam<LineDelayCase>
{
};

TEST_P (LatencyLine, DelaysBothSignalsByExactlyTheLatency)
{
    const auto c = GetParam();
    LatencyDelayLine line;
    line.ensureLookaheadBuffers (2, 4800, std::max (c.blockSize, 1024));
    juce::AudioBuffer<float> main (2, c.blockSize), dry (2, c.blockSize);
    std::vector<float> outMain, outDry;
    int t = 0;
    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < c.blockSize; ++i, ++t)
            for (int ch = 0; ch < 2; ++ch)
            {
                // The ramp starts at 1 so that the first real sample differs from the silence
                // before it. The negated channel and the halved dry signal would expose swapped or
                // mixed buffers.
                main.setSample (ch, i, (float) (t + 1) * (ch == 0 ? 1.0f : -1.0f));
                dry.setSample (ch, i, (float) (t + 1) * 0.5f);
            }
        // Both buffers are overwritten in place, so they are refilled before each call.
        line.process (main.getArrayOfWritePointers(), 2, c.blockSize, c.latency, dry);
        for (int i = 0; i < c.blockSize; ++i)
        {
            outMain.push_back (main.getSample (0, i));
            outDry.push_back (dry.getSample (1, i));
            EXPECT_EQ (main.getSample (1, i), -main.getSample (0, i));
        }
    }
    for (int i = 0; i < (int) outMain.size(); ++i)
    {
        // With a latency of 480, outputs 0 to 479 are silent, output 480 is 1 and output 500 is
        // 21. With latency 0 the ramp passes straight through.
        const float expected = i < c.latency ? 0.0f : (float) (i - c.latency + 1);
        ASSERT_EQ (outMain[(size_t) i], expected) << i;
        ASSERT_EQ (outDry[(size_t) i], expected * 0.5f) << i;
    }
    EXPECT_EQ (line.getPendingLatency(), c.latency);
}

INSTANTIATE_TEST_SUITE_P (Cases, LatencyLine,
                          ::testing::Values (LineDelayCase { 480, 512 }, LineDelayCase { 32, 512 }, LineDelayCase { 0, 64 },
                                             LineDelayCase { 960, 17 }, LineDelayCase { 441, 1 }, LineDelayCase { 1920, 4096 }));
