#include "DspMeasure.h"

#include <processor/dsp/LaneOutputEq.h>

#include <gtest/gtest.h>

#include <array>
#include <limits>

using vortane::dsp::computeBandCoefficients;
using vortane::dsp::EqBandCoefficients;
using vortane::dsp::LaneOutputEq;
using vortane::dsp::SlopeFilter;
using namespace vortane::test;

namespace
{
constexpr double fs = 48000.0;
constexpr int numParams = 364;
namespace B = ParamIndex::Lane::Band;

struct Snapshot
{
    std::array<float, numParams> values {};

    // The lane's EQ as a new instance has it (band 1 a 30 Hz low cut and band 8 a 16 kHz high
    // cut, both on, 12 dB/oct, Q 0.707; the middle bands off), with the EQ enabled.
    explicit Snapshot (int laneNumber = 1) : lane (laneNumber - 1)
    {
        const float freqs[] = { 30, 100, 250, 500, 1000, 3000, 8000, 16000 };
        values[(size_t) ParamIndex::lane (lane, ParamIndex::Lane::OUT_EQ_ENABLE)] = 1.0f;
        for (int band = 0; band < 8; ++band)
        {
            set (band, B::ON, (band == 0 || band == 7) ? 1.0f : 0.0f);
            set (band, B::TYPE, band == 0 ? 2.0f : band == 7 ? 4.0f : 0.0f);
            set (band, B::FREQ, freqs[band]);
            set (band, B::GAIN, 0.0f);
            set (band, B::Q, 0.707f);
            set (band, B::SLOPE, 1.0f);
        }
    }

    void set (int band, int field, float v) { values[(size_t) ParamIndex::laneEqBand (lane, band, field)] = v; }
    void setEnable (float v) { values[(size_t) ParamIndex::lane (lane, ParamIndex::Lane::OUT_EQ_ENABLE)] = v; }
    void onlyBand (int band, int type, float freq, float gainDb, float q, float slope = 1.0f)
    {
        for (int b = 0; b < 8; ++b)
            set (b, B::ON, 0.0f);
        set (band, B::ON, 1.0f);
        set (band, B::TYPE, (float) type);
        set (band, B::FREQ, freq);
        set (band, B::GAIN, gainDb);
        set (band, B::Q, q);
        set (band, B::SLOPE, slope);
    }

    int lane;
};

LaneOutputEq makeEq (const Snapshot& s, double sampleRate = fs)
{
    LaneOutputEq eq;
    eq.setSampleRate (sampleRate);
    eq.updateFromSnapshot (s.values.data(), s.lane + 1);
    return eq;
}

double measureEqDb (LaneOutputEq eq, int frequencyHz, int channel = 0, double sampleRate = fs)
{
    return measureGainDb ([&] (float x) { eq.process (channel, &x, 1); return x; }, frequencyHz, sampleRate);
}

double formulaDb (EqBandType type, float freq, float gainDb, float q, int frequencyHz, double sampleRate = fs)
{
    const auto c = computeBandCoefficients (type, freq, gainDb, q, (float) sampleRate);
    return toDb (EqBandCoefficients::magnitudeAt (c, (float) std::tan (pi * frequencyHz / sampleRate)));
}
} // namespace

// The default low cut (30 Hz, 12 dB/oct, Q 0.707) on a 20 Hz sine: (2/3)^2 / sqrt (1 + (2/3)^4),
// -7.83 dB, on either channel and in every lane; the 16 kHz high cut leaves 1 kHz untouched.
TEST (LaneOutputEqDefaults, DefaultLowCutOnTwentyHertz)
{
    for (int laneNumber = 1; laneNumber <= 3; ++laneNumber)
    {
        const auto eq = makeEq (Snapshot (laneNumber));
        EXPECT_NEAR (measureEqDb (eq, 20, 0), -7.83, 0.01) << "lane " << laneNumber;
        EXPECT_NEAR (measureEqDb (eq, 20, 1), -7.83, 0.01) << "lane " << laneNumber;
        EXPECT_NEAR (measureEqDb (eq, 1000, 0), 0.0, 0.01) << "lane " << laneNumber;
    }
}

