#include "PluginProcessor.h"
#include "ProcessWideResources.h"
#include "parameters/ParameterIndices.h"
#include "dsp_common/DspHelpers.h"

#include <algorithm>
#if JUCE_LINUX || JUCE_BSD
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif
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

vortane::fx::FxInput inputPair (juce::AudioBuffer<float>& b, int n) noexcept
{
    return { b.getReadPointer (0), b.getReadPointer (n >= 2 ? 1 : 0) };
}

vortane::fx::FxOutput outputPair (juce::AudioBuffer<float>& b, int n) noexcept
{
    return { b.getWritePointer (0), b.getWritePointer (n >= 2 ? 1 : 0) };
}
} // namespace

// ---- small per-sample pieces ------------------------------------------------------------------------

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

float LaneGate::step (bool triggered, float attackCoef, float releaseCoef, int holdSamples) noexcept
{
    auto attackStep = [&]
    {
        envelope = attackCoef * envelope + (1.0f - attackCoef);
        if (envelope > 0.99f)
        {
            envelope = 1.0f;
            state = LaneGateState::Hold;
            holdCounter = holdSamples;
        }
    };
    auto releaseStep = [&]
    {
        envelope = releaseCoef * envelope;
        if (! (envelope >= 0.001f))
        {
            state = LaneGateState::Idle;
            envelope = 0.0f;
        }
    };

    if (triggered)
    {
        switch (state)
        {
            case LaneGateState::Idle:
            case LaneGateState::Release:
                state = LaneGateState::Attack;
                attackStep();
                break;
            case LaneGateState::Attack: attackStep(); break;
            case LaneGateState::Hold: holdCounter = holdSamples; break;
        }
    }
    else
    {
        switch (state)
        {
            case LaneGateState::Attack:
            case LaneGateState::Hold:
                if (holdCounter > 0)
                {
                    state = LaneGateState::Hold;
                    --holdCounter;
                }
                else
                {
                    state = LaneGateState::Release;
                    releaseStep();
                }
                break;
            case LaneGateState::Release: releaseStep(); break;
            case LaneGateState::Idle: break;
        }
    }
    if (! std::isfinite (envelope))
    {
        state = LaneGateState::Idle;
        envelope = 0.0f;
    }
    return envelope;
}

// ---- lifecycle ----------------------------------------------------------------------------------------

PluginProcessor::PluginProcessor (BuildVariant variant)
    : PluginProcessorBase (variant)
{
    for (auto& latch : midiLaneTriggers)
        latch.store (0);
    monitorParamCache.fill (-1.0f);
    monitorSlopeCache.fill (-1.0f);

    ProcessWideResources::registerProcessor();

    // Last, so that the manager meets a fully built processor.
    stateManager = std::make_unique<StateManager> (this);

    // A lookahead change reaches the host from the message thread. The audio thread signals it with
    // a write to an eventfd (no lock, no allocation) that the message thread's event loop waits on;
    // an idle instance then costs no wake-ups at all. Without one, a timer polls.
#if JUCE_LINUX || JUCE_BSD
    latencyWakeFd = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (latencyWakeFd >= 0)
    {
        juce::LinuxEventLoop::registerFdCallback (latencyWakeFd,
                                                  [this] (int fd)
                                                  {
                                                      std::uint64_t wakes = 0;
                                                      juce::ignoreUnused (::read (fd, &wakes, sizeof (wakes)));
                                                      reportPendingLatency();
                                                  });
        latencyLine.setPendingChangeSignal (&PluginProcessor::wakeToReportLatency, this);
    }
#endif
    if (latencyWakeFd < 0)
        startTimer (30);
}

void PluginProcessor::wakeToReportLatency (void* processor)
{
#if JUCE_LINUX || JUCE_BSD
    const std::uint64_t one = 1;
    juce::ignoreUnused (::write (static_cast<PluginProcessor*> (processor)->latencyWakeFd, &one, sizeof (one)));
#else
    juce::ignoreUnused (processor);
#endif
}

PluginProcessor::~PluginProcessor()
{
    isBeingDestroyed.store (true);
    stopTimer();
#if JUCE_LINUX || JUCE_BSD
    if (latencyWakeFd >= 0)
    {
        latencyLine.setPendingChangeSignal (nullptr, nullptr);
        juce::LinuxEventLoop::unregisterFdCallback (latencyWakeFd);
        ::close (latencyWakeFd);
    }
#endif

    if (ProcessWideResources::unregisterProcessor() == 0)
        ProcessWideResources::releaseAll();

    // The members go in reverse declaration order: the audio objects, buffers and feed first, then
    // the StateManager, then the sample history.
}

