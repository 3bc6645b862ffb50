#include "EffectTestSignals.h"
#include "fx/effects/ReverbUnit.h"

#include <gtest/gtest.h>

#include <iostream>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace vortane;
using namespace vortane::test;
using Reverb = fx::ReverbUnit;

namespace
{
// Pre-delay 20 ms, sync index 1, size 50, decay 4000 ms, feedback 50, width 100, dry/wet 100.
std::array<float, 7> defaultValues() { return { 20, 1, 50, 4000, 50, 100, 100 }; }

void runBlocks (Reverb& reverb, std::vector<float>& left, std::vector<float>& right, int blockSize,
                const std::array<float, 7>& values, bool synced = false, double bpm = 120.0)
{
    for (size_t pos = 0; pos < left.size(); pos += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, left.size() - pos);
        reverb.process (left.data() + pos, right.data() + pos, left.data() + pos, right.data() + pos, n, values.data(), synced, bpm);
    }
}

// Decay to -60 dB from the energy decay curve (backward-integrated), extrapolated from -5..-35 dB.
double decayTimeSeconds (const std::vector<float>& l, const std::vector<float>& r, double fs)
{
    std::vector<double> edc (l.size());
    double acc = 0.0;
    for (size_t i = l.size(); i-- > 0;)
        edc[i] = (acc += (double) l[i] * l[i] + (double) r[i] * r[i]);
    auto firstBelow = [&] (double db)
    {
        for (size_t i = 0; i < edc.size(); ++i)
            if (10.0 * std::log10 (edc[i] / edc[0]) <= db)
                return (double) i;
        return (double) edc.size();
    };
    return 2.0 * (firstBelow (-35.0) - firstBelow (-5.0)) / fs;
}
} // namespace

// The lines lose 60 dB in T = 19.9 d^2 + 0.1 s (d = DECAY / 10000) at low frequencies and in
// feedback x T at high ones (feedback = FEEDBACK x 0.007 + 0.2 = 0.55 at 50), so a broadband
// impulse decays to -60 dB between 0.55 T and T; 5 % margin for the all-pass delay in each loop.
TEST (ReverbUnit, DecayTimeFollowsDecaySetting)
{
    struct Case
    {
        float decayMs;
        double t; // seconds
    };
    for (const Case c : { Case { 4000.0f, 19.9 * 0.16 + 0.1 }, Case { 1000.0f, 19.9 * 0.01 + 0.1 } })
    {
        const double fs = 48000.0;
        Reverb reverb ((float) fs);
        auto values = defaultValues();
        values[Reverb::predelayMs] = 0.0f;
        values[Reverb::predelaySync] = 0.0f;
        values[Reverb::decayMs] = c.decayMs;

        std::vector<float> settleL (48000, 0.0f), settleR (48000, 0.0f); // smoothers reach their targets
        runBlocks (reverb, settleL, settleR, 512, values);

        std::vector<float> l ((size_t) (fs * (3.0 * c.t + 1.0)), 0.0f), r = l;
        l[0] = r[0] = 1.0f;
        runBlocks (reverb, l, r, 512, values);
        const double t60 = decayTimeSeconds (l, r, fs);
        EXPECT_GE (t60, 0.55 * c.t * 0.95) << "decay " << c.decayMs << " ms";
        EXPECT_LE (t60, c.t * 1.05) << "decay " << c.decayMs << " ms";
    }
}

