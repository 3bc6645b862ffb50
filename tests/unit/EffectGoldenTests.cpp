// Bit-exact output fingerprints of the reverb and pitch units. The expected values were taken from
// the straightforward per-sample implementation; a rewrite for speed must reproduce every output
// bit, so a changed fingerprint means the sound changed. A failure prints the new fingerprint.
// The units call the maths library (exp, pow, cos), so the values belong to this platform's
// library: on another one they are taken again from the reference implementation first.

#include "fx/effects/PitchUnit.h"
#include "fx/effects/ReverbUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace vortane;

namespace
{
// 64-bit FNV-1a over the bit patterns of both channels, sample by sample.
struct Fingerprint
{
    std::uint64_t hash = 1469598103934665603ull;

    void add (float v) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            hash ^= (bits >> (8 * b)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }
};

enum class Input
{
    Noise,         // bursts of noise with silent gaps
    NoiseAndFaults, // the same plus NaN, infinities and a near-overflow burst
    // The noise, from a third of the run on 290 samples of it scaled up to the float limit on the
    // left (as it is, or from seven samples later with every third sample's sign turned), the
    // right held at the limit.
    NoiseToTheLimit,
    NoiseToTheLimitTurned
};

// Deterministic stereo test signal from an integer generator (no library distributions, so the
// input is the same on every platform): 40 ms noise bursts at -6 dBFS every 150 ms, a 0.05 floor
// in between, a few single-sample clicks.
void makeInput (Input kind, int numSamples, double sampleRate, std::vector<float>& left, std::vector<float>& right)
{
    left.assign ((size_t) numSamples, 0.0f);
    right.assign ((size_t) numSamples, 0.0f);
    std::uint32_t state = 12345u;
    auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((std::int32_t) (state >> 8) - (1 << 23)) * 1.1920929e-07f;
    };
    const int period = (int) (0.15 * sampleRate), burst = (int) (0.04 * sampleRate);
    for (int i = 0; i < numSamples; ++i)
    {
        const float level = (i % period) < burst ? 0.5f : 0.05f;
        left[(size_t) i] = level * next();
        right[(size_t) i] = level * next();
        if (i % 7919 == 100)
            left[(size_t) i] = 0.9f;
    }
    if (kind == Input::NoiseToTheLimit || kind == Input::NoiseToTheLimitTurned)
    {
        const bool turned = kind == Input::NoiseToTheLimitTurned;
        const int start = numSamples / 3 + (turned ? 7 : 0);
        for (int i = start; i < start + 290; ++i)
        {
            left[(size_t) i] = (turned && i % 3 == 0 ? -2.0f : 2.0f) * left[(size_t) i] * 3.4e38f;
            right[(size_t) i] = 3.4e38f;
        }
    }
    if (kind == Input::NoiseAndFaults)
    {
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const int a = numSamples / 5;
        left[(size_t) a] = nan;
        right[(size_t) a + 3] = inf;
        left[(size_t) a + 50] = -inf;
        // Finite but near the float limit: the network overflows and must restart.
        const int b = numSamples / 2;
        for (int i = 0; i < 64; ++i)
            left[(size_t) (b + i)] = right[(size_t) (b + i)] = (i % 2 == 0 ? 3.0e38f : -3.0e38f);
    }
}

//==============================================================================
struct ReverbCase
{
    const char* name;
    double sampleRate;
    int blockSize;
    std::array<float, 7> values;       // first and last third of the run
    std::array<float, 7> middleValues; // middle third
    bool synced;
    double bpm;
    bool mono;
    bool resetInMiddle;
    Input input;
    std::uint64_t expected;
};

// wide: whether the unit may take its wide path (where the processor has it, it does by default).
std::uint64_t runReverb (const ReverbCase& c, double seconds = 0.6, bool wide = true)
{
    fx::ReverbUnit reverb ((float) c.sampleRate);
    reverb.setWidePath (wide);
    const int numSamples = (int) (seconds * c.sampleRate);
    std::vector<float> left, right;
    makeInput (c.input, numSamples, c.sampleRate, left, right);
    Fingerprint print;
    bool didReset = false;
    for (int pos = 0; pos < numSamples; pos += c.blockSize)
    {
        const int n = std::min (c.blockSize, numSamples - pos);
        const bool middle = pos >= numSamples / 3 && pos < 2 * numSamples / 3;
        if (middle && c.resetInMiddle && ! didReset)
        {
            reverb.reset();
            didReset = true;
        }
        const float* values = middle ? c.middleValues.data() : c.values.data();
        float* l = left.data() + pos;
        float* r = c.mono ? l : right.data() + pos;
        reverb.process (l, r, l, r, n, values, c.synced, c.bpm);
        for (int i = 0; i < n; ++i)
        {
            print.add (l[i]);
            print.add (r[i]);
        }
    }
    return print.hash;
}