int PluginProcessor::latencyForLookahead (float lookaheadMs, double sampleRate) noexcept
{
    if (! std::isfinite (lookaheadMs))
        lookaheadMs = ParameterDefinitions::PARAM_DEFAULTS[(size_t) TD_LOOKAHEAD];
    const float clamped = std::clamp (lookaheadMs, 0.0f, 20.0f);
    return (int) std::lround ((double) clamped * 0.001 * sampleRate);
}

void PluginProcessor::prepareToPlay (double sampleRate, int maxBlock)
{
    maxBlock = std::max (maxBlock, 1);
    const bool firstTime = lastSampleRate == 0.0;
    const bool sameRate = sampleRate == lastSampleRate;
    const bool blockGrew = maxBlock > lastBlockSize;
    const int numChannels = std::max (1, getMainBusNumOutputChannels());
    const bool channelsChanged = numChannels != (fxEngine != nullptr ? fxEngine->getNumChannels() : numChannels);
    lastSampleRate = sampleRate;
    lastBlockSize = maxBlock;
    currentSampleRate.store (sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 0.0);
    const int capacity = 2 * maxBlock;

    for (auto* mask : { &transientMaskA, &transientMaskB, &transientMaskAny })
    {
        if ((int) mask->capacity() < capacity)
            mask->reserve ((size_t) capacity);
        mask->resize ((size_t) maxBlock);
    }

    laneFadeStep = (float) (40.0 / sampleRate);
    gateAttackCoef = (float) std::exp (-2.2 / std::max (1.0, gateAttackMs * 0.001 * sampleRate));
    gateReleaseCoef = (float) std::exp (-2.2 / std::max (1.0, gateReleaseMs * 0.001 * sampleRate));
    gateHoldSamples = (std::int32_t) (gateHoldMs * 0.001 * sampleRate);

    if (! sameRate || firstTime)
    {
        for (auto& eq : laneOutputEqs)
            eq.setSampleRate (sampleRate);
        // The monitor's coefficients belong to the old rate; unchanged parameters would otherwise
        // keep them, moving every cutoff by the ratio of the rates.
        monitorParamCache.fill (-1.0f);
        monitorSlopeCache.fill (-1.0f);
    }

    sampleHistory.resize (std::max (4096, (int) (4.0 * sampleRate)));

    // Every block the processor accepts (up to twice the announced maximum) fits these.
    const int scratch = std::max (capacity, 8192);
    if ((int) scratchAverage.size() < scratch)
    {
        scratchAverage.assign ((size_t) scratch, 0.0f);
        sidechainKey.assign ((size_t) scratch, 0.0f);
        scratchMaskA.assign ((size_t) scratch, 0);
        scratchMaskB.assign ((size_t) scratch, 0);
    }

    auto ensure = [] (juce::AudioBuffer<float>& b, int channels, int samples)
    {
        if (b.getNumChannels() >= channels && b.getNumSamples() >= samples)
            return;
        b.setSize (channels, samples, false, true, false);
        b.clear();
    };
    ensure (dryBuffer, numChannels, capacity);
    for (auto& b : laneBuffers)
        ensure (b, numChannels, capacity);
    ensure (masterLaneOutput, numChannels, capacity);
    for (auto& b : masterSlotInputs)
        ensure (b, numChannels, capacity);
    ensure (othersWetOutput, numChannels, capacity);
    for (auto& b : othersSlotInputs)
        ensure (b, numChannels, capacity);
    ensure (othersDrySum, numChannels, capacity);
    for (auto& b : slotInputs)
        ensure (b, numChannels, capacity);
    ensure (fxOutput, numChannels, capacity);
    ensure (gateBuffer, 3, capacity);

    // The pad covers every block the processor accepts (up to twice the announced maximum): a
    // longer block would otherwise regrow the rings on the audio thread, allocating and clearing
    // them, which shifts the delayed signal mid-stream.
    latencyLine.ensureLookaheadBuffers (numChannels, (int) std::ceil (0.1 * sampleRate), std::max (capacity, 1024));

    // Hosts may ask for the latency right after activation: report it now, not on the next tick.
    // The pending value goes first, so a timer tick in between finds the new value, not the old.
    const int preparedLatency = latencyForLookahead (stateManager->get_raw_value (TD_LOOKAHEAD), sampleRate);
    latencyLine.setPendingLatency (preparedLatency);
    setLatencySamples (preparedLatency);

    if (! firstTime && ! channelsChanged)
    {
        if (sameRate)
        {
            if (blockGrew)
            {
                fxEngine = std::make_unique<vortane::fx::FxEngine> ((float) sampleRate, maxBlock, numChannels);
                sidechainFxEngine = std::make_unique<vortane::fx::FxEngine> ((float) sampleRate, maxBlock, numChannels);
            }
            return;
        }
        latencyLine.clear();
    }
    else if (! firstTime)
    {
        // A new channel count at the same rate still rebuilds everything: the DSP objects are
        // built for the channel count they serve.
        latencyLine.clear();
    }

    transientDetector = std::make_unique<vortane::dsp::TransientDetector> (sampleRate, -6.0f, -15.0f, 10.0f);
    // The detector is built with the default lookahead; give it the current one at once, so a
    // session that starts bypassed delays by the latency the host was told, not by 10 ms.
    transientDetector->setLookahead (std::clamp (vortane::dsp::finiteOrZero (stateManager->get_raw_value (TD_LOOKAHEAD)), 0.0f, 20.0f));
    outputGainSmoother = std::make_unique<vortane::dsp::GainSmoother>();
    outputGainSmoother->init (sampleRate);
    for (int lane = 0; lane < 3; ++lane)
        laneGainStages[(size_t) lane] = std::make_unique<vortane::dsp::LaneGainStage> (sampleRate, numChannels, lane + 1);
    for (auto& compressor : sidechainCompressors)
    {
        compressor = std::make_unique<vortane::dsp::SidechainCompressor> (sampleRate);
        compressor->setRatio (4.0f);
    }
    fxEngine = std::make_unique<vortane::fx::FxEngine> ((float) sampleRate, maxBlock, numChannels);
    sidechainFxEngine = std::make_unique<vortane::fx::FxEngine> ((float) sampleRate, maxBlock, numChannels);
    snapOutputGain.store (1);
}