// Dry/wet 0: the smoothed wet falls by 0.5 % per sample from 1 (about 1378 samples to 0.001);
// from the first block that starts below the threshold the output is the input, bit for bit.
TEST (ReverbUnit, DryWetZeroPassesInputExactlyOnceWetHasFallen)
{
    Reverb reverb (48000.0f);
    auto values = defaultValues();
    values[Reverb::dryWetPercent] = 0.0f;
    const int block = 256;
    auto inL = whiteNoise (0.5f, block * 40, 11), inR = whiteNoise (0.5f, block * 40, 12);
    auto outL = inL, outR = inR;
    runBlocks (reverb, outL, outR, block, values);

    int firstExactBlock = -1;
    for (int b = 0; b < 40 && firstExactBlock < 0; ++b)
        if (std::equal (outL.begin() + b * block, outL.end(), inL.begin() + b * block)
            && std::equal (outR.begin() + b * block, outR.end(), inR.begin() + b * block))
            firstExactBlock = b;
    // 0.995^n < 0.001 first at n = 1379: block 5 (samples 1280..1535) still smooths, block 6 passes.
    EXPECT_EQ (firstExactBlock, 6);

    // The pass-through still turns non-finite samples into 0.
    std::vector<float> l { 0.25f, std::numeric_limits<float>::quiet_NaN(), -0.5f }, r { std::numeric_limits<float>::infinity(), 0.125f, 1.0f };
    runBlocks (reverb, l, r, 3, values);
    EXPECT_EQ (l, (std::vector<float> { 0.25f, 0.0f, -0.5f }));
    EXPECT_EQ (r, (std::vector<float> { 0.0f, 0.125f, 1.0f }));
}

// The makeup gain (24, up to 120 for short decays) comes before the +-0.98 soft limit and the
// full-scale ceiling of the wet signal: a -12 dBFS tone and full-scale noise never go above 0 dBFS
// (with the limit in front of the makeup they reached +11.6 to +17.1 dBFS, with the knee alone
// after it +2.0 to +4.1 dBFS).
TEST (ReverbUnit, OutputFiniteAndBoundedForLoudInput)
{
    const double fs = 48000.0;
    for (const float decayMs : { 4000.0f, 10000.0f })
        for (const bool noise : { false, true })
        {
            Reverb reverb ((float) fs);
            auto values = defaultValues();
            values[Reverb::decayMs] = decayMs;
            const int n = (int) fs * 20;
            auto l = noise ? whiteNoise (1.0f, n, 5) : sine (1000.0, 0.25118864, fs, n);
            auto r = noise ? whiteNoise (1.0f, n, 6) : l;
            runBlocks (reverb, l, r, 512, values);
            for (size_t i = 0; i < l.size(); ++i)
                ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]));
            const double peakDb = toDb (std::max (peakOf (l), peakOf (r)));
            EXPECT_LE (peakDb, 0.0) << decayMs << (noise ? " noise" : " sine");
            std::cout << "reverb peak, decay " << decayMs << " ms, " << (noise ? "full-scale noise" : "-12 dBFS 1 kHz sine")
                      << ": " << peakDb << " dBFS\n";
        }
}

// A NaN or Inf sample counts as 0: the output equals that of the same signal with zeros there.
TEST (ReverbUnit, NonFiniteInputCountsAsZero)
{
    const double fs = 48000.0;
    Reverb withBad ((float) fs), withZero ((float) fs);
    auto l = sine (440.0, 0.5, fs, 48000), r = l;
    auto zl = l, zr = r;
    for (int i = 1000; i < 1100; ++i)
    {
        l[(size_t) i] = std::numeric_limits<float>::quiet_NaN();
        r[(size_t) i] = i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        zl[(size_t) i] = zr[(size_t) i] = 0.0f;
    }
    runBlocks (withBad, l, r, 512, defaultValues());
    runBlocks (withZero, zl, zr, 512, defaultValues());
    EXPECT_EQ (l, zl);
    EXPECT_EQ (r, zr);
    EXPECT_GT (peakOf (l, 24000), 0.01f); // and it still reverberates
}

//==============================================================================
class ReverbHostTest : public ::testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P (ReverbHostTest, NoiseSilenceResetAndNonFinite)
{
    const auto [fs, block] = GetParam();
    Reverb reverb ((float) fs);
    auto values = defaultValues();
    values[Reverb::decayMs] = 1000.0f; // T = 0.3 s keeps the tail short

