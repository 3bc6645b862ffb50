#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

// Hosting a built VORTANE module as a DAW does, for the render tool and the tests that render
// presets: load the VST3, apply a preset file, render a buffer with the latency removed. Message
// thread only (JUCE's VST3 host wants its state calls there); needs a juce::ScopedJuceInitialiser_GUI.
namespace vortane::render
{
// Loads the first plug-in of a VST3 bundle. With several output buses (the multi-output build)
// every bus is enabled. Null and `error` set on failure.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error);

// The built-in test signal: two seconds (or numSamples) of drum-like bursts over a quiet pad,
// something for the detector to split. The render tool plays it without an input; the format
// tests compare their renders of it.
juce::AudioBuffer<float> makeTestSignal (double sampleRate, int numSamples);

// The preset folder a hosted instance reads (…/Brackenfold/VORTANE/Presets under the user's Music folder).
juce::File presetsFolder();

// A preset named as the browser shows it ("Factory/Drums/Room on the Hits", or "User/My Kick")
// resolved in presetsFolder(), or else a path to a file (absolute, or relative to the working folder).
juce::File resolvePresetArgument (const juce::String& argument);

// Reads a preset file. Fails with a message for a missing file and for a file that is no preset
// (not XML, or XML of something else).
juce::Result readPresetFile (const juce::File& file, std::unique_ptr<juce::XmlElement>& document);

// Whether the user has "Include Output EQ" on (settings.xml beside presetsFolder()), as the
// plug-in reads it when it loads a preset.
bool userIncludesOutputEq();

// Applies a preset to a hosted instance as the plug-in's own preset loading does: the values a
// preset holds (sends, slots, flows, and the lanes' output EQ when `includeOutputEq`) become the
// document's; everything else (detection, lane gain, mute, solo, globals, and any value the
// document lacks) stays as the instance has it. Goes through the instance's state: read it, change
// those values, set it back. The instance shows the preset's name afterwards.
// `presetFolder` is the folder the browser shows ("Factory/Drums"); empty for a file from elsewhere.
juce::Result applyPreset (juce::AudioPluginInstance& instance, const juce::XmlElement& preset, bool includeOutputEq,
                          const juce::String& presetName = {}, const juce::String& presetFolder = {});
juce::Result applyPresetFile (juce::AudioPluginInstance& instance, const juce::File& file, bool includeOutputEq);

// The plug-in's own STATE document (PARAMETERS, PROPERTIES, PRESET) from the hosted instance's
// state; null when the instance gives none. For checks of what a preset left in the plug-in.
std::unique_ptr<juce::XmlElement> readPluginState (juce::AudioPluginInstance& instance);

// Every parameter's plain value as the instance holds it now, indexed by parameter index (the
// default where its state lacks one): what its detector reads.
std::vector<float> readParameterValues (juce::AudioPluginInstance& instance);

// Sets parameters (index, plain value) through the instance's state, as applyPreset does.
juce::Result setParameterValues (juce::AudioPluginInstance& instance, const std::vector<std::pair<int, float>>& values);

// The instance's latency once it is prepared: asked of its VST3 processor directly (the host's own
// figure waits for a message), otherwise the host's figure after a short dispatch of messages.
int settledLatency (juce::AudioPluginInstance& instance);

struct Rendered
{
    // One stereo buffer per output bus, bus 0 being the main output; each aligned to the input
    // (output sample i belongs to input sample i) and `input length + tail` long.
    std::vector<juce::AudioBuffer<float>> buses;
    juce::StringArray busNames;
    int latency = 0;
    int tail = 0;
};

// Renders `input` (1 or 2 channels; a mono input feeds both) through the instance at `sampleRate`
// in blocks of `blockSize`, then `tailSamples` of silence after it, and drops the first `latency`
// samples so that the result lines up with the input. With `tailSamples` below 0 the tail runs until
// the main output has stayed below -100 dBFS for 100 ms, at most the plug-in's own tail length.
// Prepares the instance itself; apply presets before.
Rendered renderBuffer (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input, double sampleRate,
                       int blockSize, int tailSamples);

// renderBuffer in its parts, for rendering several instances at once: prepareForRender (message
// thread) prepares the instance and returns its latency; renderPrepared then runs the audio on any
// one thread per instance, as a host's audio thread does; instance.releaseResources() ends it on
// the message thread.
int prepareForRender (juce::AudioPluginInstance& instance, double sampleRate, int blockSize);
Rendered renderPrepared (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input, double sampleRate,
                         int blockSize, int tailSamples, int latency);
} // namespace vortane::render
