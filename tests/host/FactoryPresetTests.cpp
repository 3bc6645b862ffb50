// The factory library heard through the built plug-in: every generated preset file is applied to a
// new instance of the effect module and renders its folder's reference material: our synthetic
// pieces and the pieces played on recorded instruments (at -1 dBFS with a new instance's detection
// and lanes; with the detection setting its table gives, as a user sets it, too; the drum presets
// also on loops recorded with headroom, at -12 dBFS). Each render must stay finite, peak at most
// -0.3 dBFS, keep its input's loudness within 3 LU (or the exception its table gives with a reason)
// and do what its intent says, measured; and no two presets may sound nearly alike on the same
// material. Presets with grain render 20 times per material: every render must pass.
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "processor/dsp/DetectionFit.h"
#include "presets/PresetTable.h"
#include "reference/PresetIntents.h"
#include "render/RenderHost.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <iostream>
#include <memory>
#include <set>
#include <thread>

using namespace vortane::reference;
namespace render = vortane::render;
using vortane::presets::FactoryPreset;

namespace
{
const vortane::presets::TableResult& tables()
{
    static const auto result = vortane::presets::readTables (juce::File (VORTANE_PRESET_TABLES_DIR));
    return result;
}

juce::File generatedFile (const FactoryPreset& preset)
{
    return juce::File (VORTANE_FACTORY_PRESETS_DIR).getChildFile ("Factory").getChildFile (preset.folder).getChildFile (preset.name + ".vortane");
}

// A piece of material a preset is judged on.
struct Source
{
    std::string name; // "drums" (synthetic), "real-rock-drums", "real-rock-drums at -12 dBFS"
    StereoSignal signal;
    std::vector<int> onsets;
    double peakDbfs = 0.0;
    std::vector<AnnotatedHit> hits; // a recorded drum loop's
    std::vector<int> softOnsets;    // its hats and ghost notes that sound apart from the main hits
};

// The soft hits among the candidates that begin at least 50 ms from every main hit: what follows
// them is theirs alone.
std::vector<int> loneSoftHits (const std::vector<int>& candidates, const std::vector<int>& mainHits)
{
    const int apart = (int) (0.05 * sampleRate);
    std::vector<int> lone;
    for (int onset : candidates)
        if (std::none_of (mainHits.begin(), mainHits.end(), [onset, apart] (int hit) { return std::abs (hit - onset) < apart; }))
            lone.push_back (onset);
    return lone;
}

const Source& syntheticSource (MaterialKind kind)
{
    static std::map<MaterialKind, Source> sources;
    auto found = sources.find (kind);
    if (found == sources.end())
    {
        auto m = makeMaterial (kind);
        Source s { materialName (kind), { m.left, m.right }, m.onsets, 0.0, {}, {} };
        s.peakDbfs = peakDb (s.signal);
        if (kind == MaterialKind::drums)
        {
            // The synthetic loop has a hat on every sixteenth.
            std::vector<int> hats;
            for (double t = 0.0; t < (double) m.left.size(); t += sampleRate * 60.0 / tempoBpm / 4.0)
                hats.push_back ((int) std::lround (t));
            s.softOnsets = loneSoftHits (hats, m.onsets);
        }
        found = sources.emplace (kind, std::move (s)).first;
    }
    return found->second;
}

const Source& realSource (RealPiece piece, double peakDbfs)
{
    static std::map<std::pair<RealPiece, double>, Source> sources;
    const auto key = std::make_pair (piece, peakDbfs);
    auto found = sources.find (key);
    if (found == sources.end())
    {
        RealMaterial m;
        std::string error;
        if (! makeRealMaterial (piece, peakDbfs, m, error))
            ADD_FAILURE() << error;
        const auto name = realPieceName (piece) + (peakDbfs < -1.5 ? " at " + std::to_string ((int) peakDbfs) + " dBFS" : "");
        // The whole piece: a 4 s part moves some figures by more than their margins (the peak of a
        // fuzz that meets other hits, the loudness of a bass line over fewer notes).
        std::vector<int> soft, hard;
        for (const auto& hit : m.hits)
            if (hit.hitClass == HitClass::hardHit)
                hard.push_back (hit.onsetSample);
            else if (hit.hitClass == HitClass::closedHat || hit.hitClass == HitClass::openHat || hit.hitClass == HitClass::ghostNote)
                soft.push_back (hit.onsetSample);
        found = sources.emplace (key, Source { name, { m.left, m.right }, m.onsets, peakDbfs, m.hits, loneSoftHits (soft, hard) }).first;
    }
    return found->second;
}

juce::AudioProcessorParameter* hostedParameter (juce::AudioPluginInstance& instance, int index)
{
    juce::AudioProcessorParameter* match = nullptr;
    for (auto* p : instance.getParameters())
        if (p->getName (1024) == ParameterDefinitions::PARAM_NAMES[(size_t) index])
        {
            if (match != nullptr)
                ADD_FAILURE() << "two hosted parameters are named " << ParameterDefinitions::PARAM_NAMES[(size_t) index];
            match = p;
        }
    if (match == nullptr)
        ADD_FAILURE() << "no hosted parameter " << ParameterDefinitions::PARAM_IDS[(size_t) index];
    return match;
}

void muteLane (juce::AudioPluginInstance& instance, int laneIndex) // 0: lane 1
{
    if (auto* p = hostedParameter (instance, ParamIndex::lane (laneIndex, ParamIndex::Lane::MUTE)))
        p->setValueNotifyingHost (0.0f); // the lane's switch off: silent
}

// The detection setting of a preset's table, set on the instance as a user sets it: a threshold
// "peak-8" 8 dB under the material's sample peak, where the visualizer shows the loudest hits; or
// "fit": the thresholds fitted to the piece's first seconds with the instance's own detection
// settings, as the editor's Fit button sets them after the loop has played.
void applyDetection (juce::AudioPluginInstance& instance, const FactoryPreset& preset, const Source& source)
{
    if (preset.detectionFit)
    {
        const int length = std::min (source.signal.length(), (int) std::lround (vortane::dsp::DetectionFit::defaultOfflineSeconds * sampleRate));
        const float* channels[] { source.signal.left.data(), source.signal.right.data() };
        const auto mono = vortane::dsp::DetectionFit::monoOf (channels, 2, length);
        const auto values = render::readParameterValues (instance);
        const auto fit = vortane::dsp::DetectionFit::analyse (mono.data(), length, sampleRate, values.data());
        if (! fit.fitted())
        {
            ADD_FAILURE() << preset.relativePath() << " advises Fit, which fits nothing on " << source.name << ": " << fit.describe();
            return;
        }
        for (const auto& [index, value] : { std::pair { (int) ParamIndex::TD_THRESHOLD_A, fit.threshold1Db },
                                           std::pair { (int) ParamIndex::TD_THRESHOLD_B, fit.threshold2Db } })
            if (auto* p = hostedParameter (instance, index))
                p->setValueNotifyingHost (ParameterDefinitions::PARAM_RANGES[(size_t) index].convertTo0to1 (value));
        return;
    }
    for (const auto& setting : preset.detection)
    {
        const auto& range = ParameterDefinitions::PARAM_RANGES[(size_t) setting.index];
        const float plain = setting.relativeToPeak ? (float) source.peakDbfs + setting.value : setting.value;
        if (auto* p = hostedParameter (instance, setting.index))
            p->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (juce::jlimit (range.start, range.end, plain))));
    }
}

