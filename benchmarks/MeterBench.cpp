// Message-thread cost of the output meter while audio runs: one simulated second of display
// frames (60 refreshes) with the processor's audio thread writing peaks, each frame advancing the
// ballistics and, when it asked for one, painting the 352 x 44 meter in software. Reported per
// second of display time ("msPerSecond" is the share of the message thread it takes, in ms/s).
#include "processor/PluginProcessor.h"
#include "ui/panels/StereoMeter.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
void ensureJuce()
{
    static juce::ScopedJuceInitialiser_GUI juceInit;
}

// Drum-like bursts over a quiet pad, 512-sample blocks every 10 ms, on a thread of its own.
class AudioLoad
{
public:
    explicit AudioLoad (PluginProcessor& p) : processor (p)
    {
        processor.prepareToPlay (48000.0, 512);
        worker = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            long long n = 0;
            while (! stop.load())
            {
                for (int i = 0; i < 512; ++i, ++n)
                {
                    const double t = (double) (n % 12000) / 48000.0;
                    const double noise = (double) ((n * 1103515245LL + 12345LL) & 0xffff) / 32768.0 - 1.0;
                    const auto v = (float) (0.9 * std::exp (-t * 40.0) * noise + 0.03 * std::sin (0.0288 * (double) n));
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, v);
                }
                processor.processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });
    }

    ~AudioLoad()
    {
        stop = true;
        worker.join();
        processor.releaseResources();
    }

private:
    PluginProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread worker;
};

void BM_MeterOneSecondOfFramesWithAudio (benchmark::State& state)
{
    ensureJuce();
    PluginProcessor processor (BuildVariant::Effect);
    double nowMs = 1000.0;
    // The benchmark drives the frames itself; no message loop runs, so the meter's own timer and
    // display callback never fire.
    StereoMeter driven (&processor, [&nowMs] { return nowMs; });
    driven.setSize (352, 44);
    juce::Image target (juce::Image::ARGB, 352, 44, true);
    AudioLoad audio (processor);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    long long repaints = 0, frames = 0;
    for (auto _ : state)
    {
        for (int frame = 0; frame < 60; ++frame)
        {
            nowMs += 1000.0 / 60.0;
            ++frames;
            if (driven.updateLevels())
            {
                ++repaints;
                juce::Graphics g (target);
                driven.paintEntireComponent (g, false);
            }
            // Real frames are 16.7 ms apart; let the audio thread write new peaks between them.
            if (frame % 6 == 0)
            {
                state.PauseTiming();
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
                state.ResumeTiming();
            }
        }
    }
    driven.stop();
    state.counters["repaintsPerSecond"] = frames > 0 ? 60.0 * (double) repaints / (double) frames : 0.0;
}
BENCHMARK (BM_MeterOneSecondOfFramesWithAudio)->Unit (benchmark::kMillisecond)->Iterations (20);

// The paint alone, every segment lit: the most a frame can cost.
void BM_MeterPaintFullScale (benchmark::State& state)
{
    ensureJuce();
    PluginProcessor processor (BuildVariant::Effect);
    double nowMs = 1000.0;
    StereoMeter meter (&processor, [&nowMs] { return nowMs; });
    meter.setSize (352, 44);
    processor.peakLevelLeft = 2.0f;
    processor.peakLevelRight = 2.0f;
    for (int i = 0; i < 100; ++i)
    {
        nowMs += 16.7;
        meter.updateLevels();
    }
    meter.stop();
    juce::Image target (juce::Image::ARGB, 352, 44, true);
    for (auto _ : state)
    {
        juce::Graphics g (target);
        meter.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_MeterPaintFullScale)->Unit (benchmark::kMicrosecond);
} // namespace
