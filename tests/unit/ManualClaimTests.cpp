// What the manual tells a producer about the sound, measured through the processor: the figures it
// gives are read from its chapters (docs/*.md), so a chapter that states a wrong level, time or name
// fails here, and so does a change of the processor that makes a chapter wrong.

#include "ProcessorTestRig.h"
#include "parameters/ParameterDefinitions.h"
#include "reference/ReferenceMaterial.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifndef VORTANE_SOURCE_ROOT
 #error "the build gives this file the source tree's root"
#endif

namespace
{
using namespace processor_rig;
using testing_support::parameterIndexOf;

juce::String chapter (const juce::String& fileName)
{
    const auto file = juce::File (VORTANE_SOURCE_ROOT).getChildFile ("docs").getChildFile (fileName);
    EXPECT_TRUE (file.existsAsFile()) << fileName;
    return file.loadFileAsString();
}

// The first number the pattern's group 1 captures in the chapter; NaN (and a failure) when the
// chapter no longer says it.
double numberInChapter (const juce::String& fileName, const std::string& pattern)
{
    // Lines wrap anywhere: the pattern's spaces match any run of white space.
    const auto text = std::regex_replace (chapter (fileName).toStdString(), std::regex (R"(\s+)"), " ");
    std::smatch match;
    if (! std::regex_search (text, match, std::regex (pattern)))
    {
        ADD_FAILURE() << fileName << " no longer says /" << pattern << "/";
        return std::nan ("");
    }
    return std::stod (match[1].str());
}

void set (Rig& rig, const char* id, float plain)
{
    rig.set (parameterIndexOf (id), plain);
}

// The amplitude of one frequency in s[from, from + length): the window holds whole periods of it.
double amplitudeAt (const Signal& s, size_t from, size_t length, double frequencyHz, double sampleRate)
{
    std::complex<double> sum {};
    for (size_t i = 0; i < length; ++i)
        sum += (double) s[from + i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequencyHz * (double) i / sampleRate);
    return 2.0 * std::abs (sum) / (double) length;
}

double dB (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-12));
}
} // namespace

// ---- side-by-side slots are averaged by activity ---------------------------------------------------

// Every lane sends to the slots under test, so each slot hears the whole input (a 1 kHz sine). FX A
// passes it dry (Dry/Wet 0); FX B and FX C are frequency shifters moving it to 1500 Hz and 500 Hz, so
// each slot's share of the output can be read at its own frequency. Each slot alone gives its own
// level (the shifters lose a little); the weight is the level beside the others against that.
struct SlotBlend
{
    const char* name;
    bool withC;
};

void PrintTo (const SlotBlend& c, std::ostream* os)
{
    *os << c.name;
}

class ManualParallelSlots : public ::testing::TestWithParam<SlotBlend>
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr float amplitude = 0.25f;
    static constexpr double slotHz[3] = { 1000.0, 1500.0, 500.0 };

    // The level (dB against the input) at each slot's frequency, with the given slots fed.
    static std::array<double, 3> levels (std::array<bool, 3> fed)
    {
        Rig rig (BuildVariant::Effect, rate, 512);
        const char* slots[3] = { "FX_A", "FX_B", "FX_C" };
        for (const auto* lane : { "LANE_1_", "LANE_2_", "LANE_3_" })
            for (size_t s = 0; s < 3; ++s)
                if (fed[s])
                    set (rig, (juce::String (lane) + slots[s]).toRawUTF8(), 1.0f);
        set (rig, "FX_A_DRYWET", 0.0f);
        for (const auto& [slot, shiftHz] : { std::pair { "FX_B_", 500.0f }, std::pair { "FX_C_", -500.0f } })
        {
            const juce::String prefix (slot);
            set (rig, (prefix + "EFFECT").toRawUTF8(), 5.0f); // pitch
            set (rig, (prefix + "PITCH_HZ_MODE").toRawUTF8(), 1.0f);
            set (rig, (prefix + "PITCH_HZ_FREQ").toRawUTF8(), shiftHz);
            set (rig, (prefix + "DRYWET").toRawUTF8(), 100.0f);
        }
        const auto out = rig.run (sine ((int) rate, 1000.0, rate, amplitude), { 512 });
        // 0.2 s from the second half: whole periods of 500, 1000 and 1500 Hz.
        std::array<double, 3> result {};
        for (size_t s = 0; s < 3; ++s)
            result[s] = dB (amplitudeAt (out[0], 24000, 9600, slotHz[s], rate) / amplitude);
        return result;
    }
};