// Renders through new instances of the effect module, several at once: each job's instance is
// loaded and set up on this (the message) thread, its audio then runs on a thread of its own, as
// a host's audio thread runs it. Each render is as long as its input.
struct RenderJob
{
    const Source* source = nullptr;
    std::function<void (juce::AudioPluginInstance&)> setUp;
    StereoSignal result;
};

void renderAll (std::vector<RenderJob>& jobs)
{
    const auto threads = (size_t) std::clamp ((int) std::thread::hardware_concurrency(), 1, 4);
    for (size_t first = 0; first < jobs.size(); first += threads)
    {
        const size_t last = std::min (jobs.size(), first + threads);
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        std::vector<int> latencies;
        std::vector<juce::AudioBuffer<float>> inputs;
        for (size_t j = first; j < last; ++j)
        {
            juce::String error;
            auto instance = render::loadPlugin (testing_support::effectBundle(), sampleRate, 512, error);
            if (instance == nullptr)
            {
                ADD_FAILURE() << error;
                return;
            }
            jobs[j].setUp (*instance);
            latencies.push_back (render::prepareForRender (*instance, sampleRate, 512));
            const auto& s = jobs[j].source->signal;
            juce::AudioBuffer<float> input (2, s.length());
            input.copyFrom (0, 0, s.left.data(), s.length());
            input.copyFrom (1, 0, s.right.data(), s.length());
            inputs.push_back (std::move (input));
            instances.push_back (std::move (instance));
        }
        std::vector<std::thread> running;
        for (size_t k = 0; k < instances.size(); ++k)
            running.emplace_back ([&, k] {
                const auto rendered = render::renderPrepared (*instances[k], inputs[k], sampleRate, 512, 0, latencies[k]);
                const auto& main = rendered.buses[0];
                auto& out = jobs[first + k].result;
                out.left.assign (main.getReadPointer (0), main.getReadPointer (0) + main.getNumSamples());
                out.right.assign (main.getReadPointer (1), main.getReadPointer (1) + main.getNumSamples());
            });
        for (auto& t : running)
            t.join();
        for (auto& instance : instances)
            instance->releaseResources();
    }
}

