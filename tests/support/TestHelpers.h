#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

namespace testing_support
{
// Paths of the built bundles, fixed by the build.
juce::File effectBundle();
juce::File multiOutBundle();
juce::File fixturesFolder();
juce::File artefactsFolder();

// Loads a built VST3 bundle through JUCE's own VST3 host, as a DAW would. Fails the test on error.
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, double sampleRate = 48000.0,
                                                     int blockSize = 512,
                                                     juce::PluginDescription* descriptionOut = nullptr);

// A parameter's index from its ID; fails the test (and gives 0) for an unknown ID.
int parameterIndexOf (const juce::String& id);

// The parameter values a committed fixture lists (a line per parameter: ID, tab, plain value), by ID.
std::map<juce::String, float> readFixtureValues (const juce::String& fileName);

// Every parameter value a plug-in state chunk (binary XML, as the plug-in writes it) stores, by ID;
// empty when the chunk does not read as one.
std::map<juce::String, float> storedValuesOf (const juce::MemoryBlock& chunk);

// Level helpers for assertions in decibels.
float peakOf (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int num = -1);
double rmsOf (const float* data, int num);
double toDb (double linear);
} // namespace testing_support
