// Block processing as a VST3 host sees it: latency, alignment, lane mute and solo, gains and mix,
// both bypass paths, the multi-output lane buses, bad input and unusual block sizes and rates.
#include "support/BlockRunner.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace testing_support;
using namespace ParamIndex;

namespace
{
using Signal = std::vector<float>;
using Outputs = std::vector<Signal>;

juce::AudioProcessorParameter* hostParameter (juce::AudioPluginInstance& instance, int index)
{
    const auto& name = ParameterDefinitions::PARAM_NAMES[(size_t) index];
    for (auto* p : instance.getParameters())
        if (p->getName (1024) == name)
            return p;
    ADD_FAILURE() << "no host parameter named " << name;
    return nullptr;
}

// Sets a host parameter in its own unit, as automation would; it reaches the plug-in with the next block.
void setHost (juce::AudioPluginInstance& instance, int index, float plain)
{
    if (auto* p = hostParameter (instance, index))
        p->setValueNotifyingHost (ParameterDefinitions::PARAM_RANGES[(size_t) index].convertTo0to1 (plain));
}

// The latency in samples of a lookahead in ms, as the plug-in rounds it.
int latencyFor (double lookaheadMs, double rate) { return (int) std::lround (lookaheadMs * rate / 1000.0); }

// Pumps the message loop until the host reports the expected latency, for at most a second.
int waitForLatency (juce::AudioPluginInstance& instance, int expected)
{
    for (int i = 0; i < 50 && instance.getLatencySamples() != expected; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return instance.getLatencySamples();
}

std::unique_ptr<juce::AudioPluginInstance> prepared (const juce::File& bundle, double rate, int block)
{
    auto instance = loadVst3 (bundle, rate, block);
    if (instance != nullptr)
        instance->prepareToPlay (rate, block);
    return instance;
}

Signal sineSignal (int length, double hz, double rate, float amplitude, double phase = 0.0)
{
    Signal s ((size_t) length);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate + phase);
    return s;
}

// Steady tone with a noise burst every 200 ms, so every lane carries something.
Signal busySignal (int length, double rate, juce::int64 seed, double phase = 0.0)
{
    auto s = sineSignal (length, 220.0, rate, 0.2f, phase);
    juce::Random random (seed);
    const int period = (int) (0.2 * rate), burst = (int) (0.01 * rate);
    for (int i = 0; i < length; ++i)
        if (i % period < burst)
            s[(size_t) i] += (random.nextFloat() - 0.5f) * (1.0f - (float) (i % period) / (float) burst);
    return s;
}

float startFade (int j) { return j < 64 ? (float) j / 64.0f : 1.0f; }

// The transparent output: the input, faded in over its first 64 samples, L samples late, times a
// gain chosen per input sample.
Signal delayed (const Signal& in, int latency, std::function<float (int)> gainAtInputSample = {})
{
    Signal out (in.size(), 0.0f);
    for (size_t t = (size_t) latency; t < in.size(); ++t)
    {
        const int s = (int) (t - (size_t) latency);
        out[t] = in[(size_t) s] * startFade (s) * (gainAtInputSample ? gainAtInputSample (s) : 1.0f);
    }
    return out;
}

float worstDifference (const Signal& a, const Signal& b, size_t from = 0)
{
    float worst = 0.0f;
    for (size_t i = from; i < std::min (a.size(), b.size()); ++i)
    {
        if (! std::isfinite (a[i]) || ! std::isfinite (b[i]))
            return std::numeric_limits<float>::infinity();
        worst = std::max (worst, std::abs (a[i] - b[i]));
    }
    return worst;
}

// Least-squares gain of `out` against `reference` over [from, to).
double gainAgainst (const Signal& out, const Signal& reference, size_t from, size_t to)
{
    double num = 0.0, den = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        num += (double) out[i] * reference[i];
        den += (double) reference[i] * reference[i];
    }
    return den > 0.0 ? num / den : 0.0;
}

using testing_support::BeforeBlock;
using testing_support::BypassBlock;

