/*
 * Compares the effect maths with tables of expected values: the fast sine and tanh, the tempo
 * guard, and the conversions from a sync index and a tempo to a time, rate or length. Rows are
 * plain structs that gtest hands one at a time to a parameterised test, while plain tests take the
 * inputs that need another kind of check. Sync rows pass through convert, which filters the host
 * tempo first and then calls the function the row selects, so a bad tempo is tested along the same
 * route as a good one. The tests share only constants and can run in any order.
 */
#include <fx/FxMath.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vortane::fx;

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr double nanTempo = std::numeric_limits<double>::quiet_NaN();
constexpr double infTempo = std::numeric_limits<double>::infinity();

// One table row, used by both the sine and the tanh suites.
struct ApproxCase
{
    float argument;
    float expected;
    // Absolute, not relative. A tolerance of 0 demands the exact value, as the tanh rows for 0 and
    // the infinities do.
    float tolerance;
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ApproxCase.
// Without it a failing row would be shown as raw bytes.
void PrintTo (const ApproxCase& c, std::ostream* os) { *os << "at" << c.argument; }

// fastSin: Bhaskara's sine of a phase in cycles, exact at the quarter points.
class FastSinTest : public ::testing::TestWithParam<ApproxCase>
{
};

TEST_P (FastSinTest, MatchesBhaskaraValues)
{
    const auto c = GetParam();
    EXPECT_NEAR (fastSin (c.argument), c.expected, c.tolerance) << "phase " << c.argument << " cycles";
}

// The expected values belong to the approximation, not to the true sine. At 0.125 cycles the angle
// is pi/4 and Bhaskara gives 16 x 3/16 / (5 - 4 x 3/16) = 3 / 4.25 = 0.70588, while the true sine
// is 0.70711. The difference of 0.0012 exceeds the tolerance of 1e-4, so replacing the formula
// with std::sin fails this row.
INSTANTIATE_TEST_SUITE_P (FxMath, FastSinTest,
                          ::testing::Values (ApproxCase { 0.25f, 1.0f, 1.0e-6f }, ApproxCase { 0.75f, -1.0f, 1.0e-6f },
                                             ApproxCase { 0.0f, 0.0f, 1.0e-6f }, ApproxCase { 0.5f, 0.0f, 1.0e-6f },
                                             ApproxCase { 0.125f, 0.70588f, 1.0e-4f },
                                             // Wrapped phases: one cycle earlier or later is the same point.
                                             ApproxCase { -0.75f, 1.0f, 1.0e-5f }, ApproxCase { 1.25f, 1.0f, 1.0e-5f },
                                             ApproxCase { -0.25f, -1.0f, 1.0e-5f }));

TEST (FxMathFastSin, HugeOrNonFinitePhaseStaysInRange)
{
    // At these magnitudes neighbouring floats lie more than a whole cycle apart, so no meaningful
    // fraction of a cycle is left. Only finiteness and the range -1 to 1 are checked, not a
    // particular value.
    for (const float phase : { 1.0e30f, -1.0e30f, 1.0e9f + 0.25f, inf, -inf, std::nanf ("") })
    {
        const float y = fastSin (phase);
        EXPECT_TRUE (std::isfinite (y)) << phase;
        EXPECT_LE (std::abs (y), 1.0f) << phase;
    }
}

// fastTanh: rational approximation; the true tanh(0.5) is 0.46212, tanh(3) 0.99505.
class FastTanhTest : public ::testing::TestWithParam<ApproxCase>
{
};

TEST_P (FastTanhTest, MatchesRationalApproximation)
{
    const auto c = GetParam();
    EXPECT_NEAR (fastTanh (c.argument), c.expected, c.tolerance) << "x = " << c.argument;
}

// As with the sine, the rows pin the approximation: at 3 the expected 0.99517 is 0.00012 above the
// true tanh, twelve times the tolerance. The square of 1e30 or 3e38 overflows a float, so these
// rows fail if numerator and denominator are both allowed to reach infinity.
INSTANTIATE_TEST_SUITE_P (FxMath, FastTanhTest,
                          ::testing::Values (ApproxCase { 0.5f, 0.46214f, 1.0e-5f }, ApproxCase { -0.5f, -0.46214f, 1.0e-5f },
                                             ApproxCase { 3.0f, 0.99517f, 1.0e-5f }, ApproxCase { 1.0f, 0.7617f, 1.0e-4f },
                                             ApproxCase { 0.0f, 0.0f, 0.0f },
                                             // Far outside the audio range the result is the limit, never inf/inf.
                                             ApproxCase { 1.0e30f, 1.0f, 1.0e-6f }, ApproxCase { -1.0e30f, -1.0f, 1.0e-6f },
                                             ApproxCase { inf, 1.0f, 0.0f }, ApproxCase { -inf, -1.0f, 0.0f },
                                             ApproxCase { 3.0e38f, 1.0f, 1.0e-6f }));

TEST (FxMathFastTanh, NanGivesSilence)
{
    EXPECT_EQ (fastTanh (std::nanf ("")), 0.0f);
}

// Host tempo as the effects see it.
TEST (FxMathSafeTempo, MissingOrNonPositiveTempoIs120AndOthersAreHeldInRange)
{
    struct Case
    {
        double hostBpm, expectedBpm;
    };
    // The rows fix two separate rules. NaN, either infinity, zero and negative tempos are replaced
    // by 120, so positive infinity does not become the upper limit. Finite positive tempos are
    // clamped to 1 to 1000: 0.5 becomes 1, 5000 becomes 1000 and 87.5 passes unchanged.
    for (const auto c : { Case { nanTempo, 120.0 }, Case { infTempo, 120.0 }, Case { -infTempo, 120.0 },
                          Case { 0.0, 120.0 }, Case { -90.0, 120.0 }, Case { 0.5, 1.0 }, Case { 87.5, 87.5 },
                          Case { 5000.0, 1000.0 } })
        EXPECT_EQ (safeTempoBpm (c.hostBpm), c.expectedBpm) << "host tempo " << c.hostBpm;
}

// Selects the function convert calls and with it the unit of the expected value. A new entry needs
// a case in both nameOf and convert.
enum class Conversion
{
    delayMs,
    flangerHz,
    grainsPerSecond,
    reverbPredelayMs,
    repeaterSamplesAt48k
};

struct SyncCase
{
    Conversion conversion;
    // A float, so rows can hold fractional and NaN indices. Whole numbers such as 3 are accepted
    // inside the braces because they are constants a float represents exactly.
    float syncIndex;
    double hostBpm;
    double expected;
};

const char* nameOf (Conversion conversion)
{
    switch (conversion)
    {
        case Conversion::delayMs: return "delayMs";
        case Conversion::flangerHz: return "flangerHz";
        case Conversion::grainsPerSecond: return "grainsPerSecond";
        case Conversion::reverbPredelayMs: return "reverbPredelayMs";
        case Conversion::repeaterSamplesAt48k: return "repeaterSamplesAt48k";
    }
    // Reached only by a value that has no case above.
    return "";
}
void PrintTo (const SyncCase& c, std::ostream* os)
{
    *os << nameOf (c.conversion) << "_index" << c.syncIndex << "_at" << c.hostBpm << "bpm";
}

double convert (const SyncCase& c)
{
    // The tempo is filtered before any conversion, so the sync functions receive 120 for a row
    // whose host tempo is NaN, infinite, zero or negative.
    const double bpm = safeTempoBpm (c.hostBpm);
    switch (c.conversion)
    {
        case Conversion::delayMs: return sync::delayTimeMs (c.syncIndex, bpm);
        case Conversion::flangerHz: return sync::flangerRateHz (c.syncIndex, bpm);
        case Conversion::grainsPerSecond: return sync::grainRate (c.syncIndex, bpm);
        case Conversion::reverbPredelayMs: return sync::reverbPredelayMs (c.syncIndex, bpm);
        // The only conversion that needs a sample rate; the expected lengths in the table hold for
        // 48000 only.
        case Conversion::repeaterSamplesAt48k: return sync::repeaterLengthSamples (c.syncIndex, bpm, 48000.0);
    }
    return 0.0;
}

class TempoSyncTest : public ::testing::TestWithParam<SyncCase>
{
};

// Periods against one bar of four beats (240 / bpm seconds).
TEST_P (TempoSyncTest, ConvertsIndexAndTempoToPeriod)
{
    const auto c = GetParam();
    // The tolerance is relative, with a small absolute part for rows that expect 0. An expected
    // 500 allows about 0.005, an expected 0 allows 1e-6.
    EXPECT_NEAR (convert (c), c.expected, std::abs (c.expected) * 1.0e-5 + 1.0e-6)
        << "index " << c.syncIndex << " at host tempo " << c.hostBpm;
}

// At 120 BPM a bar lasts 2 seconds, so delay index 3 gives 240000 / (120 x 4) = 500 ms and
// repeater index 7 gives 96000 / 16 = 6000 samples. Handling of bad indices differs by effect and
// must not be unified: delay index 10 falls back to a full bar, reverb index 12 to 1/64 of a bar,
// and repeater index 25 is clamped to 9.
INSTANTIATE_TEST_SUITE_P (
    FxMath, TempoSyncTest,
    ::testing::Values (
        // Delay, ms = 240000 / (bpm x k)
        SyncCase { Conversion::delayMs, 3, 120.0, 500.0 },       // 1/4
        SyncCase { Conversion::delayMs, 0, 60.0, 4000.0 },       // 1/1
        SyncCase { Conversion::delayMs, 9, 120.0, 62.5 },        // 1/32
        SyncCase { Conversion::delayMs, 3.9f, 120.0, 500.0 },    // truncated toward zero
        SyncCase { Conversion::delayMs, 10, 120.0, 2000.0 },     // out of range: 1/1
        SyncCase { Conversion::delayMs, -1, 120.0, 2000.0 },     // out of range: 1/1
        SyncCase { Conversion::delayMs, std::nanf (""), 120.0, 2000.0 },
        SyncCase { Conversion::delayMs, 3, nanTempo, 500.0 },    // no tempo: 120 BPM
        SyncCase { Conversion::delayMs, 3, infTempo, 500.0 },
        SyncCase { Conversion::delayMs, 3, 0.0, 500.0 },
        SyncCase { Conversion::delayMs, 3, -140.0, 500.0 },
        // Flanger, Hz = bpm x k / 240
        SyncCase { Conversion::flangerHz, 0, 120.0, 0.125 },     // 4/1
        SyncCase { Conversion::flangerHz, 3, 120.0, 0.5 },       // 1/1
        SyncCase { Conversion::flangerHz, 12, 120.0, 16.0 },     // 1/32
        SyncCase { Conversion::flangerHz, 13, 120.0, 0.125 },    // out of range: 4/1
        SyncCase { Conversion::flangerHz, 3, nanTempo, 0.5 },
        SyncCase { Conversion::flangerHz, 3, -1.0, 0.5 },
        // Grain, grains per second = bpm x k / 240
        SyncCase { Conversion::grainsPerSecond, 7, 120.0, 8.0 }, // 1/16
        SyncCase { Conversion::grainsPerSecond, 10, 120.0, 32.0 },
        SyncCase { Conversion::grainsPerSecond, 11, 120.0, 0.5 }, // out of range: 1/1
        SyncCase { Conversion::grainsPerSecond, 7, 0.0, 8.0 },
        // Reverb pre-delay: index 0 is none, unknown indices 1/64
        SyncCase { Conversion::reverbPredelayMs, 0, 120.0, 0.0 },
        SyncCase { Conversion::reverbPredelayMs, 11, 120.0, 2000.0 },
        SyncCase { Conversion::reverbPredelayMs, 1, 120.0, 31.25 },
        SyncCase { Conversion::reverbPredelayMs, 12, 120.0, 31.25 },
        SyncCase { Conversion::reverbPredelayMs, -3, 120.0, 31.25 },
        SyncCase { Conversion::reverbPredelayMs, 11, infTempo, 2000.0 },
        // Repeater at 48 kHz, samples = 48000 x (240 / bpm) x d, index clamped into 0..9
        SyncCase { Conversion::repeaterSamplesAt48k, 7, 120.0, 6000.0 },  // 1/16
        SyncCase { Conversion::repeaterSamplesAt48k, 0, 120.0, 96000.0 }, // 1/1
        SyncCase { Conversion::repeaterSamplesAt48k, 2, 120.0, 32000.0 }, // 1/3
        SyncCase { Conversion::repeaterSamplesAt48k, 25, 120.0, 3000.0 }, // clamped to 1/32
        SyncCase { Conversion::repeaterSamplesAt48k, -4, 120.0, 96000.0 },
        SyncCase { Conversion::repeaterSamplesAt48k, 7, nanTempo, 6000.0 },
        SyncCase { Conversion::repeaterSamplesAt48k, 7, 0.0, 6000.0 },
        SyncCase { Conversion::repeaterSamplesAt48k, 7, -60.0, 6000.0 },
        SyncCase { Conversion::repeaterSamplesAt48k, 7, 60.0, 12000.0 }));
} // namespace
