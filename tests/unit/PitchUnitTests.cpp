#include "EffectTestSignals.h"
#include "fx/effects/PitchUnit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace vortane;
using namespace vortane::test;

namespace
{
// Owns the seven value cells the unit reads, as the engine does.
struct PitchRig
{
    std::array<float, 7> cells { 0, 0, 0, 0, 0, 0, 100 };
    fx::PitchUnit unit { cells.data() };

    PitchRig (double fs, int maxBlock = 4096, int channels = 2) { unit.prepare (fs, maxBlock, channels); }

    // Processes left and right in blocks; returns them rewritten.
    void run (std::vector<float>& left, std::vector<float>& right, int blockSize, const std::vector<std::uint8_t>* mask = nullptr)
    {
        for (size_t pos = 0; pos < left.size(); pos += (size_t) blockSize)
        {
            const int n = (int) std::min ((size_t) blockSize, left.size() - pos);
            float* ch[2] = { left.data() + pos, right.data() + pos };
            if (mask != nullptr)
                unit.process (ch, n, true, mask->data() + pos, n);
            else
                unit.process (ch, n, true, nullptr, 0);
        }
    }
};

struct ShiftCase
{
    float transposeSt, hzMode, hzShiftHz;
    double expectedHz; // 1000 Hz moved by (2^(st/12) - 1) x 440 Hz, or by the Hz value
};
void PrintTo (const ShiftCase& c, std::ostream* os) { *os << c.transposeSt << "st_hzMode" << c.hzMode << "_" << c.hzShiftHz << "Hz"; }

class PitchShiftTest : public ::testing::TestWithParam<std::tuple<double, ShiftCase>>
{
};
} // namespace

// A 1 kHz tone comes out at 1 kHz + shift, at its own level (the two filters pass -0.26 dB), with
// the mirror sideband and the input tone gone. The filters' stop bands put the mirror near
// -196 dB, far below single-precision rounding, so rounding noise sets the measured floor
// (134 to 151 dB below the wanted tone at 44.1 to 192 kHz).
TEST_P (PitchShiftTest, MovesToneBySingleSideband)
{
    const auto [fs, c] = GetParam();
    PitchRig rig (fs);
    rig.cells = { c.transposeSt, c.hzMode, c.hzShiftHz, 0, 0, 0, 100 };

    const int total = (int) fs * 2;
    auto left = sine (1000.0, 0.5, fs, total);
    auto right = left;
    rig.run (left, right, 512);

    const int length = 65536, start = total - length;
    const double measuredHz = zeroCrossingFrequency (left, start, length, fs);
    EXPECT_NEAR (measuredHz, c.expectedHz, 0.05);

    const double wanted = toneAmplitude (left, start, length, c.expectedHz, fs);
    EXPECT_NEAR (toDb (wanted / 0.5), -0.26, 1.0);

    const double mirrorHz = std::abs (c.expectedHz - 2000.0); // -1000 Hz shifted by the same amount
    const double mirror = toneAmplitude (left, start, length, mirrorHz, fs);
    const double input = toneAmplitude (left, start, length, 1000.0, fs);
    // A shift above 1 kHz puts the mirror (-1 kHz + shift) at a positive frequency, which the output
    // filter passes: then only the input filter's rejection at -1 kHz holds it down, 113.3, 112.1,
    // 93.7 and 95.0 dB at 44.1, 48, 96 and 192 kHz by its coefficients (1 dB allowance).
    if (c.expectedHz > 2000.0)
    {
        const double designDb = fs == 44100.0 ? 113.3 : fs == 48000.0 ? 112.1 : fs == 96000.0 ? 93.7 : 95.0;
        EXPECT_NEAR (toDb (wanted / mirror), designDb, 1.0) << "mirror sideband at " << mirrorHz << " Hz";
    }
    else
        EXPECT_GT (toDb (wanted / mirror), 120.0) << "mirror sideband at " << mirrorHz << " Hz";
    EXPECT_GT (toDb (wanted / input), 120.0) << "input tone";
    // One oscillator serves both channels without detune: they leave identical.
    EXPECT_EQ (left, right);
}