// Runs a stereo input through the hosted plug-in in blocks (sizes repeat) and returns every channel.
Outputs runHosted (juce::AudioPluginInstance& instance, const Signal& left, const Signal& right,
                   std::vector<int> blockSizes, BeforeBlock before = {}, BypassBlock hostBypass = {})
{
    return testing_support::runInBlocks (instance, left, right, blockSizes, before, hostBypass);
}

Outputs runHosted (juce::AudioPluginInstance& instance, const Signal& mono, std::vector<int> blockSizes, BeforeBlock before = {})
{
    return runHosted (instance, mono, mono, blockSizes, before);
}

Signal sumOf (const Signal& a, const Signal& b, float sign = 1.0f)
{
    Signal s (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        s[i] = a[i] + sign * b[i];
    return s;
}
} // namespace

// ---- latency ---------------------------------------------------------------------------------------------

class HostLatency : public ::testing::TestWithParam<double>
{
};

// Oracle: at the default lookahead of 10 ms the host is told lround(0.01 x rate) samples (441, 480,
// 960 at 44.1, 48, 96 kHz) once the plug-in's restart request has reached it through the message
// loop, and an impulse comes out exactly that many samples late. (The lookahead itself is not a
// host parameter; its other values are covered on the processor directly.)
TEST_P (HostLatency, HostIsToldTheLookaheadAndTheAudioMatchesIt)
{
    const double rate = GetParam();
    const int expected = latencyFor (10.0, rate);
    auto instance = prepared (effectBundle(), rate, 512);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (waitForLatency (*instance, expected), expected) << "after prepare";

    const int length = (int) (0.5 * rate), at = (int) (0.2 * rate);
    Signal in ((size_t) length, 0.0f);
    in[(size_t) at] = 0.5f;
    const auto out = runHosted (*instance, in, { 512 });
    const auto peak = std::max_element (out[0].begin(), out[0].end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_EQ ((int) (peak - out[0].begin()), at + expected);
    EXPECT_NEAR (*peak, 0.5f, 1.0e-6f);
    EXPECT_EQ (waitForLatency (*instance, expected), expected) << "after processing";
}

INSTANTIATE_TEST_SUITE_P (Table, HostLatency, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });

// ---- transparency at defaults ---------------------------------------------------------------------------

class HostedTransparency : public ::testing::TestWithParam<bool>
{
};

// Oracle: at defaults out[t] = in[t - 480] at 48 kHz, with the first 64 input samples faded in
// linearly, within 1e-6 from the first sample on: the three lane gains always add up to 1 (lane 3
// gets gain 1 on the very first sample), so the lanes rebuild the input. Left and right differ.
TEST_P (HostedTransparency, OutputIsTheDelayedInputFromTheFirstSample)
{
    auto instance = prepared (GetParam() ? multiOutBundle() : effectBundle(), 48000.0, 512);
    ASSERT_NE (instance, nullptr);
    const int length = 96000;
    const auto left = busySignal (length, 48000.0, 1);
    const auto right = busySignal (length, 48000.0, 2, 1.0);
    const auto out = runHosted (*instance, left, right, { 512 });
    EXPECT_LT (worstDifference (out[0], delayed (left, 480)), 1.0e-6f);
    EXPECT_LT (worstDifference (out[1], delayed (right, 480)), 1.0e-6f);
    EXPECT_EQ (out[0][480], 0.0f) << "the first delayed sample is faded to 0";
    EXPECT_NEAR (out[0][480 + 32], left[32] * 0.5f, 1.0e-7f);
}

INSTANTIATE_TEST_SUITE_P (Products, HostedTransparency, ::testing::Values (false, true),
                          [] (const auto& info) { return std::string (info.param ? "MultiOut" : "Effect"); });

// ---- lanes: solo and mute ----------------------------------------------------------------------------------

