// Scratch tuning lab: renders a material through the processor in-process with parameter values
// given as ID=value and prints the measures; the material is a synthetic kind ("pad") or a recorded
// piece at -1 dBFS ("real-strings"). Not part of the product.
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "reference/AudioMeasures.h"
#include "reference/ReferenceMaterial.h"
#include "reference/PresetIntents.h"
#include "reference/RealMaterial.h"
#include "presets/PresetTable.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>
#include <map>

using namespace vortane::reference;

// Takes the value in the parameter's own units, not as 0 to 1. A host parameter goes through its
// range conversion, while any other is stored unchanged as a property, without an undo step
// because the undo manager passed is null.
static void setValue (PluginProcessor& p, int i, float plain)
{
    auto& manager = *p.stateManager;
    if (ParameterDefinitions::PARAM_IS_HOST_PARAMETER[(size_t) i])
    {
        // An ID the value tree does not hold gives a null parameter, and the value is then dropped
        // without a message.
        if (auto* parameter = manager.getValueTreeState().getParameter (ParameterDefinitions::PARAM_IDS[(size_t) i]))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
    else
        manager.properties_tree.setProperty (ParameterDefinitions::PARAM_IDENTIFIERS[(size_t) i], plain, nullptr);
}

// Builds a fresh processor for each call, so no filter, delay or parameter state carries over from
// one render to the next. The result has the material's length plus tailSamples and lines up with
// the material sample for sample; the delay that was removed comes back through latency.
static StereoSignal render (const Material& m, const std::vector<std::pair<int, float>>& values, int tailSamples, int& latency)
{
    PluginProcessor p (BuildVariant::Effect);
    p.setRateAndBufferSizeDetails (sampleRate, 512);
    p.prepareToPlay (sampleRate, 512);
    // Applied in list order, so a later pair for the same index overrides an earlier one. The
    // -lanes option in main relies on this when it appends its mutes.
    for (auto [i, v] : values)
        setValue (p, i, v);
    const int n = (int) m.left.size() + tailSamples;
    // Read only after the values are set, because the lookahead is itself a parameter and decides
    // how far the output lags.
    latency = PluginProcessor::latencyForLookahead (p.stateManager->get_raw_value (ParamIndex::TD_LOOKAHEAD), sampleRate);
    StereoSignal out { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // The extra latency samples push the delayed end of the material out. With n = 1000 and a
    // latency of 100, 1100 samples are processed and raw 100 to 1099 become out 0 to 999.
    const int total = n + latency;
    std::vector<float> raw[2] = { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
    for (int start = 0; start < total; start += 512)
    {
        // The last block may be shorter: a total of 1100 gives blocks of 512, 512 and 76.
        const int len = std::min (512, total - start);
        // Resizes without keeping the contents and without reallocating, so both channels must be
        // filled completely before the block is processed.
        block.setSize (2, len, false, false, true);
        for (int j = 0; j < len; ++j)
        {
            const int s = start + j;
            // Past the end of the material the processor is fed silence, which covers both the
            // tail and the latency.
            block.setSample (0, j, s < (int) m.left.size() ? m.left[(size_t) s] : 0.0f);
            block.setSample (1, j, s < (int) m.left.size() ? m.right[(size_t) s] : 0.0f);
        }
        // Processing happens in place: the block holds the input before this call and the output
        // after it, so it is copied out before the next pass refills it.
        p.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < len; ++j)
                raw[c][(size_t) (start + j)] = block.getSample (c, j);
    }
    // Drops the first latency samples, which puts the output back on the material's time line. The
    // measures taken around onsets depend on this.
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < n; ++j)
            (c == 0 ? out.left : out.right)[(size_t) j] = raw[c][(size_t) (j + latency)];
    return out;
}

static void writeWav (const std::string& path, const StereoSignal& s)
{
    juce::File f (path);
    // A juce::FileOutputStream on an existing file continues at its end, so without the delete a
    // new WAV would be appended to the old one.
    f.deleteFile();
    juce::WavAudioFormat wav;
    // Once created, the writer owns the stream, and its destruction at the end of the function
    // closes the file. The format is 24-bit integer, so samples beyond full scale are clipped in
    // the file although the printed measures still see them.
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), sampleRate, 2, 24, {}, 0));
    juce::AudioBuffer<float> b (2, s.length());
    for (int j = 0; j < s.length(); ++j)
    {
        b.setSample (0, j, s.left[(size_t) j]);
        b.setSample (1, j, s.right[(size_t) j]);
    }
    w->writeFromAudioSampleBuffer (b, 0, s.length());
}

