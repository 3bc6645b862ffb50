#pragma once

#include "PluginProcessorBase.h"
#include "VisualizerFeed.h"
#include "fx/FxEngine.h"
#include "parameters/ParameterSnapshot.h"
#include "processor/dsp/GainSmoother.h"
#include "processor/dsp/LaneGainStage.h"
#include "processor/dsp/LaneOutputEq.h"
#include "processor/dsp/LatencyDelayLine.h"
#include "processor/dsp/SidechainCompressor.h"
#include "processor/dsp/SlopeFilter.h"
#include "processor/dsp/TransientDetector.h"
#include "state/StateManager.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Per-sample marks of the current block: 0 = not marked.
using TransientMask = std::vector<std::uint8_t>;

// Detects a jump of the host's play position, after which the input is faded in again.
struct PlayheadJumpDetector
{
    double lastTime = -1.0;
    int lastLength = 0;

    bool update (bool isPlaying, bool hasTime, double timeInSamples, int numSamples, double tolerance) noexcept;
};

// One lane's gate: follows its trigger with a fixed attack, hold and release.
enum class LaneGateState : std::int32_t
{
    Idle = 0,
    Attack = 1,
    Hold = 2,
    Release = 3
};

struct LaneGate
{
    LaneGateState state = LaneGateState::Idle;
    float envelope = 0.0f;
    std::int32_t holdCounter = 0;

    // One sample; returns the envelope.
    float step (bool triggered, float attackCoef, float releaseCoef, int holdSamples) noexcept;
};

// One channel of the detection-EQ monitor's low-cut and high-cut pair.
struct CutFilterPair
{
    vortane::dsp::SlopeFilter lowCut, highCut;
    bool lowCutOn = false, highCutOn = false;
    std::int32_t lowCutSlope = 0, highCutSlope = 0;
};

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

    // ---- read by the editor (message thread) --------------------------------------------------------
    SampleHistoryRing sampleHistory;
    std::unique_ptr<StateManager> stateManager;
    VisualizerFeedFifo visualizerFeed;
    std::atomic<float> peakLevelLeft { 0.0f }, peakLevelRight { 0.0f };
    std::atomic<float> sidechainGain { 1.0f };
    // Performance-mode latches, index (lane - 1) * 3 + slot.
    std::array<std::atomic<std::uint8_t>, 9> midiLaneTriggers {};
    std::atomic<bool> isBeingDestroyed { false };
    // The rate of the last preparation (0 before the first), copied for the EQ displays: they read
    // it when drawing, so a rate change by the host reaches the drawn curves at once.
    std::atomic<double> currentSampleRate { 0.0 };

    // Any thread: the latency the audio side wants reported (the message thread passes it on when
    // woken by the audio side's change).
    int getPendingLatencySamples() const noexcept { return latencyLine.getPendingLatency(); }
    // The latency in samples of a lookahead in ms at a rate, as the detector rounds it.
    static int latencyForLookahead (float lookaheadMs, double sampleRate) noexcept;

    // Audio thread, for tests: the block's sanitised parameter copy.
    const ParameterSnapshot& getParameterSnapshot() const noexcept { return parameterSnapshot; }
    float getLaneFade (int lane) const noexcept { return laneFades[(size_t) lane]; }

private:
    void timerCallback() override;
    void reportPendingLatency();
    // Audio thread, when the pending latency changed: wakes the message thread, which reports it.
    static void wakeToReportLatency (void* processor);
    // Linux: an eventfd that the message thread's event loop waits on, so that nothing wakes 30 times
    // a second to look; -1 where there is none (a timer then polls).
    int latencyWakeFd = -1;

    void fillSnapshot() noexcept;
    void updateMidiLatches (const juce::MidiBuffer& midi) noexcept;
    void runBypassPath (juce::AudioBuffer<float>& buffer, int n, int numSamples) noexcept;
    void delayForBypass (juce::AudioBuffer<float>& buffer, int n, int numSamples, int latency, float inputGain) noexcept;
    void runLaneGates (int n, int numSamples, int maskLen) noexcept;
    void updateLaneFades (int numSamples) noexcept;
    bool routeLanes (juce::AudioBuffer<float>& buffer, int n, int numSamples, double bpm, int maskLen) noexcept;
    void copyToLaneBuses (juce::AudioBuffer<float>& buffer, int numSamples, bool fxOutputWritten) noexcept;
    void runDetectionMonitor (juce::AudioBuffer<float>& buffer, int n, int numSamples) noexcept;
    void updateOutputMeters (const juce::AudioBuffer<float>& buffer, int n, int numSamples) noexcept;

    bool laneAudible (int lane) const noexcept;
    bool laneHasSends (int lane) const noexcept;
    bool sends (int lane, int slot) const noexcept;

    std::unique_ptr<vortane::dsp::TransientDetector> transientDetector;
    std::unique_ptr<vortane::dsp::GainSmoother> outputGainSmoother;
    TransientMask transientMaskA, transientMaskB, transientMaskAny;
    std::atomic<std::uint8_t> snapOutputGain { 1 };
    std::array<std::unique_ptr<vortane::dsp::LaneGainStage>, 3> laneGainStages;
    std::array<float, 3> laneFades { 1.0f, 1.0f, 1.0f };
    float laneFadeStep = 0.0f;
    float gateAttackMs = 5.0f, gateHoldMs = 0.0f, gateReleaseMs = 10.0f;
    std::array<LaneGate, 3> laneGates {};
    float gateAttackCoef = 0.0f, gateReleaseCoef = 0.0f;
    std::int32_t gateHoldSamples = 0;
    ParameterSnapshot parameterSnapshot {};
    LatencyDelayLine latencyLine;
    std::array<std::array<CutFilterPair, 2>, 2> monitorFilters {};
    std::array<float, 12> monitorParamCache {};
    std::array<vortane::dsp::LaneOutputEq, 3> laneOutputEqs {};
    PlayheadJumpDetector playheadJumpDetector;
    std::int32_t inputFadeRemaining = 64;
    std::array<float, 4> monitorSlopeCache {};
    std::array<std::unique_ptr<vortane::dsp::SidechainCompressor>, 2> sidechainCompressors;
    std::unique_ptr<vortane::fx::FxEngine> fxEngine;
    std::unique_ptr<vortane::fx::FxEngine> sidechainFxEngine;

    juce::AudioBuffer<float> dryBuffer;
    std::array<juce::AudioBuffer<float>, 3> laneBuffers;
    juce::AudioBuffer<float> masterLaneOutput;
    std::array<juce::AudioBuffer<float>, 3> masterSlotInputs;
    juce::AudioBuffer<float> othersWetOutput;
    std::array<juce::AudioBuffer<float>, 3> othersSlotInputs;
    juce::AudioBuffer<float> othersDrySum;
    std::array<juce::AudioBuffer<float>, 3> slotInputs;
    juce::AudioBuffer<float> fxOutput;
    juce::AudioBuffer<float> gateBuffer;
    // Feed scratch, sized in prepareToPlay for every block the processor accepts.
    std::vector<float> scratchAverage, sidechainKey;
    std::vector<std::uint8_t> scratchMaskA, scratchMaskB;

    double lastSampleRate = 0.0;
    int lastBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
