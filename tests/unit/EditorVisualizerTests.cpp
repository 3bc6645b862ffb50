/*
 * Drives the transient visualizer by hand, with update() standing for one display frame, and reads
 * its state back after the call. Samples go through the processor's feed or its stored history
 * into the visualizer's own history ring, and one level per 64 samples feeds the adaptive zoom.
 * The order of calls matters: whatever the visualizer takes at creation is set before make(), and
 * samples pushed afterwards show up in the history only after update().
 */
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "ui/visualizer/TransientVisualizer.h"
#include "VisualizerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using visualizer_test::VisualizerFixture;

TEST (EditorVisualizer, HistorySizesFollowTheSampleRate)
{
    // The history holds three seconds and the level capacity is an eighth of the rate: 48000 Hz
    // gives 144000 and 6000. Rates of 0 and 1000 Hz end on the floors of 4096 and 1024, since 3 *
    // 1000 = 3000 and 1000 / 8 = 125 lie below them.
    const struct
    {
        double rateHz;
        int historySamples, levels;
    } cases[] = { { 48000.0, 144000, 6000 }, { 0.0, 4096, 1024 }, { 1000.0, 4096, 1024 }, { 192000.0, 576000, 24000 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (TransientVisualizer::historySizeFor (c.rateHz), c.historySamples) << c.rateHz;
        EXPECT_EQ (TransientVisualizer::levelCapacityFor (c.rateHz), c.levels) << c.rateHz;
    }

    VisualizerFixture f (48000.0);
    EXPECT_EQ (f.make().copyHistory().size, 144000);
}

TEST (EditorVisualizer, FrameKeepsEveryFedSampleWithItsMarks)
{
    VisualizerFixture f (48000.0);
    auto& viz = f.make();
    // The marks expected below are hard at 0 and 2990 and soft at 1, so swapping the two mark
    // streams or shifting them by one sample fails the test.
    f.push (0.5f, 3000, 10, 10);
    viz.update();

    const auto history = viz.copyHistory();
    EXPECT_EQ (history.fill, 3000) << "nothing of a large frame is dropped";
    EXPECT_EQ (history.writePos, 3000);
    EXPECT_EQ (viz.getPendingNewSamples(), 3000);
    EXPECT_FLOAT_EQ (history.samples[0], 0.5f);
    EXPECT_EQ (history.hard[0], 1);
    EXPECT_EQ (history.hard[1], 0);
    EXPECT_EQ (history.soft[1], 1);
    EXPECT_EQ (history.soft[0], 0);
    EXPECT_EQ (history.hard[2990], 1);
    EXPECT_EQ (f.processor->visualizerFeed.getNumQueued(), 0);

    // One level per 64 samples, the magnitude of that sample in dB.
    ASSERT_EQ (history.levelsOldestFirst.size(), 3000u / 64u);
    // 3000 / 64 leaves 46 whole levels, the last 56 samples not yet making one; a sample of 0.5 is
    // about -6.02 dB.
    EXPECT_NEAR (history.levelsOldestFirst[0], 20.0f * std::log10 (0.5f), 1.0e-4f);
}

// At 96 kHz a 60 Hz display gets 1600 samples a frame; after a stall of the message thread the
// feed holds up to its whole capacity. The history receives all of it either way.
TEST (EditorVisualizer, StalledFrameAt96kHzLosesNothing)
{
    VisualizerFixture f (96000.0);
    auto& viz = f.make();
    for (int block = 0; block < 100; ++block)
        f.push (0.25f, 512, 0, 0);
    viz.update();
    EXPECT_EQ (viz.copyHistory().fill, 51200);
    EXPECT_EQ (viz.getPendingNewSamples(), 51200);
}

TEST (EditorVisualizer, SeedsFromTheProcessorHistoryOldestFirst)
{
    VisualizerFixture f (0.0);
    auto& ring = f.processor->sampleHistory;
    ring.resize (8192);
    std::vector<float> samples (1000);
    std::vector<std::uint8_t> marks (1000, 0);
    // The ramp makes the order visible: reversed or rotated seeding would not give 0 at index 0
    // and 0.999 at index 999.
    for (int i = 0; i < 1000; ++i)
        samples[(size_t) i] = (float) i / 1000.0f;
    ring.write (samples.data(), marks.data(), marks.data(), 1000);
    f.push (0.9f, 100); // stale feed contents are flushed, not shown

    // Seeding happens while the visualizer is made, with no update() here, so the ring must be
    // filled before this line.
    auto& viz = f.make();
    const auto history = viz.copyHistory();
    EXPECT_EQ (history.size, 4096);
    EXPECT_EQ (history.fill, 1000);
    EXPECT_EQ (history.writePos, 1000);
    EXPECT_FLOAT_EQ (history.samples[0], 0.0f);
    EXPECT_FLOAT_EQ (history.samples[999], 0.999f);
    EXPECT_TRUE (viz.isFullRedrawPending());
    EXPECT_EQ (f.processor->visualizerFeed.getNumQueued(), 0);
}

TEST (EditorVisualizer, ThresholdsFollowChangesAbovePointOneDb)
{
    VisualizerFixture f (48000.0);
    auto& viz = f.make();
    EXPECT_FLOAT_EQ (viz.getThresholdADb(), f.state().get_raw_value (ParamIndex::TD_THRESHOLD_A));

    f.state().set_parameter_value (ParamIndex::TD_THRESHOLD_A, -12.0f);
    f.state().set_parameter_value (ParamIndex::TD_THRESHOLD_B, -33.0f);
    viz.update();
    EXPECT_FLOAT_EQ (viz.getThresholdADb(), -12.0f);
    EXPECT_FLOAT_EQ (viz.getThresholdBDb(), -33.0f);
}

TEST (EditorVisualizer, FixedRangesOfTheAmplitudeScales)
{
    // A scale of S dB runs from -1.09375 * S to 0.09375 * S: 64 dB gives -70 to 6, 32 dB gives -35
    // to 3, 6 dB gives -6.5625 to 0.5625. The selector 3.4 falls on the 32 dB entry, and 9 and -3
    // are held at the ends of the list.
    const struct
    {
        float scope;
        float minDb, maxDb;
    } cases[] = { { 0.0f, -6.5625f, 0.5625f }, { 5.0f, -70.0f, 6.0f }, { 3.4f, -35.0f, 3.0f }, { 9.0f, -70.0f, 6.0f }, { -3.0f, -6.5625f, 0.5625f } };
    for (const auto& c : cases)
    {
        const auto range = TransientVisualizer::fixedRangeFor (c.scope);
        EXPECT_FLOAT_EQ (range.getStart(), c.minDb) << c.scope;
        EXPECT_FLOAT_EQ (range.getEnd(), c.maxDb) << c.scope;
    }
}

TEST (EditorVisualizer, AdaptiveZoomJumpsFromWidestToTwelveDbWindow)
{
    VisualizerFixture f (48000.0);
    auto& viz = f.make();
    f.push (0.1f, 2048); // every level -20 dB
    f.state().set_parameter_value (ParamIndex::TD_ADAPTIVE_ZOOM, 1.0f);
    viz.update();
    // With the zoom on, update() may already have moved the range, so the start is pinned before
    // the one step under test.
    viz.setZoomRangeForTesting (-70.0f, 6.0f);
    viz.computeAdaptiveRange();
    const auto range = viz.getDisplayRangeDb();
    // median - 0.5 = -20.5 and 99.5th percentile + 4 = -16 span 4.5 dB: a 12 dB window centred on
    // their middle (-18.25 dB), taken at once from the widest range.
    EXPECT_NEAR (range.getStart(), -24.25f, 1.0e-3f);
    EXPECT_NEAR (range.getEnd(), -12.25f, 1.0e-3f);
}

// Levels all at -20 dB give the target -24.25 .. -12.25 dB (see above). Away from the widest range
// each bound eases toward it: narrowing keeps 97 % of the old bound, widening 60 %, and a bound
// within 0.5 dB of its target stays.
TEST (EditorVisualizer, AdaptiveZoomEasesNarrowingSlowlyAndWideningFast)
{
    // For narrowing, 0.03 * -24.25 + 0.97 * -40 = -39.5275; for widening, 0.4 * -24.25 + 0.6 * -20
    // = -21.7. In the last case one bound at its widest is not enough for the jump: the bottom is
    // at -50, not -70, so both bounds ease.
    const struct
    {
        const char* label;
        float fromMinDb, fromMaxDb, toMinDb, toMaxDb;
    } cases[] = {
        { "narrowing both", -40.0f, 0.0f, 0.03f * -24.25f + 0.97f * -40.0f, 0.03f * -12.25f + 0.97f * 0.0f },
        { "widening both", -20.0f, -15.0f, 0.4f * -24.25f + 0.6f * -20.0f, 0.4f * -12.25f + 0.6f * -15.0f },
        { "bottom widens, top narrows", -10.0f, 0.0f, 0.4f * -24.25f + 0.6f * -10.0f, 0.03f * -12.25f },
        { "within 0.5 dB", -24.0f, -12.5f, -24.0f, -12.5f },
        { "only the top at its widest", -50.0f, 6.0f, 0.03f * -24.25f + 0.97f * -50.0f, 0.03f * -12.25f + 0.97f * 6.0f },
    };
    for (const auto& c : cases)
    {
        VisualizerFixture f (48000.0);
        auto& viz = f.make();
        f.push (0.1f, 2048);
        viz.update();
        viz.setZoomRangeForTesting (c.fromMinDb, c.fromMaxDb);
        viz.computeAdaptiveRange();
        const auto range = viz.getDisplayRangeDb();
        EXPECT_NEAR (range.getStart(), c.toMinDb, 1.0e-3f) << c.label;
        EXPECT_NEAR (range.getEnd(), c.toMaxDb, 1.0e-3f) << c.label;
    }
}

TEST (EditorVisualizer, NewScaleWithinFifteenFramesAndZoomOffAtOnce)
{
    VisualizerFixture f (48000.0);
    f.state().set_parameter_value (ParamIndex::TD_ADAPTIVE_ZOOM, 0.0f);
    f.state().set_parameter_value (ParamIndex::TD_AMPLITUDE_SCOPE, 5.0f); // 64 dB
    auto& viz = f.make();
    EXPECT_FLOAT_EQ (viz.getDisplayRangeDb().getStart(), -70.0f);

    f.state().set_parameter_value (ParamIndex::TD_AMPLITUDE_SCOPE, 0.0f); // 6 dB
    for (int frame = 1; frame < 15; ++frame)
    {
        viz.update();
        EXPECT_FLOAT_EQ (viz.getDisplayRangeDb().getStart(), -70.0f) << "frame " << frame;
    }
    viz.update();
    EXPECT_FLOAT_EQ (viz.getDisplayRangeDb().getStart(), -6.5625f) << "the 15th frame polls the scale";
    EXPECT_FLOAT_EQ (viz.getDisplayRangeDb().getEnd(), 0.5625f);

    // Zoom on: the range eases from where it is; zoom off again: the scale is back on the next frame.
    f.state().set_parameter_value (ParamIndex::TD_ADAPTIVE_ZOOM, 1.0f);
    viz.update();
    viz.setZoomRangeForTesting (-40.0f, 0.0f);
    viz.computeAdaptiveRange();
    f.state().set_parameter_value (ParamIndex::TD_ADAPTIVE_ZOOM, 0.0f);
    // This is two frames after the poll on the 15th, so the return to the scale comes from
    // switching the zoom off, not from polling.
    viz.update();
    EXPECT_FLOAT_EQ (viz.getDisplayRangeDb().getStart(), -6.5625f);
    EXPECT_FLOAT_EQ (viz.getDisplayRangeDb().getEnd(), 0.5625f);
}

TEST (EditorVisualizer, NearSilenceRelaxesTowardTheWidestRange)
{
    VisualizerFixture f (48000.0);
    auto& viz = f.make();
    f.push (0.0f, 2048);
    viz.update();
    viz.setZoomRangeForTesting (-30.0f, -10.0f);
    viz.computeAdaptiveRange();
    const auto range = viz.getDisplayRangeDb();
    // Silence mixes in 8 % of the widest range each step: 0.08 * -70 = -5.6 and 0.08 * 6 = 0.48,
    // which moves -30 to -33.2 and -10 to -8.72.
    EXPECT_NEAR (range.getStart(), 0.92f * -30.0f - 5.6f, 1.0e-4f);
    EXPECT_NEAR (range.getEnd(), 0.92f * -10.0f + 0.48f, 1.0e-4f);
}

TEST (EditorVisualizer, NothingHappensOnceTheProcessorIsBeingDestroyed)
{
    VisualizerFixture f (48000.0);
    auto& viz = f.make();
    f.push (0.5f, 100);
    // With the flag up, update() must leave the feed alone: the 100 samples stay queued and the
    // history stays empty.
    f.processor->isBeingDestroyed = true;
    viz.update();
    EXPECT_EQ (viz.copyHistory().fill, 0);
    EXPECT_EQ (f.processor->visualizerFeed.getNumQueued(), 100);
    f.processor->isBeingDestroyed = false;
}

