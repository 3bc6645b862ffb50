#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Benchmarks construct processors, which create preset folders: keep them out of the real home.
int main (int argc, char** argv)
{
    char pattern[] = "/tmp/vortane-bench-home-XXXXXX";
    if (const char* home = ::mkdtemp (pattern))
        ::setenv ("HOME", home, 1);
    // With an application factory set, JUCE installs its X error handlers instead of exiting on
    // the first harmless X error of a bare Xvfb server (the whole-editor benchmark opens a window).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juceInit;
    ::benchmark::Initialize (&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
