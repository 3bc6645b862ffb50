#include "PluginEditor.h"
#include "processor/PluginProcessor.h"

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (PluginProcessor& processor)
    : juce::AudioProcessorEditor (processor), processorRef (processor)
{
    setSize (1000, 750);
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor() = default;

void AudioPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16181c));
    g.setColour (juce::Colours::white);
    g.drawFittedText ("VORTANE", getLocalBounds(), juce::Justification::centred, 1);
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new AudioPluginAudioProcessorEditor (*this);
}