void PluginProcessor::reset()
{
    snapOutputGain.store (1);
    laneFades.fill (1.0f);
    latencyLine.clear();
    for (auto& eq : laneOutputEqs)
        eq.reset();
    for (auto& set : monitorFilters)
        for (auto& pair : set)
        {
            pair.lowCut.reset();
            pair.highCut.reset();
        }
    for (auto& compressor : sidechainCompressors)
        if (compressor != nullptr)
            compressor->resetEnvelope();
    if (fxEngine != nullptr)
        fxEngine->reset();
    if (sidechainFxEngine != nullptr)
        sidechainFxEngine->reset();
}

void PluginProcessor::timerCallback()
{
    reportPendingLatency();
}

void PluginProcessor::reportPendingLatency()
{
    // Only the atomic is read here: the line's current latency belongs to the audio thread.
    // Before any block the pending value is what prepareToPlay reported, so nothing moves.
    const auto pending = latencyLine.getPendingLatency();
    if (pending != getLatencySamples())
        setLatencySamples (pending);
}

// ---- the block ------------------------------------------------------------------------------------------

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
    const bool liveMode = stateManager->get_raw_value (GLOBAL_PERFORMANCE_MODE) >= 0.5f;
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

bool PluginProcessor::sends (int lane, int slot) const noexcept
{
    return parameterSnapshot[(size_t) laneSend (lane, slot)] > 0.5f;
}

bool PluginProcessor::laneHasSends (int lane) const noexcept
{
    return sends (lane, 0) || sends (lane, 1) || sends (lane, 2);
}

