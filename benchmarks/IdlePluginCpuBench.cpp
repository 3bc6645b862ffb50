// What a loaded, active instance of the built effect module costs while its editor is closed, as in a
// session whose plug-in windows are not open: the module's own copy of JUCE then serves its messages
// and timers on a thread of its own ("JUCE Plugin Message Thread"), which should sleep until
// something needs it. The module is loaded through JUCE's VST3 host and prepared; the host's own
// thread sleeps meanwhile (its GUI loop is idle).
//
// Counters: processCpuPercentOfOneCore (the whole process over 5 s), pluginThreadCpuPercentOfOneCore
// (that thread alone), timerThreadCpuPercentOfOneCore (the module's JUCE timer thread), unloadMs (deleting the instance, which stops the thread). Run with a display,
// as a host has one:
//   xvfb-run -a build/benchmarks/vortane_benchmarks --benchmark_filter=IdlePlugin

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace
{
double processCpuSeconds()
{
    timespec t {};
    ::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Seconds on the CPU of the process's threads named `name`, leaving out the main thread. The kernel
// keeps no name longer than 15 characters, so "JUCE Plugin Message Thread" keeps the process's name:
// asked for by that name, this counts the threads (other than the main one) that have no name of
// their own, which here is the plug-in's message thread alone.
double threadCpuSeconds (const juce::String& name)
{
    const auto processName = juce::File ("/proc/self/comm").loadFileAsString().trim();
    const auto kernelName = name.length() > 15 ? processName : name;
    double seconds = 0.0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                            juce::File::findDirectories))
    {
        const auto task = entry.getFile();
        if (task.getFileName() == juce::String ((int) ::getpid())
            || task.getChildFile ("comm").loadFileAsString().trim() != kernelName)
            continue;
        std::ifstream schedstat (task.getChildFile ("schedstat").getFullPathName().toStdString());
        double onCpuNs = 0.0;
        schedstat >> onCpuNs;
        seconds += onCpuNs * 1.0e-9;
    }
    return seconds;
}

void BM_IdlePluginCpu (benchmark::State& state)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::File (VORTANE_FX_VST3_PATH).getFullPathName());
    if (found.isEmpty())
    {
        state.SkipWithError ("the built VST3 module was not found");
        return;
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    if (instance == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }
    instance->prepareToPlay (48000.0, 512);
    // The figure is that of an instance left idle, as in a session: the parameter tree's own poll
    // (JUCE's, on the module's timer thread) starts at 50 ms after loading and backs off by 20 ms a
    // tick to 500 ms while nothing changes, which takes about 6 s. Measured from then on.
    std::this_thread::sleep_for (std::chrono::seconds (8));

    const juce::String threadName ("JUCE Plugin Message Thread"), timerName ("JUCE Timer");
    double processPercent = 0.0, threadPercent = 0.0, timerPercent = 0.0;
    for (auto _ : state)
    {
        const auto wall0 = std::chrono::steady_clock::now();
        const auto process0 = processCpuSeconds();
        const auto thread0 = threadCpuSeconds (threadName);
        const auto timer0 = threadCpuSeconds (timerName);
        std::this_thread::sleep_for (std::chrono::seconds (5));
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall0).count();
        processPercent = 100.0 * (processCpuSeconds() - process0) / wall;
        threadPercent = 100.0 * (threadCpuSeconds (threadName) - thread0) / wall;
        timerPercent = 100.0 * (threadCpuSeconds (timerName) - timer0) / wall;
    }

    const auto unload0 = std::chrono::steady_clock::now();
    instance->releaseResources();
    instance.reset();
    const auto unloadMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - unload0).count();

    state.counters["processCpuPercentOfOneCore"] = processPercent;
    state.counters["pluginThreadCpuPercentOfOneCore"] = threadPercent;
    state.counters["timerThreadCpuPercentOfOneCore"] = timerPercent;
    state.counters["unloadMs"] = unloadMs;
}
} // namespace

BENCHMARK (BM_IdlePluginCpu)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