// Values: pre-delay ms, pre-delay sync index, size %, decay ms, feedback %, width %, dry/wet %.
const ReverbCase reverbCases[] = {
    { "Defaults48k", 48000.0, 512, { 20, 1, 50, 4000, 50, 100, 100 }, { 20, 1, 50, 4000, 50, 100, 100 }, false, 120.0, false, false, Input::Noise, 0xa56fedfba8fe82a4ull },
    { "ShimmerFullSize48k", 48000.0, 512, { 0, 1, 100, 8000, 80, 60, 100 }, { 0, 1, 100, 8000, 80, 60, 100 }, false, 120.0, false, false, Input::Noise, 0x6b93ad83843e93c0ull },
    { "Shimmer192k", 192000.0, 512, { 35, 1, 75, 4000, 50, 100, 100 }, { 35, 1, 75, 4000, 50, 100, 100 }, false, 120.0, false, false, Input::Noise, 0x1a1332ebed1368f5ull },
    { "SmallDecay0Saturating44k", 44100.0, 100, { 5, 1, 0, 0, 0, 0, 70 }, { 5, 1, 0, 0, 0, 0, 70 }, false, 120.0, false, false, Input::Noise, 0xa9c8a80cc5fa78c8ull },
    { "SyncedPredelay96k", 96000.0, 333, { 0, 9, 60, 2500, 30, 40, 50 }, { 0, 4, 60, 2500, 30, 40, 50 }, true, 140.0, false, false, Input::Noise, 0xff311e8b931f5e6dull },
    { "MonoSlot48k", 48000.0, 256, { 10, 1, 90, 6000, 70, 80, 100 }, { 10, 1, 90, 6000, 70, 80, 100 }, false, 120.0, true, false, Input::Noise, 0xa8c489a0f4b3fdc3ull },
    { "SizeSweepBypassAndReset48k", 48000.0, 512, { 50, 1, 30, 3000, 40, 100, 100 }, { 400, 1, 95, 9000, 90, 20, 0 }, false, 120.0, false, true, Input::Noise, 0x63afa3e1ae04370aull },
    { "ResetWithShimmer48k", 48000.0, 64, { 0, 1, 85, 5000, 50, 100, 100 }, { 0, 1, 85, 5000, 50, 100, 100 }, false, 120.0, false, true, Input::Noise, 0xfeba5a183402aec3ull },
    { "FaultyInput48k", 48000.0, 512, { 20, 1, 70, 4000, 50, 100, 100 }, { 20, 1, 70, 4000, 50, 100, 100 }, false, 120.0, false, false, Input::NoiseAndFaults, 0xbf9114631fdabbe1ull },
};

void PrintTo (const ReverbCase& c, std::ostream* os) { *os << c.name; }

class ReverbGolden : public ::testing::TestWithParam<ReverbCase>
{
};

// Oracle: the fingerprint of the reference implementation's output for the same input and settings.
TEST_P (ReverbGolden, OutputBitsUnchanged)
{
    const auto& c = GetParam();
    const auto hash = runReverb (c);
    EXPECT_EQ (hash, c.expected) << c.name << ": fingerprint now 0x" << std::hex << hash;
}

INSTANTIATE_TEST_SUITE_P (Cases, ReverbGolden, ::testing::ValuesIn (reverbCases),
                          [] (const ::testing::TestParamInfo<ReverbCase>& info) { return std::string (info.param.name); });