void loadPreset (juce::AudioPluginInstance& instance, const FactoryPreset& preset)
{
    // Presets that hold the lanes' output EQ are heard as a user with "Include Output EQ" on hears them.
    const auto applied = render::applyPresetFile (instance, generatedFile (preset), preset.includesOutputEq);
    ASSERT_TRUE (applied.wasOk()) << applied.getErrorMessage();
}

bool usesGrain (const FactoryPreset& preset)
{
    for (const auto& v : preset.values)
        if (ParameterDefinitions::PARAM_IDS[(size_t) v.index].endsWith ("_EFFECT") && v.text.equalsIgnoreCase ("grain"))
            return true;
    return false;
}

// One way a preset is judged: on which material, with which detection.
struct Case
{
    const FactoryPreset* preset;
    const Source* source;
    bool withDetection; // the table's detection setting applied; otherwise a new instance's
    std::string label() const
    {
        return source->name + (withDetection ? ", detection as the description advises" : ", new instance's detection");
    }
};

// True when the advised detection is a new instance's on this source (thresholds "peak-5" and
// "peak-14" on a piece peaking at -1 dBFS): its render would repeat the new instance's.
bool advisesTheDefaults (const FactoryPreset& preset, const Source& source)
{
    if (preset.detectionFit)
        return false;
    for (const auto& setting : preset.detection)
    {
        const float plain = setting.relativeToPeak ? (float) source.peakDbfs + setting.value : setting.value;
        if (std::abs (plain - ParameterDefinitions::PARAM_DEFAULTS[(size_t) setting.index]) > 1.0e-3f)
            return false;
    }
    return true;
}

std::vector<Case> casesOf (const FactoryPreset& preset)
{
    std::vector<Case> cases { { &preset, &syntheticSource (materialForFolder (preset.folder)), false } };
    const bool drums = preset.folder == "Drums" || preset.folder == "Percussion";
    const bool advises = ! preset.detection.empty() || preset.detectionFit;
    for (auto piece : realPiecesForFolder (preset.folder))
    {
        cases.push_back ({ &preset, &realSource (piece, -1.0), false });
        if (advises && ! advisesTheDefaults (preset, realSource (piece, -1.0)))
            cases.push_back ({ &preset, &realSource (piece, -1.0), true });
        if (drums)
            cases.push_back ({ &preset, &realSource (piece, -12.0), advises });
    }
    return cases;
}

// The renders of the initial preset (all lanes, and lane 1 alone) on a source with a detection
// setting: what the checks compare a preset's render with.
struct InitRenders
{
    StereoSignal init, initLane1;
};

