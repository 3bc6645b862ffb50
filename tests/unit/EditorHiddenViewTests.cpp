// The editor while its window is hidden (hosts hide plug-in windows rather than closing them): the
// display's render thread and the repainting timers rest, the data behind the pictures stays
// current, and everything shows the present state as soon as the window is viewable again.
// Viewability comes from an injected source instead of the X server.

#include "EditorTestSupport.h"
#include "VisualizerTestSupport.h"
#include "parameters/ParameterIndices.h"
#include "ui/visualizer/SidechainPopup.h"

#include <gtest/gtest.h>

#include <functional>

using editor_test::EditorFixture;

namespace
{
struct CountingComponent : juce::Component
{
};

void pushToFeed (PluginProcessor& processor, float value, int count, bool hard)
{
    std::vector<float> samples ((size_t) count, value);
    std::vector<std::uint8_t> hardMarks ((size_t) count, hard ? 1 : 0), softMarks ((size_t) count, 0);
    processor.visualizerFeed.push (samples.data(), hardMarks.data(), softMarks.data(), count);
}

// Runs the message loop until done() or the time is up; true when done() came true.
bool dispatchUntil (const std::function<bool()>& done, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}

// Display-image pixels of the hard-transient colours in columns [x0, x1).
int hardPixels (const juce::Image& image, int x0, int x1)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = juce::jmax (0, x0); x < juce::jmin (x1, image.getWidth()); ++x)
        {
            const auto argb = image.getPixelAt (x, y).getARGB();
            count += (argb == 0xff66ff44u || argb == 0xff99ff77u) ? 1 : 0;
        }
    return count;
}
} // namespace

// A widget finds the view it sits in when it moves in the component tree: inside a host it follows
// the host's viewability, moved out of it (or with the host gone) it is in no hidden view.
TEST (EditorHiddenView, WidgetsFollowTheViewTheySitIn)
{
    struct View : juce::Component, ViewVisibility::Host
    {
        bool isViewable() const noexcept override { return viewable; }
        bool viewable = true;
    };
    juce::Component widget, panel, elsewhere;
    const ViewVisibility::HostLink link (widget);
    EXPECT_FALSE (link.isInHiddenView()) << "in no view yet";

    panel.addChildComponent (widget);
    {
        View view;
        view.viewable = false;
        view.addChildComponent (panel); // the widget's ancestor joins the view
        EXPECT_TRUE (link.isInHiddenView());
        view.viewable = true;
        EXPECT_FALSE (link.isInHiddenView());
        view.viewable = false;

        elsewhere.addChildComponent (widget); // moved out of the view
        EXPECT_FALSE (link.isInHiddenView());
        panel.addChildComponent (widget);
        EXPECT_TRUE (link.isInHiddenView());
    } // the view goes first
    EXPECT_FALSE (link.isInHiddenView());
    panel.removeChildComponent (&widget);
}

