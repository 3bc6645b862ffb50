// Black-box properties of the transient detector on audio, and its latency.
#include "DetectorTestSignals.h"
#include "processor/dsp/DetectorMath.h"
#include "processor/dsp/SlidingExtremumWindow.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace detector_test;
using vortane::dsp::TransientDetector;

namespace
{
void expectNeverBoth (const MarkTrace& t, const char* what)
{
    for (size_t i = 0; i < t.hard.size(); ++i)
        ASSERT_FALSE (t.hard[i] != 0 && t.soft[i] != 0) << what << ": sample " << i << " marked hard and soft";
}

Snapshot snapshotFor (int mode, float lookaheadMs)
{
    auto s = defaultSnapshot();
    s[ParamIndex::TD_DETECTION_MODE] = (float) mode;
    s[ParamIndex::TD_LOOKAHEAD] = lookaheadMs;
    return s;
}
} // namespace

//==============================================================================
struct LatencyCase
{
    double sampleRate;
    float lookaheadMs;
    int expectedSamples;
};
void PrintTo (const LatencyCase& c, std::ostream* os) { *os << "lookahead" << c.lookaheadMs << "ms_at" << c.sampleRate << "Hz"; }

class DetectorLatency : public ::testing::TestWithParam<LatencyCase>
{
};

TEST_P (DetectorLatency, IsTheLookaheadInSamplesRounded)
{
    const auto& c = GetParam();
    TransientDetector detector (c.sampleRate, -6.0f, -15.0f, 10.0f);
    // oracle: lround(10 ms * fs) at construction, lround(lookahead ms * fs) after a block
    EXPECT_EQ (detector.getLatencySamples(), (int) std::lround (0.01 * c.sampleRate));
    const auto trace = runDetector (detector, std::vector<float> (64, 0.0f), snapshotFor (0, c.lookaheadMs), 64);
    EXPECT_EQ (trace.latency.back(), c.expectedSamples);
}

INSTANTIATE_TEST_SUITE_P (Table, DetectorLatency,
                          ::testing::Values (LatencyCase { 44100.0, 10.0f, 441 }, LatencyCase { 48000.0, 10.0f, 480 },
                                             LatencyCase { 96000.0, 10.0f, 960 }, LatencyCase { 44100.0, 20.0f, 882 },
                                             LatencyCase { 48000.0, 20.0f, 960 }, LatencyCase { 96000.0, 20.0f, 1920 },
                                             LatencyCase { 44100.0, 0.0f, 0 }, LatencyCase { 48000.0, 0.0f, 0 },
                                             LatencyCase { 96000.0, 0.0f, 0 }, LatencyCase { 48000.0, 5.5f, 264 },
                                             LatencyCase { 48000.0, 250.0f, 4800 }, LatencyCase { 48000.0, -3.0f, 0 }));

TEST (DetectorLatencyChanges, SwitchingOffAndOnReportsFromTheNextBlock)
{
    TransientDetector detector (48000.0, -6.0f, -15.0f, 10.0f);
    const std::vector<float> block (256, 0.0f);
    EXPECT_EQ (runDetector (detector, block, snapshotFor (0, 0.0f), 256).latency.back(), 0);
    EXPECT_EQ (runDetector (detector, block, snapshotFor (0, 20.0f), 256).latency.back(), 960);
    EXPECT_EQ (runDetector (detector, block, snapshotFor (0, 10.0f), 256).latency.back(), 480);
}

//==============================================================================
// Every mode, with and without lookahead.
struct ModeCase
{
    int mode;
    float lookaheadMs;
};
void PrintTo (const ModeCase& c, std::ostream* os) { *os << "mode" << c.mode << "_lookahead" << c.lookaheadMs << "ms"; }

class DetectorModes : public ::testing::TestWithParam<ModeCase>
{
protected:
    static constexpr double fs = 48000.0;
};

