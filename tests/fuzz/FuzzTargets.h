#pragma once

// The entry points of the fuzz targets: each takes one input from outside the plug-in and feeds it
// through the code that reads such input, then checks the promises that code makes about any input.
// They return false when a promise is broken; a crash, hang or sanitizer report is a finding too.
// The fuzzers (tests/fuzz/fuzz_*.cpp) and the unit tests that replay committed findings
// (tests/unit/FuzzRegressionTests.cpp) call the same code.

#include <cstddef>
#include <cstdint>
#include <memory>

class PluginProcessor;

namespace fuzz_targets
{
// Names of the five targets, as used for the fuzz executables (fuzz_<name>) and the seed and
// regression folders (tests/fuzz/seeds/<name>, tests/fixtures/fuzz/<name>).
inline constexpr const char* targetNames[] = { "state_chunk", "preset_file", "settings_file", "parameter_text",
                                               "version_answer" };

// A prepared effect processor (48 kHz, 256-sample blocks) under the test process's HOME. Build it
// on the message thread, after JUCE is initialised; the targets reuse it input after input.
class PreparedProcessor
{
public:
    PreparedProcessor();
    ~PreparedProcessor();

    PluginProcessor& get() noexcept { return *processor; }

    // Processes one stereo block of a fixed signal (tone plus click); true when every output
    // sample is finite.
    bool processOneBlockIsFinite();

private:
    std::unique_ptr<PluginProcessor> processor;
};

// The host state chunk through setStateInformation, then one processed block: finite output.
bool stateChunk (PreparedProcessor& rig, const std::uint8_t* data, std::size_t size);

// A preset file's bytes loaded from the User folder (metadata and state), then one block.
bool presetFile (PreparedProcessor& rig, const std::uint8_t* data, std::size_t size);

// settings.xml's bytes read for favorites and flags; every favorite listed stays inside the Presets
// folder, and setting a favorite rewrites a settings file that reads back with it, after keeping a
// file that could not be read aside with all its bytes.
bool settingsFile (PreparedProcessor& rig, const std::uint8_t* data, std::size_t size);

// Typed text for a parameter (the first two bytes choose it, among all parameters) through
// text-to-value and the host parameter's own conversion: finite, and normalised inside 0..1.
bool parameterText (PreparedProcessor& rig, const std::uint8_t* data, std::size_t size);

// A version service's answer through the update checker's reader and version parser.
bool versionAnswer (const std::uint8_t* data, std::size_t size);

// Runs the named target on one input; false for an unknown name.
bool run (const char* name, PreparedProcessor& rig, const std::uint8_t* data, std::size_t size);
} // namespace fuzz_targets
