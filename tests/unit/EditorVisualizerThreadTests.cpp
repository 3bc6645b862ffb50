// The render thread against the message-thread side: feed intake, resizing, painting and the stop
// sequence. Run under ThreadSanitizer by scripts/test-sanitizers.sh.

#include "EditorTestSupport.h"
#include "VisualizerTestSupport.h"
#include "parameters/ParameterIndices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using visualizer_test::VisualizerFixture;

namespace
{
// An "audio thread" pushing blocks of drum-like marks into the processor's feed until stopped.
struct FeedProducer
{
    explicit FeedProducer (PluginProcessor& p) : processor (p)
    {
        worker = std::thread ([this]
                              {
                                  std::vector<float> samples (512);
                                  std::vector<std::uint8_t> hard (512), soft (512);
                                  int block = 0;
                                  while (! stop.load())
                                  {
                                      for (int i = 0; i < 512; ++i)
                                      {
                                          samples[(size_t) i] = (i % 97 == 0) ? 0.9f : 0.05f;
                                          hard[(size_t) i] = (block % 4 == 0 && i < 64) ? 1 : 0;
                                          soft[(size_t) i] = (block % 4 == 2 && i < 64) ? 1 : 0;
                                      }
                                      processor.visualizerFeed.push (samples.data(), hard.data(), soft.data(), 512);
                                      ++block;
                                      std::this_thread::sleep_for (std::chrono::microseconds (500));
                                  }
                              });
    }

    ~FeedProducer()
    {
        stop = true;
        worker.join();
    }

    PluginProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread worker;
};

void runFrames (TransientVisualizer& viz, int frames, int resizeEvery)
{
    juce::Image screen (juce::Image::RGB, 600, 320, true);
    for (int frame = 0; frame < frames; ++frame)
    {
        viz.update();
        if (resizeEvery > 0 && frame % resizeEvery == 0)
            viz.setSize (frame % (2 * resizeEvery) == 0 ? 541 : 400, frame % (2 * resizeEvery) == 0 ? 293 : 200);
        {
            juce::Graphics g (screen);
            if (frame % 3 == 0)
                g.addTransform (juce::AffineTransform::scale (2.0f)); // switches the published scale too
            viz.paintEntireComponent (g, false);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
}
} // namespace

TEST (VisualizerRenderThread, RendersLiveFramesWhileFedResizedAndPainted)
{
    VisualizerFixture f (48000.0);
    f.state().set_parameter_value (ParamIndex::TD_ADAPTIVE_ZOOM, 1.0f); // zoom steps on the render thread too
    auto& viz = f.make (541, 293, TransientVisualizer::RenderMode::thread);
    ASSERT_TRUE (viz.isRenderThreadRunning());
    {
        FeedProducer producer (*f.processor);
        runFrames (viz, 60, 15);
    }
    // The thread published frames of the current size at the last painted scale.
    juce::Image published;
    for (int attempt = 0; attempt < 200 && ! published.isValid(); ++attempt)
    {
        viz.update();
        juce::Thread::sleep (5);
        published = viz.getDisplayImage();
    }
    ASSERT_TRUE (published.isValid());
    EXPECT_TRUE (published.getWidth() == 400 || published.getWidth() == 800 || published.getWidth() == 541 || published.getWidth() == 1082);

    viz.stopRendering();
    EXPECT_FALSE (viz.isRenderThreadRunning());
}

// Painting at a scale that is not a whole number, as a host's 150 % does. The render thread then
// turns the front ring and stretches it each frame, drawing with the same opaque copy that paint()
// uses at the same time on the message thread; the copy keeps nothing the two threads share.
void paintAt (TransientVisualizer& viz, juce::Image& screen, float scale)
{
    juce::Graphics g (screen);
    g.addTransform (juce::AffineTransform::scale (scale));
    viz.paintEntireComponent (g, false);
}

TEST (VisualizerRenderThread, RendersAtAFractionalScaleWhileTheEditorPaints)
{
    VisualizerFixture f (48000.0);
    auto& viz = f.make (541, 293, TransientVisualizer::RenderMode::thread);
    juce::Image screen (juce::Image::ARGB, 812, 440, true); // a window's back buffer: ARGB
    paintAt (viz, screen, 1.5f);
    ASSERT_FLOAT_EQ (viz.getDisplayScale(), 1.5f);
    {
        FeedProducer producer (*f.processor);
        for (int frame = 0; frame < 120; ++frame)
        {
            viz.update();
            paintAt (viz, screen, 1.5f);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
    }
    EXPECT_GT (viz.getPublishedFrameCount(), 10);
    EXPECT_EQ (viz.getDisplayImage().getWidth(), 812);
    viz.stopRendering();
}

// A whole new picture at a scale that is not a whole number is stretched outside the display's
// lock: while the render thread is in the middle of it, paint() goes ahead and shows the frame
// published before. (With the lock held over the stretch, paint() would wait for the render
// thread, here for as long as the hook waits: the test then fails.)
TEST (VisualizerRenderThread, PaintGoesAheadWhileTheRenderThreadStretchesAFrame)
{
    VisualizerFixture f (48000.0);
    f.state().set_parameter_value (ParamIndex::TD_AMPLITUDE_SCOPE, 5.0f); // both threshold lines in the upper part
    auto& viz = f.make (541, 293);
    viz.setDisplayScaleForTesting (1.5f);
    f.feed (0.5f, 144000, 1, 0);
    ASSERT_TRUE (viz.renderPass());
    const auto before = viz.getDisplayImage();
    ASSERT_EQ (before.getWidth(), 812);

    std::promise<void> entered, painted;
    auto paintedInTime = painted.get_future();
    std::atomic<bool> paintWentAhead { false };
    viz.whileBackPictureDrawnForTesting = [&]
    {
        entered.set_value();
        paintWentAhead = paintedInTime.wait_for (std::chrono::seconds (20)) == std::future_status::ready;
    };
    f.feed (0.0f, 48000); // silence scrolls in from the right
    std::thread render ([&viz] { viz.renderPass(); });
    entered.get_future().wait();

    juce::Image screen (juce::Image::ARGB, 812, 440, true);
    paintAt (viz, screen, 1.5f);
    painted.set_value();
    render.join();
    viz.whileBackPictureDrawnForTesting = nullptr;

    EXPECT_TRUE (paintWentAhead.load()) << "paint() waited for the render thread's stretch";
    // The bottom quarter between the scale strip and the corner buttons (no line crosses it): the
    // frame from before.
    int differing = 0;
    for (int y = 330; y < 438; ++y)
        for (int x = 200; x < 700; ++x)
            differing += screen.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0) << "paint() showed the frame published before the one being stretched";
    const auto after = viz.getDisplayImage();
    int changed = 0;
    for (int y = 330; y < 438; ++y)
        for (int x = 600; x < 700; ++x)
            changed += after.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 1000) << "the new frame, silence at the right, is published after the stretch";
}

// Closing while the thread is in the middle of full redraws: the stop sequence ends it within its
// time-out, without killing it, however often it is repeated.
TEST (VisualizerRenderThread, StopsPromptlyWhileBusy)
{
    for (int round = 0; round < 2; ++round)
    {
        VisualizerFixture f (48000.0);
        auto& viz = f.make (541, 293, TransientVisualizer::RenderMode::thread);
        f.feed (0.5f, 60000, 7, 5);
        FeedProducer producer (*f.processor);
        for (int frame = 0; frame < 5; ++frame)
        {
            viz.setSize (541 - frame, 293); // every resize asks for a full redraw
            viz.update();
        }
        const auto start = juce::Time::getMillisecondCounterHiRes();
        viz.stopRendering();
        const auto tookMs = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_FALSE (viz.isRenderThreadRunning());
        EXPECT_LT (tookMs, 500.0) << "round " << round;
        viz.update(); // inert after the stop
    }
}

// The editor's destructor stops the thread while audio keeps arriving.
TEST (VisualizerRenderThread, EditorClosesWhileTheRenderThreadIsBusy)
{
    for (int round = 0; round < 2; ++round)
    {
        editor_test::EditorFixture fixture;
        fixture.processor->setRateAndBufferSizeDetails (48000.0, 512);
        auto* viz = fixture.editor->getVisualizer();
        ASSERT_NE (viz, nullptr);
        EXPECT_TRUE (viz->isRenderThreadRunning());
        FeedProducer producer (*fixture.processor);
        for (int frame = 0; frame < 20; ++frame)
        {
            viz->update();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
        fixture.editor.reset();
    }
}