// Oracle: the lanes split the signal, so the outputs of three runs, each with one lane soloed, add
// up to the delayed input within 1e-5 once the other lanes have faded out (25 ms, three blocks).
TEST (HostedLanes, ThreeSoloRunsSumToTheDelayedInput)
{
    const int length = 96000;
    const auto in = busySignal (length, 48000.0, 5);
    Signal sum ((size_t) length, 0.0f);
    std::vector<double> laneEnergy;
    for (int lane = 0; lane < 3; ++lane)
    {
        auto instance = prepared (effectBundle(), 48000.0, 512);
        ASSERT_NE (instance, nullptr);
        setHost (*instance, ParamIndex::lane (lane, Lane::SOLO), 1.0f);
        const auto out = runHosted (*instance, in, { 512 });
        sum = sumOf (sum, out[0]);
        double e = 0.0;
        for (size_t i = 4 * 512; i < (size_t) length; ++i)
            e += (double) out[0][i] * out[0][i];
        laneEnergy.push_back (e);
    }
    EXPECT_LT (worstDifference (sum, delayed (in, 480), 4 * 512), 1.0e-5f);
    // The bursts are hard transients (lane 1), the tone between them is lane 3.
    EXPECT_GT (laneEnergy[0], 1.0) << "lane 1 carried the bursts";
    EXPECT_GT (laneEnergy[2], 1.0) << "lane 3 carried the tone";
}

// Oracle: muting lane 3 (LANE_3_MUTE = 0), which carries the whole steady tone, fades it by
// 512 x 40 / 48000 per 512-sample block at 48 kHz: 0.573333, 0.146667, then 0, then stays 0;
// unmuting brings it back by the same steps.
TEST (HostedLanes, MuteFadesPerBlock)
{
    auto instance = prepared (effectBundle(), 48000.0, 512);
    ASSERT_NE (instance, nullptr);
    const int blocks = 120, muteAt = 90, unmuteAt = 96;
    const auto in = sineSignal (blocks * 512, 440.0, 48000.0, 0.05f);
    const auto out = runHosted (*instance, in, { 512 },
                                [&] (int blockIndex, int, juce::MidiBuffer&)
                                {
                                    if (blockIndex == muteAt)
                                        setHost (*instance, ParamIndex::lane (2, Lane::MUTE), 0.0f);
                                    if (blockIndex == unmuteAt)
                                        setHost (*instance, ParamIndex::lane (2, Lane::MUTE), 1.0f);
                                });
    const auto reference = delayed (in, 480);
    auto blockGain = [&] (int b) { return gainAgainst (out[0], reference, (size_t) b * 512, (size_t) (b + 1) * 512); };
    EXPECT_NEAR (blockGain (muteAt - 1), 1.0, 1.0e-6) << "the steady tone is all in lane 3";
    const double expected[] = { 0.573333, 0.146667, 0.0, 0.0, 0.0, 0.0, 0.426667, 0.853333, 1.0, 1.0 };
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR (blockGain (muteAt + k), expected[k], 2.0e-5) << "block " << k << " after the mute";
}

// ---- input gain, output gain, mix ---------------------------------------------------------------------------

struct GainCase
{
    const char* label;
    float inputDb, outputDb, mixPercent;
    double factor; // gain(in) x (mix x gain(out) + (1 - mix))
};
void PrintTo (const GainCase& c, std::ostream* os) { *os << c.label; }

class HostedGains : public ::testing::TestWithParam<GainCase>
{
};

