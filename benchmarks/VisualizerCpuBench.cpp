// What an open editor costs while audio plays: the CPU of every thread but the audio thread (the
// message thread with the editor's timers, the transient display's frames and its painting, and the
// display's "VizRender" thread), as a percentage of one core over 10 s of 48 kHz audio. The host's
// 60 Hz repaint of the display is played by painting the display into an image at the pixel scale
// under test (1x, 2x) once per frame.

#include "processor/PluginProcessor.h"
#include "ui/PluginEditor.h"
#include "PacedAudio.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <memory>
#include <thread>

namespace
{
using bench::cpuSeconds;
using bench::PacedAudio;

void ensureJuce()
{
    static juce::ScopedJuceInitialiser_GUI juceInit;
}


// Runs the message loop for seconds, painting the display (if any) once per 60 Hz frame.
void runFrames (TransientVisualizer* display, juce::Image& target, float scale, double seconds)
{
    const auto frames = (int) (seconds * 60.0);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int frame = 0; frame < frames; ++frame)
    {
        if (display != nullptr)
        {
            juce::Graphics g (target);
            g.addTransform (juce::AffineTransform::scale (scale));
            display->paintEntireComponent (g, false);
        }
        const auto due = start + (frame + 1) * (1000.0 / 60.0);
        const auto wait = (int) (due - juce::Time::getMillisecondCounterHiRes());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (1, wait));
    }
}

// Arg: the pixel scale; 0 runs the same loop and audio without an editor (the harness's own
// cost: the polling message loop), to be subtracted.
void BM_OpenEditorCpu (benchmark::State& state)
{
    ensureJuce();
    const auto scale = (float) juce::jmax ((int64_t) 1, state.range (0));
    const bool withEditor = state.range (0) > 0;
    double percent = 0.0, messagePercent = 0.0;
    for (auto _ : state)
    {
        auto processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        auto audio = std::make_unique<PacedAudio> (*processor);
        std::unique_ptr<AudioPluginAudioProcessorEditor> editor (
            withEditor ? static_cast<AudioPluginAudioProcessorEditor*> (processor->createEditor()) : nullptr);
        auto* display = editor != nullptr ? editor->getVisualizer() : nullptr;
        juce::Image target (juce::Image::RGB, juce::roundToInt (541.0f * scale), juce::roundToInt (293.0f * scale), true);

        runFrames (display, target, scale, 1.0); // knob prerendering and first full redraws settle
        const auto wall0 = juce::Time::getMillisecondCounterHiRes();
        const auto cpu0 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - audio->audioCpu.load();
        const auto message0 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        runFrames (display, target, scale, 10.0);
        const auto cpu1 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - audio->audioCpu.load();
        const auto message1 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
        percent = 100.0 * (cpu1 - cpu0) / wallSeconds;
        messagePercent = 100.0 * (message1 - message0) / wallSeconds;

        editor.reset();
        audio.reset();
        processor.reset();
    }
    state.counters["editorCpuPercentOfOneCore"] = percent;
    // Of that, the message thread (frames, timers, painting); the rest is mostly the render thread.
    state.counters["messageThreadPercent"] = messagePercent;
}
BENCHMARK (BM_OpenEditorCpu)->Arg (0)->Arg (1)->Arg (2)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace

namespace
{
// The parts of a frame on their own: one paint of the display (message thread) and one scrolling
// render pass of 800 new samples (render thread), at pixel scale 1 and 2.
struct DisplayRig
{
    explicit DisplayRig (float scale)
    {
        ensureJuce();
        processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        display = std::make_unique<TransientVisualizer> (processor->stateManager.get(), processor.get(),
                                                         TransientVisualizer::RenderMode::manual);
        display->setSize (541, 293);
        display->setDisplayScaleForTesting (scale);
        target = juce::Image (juce::Image::RGB, juce::roundToInt (541.0f * scale), juce::roundToInt (293.0f * scale), true);
        for (int i = 0; i < 200; ++i)
            frame();
    }

    void frame()
    {
        std::vector<float> samples (800);
        std::vector<std::uint8_t> hard (800), soft (800);
        for (int i = 0; i < 800; ++i)
        {
            samples[(size_t) i] = (float) ((n * 7919) % 1000) / 1100.0f;
            hard[(size_t) i] = (n / 6000) % 3 == 0 ? 1 : 0;
            soft[(size_t) i] = (n / 6000) % 3 == 1 ? 1 : 0;
            ++n;
        }
        processor->visualizerFeed.push (samples.data(), hard.data(), soft.data(), 800);
        display->update();
        display->renderPass();
    }

    void paint()
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (display->getDisplayScale()));
        display->paintEntireComponent (g, false);
    }

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<TransientVisualizer> display;
    juce::Image target;
    long long n = 0;
};

void BM_DisplayPaint (benchmark::State& state)
{
    DisplayRig rig ((float) state.range (0));
    for (auto _ : state)
        rig.paint();
}
BENCHMARK (BM_DisplayPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_DisplayFrameOffThread (benchmark::State& state)
{
    DisplayRig rig ((float) state.range (0));
    for (auto _ : state)
        rig.frame();
}
BENCHMARK (BM_DisplayFrameOffThread)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
} // namespace
