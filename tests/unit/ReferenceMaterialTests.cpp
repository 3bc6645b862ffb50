// The reference material the presets are judged on, and the measures that judge them, checked on
// signals whose answers are known in advance.
#include "reference/AudioMeasures.h"
#include "reference/ReferenceMaterial.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <tuple>

using namespace vortane::reference;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

StereoSignal silence (int n) { return { std::vector<float> ((size_t) n, 0.0f), std::vector<float> ((size_t) n, 0.0f) }; }

StereoSignal sine (int n, double hz, float amplitude, float rightGain = 1.0f)
{
    auto s = silence (n);
    for (int i = 0; i < n; ++i)
    {
        const float v = amplitude * (float) std::sin (2.0 * pi * hz * i / rate);
        s.left[(size_t) i] = v;
        s.right[(size_t) i] = v * rightGain;
    }
    return s;
}

StereoSignal noise (int n, float amplitude, unsigned seed)
{
    auto s = silence (n);
    unsigned state = seed;
    for (int i = 0; i < n; ++i)
        for (auto* channel : { &s.left, &s.right })
        {
            state = state * 1664525u + 1013904223u;
            (*channel)[(size_t) i] = amplitude * ((float) (state >> 8) / 8388608.0f - 1.0f);
        }
    return s;
}
} // namespace

class ReferenceMaterialKinds : public ::testing::TestWithParam<MaterialKind>
{
};

TEST_P (ReferenceMaterialKinds, IsFourSecondsOfFiniteStereoAtItsPeakAndTheSameEveryTime)
{
    const auto kind = GetParam();
    const auto m = makeMaterial (kind);
    ASSERT_EQ ((int) m.left.size(), lengthSamples);
    ASSERT_EQ ((int) m.right.size(), lengthSamples);
    const StereoSignal s { m.left, m.right };
    EXPECT_TRUE (allFinite (s));
    const double expectedPeak = kind == MaterialKind::voice ? -4.0 : (kind == MaterialKind::pad ? -6.0 : -2.0);
    EXPECT_NEAR (peakDb (s), expectedPeak, 0.01);
    // Music, not a test tone: between 10 and 20 dB from peak to RMS.
    EXPECT_GT (crestFactorDb (s), 10.0);
    EXPECT_LT (crestFactorDb (s), 20.0);
    ASSERT_FALSE (m.onsets.empty());
    EXPECT_TRUE (std::is_sorted (m.onsets.begin(), m.onsets.end()));
    EXPECT_GE (m.onsets.front(), 0);
    EXPECT_LT (m.onsets.back(), lengthSamples);

    const auto again = makeMaterial (kind);
    EXPECT_EQ (again.left, m.left);
    EXPECT_EQ (again.right, m.right);
    EXPECT_EQ (again.onsets, m.onsets);
}

namespace vortane::reference
{
// gtest names a case by what it prints: a material prints as its name.
inline void PrintTo (MaterialKind kind, std::ostream* os) { *os << materialName (kind); }
} // namespace vortane::reference

INSTANTIATE_TEST_SUITE_P (Material, ReferenceMaterialKinds, ::testing::ValuesIn (allMaterialKinds()),
                          [] (const auto& info) { return materialName (info.param); });

