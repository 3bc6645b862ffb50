/*
 * Gives the tests their build-configured paths, a VST3 loader, parameter lookups and level
 * measurements. Fixture text and plug-in state chunks are both reduced to maps from parameter ID
 * to float, so a test can compare them entry by entry. Loading and index lookup record a non-fatal
 * test failure and still return, so a caller must check for a null instance itself. The functions
 * keep no state between calls.
 */
#include "TestHelpers.h"

#include "parameters/ParameterDefinitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace testing_support
{
juce::File effectBundle() { return juce::File (VORTANE_FX_VST3_PATH); }
juce::File multiOutBundle() { return juce::File (VORTANE_MULTI_VST3_PATH); }
juce::File fixturesFolder() { return juce::File (VORTANE_FIXTURES_DIR); }
juce::File artefactsFolder()
{
    juce::File folder (VORTANE_ARTEFACTS_DIR);
    // Created on demand so that callers can write into it straight away; an existing folder is
    // left as it is.
    folder.createDirectory();
    return folder;
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, double sampleRate, int blockSize,
                                                     juce::PluginDescription* descriptionOut)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << bundle.getFullPathName();
        return nullptr;
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << "could not instantiate: " << error;
    // Filled in even when instantiation failed, but left untouched when the bundle held no
    // plug-in.
    if (descriptionOut != nullptr)
        *descriptionOut = *found[0];
    return instance;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int channel, int start, int num)
{
    // A negative count means from start to the end of the buffer: with 512 samples and start 100,
    // 412 are scanned.
    if (num < 0)
        num = buffer.getNumSamples() - start;
    return buffer.getMagnitude (channel, start, num);
}

double rmsOf (const float* data, int num)
{
    double sum = 0.0;
    for (int i = 0; i < num; ++i)
        sum += (double) data[i] * data[i];
    return num > 0 ? std::sqrt (sum / num) : 0.0;
}

namespace
{
    // Reports an unknown ID only through -1, so storedValuesOf can probe arbitrary attribute names
    // without failing the test.
    int indexOfId (const juce::String& id)
    {
        for (int i = 0; i < ParameterDefinitions::NUM_PARAMS; ++i)
            if (ParameterDefinitions::PARAM_IDS[(size_t) i] == id)
                return i;
        return -1;
    }
} // namespace

int parameterIndexOf (const juce::String& id)
{
    const auto index = indexOfId (id);
    if (index >= 0)
        return index;
    ADD_FAILURE() << "no parameter " << id;
    return 0;
}

std::map<juce::String, float> readFixtureValues (const juce::String& fileName)
{
    std::map<juce::String, float> values;
    juce::StringArray lines;
    lines.addLines (fixturesFolder().getChildFile (fileName).loadFileAsString());
    for (const auto& line : lines)
    {
        if (line.isEmpty())
            continue;
        const auto id = line.upToFirstOccurrenceOf ("\t", false, false);
        // A line without a tab becomes an ID with value 0, and a repeated ID keeps its last value.
        values[id] = (float) line.fromFirstOccurrenceOf ("\t", false, false).getDoubleValue();
    }
    return values;
}

std::map<juce::String, float> storedValuesOf (const juce::MemoryBlock& chunk)
{
    std::map<juce::String, float> values;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    if (xml == nullptr)
        return values;
    // Host parameters are PARAM children (id, value); the others are attributes named by their IDs.
    const std::function<void (const juce::XmlElement&)> collect = [&] (const juce::XmlElement& element)
    {
        if (element.hasTagName ("PARAM"))
            values[element.getStringAttribute (StateTreeIds::parameterId.toString())] =
                (float) element.getDoubleAttribute ("value");
        else
            for (int k = 0; k < element.getNumAttributes(); ++k)
                if (indexOfId (element.getAttributeName (k)) >= 0)
                    values[element.getAttributeName (k)] = (float) element.getAttributeValue (k).getDoubleValue();
        // Children are visited after their parent at every depth, so a parameter stored twice
        // keeps the value met last.
        for (const auto* child : element.getChildIterator())
            collect (*child);
    };
    collect (*xml);
    return values;
}

// The floor keeps log10 finite: silence gives -600 dB, while 0.5 gives about -6.02 dB.
double toDb (double linear) { return 20.0 * std::log10 (std::max (linear, 1.0e-30)); }
} // namespace testing_support