std::string detectionKey (const Case& c)
{
    std::string key = c.source->name;
    if (c.withDetection && c.preset->detectionFit)
        key += "|fit";
    if (c.withDetection)
        for (const auto& s : c.preset->detection)
            key += "|" + std::to_string (s.index) + "=" + s.text.toStdString();
    return key;
}

// Presets not yet retuned for recorded material: their checks run and are reported (and written
// to the figures file), but a failure does not fail the test. Every other preset must pass every
// check. A listed preset that passes everywhere is reported too, to be taken off the list.
const std::set<juce::String>& stillToRetune()
{
    static const std::set<juce::String> names {}; // every preset passes on the recorded material now
    return names;
}

// VORTANE_PRESET_FILTER=<text>: only the presets whose path contains the text (while tuning).
bool selected (const FactoryPreset& preset)
{
    const auto filter = juce::SystemStats::getEnvironmentVariable ("VORTANE_PRESET_FILTER", {});
    return filter.isEmpty() || preset.relativePath().containsIgnoreCase (filter);
}

class FactoryPresets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (tables().ok()) << tables().errors.joinIntoString ("\n");
        ASSERT_GE (tables().presets.size(), 60u);
    }
};
} // namespace

// Oracle per preset and case: every check of checkBasics and of each intent passes; the message
// names the preset and the case and gives what was measured against what was required. Every
// case's figures also go to artefacts/factory-preset-figures.tsv, one line per render.
TEST_F (FactoryPresets, EachRendersWithinLevelsAndDoesWhatItsIntentSays)
{
    constexpr int grainRenders = 20;
    std::vector<Case> cases;
    for (const auto& preset : tables().presets)
    {
        ASSERT_TRUE (generatedFile (preset).existsAsFile()) << generatedFile (preset).getFullPathName();
        if (selected (preset))
            for (const auto& c : casesOf (preset))
                cases.push_back (c);
    }

    // Every render, the initial preset's first.
    std::map<std::string, InitRenders> inits;
    std::vector<RenderJob> jobs;
    std::vector<std::string> initKeys;
    for (const auto& c : cases)
    {
        const auto key = detectionKey (c);
        if (inits.count (key) != 0)
            continue;
        inits[key] = {};
        initKeys.push_back (key);
        for (bool lane1Alone : { false, true })
            jobs.push_back ({ c.source, [c, lane1Alone] (juce::AudioPluginInstance& instance) {
                                 if (c.withDetection)
                                     applyDetection (instance, *c.preset, *c.source);
                                 if (lane1Alone)
                                 {
                                     muteLane (instance, 1);
                                     muteLane (instance, 2);
                                 }
                             },
                              {} });
    }
    const size_t firstPresetJob = jobs.size();
    std::vector<size_t> caseOfJob;
    std::vector<int> runOfJob;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        // Grain's renders differ: 20 with a new instance's detection, one with each other setting.
        for (int run = 0; run < (usesGrain (*c.preset) && ! c.withDetection ? grainRenders : 1); ++run)
        {
            caseOfJob.push_back (i);
            runOfJob.push_back (run);
            jobs.push_back ({ c.source, [c] (juce::AudioPluginInstance& instance) {
                                 loadPreset (instance, *c.preset);
                                 if (c.withDetection)
                                     applyDetection (instance, *c.preset, *c.source);
                             },
                              {} });
        }
    }
    renderAll (jobs);
    for (size_t k = 0; k < initKeys.size(); ++k)
        inits[initKeys[k]] = { std::move (jobs[2 * k].result), std::move (jobs[2 * k + 1].result) };

    juce::String figures ("preset\tmaterial\tdetection\trender\tcheck\tpassed\tmeasured\trequired\tmessage\n");
    std::map<std::string, double> worstGrainMargin;
    std::map<juce::String, int> listedFailures;
    // The checks of every render, measured on several threads.
    std::vector<std::vector<CheckOutcome>> outcomesOfJob (jobs.size());
    {
        std::atomic<size_t> next { firstPresetJob };
        std::vector<std::thread> workers;
        for (int t = 0; t < std::clamp ((int) std::thread::hardware_concurrency(), 1, 4); ++t)
            workers.emplace_back ([&] {
                for (size_t j = next++; j < jobs.size(); j = next++)
                {
                    const auto& c = cases[caseOfJob[j - firstPresetJob]];
                    const auto& init = inits.at (detectionKey (c));
                    const PresetRenders renders { c.source->signal, jobs[j].result, init.init, init.initLane1, c.source->onsets,
                                                  c.source->softOnsets };
                    if (renders.preset.length() != renders.input.length())
                        continue; // reported below
                    auto outcomes = checkBasics (*c.preset, renders);
                    for (const auto& intent : c.preset->intents)
                        outcomes.push_back (checkIntent (intent, renders));
                    outcomesOfJob[j] = std::move (outcomes);
                }
            });
        for (auto& w : workers)
            w.join();
    }
    for (size_t j = firstPresetJob; j < jobs.size(); ++j)
    {
        const auto& c = cases[caseOfJob[j - firstPresetJob]];
        ASSERT_EQ (jobs[j].result.length(), c.source->signal.length()) << c.preset->relativePath();
        ASSERT_FALSE (c.preset->intents.empty());
        const auto& outcomes = outcomesOfJob[j];
        const int run = runOfJob[j - firstPresetJob];
        const bool listed = stillToRetune().count (c.preset->relativePath()) != 0;
        for (const auto& outcome : outcomes)
        {
            const auto what = c.preset->relativePath() + " on " + c.label() + (run > 0 ? ", render " + juce::String (run + 1) : "") + ": "
                              + outcome.name + ": " + outcome.message;
            if (! listed)
                EXPECT_TRUE (outcome.passed) << what;
            else if (! outcome.passed)
            {
                ++listedFailures[c.preset->relativePath()];
                std::cout << "[still to retune] " << what << "\n";
            }
            figures << c.preset->relativePath() << "\t" << c.source->name << "\t" << (c.withDetection ? "advised" : "new instance") << "\t"
                    << (run + 1) << "\t" << outcome.name << "\t" << (outcome.passed ? "yes" : "no") << "\t"
                    << juce::String (outcome.measured, 3) << "\t" << juce::String (outcome.required, 3) << "\t" << outcome.message << "\n";
            if (usesGrain (*c.preset) && outcome.name != "finite" && outcome.name != "peak" && outcome.name != "loudness")
            {
                const auto key = c.preset->relativePath().toStdString() + " on " + c.label();
                const double margin = outcome.measured - outcome.required;
                worstGrainMargin[key] = worstGrainMargin.count (key) != 0 ? std::min (worstGrainMargin[key], margin) : margin;
            }
        }
    }
    for (const auto& name : stillToRetune())
        if (listedFailures.count (name) == 0)
            std::cout << "[still to retune] " << name << " passes every check now: take it off the list\n";
    for (const auto& [key, margin] : worstGrainMargin)
        figures << key << "\tworst intent margin over " << grainRenders << " renders\t" << juce::String (margin, 3) << "\n";
    testing_support::artefactsFolder().createDirectory();
    testing_support::artefactsFolder().getChildFile ("factory-preset-figures.tsv").replaceWithText (figures);
}