INSTANTIATE_TEST_SUITE_P (Shifts, PitchShiftTest,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                                              ::testing::Values (ShiftCase { 12, 0, 0, 1440.0 },     // +440 Hz
                                                                 ShiftCase { -12, 0, 0, 780.0 },     // -220 Hz
                                                                 ShiftCase { 24, 0, 0, 2320.0 },     // +1320 Hz
                                                                 ShiftCase { 7, 0, 0, 1000.0 + (std::exp2 (7.0f * 0.0833333358f) - 1.0) * 440.0 },
                                                                 ShiftCase { 12, 1, 250, 1250.0 },  // Hz mode ignores transpose
                                                                 ShiftCase { 0, 1, -500, 500.0 })));

// 100 cents of detune moves the left channel 26.1638 Hz below and the right one above the shift;
// in Hz mode the detune is the Hz value.
TEST (PitchUnit, DetuneSplitsLeftDownRightUp)
{
    struct Case
    {
        float hzMode, cents, detuneHz;
        double offsetHz;
    };
    for (const Case c : { Case { 0, 100, 0, 26.1638 }, Case { 1, 0, 10, 10.0 }, Case { 0, 50, 0, (std::exp2 (50.0 / 1200.0) - 1.0) * 440.0 } })
    {
        const double fs = 48000.0;
        PitchRig rig (fs);
        rig.cells = { 12, c.hzMode, c.hzMode > 0.5f ? 440.0f : 0.0f, c.cents, c.detuneHz, 0, 100 };
        const int total = 96000;
        auto left = sine (1000.0, 0.5, fs, total);
        auto right = left;
        rig.run (left, right, 512);
        EXPECT_NEAR (zeroCrossingFrequency (left, 30000, 65536, fs), 1440.0 - c.offsetHz, 0.05);
        EXPECT_NEAR (zeroCrossingFrequency (right, 30000, 65536, fs), 1440.0 + c.offsetHz, 0.05);
    }
}

// A mono unit is shifted by S - detune.
TEST (PitchUnit, MonoTakesTheLeftOscillator)
{
    const double fs = 48000.0;
    PitchRig rig (fs, 512, 1);
    rig.cells = { 12, 0, 0, 100, 0, 0, 100 };
    auto mono = sine (1000.0, 0.5, fs, 96000);
    for (size_t pos = 0; pos < mono.size(); pos += 512)
    {
        float* ch[1] = { mono.data() + pos };
        rig.unit.process (ch, (int) std::min ((size_t) 512, mono.size() - pos), false, nullptr, 0);
    }
    EXPECT_NEAR (zeroCrossingFrequency (mono, 30000, 65536, fs), 1440.0 - 26.1638, 0.05);
}

// Dry/wet 0: the input passes bit for bit; non-finite samples become 0.
TEST (PitchUnit, DryWetZeroPassesInputExactly)
{
    PitchRig rig (48000.0);
    rig.cells = { 12, 0, 0, 30, 0, 0, 0 };
    auto left = whiteNoise (1.0f, 4096, 7);
    auto right = whiteNoise (1.0f, 4096, 8);
    left[100] = std::numeric_limits<float>::quiet_NaN();
    right[200] = std::numeric_limits<float>::infinity();
    auto expectedL = left, expectedR = right;
    expectedL[100] = 0.0f;
    expectedR[200] = 0.0f;
    rig.run (left, right, 512);
    EXPECT_EQ (left, expectedL);
    EXPECT_EQ (right, expectedR);
}

// The random offset is drawn when marks return after a block without any, stays in [-R, R) and
// is kept while every block carries marks.
TEST (PitchUnit, RandomOffsetDrawnOnTransientOnset)
{
    PitchRig rig (48000.0);
    rig.cells = { 0, 0, 0, 0, 0, 12, 100 };
    std::vector<float> l (256, 0.0f), r (256, 0.0f);
    std::vector<std::uint8_t> marked (256, 0), unmarked (256, 0);
    marked[10] = 1;

    rig.run (l, r, 256, &unmarked);
    EXPECT_EQ (rig.unit.getRandomOffsetSt(), 0.0f);

    float previous = 0.0f;
    int changes = 0;
    for (int hit = 0; hit < 20; ++hit)
    {
        rig.run (l, r, 256, &marked);
        const float offset = rig.unit.getRandomOffsetSt();
        EXPECT_GE (offset, -12.0f);
        EXPECT_LT (offset, 12.0f);
        changes += offset != previous ? 1 : 0;
        rig.run (l, r, 256, &marked); // marks again: same offset
        EXPECT_EQ (rig.unit.getRandomOffsetSt(), offset);
        rig.run (l, r, 256, &unmarked);
        previous = offset;
    }
    EXPECT_GE (changes, 19); // a 32-bit draw repeats a value with negligible probability
}