TEST_P (DetectorModes, SilenceNeverMarksAndNeverCalibrates)
{
    TransientDetector detector (fs, -6.0f, -15.0f, 10.0f);
    const auto t = runDetector (detector, std::vector<float> ((size_t) (2 * fs), 0.0f),
                                snapshotFor (GetParam().mode, GetParam().lookaheadMs), 512);
    EXPECT_EQ (countMarks (t.hard), 0);
    EXPECT_EQ (countMarks (t.soft), 0);
    EXPECT_EQ (detector.getLevels().noiseFloor, 0.0f);
}

TEST_P (DetectorModes, QuietSineAtMinus30DbfsNeverMarks)
{
    // -30 dBFS = 0.0316, far below threshold 2 (-15 dB = 0.178)
    TransientDetector detector (fs, -6.0f, -15.0f, 10.0f);
    const auto t = runDetector (detector, sine (fs, 3.0, std::pow (10.0f, -30.0f / 20.0f), 1000.0),
                                snapshotFor (GetParam().mode, GetParam().lookaheadMs), 512);
    EXPECT_EQ (countMarks (t.hard), 0);
    EXPECT_EQ (countMarks (t.soft), 0);
}

TEST_P (DetectorModes, MarksAreNeverBothHardAndSoft)
{
    // loud and soft bursts alternating, with a hold on both lanes that runs into the other lane
    auto s = snapshotFor (GetParam().mode, GetParam().lookaheadMs);
    s[ParamIndex::TD_HOLD_A] = 30.0f;
    s[ParamIndex::TD_HOLD_B] = 60.0f;
    auto x = burstTrain (fs, 3.0, 0.9f, 500, 300);
    const auto soft = burstTrain (fs, 3.0, 0.3f, 600, 300);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += soft[i];
    TransientDetector detector (fs, -6.0f, -15.0f, 10.0f);
    const auto t = runDetector (detector, x, s, 480);
    expectNeverBoth (t, "alternating bursts");
    EXPECT_GT (countMarks (t.hard) + countMarks (t.soft), 0);
}

TEST_P (DetectorModes, NonFiniteInputCountsAsSilence)
{
    // oracle: the same signal with the bad samples replaced by 0 gives identical marks
    auto clean = burstTrain (fs, 2.0, 0.9f, 500, 300);
    auto dirty = clean;
    for (size_t i = 20000; i < 20100; ++i)
    {
        dirty[i] = (i % 3 == 0) ? std::numeric_limits<float>::quiet_NaN()
                                : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
        clean[i] = 0.0f;
    }
    dirty[0] = std::numeric_limits<float>::quiet_NaN(); // in the calibration block too
    clean[0] = 0.0f;
    const auto s = snapshotFor (GetParam().mode, GetParam().lookaheadMs);
    TransientDetector a (fs, -6.0f, -15.0f, 10.0f), b (fs, -6.0f, -15.0f, 10.0f);
    const auto ta = runDetector (a, clean, s, 512);
    const auto tb = runDetector (b, dirty, s, 512);
    EXPECT_EQ (ta.hard, tb.hard);
    EXPECT_EQ (ta.soft, tb.soft);
    EXPECT_TRUE (std::isfinite (b.getLevels().noiseFloor));
    EXPECT_TRUE (std::isfinite (b.getLevels().onsetEnvelope));
}

INSTANTIATE_TEST_SUITE_P (AllModes, DetectorModes,
                          ::testing::Values (ModeCase { 0, 0.0f }, ModeCase { 0, 10.0f }, ModeCase { 1, 0.0f },
                                             ModeCase { 1, 10.0f }, ModeCase { 2, 0.0f }, ModeCase { 2, 10.0f }),
                          [] (const auto& info)
                          {
                              return "mode" + std::to_string (info.param.mode) + "_lookahead"
                                     + std::to_string ((int) info.param.lookaheadMs) + "ms";
                          });

//==============================================================================
// Burst trains in the percussive and adaptive modes: bursts above threshold 1 go to the hard marks
// (lane 1), bursts between the thresholds to the soft marks (lane 2).
struct LaneCase
{
    int mode;
    float lookaheadMs;
    float amplitude;
    bool expectHard;
};
void PrintTo (const LaneCase& c, std::ostream* os) { *os << "mode" << c.mode << "_lookahead" << c.lookaheadMs << "ms_amplitude" << c.amplitude; }