TEST_P (ManualParallelSlots, EachSoundingSlotIsHeardAtTheWeightTheFlowsChapterGives)
{
    const auto blend = GetParam();
    std::array<double, 3> alone {};
    for (size_t s = 0; s < 3; ++s)
    {
        std::array<bool, 3> only {};
        only[s] = true;
        alone[s] = levels (only)[s];
        EXPECT_NEAR (alone[s], 0.0, 1.0) << "slot " << s << " alone is about as loud as its input";
    }

    const auto together = levels ({ true, true, blend.withC });
    const auto weight = [&] (size_t s) { return together[s] - alone[s]; };
    if (! blend.withC)
    {
        const double half = numberInChapter ("08-flows.md", R"(\| two [^|]*\|[^|(]*\((-?[0-9.]+) dB\))");
        EXPECT_NEAR (weight (0), half, 0.2) << "FX A";
        EXPECT_NEAR (weight (1), half, 0.2) << "FX B";
    }
    else
    {
        const double c = numberInChapter ("08-flows.md", R"(\*\*FX C\*\* at [^(|]*\((-?[0-9.]+) dB\))");
        const double ab = numberInChapter ("08-flows.md", R"(\*\*FX A\*\* and \*\*FX B\*\* at [^(|]*\((-?[0-9.]+) dB\))");
        EXPECT_NEAR (weight (0), ab, 0.2) << "FX A";
        EXPECT_NEAR (weight (1), ab, 0.2) << "FX B";
        EXPECT_NEAR (weight (2), c, 0.2) << "FX C";
    }
}

