// One sweep over all nine effects, each alone in slot A at its default settings, across sample
// rates and block sizes: the host conditions a slot must survive.
#include "support/CaseNames.h"

#include <fx/FxEngine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace vortane::fx;

namespace
{
// Drives a whole FxEngine with one effect in its first slot and judges the output for finiteness,
// subnormals, recovery and silence. For each SweepCase, SetUp builds the snapshot, engine and
// buffers before a test body runs. The body then chains calls to run, which feeds generated input
// block by block and hands the output to a checking lambda. Engine state and the sample clock
// carry over between those calls, so their order within a test matters.
struct SweepCase
{
    FxType type;
    double sampleRate;
    int blockSize;
};
// GoogleTest finds this by argument-dependent lookup, and caseName reuses the text as a test name,
// where a decimal point is not allowed. The casts to int keep it out: 48 kHz with 17-sample blocks
// ends in _48000Hz_17.
void PrintTo (const SweepCase& c, std::ostream* os) { *os << fxTypeName (c.type) << "_" << (int) c.sampleRate << "Hz_" << c.blockSize; }

class EffectSweep : public ::testing::TestWithParam<SweepCase>
{
protected:
    void SetUp() override
    {
        const auto c = GetParam();
        for (size_t i = 0; i < snapshot.size(); ++i)
            snapshot[i] = ParameterDefinitions::PARAM_DEFAULTS[i];
        snapshot[(size_t) ParamIndex::slot (0, ParamIndex::Slot::EFFECT)] = (float) c.type;
        snapshot[(size_t) ParamIndex::slot (0, ParamIndex::Slot::DRYWET)] = 100.0f;
        snapshot[(size_t) ParamIndex::laneSend (0, 0)] = 1.0f;
        engine = std::make_unique<FxEngine> ((float) c.sampleRate, c.blockSize, 2);
        inL.assign ((size_t) c.blockSize, 0.0f);
        inR.assign ((size_t) c.blockSize, 0.0f);
        outL.assign ((size_t) c.blockSize, 0.0f);
        outR.assign ((size_t) c.blockSize, 0.0f);
        silent.assign ((size_t) c.blockSize, 0.0f);
        marks.assign ((size_t) c.blockSize, 0);
    }

    // Runs `seconds` of input made by `source(sampleIndex)` and hands every output sample to `check`.
    template <typename Source, typename Check>
    void run (double seconds, Source source, Check check)
    {
        const auto c = GetParam();
        const long total = (long) (seconds * c.sampleRate);
        // The last block may be short: one second at 48 kHz in blocks of 4096 is eleven full
        // blocks and one of 2944 samples.
        for (long start = 0; start < total; start += c.blockSize)
        {
            const int n = (int) std::min<long> (c.blockSize, total - start);
            for (int i = 0; i < n; ++i)
            {
                // The source and the marks see time that continues from earlier runs, while check
                // counts from 0 within this run, so a test can measure settling from the start of
                // its own phase.
                const long t = clock + start + i;
                inL[(size_t) i] = source (t, 0);
                inR[(size_t) i] = source (t, 1);
                // A transient every quarter second keeps the repeater and pitch offsets busy.
                marks[(size_t) i] = (std::uint8_t) ((t % (long) (c.sampleRate / 4)) < 16 ? 1 : 0);
            }
            engine->process ({ inL.data(), inR.data() }, { silent.data(), silent.data() }, { silent.data(), silent.data() },
                             { outL.data(), outR.data() }, n, snapshot, 120.0, marks.data(), n, 1);
            for (int i = 0; i < n; ++i)
                check (start + i, outL[(size_t) i], outR[(size_t) i]);
        }
        clock += total;
    }

    // Both arguments are ignored: each call draws the next value, so left and right differ, and
    // asking for the same index again gives another sample. Values lie between -0.5 and 0.5.
    float noise (long t, int channel)
    {
        juce::ignoreUnused (t, channel);
        return random.nextFloat() - 0.5f;
    }

    ParameterSnapshot snapshot {};
    std::unique_ptr<FxEngine> engine;
    std::vector<float> inL, inR, outL, outR, silent;
    std::vector<std::uint8_t> marks;
    juce::Random random { 11 };
    long clock = 0;
};

bool isSubnormal (float x) { return std::fpclassify (x) == FP_SUBNORMAL; }
} // namespace

TEST_P (EffectSweep, NoiseGivesFiniteOutputWithoutSubnormals)
{
    int bad = 0, subnormal = 0;
    run (1.0, [&] (long t, int ch) { return noise (t, ch); },
         [&] (long, float l, float r)
         {
             bad += (std::isfinite (l) && std::isfinite (r)) ? 0 : 1;
             subnormal += (isSubnormal (l) || isSubnormal (r)) ? 1 : 0;
         });
    EXPECT_EQ (bad, 0);
    EXPECT_EQ (subnormal, 0);
}

