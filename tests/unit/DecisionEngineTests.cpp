// Rule cases of the detector's decision engines, driven by analysis values injected directly.
#include "processor/dsp/DecisionEngines.h"
#include "processor/dsp/DetectorMath.h"

#include <gtest/gtest.h>

#include <cmath>

using vortane::dsp::DecisionEngines;
using vortane::dsp::DetectorInputs;
using vortane::dsp::MarkPair;
using Form = DecisionEngines::PercussiveForm;
using SubEngine = DecisionEngines::SubEngine;

namespace
{
constexpr double fs = 48000.0;

// Thresholds at the defaults (-6 dB, -15 dB, sensitivity 50 -> k = 0.08), a noise floor of 0.01 and a
// steady bed at 0.02: gate G = 1.05 * 0.01 + 0.00105 = 0.01155, so the bed is "loud" and "settled".
DetectorInputs quietBed()
{
    DetectorInputs in;
    in.t1 = std::pow (10.0f, -6.0f * 0.05f);
    in.t2 = std::pow (10.0f, -15.0f * 0.05f);
    in.s1 = in.t1 * 0.08f;
    in.s2 = in.t2 * 0.08f;
    in.r1 = 0.8f * in.s1;
    in.r2 = 0.8f * in.s2;
    in.noiseFloor = 0.01f;
    in.slowLevel = 0.02f;
    in.fastLevel = 0.02f;
    in.peakLevel = 0.05f;
    in.valleyLevel = 0.01f;
    in.d1 = in.d2 = 0.02f;
    in.x = 0.02f;
    return in;
}

// A hard hit: onset envelope above s1 and the level above threshold 1.
DetectorInputs hardHit()
{
    auto in = quietBed();
    in.onsetEnvelope = 0.1f;
    in.d1 = in.d2 = 0.6f;
    return in;
}

// A soft hit: onset envelope between s2 and s1, detection level between the thresholds, no rise of F
// over S (so neither the guard nor the level window is provoked).
DetectorInputs softHit()
{
    auto in = quietBed();
    in.onsetEnvelope = 0.03f; // s2 = 0.0142 < 0.03 < s1 = 0.0402
    in.d1 = 0.1f;             // below 0.7 * T1
    in.d2 = 0.3f;             // above T2 = 0.178
    return in;
}

class PercussiveEngine : public ::testing::Test
{
protected:
    DecisionEngines engines { fs };
    const DecisionEngines::PercussiveLengths& len = engines.getPercussiveLengths();
    const DecisionEngines::PercussiveState& st = engines.getPercussiveState();

    MarkPair run (const DetectorInputs& in, Form form = Form::direct, int samples = 1)
    {
        MarkPair m;
        for (int i = 0; i < samples; ++i)
            m = engines.detectPercussive (in, form, nullptr);
        return m;
    }
};
} // namespace

TEST (PercussiveLengthsAt48k, CountsFollowTheirTimes)
{
    DecisionEngines engines (fs);
    const auto& l = engines.getPercussiveLengths();
    // oracle: the times of the rules in samples at 48 kHz, truncated
    EXPECT_EQ (l.riseWindow, 240);
    EXPECT_EQ (l.hold5, 240);
    EXPECT_EQ (l.hold15, 720);
    EXPECT_EQ (l.hold2, 96);
    EXPECT_EQ (l.refractory, 1200);
    EXPECT_EQ (l.guard, 144);
    EXPECT_EQ (l.levelWindow, 336);
    EXPECT_EQ (l.postHard, 480);
    EXPECT_EQ (l.releaseCount, 384);
    EXPECT_EQ (l.upgradeLatch, 240);
    const auto& s = engines.getSustainedLengths();
    EXPECT_EQ (s.minimumEvent, 24000);
    EXPECT_EQ (s.release, 2400);
    EXPECT_EQ (s.start, 480);
    EXPECT_EQ (s.switching, 960);
}

// Which candidate starts which kind of event, from idle.
struct StartCase
{
    const char* name;
    DetectorInputs (*make)();
    bool expectActive, expectHard;
};
void PrintTo (const StartCase& c, std::ostream* os) { *os << c.name; }

class PercussiveStart : public ::testing::TestWithParam<StartCase>
{
};