//==============================================================================
// Host conditions: every rate x block size.
class PitchHostTest : public ::testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P (PitchHostTest, NoiseSilenceNonFiniteAndReset)
{
    const auto [fs, block] = GetParam();
    PitchRig rig (fs, block);
    rig.cells = { 7, 0, 0, 0, 0, 0, 100 };

    // Noise: finite, no subnormals.
    const int n = (int) fs / 2;
    auto left = whiteNoise (1.0f, n, 1), right = whiteNoise (1.0f, n, 2);
    rig.run (left, right, block);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << i;
        ASSERT_FALSE (isSubnormal (left[i]) || isSubnormal (right[i])) << i;
    }

    // Silence: the filter states are flushed below 1e-35, so the tail ends in exact zeros
    // (slowest pole radius exp(-0.00495 x 20 kHz / fs): under 2 s even at 192 kHz).
    std::vector<float> sl ((size_t) (fs * 2), 0.0f), sr = sl;
    rig.run (sl, sr, block);
    for (size_t i = sl.size() - 1000; i < sl.size(); ++i)
        ASSERT_TRUE (sl[i] == 0.0f && sr[i] == 0.0f) << i;
    for (float v : sl)
        ASSERT_FALSE (isSubnormal (v));

    // NaN and Inf, then a tone: the tone comes back at its level.
    auto bad = sine (1000.0, 0.5, fs, n);
    auto badR = bad;
    for (int i = 0; i < 64; ++i)
    {
        bad[(size_t) (100 + i)] = std::numeric_limits<float>::quiet_NaN();
        badR[(size_t) (100 + i)] = i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    rig.run (bad, badR, block);
    for (size_t i = 0; i < bad.size(); ++i)
        ASSERT_TRUE (std::isfinite (bad[i]) && std::isfinite (badR[i])) << i;
    const double expectedHz = 1000.0 + (std::exp2 (7.0f * 0.0833333358f) - 1.0) * 440.0;
    const int len = 16384;
    EXPECT_NEAR (toDb (toneAmplitude (bad, n - len, len, expectedHz, fs) / 0.5), -0.3, 1.0);

    // Reset silences the tail at once: silence in right after a loud block gives exact zeros.
    auto loud = whiteNoise (1.0f, 4096, 3), loudR = loud;
    rig.run (loud, loudR, block);
    rig.unit.reset();
    std::vector<float> zl (4096, 0.0f), zr (4096, 0.0f);
    rig.run (zl, zr, block);
    EXPECT_EQ (peakOf (zl), 0.0f);
    EXPECT_EQ (peakOf (zr), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, PitchHostTest,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 88200.0, 96000.0, 192000.0),
                                              ::testing::Values (1, 17, 512, 4096)));

// Samples near the float limit: the filters restart rather than overflow, the output stays
// finite, and a tone afterwards is shifted at its level again.
TEST (PitchUnit, OverflowingInputStaysFiniteAndRecovers)
{
    const double fs = 48000.0;
    PitchRig rig (fs);
    rig.cells = { 12, 0, 0, 0, 0, 0, 50 };
    std::vector<float> l (512, 3.0e38f), r (512, -3.0e38f);
    rig.run (l, r, 512);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;
    // The burst rings out linearly: about 380 dB at the slowest pole's 0.018 dB per sample, under
    // 0.9 s. Half wet, the tone's 1440 Hz part is then 0.5 x -0.26 dB.
    auto tone = sine (1000.0, 0.5, fs, 96000), toneR = tone;
    rig.run (tone, toneR, 512);
    for (size_t i = 0; i < tone.size(); ++i)
        ASSERT_TRUE (std::isfinite (tone[i]) && std::isfinite (toneR[i])) << i;
    EXPECT_NEAR (toDb (toneAmplitude (tone, 96000 - 16384, 16384, 1440.0, fs) / 0.25), -0.26, 0.5);
}