// Longer runs: the warm-up after a reset ends within the run (at about 0.68 s at 48 kHz, 0.74 s at
// 22.05 kHz), and values beyond the controls' ranges (sizes far above 100 % and below 0) swing the
// diffusers' delays down to their one-sample floor.
const ReverbCase longReverbCases[] = {
    { "WarmAgainAfterReset48k", 48000.0, 100, { 30, 1, 80, 5000, 60, 90, 100 }, { 0, 1, 40, 2000, 20, 50, 80 }, false, 120.0, false, true, Input::Noise, 0x70b31df365d31c94ull },
    { "WarmAgainAfterReset22k", 22050.0, 77, { 10, 1, 20, 1500, 50, 100, 100 }, { 60, 1, 90, 7000, 80, 30, 100 }, false, 120.0, true, true, Input::Noise, 0x85d5804c40b5e4c3ull },
    // 1/1 at 20 bpm is 12 s of pre-delay: the read and every reflection sit at the far end of the ring.
    { "SlowTempoFullRingPredelay48k", 48000.0, 512, { 0, 11, 70, 4000, 50, 100, 100 }, { 0, 9, 70, 4000, 50, 100, 100 }, true, 20.0, false, false, Input::Noise, 0xc260854ae9dcd2dfull },
    { "SizesOutOfRange48k", 48000.0, 512, { 20, 1, 400, 4000, 50, 100, 100 }, { 20, 1, -60, 4000, 50, 100, 100 }, false, 120.0, false, false, Input::Noise, 0x7e9c9311419647d6ull },
};

class ReverbGoldenLong : public ::testing::TestWithParam<ReverbCase>
{
};

// Oracle: as above, over two seconds of input.
TEST_P (ReverbGoldenLong, OutputBitsUnchanged)
{
    const auto& c = GetParam();
    const auto hash = runReverb (c, 2.0);
    EXPECT_EQ (hash, c.expected) << c.name << ": fingerprint now 0x" << std::hex << hash;
}

INSTANTIATE_TEST_SUITE_P (Cases, ReverbGoldenLong, ::testing::ValuesIn (longReverbCases),
                          [] (const ::testing::TestParamInfo<ReverbCase>& info) { return std::string (info.param.name); });

//==============================================================================
// The reverb's wide path (runs of 16 samples on AVX-512 vectors, the delay reads gathered) against
// its plain path, over sizes with and without the shimmer, the rates from 44.1 to 192 kHz, blocks
// that split the runs, resets, warm-up and faulty input. Where the processor has the wide path the
// fingerprints above are taken on it, so this is what holds the plain path to the same bits there;
// elsewhere the fingerprints hold the plain path and this test has nothing to compare.
const ReverbCase widePathCases[] = {
    { "Small44k", 44100.0, 512, { 0, 1, 10, 500, 10, 100, 100 }, { 0, 1, 10, 500, 10, 100, 100 }, false, 120.0, false, false, Input::Noise, 0 },
    { "ShimmerWet45Percent48k", 48000.0, 512, { 20, 1, 80, 5000, 50, 100, 45 }, { 20, 1, 80, 5000, 50, 100, 45 }, false, 120.0, false, false, Input::Noise, 0 },
    { "SizeSweepIntoShimmer88k", 88200.0, 37, { 0, 1, 0, 100, 0, 100, 100 }, { 0, 1, 100, 10000, 100, 100, 100 }, false, 120.0, false, true, Input::Noise, 0 },
    { "LargestFaulty96k", 96000.0, 1024, { 100, 1, 100, 10000, 100, 0, 100 }, { 100, 1, 100, 10000, 100, 0, 100 }, false, 120.0, false, true, Input::NoiseAndFaults, 0 },
    { "SmallerMidRun192k", 192000.0, 480, { 5, 1, 60, 2000, 20, 50, 100 }, { 5, 1, 40, 2000, 20, 50, 100 }, false, 120.0, false, false, Input::Noise, 0 },
    { "MonoSampleBlocks48k", 48000.0, 1, { 10, 1, 65, 3000, 60, 70, 100 }, { 10, 1, 65, 3000, 60, 70, 100 }, false, 120.0, true, false, Input::Noise, 0 },
};

class ReverbWidePath : public ::testing::TestWithParam<ReverbCase>
{
};

// Oracle: the plain path's output for the same input and settings, bit for bit.
TEST_P (ReverbWidePath, OutputBitsEqualThePlainPath)
{
    if (! fx::ReverbUnit::wideAvailable())
        GTEST_SKIP() << "this processor has no wide path";
    const auto& c = GetParam();
    const auto wide = runReverb (c, 0.8, true);
    const auto plain = runReverb (c, 0.8, false);
    EXPECT_EQ (wide, plain) << c.name << ": wide 0x" << std::hex << wide << ", plain 0x" << plain;
}

INSTANTIATE_TEST_SUITE_P (Cases, ReverbWidePath, ::testing::ValuesIn (widePathCases),
                          [] (const ::testing::TestParamInfo<ReverbCase>& info) { return std::string (info.param.name); });

