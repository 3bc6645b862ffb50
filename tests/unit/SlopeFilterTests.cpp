#include "DspMeasure.h"

#include <processor/dsp/SlopeFilter.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using vortane::dsp::SlopeFilter;
using namespace vortane::test;

namespace
{
constexpr double fs = 48000.0;

SlopeFilter makeFilter (int slopeIndex, float cutoffHz, float q = 0.707f, double sampleRate = fs)
{
    SlopeFilter f;
    f.setSlope (slopeIndex);
    f.setup (cutoffHz, q, sampleRate);
    return f;
}

double measureDb (SlopeFilter f, bool highPass, int frequencyHz, double sampleRate = fs)
{
    return measureGainDb ([&] (float x) { return highPass ? f.processHighPass (x) : f.processLowPass (x); },
                          frequencyHz, sampleRate);
}

// The bilinear image of the analog cascade the filter is designed as: first-order section and
// second-order sections with the Q the filter gives each of them.
double designDb (int slopeIndex, bool highPass, double cutoffHz, double q, double frequencyHz, double sampleRate = fs)
{
    const int sections = SlopeFilter::sectionsForSlope (slopeIndex);
    const double w = warpedRatio (frequencyHz, cutoffHz, sampleRate);
    double db = 0.0;
    if (SlopeFilter::firstOrderForSlope (slopeIndex))
        db += toDb ((highPass ? w : 1.0) / std::sqrt (1.0 + w * w));
    for (int i = 0; i < sections; ++i)
    {
        const double sectionQ = (i == 0 && sections < 16) ? q : 0.707;
        const double k = 1.0 / sectionQ;
        const double num = highPass ? w * w : 1.0;
        db += toDb (num / std::sqrt ((1.0 - w * w) * (1.0 - w * w) + k * k * w * w));
    }
    return db;
}

[[maybe_unused]] constexpr int nominalDbPerOctave[SlopeFilter::numSlopes] = { 6, 12, 18, 24, 30, 36, 48, 72, 96, 192 };
} // namespace

// The figures of a 12 dB/oct low cut at 1 kHz, 48 kHz, measured with sines.
TEST (SlopeFilterResponse, TwelveDbLowCutAtOneKilohertz)
{
    struct Probe { int frequencyHz; double expectedDb; double toleranceDb; };
    const Probe probes[] = { { 100, -40.0, 0.05 }, { 1000, -3.01, 0.02 }, { 10000, 0.0, 0.05 } };
    for (const auto& p : probes)
        EXPECT_NEAR (measureDb (makeFilter (1, 1000.0f), true, p.frequencyHz), p.expectedDb, p.toleranceDb)
            << p.frequencyHz << " Hz";
}

struct SlopeCase
{
    int slopeIndex;
    int dbPerOctave;
    // Two stop-band probes of a 1 kHz low cut: close enough to the asymptote that its local slope
    // is within tolerancePercent of the nominal one, and not so deep that float rounding dominates.
    int farProbeHz, nearProbeHz;
    double tolerancePercent;
};

const SlopeCase slopeCases[] = {
    { 0, 6, 62, 125, 1.5 },    { 1, 12, 125, 250, 1.5 },  { 2, 18, 125, 250, 1.5 }, { 3, 24, 125, 250, 1.5 },
    { 4, 30, 125, 250, 1.5 },  { 5, 36, 125, 250, 1.5 },  { 6, 48, 125, 250, 1.5 }, { 7, 72, 125, 250, 1.5 },
    { 8, 96, 150, 300, 1.5 },
    // Sixteen sections reach the float floor within half an octave; a short span near the cutoff
    // still shows the slope to within 4 %.
    { 9, 192, 380, 450, 4.0 },
};

void PrintTo (const SlopeCase& c, std::ostream* os) { *os << c.dbPerOctave << " dB/oct (index " << c.slopeIndex << ")"; }

class SlopeFilterSlopes : public ::testing::TestWithParam<SlopeCase>
{
};

