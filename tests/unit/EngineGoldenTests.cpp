// Golden regression of the audio engine: the detector's marks and the processor's output samples over
// a fixed deterministic signal must stay bit for bit what they were when the checksums were taken.
// Speed work on the detector, the filters and the gain stages must never change a single sample; if
// a deliberate behaviour change moves a checksum, the new value is printed and the table is updated
// on purpose (with the reason in the commit).
#include "DetectorTestSignals.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "support/ParameterAccess.h"
#include "processor/dsp/BandFluxAnalyser.h"
#include "processor/dsp/SlopeFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>

using namespace ParamIndex;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 512;
// Block sizes cycle through this list, so chunk boundaries inside any block-wise code land everywhere.
constexpr int blockPattern[] = { 512, 37, 1, 256, 129, 500, 64, 3, 511, 200 };

// FNV-1a over bytes.
struct Hash
{
    std::uint64_t value = 1469598103934665603ull;

    void add (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        for (size_t i = 0; i < size; ++i)
        {
            value ^= bytes[i];
            value *= 1099511628211ull;
        }
    }
    void add (float v) { add (&v, sizeof v); }
    void add (int v) { add (&v, sizeof v); }
};

std::string hex (std::uint64_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << std::setw (16) << std::setfill ('0') << v << "ull";
    return s.str();
}

// A small LCG: the same numbers on every platform and standard library.
struct Lcg
{
    std::uint32_t state;
    float next() // -1 .. 1
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    }
};

// Three seconds of stereo: silence, a train of decaying noise bursts over a faint bed, a swelling
// two-tone pad, quiet bursts, decaying tone stabs, and near the end a huge spike, a NaN and an Inf.
std::array<std::vector<float>, 2> goldenSignal()
{
    const auto length = (size_t) (3.0 * sampleRate);
    std::array<std::vector<float>, 2> x { std::vector<float> (length), std::vector<float> (length) };
    const double twoPi = 6.283185307179586;
    for (size_t c = 0; c < 2; ++c)
    {
        Lcg noise { 12345u + 977u * (std::uint32_t) c };
        for (size_t i = 0; i < length; ++i)
        {
            const double t = (double) i / sampleRate;
            double v = 0.0;
            if (t >= 0.2)
                v += 0.01 * noise.next();
            const double burstPhase = std::fmod (t, 0.125);
            if (t >= 0.25 && t < 1.0)
                v += 0.8 * std::exp (-burstPhase / 0.01) * noise.next();
            if (t >= 1.0 && t < 2.2)
            {
                const double swell = std::min (1.0, (t - 1.0) / 0.4);
                v += 0.1 * swell * (std::sin (twoPi * 220.0 * t + (double) c) + 0.2 * std::sin (twoPi * 3100.0 * t));
            }
            if (t >= 2.2 && t < 2.5)
                v += 0.1 * std::exp (-burstPhase / 0.005) * noise.next();
            if (t >= 2.5)
            {
                const double stabPhase = std::fmod (t - 2.5, 0.1);
                v += 0.6 * std::exp (-stabPhase / 0.02) * std::sin (twoPi * 660.0 * t);
            }
            x[c][i] = (float) v;
        }
        x[c][(size_t) (2.9 * sampleRate)] = 1.0e35f;
        x[c][(size_t) (2.92 * sampleRate)] = std::numeric_limits<float>::quiet_NaN();
        x[c][(size_t) (2.94 * sampleRate)] = std::numeric_limits<float>::infinity();
    }
    return x;
}

const std::array<std::vector<float>, 2>& signal()
{
    static const auto s = goldenSignal();
    return s;
}

//==============================================================================
// The detector alone.
enum class DetectionEq
{
    off,
    mixed, // every section count the slope choices give, with and without the first-order section
    brickwall,
};

struct DetectorCase
{
    const char* label;
    int mode;
    float lookaheadMs;
    DetectionEq eq;
    std::uint64_t expected;
};
void PrintTo (const DetectorCase& c, std::ostream* os) { *os << c.label; }

