// One libFuzzer executable per target: VORTANE_FUZZ_TARGET names the target (see FuzzTargets.h).
// A broken promise aborts, so libFuzzer keeps the input as a finding like any crash.
#include "FuzzTargets.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Built once and kept for the whole run (deliberately never destroyed: libFuzzer may end the
// process from any input).
fuzz_targets::PreparedProcessor* rig = nullptr;
std::string temporaryHome;

void removeTemporaryHome()
{
    if (! temporaryHome.empty())
        juce::File (temporaryHome).deleteRecursively();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // A HOME of its own, so no input is ever written into a real user's Music folder.
    char pattern[] = "/tmp/vortane-fuzz-home-XXXXXX";
    if (const char* dir = ::mkdtemp (pattern))
        temporaryHome = dir;
    else
        std::abort();
    ::setenv ("HOME", temporaryHome.c_str(), 1);
    ::unsetenv ("XDG_MUSIC_DIR");
    std::atexit (removeTemporaryHome);

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::initialiseJuce_GUI();
    rig = new fuzz_targets::PreparedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (! fuzz_targets::run (VORTANE_FUZZ_TARGET, *rig, data, size))
    {
        std::fprintf (stderr, "fuzz target %s: a promise about any input was broken\n", VORTANE_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}