// Only the onsets are taken from m. They are sample positions in the material, so s must be
// aligned with it, as the signals from render are.
static void report (const char* label, const StereoSignal& s, const Material& m)
{
    const auto rp = findRepeatPeriod (s, 480, 48000);
    // The smear column is a level difference in dB, the energy late after the onsets minus the
    // energy right at them: -30 late and -12 early gives -18, and a value nearer 0 means more is
    // left ringing. The amb column is the late part alone.
    std::printf ("%-6s rough %5.2f smear %6.2f rms %6.2f peak %6.2f crest %5.2f amb %6.2f hf8k %6.2f s/m %7.2f cent %7.1f rep %6d (%.2f)\n", label,
                 envelopeRoughnessDb (s, sampleRate), energyAfterOnsetsDb (s, m.onsets, 100, 400, sampleRate) - energyAfterOnsetsDb (s, m.onsets, 0, 50, sampleRate),
                 rmsDb (s), peakDb (s), crestFactorDb (s), energyAfterOnsetsDb (s, m.onsets, 100, 400, sampleRate),
                 energyAboveDb (s, 8000, sampleRate), sideToMidDb (s), spectralCentroidHz (s, sampleRate), rp.lagSamples,
                 rp.correlation);
    // The tighten intent's parts: below 150 Hz, what rings on between the hits against the hits.
    const auto low = lowPassed (s, 150.0, sampleRate);
    const double lowTail = energyBetweenOnsetsDb (low, m.onsets, 100, 400, sampleRate);
    const double lowHit = energyBetweenOnsetsDb (low, m.onsets, 0, 50, sampleRate);
    std::printf ("       low end: after the hits %6.2f, the hits %6.2f, after against the hits %6.2f\n", lowTail, lowHit, lowTail - lowHit);
}