class DetectorLanes : public ::testing::TestWithParam<LaneCase>
{
};

TEST_P (DetectorLanes, BurstsLandInTheLaneOfTheirLevel)
{
    const auto& c = GetParam();
    constexpr double fs = 48000.0;
    TransientDetector detector (fs, -6.0f, -15.0f, 10.0f);
    const auto t = runDetector (detector, burstTrain (fs, 3.0, c.amplitude, 700, 300), snapshotFor (c.mode, c.lookaheadMs), 512);
    expectNeverBoth (t, "bursts");

    const auto& wanted = c.expectHard ? t.hard : t.soft;
    const auto& other = c.expectHard ? t.soft : t.hard;
    const auto latency = (size_t) detector.getLatencySamples();
    // every burst after the first (which calibrates the detector) opens at least 10 ms of its lane,
    // within 300 ms after its onset plus the latency
    const auto onsets = burstOnsets (fs, 3.0, 700, 300);
    for (size_t k = 1; k < onsets.size(); ++k)
    {
        const size_t from = onsets[k], to = onsets[k] + latency + 14400;
        EXPECT_GE (countMarks (wanted, from, to), 480) << "burst at sample " << onsets[k];
        if (! c.expectHard)
        {
            EXPECT_EQ (countMarks (other, from, to), 0) << "burst at sample " << onsets[k];
        }
    }
    // the wrong lane gets at most a trailing sliver
    EXPECT_LT (countMarks (other), countMarks (wanted) / 10);
}

INSTANTIATE_TEST_SUITE_P (
    Bursts, DetectorLanes,
    ::testing::Values (LaneCase { 0, 0.0f, 0.9f, true }, LaneCase { 0, 10.0f, 0.9f, true }, LaneCase { 2, 0.0f, 0.9f, true },
                       LaneCase { 2, 10.0f, 0.9f, true }, LaneCase { 0, 0.0f, 0.3f, false },
                       LaneCase { 0, 10.0f, 0.3f, false }, LaneCase { 2, 0.0f, 0.3f, false },
                       LaneCase { 2, 10.0f, 0.3f, false }),
    [] (const auto& info)
    {
        return "mode" + std::to_string (info.param.mode) + "_lookahead" + std::to_string ((int) info.param.lookaheadMs)
               + (info.param.expectHard ? "ms_aboveThreshold1" : "ms_betweenThresholds");
    });

//==============================================================================
// With a lookahead the event-tracking modes decide exactly what they decide without it, L samples
// later: marks(lookahead)[i + L] == marks(no lookahead)[i], and the first L marks are empty.
struct MarkDelayCase
{
    int mode;
    double sampleRate;
    float lookaheadMs;
    int expectedLatency;
};
void PrintTo (const MarkDelayCase& c, std::ostream* os) { *os << "mode" << c.mode << "_lookahead" << c.lookaheadMs << "ms_at" << c.sampleRate << "Hz"; }

class DetectorMarkDelay : public ::testing::TestWithParam<MarkDelayCase>
{
};

