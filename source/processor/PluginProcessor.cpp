// The processor's life outside the audio callback: construction, preparation for a rate and block
// size (and the latency it reports), the state chunk the host stores, and the program name. The
// block's steps are in PluginProcessorBlock.cpp, the lanes' gates, routing and monitor in
// PluginProcessorLanes.cpp.
#include "PluginProcessor.h"
#include "ProcessWideResources.h"
#include "parameters/ParameterIndices.h"

#include <algorithm>
#if JUCE_LINUX || JUCE_BSD
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif
#include <cmath>

using namespace ParamIndex;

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