TEST (EditorHiddenView, RenderingAndTimersRestWhileHiddenAndResumeWithTheCurrentState)
{
    EditorFixture f;
    f.processor->setRateAndBufferSizeDetails (48000.0, 512);
    auto& state = f.state();
    auto* viz = f.editor->getVisualizer();
    auto* meter = f.editor->getStereoMeter();
    ASSERT_NE (viz, nullptr);
    ASSERT_NE (meter, nullptr);

    bool viewable = true;
    f.editor->setViewabilitySourceForTesting ([&viewable] { return viewable; });
    EXPECT_TRUE (f.editor->isViewable());

    // Shown: three seconds of quiet signal fill the picture, frames are rendered and published.
    for (int chunk = 0; chunk < 3; ++chunk)
    {
        pushToFeed (*f.processor, 0.05f, 50000, false);
        viz->update();
    }
    const auto shownFrames = viz->getPublishedFrameCount();
    ASSERT_TRUE (dispatchUntil ([&]
                                {
                                    pushToFeed (*f.processor, 0.05f, 800, false);
                                    return viz->getPublishedFrameCount() > shownFrames + 3;
                                }));

    // Hidden: noticed by the low-rate poll alone.
    viewable = false;
    ASSERT_TRUE (dispatchUntil ([&] { return ! f.editor->isViewable(); }, 1000));
    EXPECT_TRUE (viz->getSCButton()->isInHiddenView()) << "the polling widgets see it too";
    juce::Thread::sleep (50); // a pass already under way when the window went may still publish

    f.consumeAllChanges();
    CountingComponent probe;
    int callbacks = 0;
    state.register_component (ParamIndex::GLOBAL_MIX, &probe, [&callbacks] { ++callbacks; });
    state.set_parameter_normalised (ParamIndex::GLOBAL_MIX, 0.25f);
    state.preset_modified_pending = true;

    const auto hiddenFrames = viz->getPublishedFrameCount();
    const auto repaintsBefore = meter->getRepaintRequestCount();
    // What the shown phase pushed last may still wait in the feed (whether a timer took it in while
    // the window went depends on timing): taken in now, so the count below is this phase's alone.
    viz->update();
    const auto historyBefore = viz->copyHistory();
    f.processor->peakLevelLeft.store (0.9f);
    f.processor->peakLevelRight.store (0.9f);
    for (int frame = 0; frame < 30; ++frame) // half a second of loud hard transients
    {
        pushToFeed (*f.processor, 0.9f, 800, true);
        viz->update();
        EXPECT_FALSE (meter->updateLevels());
        f.editor->dispatchPendingChanges();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    juce::Thread::sleep (50);
    EXPECT_EQ (viz->getPublishedFrameCount(), hiddenFrames) << "the render thread rests";
    EXPECT_EQ (meter->getRepaintRequestCount(), repaintsBefore);
    const auto historyAfter = viz->copyHistory();
    EXPECT_EQ ((historyAfter.writePos - historyBefore.writePos + historyAfter.size) % historyAfter.size, 30 * 800)
        << "the intake keeps the history current";
    EXPECT_EQ (historyAfter.samples[(size_t) ((historyAfter.writePos + historyAfter.size - 1) % historyAfter.size)], 0.9f);
    EXPECT_GT (meter->getLeft().level, 0.8f) << "the ballistics keep running";
    EXPECT_EQ (callbacks, 0) << "changes wait for the window";
    EXPECT_TRUE (state.any_parameter_changed.load());
    EXPECT_FALSE (state.preset_modified_pending.load()) << "the saved state's modified mark is published regardless";

    // Shown again: the whole picture is redrawn from the current history without another frame
    // being asked for, and the waiting change is dispatched at once.
    viewable = true;
    ASSERT_TRUE (dispatchUntil ([&] { return f.editor->isViewable(); }, 1000));
    EXPECT_FALSE (viz->getSCButton()->isInHiddenView());
    EXPECT_EQ (callbacks, 1);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    while (viz->getPublishedFrameCount() == hiddenFrames && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (1);
    ASSERT_GT (viz->getPublishedFrameCount(), hiddenFrames);
    const auto picture = viz->getDisplayImage();
    ASSERT_TRUE (picture.isValid());
    // 24000 samples at 266 samples per pixel: the newest 90 columns show the burst.
    EXPECT_GT (hardPixels (picture, picture.getWidth() - 80, picture.getWidth()), 1000);
    EXPECT_EQ (hardPixels (picture, 0, picture.getWidth() - 100), 0);
    // (Its own timer may have taken the first frame already.)
    EXPECT_TRUE (meter->getRepaintRequestCount() > repaintsBefore || meter->updateLevels())
        << "the meter repaints with its current levels";

    state.unregister_component (ParamIndex::GLOBAL_MIX, &probe);
}

// The adaptive range follows the signal while the render thread, which normally steps it, rests.
TEST (EditorHiddenView, AdaptiveRangeFollowsTheSignalWhileHidden)
{
    visualizer_test::VisualizerFixture f (48000.0);
    f.state().set_parameter_value (ParamIndex::TD_ADAPTIVE_ZOOM, 1.0f);
    auto& viz = f.make (541, 293, TransientVisualizer::RenderMode::manual);
    viz.setViewable (false);
    // A steady -20 dB: the widest range jumps to a 12 dB window around it on the first step.
    for (int frame = 0; frame < 8; ++frame)
        f.feed (0.1f, 800);
    EXPECT_NEAR (viz.getDisplayRangeDb().getStart(), -24.25f, 0.1f);
    EXPECT_NEAR (viz.getDisplayRangeDb().getEnd(), -12.25f, 0.1f);
    EXPECT_FALSE (viz.isZoomDue()) << "no step is left for the render thread";
    EXPECT_EQ (viz.getPendingNewSamples(), 0) << "nothing to scroll: showing again redraws everything";
}
