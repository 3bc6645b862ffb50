#pragma once

// A PluginProcessor driven directly, as a host would, with signals long enough to measure.
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "support/BlockRunner.h"
#include "support/ParameterAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace processor_rig
{
using Signal = std::vector<float>;

// Sets a parameter in its own unit: host parameters the way a host automates them, the others the
// way the editor writes them (the PROPERTIES tree, mirrored into the raw value block).
inline void setParam (PluginProcessor& p, int index, float plain)
{
    auto& manager = *p.stateManager;
    const auto i = (size_t) index;
    testing_support::setPlainValue (p, index, plain);
    // Host parameters land on their range's steps.
    const float expected = ParameterDefinitions::PARAM_IS_HOST_PARAMETER[i]
                               ? ParameterDefinitions::PARAM_RANGES[i].snapToLegalValue (plain)
                               : plain;
    ASSERT_NEAR (manager.get_raw_value (index), expected, 1.0e-4f * std::max (1.0f, std::abs (expected)))
        << ParameterDefinitions::PARAM_IDS[i];
}

inline Signal sine (int length, double frequencyHz, double sampleRate, float amplitude, double phase = 0.0)
{
    Signal s ((size_t) length);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequencyHz * i / sampleRate + phase);
    return s;
}

inline Signal constant (int length, float value) { return Signal ((size_t) length, value); }

inline Signal noise (int length, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    Signal s ((size_t) length);
    for (auto& x : s)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return s;
}

// The processor's own fade-in of its first 64 input samples.
inline float startFade (int j) { return j < 64 ? (float) j / 64.0f : 1.0f; }

// What the plug-in outputs when it is transparent: the input, faded in at the start, L samples late.
inline Signal delayedWithStartFade (const Signal& in, int latency, float gain = 1.0f)
{
    Signal out (in.size(), 0.0f);
    for (size_t t = (size_t) latency; t < in.size(); ++t)
        out[t] = gain * in[t - (size_t) latency] * startFade ((int) (t - (size_t) latency));
    return out;
}

inline float maxAbsDifference (const Signal& a, const Signal& b, size_t from = 0, size_t to = (size_t) -1)
{
    to = std::min ({ to, a.size(), b.size() });
    float worst = 0.0f;
    for (size_t i = from; i < to; ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

inline double rms (const Signal& s, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) s[i] * s[i];
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

// Runs the message loop for a while: the processor reports latency changes from its timer.
inline void pumpMessages (int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// Runs the message loop until the processor reports the expected latency, or a second has passed.
inline int pumpUntilLatency (PluginProcessor& p, int expected)
{
    for (int i = 0; i < 50 && p.getLatencySamples() != expected; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return p.getLatencySamples();
}

// Output channels of a run: [channel][sample].
using Outputs = std::vector<Signal>;

// Called before each block with the block's index, start sample and MIDI buffer.
using testing_support::BeforeBlock;

struct Rig
{
    std::unique_ptr<PluginProcessor> processor;
    double sampleRate;
    int maxBlock;

    Rig (BuildVariant variant, double rate, int block, bool allBuses = false)
        : processor (std::make_unique<PluginProcessor> (variant)), sampleRate (rate), maxBlock (block)
    {
        if (allBuses)
            processor->enableAllBuses();
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
    }

    PluginProcessor& operator*() { return *processor; }
    PluginProcessor* operator->() { return processor.get(); }

    void set (int index, float plain) { setParam (*processor, index, plain); }

    // The host prepares the processor again, at a new rate or maximum block size.
    void reprepare (double rate, int block)
    {
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
        sampleRate = rate;
        maxBlock = block;
    }

    int latency() const
    {
        return PluginProcessor::latencyForLookahead (processor->stateManager->get_raw_value (ParamIndex::TD_LOOKAHEAD), sampleRate);
    }

    int bufferChannels() const
    {
        return std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
    }

    // Runs a stereo input through in blocks (a sequence of sizes, repeated) and returns every
    // buffer channel the processor wrote.
    Outputs run (const Signal& left, const Signal& right, std::vector<int> blockSizes, BeforeBlock before = {},
                 bool hostBypass = false)
    {
        return testing_support::runInBlocks (*processor, left, right, blockSizes, before,
                                             [hostBypass] (int) { return hostBypass; });
    }

    Outputs run (const Signal& mono, std::vector<int> blockSizes, BeforeBlock before = {}) { return run (mono, mono, blockSizes, before); }
};
} // namespace processor_rig