// Every slope, as low cut and as high cut: the measured response at probe frequencies equals the
// designed cascade (in dB), and each section loses 3.01 dB at the cutoff.
TEST_P (SlopeFilterSlopes, MeasuredResponseMatchesDesign)
{
    const int slope = GetParam().slopeIndex;
    const int sections = SlopeFilter::sectionsForSlope (slope);
    const double cutoffHz = 1000.0;
    // 3.01 dB per first-order section and 20 log10 (0.707) = -3.0116 dB per Butterworth section.
    const double atCutoffDb = (SlopeFilter::firstOrderForSlope (slope) ? -3.0103 : 0.0) + sections * toDb (0.707);

    for (const bool highPass : { true, false })
    {
        const auto f = makeFilter (slope, (float) cutoffHz);
        EXPECT_NEAR (measureDb (f, highPass, 1000), atCutoffDb, 0.01) << "hp " << highPass;

        const int probes[] = { 125, 250, 500, 707, 1414, 2000, 4000, 8000 };
        for (const int probeHz : probes)
        {
            const double expected = designDb (slope, highPass, cutoffHz, 0.707, probeHz);
            if (expected < -200.0)
                continue; // below what a float cascade resolves
            EXPECT_NEAR (measureDb (f, highPass, probeHz), expected, 0.05) << "hp " << highPass << ", " << probeHz << " Hz";
        }
    }
}

// In the stop band each octave costs the nominal slope, for the low cut and for the mirrored high cut.
TEST_P (SlopeFilterSlopes, StopBandSlopeIsNominal)
{
    const auto& c = GetParam();
    const double toleranceDb = c.dbPerOctave * c.tolerancePercent * 0.01;

    const double lowCutHz = 1000.0;
    const auto lc = makeFilter (c.slopeIndex, (float) lowCutHz);
    const double lcOctaves = std::log2 (warpedRatio (c.nearProbeHz, lowCutHz, fs) / warpedRatio (c.farProbeHz, lowCutHz, fs));
    const double lcSlope = (measureDb (lc, true, c.nearProbeHz) - measureDb (lc, true, c.farProbeHz)) / lcOctaves;
    EXPECT_NEAR (lcSlope, c.dbPerOctave, toleranceDb) << "low cut";

    // The high cut at 100 Hz probed at the mirror images of the low-cut probes.
    const double highCutHz = 100.0;
    const int nearHz = (int) std::lround (highCutHz * lowCutHz / c.nearProbeHz);
    const int farHz = (int) std::lround (highCutHz * lowCutHz / c.farProbeHz);
    const auto hc = makeFilter (c.slopeIndex, (float) highCutHz);
    const double hcOctaves = std::log2 (warpedRatio (farHz, highCutHz, fs) / warpedRatio (nearHz, highCutHz, fs));
    const double hcSlope = (measureDb (hc, false, nearHz) - measureDb (hc, false, farHz)) / hcOctaves;
    EXPECT_NEAR (hcSlope, c.dbPerOctave, toleranceDb) << "high cut";
}

INSTANTIATE_TEST_SUITE_P (AllSlopes, SlopeFilterSlopes, ::testing::ValuesIn (slopeCases),
                          [] (const auto& info) { return "Slope" + std::to_string (info.param.slopeIndex); });

// Brickwall is sixteen Butterworth-damped sections: at the cutoff it is 16 x 3.01 dB down, half
// an octave below it 112 dB down, twice as many dB as the 96 dB/oct slope there.
TEST (SlopeFilterBrickwall, SteeperThanNinetySix)
{
    const auto brick = makeFilter (9, 1000.0f);
    const auto ninetySix = makeFilter (8, 1000.0f);
    EXPECT_NEAR (measureDb (brick, true, 1000), -48.19, 0.02);
    EXPECT_NEAR (measureDb (brick, true, 707), -112.04, 0.05);
    EXPECT_NEAR (measureDb (ninetySix, true, 707), -56.02, 0.05);
    // An octave above the cutoff the pass band is back within 4.2 dB.
    EXPECT_NEAR (measureDb (brick, true, 2000), -4.15, 0.01);
}