// Two presets whose renders of the same material differ by less than 2 dB in their short-time band
// levels (AudioMeasures' spectral distance) would be one sound under two names: on the synthetic
// material and on the recorded pieces, each preset with a new instance's detection.
TEST_F (FactoryPresets, NoTwoSoundNearlyAlikeOnTheSameMaterial)
{
    constexpr double floorDb = 2.0;
    std::vector<RenderJob> jobs;
    std::vector<const FactoryPreset*> presetOfJob;
    for (const auto& preset : tables().presets)
    {
        if (! selected (preset))
            continue;
        std::vector<const Source*> sources { &syntheticSource (materialForFolder (preset.folder)) };
        for (auto piece : realPiecesForFolder (preset.folder))
            sources.push_back (&realSource (piece, -1.0));
        for (const auto* source : sources)
        {
            presetOfJob.push_back (&preset);
            jobs.push_back ({ source, [&preset] (juce::AudioPluginInstance& instance) { loadPreset (instance, preset); }, {} });
        }
    }
    renderAll (jobs);

    std::vector<BandLevels> levels (jobs.size());
    {
        std::atomic<size_t> next { 0 };
        std::vector<std::thread> workers;
        for (int t = 0; t < std::clamp ((int) std::thread::hardware_concurrency(), 1, 4); ++t)
            workers.emplace_back ([&] {
                for (size_t j = next++; j < jobs.size(); j = next++)
                    levels[j] = bandLevels (jobs[j].result, sampleRate);
            });
        for (auto& w : workers)
            w.join();
    }
    std::map<std::string, std::vector<std::pair<juce::String, const BandLevels*>>> bySource;
    for (size_t j = 0; j < jobs.size(); ++j)
        bySource[jobs[j].source->name].push_back ({ presetOfJob[j]->relativePath(), &levels[j] });

    for (const auto& [source, renders] : bySource)
        for (size_t a = 0; a < renders.size(); ++a)
            for (size_t b = a + 1; b < renders.size(); ++b)
                EXPECT_GT (spectralDistanceDb (*renders[a].second, *renders[b].second), floorDb)
                    << renders[a].first << " and " << renders[b].first << " on " << source;
}

