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
    // JUCE binary XML of the "STATE" tree, written under the StateManager's tree lock.
    stateManager->write_state_chunk (destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A chunk that is short, has another magic or length 0, or does not parse loads nothing.
    stateManager->load_state_chunk (data, sizeInBytes);

    // Hook for the output gain stage: raise the snap flag here, whether or not anything loaded,
    // so the next block starts the output gain at its target without smoothing:
    //     snapOutputGain.store (true);
}