// Many renders of the presets whose renders vary between runs (the grain's generator is seeded from
// the system's random device), printed one line per render and check, so the spread of each checked
// figure can be measured: "run <n> <preset> <check> <measured>", and "distance" for the smallest
// spectral distance to any other preset on the same material. The other presets are rendered twice,
// and any that does not render bit-identically is reported as "nondeterministic".
static int statsMode (const juce::File& dir, const juce::String& filter, int runs)
{
    auto tables = vortane::presets::readTables (dir);
    if (! tables.ok())
    {
        std::cerr << tables.errors.joinIntoString ("\n") << "\n";
        return 1;
    }
    const auto valuesOf = [] (const vortane::presets::FactoryPreset& preset) {
        std::vector<std::pair<int, float>> values;
        for (const auto& v : preset.values)
            values.push_back ({ v.index, v.value });
        return values;
    };
    // With an empty filter no preset counts as varying: each one is then rendered twice in the
    // first pass, and the runs print nothing.
    const auto varies = [&] (const vortane::presets::FactoryPreset& preset) {
        return filter.isNotEmpty() && preset.relativePath().containsIgnoreCase (filter);
    };
    // The maps are keyed by material kind, so presets whose folders lead to the same kind share
    // one material and one pair of reference renders.
    std::map<int, Material> materials;
    std::map<int, std::pair<StereoSignal, StereoSignal>> initRenders;
    std::map<int, std::vector<std::pair<std::string, BandLevels>>> fixedLevels;
    int latency = 0;
    for (const auto& preset : tables.presets)
    {
        const int kind = (int) materialForFolder (preset.folder);
        // Done before varying presets are skipped, because the runs below read the material and
        // the reference renders for those presets too and do not create them.
        if (materials.count (kind) == 0)
        {
            materials[kind] = makeMaterial ((MaterialKind) kind);
            std::vector<std::pair<int, float>> lane1 { { ParamIndex::lane (1, ParamIndex::Lane::MUTE), 0.0f },
                                                       { ParamIndex::lane (2, ParamIndex::Lane::MUTE), 0.0f } };
            // The first render has every parameter at its default. The second sets MUTE to 0 for
            // lane indices 1 and 2, which leaves index 0, the lane printed as lane 1.
            initRenders[kind] = { render (materials[kind], {}, 0, latency), render (materials[kind], lane1, 0, latency) };
        }
        if (varies (preset))
            continue;
        const auto a = render (materials[kind], valuesOf (preset), 0, latency);
        const auto b = render (materials[kind], valuesOf (preset), 0, latency);
        // An exact comparison of samples, with no tolerance. A NaN also counts as a difference,
        // since it does not equal itself.
        if (a.left != b.left || a.right != b.right)
            std::printf ("nondeterministic %s\n", preset.relativePath().toRawUTF8());
        // Only the band levels are kept, not the audio, so each run can compare against them
        // without rendering or analysing these presets again.
        fixedLevels[kind].push_back ({ preset.relativePath().toStdString(), bandLevels (a, sampleRate) });
    }
    std::fflush (stdout);
    for (int run = 0; run < runs; ++run)
    {
        // Starts empty in each run, so varying presets are compared with one another only within
        // the same run.
        std::map<int, std::vector<std::pair<std::string, BandLevels>>> runLevels;
        for (const auto& preset : tables.presets)
        {
            if (! varies (preset))
                continue;
            const int kind = (int) materialForFolder (preset.folder);
            const auto& m = materials[kind];
            PresetRenders r { { m.left, m.right }, render (m, valuesOf (preset), 0, latency), initRenders[kind].first,
                              initRenders[kind].second, m.onsets };
            auto outcomes = checkBasics (preset, r);
            for (const auto& intent : preset.intents)
                outcomes.push_back (checkIntent (intent, r));
            // Spaces in the preset path become underscores so that the line still splits into
            // fields at blanks. The last field is 1 for a passed check and 0 for a failed one.
            for (const auto& o : outcomes)
                std::printf ("run %d %s %s %.4f %d\n", run, preset.relativePath().replace (" ", "_").toRawUTF8(), o.name.c_str(),
                             o.measured, o.passed ? 1 : 0);
            runLevels[kind].push_back ({ preset.relativePath().toStdString(), bandLevels (r.preset, sampleRate) });
        }
        for (auto& [kind, levels] : runLevels)
            for (const auto& [name, own] : levels)
            {
                // This start value is what gets printed, with an empty name, when no other preset
                // uses the same material.
                double closest = 1.0e9;
                std::string closestName;
                const auto consider = [&] (const std::vector<std::pair<std::string, BandLevels>>& others) {
                    for (const auto& [otherName, other] : others)
                        if (otherName != name)
                        {
                            const double d = spectralDistanceDb (own, other);
                            if (d < closest)
                            {
                                closest = d;
                                closestName = otherName;
                            }
                        }
                };
                consider (fixedLevels[kind]);
                consider (levels);
                // The fixed 1 fills the column where check lines carry their pass flag; a distance
                // has no verdict of its own. The closest preset's path follows it.
                std::printf ("run %d %s distance %.4f 1 %s\n", run, juce::String (name).replace (" ", "_").toRawUTF8(), closest,
                             juce::String (closestName).replace (" ", "_").toRawUTF8());
            }
        std::fflush (stdout);
    }
    return 0;
}

