// The detection fit: thresholds set from a stretch of drum material put the hard hits in lane 1,
// ghost notes and closed hats in lane 2 and the sustained rest in lane 3, through the real processor,
// at any level; material without hits changes nothing and says why.
#include "DetectorTestSignals.h"
#include "FitTestMaterial.h"
#include "processor/dsp/DetectionFit.h"
#include "ui/visualizer/DetectionFitButton.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>

using vortane::dsp::DetectionFit;
using namespace fit_material;

namespace
{
std::vector<float> monoOf (const Loop& loop)
{
    const float* channels[] = { loop.left.data(), loop.right.data() };
    return DetectionFit::monoOf (channels, 2, (int) loop.left.size());
}

detector_test::Snapshot snapshotForMode (int mode)
{
    auto snapshot = detector_test::defaultSnapshot();
    snapshot[ParamIndex::TD_DETECTION_MODE] = (float) mode;
    return snapshot;
}

const char* modeName (int mode)
{
    return mode == 0 ? "Percussive" : (mode == 1 ? "Sustained" : "Adaptive");
}

// What a loop gives at one level: the fit and, for each hit and rest stretch, the lane shares.
struct LevelResult
{
    float peakDb = 0.0f;
    DetectionFit fit;
    std::vector<Shares> hits, rest;
};

LevelResult fitAndRender (const Loop& source, float peakDb, int mode)
{
    LevelResult result;
    result.peakDb = peakDb;
    // Twice through: fitted on both passes (8 s, the render tool's default), measured on the second.
    const auto loop = repeated (atPeakDb (source, peakDb), 2);
    const auto mono = monoOf (loop);
    const auto snapshot = snapshotForMode (mode);
    result.fit = DetectionFit::analyse (mono.data(), (int) mono.size(), loop.sampleRate, snapshot.data());
    if (! result.fit.fitted())
        return result;
    const auto lanes = renderLanes (loop, result.fit.threshold1Db, result.fit.threshold2Db, mode);
    for (size_t h = source.hits.size(); h < loop.hits.size(); ++h)
        result.hits.push_back (hitShares (lanes, loop.hits[h], loop.sampleRate));
    for (size_t r = source.restStretches.size(); r < loop.restStretches.size(); ++r)
        result.rest.push_back (sharesOver (lanes, loop.restStretches[r].first, loop.restStretches[r].second));
    return result;
}

int laneOf (const Shares& s)
{
    return (int) (std::max_element (s.begin(), s.end()) - s.begin()) + 1;
}

struct FitCase
{
    int mode;
};

void PrintTo (const FitCase& c, std::ostream* os) { *os << modeName (c.mode); }

class DetectionFitOnDrums : public testing::TestWithParam<FitCase>
{
};
} // namespace