TEST_P (DetectorMarkDelay, MarksTrailTheInputByTheReportedLatency)
{
    const auto& c = GetParam();
    auto x = burstTrain (c.sampleRate, 2.5, 0.9f, 600, 300);
    const auto soft = burstTrain (c.sampleRate, 2.5, 0.3f, 750, 300);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += soft[i];

    TransientDetector direct (c.sampleRate, -6.0f, -15.0f, 0.0f), delayed (c.sampleRate, -6.0f, -15.0f, 10.0f);
    const auto t0 = runDetector (direct, x, snapshotFor (c.mode, 0.0f), 333);
    const auto tL = runDetector (delayed, x, snapshotFor (c.mode, c.lookaheadMs), 333);
    const auto L = (size_t) delayed.getLatencySamples();
    ASSERT_EQ ((int) L, c.expectedLatency);
    ASSERT_GT (countMarks (t0.hard), 0);
    ASSERT_GT (countMarks (t0.soft), 0);

    EXPECT_EQ (countMarks (tL.hard, 0, L) + countMarks (tL.soft, 0, L), 0);
    size_t mismatches = 0;
    for (size_t i = 0; i + L < x.size(); ++i)
        mismatches += (tL.hard[i + L] != t0.hard[i] || tL.soft[i + L] != t0.soft[i]) ? 1 : 0;
    EXPECT_EQ (mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P (EventModes, DetectorMarkDelay,
                          ::testing::Values (MarkDelayCase { 2, 44100.0, 10.0f, 441 }, MarkDelayCase { 2, 48000.0, 10.0f, 480 },
                                             MarkDelayCase { 2, 96000.0, 20.0f, 1920 }, MarkDelayCase { 1, 48000.0, 10.0f, 480 }));

TEST (DetectorMarkDelay, PercussiveLookBackMarkBeginsWithinOneLookaheadOfTheConfirmedOnset)
{
    // Without lookahead the hard mark of each burst begins where the onset is confirmed (sample c).
    // With lookahead the marks trail by L, and the look-back backfill may pull the start forward by
    // up to L: the mark begins within [c, c + L] and never before the burst itself.
    constexpr double fs = 48000.0;
    const auto x = burstTrain (fs, 2.5, 0.9f, 600, 300);
    TransientDetector direct (fs, -6.0f, -15.0f, 0.0f), delayed (fs, -6.0f, -15.0f, 10.0f);
    const auto t0 = runDetector (direct, x, snapshotFor (0, 0.0f), 512);
    const auto tL = runDetector (delayed, x, snapshotFor (0, 10.0f), 512);
    const long L = delayed.getLatencySamples();
    ASSERT_EQ (L, 480);

    const auto onsets = burstOnsets (fs, 2.5, 600, 300);
    for (size_t k = 1; k < onsets.size(); ++k)
    {
        const long confirmed = firstMark (t0.hard, onsets[k], onsets[k] + 4800);
        const long marked = firstMark (tL.hard, onsets[k], onsets[k] + 4800);
        ASSERT_GE (confirmed, (long) onsets[k]);
        EXPECT_GE (marked, confirmed) << "burst at " << onsets[k];
        EXPECT_LE (marked, confirmed + L) << "burst at " << onsets[k];
        EXPECT_EQ (firstMark (tL.hard, onsets[k] - 2400, onsets[k]), -1) << "marked before the burst at " << onsets[k];
    }
}

//==============================================================================
TEST (DetectorHold, ExtendsEveryMarkByTheHoldTimeAcrossBlocks)
{
    // oracle: the hold dilates each lane's marks by int(hold ms * fs / 1000) samples to the right
    // (240 for 5 ms and 480 for 10 ms at 48 kHz), then a sample held on both lanes stays hard only
    constexpr double fs = 48000.0;
    auto x = burstTrain (fs, 2.5, 0.9f, 600, 300);
    const auto soft = burstTrain (fs, 2.5, 0.3f, 750, 300);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += soft[i];

    auto plain = snapshotFor (0, 0.0f);
    auto held = plain;
    held[ParamIndex::TD_HOLD_A] = 5.0f;
    held[ParamIndex::TD_HOLD_B] = 10.0f;
    TransientDetector a (fs, -6.0f, -15.0f, 0.0f), b (fs, -6.0f, -15.0f, 0.0f);
    const auto t0 = runDetector (a, x, plain, 64); // blocks far shorter than the hold
    const auto th = runDetector (b, x, held, 64);
    ASSERT_GT (countMarks (t0.hard), 0);
    ASSERT_GT (countMarks (t0.soft), 0);

    auto dilate = [] (const std::vector<std::uint8_t>& m, int by)
    {
        std::vector<std::uint8_t> out (m.size(), 0);
        long last = -1000000;
        for (size_t i = 0; i < m.size(); ++i)
        {
            if (m[i] != 0)
                last = (long) i;
            out[i] = ((long) i - last <= by) ? 1 : 0;
        }
        return out;
    };
    const auto hardExpected = dilate (t0.hard, 240);
    auto softExpected = dilate (t0.soft, 480);
    for (size_t i = 0; i < softExpected.size(); ++i)
        if (hardExpected[i] != 0)
            softExpected[i] = 0;
    EXPECT_EQ (th.hard, hardExpected);
    EXPECT_EQ (th.soft, softExpected);
}

//==============================================================================
TEST (DetectorBlocks, MarksNeverGrowBeyondTheirCapacity)
{
    TransientDetector detector (48000.0, -6.0f, -15.0f, 10.0f);
    const auto snapshot = snapshotFor (0, 10.0f);
    std::vector<std::uint8_t> hard, soft;
    hard.reserve (100);
    soft.reserve (300);
    hard.assign (100, 7); // stale contents must be overwritten
    const auto* hardData = hard.data();
    const std::vector<float> x (1000, 0.5f);
    const float* channels[] = { x.data() };
    detector.process (channels, 1, 1000, hard, soft, snapshot.data());
    EXPECT_EQ (hard.size(), 100u); // oracle: n = min(1000, 100, 300)
    EXPECT_EQ (soft.size(), 100u);
    EXPECT_EQ (hard.capacity(), 100u);
    EXPECT_EQ (hard.data(), hardData);
    for (size_t i = 0; i < hard.size(); ++i)
        ASSERT_LE (hard[i], 1) << i;
}

TEST (DetectorBlocks, NoChannelsGivesEmptyMarks)
{
    TransientDetector detector (48000.0, -6.0f, -15.0f, 10.0f);
    const auto snapshot = snapshotFor (2, 0.0f);
    std::vector<std::uint8_t> hard, soft;
    hard.reserve (512);
    soft.reserve (512);
    detector.process (nullptr, 0, 512, hard, soft, snapshot.data());
    EXPECT_EQ (hard.size(), 512u);
    EXPECT_EQ (countMarks (hard) + countMarks (soft), 0);
    EXPECT_EQ (detector.getLevels().noiseFloor, 0.0f);
}

TEST (DetectorCalibration, FirstAudibleBlockSetsTheNoiseFloorToThirtyPercentOfItsRms)
{
    TransientDetector detector (48000.0, -6.0f, -15.0f, 0.0f);
    const auto snapshot = snapshotFor (0, 0.0f);
    // silence leaves the detector uncalibrated
    runDetector (detector, std::vector<float> (512, 0.0f), snapshot, 512);
    EXPECT_EQ (detector.getLevels().noiseFloor, 0.0f);
    // one sample of 0.5: RMS 0.5, floor 0.3 * 0.5 = 0.15, which that sample's update leaves alone
    // (the fast/slow ratio is far from steady and the floor is above the noise estimate)
    runDetector (detector, std::vector<float> (1, 0.5f), snapshot, 1);
    EXPECT_FLOAT_EQ (detector.getLevels().noiseFloor, 0.15f);
}

TEST (DetectorThresholds, FollowTheParametersDuringStartUpAndAreSmoothedAfter)
{
    constexpr double fs = 48000.0;
    TransientDetector detector (fs, -6.0f, -15.0f, 0.0f);
    auto snapshot = snapshotFor (0, 0.0f);
    snapshot[ParamIndex::TD_THRESHOLD_A] = -20.0f;
    runDetector (detector, std::vector<float> (480, 0.0f), snapshot, 480);
    EXPECT_FLOAT_EQ (detector.getLevels().threshold1, std::pow (10.0f, -1.0f)); // start-up: at once

    // run out the 500 ms start-up (24000 samples), then change the threshold: one block of n
    // samples moves it by the factor c^n, c = exp(-1 / (3 ms * fs))
    runDetector (detector, std::vector<float> (24000, 0.0f), snapshot, 480);
    snapshot[ParamIndex::TD_THRESHOLD_A] = 0.0f;
    runDetector (detector, std::vector<float> (48, 0.0f), snapshot, 48);
    const double c = vortane::dsp::detector::timeConstantCoef (3.0, fs);
    const double factor = std::pow (c, 48.0);
    EXPECT_NEAR (detector.getLevels().threshold1, factor * 0.1 + (1.0 - factor) * 1.0, 1e-5);
}

//==============================================================================
TEST (SlidingExtremumWindow, MatchesABruteForceMaximum)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (0.0f, 1.0f);
    for (int window : { 1, 2, 3, 17, 478 })
    {
        vortane::dsp::SlidingExtremumWindow w;
        w.reserve (500);
        w.reset (window);
        std::vector<float> pushed ((size_t) window, 0.0f); // a reset window holds zeros
        for (int i = 0; i < 3000; ++i)
        {
            // decaying runs and jumps, so the deque both grows and collapses
            const float v = (i % 50 < 25) ? dist (rng) : 1.0f - (float) (i % 50) / 50.0f;
            w.push (v);
            pushed.push_back (v);
            float expected = 0.0f;
            for (size_t k = pushed.size() - (size_t) window; k < pushed.size(); ++k)
                expected = std::max (expected, pushed[k]);
            ASSERT_EQ (w.getMaximum(), expected) << "window " << window << " push " << i;
        }
    }
}

TEST (DetectorModeChange, DropsTheMarksStillInTheLookaheadRings)
{
    // bursts in percussive mode with a 10 ms lookahead; switch to sustained mode at a block boundary
    // while a hard mark is on: the 480 marks queued in the rings are lost, so the next 480 samples
    // carry no marks
    constexpr double fs = 48000.0;
    const auto x = burstTrain (fs, 1.5, 0.9f, 600, 300);
    TransientDetector detector (fs, -6.0f, -15.0f, 10.0f);
    const auto t = runDetector (detector, x, snapshotFor (0, 10.0f), 480);
    const long firstHard = firstMark (t.hard, 40000);
    ASSERT_GT (firstHard, 0);

    TransientDetector switched (fs, -6.0f, -15.0f, 10.0f);
    // the first block boundary inside a hard mark
    auto boundary = (size_t) (firstHard / 480 + 1) * 480;
    while (boundary < t.hard.size() && t.hard[boundary] == 0)
        boundary += 480;
    ASSERT_LT (boundary, (size_t) firstHard + 4800) << "no block boundary inside the hard marks";
    std::vector<float> before (x.begin(), x.begin() + (long) boundary), after (x.begin() + (long) boundary, x.end());
    runDetector (switched, before, snapshotFor (0, 10.0f), 480);
    const auto t1 = runDetector (switched, after, snapshotFor (1, 10.0f), 480);
    EXPECT_EQ (countMarks (t1.hard, 0, 480) + countMarks (t1.soft, 0, 480), 0);
}

TEST (DetectorLatencyChanges, SwitchingTheLookaheadOffShortensTheRunningRefractoryPeriod)
{
    // A hit starts a percussive event with a 25 ms (1200 sample) refractory period; switching the
    // lookahead off cuts what is left of it to int(0.6 * remaining); switching between two non-zero
    // lookaheads leaves it alone. An empty block applies the lookahead without running any sample.
    constexpr double fs = 48000.0;
    const auto x = burstTrain (fs, 0.62, 0.9f, 600, 300);
    struct Case
    {
        float newLookaheadMs;
        bool shortened;
    };
    for (const auto c : { Case { 0.0f, true }, Case { 20.0f, false } })
    {
        TransientDetector detector (fs, -6.0f, -15.0f, 10.0f);
        runDetector (detector, x, snapshotFor (0, 10.0f), 256);
        const int remaining = detector.getEngines().getPercussiveState().refractory;
        ASSERT_GT (remaining, 0) << "the burst at 600 ms must have started an event within the last 25 ms";

        std::vector<std::uint8_t> hard, soft;
        hard.reserve (16);
        soft.reserve (16);
        const float silence[1] = { 0.0f };
        const float* channels[] = { silence, silence };
        const auto snapshot = snapshotFor (0, c.newLookaheadMs);
        detector.process (channels, 2, 0, hard, soft, snapshot.data());
        // oracle: int(0.6 * remaining) when switched off, unchanged otherwise
        EXPECT_EQ (detector.getEngines().getPercussiveState().refractory,
                   c.shortened ? (int) (0.6 * remaining) : remaining)
            << "new lookahead " << c.newLookaheadMs << " ms";
        EXPECT_EQ (detector.getLatencySamples(), (int) std::lround (c.newLookaheadMs * 0.001 * fs));
    }
}