// Oracle: out[t] = factor x in[t - 480]; the dry share has input gain but no output gain.
TEST_P (HostedGains, ScaleTheDelayedInputExactly)
{
    const auto c = GetParam();
    auto instance = prepared (effectBundle(), 48000.0, 512);
    ASSERT_NE (instance, nullptr);
    setHost (*instance, GLOBAL_INPUT_GAIN, c.inputDb);
    setHost (*instance, GLOBAL_OUTPUT_GAIN, c.outputDb);
    setHost (*instance, GLOBAL_MIX, c.mixPercent);
    const auto in = busySignal (48000, 48000.0, 9);
    const auto out = runHosted (*instance, in, { 512 });
    auto gain = [] (double dB) { return std::pow (10.0, dB / 20.0); };
    const double m = c.mixPercent * 0.01;
    const double factor = gain (c.inputDb) * (m * gain (c.outputDb) + (1.0 - m));
    ASSERT_NEAR (factor, c.factor, 1.0e-6);
    const auto expected = delayed (in, 480, [&] (int) { return (float) factor; });
    EXPECT_LT (worstDifference (out[0], expected), 2.0e-6f);
    EXPECT_LT (worstDifference (out[1], expected), 2.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (
    Table, HostedGains,
    ::testing::Values (GainCase { "InputPlus6", 6.0f, 0.0f, 100.0f, 1.995262 },
                       GainCase { "InputMinus15", -15.0f, 0.0f, 100.0f, 0.177828 },
                       GainCase { "OutputMinus6", 0.0f, -6.0f, 100.0f, 0.501187 },
                       GainCase { "OutputPlus15", 0.0f, 15.0f, 100.0f, 5.623413 },
                       GainCase { "MixZeroIgnoresOutputGain", -3.0f, 6.0f, 0.0f, 0.707946 },
                       GainCase { "MixHalf", 0.0f, 6.0f, 50.0f, 1.497631 },          // 0.5 x 1.995262 + 0.5
                       GainCase { "MixQuarterBothGains", 3.0f, -9.0f, 25.0f, 1.184700 }), // 1.412538 x (0.25 x 0.354813 + 0.75)
    [] (const auto& info) { return std::string (info.param.label); });

// ---- bypass --------------------------------------------------------------------------------------------------

struct BypassCase
{
    const char* label;
    bool hostBypass; // else GLOBAL_BYPASS
    float inputDb;
};
void PrintTo (const BypassCase& c, std::ostream* os) { *os << c.label; }

class HostedBypass : public ::testing::TestWithParam<BypassCase>
{
};

// Blocks 20 to 39 bypassed. Oracle: out[t] = in[t - 480] x g, where g is the input gain for input
// samples that arrived in a processed block and 1 for those that arrived while bypassed (the
// bypass outputs the input without input gain); no shift and no gap at either switch.
TEST_P (HostedBypass, StaysTimeAlignedWithTheLatency)
{
    const auto c = GetParam();
    auto instance = prepared (effectBundle(), 48000.0, 512);
    ASSERT_NE (instance, nullptr);
    setHost (*instance, GLOBAL_INPUT_GAIN, c.inputDb);
    const float g = (float) std::pow (10.0, c.inputDb / 20.0);
    auto bypassed = [] (int blockIndex) { return blockIndex >= 20 && blockIndex < 40; };

    const auto in = sineSignal (60 * 512, 330.0, 48000.0, 0.3f);
    const auto out = runHosted (
        *instance, in, in, { 512 },
        [&] (int blockIndex, int, juce::MidiBuffer&)
        {
            if (! c.hostBypass && (blockIndex == 20 || blockIndex == 40))
                setHost (*instance, GLOBAL_BYPASS, blockIndex == 20 ? 1.0f : 0.0f);
        },
        [&] (int blockIndex) { return c.hostBypass && bypassed (blockIndex); });
    const auto expected = delayed (in, 480, [&] (int s) { return bypassed (s / 512) ? 1.0f : g; });
    EXPECT_LT (worstDifference (out[0], expected), 2.0e-6f);
    EXPECT_LT (worstDifference (out[1], expected), 2.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Table, HostedBypass,
                          ::testing::Values (BypassCase { "GlobalBypass", false, 0.0f }, BypassCase { "HostBypass", true, 0.0f },
                                             BypassCase { "GlobalBypassWithInputGain", false, 6.0f },
                                             BypassCase { "HostBypassWithInputGain", true, -6.0f }),
                          [] (const auto& info) { return std::string (info.param.label); });

// Host bypass from the very first block (a session saved bypassed): the host was told the latency
// at preparation and compensates it, so the input comes out delayed by exactly that much, as it
// does once blocks have been processed. (It used to pass undelayed: 480 samples early.)
TEST (HostedBypassFirst, BeforeAnyBlockDelaysByTheReportedLatency)
{
    auto instance = prepared (effectBundle(), 48000.0, 512);
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (waitForLatency (*instance, 480), 480) << "the latency the host was told";
    const auto in = sineSignal (2048, 330.0, 48000.0, 0.3f);
    const auto out = runHosted (*instance, in, in, { 512 }, {}, [] (int) { return true; });
    Signal expected (in.size(), 0.0f); // the input as it came, 480 samples late (no fade-in: nothing was processed)
    std::copy (in.begin(), in.end() - 480, expected.begin() + 480);
    EXPECT_LT (worstDifference (out[0], expected), 1.0e-7f);
}

// ---- multi-output lane buses ----------------------------------------------------------------------------------

// Every bus on; lane 3 sends to slot A (bitcrush to 4 bits, fully wet). Oracle: the three lane
// buses add up to the delayed input (they carry the lanes without effects); "FX Bus" is exactly
// what the main output has beyond the dry lanes 1 and 2; and the effect did change lane 3.
TEST (HostedMultiOut, LaneBusesCarryTheLanesWithoutEffects)
{
    auto instance = loadVst3 (multiOutBundle(), 48000.0, 512);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->enableAllBuses());
    instance->prepareToPlay (48000.0, 512);
    ASSERT_EQ (instance->getTotalNumOutputChannels(), 10);
    setHost (*instance, laneSend (2, 0), 1.0f);
    setHost (*instance, slot (0, Slot::EFFECT), (float) static_cast<int> (FxType::Bitcrush));
    setHost (*instance, slot (0, Slot::DRYWET), 100.0f);
    setHost (*instance, slot (0, Slot::BITCRUSH_BITS), 4.0f);

    const int length = 96000;
    const auto in = busySignal (length, 48000.0, 11);
    const auto out = runHosted (*instance, in, { 512 });
    const auto reference = delayed (in, 480);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto lanes = sumOf (sumOf (out[(size_t) (2 + ch)], out[(size_t) (4 + ch)]), out[(size_t) (6 + ch)]);
        EXPECT_LT (worstDifference (lanes, reference), 1.0e-5f) << ch;
        const auto beyondDry = sumOf (sumOf (out[(size_t) ch], out[(size_t) (2 + ch)], -1.0f), out[(size_t) (4 + ch)], -1.0f);
        EXPECT_LT (worstDifference (beyondDry, out[(size_t) (8 + ch)]), 1.0e-5f) << ch;
    }
    const double lane3 = rmsOf (out[6].data() + 24000, length - 24000);
    const auto effectChange = sumOf (out[8], out[6], -1.0f);
    EXPECT_GT (rmsOf (effectChange.data() + 24000, length - 24000), 0.01 * lane3) << "4-bit crush changed lane 3";
}

// Only "Lane 1 Pre-FX" and "FX Bus" on: "FX Bus" takes buffer channels 4 and 5, right after lane 1.
// With every lane sent to A at dry/wet 0 the whole output runs through the effects, so "FX Bus"
// equals the main output, which equals the delayed input.
TEST (HostedMultiOut, FxBusFollowsTheEnabledBusesBeforeIt)
{
    auto instance = loadVst3 (multiOutBundle(), 48000.0, 512);
    ASSERT_NE (instance, nullptr);
    auto layout = instance->getBusesLayout();
    ASSERT_EQ (layout.outputBuses.size(), 5);
    layout.outputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (4) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (instance->setBusesLayout (layout));
    instance->prepareToPlay (48000.0, 512);
    ASSERT_EQ (instance->getTotalNumOutputChannels(), 6);
    for (int lane = 0; lane < 3; ++lane)
        setHost (*instance, laneSend (lane, 0), 1.0f);
    setHost (*instance, slot (0, Slot::EFFECT), (float) static_cast<int> (FxType::Bitcrush));
    setHost (*instance, slot (0, Slot::DRYWET), 0.0f);

    const int length = 48000;
    const auto in = busySignal (length, 48000.0, 12);
    const auto out = runHosted (*instance, in, { 512 });
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_LT (worstDifference (out[(size_t) (4 + ch)], out[(size_t) ch]), 1.0e-7f);
        EXPECT_LT (worstDifference (out[(size_t) ch], delayed (in, 480), 24000), 1.0e-5f);
    }
    EXPECT_GT (worstDifference (out[2], out[4]), 0.01f) << "lane 1 alone is not the whole signal";
}