// After fitting, at -1, -12 and -24 dBFS peak: at least 90 % of the hard hits keep 80 % of their
// 5-20 ms energy in lane 1, at least 80 % of ghost notes and closed hats keep 70 % of theirs in lane 2,
// the pad alone between hits stays 90 % in lane 3, and the three levels put the same hits in the
// same lanes (one hit may differ).
TEST_P (DetectionFitOnDrums, PutsEachClassOfHitInItsLaneAtEveryLevel)
{
    const int mode = GetParam().mode;
    const auto loop = syntheticGroove();
    const float levels[] = { -1.0f, -12.0f, -24.0f };

    std::vector<std::future<LevelResult>> running;
    for (float level : levels)
        running.push_back (std::async (std::launch::async, [&loop, level, mode] { return fitAndRender (loop, level, mode); }));
    std::vector<LevelResult> results;
    for (auto& r : running)
        results.push_back (r.get());

    for (const auto& r : results)
    {
        SCOPED_TRACE (testing::Message() << r.peakDb << " dBFS peak");
        ASSERT_TRUE (r.fit.fitted()) << r.fit.describe();
        int hard = 0, hardInLane1 = 0, soft = 0, softInLane2 = 0;
        std::ostringstream table;
        for (size_t h = 0; h < loop.hits.size(); ++h)
        {
            const auto& s = r.hits[h];
            table << className (loop.hits[h].kind) << " at " << loop.hits[h].onset << ": " << s[0] << " / " << s[1]
                  << " / " << s[2] << "\n";
            if (loop.hits[h].kind == HitClass::hard)
            {
                ++hard;
                hardInLane1 += s[0] >= 0.8 ? 1 : 0;
            }
            else if (loop.hits[h].kind == HitClass::ghost || loop.hits[h].kind == HitClass::closedHat)
            {
                ++soft;
                softInLane2 += s[1] >= 0.7 ? 1 : 0;
            }
        }
        SCOPED_TRACE (testing::Message() << "thresholds " << r.fit.threshold1Db << " / " << r.fit.threshold2Db
                                         << " dB; lane shares 1 / 2 / 3:\n"
                                         << table.str());
        EXPECT_GE (hardInLane1 * 10, hard * 9) << hardInLane1 << " of " << hard << " hard hits in lane 1";
        EXPECT_GE (softInLane2 * 10, soft * 8) << softInLane2 << " of " << soft << " ghost notes and hats in lane 2";
        for (const auto& s : r.rest)
            EXPECT_GE (s[2], 0.9) << "pad alone: lane shares " << s[0] << " / " << s[1] << " / " << s[2];
    }

    for (size_t level = 1; level < results.size(); ++level)
    {
        if (results[level].hits.size() != results[0].hits.size())
            continue; // a level that did not fit has failed above
        int differing = 0;
        for (size_t h = 0; h < loop.hits.size(); ++h)
            differing += laneOf (results[level].hits[h]) != laneOf (results[0].hits[h]) ? 1 : 0;
        EXPECT_LE (differing, 1) << "hits in another lane at " << results[level].peakDb << " than at -1 dBFS";
    }
}

INSTANTIATE_TEST_SUITE_P (Modes, DetectionFitOnDrums, testing::Values (FitCase { 0 }, FitCase { 2 }));

namespace
{
struct NothingCase
{
    const char* name;
    std::vector<float> (*make)(); // made when the case runs, not when the tests are listed
    DetectionFit::Outcome expected;
};

void PrintTo (const NothingCase& c, std::ostream* os) { *os << c.name; }

std::vector<float> padAlone()
{
    const auto loop = syntheticGroove();
    // The groove's pad, made again without the hits: three detuned saws at the groove's pad level.
    std::vector<float> pad (loop.left.size());
    const double chord[] = { 220.0, 261.63, 329.63 };
    for (size_t i = 0; i < pad.size(); ++i)
    {
        const double t = (double) i / loop.sampleRate;
        double sum = 0.0;
        for (double hz : chord)
            sum += std::fmod (t * hz * 1.003, 1.0) + std::fmod (t * hz * 0.997, 1.0) - 1.0;
        pad[i] = (float) (0.2 * sum * std::min (1.0, t / 0.03));
    }
    return pad;
}

std::vector<float> steadyNoise()
{
    juce::Random random (99);
    std::vector<float> noise ((size_t) (4 * 48000));
    for (auto& x : noise)
        x = 0.1f * (2.0f * random.nextFloat() - 1.0f);
    return noise;
}

std::vector<float> silence() { return std::vector<float> (4 * 48000, 0.0f); }

std::vector<float> quarterSecondOfDrums()
{
    const auto loop = syntheticGroove();
    return { loop.left.begin(), loop.left.begin() + 12000 };
}

class DetectionFitWithoutHits : public testing::TestWithParam<NothingCase>
{
};
} // namespace

// Nothing to fit: no thresholds, the reason given, in every mode.
TEST_P (DetectionFitWithoutHits, ReportsWhyAndSetsNothing)
{
    const auto& c = GetParam();
    const auto signal = c.make();
    for (int mode = 0; mode < 3; ++mode)
    {
        const auto snapshot = snapshotForMode (mode);
        const auto fit = DetectionFit::analyse (signal.data(), (int) signal.size(), 48000.0, snapshot.data());
        EXPECT_EQ ((int) fit.outcome, (int) c.expected) << modeName (mode) << ": " << fit.describe();
        EXPECT_FALSE (fit.fitted());
        EXPECT_TRUE (fit.describe().startsWith ("Nothing to fit: ")) << fit.describe();
    }
}

