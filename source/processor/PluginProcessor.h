#pragma once

#include "PluginProcessorBase.h"
#include "state/StateManager.h"
#include "VisualizerFeed.h"

#include <array>
#include <atomic>
#include <memory>

// The audio processor of one plug-in instance: the same code in every build.
class PluginProcessor : public PluginProcessorBase,
                        private juce::Timer
{
public:
    explicit PluginProcessor (BuildVariant variant);
    ~PluginProcessor() override;

    // Host lifecycle; called while no block is processed.
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void reset() override;

    // Audio thread.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    // Message thread.
    juce::AudioProcessorEditor* createEditor() override;
    const juce::String getProgramName (int) override;

    // Host state thread.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Read by the editor (message thread).
    SampleHistoryRing sampleHistory;
    std::unique_ptr<StateManager> stateManager;
    VisualizerFeedFifo visualizerFeed;
    std::atomic<float> peakLevelLeft { 0.0f }, peakLevelRight { 0.0f };
    std::atomic<float> sidechainGain { 1.0f };
    std::array<std::atomic<std::uint8_t>, 9> midiLaneTriggers {};
    std::atomic<bool> isBeingDestroyed { false };

    // The latency the audio side wants reported; a message-thread timer passes changes to the host.
    int getPendingLatencySamples() const noexcept { return pendingLatencySamples.load(); }

private:
    void timerCallback() override;
    void reportPendingLatency();

    std::atomic<int> pendingLatencySamples { 0 };
    double lastSampleRate = 0.0;
    int lastBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