// ---- bad input, block sizes, sample rates ------------------------------------------------------------------

class HostedNonFinite : public ::testing::TestWithParam<bool>
{
};

// NaN and infinities in blocks 10 and 11. Oracle: every output channel stays finite, and the
// output is the delayed input with those samples silenced (within 1e-6), so normal input right
// after gives normal output.
TEST_P (HostedNonFinite, BadSamplesBecomeSilenceAndNothingElseChanges)
{
    const bool multiOut = GetParam();
    auto instance = loadVst3 (multiOut ? multiOutBundle() : effectBundle(), 48000.0, 512);
    ASSERT_NE (instance, nullptr);
    if (multiOut)
        instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 512);

    auto in = busySignal (40 * 512, 48000.0, 13);
    auto cleaned = in;
    for (int i = 10 * 512; i < 12 * 512; i += 7)
    {
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
        in[(size_t) i] = bad[(i / 7) % 3];
        cleaned[(size_t) i] = 0.0f;
    }
    const auto out = runHosted (*instance, in, { 512 });
    for (size_t ch = 0; ch < out.size(); ++ch)
        for (float x : out[ch])
            ASSERT_TRUE (std::isfinite (x)) << "channel " << ch;
    EXPECT_LT (worstDifference (out[0], delayed (cleaned, 480)), 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Products, HostedNonFinite, ::testing::Values (false, true),
                          [] (const auto& info) { return std::string (info.param ? "MultiOut" : "Effect"); });