INSTANTIATE_TEST_SUITE_P (Slots, ManualParallelSlots,
                          ::testing::Values (SlotBlend { "TwoSlots", false }, SlotBlend { "ThreeSlots", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// ---- bypass skips the input gain -------------------------------------------------------------------

// The BYPASS button and the host's own bypass both output the input as it came in, delayed by the
// latency, whatever In says; the processed path at Mix 0 (the dry signal) carries In. The signal-flow
// chapter gives the difference for In at +6 dB.
class ManualBypassLevel : public ::testing::TestWithParam<bool>
{
};

TEST_P (ManualBypassLevel, IsTheInputWithoutInDelayedByTheLatency)
{
    const bool hostBypass = GetParam();
    const double rate = 48000.0;
    Rig rig (BuildVariant::Effect, rate, 256);
    set (rig, "GLOBAL_INPUT_GAIN", 6.0f);
    const int latency = rig.latency();
    ASSERT_EQ (latency, 480);
    const auto in = sine (24000, 440.0, rate, 0.25f);

    if (! hostBypass)
        set (rig, "GLOBAL_BYPASS", 1.0f);
    const auto bypassed = rig.run (in, in, { 256 }, {}, hostBypass);
    EXPECT_LT (maxAbsDifference (bypassed[0], delayedWithStartFade (in, latency), 4096), 1.0e-6f);

    Rig dry (BuildVariant::Effect, rate, 256);
    set (dry, "GLOBAL_INPUT_GAIN", 6.0f);
    set (dry, "GLOBAL_MIX", 0.0f);
    const auto processed = dry.run (in, { 256 });
    const double quieter = dB (rms (processed[0], 4096, 24000) / rms (bypassed[0], 4096, 24000));
    EXPECT_NEAR (quieter, numberInChapter ("03-signal-flow.md", R"(with \*\*In\*\* at \+6 dB, bypass sounds\s+([0-9.]+) dB quieter)"), 0.05);
}

INSTANTIATE_TEST_SUITE_P (Bypass, ManualBypassLevel, ::testing::Bool(),
                          [] (const auto& info) { return std::string (info.param ? "HostBypass" : "BypassButton"); });

// ---- what INIT resets ------------------------------------------------------------------------------

// The presets chapter: INIT resets what presets hold (sends, effects, flows) and leaves detection,
// lane gain, mute and solo, the output EQ, In, Out, Mix and the ducking as they are.
TEST (ManualInit, ResetsWhatPresetsHoldAndKeepsTheRest)
{
    Rig rig (BuildVariant::Effect, 48000.0, 512);
    struct Setting
    {
        const char* id;
        float value;
        bool keptByInit;
    };
    const Setting settings[] = {
        { "TD_THRESHOLD_A", -20.0f, true },   { "TD_HOLD_A", 40.0f, true },       { "TD_LOOKAHEAD", 3.0f, true },
        { "TD_DETECTION_MODE", 1.0f, true },  { "LANE_1_GAIN", -4.0f, true },     { "LANE_2_MUTE", 0.0f, true },
        { "LANE_3_SOLO", 1.0f, true },        { "LANE_1_OUT_EQ_4_ON", 1.0f, true }, { "LANE_2_OUT_EQ_4_GAIN", 6.0f, true },
        { "GLOBAL_INPUT_GAIN", 3.0f, true },  { "GLOBAL_OUTPUT_GAIN", -3.0f, true }, { "GLOBAL_MIX", 60.0f, true },
        { "GLOBAL_SC_MASTER", 1.0f, true },   { "GLOBAL_SC_RATIO", 4.0f, true },  { "GLOBAL_SC_RELEASE", 300.0f, true },
        { "LANE_1_FX_A", 1.0f, false },       { "FX_A_EFFECT", 1.0f, false },     { "FX_B_DELAY_TIME", 500.0f, false },
        { "FX_C_DRYWET", 30.0f, false },      { "FX_FLOW_FLOW_AB", 1.0f, false },
    };
    for (const auto& s : settings)
        set (rig, s.id, s.value);

    rig->stateManager->load_init_preset();

    for (const auto& s : settings)
    {
        const int index = parameterIndexOf (s.id);
        const float expected = s.keptByInit ? s.value : ParameterDefinitions::PARAM_DEFAULTS[(size_t) index];
        EXPECT_NEAR (rig->stateManager->get_raw_value (index), expected, 1.0e-3f) << s.id;
    }
}

// ---- a lane's mute as a host shows it ----------------------------------------------------------------

// "Lane N Mute" reads 1 and "Playing" while the lane sounds, so a lit toggle in a host means the lane
// plays; 0 ("Muted") silences it.
TEST (ManualLaneMute, OneMeansTheLanePlays)
{
    const auto lanes = chapter ("06-lanes.md");
    const double rate = 48000.0;
    for (const float value : { 1.0f, 0.0f })
    {
        const auto text = juce::String (value > 0.5f ? "Playing" : "Muted");
        const auto index = parameterIndexOf ("LANE_3_MUTE");
        Rig rig (BuildVariant::Effect, rate, 512);
        EXPECT_EQ (rig->stateManager->get_parameter_text (index, value).trim(), text);
        EXPECT_TRUE (lanes.contains (juce::String ((int) value) + " (\"" + text + "\")")) << text;
        // A steady sine is lane 3's after its start.
        set (rig, "LANE_3_MUTE", value);
        const auto in = sine (24000, 440.0, rate, 0.25f);
        const auto out = rig.run (in, { 512 });
        const double level = dB (rms (out[0], 12000, 24000) / rms (in, 12000, 24000));
        if (value > 0.5f)
            EXPECT_NEAR (level, 0.0, 0.1);
        else
            EXPECT_LT (level, -80.0);
    }
}

// ---- how fast lane 1 opens on a hit ------------------------------------------------------------------

namespace
{
// When lane 1 is half and 90 % open on a hit: the median over the hits, in ms after the onset
// (negative: before it).
struct Opening
{
    double halfMs = std::nan ("");
    double mostMs = std::nan ("");
};

// Lane 1's share of each hit (onsets in samples at 48 kHz), measured on the multi-output build's
// "Lane 1 Pre-FX" against the delayed input, in 0.25 ms windows from 2.5 ms before the onset.
Opening laneOneOpening (const Signal& left, const Signal& right, const std::vector<int>& onsets, float lookaheadMs)
{
    const double rate = 48000.0;
    Rig rig (BuildVariant::MultiOut, rate, 512, true);
    set (rig, "TD_LOOKAHEAD", lookaheadMs);
    const int latency = rig.latency();
    const auto out = rig.run (left, right, { 512 });
    const auto& lane1 = out[2];

    const int window = (int) (rate * 0.00025);
    const auto firstReaching = [&] (int onset, double fraction) -> std::optional<double>
    {
        for (int start = onset - 10 * window; start + window < onset + (int) (0.05 * rate); start += window)
        {
            if (start < 0 || start + latency + window >= (int) lane1.size())
                break;
            double inEnergy = 0.0, laneEnergy = 0.0;
            for (int i = start; i < start + window; ++i)
            {
                inEnergy += (double) left[(size_t) i] * left[(size_t) i];
                laneEnergy += (double) lane1[(size_t) (i + latency)] * lane1[(size_t) (i + latency)];
            }
            if (inEnergy > 1.0e-6 && std::sqrt (laneEnergy / inEnergy) >= fraction)
                return (start + window - onset) * 1000.0 / rate;
        }
        return std::nullopt;
    };
    const auto median = [&] (double fraction)
    {
        std::vector<double> times;
        for (const int onset : onsets)
            if (const auto ms = firstReaching (onset, fraction))
                times.push_back (*ms);
        EXPECT_GE (times.size(), onsets.size() / 2) << "lane 1 opens on most hits";
        if (times.empty())
            return std::nan ("");
        std::sort (times.begin(), times.end());
        return times[times.size() / 2];
    };
    return { median (0.5), median (0.9) };
}

// The detection chapter's table of these times: the row of the drums and the lookahead, its
// "N ms after" or "N ms before" figures.
Opening openingInChapter (const juce::String& drums, int lookaheadMs)
{
    const auto rowPattern = std::regex (R"(^\| )" + drums.toStdString() + R"( \| )" + std::to_string (lookaheadMs)
                                        + R"( ms \| ([^|]*)\| ([^|]*)\|)");
    const auto text = chapter ("05-detection.md").toStdString();
    std::smatch row;
    std::istringstream lines (text);
    for (std::string line; std::getline (lines, line);)
        if (std::regex_search (line, row, rowPattern))
        {
            const auto figure = [] (const std::string& cell)
            {
                std::smatch m;
                if (! std::regex_search (cell, m, std::regex (R"(([0-9.]+) ms (after|before))")))
                    return std::nan ("");
                return (m[2] == "before" ? -1.0 : 1.0) * std::stod (m[1].str());
            };
            return { figure (row[1].str()), figure (row[2].str()) };
        }
    ADD_FAILURE() << "05-detection.md has no row for " << drums << " at " << lookaheadMs << " ms";
    return {};
}

void expectOpeningAsTheChapterSays (const Opening& measured, const juce::String& drums, int lookaheadMs)
{
    const auto said = openingInChapter (drums, lookaheadMs);
    EXPECT_NEAR (measured.halfMs, said.halfMs, 0.75) << drums << ", lookahead " << lookaheadMs << " ms: half open";
    EXPECT_NEAR (measured.mostMs, said.mostMs, 1.5) << drums << ", lookahead " << lookaheadMs << " ms: 90 % open";
}
} // namespace

TEST (ManualLookahead, LaneOneOpensOnOurDrumLoopWhenTheDetectionChapterSays)
{
    using namespace vortane::reference;
    const auto drums = makeMaterial (MaterialKind::drums);
    for (const int lookahead : { 10, 0 })
        expectOpeningAsTheChapterSays (laneOneOpening (drums.left, drums.right, drums.onsets, (float) lookahead),
                                       "our synthetic drum loop", lookahead);
}

#if VORTANE_HAS_REAL_MATERIAL
 #include "reference/RealMaterial.h"

// The same on the drum loops played on recorded kits, at the hard hits (kicks and backbeat snares)
// where their recorded attacks begin.
TEST (ManualLookahead, LaneOneOpensOnRecordedDrumsWhenTheDetectionChapterSays)
{
    using namespace vortane::reference;
    const std::pair<RealPiece, const char*> loops[] = { { RealPiece::rockDrums, "recorded rock kit" },
                                                        { RealPiece::funkDrums, "recorded funk kit, roomy" } };
    for (const auto& [piece, drums] : loops)
    {
        RealMaterial m;
        std::string error;
        ASSERT_TRUE (makeRealMaterial (piece, -1.0, m, error)) << error;
        std::vector<int> hardHits;
        for (const auto& hit : m.hits)
            if (hit.hitClass == HitClass::hardHit)
                hardHits.push_back (hit.onsetSample);
        for (const int lookahead : { 10, 0 })
            expectOpeningAsTheChapterSays (laneOneOpening (m.left, m.right, hardHits, (float) lookahead), drums, lookahead);
    }
}
#endif