// Runs when the first argument names no material: it is then the table folder, followed by an
// optional path filter and an optional folder for WAV files. The exit code is 1 if the tables
// cannot be read or a preset fails a check.
static int tableMode (int argc, char** argv)
{
    auto tables = vortane::presets::readTables (juce::File (argv[1]));
    if (! tables.ok())
    {
        std::cerr << tables.errors.joinIntoString ("\n") << "\n";
        return 1;
    }
    const juce::String filter = argc > 2 ? argv[2] : "";
    std::map<int, std::pair<StereoSignal, StereoSignal>> initRenders;
    std::map<int, std::vector<std::pair<std::string, StereoSignal>>> byMaterial;
    int failures = 0;
    for (const auto& preset : tables.presets)
    {
        if (filter.isNotEmpty() && ! preset.relativePath().containsIgnoreCase (filter))
            continue;
        const auto kind = materialForFolder (preset.folder);
        const auto m = makeMaterial (kind);
        int latency = 0;
        if (initRenders.count ((int) kind) == 0)
        {
            std::vector<std::pair<int, float>> lane1 { { ParamIndex::lane (1, ParamIndex::Lane::MUTE), 0.0f },
                                                       { ParamIndex::lane (2, ParamIndex::Lane::MUTE), 0.0f } };
            initRenders[(int) kind] = { render (m, {}, 0, latency), render (m, lane1, 0, latency) };
        }
        std::vector<std::pair<int, float>> values;
        for (const auto& v : preset.values)
            values.push_back ({ v.index, v.value });
        PresetRenders r { { m.left, m.right }, render (m, values, 0, latency), initRenders[(int) kind].first,
                          initRenders[(int) kind].second, m.onsets };
        auto outcomes = checkBasics (preset, r);
        for (const auto& intent : preset.intents)
            outcomes.push_back (checkIntent (intent, r));
        bool ok = true;
        for (const auto& o : outcomes)
            ok = ok && o.passed;
        // Counts presets, not checks: a preset with three failed checks adds 1.
        failures += ok ? 0 : 1;
        std::printf ("%s %s\n", ok ? "ok  " : "FAIL", preset.relativePath().toRawUTF8());
        // The "finite" check is left out of the listing but still counts above, so a preset can be
        // marked FAIL with no line flagged by "!".
        for (const auto& o : outcomes)
            if (o.name != "finite")
                std::printf ("      %s %-15s %s\n", o.passed ? " " : "!", o.name.c_str(), o.message.c_str());
        byMaterial[(int) kind].push_back ({ preset.relativePath().toStdString(), r.preset });
        if (argc > 3)
            writeWav (std::string (argv[3]) + "/" + preset.name.toStdString() + ".wav", r.preset);
    }
    // Starting b at a + 1 compares each pair once and no render with itself: four presets on one
    // material give six comparisons.
    for (auto& [kind, renders] : byMaterial)
        for (size_t a = 0; a < renders.size(); ++a)
            for (size_t b = a + 1; b < renders.size(); ++b)
            {
                const double d = spectralDistanceDb (renders[a].second, renders[b].second, sampleRate);
                // For information only: a close pair is printed but does not change the failure
                // count or the exit code.
                if (d < 3.0)
                    std::printf ("close: %.2f dB  %s ~ %s\n", d, renders[a].first.c_str(), renders[b].first.c_str());
            }
    std::printf ("%d failing\n", failures);
    return failures == 0 ? 0 : 1;
}