TEST_P (EffectSweep, RecoversFromNaNAndInfInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    int bad = 0;
    auto countBad = [&] (long, float l, float r) { bad += (std::isfinite (l) && std::isfinite (r)) ? 0 : 1; };
    run (0.2, [&] (long t, int ch) { return noise (t, ch); }, countBad);
    // The sign factor binds only to the infinities: both channels get NaN on every third sample
    // and opposite infinities on the other two. The output must stay finite even while this input
    // arrives.
    run (0.01, [&] (long t, int ch) { return (t % 3 == 0) ? nan : ((t % 3 == 1) ? inf : -inf) * (ch == 0 ? 1.0f : -1.0f); }, countBad);
    double energy = 0.0;
    long counted = 0;
    const long settle = (long) (0.5 * GetParam().sampleRate);
    run (1.0, [&] (long t, int ch) { return 0.5f * (float) std::sin (0.05 * (double) t + ch); },
         [&] (long i, float l, float r)
         {
             countBad (i, l, r);
             if (i >= settle)
             {
                 // Both channels add to the sum, hence the factor 2 in the mean below. A sine of
                 // amplitude 0.5 passed unchanged would give about 0.35 RMS, well above the 0.01
                 // limit.
                 energy += (double) l * l + (double) r * r;
                 ++counted;
             }
         });
    EXPECT_EQ (bad, 0);
    // Normal input afterwards gives normal output again: above -40 dBFS RMS, not stuck at silence.
    EXPECT_GT (std::sqrt (energy / (2.0 * (double) std::max (counted, 1L))), 0.01);
}

TEST_P (EffectSweep, SilenceInGivesSilenceOutAfterTheTail)
{
    run (0.5, [&] (long t, int ch) { return noise (t, ch); }, [] (long, float, float) {});
    // The plug-in reports a 10 s tail; the last 100 ms of it must be silent (below -100 dBFS).
    const long tailStart = (long) (9.9 * GetParam().sampleRate);
    float loudest = 0.0f;
    run (10.0, [] (long, int) { return 0.0f; },
         [&] (long i, float l, float r)
         {
             if (i >= tailStart)
                 loudest = std::max ({ loudest, std::abs (l), std::abs (r) });
         });
    EXPECT_LT (loudest, 1.0e-5f) << fxTypeName (GetParam().type);
}

// Bitcrush, overdrive and flanger keep their state across a slot reset by design, so only the
// effects whose state a reset clears are swept here.
class EffectResetSweep : public EffectSweep
{
};

TEST_P (EffectResetSweep, ResetSilencesTheTail)
{
    run (0.5, [&] (long t, int ch) { return noise (t, ch); }, [] (long, float, float) {});
    // Reset follows the noise with no silence between, and the check covers every sample from the
    // first one after it.
    engine->reset();
    float loudest = 0.0f;
    run (0.05, [] (long, int) { return 0.0f; },
         [&] (long, float l, float r) { loudest = std::max ({ loudest, std::abs (l), std::abs (r) }); });
    EXPECT_LT (loudest, 1.0e-6f) << fxTypeName (GetParam().type);
}

namespace
{
// Rates and block sizes vary one at a time, not as a full grid: five rates at 512 samples plus
// three block sizes at 48 kHz give 8 cases per type instead of 20.
std::vector<SweepCase> sweepCases (bool onlyResettable = false)
{
    std::vector<SweepCase> cases;
    for (int t = 0; t < NUM_FX_TYPES; ++t)
    {
        const auto type = (FxType) t;
        if (onlyResettable && (type == FxType::Bitcrush || type == FxType::Overdrive || type == FxType::Flanger))
            continue;
        for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
            cases.push_back ({ (FxType) t, rate, 512 });
        // 512 must stay out of this list: it would repeat the 48 kHz case above and give two tests
        // the same name.
        for (int block : { 1, 17, 4096 })
            cases.push_back ({ (FxType) t, 48000.0, block });
    }
    return cases;
}
} // namespace

std::string caseName (const ::testing::TestParamInfo<SweepCase>& info)
{
    return ::testing::PrintToString (info.param);
}

INSTANTIATE_TEST_SUITE_P (AllEffects, EffectSweep, ::testing::ValuesIn (sweepCases()), caseName);
INSTANTIATE_TEST_SUITE_P (ResettableEffects, EffectResetSweep, ::testing::ValuesIn (sweepCases (true)), caseName);