TEST (ReferenceMaterial, PiecesHaveTheCharacterTheirNamesPromise)
{
    const auto measure = [] (MaterialKind k) {
        const auto m = makeMaterial (k);
        return StereoSignal { m.left, m.right };
    };
    const auto drums = measure (MaterialKind::drums), bass = measure (MaterialKind::bass), voice = measure (MaterialKind::voice),
               chords = measure (MaterialKind::chords), pad = measure (MaterialKind::pad);
    // The bass and the pad have nothing above 8 kHz; hats and consonants do.
    EXPECT_LT (energyAboveDb (bass, 8000.0, rate), -80.0);
    EXPECT_LT (energyAboveDb (pad, 8000.0, rate), -80.0);
    EXPECT_GT (energyAboveDb (drums, 8000.0, rate), -35.0);
    EXPECT_GT (energyAboveDb (voice, 8000.0, rate), -45.0);
    // Centroids in their registers.
    EXPECT_LT (spectralCentroidHz (bass, rate), 400.0);
    EXPECT_GT (spectralCentroidHz (drums, rate), 1000.0);
    // The bass and the voice are mono; chords and pad are spread.
    EXPECT_LT (sideToMidDb (bass), -100.0);
    EXPECT_LT (sideToMidDb (voice), -100.0);
    EXPECT_GT (sideToMidDb (chords), -15.0);
    EXPECT_GT (sideToMidDb (pad), -6.0);
    // Drum hits at 120 BPM: the kicks and snares on the quarter notes.
    const auto m = makeMaterial (MaterialKind::drums);
    EXPECT_EQ (m.onsets.size(), 8u);
    for (size_t i = 0; i < m.onsets.size(); ++i)
        EXPECT_EQ (m.onsets[i], (int) i * 24000);
}

TEST (ReferenceMaterial, KindsByName)
{
    MaterialKind kind = MaterialKind::mix;
    for (auto k : allMaterialKinds())
    {
        ASSERT_TRUE (materialKindFromName (materialName (k), kind));
        EXPECT_EQ (kind, k);
    }
    EXPECT_FALSE (materialKindFromName ("polka", kind));
}

TEST (AudioMeasures, LevelsOfASine)
{
    const auto s = sine (48000, 1000.0, 0.5f);
    EXPECT_NEAR (peakDb (s), -6.02, 0.01);
    EXPECT_NEAR (rmsDb (s), -9.03, 0.01);
    EXPECT_NEAR (crestFactorDb (s), 3.01, 0.01);
    EXPECT_TRUE (allFinite (s));
    auto bad = s;
    bad.right[100] = std::nanf ("");
    EXPECT_FALSE (allFinite (bad));
    EXPECT_EQ (rmsDb (silence (10)), floorDb);
    EXPECT_EQ (crestFactorDb (silence (10)), 0.0);
}

TEST (AudioMeasures, EnergyInTheWindowsAfterOnsets)
{
    // Bursts of 0.5 at each onset lasting 100 ms, then 0.05 for the next 300 ms: the window
    // 100-400 ms after each onset holds only the quiet part.
    auto s = silence (96000);
    const std::vector<int> onsets { 0, 48000 };
    for (int onset : onsets)
        for (int i = 0; i < 19200; ++i)
        {
            const float v = i < 4800 ? 0.5f : 0.05f;
            s.left[(size_t) (onset + i)] = v;
            s.right[(size_t) (onset + i)] = v;
        }
    EXPECT_NEAR (energyAfterOnsetsDb (s, onsets, 100.0, 400.0, rate), 20.0 * std::log10 (0.05), 0.01);
    EXPECT_NEAR (energyAfterOnsetsDb (s, onsets, 0.0, 100.0, rate), 20.0 * std::log10 (0.5), 0.01);
    // A window past the end is clipped, one wholly outside is skipped.
    EXPECT_NEAR (energyAfterOnsetsDb (s, { 90000, 200000 }, 0.0, 400.0, rate), floorDb, 0.01);

    // Between onsets each window also ends at the next onset: a second hit 200 ms after the first
    // keeps its own loud 100 ms out of the first hit's window.
    auto two = s;
    for (int i = 9600; i < 28800; ++i)
        two.left[(size_t) i] = two.right[(size_t) i] = i < 14400 ? 0.5f : 0.05f;
    EXPECT_NEAR (energyBetweenOnsetsDb (two, { 0, 9600, 48000 }, 100.0, 400.0, rate), 20.0 * std::log10 (0.05), 0.01);
    EXPECT_GT (energyAfterOnsetsDb (two, { 0, 9600, 48000 }, 100.0, 400.0, rate), 20.0 * std::log10 (0.05) + 6.0);
}