namespace
{
// The mean power per sample of a signal over the windows [onset, onset + 50 ms) of some hits.
double powerAfterDb (const StereoSignal& s, const std::vector<int>& onsets)
{
    double sum = 0.0;
    long count = 0;
    for (int onset : onsets)
        for (int i = onset; i < std::min (onset + (int) (0.05 * sampleRate), s.length()); ++i)
        {
            sum += (double) s.left[(size_t) i] * s.left[(size_t) i] + (double) s.right[(size_t) i] * s.right[(size_t) i];
            ++count;
        }
    return 10.0 * std::log10 (sum / std::max (1L, count) + 1.0e-30);
}

// A drum preset that sends the soft transients (lane 2) to its effects and keeps the hard hits
// (lane 1) dry; it may treat the rest (lane 3) too.
bool treatsSoftTransientsNotHardHits (const FactoryPreset& preset)
{
    bool lane2 = false;
    for (const auto& v : preset.values)
    {
        const auto& id = ParameterDefinitions::PARAM_IDS[(size_t) v.index];
        if (id.startsWith ("LANE_2_FX_"))
            lane2 = true;
        else if (id.startsWith ("LANE_1_FX_"))
            return false;
    }
    return lane2 && (preset.folder == "Drums" || preset.folder == "Percussion");
}
} // namespace