void applyDetectionEq (float* s, DetectionEq eq)
{
    if (eq == DetectionEq::off)
        return;
    for (int t = 0; t < 2; ++t)
    {
        s[tdFilter (t, TdFilter::LOW_CUT_ON)] = 1.0f;
        s[tdFilter (t, TdFilter::HIGH_CUT_ON)] = 1.0f;
    }
    if (eq == DetectionEq::brickwall)
    {
        for (int t = 0; t < 2; ++t)
        {
            s[tdFilter (t, TdFilter::LOW_CUT_SLOPE)] = 9.0f;
            s[tdFilter (t, TdFilter::HIGH_CUT_SLOPE)] = 9.0f;
        }
        return;
    }
    s[tdFilter (0, TdFilter::LOW_CUT_FREQ)] = 120.0f;
    s[tdFilter (0, TdFilter::LOW_CUT_SLOPE)] = 2.0f; // 18 dB: first order + 1 section
    s[tdFilter (0, TdFilter::HIGH_CUT_FREQ)] = 6000.0f;
    s[tdFilter (0, TdFilter::HIGH_CUT_Q)] = 2.0f;
    s[tdFilter (0, TdFilter::HIGH_CUT_SLOPE)] = 7.0f; // 72 dB: 6 sections
    s[tdFilter (1, TdFilter::LOW_CUT_FREQ)] = 300.0f;
    s[tdFilter (1, TdFilter::LOW_CUT_SLOPE)] = 4.0f; // 30 dB: first order + 2 sections
    s[tdFilter (1, TdFilter::HIGH_CUT_FREQ)] = 9000.0f;
    s[tdFilter (1, TdFilter::HIGH_CUT_SLOPE)] = 5.0f; // 36 dB: 3 sections
}

class DetectorGolden : public ::testing::TestWithParam<DetectorCase>
{
};

TEST_P (DetectorGolden, MarksMatchTheRecordedChecksum)
{
    const auto& c = GetParam();
    auto snapshot = detector_test::defaultSnapshot();
    snapshot[TD_DETECTION_MODE] = (float) c.mode;
    snapshot[TD_LOOKAHEAD] = c.lookaheadMs;
    applyDetectionEq (snapshot.data(), c.eq);

    vortane::dsp::TransientDetector detector (sampleRate, -6.0f, -15.0f, 10.0f);
    std::vector<std::uint8_t> hard, soft;
    hard.reserve (2 * maxBlock);
    soft.reserve (2 * maxBlock);

    const auto& x = signal();
    Hash hash;
    int hardCount = 0, softCount = 0;
    size_t start = 0;
    for (size_t b = 0; start < x[0].size(); ++b)
    {
        const int n = (int) std::min ((size_t) blockPattern[b % std::size (blockPattern)], x[0].size() - start);
        const float* channels[] = { x[0].data() + start, x[1].data() + start };
        detector.process (channels, 2, n, hard, soft, snapshot.data());
        hash.add (hard.data(), hard.size());
        hash.add (soft.data(), soft.size());
        hash.add (detector.getLatencySamples());
        for (size_t i = 0; i < hard.size(); ++i)
        {
            hardCount += hard[i];
            softCount += soft[i];
        }
        start += (size_t) n;
    }
    // oracle: the checksum of the marks recorded from the reference build; the signal must also
    // give both kinds of marks, or the checksum would guard nothing
    EXPECT_GT (hardCount, 0);
    EXPECT_EQ (hash.value, c.expected) << "actual " << hex (hash.value) << " (hard " << hardCount << ", soft "
                                       << softCount << ")";
}

