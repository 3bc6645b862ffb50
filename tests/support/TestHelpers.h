#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

// Level helpers for assertions in decibels.
float peakOf (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int num = -1);
double rmsOf (const float* data, int num);
double toDb (double linear);
} // namespace testing_support