int main (int argc, char** argv)
{
    // Must outlive every processor created below, so it stays in scope for all of main.
    juce::ScopedJuceInitialiser_GUI juceInit;
    if (argc < 2)
    {
        std::cerr << "usage: lab material [ID=value ...] [-o out.wav]\n";
        return 2;
    }
    // The order is --runs, count, table folder, filter. A count that is not a number becomes 0,
    // which leaves only the check for nondeterministic presets.
    if (juce::String (argv[1]) == "--runs" && argc >= 5)
        return statsMode (juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3])), argv[4], std::atoi (argv[2]));
    // "real-<piece>" (real-choir, real-strings, ...): the recorded piece at -1 dBFS.
    MaterialKind kind;
    RealPiece piece;
    const std::string name = argv[1];
    const bool real = realPieceFromName (name, piece);
    // Recorded pieces are looked up first. Each of kind and piece is read only where its own
    // lookup succeeded, since neither has an initial value.
    if (! real && ! materialKindFromName (name, kind))
        return tableMode (argc, argv);
    Material m;
    if (real)
    {
        RealMaterial recorded;
        std::string error;
        if (! makeRealMaterial (piece, -1.0, recorded, error))
        {
            std::cerr << error << "\n";
            return 1;
        }
        // A recorded piece has no synthetic kind, so mix just fills the field; render and report
        // read only the samples and the onsets.
        m = { MaterialKind::mix, recorded.left, recorded.right, recorded.onsets };
    }
    else
        m = makeMaterial (kind);
    std::vector<std::pair<int, float>> values;
    std::string outPath;
    bool lanes = false;
    for (int a = 2; a < argc; ++a)
    {
        std::string arg = argv[a];
        // A trailing -o without a path does not match here and ends up reported as an unknown
        // parameter.
        if (arg == "-o" && a + 1 < argc)
        {
            outPath = argv[++a];
            continue;
        }
        if (arg == "-lanes")
        {
            lanes = true;
            continue;
        }
        // Splits at the first equals sign: for "abc=-6.5" the position is 3, the ID is "abc" and
        // the value is parsed from "-6.5".
        auto eq = arg.find ('=');
        bool found = false;
        for (int i = 0; i < ParameterDefinitions::NUM_PARAMS; ++i)
            if (ParameterDefinitions::PARAM_IDS[(size_t) i] == juce::String (arg.substr (0, eq)))
            {
                values.push_back ({ i, std::stof (arg.substr (eq + 1)) });
                found = true;
            }
        // One unknown ID ends the program before anything is rendered.
        if (! found)
        {
            std::cerr << "unknown " << arg << "\n";
            return 2;
        }
    }
    int latency = 0;
    StereoSignal in { m.left, m.right };
    const auto out = render (m, values, 0, latency);
    report ("input", in, m);
    report ("output", out, m);
    const auto init = render (m, {}, 0, latency);
    std::printf ("distance to INIT %.2f dB; latency %d\n", spectralDistanceDb (init, out, sampleRate), latency);
    if (lanes)
    {
        for (int lane = 0; lane < 3; ++lane)
        {
            // Works on a copy so each lane starts from the same command-line values. The mutes go
            // last and so override a MUTE value given there for the other lanes.
            auto v = values;
            for (int other = 0; other < 3; ++other)
                if (other != lane)
                    v.push_back ({ ParamIndex::lane (other, ParamIndex::Lane::MUTE), 0.0f });
            const auto solo = render (m, v, 0, latency);
            const auto region = activeRegion (solo, -40, 2, 0, sampleRate);
            std::printf ("lane %d alone: rms %6.2f peak %6.2f share of time active %.3f\n  ", lane + 1, rmsDb (solo), peakDb (solo),
                         regionCoverage (region));
            int startOfRun = -1;
            // Goes one step past the end, where on is false, so that a run still active at the
            // last sample is closed and printed too.
            for (int i = 0; i <= (int) region.size(); ++i)
            {
                const bool on = i < (int) region.size() && region[(size_t) i] != 0;
                if (on && startOfRun < 0)
                    startOfRun = i;
                if (! on && startOfRun >= 0)
                {
                    // Prints start and duration in milliseconds, at 48 samples per millisecond: a
                    // run from sample 4800 up to 7200 appears as [100+50].
                    std::printf ("[%.0f+%.0f] ", startOfRun / 48.0, (i - startOfRun) / 48.0);
                    startOfRun = -1;
                }
            }
            std::printf ("\n");
        }
    }
    if (! outPath.empty())
        writeWav (outPath, out);
    return 0;
}