INSTANTIATE_TEST_SUITE_P (
    Table, DetectorGolden,
    ::testing::Values (DetectorCase { "PercussiveNoLookahead", 0, 0.0f, DetectionEq::off, 0xd833693a9ba760c6ull },
                       DetectorCase { "PercussiveLookahead", 0, 10.0f, DetectionEq::off, 0xfbf813e59f07a0a9ull },
                       DetectorCase { "SustainedNoLookahead", 1, 0.0f, DetectionEq::off, 0xa348ff4a54067cbeull },
                       DetectorCase { "SustainedLookahead", 1, 10.0f, DetectionEq::off, 0xc380a17a4d7be74full },
                       DetectorCase { "AdaptiveNoLookahead", 2, 0.0f, DetectionEq::off, 0xd833693a9ba760c6ull },
                       DetectorCase { "AdaptiveLookahead", 2, 10.0f, DetectionEq::off, 0x8a6fa5d668c54e7dull },
                       DetectorCase { "PercussiveNoLookaheadEq", 0, 0.0f, DetectionEq::mixed, 0x3e9db1d259cd2485ull },
                       DetectorCase { "PercussiveLookaheadEq", 0, 10.0f, DetectionEq::mixed, 0x7a31d334a465ac0aull },
                       DetectorCase { "SustainedNoLookaheadEq", 1, 0.0f, DetectionEq::mixed, 0x20b8af675d5634ecull },
                       DetectorCase { "SustainedLookaheadEq", 1, 10.0f, DetectionEq::mixed, 0xbc2ca54fed2903adull },
                       DetectorCase { "AdaptiveNoLookaheadEq", 2, 0.0f, DetectionEq::mixed, 0x3e9db1d259cd2485ull },
                       DetectorCase { "AdaptiveLookaheadEq", 2, 10.0f, DetectionEq::mixed, 0xa068b2b610f126beull },
                       DetectorCase { "PercussiveBrickwall", 0, 20.0f, DetectionEq::brickwall, 0x00da2519906a862dull },
                       DetectorCase { "AdaptiveBrickwall", 2, 0.0f, DetectionEq::brickwall, 0x3a0f0990f9b6eacaull }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
// The adaptive engine's sub-engines. The signal above keeps the adaptive mode percussive (its bursts
// pass threshold 2 and lock the percussive sub-engine in), so this one is built to walk the blend
// through all three: a dense, low-crest pad below threshold 2 (sustained), then soft plucks over the
// pad (the score moves back toward the middle), then one hit above threshold 2 (percussive lock-out).
std::array<std::vector<float>, 2> padSignal()
{
    const auto length = (size_t) (7.0 * sampleRate);
    std::array<std::vector<float>, 2> x { std::vector<float> (length), std::vector<float> (length) };
    const double twoPi = 6.283185307179586;
    for (size_t c = 0; c < 2; ++c)
    {
        Lcg noise { 4242u + 31u * (std::uint32_t) c };
        for (size_t i = 0; i < length; ++i)
        {
            const double t = (double) i / sampleRate;
            const double swell = std::min (1.0, t / 0.8);
            // a soft-clipped two-tone: its RMS is close to its peak
            double v = 0.3 * swell * std::tanh (3.0 * (std::sin (twoPi * 110.0 * t + (double) c) + 0.3 * std::sin (twoPi * 165.0 * t)));
            if (t >= 3.5 && t < 5.5)
            {
                const double phase = std::fmod (t - 3.5, 0.2);
                v += 0.25 * std::exp (-phase / 0.004) * noise.next();
            }
            if (t >= 5.8 && t < 5.82)
                v += 0.9 * noise.next();
            x[c][i] = (float) v;
        }
    }
    return x;
}

struct AdaptiveCase
{
    const char* label;
    float lookaheadMs;
    std::uint64_t expected;
};
void PrintTo (const AdaptiveCase& c, std::ostream* os) { *os << c.label; }

class AdaptiveSubEngineGolden : public ::testing::TestWithParam<AdaptiveCase>
{
};

TEST_P (AdaptiveSubEngineGolden, MarksAndEngineStateMatchTheRecordedChecksum)
{
    using vortane::dsp::DecisionEngines;
    const auto& c = GetParam();
    auto snapshot = detector_test::defaultSnapshot();
    snapshot[TD_DETECTION_MODE] = 2.0f;
    snapshot[TD_LOOKAHEAD] = c.lookaheadMs;
    snapshot[TD_THRESHOLD_A] = -3.0f;
    snapshot[TD_THRESHOLD_B] = -6.0f;

    vortane::dsp::TransientDetector detector (sampleRate, -6.0f, -15.0f, 10.0f);
    std::vector<std::uint8_t> hard, soft;
    hard.reserve (2 * maxBlock);
    soft.reserve (2 * maxBlock);

    static const auto x = padSignal();
    Hash hash;
    std::array<int, 3> blocksIn {}; // blocks that ended in the percussive, hybrid, sustained sub-engine
    int marked = 0;
    size_t start = 0;
    for (size_t b = 0; start < x[0].size(); ++b)
    {
        const int n = (int) std::min ((size_t) blockPattern[b % std::size (blockPattern)], x[0].size() - start);
        const float* channels[] = { x[0].data() + start, x[1].data() + start };
        detector.process (channels, 2, n, hard, soft, snapshot.data());
        hash.add (hard.data(), hard.size());
        hash.add (soft.data(), soft.size());
        for (size_t i = 0; i < hard.size(); ++i)
            marked += hard[i] + soft[i];

        // the engines' internal state as well, so a change that happens not to move a mark still shows
        const auto& engines = detector.getEngines();
        const auto& sust = engines.getSustainedState();
        const auto& perc = engines.getPercussiveState();
        const auto levels = detector.getLevels();
        hash.add (engines.getAdaptiveState().blend);
        hash.add (engines.getAnalyser().getPercussiveness());
        hash.add (sust.smootherHard);
        hash.add (sust.smootherSoft);
        hash.add (sust.rms);
        hash.add (perc.smootherHard);
        hash.add (perc.smootherSoft);
        hash.add (levels.noiseFloor);
        hash.add (levels.onsetEnvelope);
        const auto sub = engines.getAdaptiveState().lastSubEngine;
        if (sub != DecisionEngines::SubEngine::none)
            ++blocksIn[(size_t) sub];
        start += (size_t) n;
    }
    // the run must visit every sub-engine and give marks, or the checksum would guard too little
    EXPECT_GT (blocksIn[(size_t) DecisionEngines::SubEngine::percussive], 0);
    EXPECT_GT (blocksIn[(size_t) DecisionEngines::SubEngine::hybrid], 0);
    EXPECT_GT (blocksIn[(size_t) DecisionEngines::SubEngine::sustained], 0);
    EXPECT_GT (marked, 0);
    // oracle: the checksum recorded from the reference build
    EXPECT_EQ (hash.value, c.expected) << "actual " << hex (hash.value) << " (blocks percussive " << blocksIn[0]
                                       << ", hybrid " << blocksIn[1] << ", sustained " << blocksIn[2] << ", marked "
                                       << marked << ")";
}

INSTANTIATE_TEST_SUITE_P (Table, AdaptiveSubEngineGolden,
                          ::testing::Values (AdaptiveCase { "NoLookahead", 0.0f, 0x09a885ffec2500ffull },
                                             AdaptiveCase { "Lookahead", 10.0f, 0x936dc0d671982127ull }),
                          [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
// The whole processor.
enum class LaneEq
{
    off,
    everyBand, // all 24 bands on: cuts on Brickwall and on shorter slopes, bells and shelves with gain
};

struct ProcessorCase
{
    const char* label;
    int mode;
    float lookaheadMs;
    DetectionEq detectionEq;
    bool monitor;
    LaneEq laneEq;
    std::uint64_t expected;
};
void PrintTo (const ProcessorCase& c, std::ostream* os) { *os << c.label; }

void setValue (PluginProcessor& p, int index, float value)
{
    testing_support::setPlainValue (p, index, value);
}

void configure (PluginProcessor& p, const ProcessorCase& c)
{
    setValue (p, TD_DETECTION_MODE, (float) c.mode);
    setValue (p, TD_LOOKAHEAD, c.lookaheadMs);

    std::array<float, ParameterDefinitions::NUM_PARAMS> eq {};
    for (size_t i = 0; i < eq.size(); ++i)
        eq[i] = std::numeric_limits<float>::quiet_NaN();
    applyDetectionEq (eq.data(), c.detectionEq);
    for (int i = TD_FILTER_BASE_A; i < TD_LOOKAHEAD; ++i)
        if (! std::isnan (eq[(size_t) i]))
            setValue (p, i, eq[(size_t) i]);
    if (c.monitor)
        setValue (p, tdFilter (0, TdFilter::MONITOR), 1.0f);

    if (c.laneEq == LaneEq::everyBand)
    {
        for (int lane = 0; lane < 3; ++lane)
        {
            setValue (p, ParamIndex::lane (lane, Lane::OUT_EQ_ENABLE), 1.0f);
            for (int band = 0; band < 8; ++band)
            {
                setValue (p, laneEqBand (lane, band, Lane::Band::ON), 1.0f);
                setValue (p, laneEqBand (lane, band, Lane::Band::GAIN), (float) (band - 3) * 2.5f);
                setValue (p, laneEqBand (lane, band, Lane::Band::SLOPE), lane == 0 ? 9.0f : (float) (2 * lane + 1));
                // lane 3: shelves on the edge bands, notches on every other middle band
                if (lane == 2 && band == 0)
                    setValue (p, laneEqBand (lane, band, Lane::Band::TYPE), (float) EqBandType::LowShelf);
                if (lane == 2 && band == 7)
                    setValue (p, laneEqBand (lane, band, Lane::Band::TYPE), (float) EqBandType::HighShelf);
                if (lane == 2 && band % 2 == 0 && band > 0 && band < 7)
                    setValue (p, laneEqBand (lane, band, Lane::Band::TYPE), (float) EqBandType::Notch);
            }
        }
    }
}

// Moves a few gains and thresholds mid-run so the smoothers ramp.
void automate (PluginProcessor& p, size_t blockIndex)
{
    if (blockIndex == 60)
        setValue (p, ParamIndex::lane (1, Lane::GAIN), -9.0f);
    if (blockIndex == 120)
        setValue (p, GLOBAL_OUTPUT_GAIN, 4.0f);
    if (blockIndex == 180)
        setValue (p, TD_THRESHOLD_A, -12.0f);
    if (blockIndex == 240)
        setValue (p, ParamIndex::lane (2, Lane::GAIN), 3.0f);
}

class ProcessorGolden : public ::testing::TestWithParam<ProcessorCase>
{
};

TEST_P (ProcessorGolden, OutputMatchesTheRecordedChecksum)
{
    const auto& c = GetParam();
    PluginProcessor processor (BuildVariant::Effect);
    configure (processor, c);
    // As a host does: the rate is known to getSampleRate() before preparation.
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor.prepareToPlay (sampleRate, maxBlock);

    const auto& x = signal();
    juce::AudioBuffer<float> block (2, maxBlock);
    juce::MidiBuffer midi;
    Hash hash;
    double energy = 0.0;
    size_t start = 0;
    for (size_t b = 0; start < x[0].size(); ++b)
    {
        automate (processor, b);
        const int n = (int) std::min ((size_t) blockPattern[b % std::size (blockPattern)], x[0].size() - start);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
            std::memcpy (view.getWritePointer (ch), x[(size_t) ch].data() + start, sizeof (float) * (size_t) n);
        processor.processBlock (view, midi);
        for (int ch = 0; ch < 2; ++ch)
        {
            hash.add (view.getReadPointer (ch), sizeof (float) * (size_t) n);
            for (int i = 0; i < n; ++i)
                energy += (double) view.getSample (ch, i) * view.getSample (ch, i);
        }
        start += (size_t) n;
    }
    // oracle: the checksum of the output samples recorded from the reference build; the output
    // must carry signal, or the checksum would guard nothing
    EXPECT_GT (energy, 1.0);
    EXPECT_EQ (hash.value, c.expected) << "actual " << hex (hash.value) << " energy " << energy;
}

INSTANTIATE_TEST_SUITE_P (
    Table, ProcessorGolden,
    ::testing::Values (
        ProcessorCase { "PercussiveNoLookahead", 0, 0.0f, DetectionEq::off, false, LaneEq::off, 0x02d4cdd443deab14ull },
        ProcessorCase { "PercussiveLookahead", 0, 10.0f, DetectionEq::off, false, LaneEq::off, 0x764c961b9a29c9a5ull },
        ProcessorCase { "SustainedNoLookahead", 1, 0.0f, DetectionEq::off, false, LaneEq::off, 0x43b90fa0708996a8ull },
        ProcessorCase { "SustainedLookahead", 1, 10.0f, DetectionEq::off, false, LaneEq::off, 0xfdf60dd90617a4c6ull },
        ProcessorCase { "AdaptiveNoLookahead", 2, 0.0f, DetectionEq::off, false, LaneEq::off, 0x02d4cdd443deab14ull },
        ProcessorCase { "AdaptiveLookahead", 2, 10.0f, DetectionEq::off, false, LaneEq::off, 0x7c8a89f9d88592dcull },
        ProcessorCase { "PercussiveNoLookaheadEq", 0, 0.0f, DetectionEq::mixed, false, LaneEq::off, 0xb5286c4881726007ull },
        ProcessorCase { "PercussiveLookaheadEq", 0, 10.0f, DetectionEq::mixed, false, LaneEq::off, 0x2e0d1c0e63357af0ull },
        ProcessorCase { "SustainedNoLookaheadEq", 1, 0.0f, DetectionEq::mixed, false, LaneEq::off, 0x2671ac9a74ae1d8dull },
        ProcessorCase { "SustainedLookaheadEq", 1, 10.0f, DetectionEq::mixed, false, LaneEq::off, 0x91154edf89350af3ull },
        ProcessorCase { "AdaptiveNoLookaheadEq", 2, 0.0f, DetectionEq::mixed, false, LaneEq::off, 0xb5286c4881726007ull },
        ProcessorCase { "AdaptiveLookaheadEq", 2, 10.0f, DetectionEq::mixed, false, LaneEq::off, 0x95d108d3dd651b69ull },
        ProcessorCase { "LaneEqEveryBand", 0, 10.0f, DetectionEq::off, false, LaneEq::everyBand, 0xff98df8407239a31ull },
        ProcessorCase { "MonitorMixed", 2, 10.0f, DetectionEq::mixed, true, LaneEq::off, 0x7e26b95149e5d220ull },
        ProcessorCase { "WorstCase", 1, 20.0f, DetectionEq::brickwall, true, LaneEq::everyBand, 0xe422e692c3aac57bull }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
// The block paths against the per-sample paths they replace, bit for bit, including the restart of
// a state that overflows (full-scale values near the float limit, NaN and Inf in the input).
std::vector<float> hostileNoise (size_t length, std::uint32_t seed)
{
    Lcg noise { seed };
    std::vector<float> x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = 0.5f * noise.next();
    // bursts of alternating full-range values overflow the filter states
    for (size_t i = 700; i < length; i += 1500)
        for (size_t k = 0; k < 24 && i + k < length; ++k)
            x[i + k] = (k % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max();
    for (size_t i = 1100; i < length; i += 2300)
        x[i] = std::numeric_limits<float>::quiet_NaN();
    for (size_t i = 1900; i < length; i += 3100)
        x[i] = -std::numeric_limits<float>::infinity();
    return x;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

struct SlopeCase
{
    int slope;
    bool highPass;
};
void PrintTo (const SlopeCase& c, std::ostream* os) { *os << "Slope" << c.slope << (c.highPass ? "HighPass" : "LowPass"); }

class SlopeFilterBlockPath : public ::testing::TestWithParam<SlopeCase>
{
};

TEST_P (SlopeFilterBlockPath, EqualsPerSampleFilteringBitForBit)
{
    const auto& c = GetParam();
    vortane::dsp::SlopeFilter perSample;
    perSample.setSlope (c.slope);
    perSample.setup (c.highPass ? 150.0f : 5000.0f, 1.3f, sampleRate);
    auto block = perSample;

    const auto input = hostileNoise (20000, 99u + (std::uint32_t) c.slope);
    auto blockOutput = input;
    size_t start = 0, resets = 0;
    for (size_t b = 0; start < input.size(); ++b)
    {
        const int n = (int) std::min ((size_t) blockPattern[b % std::size (blockPattern)], input.size() - start);
        if (c.highPass)
            block.processBlockHighPass (blockOutput.data() + start, n);
        else
            block.processBlockLowPass (blockOutput.data() + start, n);
        start += (size_t) n;
    }
    for (size_t i = 0; i < input.size(); ++i)
    {
        const float y = c.highPass ? perSample.processHighPass (input[i]) : perSample.processLowPass (input[i]);
        // an output of exactly 0 for a non-zero finite input is the restart
        resets += (y == 0.0f && input[i] != 0.0f && std::isfinite (input[i])) ? 1 : 0;
        // oracle: the per-sample filter's output at the same sample, identical bits
        ASSERT_TRUE (sameBits (y, blockOutput[i])) << "sample " << i << ": " << y << " vs " << blockOutput[i];
    }
    for (int s = 0; s < vortane::dsp::SlopeFilter::maxSections; ++s)
    {
        EXPECT_TRUE (sameBits (perSample.getSection (s).s1, block.getSection (s).s1)) << "section " << s;
        EXPECT_TRUE (sameBits (perSample.getSection (s).s2, block.getSection (s).s2)) << "section " << s;
    }
    EXPECT_TRUE (sameBits (perSample.getFirstOrderState(), block.getFirstOrderState()));
    // the hostile input must actually drive the filter into its restart, or this proves too little
    if (c.slope == vortane::dsp::SlopeFilter::brickwallSlope && c.highPass)
    {
        EXPECT_GT (resets, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P (EverySlope, SlopeFilterBlockPath,
                          ::testing::ValuesIn ([] {
                              std::vector<SlopeCase> cases;
                              for (int slope = 0; slope < vortane::dsp::SlopeFilter::numSlopes; ++slope)
                                  for (bool highPass : { false, true })
                                      cases.push_back ({ slope, highPass });
                              return cases;
                          }()),
                          [] (const auto& info) { return ::testing::PrintToString (info.param); });

TEST (BandFluxBlockPath, EqualsPerSampleAnalysisBitForBit)
{
    vortane::dsp::BandFluxAnalyser perSample (sampleRate), block (sampleRate);
    perSample.calibrate (0.2f);
    block.calibrate (0.2f);
    // the detector hands the analyser finite samples only; values near the float limit still overflow it
    auto input = hostileNoise (20000, 7u);
    for (auto& v : input)
        v = std::isfinite (v) ? v : 0.0f;
    std::vector<float> flux (input.size()), ratio (input.size());
    size_t start = 0;
    for (size_t b = 0; start < input.size(); ++b)
    {
        const int n = (int) std::min ((size_t) blockPattern[b % std::size (blockPattern)], input.size() - start);
        block.processBlock (input.data() + start, flux.data() + start, ratio.data() + start, n);
        start += (size_t) n;
    }
    int restarts = 0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        perSample.process (input[i]);
        // oracle: the per-sample analyser's weighted flux and ratio after the same sample
        ASSERT_TRUE (sameBits (perSample.getWeightedFlux(), flux[i])) << "sample " << i;
        ASSERT_TRUE (sameBits (perSample.getWeightedRatio(), ratio[i])) << "sample " << i;
        restarts += perSample.getBandFastLevel (0) == 0.0f && perSample.getBandSlowLevel (3) == 0.0f ? 1 : 0;
    }
    for (int b = 0; b < vortane::dsp::BandFluxAnalyser::numBands; ++b)
    {
        EXPECT_TRUE (sameBits (perSample.getBandFastLevel (b), block.getBandFastLevel (b)));
        EXPECT_TRUE (sameBits (perSample.getBandSlowLevel (b), block.getBandSlowLevel (b)));
    }
    EXPECT_GT (restarts, 0);
}
} // namespace
