// What the CPU benchmarks of the open editor play: real-time paced 48 kHz / 512-sample blocks of
// drum-like bursts over a quiet tone, processed on a thread of their own as a host's audio thread.
#pragma once

#include "processor/PluginProcessor.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace bench
{
inline double cpuSeconds (clockid_t clock)
{
    timespec t {};
    ::clock_gettime (clock, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Keeps the CPU time of its own thread in `audioCpu`, so a benchmark can leave the audio out.
class PacedAudio
{
public:
    explicit PacedAudio (PluginProcessor& p) : processor (p)
    {
        worker = std::thread ([this]
                              {
                                  juce::Thread::setCurrentThreadName ("BenchAudio");
                                  const auto channels = juce::jmax (2, processor.getTotalNumInputChannels(),
                                                                    processor.getTotalNumOutputChannels());
                                  juce::AudioBuffer<float> buffer (channels, 512);
                                  juce::MidiBuffer midi;
                                  long long n = 0;
                                  auto next = std::chrono::steady_clock::now();
                                  while (! stop.load())
                                  {
                                      for (int i = 0; i < 512; ++i, ++n)
                                      {
                                          const auto pos = n % 12000;
                                          const double noise = (double) ((n * 1103515245LL + 12345LL) & 0xffff) / 32768.0 - 1.0;
                                          const auto amp = ((n / 12000) % 2 == 0 ? 0.9 : 0.3) * std::exp (-(double) pos / 1200.0);
                                          const auto v = (float) (amp * noise + 0.03 * std::sin (0.0288 * (double) n));
                                          for (int ch = 0; ch < channels; ++ch)
                                              buffer.setSample (ch, i, v);
                                      }
                                      processor.processBlock (buffer, midi);
                                      audioCpu.store (cpuSeconds (CLOCK_THREAD_CPUTIME_ID));
                                      next += std::chrono::microseconds (10667);
                                      std::this_thread::sleep_until (next);
                                  }
                              });
    }

    ~PacedAudio()
    {
        stop = true;
        worker.join();
    }

    std::atomic<double> audioCpu { 0.0 };

private:
    PluginProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread worker;
};
} // namespace bench