// 24 dB per octave below the cutoff: -3 dB at it, about -24 dB an octave above, 0 dB well below.
TEST (AudioMeasures, LowPassedKeepsTheBandBelowTheCutoff)
{
    for (const auto& [hz, expectedDb, toleranceDb] : { std::tuple { 40.0, 0.0, 0.1 }, std::tuple { 150.0, -3.01, 0.1 },
                                                       std::tuple { 300.0, -24.1, 0.5 }, std::tuple { 1000.0, -66.0, 1.5 } })
    {
        const auto in = sine (96000, hz, 0.5f);
        const auto out = lowPassed (in, 150.0, rate);
        StereoSignal settled { { out.left.begin() + 48000, out.left.end() }, { out.right.begin() + 48000, out.right.end() } };
        EXPECT_NEAR (rmsDb (settled) - rmsDb (in), expectedDb, toleranceDb) << hz << " Hz";
    }
}

TEST (AudioMeasures, PowerAboveACutoffAndTheCentroid)
{
    // 0.1 at 1 kHz (-23 dB of power per channel, two channels summed: -20) plus 0.01 at 10 kHz.
    auto s = sine (48000, 1000.0, 0.1f);
    const auto high = sine (48000, 10000.0, 0.01f);
    for (int i = 0; i < s.length(); ++i)
    {
        s.left[(size_t) i] += high.left[(size_t) i];
        s.right[(size_t) i] += high.right[(size_t) i];
    }
    EXPECT_NEAR (energyAboveDb (s, 8000.0, rate), 10.0 * std::log10 (2.0 * 0.01 * 0.01 / 2.0), 0.2);
    EXPECT_LT (energyAboveDb (sine (48000, 1000.0, 0.1f), 8000.0, rate), -90.0);
    // Power-weighted: (1000 * 1 + 10000 * 0.01) / 1.01.
    EXPECT_NEAR (spectralCentroidHz (s, rate), (1000.0 + 100.0) / 1.01, 5.0);
    EXPECT_NEAR (spectralCentroidHz (sine (48000, 440.0, 0.3f), rate), 440.0, 2.0);
    EXPECT_NEAR (semitonesBetween (440.0, 880.0), 12.0, 1e-9);
    EXPECT_NEAR (semitonesBetween (440.0, 220.0), -12.0, 1e-9);
}

TEST (AudioMeasures, SideToMid)
{
    EXPECT_NEAR (sideToMidDb (sine (4800, 500.0, 0.5f)), -120.0, 0.01) << "mono";
    // L = 1, R = 0.5: mid 0.75, side 0.25.
    EXPECT_NEAR (sideToMidDb (sine (4800, 500.0, 0.5f, 0.5f)), 20.0 * std::log10 (0.25 / 0.75), 0.01);
    EXPECT_EQ (sideToMidDb (sine (4800, 500.0, 0.5f, -1.0f)), -floorDb) << "no mid at all";
    EXPECT_EQ (sideToMidDb (silence (10)), floorDb);
}

TEST (AudioMeasures, RepeatPeriodOfARepeatedSlice)
{
    // A 150 ms slice of noise played six times: the period is found to the sample with a
    // correlation near 1, while plain noise correlates with itself nowhere.
    const int period = 7200;
    const auto slice = noise (period, 0.3f, 5);
    auto s = silence (6 * period);
    for (int i = 0; i < s.length(); ++i)
    {
        s.left[(size_t) i] = slice.left[(size_t) (i % period)];
        s.right[(size_t) i] = slice.right[(size_t) (i % period)];
    }
    const auto found = findRepeatPeriod (s, 480, 24000);
    EXPECT_EQ (found.lagSamples, period);
    EXPECT_GT (found.correlation, 0.99);
    EXPECT_NEAR (autocorrelationAt (s, period), found.correlation, 1e-6);
    EXPECT_LT (findRepeatPeriod (noise (6 * period, 0.3f, 9), 480, 24000).correlation, 0.1);
}