TEST_P (PercussiveStart, IdleEngineStartsAsTheRulesSay)
{
    DecisionEngines engines (fs);
    const auto& c = GetParam();
    engines.detectPercussive (c.make(), Form::direct, nullptr);
    EXPECT_EQ (engines.getPercussiveState().active, c.expectActive);
    EXPECT_EQ (engines.getPercussiveState().isHard, c.expectHard);
}

INSTANTIATE_TEST_SUITE_P (
    Rules, PercussiveStart,
    ::testing::Values (StartCase { "quietBedNoEvent", &quietBed, false, false },
                       StartCase { "hardHitStartsHard", &hardHit, true, true },
                       StartCase { "softHitStartsSoft", &softHit, true, false },
                       StartCase { "hitBelowGateNoEvent",
                                   [] {
                                       auto in = hardHit();
                                       in.noiseFloor = 0.5f; // gate 0.526: the bed is not loud
                                       return in;
                                   },
                                   false, false },
                       StartCase { "thresholdTwoAtThresholdOneIsHardOnly",
                                   [] {
                                       auto in = hardHit();
                                       in.t2 = in.t1;
                                       in.s2 = in.s1;
                                       return in;
                                   },
                                   true, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (PercussiveEngine, HardMarkAppearsWhenTheThreeMillisecondSmootherPassesAQuarter)
{
    // oracle: the smoother rises 1 - c^k with c = exp(-1 / (3 ms * fs)); the mark appears at the first
    // k with 1 - c^k > 0.25
    const double c = vortane::dsp::detector::timeConstantCoef (3.0, fs);
    const int expected = (int) std::ceil (std::log (0.75) / std::log (c));
    int firstHard = -1;
    for (int k = 1; k <= 200 && firstHard < 0; ++k)
        if (run (hardHit()).hard)
            firstHard = k;
    EXPECT_EQ (firstHard, expected);
    EXPECT_EQ (expected, 42);
}

TEST_F (PercussiveEngine, SoftEventUpgradesToHardOnceAndLatches)
{
    run (softHit());
    ASSERT_TRUE (st.active);
    ASSERT_FALSE (st.isHard);

    run (hardHit());
    EXPECT_TRUE (st.isHard);
    EXPECT_TRUE (st.upgradeLatch);
    EXPECT_EQ (st.latchCounter, len.upgradeLatch);
    EXPECT_EQ (st.hold5, len.hold5 - 1); // reloaded by the upgrade, then counted down in the same sample

    // the latch clears after upgradeLatch further active samples
    run (quietBed(), Form::direct, len.upgradeLatch - 1);
    EXPECT_TRUE (st.upgradeLatch);
    run (quietBed());
    EXPECT_FALSE (st.upgradeLatch);
}

TEST_F (PercussiveEngine, EventReleasesWhenTheFifteenMillisecondHoldRunsOut)
{
    // start at sample 0; the onset envelope is below the release level from sample 1, so the below
    // counter passes its 384 samples long before hold-15 (720 samples) ends: release at sample 720
    run (hardHit());
    for (int k = 1; k < len.hold15; ++k)
    {
        run (quietBed());
        ASSERT_TRUE (st.active) << "released early at sample " << k;
    }
    run (quietBed());
    EXPECT_FALSE (st.active);
    EXPECT_EQ (st.postHard, len.postHard) << "a released hard event opens the post-hard window";
}

TEST_F (PercussiveEngine, ReleaseWaitsForTheBelowCounter)
{
    // the onset envelope stays above the release level through sample 599, so the below counter
    // reaches its 384 samples at sample 983, well after hold-15 ended at 720
    run (hardHit());
    auto holding = quietBed();
    holding.onsetEnvelope = 0.05f; // above r1 = 0.032
    run (holding, Form::direct, 599);
    run (quietBed(), Form::direct, 383);
    EXPECT_TRUE (st.active);
    run (quietBed());
    EXPECT_FALSE (st.active);
}

// Refractory period: after the release at sample 720 a new hit waits until the refractory counter,
// loaded with 1200 at the start, has run out at sample 1200; the start-up flag lifts it only in the
// direct form.
struct RefractoryCase
{
    const char* name;
    Form form;
    bool startUp;
    int expectedStart;
};
void PrintTo (const RefractoryCase& c, std::ostream* os) { *os << c.name; }

class PercussiveRefractory : public ::testing::TestWithParam<RefractoryCase>
{
};

TEST_P (PercussiveRefractory, NewHitStartsWhenAllowed)
{
    const auto& c = GetParam();
    DecisionEngines engines (fs);
    engines.detectPercussive (hardHit(), c.form, nullptr);
    for (int k = 1; k <= 720; ++k)
        engines.detectPercussive (quietBed(), c.form, nullptr);
    ASSERT_FALSE (engines.getPercussiveState().active);

    auto hit = hardHit();
    hit.startUp = c.startUp;
    int started = -1;
    for (int k = 721; k <= 2000 && started < 0; ++k)
    {
        engines.detectPercussive (hit, c.form, nullptr);
        if (engines.getPercussiveState().active)
            started = k;
    }
    EXPECT_EQ (started, c.expectedStart);
}

INSTANTIATE_TEST_SUITE_P (Rules, PercussiveRefractory,
                          ::testing::Values (RefractoryCase { "direct", Form::direct, false, 1200 },
                                             RefractoryCase { "directDuringStartUp", Form::direct, true, 721 },
                                             RefractoryCase { "subEngineDuringStartUp", Form::subEngine, true, 1200 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (PercussiveEngine, PostHardWindowBlocksPlainSoftStarts)
{
    // hard event released at sample 720 opens a 480-sample window; the start-up flag lifts the
    // refractory period, so only the window holds back a plain soft hit, until sample 1201
    run (hardHit());
    run (quietBed(), Form::direct, 720);
    ASSERT_FALSE (st.active);

    auto soft = softHit();
    soft.startUp = true;
    int started = -1;
    for (int k = 721; k <= 2000 && started < 0; ++k)
        if (run (soft), st.active)
            started = k;
    EXPECT_EQ (started, 1201);
    EXPECT_FALSE (st.isHard);
}

TEST_F (PercussiveEngine, PostHardWindowLetsASettledRiseThrough)
{
    run (hardHit());
    run (quietBed(), Form::direct, 720);
    ASSERT_FALSE (st.active);

    auto soft = softHit();
    soft.startUp = true;
    soft.fastLevel = 0.05f; // F / S = 2.5 with a jump of 0.03 over a settled bed of 0.02 ( > 1.6 G)
    run (soft);
    EXPECT_TRUE (st.active);
    EXPECT_FALSE (st.isHard);
}

TEST_F (PercussiveEngine, StartUpMarksFollowTheThresholdsDirectly)
{
    auto in = quietBed();
    in.startUp = true;
    in.d1 = 0.6f; // above T1
    EXPECT_TRUE (run (in).hard);
    in.d1 = 0.2f;
    in.d2 = 0.2f; // above T2 only
    const auto m = run (in);
    EXPECT_FALSE (m.hard);
    EXPECT_TRUE (m.soft);
}

//==============================================================================
namespace
{
// A level well above both thresholds that is rising (F / S = 2): every start condition holds.
DetectorInputs sustainedSwell (float d1, float d2)
{
    auto in = quietBed();
    in.d1 = d1;
    in.d2 = d2;
    in.fastLevel = 0.4f;
    in.slowLevel = 0.2f;
    return in;
}

class SustainedEngine : public ::testing::Test
{
protected:
    DecisionEngines engines { fs };
    const DecisionEngines::SustainedState& st = engines.getSustainedState();

    // calibrated at 0.6 so that the mean squares are already near the swell's level
    void SetUp() override { engines.calibrate (0.6f); }

    MarkPair run (const DetectorInputs& in, int samples = 1)
    {
        MarkPair m;
        for (int i = 0; i < samples; ++i)
            m = engines.detectSustained (in);
        return m;
    }

    // starts a soft event (D2 above threshold 2, D1 below threshold 1)
    void startSoftEvent()
    {
        run (sustainedSwell (0.3f, 0.6f), 480);
        ASSERT_TRUE (st.inEvent);
        ASSERT_FALSE (st.hard);
    }
};
} // namespace

TEST_F (SustainedEngine, StartNeedsTenMillisecondsOfEvidence)
{
    run (sustainedSwell (0.6f, 0.6f), 479);
    EXPECT_FALSE (st.inEvent);
    const auto m = run (sustainedSwell (0.6f, 0.6f));
    EXPECT_TRUE (st.inEvent);
    EXPECT_TRUE (st.hard);
    EXPECT_TRUE (m.hard) << "the smoothers jump to (1, 0) at the start";
    EXPECT_FALSE (m.soft);
}

TEST_F (SustainedEngine, InterruptedEvidenceCountsBackByTwo)
{
    run (sustainedSwell (0.6f, 0.6f), 300);
    auto flat = sustainedSwell (0.6f, 0.6f);
    flat.fastLevel = flat.slowLevel = 0.2f; // no rise
    run (flat, 10);                          // 300 - 20 = 280
    EXPECT_EQ (st.startCounter, 280);
    run (sustainedSwell (0.6f, 0.6f), 199);
    EXPECT_FALSE (st.inEvent);
    run (sustainedSwell (0.6f, 0.6f));
    EXPECT_TRUE (st.inEvent);
}

TEST_F (SustainedEngine, EventLastsTheMinimumLengthThenReleasesAfterFiftyMilliseconds)
{
    // start at sample 0 of this count, then silence: 24000 samples of minimum length, then 2400
    // samples below the release level
    run (sustainedSwell (0.6f, 0.6f), 480);
    ASSERT_TRUE (st.inEvent);
    auto silence = quietBed();
    silence.d1 = silence.d2 = 0.0f;
    run (silence, 24000 + 2400 - 1);
    EXPECT_TRUE (st.inEvent);
    run (silence);
    EXPECT_FALSE (st.inEvent);
}

TEST_F (SustainedEngine, JumpInsideAnEventRetriggersAfterConfirmation)
{
    startSoftEvent();
    auto quiet = sustainedSwell (0.05f, 0.05f);
    quiet.fastLevel = quiet.slowLevel;
    run (quiet, 20000); // the mean squares settle near 0.05^2
    ASSERT_TRUE (st.inEvent);
    ASSERT_FALSE (st.hard);

    // rise counter 1, 2, 3 (candidate, confirmation 1), 4 (confirmation 2: retrigger)
    auto jump = sustainedSwell (0.9f, 0.9f);
    run (jump, 3);
    EXPECT_FALSE (st.hard);
    EXPECT_EQ (st.confirmationCounter, 1);
    run (jump);
    EXPECT_TRUE (st.hard);
    EXPECT_TRUE (st.switching);
    EXPECT_EQ (st.switchCounter, 960 - 1);
    EXPECT_EQ (st.minimumLengthCounter, 24000);
}

TEST_F (SustainedEngine, MarksNeverBothAndSmallerSmootherLoses)
{
    startSoftEvent();
    auto quiet = sustainedSwell (0.05f, 0.05f);
    quiet.fastLevel = quiet.slowLevel;
    run (quiet, 20000);
    auto jump = sustainedSwell (0.9f, 0.9f);
    for (int k = 0; k < 2000; ++k)
    {
        const auto m = run (jump);
        ASSERT_FALSE (m.hard && m.soft) << "sample " << k;
        if (st.smootherHard > 0.25f && st.smootherSoft > 0.25f)
        {
            EXPECT_EQ (m.hard, st.smootherHard > st.smootherSoft) << "sample " << k;
        }
    }
}

//==============================================================================
TEST (AdaptiveBlendTarget, DeadBandAroundTheMiddle)
{
    struct Case
    {
        float percussiveness, expected;
    };
    // oracle: v = 0.9 pi + 0.1 (1 - pi); 0 above 0.55, 1 below 0.45, else 0.4 / 0.6 by the side of pi
    const Case cases[] = { { 1.0f, 0.0f }, { 0.6f, 0.0f }, { 0.55f, 0.4f }, { 0.5f, 0.4f },
                           { 0.45f, 0.6f }, { 0.4f, 1.0f }, { 0.0f, 1.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (DecisionEngines::blendTargetFor (c.percussiveness), c.expected) << "pi " << c.percussiveness;
}

TEST (AdaptiveEngine, HitAboveThresholdTwoLocksThePercussiveSubEngineFor300Ms)
{
    DecisionEngines engines (fs);
    engines.setBlend (1.0f);
    auto bed = quietBed();
    engines.detectAdaptive (bed);
    ASSERT_EQ (engines.getAdaptiveState().lastSubEngine, SubEngine::sustained);

    auto hit = quietBed();
    hit.d2 = 0.3f; // above T2
    engines.detectAdaptive (hit);
    EXPECT_EQ (engines.getAdaptiveState().lastSubEngine, SubEngine::percussive);
    EXPECT_EQ (engines.getAdaptiveState().lockOutCounter, 14400);
    EXPECT_FLOAT_EQ (engines.getAnalyser().getPercussiveness(), 1.0f);

    for (int k = 1; k < 14400; ++k)
    {
        engines.setBlend (1.0f); // whatever the blend says, the lock-out wins
        engines.detectAdaptive (bed);
        ASSERT_EQ (engines.getAdaptiveState().lastSubEngine, SubEngine::percussive) << "sample " << k;
        ASSERT_EQ (engines.getAdaptiveState().blend, 0.0f);
    }
    engines.setBlend (1.0f);
    engines.detectAdaptive (bed);
    EXPECT_EQ (engines.getAdaptiveState().lockOutCounter, 0);
    EXPECT_EQ (engines.getAdaptiveState().lastSubEngine, SubEngine::sustained);
}

TEST (AdaptiveEngine, HandOverToSustainedKeepsTheWinningLaneOpen)
{
    DecisionEngines engines (fs);
    // a percussive hard event driven by the onset envelope and fast level, with the detection levels
    // below threshold 2 so no lock-out starts
    auto hit = quietBed();
    hit.onsetEnvelope = 0.1f;
    hit.fastLevel = 0.6f;
    hit.d1 = hit.d2 = 0.1f;
    for (int k = 0; k < 100; ++k)
        engines.detectAdaptive (hit);
    ASSERT_EQ (engines.getAdaptiveState().lastSubEngine, SubEngine::percussive);
    ASSERT_TRUE (engines.getPercussiveState().active);
    ASSERT_GT (engines.getPercussiveState().smootherHard, engines.getPercussiveState().smootherSoft);

    engines.setBlend (1.0f);
    const auto marks = engines.detectAdaptive (quietBed());
    EXPECT_EQ (engines.getAdaptiveState().lastSubEngine, SubEngine::sustained);
    EXPECT_FALSE (engines.getPercussiveState().active);
    EXPECT_EQ (engines.getPercussiveState().refractory, 0);
    // oracle: the sustained smoothers took (1, 0), then released one step with the 50 ms coefficient
    EXPECT_FLOAT_EQ (engines.getSustainedState().smootherHard, vortane::dsp::detector::timeConstantCoef (50.0, fs));
    EXPECT_EQ (engines.getSustainedState().smootherSoft, 0.0f);
    EXPECT_TRUE (marks.hard);
    EXPECT_FALSE (marks.soft);
}

TEST (AdaptiveEngine, ResetForModeClearsOnlyWhatTheNewModeDoesNotUse)
{
    DecisionEngines engines (fs);
    vortane::dsp::LookaheadRings rings;
    engines.calibrate (0.6f);
    engines.detectPercussive (hardHit(), Form::direct, nullptr);
    ASSERT_TRUE (engines.getPercussiveState().active);

    engines.resetForMode (0, rings); // percussive keeps its state; the sustained levels go
    EXPECT_TRUE (engines.getPercussiveState().active);
    EXPECT_EQ (engines.getSustainedState().msA, 0.0f);
    EXPECT_EQ (engines.getSustainedState().slowDetection, 0.0f);

    engines.resetForMode (1, rings);
    EXPECT_FALSE (engines.getPercussiveState().active);
    EXPECT_EQ (engines.getPercussiveState().refractory, 0);
    EXPECT_EQ (engines.getPercussiveState().smootherHard, 0.0f);
    EXPECT_EQ (engines.getPercussiveState().pendingPosition, -1);

    engines.resetForMode (2, rings);
    EXPECT_FLOAT_EQ (engines.getAnalyser().getPercussiveness(), 0.6f);
    EXPECT_FLOAT_EQ (engines.getAnalyser().getCrestFactor(), 4.0f);
    EXPECT_FLOAT_EQ (engines.getAnalyser().getMeanOnsetTimeMs(), 8.0f);
    EXPECT_FLOAT_EQ (engines.getAnalyser().getDecayRatio(), 0.3f);
    EXPECT_EQ (engines.getAdaptiveState().lastSubEngine, SubEngine::none);
}