bool PluginProcessor::laneAudible (int lane) const noexcept
{
    const bool anySolo = parameterSnapshot[(size_t) ParamIndex::lane (0, Lane::SOLO)] > 0.5f
                         || parameterSnapshot[(size_t) ParamIndex::lane (1, Lane::SOLO)] > 0.5f
                         || parameterSnapshot[(size_t) ParamIndex::lane (2, Lane::SOLO)] > 0.5f;
    return parameterSnapshot[(size_t) ParamIndex::lane (lane, Lane::MUTE)] > 0.5f
           && (! anySolo || parameterSnapshot[(size_t) ParamIndex::lane (lane, Lane::SOLO)] > 0.5f);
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

    // Lane output EQ: every lane starts as the delayed input.
    const int eqChannels = std::min (n, 2);
    for (int lane = 0; lane < 3; ++lane)
    {
        auto& eq = laneOutputEqs[(size_t) lane];
        eq.updateFromSnapshot (parameterSnapshot.data(), lane + 1);
        for (int c = 0; c < eqChannels; ++c)
        {
            laneBuffers[(size_t) lane].copyFrom (c, 0, buffer, c, 0, numSamples);
            eq.process (c, laneBuffers[(size_t) lane].getWritePointer (c), numSamples);
        }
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
    const int latency = latencyLine.getCurrentLatency();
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

void PluginProcessor::runLaneGates (int n, int numSamples, int maskLen) noexcept
{
    float* gains[3] = { gateBuffer.getWritePointer (0), gateBuffer.getWritePointer (1), gateBuffer.getWritePointer (2) };

    // The usual block has one trigger throughout (a steady signal, or a long hit) with that lane
    // already fully open and the other two closed. Then every step leaves the gates as they are and
    // the normalised gains are exactly 1 for that lane and 0 for the others (the sum is 1 and
    // 1 / 1 = 1); the only state the steps write is the open lane's hold counter, which its trigger
    // reloads. Samples at or beyond maskLen carry no marks, so they trigger lane 3.
    const int marked = std::max (0, std::min (numSamples, maskLen));
    int hardCount = 0, softCount = 0;
    for (int j = 0; j < marked; ++j)
    {
        hardCount += transientMaskA[(size_t) j] != 0 ? 1 : 0;
        softCount += transientMaskB[(size_t) j] != 0 ? 1 : 0;
    }
    int steadyLane = -1;
    if (hardCount == numSamples && softCount == 0)
        steadyLane = 0;
    else if (softCount == numSamples && hardCount == 0)
        steadyLane = 1;
    else if (hardCount == 0 && softCount == 0)
        steadyLane = 2;

    bool settled = steadyLane >= 0 && numSamples > 0;
    for (int lane = 0; lane < 3 && settled; ++lane)
    {
        const auto& gate = laneGates[(size_t) lane];
        settled = lane == steadyLane ? (gate.state == LaneGateState::Hold && gate.envelope == 1.0f)
                                     : (gate.state == LaneGateState::Idle && gate.envelope == 0.0f);
    }

    if (settled)
    {
        for (int lane = 0; lane < 3; ++lane)
            std::fill (gains[lane], gains[lane] + numSamples, lane == steadyLane ? 1.0f : 0.0f);
        laneGates[(size_t) steadyLane].holdCounter = gateHoldSamples;
    }
    else
    {
        // The gates live in locals for the block: the stores into the gain channels could otherwise
        // alias them and force a reload of every envelope at each sample.
        auto gates = laneGates;
        for (int j = 0; j < numSamples; ++j)
        {
            const bool hard = j < maskLen && transientMaskA[(size_t) j] != 0;
            const bool soft = j < maskLen && transientMaskB[(size_t) j] != 0;
            const float e1 = gates[0].step (hard, gateAttackCoef, gateReleaseCoef, gateHoldSamples);
            const float e2 = gates[1].step (soft, gateAttackCoef, gateReleaseCoef, gateHoldSamples);
            const float e3 = gates[2].step (! hard && ! soft, gateAttackCoef, gateReleaseCoef, gateHoldSamples);
            const float sum = e1 + e2 + e3;
            if (sum > 0.0001f)
            {
                const float inverse = 1.0f / sum;
                gains[0][j] = e1 * inverse;
                gains[1][j] = e2 * inverse;
                gains[2][j] = e3 * inverse;
            }
            else
            {
                gains[0][j] = e1;
                gains[1][j] = e2;
                gains[2][j] = e3;
            }
        }
        laneGates = gates;
    }
    for (int lane = 0; lane < 3; ++lane)
        for (int c = 0; c < n; ++c)
            juce::FloatVectorOperations::multiply (laneBuffers[(size_t) lane].getWritePointer (c), gains[lane], numSamples);
}

void PluginProcessor::updateLaneFades (int numSamples) noexcept
{
    for (int lane = 0; lane < 3; ++lane)
    {
        float& fade = laneFades[(size_t) lane];
        const bool audible = laneAudible (lane);
        for (int j = 0; j < numSamples; ++j)
        {
            if (audible)
            {
                if (fade >= 1.0f)
                    break;
                fade = std::min (1.0f, fade + laneFadeStep);
            }
            else
            {
                if (fade <= 0.0f)
                    break;
                fade = std::max (0.0f, fade - laneFadeStep);
            }
        }
    }
}

bool PluginProcessor::routeLanes (juce::AudioBuffer<float>& buffer, int n, int numSamples, double bpm, int maskLen) noexcept
{
    using vortane::fx::liveFeedingLaneBits;
    const int masterLane = (int) std::lround (parameterSnapshot[GLOBAL_SC_MASTER]);
    const bool anySends = laneHasSends (0) || laneHasSends (1) || laneHasSends (2);
    const std::uint8_t* mask = transientMaskAny.data();

    auto clearView = [&] (juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < n; ++c)
            b.clear (c, 0, numSamples);
    };

    if (masterLane <= 0 || fxEngine == nullptr || sidechainFxEngine == nullptr)
    {
        sidechainGain.store (1.0f, std::memory_order_relaxed);
        if (! anySends || fxEngine == nullptr)
        {
            for (int c = 0; c < n; ++c)
            {
                buffer.copyFrom (c, 0, laneBuffers[0], c, 0, numSamples);
                buffer.addFrom (c, 0, laneBuffers[1], c, 0, numSamples);
                buffer.addFrom (c, 0, laneBuffers[2], c, 0, numSamples);
            }
            return false;
        }

        for (auto& s : slotInputs)
            clearView (s);
        clearView (fxOutput);
        for (int lane = 0; lane < 3; ++lane)
            for (int slot = 0; slot < 3; ++slot)
                if (sends (lane, slot))
                    for (int c = 0; c < n; ++c)
                        slotInputs[(size_t) slot].addFrom (c, 0, laneBuffers[(size_t) lane], c, 0, numSamples);

        const int bits = liveFeedingLaneBits (parameterSnapshot, laneFades);
        fxEngine->process (inputPair (slotInputs[0], n), inputPair (slotInputs[1], n), inputPair (slotInputs[2], n),
                           outputPair (fxOutput, n), numSamples, parameterSnapshot, bpm, mask, maskLen, bits);

        for (int c = 0; c < n; ++c)
        {
            buffer.copyFrom (c, 0, fxOutput, c, 0, numSamples);
            for (int lane = 0; lane < 3; ++lane)
                if (! laneHasSends (lane))
                    buffer.addFrom (c, 0, laneBuffers[(size_t) lane], c, 0, numSamples);
        }
        return true;
    }

    // Sidechain mode: the master lane runs through its own engine and keys the ducking of the others.
    const int m = std::clamp (masterLane, 1, 3) - 1;
    const int masterBit = 1 << m;
    const bool masterSends = laneHasSends (m);
    if (masterSends)
    {
        for (auto& s : masterSlotInputs)
            clearView (s);
        for (int slot = 0; slot < 3; ++slot)
            if (sends (m, slot))
                for (int c = 0; c < n; ++c)
                    masterSlotInputs[(size_t) slot].copyFrom (c, 0, laneBuffers[(size_t) m], c, 0, numSamples);
        const int bits = liveFeedingLaneBits (parameterSnapshot, laneFades, masterBit);
        sidechainFxEngine->process (inputPair (masterSlotInputs[0], n), inputPair (masterSlotInputs[1], n),
                                    inputPair (masterSlotInputs[2], n), outputPair (masterLaneOutput, n), numSamples,
                                    parameterSnapshot, bpm, mask, maskLen, bits);
    }
    else
    {
        for (int c = 0; c < n; ++c)
            masterLaneOutput.copyFrom (c, 0, laneBuffers[(size_t) m], c, 0, numSamples);
    }

    clearView (othersWetOutput);
    bool othersHaveSends = false, othersDry = false;
    for (int lane = 0; lane < 3; ++lane)
        if (lane != m)
        {
            othersHaveSends = othersHaveSends || laneHasSends (lane);
            othersDry = othersDry || ! laneHasSends (lane);
        }
    if (othersHaveSends)
    {
        for (auto& s : othersSlotInputs)
            clearView (s);
        for (int lane = 0; lane < 3; ++lane)
            if (lane != m)
                for (int slot = 0; slot < 3; ++slot)
                    if (sends (lane, slot))
                        for (int c = 0; c < n; ++c)
                            othersSlotInputs[(size_t) slot].addFrom (c, 0, laneBuffers[(size_t) lane], c, 0, numSamples);
        const int bits = liveFeedingLaneBits (parameterSnapshot, laneFades, vortane::fx::ALL_LANE_BITS & ~masterBit);
        fxEngine->process (inputPair (othersSlotInputs[0], n), inputPair (othersSlotInputs[1], n),
                           inputPair (othersSlotInputs[2], n), outputPair (othersWetOutput, n), numSamples,
                           parameterSnapshot, bpm, mask, maskLen, bits);
    }

    const float keyScale = 1.0f / (float) std::max (n, 1);
    for (int j = 0; j < numSamples; ++j)
    {
        float sum = 0.0f;
        for (int c = 0; c < n; ++c)
            sum += masterLaneOutput.getSample (c, j);
        sidechainKey[(size_t) j] = sum * keyScale;
    }

    auto configure = [&] (vortane::dsp::SidechainCompressor& compressor)
    {
        compressor.setRatio (parameterSnapshot[GLOBAL_SC_RATIO]);
        compressor.setAttack (parameterSnapshot[GLOBAL_SC_ATTACK]);
        compressor.setRelease (parameterSnapshot[GLOBAL_SC_RELEASE]);
    };

    configure (*sidechainCompressors[0]);
    float smallestGain = 1.0f;
    for (int j = 0; j < numSamples; ++j)
    {
        const float g = sidechainCompressors[0]->computeGain (sidechainKey[(size_t) j]);
        for (int c = 0; c < n; ++c)
            othersWetOutput.getWritePointer (c)[j] *= g;
        smallestGain = std::min (smallestGain, g);
    }
    sidechainGain.store (smallestGain, std::memory_order_relaxed);

    clearView (othersDrySum);
    if (othersDry)
    {
        for (int lane = 0; lane < 3; ++lane)
            if (lane != m && ! laneHasSends (lane))
                for (int c = 0; c < n; ++c)
                    othersDrySum.addFrom (c, 0, laneBuffers[(size_t) lane], c, 0, numSamples);
        configure (*sidechainCompressors[1]);
        for (int j = 0; j < numSamples; ++j)
        {
            const float g = sidechainCompressors[1]->computeGain (sidechainKey[(size_t) j]);
            for (int c = 0; c < n; ++c)
                othersDrySum.getWritePointer (c)[j] *= g;
        }
    }

    for (int c = 0; c < n; ++c)
    {
        buffer.copyFrom (c, 0, masterLaneOutput, c, 0, numSamples);
        if (othersHaveSends)
            buffer.addFrom (c, 0, othersWetOutput, c, 0, numSamples);
        if (othersDry)
            buffer.addFrom (c, 0, othersDrySum, c, 0, numSamples);
    }

    if (getBusCount (false) < 2)
        return false;
    for (int c = 0; c < n; ++c)
    {
        if (masterSends)
            fxOutput.copyFrom (c, 0, masterLaneOutput, c, 0, numSamples);
        else
            fxOutput.clear (c, 0, numSamples);
        if (othersHaveSends)
            fxOutput.addFrom (c, 0, othersWetOutput, c, 0, numSamples);
    }
    return true;
}

void PluginProcessor::copyToLaneBuses (juce::AudioBuffer<float>& buffer, int numSamples, bool fxOutputWritten) noexcept
{
    int firstChannel = getChannelCountOfBus (false, 0);
    for (int bus = 1; bus <= 4 && bus < getBusCount (false); ++bus)
    {
        const int count = getChannelCountOfBus (false, bus);
        if (count > 0)
        {
            juce::AudioBuffer<float>* source = bus <= 3 ? &laneBuffers[(size_t) (bus - 1)] : (fxOutputWritten ? &fxOutput : nullptr);
            for (int i = 0; i < count && firstChannel + i < buffer.getNumChannels(); ++i)
            {
                if (source != nullptr && i < source->getNumChannels())
                    buffer.copyFrom (firstChannel + i, 0, *source, i, 0, numSamples);
                else
                    buffer.clear (firstChannel + i, 0, numSamples);
            }
        }
        firstChannel += count;
    }
}

void PluginProcessor::runDetectionMonitor (juce::AudioBuffer<float>& buffer, int n, int numSamples) noexcept
{
    const bool solo[2] = { parameterSnapshot[(size_t) tdFilter (0, TdFilter::MONITOR)] > 0.5f,
                           parameterSnapshot[(size_t) tdFilter (1, TdFilter::MONITOR)] > 0.5f };
    if (! solo[0] && ! solo[1])
        return;

    for (int set = 0; set < 2; ++set)
    {
        if (! solo[set])
            continue;
        const int base = tdFilter (set, 0);
        bool changed = false;
        for (int k = 0; k < 6; ++k)
            changed = changed || parameterSnapshot[(size_t) (base + k)] != monitorParamCache[(size_t) (set * 6 + k)];
        for (int k = 0; k < 2; ++k)
            changed = changed || parameterSnapshot[(size_t) (base + 6 + k)] != monitorSlopeCache[(size_t) (set * 2 + k)];
        if (! changed)
            continue;

        const float* p = parameterSnapshot.data() + base;
        for (auto& pair : monitorFilters[(size_t) set])
        {
            pair.lowCutOn = p[TdFilter::LOW_CUT_ON] > 0.5f;
            pair.highCutOn = p[TdFilter::HIGH_CUT_ON] > 0.5f;
            pair.lowCutSlope = (std::int32_t) std::clamp (p[TdFilter::LOW_CUT_SLOPE], 0.0f, 9.0f);
            pair.highCutSlope = (std::int32_t) std::clamp (p[TdFilter::HIGH_CUT_SLOPE], 0.0f, 9.0f);
            pair.lowCut.setSlope (pair.lowCutSlope);
            pair.highCut.setSlope (pair.highCutSlope);
            pair.lowCut.setup (p[TdFilter::LOW_CUT_FREQ], p[TdFilter::LOW_CUT_Q], getSampleRate());
            pair.highCut.setup (p[TdFilter::HIGH_CUT_FREQ], p[TdFilter::HIGH_CUT_Q], getSampleRate());
        }
        for (int k = 0; k < 6; ++k)
            monitorParamCache[(size_t) (set * 6 + k)] = p[k];
        for (int k = 0; k < 2; ++k)
            monitorSlopeCache[(size_t) (set * 2 + k)] = p[6 + k];
    }

    for (int c = 0; c < std::min (n, 2); ++c)
    {
        CutFilterPair* pair = nullptr;
        auto& a = monitorFilters[0][(size_t) c];
        auto& b = monitorFilters[1][(size_t) c];
        if (solo[0] && (a.lowCutOn || a.highCutOn))
            pair = &a;
        else if (solo[1] && (b.lowCutOn || b.highCutOn))
            pair = &b;
        if (pair == nullptr)
            continue;
        // Each filter's states depend only on its own input, so running the low cut over the block
        // and then the high cut gives the same samples as alternating them per sample.
        float* x = buffer.getWritePointer (c);
        if (pair->lowCutOn)
            pair->lowCut.processBlockHighPass (x, numSamples);
        if (pair->highCutOn)
            pair->highCut.processBlockLowPass (x, numSamples);
    }
}

void PluginProcessor::updateOutputMeters (const juce::AudioBuffer<float>& buffer, int n, int numSamples) noexcept
{
    if (n <= 0)
    {
        peakLevelLeft.store (0.0f, std::memory_order_relaxed);
        peakLevelRight.store (0.0f, std::memory_order_relaxed);
        return;
    }
    const float left = buffer.getMagnitude (0, 0, numSamples);
    const float right = n >= 2 ? buffer.getMagnitude (1, 0, numSamples) : left;
    peakLevelLeft.store (left, std::memory_order_relaxed);
    peakLevelRight.store (right, std::memory_order_relaxed);
}

// ---- identity and state ------------------------------------------------------------------------------------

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
    // A chunk that is short, truncated, has another magic or length 0, or does not parse to its end
    // loads nothing.
    stateManager->load_state_chunk (data, sizeInBytes);

    // Whether or not anything loaded, the next block starts the output gain at its target.
    snapOutputGain.store (1);
}