TEST (AudioMeasures, ChangeFoundInsideARegion)
{
    // A burst at 1.0-1.1 s; a difference of 0.1 inside it and 0.01 for the rest of the second.
    auto burst = silence (96000);
    for (int i = 48000; i < 52800; ++i)
        burst.left[(size_t) i] = burst.right[(size_t) i] = 0.5f;
    const auto region = activeRegion (burst, -40.0, 1.0, 5.0, rate);
    EXPECT_NEAR (regionCoverage (region), (4800.0 + 2 * 240.0 + 48.0 * 7) / 96000.0, 0.005);
    EXPECT_EQ (region[47000], 0);
    EXPECT_EQ (region[50000], 1);
    EXPECT_EQ (region[60000], 0);

    auto changed = burst;
    for (int i = 0; i < changed.length(); ++i)
    {
        const float d = region[(size_t) i] != 0 ? 0.1f : 0.001f;
        changed.left[(size_t) i] += d;
        changed.right[(size_t) i] += d;
    }
    const auto d = difference (changed, burst);
    const double inside = 0.1 * 0.1 * 4800.0 * 1.07, outside = 0.001 * 0.001 * 96000.0;
    EXPECT_NEAR (shareInside (d, region), inside / (inside + outside), 0.01);
    EXPECT_EQ (shareInside (silence (10), region), 0.0);
}

TEST (AudioMeasures, SpectralDistanceGrowsWithTheDifference)
{
    const auto a = noise (48000, 0.2f, 3);
    EXPECT_NEAR (spectralDistanceDb (a, a, rate), 0.0, 1e-9);
    auto quieter = a;
    for (auto* channel : { &quieter.left, &quieter.right })
        for (auto& x : *channel)
            x *= 0.5f;
    EXPECT_NEAR (spectralDistanceDb (a, quieter, rate), 6.02, 0.05) << "a gain change reads as its dB";
    // Two different noises of the same colour and level are close (the few bins of the lowest
    // bands make them differ by a few dB); a sine is far from noise.
    EXPECT_LT (spectralDistanceDb (a, noise (48000, 0.2f, 4), rate), 6.0);
    EXPECT_GT (spectralDistanceDb (a, sine (48000, 1000.0, 0.2f), rate), 20.0);
    // Width counts: the same noise in both channels (no side at all) is far from a stereo noise.
    auto mono = a;
    mono.right = mono.left;
    EXPECT_GT (spectralDistanceDb (a, mono, rate), 20.0);
    EXPECT_NEAR (spectralDistanceDb (bandLevels (a, rate), bandLevels (quieter, rate)), spectralDistanceDb (a, quieter, rate), 1e-9);
}

// A fixed colouring (gain and a one-pole low-pass) stays still against its input; the same noise
// through a comb whose delay sweeps 1-8 ms over two seconds moves, as a flanger does.
TEST (AudioMeasures, ColouringMovementSeparatesASweepFromAFixedFilter)
{
    const auto input = noise (4 * 48000, 0.2f, 7);
    auto fixed = input;
    auto swept = input;
    for (auto* channel : { &fixed.left, &fixed.right })
    {
        float state = 0.0f;
        for (auto& x : *channel)
            x = state += 0.3f * (0.5f * x - state);
    }
    for (auto [in, out] : { std::pair { &input.left, &swept.left }, std::pair { &input.right, &swept.right } })
        for (size_t i = 0; i < in->size(); ++i)
        {
            const double delayMs = 4.5 - 3.5 * std::cos (2.0 * pi * 0.5 * (double) i / rate);
            const auto delayed = (long) i - (long) std::lround (delayMs * 0.001 * rate);
            (*out)[i] = 0.5f * ((*in)[i] + (delayed >= 0 ? (*in)[(size_t) delayed] : 0.0f));
        }
    EXPECT_NEAR (colouringMovementDb (input, input, rate), 0.0, 1e-9);
    EXPECT_LT (colouringMovementDb (input, fixed, rate), 0.5);
    EXPECT_GT (colouringMovementDb (input, swept, rate), 2.0);
}