// A +12 dB bell at 1 kHz multiplies a 1 kHz sine by 10^(12/20) = 3.98107.
TEST (LaneOutputEqBands, TwelveDbBellAtOneKilohertz)
{
    Snapshot s;
    s.onlyBand (2, 0, 1000.0f, 12.0f, 1.0f);
    auto eq = makeEq (s);
    EXPECT_NEAR (measureGain ([&] (float x) { eq.process (0, &x, 1); return x; }, 1000, fs), 3.98107, 0.0005);
}

struct BandCase
{
    const char* name;
    int band; // 0-based
    int type;
    float freqHz, gainDb, q;
    // Probe and the value the band's formula gives in its limit, in dB.
    int probeHz;
    double limitDb, limitToleranceDb;
};

void PrintTo (const BandCase& c, std::ostream* os) { *os << c.name; }

class LaneOutputEqBandTypes : public ::testing::TestWithParam<BandCase>
{
};

// Each band type, measured with sines, agrees with the magnitude function within 0.02 dB over the
// audio band, and reaches the gain its formula promises at a probe far from the band.
TEST_P (LaneOutputEqBandTypes, MeasuredMatchesMagnitudeFunction)
{
    const auto& c = GetParam();
    Snapshot s;
    s.onlyBand (c.band, c.type, c.freqHz, c.gainDb, c.q);
    const auto eq = makeEq (s);

    for (const int probeHz : { 50, 200, 500, 1000, 2000, 5000, 10000, 18000 })
    {
        const double measured = measureEqDb (eq, probeHz);
        const double expected = formulaDb ((EqBandType) c.type, c.freqHz, c.gainDb, c.q, probeHz);
        if (expected < -100.0) // the notch's zero: float rounding leaves a residue far below the signal
            EXPECT_LT (measured, -100.0) << probeHz << " Hz";
        else
            EXPECT_NEAR (measured, expected, 0.02) << probeHz << " Hz";
    }
    EXPECT_NEAR (measureEqDb (eq, c.probeHz), c.limitDb, c.limitToleranceDb) << "limit at " << c.probeHz << " Hz";
}