//==============================================================================
struct PitchCase
{
    const char* name;
    double sampleRate;
    int blockSize;
    int numChannels;
    bool stereo;
    // Transpose st, Hz mode, Hz shift, detune cents, detune Hz, random range st (0: the generator
    // is seeded from the unit's address), dry/wet %.
    std::array<float, 7> cells;
    std::array<float, 7> laterCells; // second half of the run
    Input input;
    std::uint64_t expected;
};

std::uint64_t runPitch (const PitchCase& c)
{
    std::array<float, 7> cells = c.cells;
    fx::PitchUnit pitch (cells.data());
    pitch.prepare (c.sampleRate, c.blockSize, c.numChannels);
    const int numSamples = (int) (0.5 * c.sampleRate);
    std::vector<float> left, right;
    makeInput (c.input, numSamples, c.sampleRate, left, right);
    // A transient mark at the start of every noise burst.
    std::vector<std::uint8_t> mask ((size_t) numSamples, 0);
    const int period = (int) (0.15 * c.sampleRate);
    for (int i = 0; i < numSamples; ++i)
        mask[(size_t) i] = (i % period) < 64 ? 1 : 0;
    Fingerprint print;
    for (int pos = 0; pos < numSamples; pos += c.blockSize)
    {
        const int n = std::min (c.blockSize, numSamples - pos);
        cells = pos < numSamples / 2 ? c.cells : c.laterCells;
        float* ch[2] = { left.data() + pos, right.data() + pos };
        pitch.process (ch, n, c.stereo, mask.data() + pos, n);
        for (int i = 0; i < n; ++i)
        {
            print.add (left[(size_t) (pos + i)]);
            print.add (right[(size_t) (pos + i)]);
        }
    }
    return print.hash;
}

const PitchCase pitchCases[] = {
    { "OctaveUpDetuned48k", 48000.0, 512, 2, true, { 12, 0, 0, 20, 0, 0, 100 }, { 12, 0, 0, 20, 0, 0, 100 }, Input::Noise, 0x99f4b7ac32984105ull },
    { "FifthDownHalfWet44k", 44100.0, 300, 2, true, { -7, 0, 0, 0, 0, 0, 60 }, { -7, 0, 0, 0, 0, 0, 60 }, Input::Noise, 0x67591cdbf88352e8ull },
    { "HzModeDetuned96k", 96000.0, 512, 2, true, { 0, 1, 150, 0, 3, 0, 100 }, { 0, 1, -80, 0, 0, 0, 100 }, Input::Noise, 0x7868a3fb16a87a16ull },
    { "Mono192k", 192000.0, 512, 1, false, { 5, 0, 0, 0, 0, 0, 100 }, { -24, 0, 0, -50, 0, 0, 80 }, Input::Noise, 0xfc47151d2615d69aull },
    { "FaultyInput48k", 48000.0, 128, 2, true, { 3, 0, 0, 10, 0, 0, 100 }, { 3, 0, 0, 10, 0, 0, 100 }, Input::NoiseAndFaults, 0x852b08b5aa3f7613ull },
    // The output overflows and both filters restart inside a block, with one oscillator for both
    // channels and with one for each.
    { "RestartAtTheLimit48k", 48000.0, 512, 2, true, { 12, 0, 0, 0, 0, 0, 70 }, { 12, 0, 0, 0, 0, 0, 70 }, Input::NoiseToTheLimit, 0xae5b7ebc3d51f5fdull },
    { "RestartAtTheLimitDetuned48k", 48000.0, 512, 2, true, { 12, 0, 0, 20, 0, 0, 70 }, { 12, 0, 0, 20, 0, 0, 70 }, Input::NoiseToTheLimitTurned, 0x6acca1e0744680dbull },
};

void PrintTo (const PitchCase& c, std::ostream* os) { *os << c.name; }

class PitchGolden : public ::testing::TestWithParam<PitchCase>
{
};

// Oracle: the fingerprint of the reference implementation's output for the same input and settings.
TEST_P (PitchGolden, OutputBitsUnchanged)
{
    const auto& c = GetParam();
    const auto hash = runPitch (c);
    EXPECT_EQ (hash, c.expected) << c.name << ": fingerprint now 0x" << std::hex << hash;
}

INSTANTIATE_TEST_SUITE_P (Cases, PitchGolden, ::testing::ValuesIn (pitchCases),
                          [] (const ::testing::TestParamInfo<PitchCase>& info) { return std::string (info.param.name); });
} // namespace