namespace
{
// A signal for the loudness meter: tones of (frequency, peak dBFS, seconds) one after another, in
// the left channel, and in the right one too unless leftOnly; silence where the frequency is 0.
struct LoudnessCase
{
    const char* name;
    double rate;
    std::vector<std::array<double, 3>> parts;
    bool leftOnly;
    double expectedLufs; // floorDb: nothing passes the gates
    double tolerance;
};

void PrintTo (const LoudnessCase& c, std::ostream* os) { *os << c.name; }

StereoSignal tones (const LoudnessCase& c)
{
    StereoSignal s;
    double phase = 0.0;
    for (const auto& [hz, db, seconds] : c.parts)
        for (int i = 0; i < (int) std::lround (seconds * c.rate); ++i)
        {
            const float v = hz > 0.0 ? (float) (std::pow (10.0, db / 20.0) * std::sin (phase)) : 0.0f;
            phase += 2.0 * pi * hz / c.rate;
            s.left.push_back (v);
            s.right.push_back (c.leftOnly ? 0.0f : v);
        }
    return s;
}
} // namespace

class IntegratedLoudness : public ::testing::TestWithParam<LoudnessCase>
{
};

// The figures the standard gives (a full-scale 1 kHz sine in one channel reads -3.01 LKFS), at
// several rates, through both gates and the K-weighting's shelf and high-pass.
TEST_P (IntegratedLoudness, ReadsWhatTheStandardSays)
{
    const auto& c = GetParam();
    EXPECT_NEAR (integratedLoudnessLufs (tones (c), c.rate), c.expectedLufs, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (
    Bs1770, IntegratedLoudness,
    ::testing::Values (
        LoudnessCase { "FullScaleLeftOnlyAt48k", 48000.0, { { 1000.0, 0.0, 3.0 } }, true, -3.01, 0.02 },
        LoudnessCase { "FullScaleLeftOnlyAt44k", 44100.0, { { 1000.0, 0.0, 3.0 } }, true, -3.01, 0.02 },
        LoudnessCase { "FullScaleLeftOnlyAt96k", 96000.0, { { 1000.0, 0.0, 3.0 } }, true, -3.01, 0.02 },
        LoudnessCase { "Minus20BothChannels", 48000.0, { { 1000.0, -20.0, 3.0 } }, false, -20.0, 0.02 },
        LoudnessCase { "Minus20BothChannelsAt22k", 22050.0, { { 1000.0, -20.0, 3.0 } }, false, -20.0, 0.05 },
        // Silence is below the absolute gate: only the 17 blocks of the tone and the 3 that straddle
        // its end count (power 18.5 of 20 blocks: -0.34 dB), not the 17 silent ones (-3.0 dB).
        LoudnessCase { "HalfSilence", 48000.0, { { 1000.0, -20.0, 2.0 }, { 0.0, 0.0, 2.0 } }, false, -20.34, 0.02 },
        // A part 20 dB down is below the relative gate (ungated, the mean would read -22.9): the
        // same 20 blocks count, the last three with a little of the quiet part in them.
        LoudnessCase { "QuietHalfGatedOut", 48000.0, { { 1000.0, -20.0, 2.0 }, { 1000.0, -40.0, 2.0 } }, false, -20.33, 0.02 },
        // A part 6 dB down passes both gates: the power mean over all 37 blocks.
        LoudnessCase { "SixDownHalfCounts", 48000.0, { { 1000.0, -20.0, 2.0 }, { 1000.0, -26.0, 2.0 } }, false, -22.04, 0.02 },
        // The shelf lifts the top by 4 dB, where 1 kHz gets 0.69 dB (the -0.691 of the formula).
        LoudnessCase { "ShelfAt10k", 48000.0, { { 10000.0, -20.0, 3.0 } }, false, -16.69, 0.1 },
        LoudnessCase { "HighPassAt20Hz", 48000.0, { { 20.0, -20.0, 3.0 } }, false, -33.0, 1.0 },
        LoudnessCase { "TooShortForABlock", 48000.0, { { 1000.0, -20.0, 0.39 } }, false, floorDb, 0.0 },
        LoudnessCase { "BelowTheAbsoluteGate", 48000.0, { { 1000.0, -75.0, 3.0 } }, false, floorDb, 0.0 }),
    [] (const auto& info) { return std::string (info.param.name); });