const BandCase bandCases[] = {
    { "BellPlus12", 2, 0, 1000.0f, 12.0f, 1.0f, 1000, 12.0, 0.01 },
    { "BellMinus9Narrow", 4, 0, 3000.0f, -9.0f, 4.0f, 3000, -9.0, 0.01 },
    { "NotchOneKilohertz", 3, 1, 1000.0f, 0.0f, 2.0f, 30, 0.0, 0.01 },
    // Shelves: m0 + m2 at low frequencies, m0 = A^2 at high ones.
    { "LowShelfPlus12", 0, 3, 200.0f, 12.0f, 0.707f, 20, 12.0, 0.05 },
    { "LowShelfMinus6", 0, 3, 500.0f, -6.0f, 0.707f, 20, -6.0, 0.05 },
    { "HighShelfMinus12", 7, 5, 1000.0f, -12.0f, 0.707f, 23000, -12.0, 0.05 },
    { "HighShelfPlus6", 7, 5, 2000.0f, 6.0f, 0.707f, 23500, 6.0, 0.05 },
};
INSTANTIATE_TEST_SUITE_P (Types, LaneOutputEqBandTypes, ::testing::ValuesIn (bandCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (LaneOutputEqBands, ShelfLimitsOppositeSideAreUnity)
{
    Snapshot lowShelf;
    lowShelf.onlyBand (0, 3, 200.0f, 12.0f, 0.707f);
    EXPECT_NEAR (measureEqDb (makeEq (lowShelf), 15000), 0.0, 0.02);
    Snapshot highShelf;
    highShelf.onlyBand (7, 5, 1000.0f, -12.0f, 0.707f);
    EXPECT_NEAR (measureEqDb (makeEq (highShelf), 20), 0.0, 0.01);
}

TEST (LaneOutputEqBands, NotchRemovesItsFrequency)
{
    Snapshot s;
    s.onlyBand (3, 1, 1000.0f, 0.0f, 2.0f);
    EXPECT_LT (measureEqDb (makeEq (s), 1000), -80.0);
}

// The cut bands are slope filters: band 1 a high-pass, band 8 a low-pass, with the band's slope and Q.
TEST (LaneOutputEqBands, CutBandsRunTheirSlopeFilters)
{
    struct Case { int band, type; float freq, q, slope; int probeHz; };
    const Case cases[] = { { 0, 2, 1000.0f, 0.707f, 3.0f, 500 }, { 0, 2, 200.0f, 2.0f, 9.0f, 170 },
                           { 7, 4, 1000.0f, 0.707f, 0.0f, 4000 }, { 7, 4, 5000.0f, 3.0f, 1.0f, 5000 } };
    for (const auto& c : cases)
    {
        Snapshot s;
        s.onlyBand (c.band, c.type, c.freq, 0.0f, c.q, c.slope);
        SlopeFilter reference;
        reference.setSlope ((int) c.slope);
        reference.setup (c.freq, c.q, fs);
        const bool highPass = c.type == 2;
        const double expected = measureGainDb ([&] (float x) { return highPass ? reference.processHighPass (x) : reference.processLowPass (x); },
                                               c.probeHz, fs);
        for (const int channel : { 0, 1 })
            EXPECT_DOUBLE_EQ (measureEqDb (makeEq (s), c.probeHz, channel), expected) << c.band << " " << c.probeHz;
    }
}

// A bell at 0 dB has m1 = 0 and passes the signal sample for sample (its states still run).
TEST (LaneOutputEqBands, FlatBellAndDisabledEqPassUnchanged)
{
    Snapshot flat;
    flat.onlyBand (4, 0, 1000.0f, 0.0f, 1.0f);
    auto eq = makeEq (flat);
    EXPECT_EQ (eq.getBand (4).getCoefficients().m1, 0.0f);

    Snapshot disabled;
    disabled.setEnable (0.0f);
    auto off = makeEq (disabled);
    for (int n = 0; n < 500; ++n)
    {
        const float x = (float) std::sin (0.1 * n);
        float a = x, b = x;
        eq.process (0, &a, 1);
        off.process (1, &b, 1);
        ASSERT_EQ (a, x) << n;
        ASSERT_EQ (b, x) << n;
    }
    EXPECT_NE (eq.getBand (4).getSectionState (0).s2, 0.0f);
}

// Choice values: truncated, then held to the band's own types.
TEST (LaneOutputEqParameters, TypeIsTruncatedAndClamped)
{
    struct Case { int band; float typeValue; int expectedType; };
    const Case cases[] = { { 0, 3.7f, 3 }, { 0, 2.0f, 2 }, { 0, 0.0f, 2 }, { 7, 1.0f, 4 }, { 7, 5.9f, 5 }, { 7, 9.0f, 5 },
                           { 3, 1.2f, 1 }, { 3, -4.0f, 0 }, { 3, std::numeric_limits<float>::quiet_NaN(), 0 } };
    for (const auto& c : cases)
    {
        Snapshot s;
        s.set (c.band, B::ON, 1.0f);
        s.set (c.band, B::TYPE, c.typeValue);
        EXPECT_EQ (makeEq (s).getBand (c.band).getType(), c.expectedType) << c.band << " " << c.typeValue;
    }
}

// A frequency above 0.45 fs is taken as 0.45 fs: 22000 Hz at 44.1 kHz as 19845 Hz.
TEST (LaneOutputEqParameters, FrequencyClampedBelowNyquist)
{
    const auto c = computeBandCoefficients (EqBandType::Bell, 22000.0f, 6.0f, 1.0f, 44100.0f);
    EXPECT_FLOAT_EQ (c.g, (float) std::tan (pi * 19845.0 / 44100.0));
    const auto low = computeBandCoefficients (EqBandType::Notch, 3.0f, 0.0f, 1.0f, 48000.0f);
    EXPECT_FLOAT_EQ (low.g, (float) std::tan (pi * 20.0 / 48000.0));
    const auto cut = computeBandCoefficients (EqBandType::LowCut, 1000.0f, 12.0f, 3.0f, 48000.0f);
    EXPECT_EQ (cut.k, 1.0f);
    EXPECT_EQ (cut.m0, 1.0f);
    EXPECT_EQ (cut.m1, 0.0f);
    EXPECT_EQ (cut.m2, 0.0f);
}

// Moving the gain keeps the running states; changing the type, or a band turning on, clears them.
TEST (LaneOutputEqState, GainChangeKeepsStatesTypeChangeClearsThem)
{
    Snapshot s;
    s.onlyBand (2, 0, 300.0f, 6.0f, 1.0f);
    auto eq = makeEq (s);
    for (int n = 0; n < 300; ++n)
    {
        float x = (float) std::sin (0.05 * n);
        eq.process (0, &x, 1);
    }
    const auto before = eq.getBand (2).getSectionState (0);
    ASSERT_NE (before.s1, 0.0f);

    s.set (2, B::GAIN, -3.0f);
    eq.updateFromSnapshot (s.values.data(), 1);
    EXPECT_EQ (eq.getBand (2).getSectionState (0).s1, before.s1);
    EXPECT_EQ (eq.getBand (2).getSectionState (0).s2, before.s2);
    EXPECT_FLOAT_EQ (eq.getBand (2).getCoefficients().m1,
                     computeBandCoefficients (EqBandType::Bell, 300.0f, -3.0f, 1.0f, 48000.0f).m1);

    s.set (2, B::TYPE, 1.0f);
    eq.updateFromSnapshot (s.values.data(), 1);
    EXPECT_EQ (eq.getBand (2).getSectionState (0).s1, 0.0f);
    EXPECT_EQ (eq.getBand (2).getSectionState (0).s2, 0.0f);
}

TEST (LaneOutputEqState, BandTurningOnStartsClearedEnableOffKeepsStates)
{
    Snapshot s;
    s.onlyBand (0, 2, 500.0f, 0.0f, 0.707f, 3.0f);
    auto eq = makeEq (s);
    auto run = [&] {
        for (int n = 0; n < 200; ++n)
        {
            float x = (float) std::sin (0.02 * n);
            eq.process (0, &x, 1);
        }
    };
    run();
    const float running = eq.getBand (0).getCutFilter (0).getSection (0).s1;
    ASSERT_NE (running, 0.0f);

    // The whole EQ off: the band stops and keeps its states.
    s.setEnable (0.0f);
    eq.updateFromSnapshot (s.values.data(), 1);
    EXPECT_FALSE (eq.getBand (0).isOn());
    run();
    EXPECT_EQ (eq.getBand (0).getCutFilter (0).getSection (0).s1, running);

    // On again: it starts from cleared states.
    s.setEnable (1.0f);
    eq.updateFromSnapshot (s.values.data(), 1);
    EXPECT_TRUE (eq.getBand (0).isOn());
    EXPECT_EQ (eq.getBand (0).getCutFilter (0).getSection (0).s1, 0.0f);
    EXPECT_EQ (eq.getBand (0).getCutFilter (1).getSection (0).s1, 0.0f);
}

// A new sample rate invalidates the cache, so the same parameter values are applied again.
TEST (LaneOutputEqState, NewSampleRateReappliesBands)
{
    Snapshot s;
    s.onlyBand (2, 0, 1000.0f, 12.0f, 1.0f);
    auto eq = makeEq (s);
    eq.setSampleRate (96000.0);
    eq.updateFromSnapshot (s.values.data(), 1);
    EXPECT_FLOAT_EQ (eq.getBand (2).getCoefficients().g, (float) std::tan (pi * 1000.0 / 96000.0));
    EXPECT_NEAR (measureEqDb (eq, 1000, 0, 96000.0), 12.0, 0.01);
    EXPECT_NEAR (measureEqDb (eq, 20000, 0, 96000.0), formulaDb (EqBandType::Bell, 1000.0f, 12.0f, 1.0f, 20000, 96000.0), 0.02);
}

TEST (EqBandMagnitude, IdentityAndLimits)
{
    const EqBandCoefficients identity;
    for (const float t : { 0.0f, 0.01f, 1.0f, 1.0e6f })
        EXPECT_EQ (EqBandCoefficients::magnitudeAt (identity, t), 1.0f) << t;

    // Low shelf +12: m0 + m2 = 10^(12/20) at t -> 0; high shelf -12: m0 = 10^(-12/20) at t -> infinity.
    const auto low = computeBandCoefficients (EqBandType::LowShelf, 200.0f, 12.0f, 0.707f, 48000.0f);
    EXPECT_NEAR (EqBandCoefficients::magnitudeAt (low, 1.0e-7f), 3.98107f, 1.0e-4f);
    const auto high = computeBandCoefficients (EqBandType::HighShelf, 200.0f, -12.0f, 0.707f, 48000.0f);
    EXPECT_NEAR (EqBandCoefficients::magnitudeAt (high, 1.0e7f), 0.251189f, 1.0e-5f);
    EXPECT_NEAR (EqBandCoefficients::magnitudeAt (high, 1.0e-7f), 1.0f, 1.0e-5f);
}

TEST (EqBandMagnitude, UnbuildableArgumentsGiveIdentity)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const EqBandCoefficients cases[] = {
        computeBandCoefficients (EqBandType::Bell, 1000.0f, 6.0f, 1.0f, 0.0f),
        computeBandCoefficients (EqBandType::Bell, nan, 6.0f, 1.0f, 48000.0f),
        computeBandCoefficients (EqBandType::LowShelf, 1000.0f, nan, 1.0f, 48000.0f),
        computeBandCoefficients (EqBandType::Notch, 1000.0f, 0.0f, nan, 48000.0f),
        computeBandCoefficients (EqBandType::HighShelf, 1000.0f, 1.0e6f, 1.0f, 48000.0f),
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.g, 0.0f);
        EXPECT_EQ (c.m0, 1.0f);
        EXPECT_EQ (c.m1, 0.0f);
        EXPECT_EQ (c.m2, 0.0f);
    }
}

// NaN and Inf samples count as silence in every band type; normal input afterwards gives the
// band's normal response.
TEST (LaneOutputEqFaults, NonFiniteInputThenNormalInput)
{
    struct Case { int band, type; float freq, gain, q; };
    const Case cases[] = { { 2, 0, 1000.0f, 12.0f, 1.0f }, { 3, 1, 1000.0f, 0.0f, 2.0f }, { 0, 2, 1000.0f, 0.0f, 0.707f },
                           { 0, 3, 300.0f, 9.0f, 0.707f }, { 7, 4, 1000.0f, 0.0f, 0.707f }, { 7, 5, 3000.0f, -9.0f, 0.707f } };
    for (const auto& c : cases)
    {
        Snapshot s;
        s.onlyBand (c.band, c.type, c.freq, c.gain, c.q, 4.0f);
        auto eq = makeEq (s);
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max() };
        for (const float x : bad)
        {
            float y = x;
            eq.process (0, &y, 1);
            ASSERT_TRUE (std::isfinite (y)) << c.type;
        }
        auto fresh = makeEq (s);
        EXPECT_NEAR (measureEqDb (eq, 2000), measureEqDb (fresh, 2000), 0.001) << "type " << c.type;
    }
}