INSTANTIATE_TEST_SUITE_P (
    Material, DetectionFitWithoutHits,
    testing::Values (NothingCase { "Silence", silence, DetectionFit::Outcome::silence },
                     NothingCase { "PadAlone", padAlone, DetectionFit::Outcome::noOnsets },
                     NothingCase { "SteadyNoise", steadyNoise, DetectionFit::Outcome::noOnsets },
                     NothingCase { "QuarterSecondOfDrums", quarterSecondOfDrums, DetectionFit::Outcome::tooShort }));

namespace
{
// A processor that has played `mono` (both channels), so its sample history holds it.
std::unique_ptr<PluginProcessor> processorThatPlayed (const std::vector<float>& mono)
{
    auto processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    testing_support::runInBlocks (*processor, mono, mono, { 512 });
    return processor;
}

struct EditCase
{
    const char* name;
    std::vector<float> (*make)();
    bool fits;
};

void PrintTo (const EditCase& c, std::ostream* os) { *os << c.name; }

std::vector<float> grooveMono() { return monoOf (syntheticGroove()); }

class DetectionFitEdit : public testing::TestWithParam<EditCase>
{
};
} // namespace

// The Fit button on a processor's history: a fit is one undo step "Fit Detection" that one undo
// takes back whole; nothing to fit leaves the values and the undo history as they were and says why.
TEST_P (DetectionFitEdit, PressIsOneUndoStepOrChangesNothing)
{
    const auto& c = GetParam();
    auto processor = processorThatPlayed (c.make());
    auto& manager = *processor->stateManager;
    manager.set_parameter_value (ParamIndex::TD_THRESHOLD_A, -4.0f); // an earlier edit of its own
    manager.get_undo_manager().beginNewTransaction();
    const float beforeA = manager.get_raw_value (ParamIndex::TD_THRESHOLD_A);
    const float beforeB = manager.get_raw_value (ParamIndex::TD_THRESHOLD_B);
    const auto undoBefore = manager.get_undo_manager().getUndoDescription();

    DetectionFitButton button (&manager, processor.get());
    vortane::dsp::DetectionFit seen;
    button.onFitted = [&seen] (const vortane::dsp::DetectionFit& fit) { seen = fit; };
    ASSERT_TRUE (button.onClick);
    button.onClick();

    EXPECT_TRUE (button.getMessage().isVisible());
    EXPECT_EQ (button.getMessageText(), seen.describe());
    if (! c.fits)
    {
        EXPECT_FALSE (seen.fitted());
        EXPECT_TRUE (button.getMessageText().startsWith ("Nothing to fit: ")) << button.getMessageText();
        EXPECT_EQ (manager.get_raw_value (ParamIndex::TD_THRESHOLD_A), beforeA);
        EXPECT_EQ (manager.get_raw_value (ParamIndex::TD_THRESHOLD_B), beforeB);
        EXPECT_EQ (manager.get_undo_manager().getUndoDescription(), undoBefore);
        return;
    }

    ASSERT_TRUE (seen.fitted()) << seen.describe();
    // The history holds the last four seconds the processor played: the same fit as on those samples.
    const auto direct = DetectionFitButton::fitHistory (manager, *processor);
    EXPECT_FLOAT_EQ (seen.threshold1Db, direct.threshold1Db);
    EXPECT_NEAR (manager.get_raw_value (ParamIndex::TD_THRESHOLD_A), seen.threshold1Db, 1.0e-4f);
    EXPECT_NEAR (manager.get_raw_value (ParamIndex::TD_THRESHOLD_B), seen.threshold2Db, 1.0e-4f);
    EXPECT_EQ (manager.get_undo_manager().getUndoDescription(), "Fit Detection");

    manager.undo();
    EXPECT_NEAR (manager.get_raw_value (ParamIndex::TD_THRESHOLD_A), beforeA, 1.0e-4f);
    EXPECT_NEAR (manager.get_raw_value (ParamIndex::TD_THRESHOLD_B), beforeB, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (History, DetectionFitEdit,
                          testing::Values (EditCase { "Groove", grooveMono, true }, EditCase { "Silence", silence, false },
                                           EditCase { "PadAlone", padAlone, false }));