// Q reaches only the first section: a 12 dB/oct high cut with Q 4 peaks at 20 log10 (4) = +12.04 dB
// at the cutoff; a 24 dB/oct one adds a Butterworth section (-3.01 dB); Brickwall ignores Q.
TEST (SlopeFilterQ, OnlyFirstSectionTakesQ)
{
    EXPECT_NEAR (measureDb (makeFilter (1, 1000.0f, 4.0f), false, 1000), 12.04, 0.02);
    EXPECT_NEAR (measureDb (makeFilter (3, 1000.0f, 4.0f), false, 1000), 12.04 + toDb (0.707), 0.02);
    EXPECT_NEAR (measureDb (makeFilter (9, 1000.0f, 4.0f), false, 1000), 16 * toDb (0.707), 0.02);
    EXPECT_NEAR (measureDb (makeFilter (0, 1000.0f, 4.0f), false, 1000), -3.01, 0.01);

    const auto limited = makeFilter (3, 1000.0f, 100.0f);
    EXPECT_FLOAT_EQ (limited.getSection (0).k, 1.0f / 40.0f);
    EXPECT_FLOAT_EQ (limited.getSection (1).k, 1.0f / 0.707f);

    const auto brick = makeFilter (9, 1000.0f, 4.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (brick.getSection (i).k, 1.0f / 0.707f) << "section " << i;
}

TEST (SlopeFilterSetup, SlopeIndexAndCutoffAreClamped)
{
    const auto low = makeFilter (-3, 1000.0f);
    EXPECT_EQ (low.getNumActiveSections(), 0);
    EXPECT_TRUE (low.isFirstOrderOn());
    const auto high = makeFilter (12, 1000.0f);
    EXPECT_EQ (high.getNumActiveSections(), 16);
    EXPECT_FALSE (high.isFirstOrderOn());

    struct Case { float cutoffHz; double sampleRate; double effectiveHz; };
    const Case cases[] = { { 5.0f, 48000.0, 20.0 }, { 30000.0f, 48000.0, 21600.0 }, { 22000.0f, 44100.0, 19845.0 },
                           { 1000.0f, 48000.0, 1000.0 } };
    for (const auto& c : cases)
    {
        const auto f = makeFilter (1, c.cutoffHz, 0.707f, c.sampleRate);
        EXPECT_FLOAT_EQ (f.getSection (0).g, (float) std::tan (pi * c.effectiveHz / c.sampleRate)) << c.cutoffHz;
    }

    // First-order coefficient G = g / (1 + g).
    const auto first = makeFilter (0, 1000.0f);
    const double g = std::tan (pi * 1000.0 / fs);
    EXPECT_FLOAT_EQ (first.getFirstOrderCoefficient(), (float) (g / (1.0 + g)));
}

// Going from 96 to 24 dB/oct clears sections 3..8 and keeps the states of sections 1 and 2; losing
// the first-order section clears its state.
TEST (SlopeFilterSetup, SlopeChangeClearsOnlyDeactivatedSections)
{
    auto f = makeFilter (8, 500.0f);
    for (int n = 0; n < 200; ++n)
        f.processLowPass (std::sin (0.05 * n) > 0.0 ? 1.0f : -0.5f);

    SlopeFilter::Section before[8];
    for (int i = 0; i < 8; ++i)
    {
        before[i] = f.getSection (i);
        ASSERT_NE (before[i].s1, 0.0f) << i;
        ASSERT_NE (before[i].s2, 0.0f) << i;
    }

    f.setSlope (3);
    EXPECT_EQ (f.getNumActiveSections(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (f.getSection (i).s1, before[i].s1) << i;
        EXPECT_EQ (f.getSection (i).s2, before[i].s2) << i;
    }
    for (int i = 2; i < 8; ++i)
    {
        EXPECT_EQ (f.getSection (i).s1, 0.0f) << i;
        EXPECT_EQ (f.getSection (i).s2, 0.0f) << i;
    }

    auto odd = makeFilter (2, 500.0f);
    for (int n = 0; n < 50; ++n)
        odd.processHighPass (1.0f);
    ASSERT_NE (odd.getFirstOrderState(), 0.0f);
    odd.setSlope (4); // 30 dB/oct keeps the first-order section and its state
    EXPECT_NE (odd.getFirstOrderState(), 0.0f);
    odd.setSlope (3);
    EXPECT_EQ (odd.getFirstOrderState(), 0.0f);
}

// With only the first-order section, low-pass and high-pass outputs of the same state add up to the input.
TEST (SlopeFilterSetup, FirstOrderLowAndHighPassSumToInput)
{
    auto lp = makeFilter (0, 700.0f);
    auto hp = lp;
    for (int n = 0; n < 1000; ++n)
    {
        const float x = (float) std::sin (0.37 * n) + 0.25f * (float) std::cos (0.011 * n);
        EXPECT_NEAR (lp.processLowPass (x) + hp.processHighPass (x), x, 1.0e-6f) << n;
    }
}

// A copy of the coefficients behaves exactly as the source but keeps its own states.
TEST (SlopeFilterSetup, CopiedCoefficientsKeepOwnStates)
{
    auto source = makeFilter (5, 3000.0f, 2.0f);
    auto copy = makeFilter (1, 100.0f);
    copy.copyCoefficientsFrom (source);
    EXPECT_EQ (copy.getNumActiveSections(), 3);
    for (int n = 0; n < 2000; ++n)
    {
        const float x = (float) std::sin (0.2 * n);
        ASSERT_EQ (copy.processHighPass (x), source.processHighPass (x)) << n;
    }
    source.reset();
    EXPECT_NE (copy.getSection (0).s1, 0.0f);
}

// Set-up at a rate of zero or with non-finite values leaves the last good coefficients in place.
TEST (SlopeFilterFaults, BadSetupKeepsCoefficients)
{
    auto f = makeFilter (3, 1000.0f);
    const auto good = f.getSection (0);
    f.setup (1000.0f, 0.707f, 0.0);
    f.setup (std::numeric_limits<float>::quiet_NaN(), 0.707f, fs);
    f.setup (1000.0f, std::numeric_limits<float>::infinity(), fs);
    EXPECT_EQ (f.getSection (0).g, good.g);
    EXPECT_EQ (f.getSection (0).a1, good.a1);
    EXPECT_NEAR (measureDb (f, true, 100), designDb (3, true, 1000.0, 0.707, 100), 0.05);
}

// A NaN or Inf sample counts as silence: the filter's output is finite and, sample for sample,
// that of a filter given 0 there. An overflowing state is reset and the filter carries on.
TEST (SlopeFilterFaults, NonFiniteInputThenNormalInput)
{
    for (const bool highPass : { true, false })
    {
        auto f = makeFilter (9, 2000.0f);
        auto reference = f;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        for (int n = 0; n < 4000; ++n)
        {
            const float x = (float) std::sin (0.3 * n);
            const bool bad = n == 100 || n == 101 || n == 2000;
            const float in = ! bad ? x : (n == 2000 ? -inf : (n == 100 ? nan : inf));
            const float y = highPass ? f.processHighPass (in) : f.processLowPass (in);
            const float r = highPass ? reference.processHighPass (bad ? 0.0f : x) : reference.processLowPass (bad ? 0.0f : x);
            ASSERT_TRUE (std::isfinite (y)) << n;
            ASSERT_EQ (y, r) << n;
        }

        // Alternating full-scale float values overflow the resonating cascade; the output stays
        // finite and, after the burst, the filter has its designed response again.
        for (int n = 0; n < 64; ++n)
        {
            const float x = (n & 1) ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
            ASSERT_TRUE (std::isfinite (highPass ? f.processHighPass (x) : f.processLowPass (x))) << n;
        }
        EXPECT_NEAR (measureDb (f, highPass, 1000), designDb (9, highPass, 2000.0, 0.707, 1000), 0.05);
    }
}