struct BlockSizeCase
{
    const char* label;
    int prepared;
    std::vector<int> sizes;
};
void PrintTo (const BlockSizeCase& c, std::ostream* os) { *os << c.label; }

class HostedBlockSizes : public ::testing::TestWithParam<BlockSizeCase>
{
};

// Oracle: whatever the block sizes (up to the announced maximum), out[t] = in[t - 480] exactly.
TEST_P (HostedBlockSizes, StayFiniteAndAligned)
{
    const auto c = GetParam();
    auto instance = prepared (effectBundle(), 48000.0, c.prepared);
    ASSERT_NE (instance, nullptr);
    const auto in = busySignal (60000, 48000.0, 17);
    const auto out = runHosted (*instance, in, c.sizes);
    EXPECT_LT (worstDifference (out[0], delayed (in, 480)), 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (
    Table, HostedBlockSizes,
    ::testing::Values (BlockSizeCase { "One", 512, { 1 } }, BlockSizeCase { "Seventeen", 512, { 17 } },
                       BlockSizeCase { "FourK", 4096, { 4096 } },
                       BlockSizeCase { "Varying", 4096, { 1, 17, 512, 4096, 333, 1, 2000, 64, 63 } }),
    [] (const auto& info) { return std::string (info.param.label); });

class HostedRates : public ::testing::TestWithParam<double>
{
};

// Oracle: at every rate from 22.05 to 192 kHz the host is told lround(0.01 x rate) samples and
// out[t] = in[t - L].
TEST_P (HostedRates, StayFiniteAndAligned)
{
    const double rate = GetParam();
    auto instance = prepared (effectBundle(), rate, 512);
    ASSERT_NE (instance, nullptr);
    const int latency = latencyFor (10.0, rate);
    EXPECT_EQ (waitForLatency (*instance, latency), latency);
    const auto in = busySignal ((int) rate, rate, 19);
    const auto out = runHosted (*instance, in, { 512 });
    EXPECT_LT (worstDifference (out[0], delayed (in, latency)), 1.0e-6f);
    EXPECT_LT (worstDifference (out[1], delayed (in, latency)), 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Table, HostedRates, ::testing::Values (22050.0, 32000.0, 44100.0, 88200.0, 176400.0, 192000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });
