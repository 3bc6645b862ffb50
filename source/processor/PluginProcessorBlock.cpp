// One audio block, step by step (processBlock): the parameter snapshot, the MIDI latches, the input
// gain and its fade-in (also after a transport jump), detection and the visualizer feed, the lanes
// (PluginProcessorLanes.cpp) and the output; and the bypass path, which keeps the signal in time with
// the reported latency.
#include "PluginProcessor.h"
#include "parameters/ParameterIndices.h"
#include "dsp_common/DspHelpers.h"

#include <algorithm>
#include <cmath>

using namespace ParamIndex;
using vortane::dsp::gainFromDb;

namespace
{
constexpr int numParams = ParameterDefinitions::NUM_PARAMS;

// Per parameter: its default and its range, so the snapshot can make every value safe at once.
struct SnapshotLimits
{
    std::array<float, numParams> defaults {}, lowest {}, highest {};

    SnapshotLimits()
    {
        for (size_t i = 0; i < (size_t) numParams; ++i)
        {
            defaults[i] = ParameterDefinitions::PARAM_DEFAULTS[i];
            lowest[i] = ParameterDefinitions::PARAM_RANGES[i].start;
            highest[i] = ParameterDefinitions::PARAM_RANGES[i].end;
        }
    }
};

const SnapshotLimits& snapshotLimits()
{
    static const SnapshotLimits limits;
    return limits;
}

// Performance-mode note map: note number -> latch index.
int latchForNote (int note) noexcept
{
    switch (note)
    {
        case 24: return 0;
        case 26: return 1;
        case 28: return 2;
        case 29: return 3;
        case 31: return 4;
        case 33: return 5;
        case 35: return 6;
        case 36: return 7;
        case 38: return 8;
        default: return -1;
    }
}

// A view of the first channels of a stored buffer: no allocation, no copy.
juce::AudioBuffer<float> view (juce::AudioBuffer<float>& buffer, int channels, int samples) noexcept
{
    return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), channels, samples);
}
} // namespace

// ---- the transport-jump detector the fade-in follows ---------------------------------------------------

bool PlayheadJumpDetector::update (bool isPlaying, bool hasTime, double timeInSamples, int numSamples,
                                   double tolerance) noexcept
{
    bool jumped = false;
    if (isPlaying && hasTime)
    {
        if (lastTime >= 0.0 && std::abs (timeInSamples - (lastTime + lastLength)) > tolerance)
            jumped = true;
        lastTime = timeInSamples;
    }
    else
    {
        lastTime = -1.0;
    }
    lastLength = numSamples;
    return jumped;
}

// ---- the block ----------------------------------------------------------------------------------------------

void PluginProcessor::fillSnapshot() noexcept
{
    // Every value reaching the audio thread is made safe here, once: a non-finite value becomes the
    // parameter's default and everything is held inside its range.
    const auto& limits = snapshotLimits();
    const auto& raw = stateManager->raw_parameter_values;
    for (size_t i = 0; i < (size_t) numParams; ++i)
    {
        float v = raw[i]->load();
        if (! std::isfinite (v))
            v = limits.defaults[i];
        parameterSnapshot[i] = std::clamp (v, limits.lowest[i], limits.highest[i]);
    }
}

void PluginProcessor::updateMidiLatches (const juce::MidiBuffer& midi) noexcept
{
    const bool liveMode = stateManager->get_raw_value (GLOBAL_PERFORMANCE_MODE) > 0.5f;
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 3)
            continue;
        const auto* data = metadata.data;
        const int status = data[0] & 0xF0;
        const int note = data[1];
        const int velocity = data[2];
        const int latch = latchForNote (note);
        if (latch < 0)
            continue;
        if (status == 0x90 && velocity != 0)
        {
            if (liveMode)
                midiLaneTriggers[(size_t) latch].store (1, std::memory_order_relaxed);
        }
        else if (status == 0x80 || (status == 0x90 && velocity == 0))
        {
            midiLaneTriggers[(size_t) latch].store (0, std::memory_order_relaxed);
        }
    }
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    if (transientDetector == nullptr)
    {
        buffer.clear();
        return;
    }

    const int numSamples = buffer.getNumSamples();
    const int n = std::min (getMainBusNumOutputChannels(), buffer.getNumChannels());
    float* const* channels = buffer.getArrayOfWritePointers();

    if (getBusCount (false) >= 2)
        for (int ch = getChannelCountOfBus (true, 0); ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, numSamples);

    // Masks are truncated to their reserved capacity, never grown here.
    const int maskLen = std::min (numSamples, (int) transientMaskA.capacity());
    for (auto* mask : { &transientMaskA, &transientMaskB, &transientMaskAny })
        if ((int) mask->size() != maskLen)
            mask->resize ((size_t) maskLen);

    fillSnapshot();

    double bpm = 120.0, timeInSamples = 0.0;
    bool isPlaying = false, hasTime = false;
    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            isPlaying = position->getIsPlaying();
            if (const auto tempo = position->getBpm())
                bpm = *tempo;
            if (const auto time = position->getTimeInSamples())
            {
                timeInSamples = (double) *time;
                hasTime = true;
            }
        }
    }
    bpm = vortane::fx::safeTempoBpm (bpm);

    const double tolerance = std::max (2.0 * numSamples, 0.05 * getSampleRate());
    if (playheadJumpDetector.update (isPlaying, hasTime, timeInSamples, numSamples, tolerance))
        inputFadeRemaining = 64;

    if (inputFadeRemaining > 0)
    {
        const int r = inputFadeRemaining;
        const int count = std::min (numSamples, r);
        for (int c = 0; c < n; ++c)
            for (int j = 0; j < count; ++j)
                channels[c][j] *= (float) (j + 64 - r) / 64.0f;
        inputFadeRemaining -= count;
    }

    updateMidiLatches (midi);

    if (snapOutputGain.exchange (0) != 0)
        outputGainSmoother->setValue (gainFromDb (parameterSnapshot[GLOBAL_OUTPUT_GAIN]));

    if (parameterSnapshot[GLOBAL_BYPASS] > 0.5f)
    {
        runBypassPath (buffer, n, numSamples);
        updateOutputMeters (buffer, n, numSamples);
        // The routing, which reports the ducking, does not run while bypassed; outside sidechain
        // mode the report must still read exactly 1, not the gain of the last sidechain block.
        if (std::lround (parameterSnapshot[GLOBAL_SC_MASTER]) <= 0)
            sidechainGain.store (1.0f, std::memory_order_relaxed);
        return;
    }

    // Input gain; one bad sample becomes silence here instead of poisoning every filter after it.
    const float inputGain = gainFromDb (parameterSnapshot[GLOBAL_INPUT_GAIN]);
    for (int c = 0; c < n; ++c)
        for (int j = 0; j < numSamples; ++j)
        {
            const float x = channels[c][j] * inputGain;
            channels[c][j] = std::isfinite (x) ? x : 0.0f;
        }

    if (dryBuffer.getNumChannels() < n || dryBuffer.getNumSamples() < numSamples
        || laneBuffers[0].getNumChannels() < n || laneBuffers[0].getNumSamples() < numSamples
        || gateBuffer.getNumChannels() < 3 || gateBuffer.getNumSamples() < numSamples)
    {
        buffer.clear();
        return;
    }

    for (int c = 0; c < n; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);

    transientDetector->process (channels, n, numSamples, transientMaskA, transientMaskB, parameterSnapshot.data());
    const int marked = std::min (maskLen, (int) transientMaskA.size());
    for (int i = 0; i < marked; ++i)
        transientMaskAny[(size_t) i] = (std::uint8_t) ((transientMaskA[(size_t) i] != 0 || transientMaskB[(size_t) i] != 0) ? 1 : 0);

    latencyLine.process (channels, n, numSamples, transientDetector->getLatencySamples(), dryBuffer);

    // Visualizer feed: the channel mean of the delayed signal with its marks.
    {
        const float scale = 1.0f / (float) std::max (n, 1);
        for (int j = 0; j < numSamples; ++j)
        {
            float sum = 0.0f;
            for (int c = 0; c < n; ++c)
                sum += channels[c][j];
            scratchAverage[(size_t) j] = sum * scale;
            scratchMaskA[(size_t) j] = j < marked ? transientMaskA[(size_t) j] : 0;
            scratchMaskB[(size_t) j] = j < marked ? transientMaskB[(size_t) j] : 0;
        }
        visualizerFeed.push (scratchAverage.data(), scratchMaskA.data(), scratchMaskB.data(), numSamples);
        sampleHistory.write (scratchAverage.data(), scratchMaskA.data(), scratchMaskB.data(), numSamples);
    }

    // Lane output EQ: every lane starts as the delayed input; the three lanes' EQs run side by side.
    const int eqChannels = std::min (n, 2);
    {
        vortane::dsp::LaneOutputEq* eqs[3];
        float* laneChannels[3][2] {};
        float* const* laneChannelLists[3];
        for (int lane = 0; lane < 3; ++lane)
        {
            auto& eq = laneOutputEqs[(size_t) lane];
            eq.updateFromSnapshot (parameterSnapshot.data(), lane + 1);
            eqs[lane] = &eq;
            for (int c = 0; c < eqChannels; ++c)
            {
                laneBuffers[(size_t) lane].copyFrom (c, 0, buffer, c, 0, numSamples);
                laneChannels[lane][c] = laneBuffers[(size_t) lane].getWritePointer (c);
            }
            laneChannelLists[lane] = laneChannels[lane];
        }
        vortane::dsp::LaneOutputEq::processChannels (eqs, 3, laneChannelLists, eqChannels, numSamples);
    }

    runLaneGates (n, numSamples, marked);
    updateLaneFades (numSamples);
    for (int lane = 0; lane < 3; ++lane)
    {
        auto laneView = view (laneBuffers[(size_t) lane], n, numSamples);
        laneGainStages[(size_t) lane]->process (laneView, laneFades[(size_t) lane], parameterSnapshot.data());
    }

    // Performance mode: a held key opens its send for the whole block.
    if (parameterSnapshot[GLOBAL_PERFORMANCE_MODE] > 0.5f)
        for (int latch = 0; latch < 9; ++latch)
            if (midiLaneTriggers[(size_t) latch].load (std::memory_order_relaxed) != 0)
                parameterSnapshot[(size_t) laneSend (latch / 3, latch % 3)] = 1.0f;

    const bool fxOutputWritten = routeLanes (buffer, n, numSamples, bpm, marked);

    if (getBusCount (false) >= 2)
        copyToLaneBuses (buffer, numSamples, fxOutputWritten);

    runDetectionMonitor (buffer, n, numSamples);

    outputGainSmoother->process (channels, numSamples, n, gainFromDb (parameterSnapshot[GLOBAL_OUTPUT_GAIN]));

    const float mix = parameterSnapshot[GLOBAL_MIX] * 0.01f;
    if (mix < 1.0f)
        for (int c = 0; c < n; ++c)
        {
            const float* dry = dryBuffer.getReadPointer (c);
            for (int j = 0; j < numSamples; ++j)
                channels[c][j] = mix * channels[c][j] + (1.0f - mix) * dry[j];
        }

    updateOutputMeters (buffer, n, numSamples);
    midi.clear();
}

void PluginProcessor::runBypassPath (juce::AudioBuffer<float>& buffer, int n, int numSamples) noexcept
{
    const int latency = transientDetector->getLatencySamples();
    if (dryBuffer.getNumChannels() < n || dryBuffer.getNumSamples() < numSamples)
    {
        // Only a block longer than twice the announced maximum reaches this: stay silent rather
        // than allocate on the audio thread.
        buffer.clear();
        return;
    }
    delayForBypass (buffer, n, numSamples, latency, gainFromDb (parameterSnapshot[GLOBAL_INPUT_GAIN]));
}

void PluginProcessor::delayForBypass (juce::AudioBuffer<float>& buffer, int n, int numSamples, int latency,
                                      float inputGain) noexcept
{
    for (int c = 0; c < n; ++c)
    {
        // A non-finite input sample becomes silence here too: written into the lookahead ring it
        // would come out of the processed path after bypass ends and reach the lanes and effects.
        float* in = buffer.getWritePointer (c);
        float* dry = dryBuffer.getWritePointer (c);
        for (int j = 0; j < numSamples; ++j)
        {
            in[j] = vortane::dsp::finiteOrZero (in[j]);
            dry[j] = vortane::dsp::finiteOrZero (in[j] * inputGain);
        }
    }
    // The output is the input delayed by the latency; the dry ring keeps receiving the gained
    // input, so leaving bypass continues the dry line without a gap.
    latencyLine.process (buffer.getArrayOfWritePointers(), n, numSamples, latency, dryBuffer);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    // Before the first processed block the line has no latency of its own yet; a host that
    // bypasses from the start still compensates the latency it was told at preparation.
    int latency = latencyLine.getCurrentLatency();
    if (latency < 0 && transientDetector != nullptr)
        latency = transientDetector->getLatencySamples();
    auto clearExtraOutputs = [&]
    {
        for (int ch = getMainBusNumInputChannels(); ch < getTotalNumOutputChannels() && ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, numSamples);
    };
    if (latency <= 0 || stateManager == nullptr)
    {
        clearExtraOutputs();
        return;
    }
    // Delay only the main channels: the others are cleared anyway, and the rings never have to grow.
    const int n = std::min (getMainBusNumOutputChannels(), buffer.getNumChannels());
    if (dryBuffer.getNumChannels() < n || dryBuffer.getNumSamples() < numSamples)
    {
        buffer.clear();
        return;
    }
    delayForBypass (buffer, n, numSamples, latency, gainFromDb (stateManager->get_raw_value (GLOBAL_INPUT_GAIN)));
    clearExtraOutputs();
}
