#include "PluginProcessor.h"
#include "ProcessWideResources.h"

PluginProcessor::PluginProcessor (BuildVariant variant)
    : PluginProcessorBase (variant)
{
    for (auto& latch : midiLaneTriggers)
        latch.store (0);

    ProcessWideResources::registerProcessor();

    // Last, so that the manager meets a fully built processor.
    stateManager = std::make_unique<StateManager> (this);

    startTimer (50);
}

PluginProcessor::~PluginProcessor()
{
    isBeingDestroyed.store (true);
    stopTimer();

    if (ProcessWideResources::unregisterProcessor() == 0)
        ProcessWideResources::releaseAll();

    stateManager.reset();
}

void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    lastSampleRate = sampleRate;
    lastBlockSize = maximumExpectedSamplesPerBlock;

    // Hosts may ask for the latency right after activation: report it now, not on the next tick.
    reportPendingLatency();
}

void PluginProcessor::reset() {}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (lastSampleRate <= 0.0)
    {
        buffer.clear();
        return;
    }

    for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlock (buffer, midi);
}

void PluginProcessor::timerCallback()
{
    reportPendingLatency();
}

void PluginProcessor::reportPendingLatency()
{
    const auto pending = pendingLatencySamples.load();
    if (pending != getLatencySamples())
        setLatencySamples (pending);
}

const juce::String PluginProcessor::getProgramName (int)
{
    // VST3 hosts reject an empty program name.
    if (stateManager != nullptr)
    {
        const auto name = stateManager->get_preset_name (false);
        if (name.isNotEmpty())
            return name;
    }
    return "Default";
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = stateManager->create_state_tree().createXml())
        copyXmlToBinary (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        stateManager->load_state (juce::ValueTree::fromXml (*xml));
}
