#include "processor/PluginProcessor.h"

// Each product's only own code: which build variant the wrapper creates.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor (JucePlugin_IsSynth ? BuildVariant::MultiOut : BuildVariant::Effect);
}