// The presets for the hats and ghost notes, and those that treat all but the dry hard hits, act on
// the hats and ghost notes of the recorded loops when detection is set as their descriptions advise
// (Thresh 2 under the hats; Thresh 1 under the loudest hits): the change from the initial preset,
// relative to what sounds there, is at least 6 dB stronger in the 50 ms after the hats and ghost
// notes that sound alone (no hard hit within 50 ms) than in the 50 ms after the hard hits, and within
// 20 dB of the hats' own level. With a new instance's detection the rock loop's hats stay in lane 3,
// and a preset that treats lane 2 alone changes nothing after them: that is why the advice is there
// (the figures of both go to the log).
TEST_F (FactoryPresets, SoftTransientPresetsActOnTheHatsAndGhostNotes)
{
    std::vector<RenderJob> jobs;
    struct Pair
    {
        const FactoryPreset* preset;
        const Source* source;
        bool advised;
        size_t initJob, presetJob;
    };
    std::vector<Pair> pairs;
    // Each render once: the initial preset's is the same for every preset with the same detection,
    // and advice that is a new instance's detection renders as the new instance does.
    std::map<std::string, size_t> jobOfKey;
    const auto jobFor = [&] (const std::string& key, const Source* source, std::function<void (juce::AudioPluginInstance&)> setUp) {
        if (const auto found = jobOfKey.find (key); found != jobOfKey.end())
            return found->second;
        jobs.push_back ({ source, std::move (setUp), {} });
        return jobOfKey[key] = jobs.size() - 1;
    };
    for (const auto& preset : tables().presets)
        if (selected (preset) && treatsSoftTransientsNotHardHits (preset))
        {
            EXPECT_FALSE (preset.detection.empty()) << preset.relativePath() << " gives no detection advice";
            for (auto piece : realDrumLoops())
                for (bool advised : { false, true })
                {
                    const Source* source = &realSource (piece, -1.0);
                    const bool detection = advised && ! advisesTheDefaults (preset, *source);
                    const auto key = detectionKey ({ &preset, source, detection });
                    const auto setUp = [&preset, source, detection] (bool withPreset) {
                        return [&preset, source, detection, withPreset] (juce::AudioPluginInstance& instance) {
                            if (withPreset)
                                loadPreset (instance, preset);
                            if (detection)
                                applyDetection (instance, preset, *source);
                        };
                    };
                    pairs.push_back ({ &preset, source, advised, jobFor (key, source, setUp (false)),
                                       jobFor (preset.relativePath().toStdString() + "|" + key, source, setUp (true)) });
                }
        }
    ASSERT_GE (pairs.size(), 4u * 4u); // Wide Flanged Hats, Dry Hits Wet Body, Shaker Shimmer Spread, Glitch Ghost Repeats
    renderAll (jobs);

    for (const auto& [preset, source, advised, initJob, presetJob] : pairs)
    {
        const auto& soft = source->softOnsets;
        std::vector<int> hard;
        for (const auto& hit : source->hits)
            if (hit.hitClass == HitClass::hardHit)
                hard.push_back (hit.onsetSample);
        ASSERT_GE (soft.size(), 6u) << source->name;
        const auto change = difference (jobs[presetJob].result, jobs[initJob].result);
        // Each relative to what sounds there: the hats are 20 dB below the hits they fall between.
        const double softChange = powerAfterDb (change, soft) - powerAfterDb (source->signal, soft);
        const double softOverHard = softChange - (powerAfterDb (change, hard) - powerAfterDb (source->signal, hard));
        std::cout << preset->relativePath() << " on " << source->name << (advised ? ", advised detection" : ", new instance's detection")
                  << ": change after the lone hats and ghost notes " << juce::String (softChange, 1) << " dB against what sounds there, "
                  << juce::String (softOverHard, 1) << " dB more than after the hard hits\n";
        if (advised)
        {
            EXPECT_GE (softOverHard, 6.0) << preset->relativePath() << " on " << source->name;
            EXPECT_GE (softChange, -20.0) << preset->relativePath() << " on " << source->name;
        }
    }
}

// 'detection: fit' sets both thresholds from the piece itself, through the hosted parameters: on
// the same loop recorded 11 dB quieter they come out about 11 dB lower (within 2 dB: the fit's
// classes of hits shift a little with level), with threshold 1 above threshold 2. A fit that set
// nothing, or fitted other audio than the piece, would not follow the level.
TEST_F (FactoryPresets, FitAdviceFollowsThePieceAsTheFitButtonDoes)
{
    FactoryPreset fitted = tables().presets.front();
    fitted.detection.clear();
    fitted.detectionFit = true;
    std::map<double, std::pair<float, float>> thresholds;
    for (double peak : { -1.0, -12.0 })
    {
        juce::String error;
        auto instance = render::loadPlugin (testing_support::effectBundle(), sampleRate, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        applyDetection (*instance, fitted, realSource (RealPiece::rockDrums, peak));
        const auto plain = [&instance] (int index) {
            auto* p = hostedParameter (*instance, index);
            return p == nullptr ? 0.0f : ParameterDefinitions::PARAM_RANGES[(size_t) index].convertFrom0to1 (p->getValue());
        };
        thresholds[peak] = { plain (ParamIndex::TD_THRESHOLD_A), plain (ParamIndex::TD_THRESHOLD_B) };
        std::cout << "fit on the rock loop at " << peak << " dBFS: Thresh 1 " << thresholds[peak].first << " dB, Thresh 2 "
                  << thresholds[peak].second << " dB\n";
    }
    const auto& [loud1, loud2] = thresholds[-1.0];
    const auto& [quiet1, quiet2] = thresholds[-12.0];
    EXPECT_GT (loud1, loud2);
    EXPECT_NEAR (loud1 - quiet1, 11.0f, 2.0f);
    EXPECT_NEAR (loud2 - quiet2, 11.0f, 2.0f);
}