    // Noise: finite, no subnormals.
    const int n = (int) (fs * 0.5);
    auto l = whiteNoise (1.0f, n, 21), r = whiteNoise (1.0f, n, 22);
    runBlocks (reverb, l, r, block, values);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;
        ASSERT_FALSE (isSubnormal (l[i]) || isSubnormal (r[i])) << i;
    }

    // Silence: states are flushed below 1e-15, so 4 s (13 x T) after the input stops the output
    // is exactly 0 and nothing on the way was subnormal.
    std::vector<float> sl ((size_t) (fs * 4.0), 0.0f), sr = sl;
    runBlocks (reverb, sl, sr, block, values);
    for (size_t i = 0; i < sl.size(); ++i)
        ASSERT_FALSE (isSubnormal (sl[i]) || isSubnormal (sr[i])) << i;
    EXPECT_EQ (peakOf (sl, (int) sl.size() - (int) fs / 10), 0.0f);
    EXPECT_EQ (peakOf (sr, (int) sr.size() - (int) fs / 10), 0.0f);

    // Reset right after loud noise: silence in gives exact zeros from the first sample.
    auto loudL = whiteNoise (1.0f, n, 23), loudR = whiteNoise (1.0f, n, 24);
    runBlocks (reverb, loudL, loudR, block, values);
    reverb.reset();
    std::vector<float> zl ((size_t) fs, 0.0f), zr = zl;
    runBlocks (reverb, zl, zr, block, values);
    EXPECT_EQ (peakOf (zl), 0.0f);
    EXPECT_EQ (peakOf (zr), 0.0f);

    // NaN and Inf, then a tone: finite throughout and the tone's reverb is back.
    auto bl = sine (500.0, 0.5, fs, n), br = bl;
    for (int i = 0; i < 64; ++i)
        bl[(size_t) (10 + i)] = br[(size_t) (20 + i)] = std::numeric_limits<float>::quiet_NaN();
    br[5] = std::numeric_limits<float>::infinity();
    runBlocks (reverb, bl, br, block, values);
    for (size_t i = 0; i < bl.size(); ++i)
        ASSERT_TRUE (std::isfinite (bl[i]) && std::isfinite (br[i])) << i;
    EXPECT_GT (toDb (toneAmplitude (bl, n - 8192, 8192, 500.0, fs) / 0.5), -40.0);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, ReverbHostTest,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                                              ::testing::Values (1, 17, 512, 4096)));

// Finite samples near the float limit overflow inside the network; it restarts instead of
// carrying inf/NaN in its lines, so a tone afterwards reverberates like in a fresh unit.
TEST (ReverbUnit, OverflowingInputRestartsTheNetwork)
{
    const double fs = 48000.0;
    Reverb hit ((float) fs), fresh ((float) fs);
    auto burstL = std::vector<float> (256, 3.0e38f), burstR = burstL; // (L + R) overflows
    for (size_t i = 0; i < burstL.size(); i += 2)
        burstL[i] = burstR[i] = -3.0e38f;
    runBlocks (hit, burstL, burstR, 256, defaultValues());
    for (size_t i = 0; i < burstL.size(); ++i)
        ASSERT_TRUE (std::isfinite (burstL[i]) && std::isfinite (burstR[i])) << i;

    const int n = 96000;
    auto l = sine (500.0, 0.5, fs, n), r = l;
    auto fl = l, fr = r;
    runBlocks (hit, l, r, 512, defaultValues());
    runBlocks (fresh, fl, fr, 512, defaultValues());
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;
    const double level = toneAmplitude (l, n - 16384, 16384, 500.0, fs);
    const double freshLevel = toneAmplitude (fl, n - 16384, 16384, 500.0, fs);
    EXPECT_GT (freshLevel, 0.01);
    EXPECT_NEAR (toDb (level / freshLevel), 0.0, 6.0);
}
