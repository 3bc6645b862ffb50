#include "PresetIntents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vortane::reference
{
namespace
{
    using vortane::presets::FactoryPreset;
    using vortane::presets::Intent;

    double argument (const Intent& intent, const char* key, double fallback)
    {
        const auto text = intent.arguments.getValue (key, {});
        return text.isEmpty() ? fallback : text.getDoubleValue();
    }

    std::string format (const char* pattern, double a, double b)
    {
        char text[256];
        std::snprintf (text, sizeof (text), pattern, a, b);
        return text;
    }

    CheckOutcome atLeast (const std::string& name, double measured, double required, const char* pattern)
    {
        return { name, measured >= required, measured, required, format (pattern, measured, required) };
    }

    // The frequency shift of the pitch effect for a transpose in semitones: it moves every partial
    // by the same number of hertz, the one that takes 440 Hz to the transposed note.
    double shiftHzForTranspose (double semitones) { return (std::pow (2.0, semitones / 12.0) - 1.0) * 440.0; }
} // namespace

MaterialKind materialForFolder (const juce::String& folder)
{
    if (folder == "Drums" || folder == "Percussion")
        return MaterialKind::drums;
    if (folder == "Bass")
        return MaterialKind::bass;
    if (folder == "Vocals")
        return MaterialKind::voice;
    if (folder == "Guitar and Keys")
        return MaterialKind::chords;
    if (folder == "Synths and Pads")
        return MaterialKind::pad;
    return MaterialKind::mix;
}

std::vector<RealPiece> realPiecesForFolder (const juce::String& folder)
{
    if (folder == "Drums" || folder == "Percussion")
        return realDrumLoops();
    if (folder == "Bass")
        return { RealPiece::bass };
    if (folder == "Vocals")
        return { RealPiece::choir };
    if (folder == "Guitar and Keys")
        return { RealPiece::piano };
    if (folder == "Synths and Pads")
        return { RealPiece::strings };
    return { RealPiece::mix };
}

std::pair<double, double> loudnessWindowDb (const FactoryPreset& preset)
{
    std::pair<double, double> window { -3.0, 3.0 };
    for (const auto& exception : preset.exceptions)
    {
        auto text = exception.trim();
        if (! text.startsWithIgnoreCase ("loudness"))
            continue;
        const double db = text.fromFirstOccurrenceOf ("loudness", false, true).trim().getDoubleValue();
        if (db < window.first)
            window.first = db;
        if (db > window.second)
            window.second = db;
    }
    return window;
}

std::vector<CheckOutcome> checkBasics (const FactoryPreset& preset, const PresetRenders& r)
{
    std::vector<CheckOutcome> outcomes;
    const bool finite = allFinite (r.preset);
    outcomes.push_back ({ "finite", finite, finite ? 1.0 : 0.0, 1.0, finite ? "every sample finite" : "non-finite samples" });
    if (! finite)
        return outcomes;
    const double peak = peakDb (r.preset);
    outcomes.push_back ({ "peak", peak <= highestPeakDbfs, peak, highestPeakDbfs,
                          format ("sample peak %.2f dBFS (at most %.1f)", peak, highestPeakDbfs) });
    const double change = integratedLoudnessLufs (r.preset, sampleRate) - integratedLoudnessLufs (r.input, sampleRate);
    const auto window = loudnessWindowDb (preset);
    const bool windowAllowed = window.first >= -largestLoudnessExceptionLu && window.second <= largestLoudnessExceptionLu;
    CheckOutcome loudness { "loudness", windowAllowed && change >= window.first && change <= window.second, change, window.first, {} };
    loudness.message = format ("loudness %+.2f LU against the input (BS.1770)", change, 0.0)
                       + format (" (allowed %+.1f to %+.1f LU", window.first, window.second)
                       + (windowAllowed ? ")" : format ("; no exception may pass %.0f LU)", largestLoudnessExceptionLu, 0.0));
    outcomes.push_back (loudness);
    return outcomes;
}

double intentPeriodSamples (const Intent& intent)
{
    const auto period = intent.arguments.getValue ("period", {});
    if (period.containsChar ('/'))
    {
        const double numerator = period.upToFirstOccurrenceOf ("/", false, false).getDoubleValue();
        const double denominator = period.fromFirstOccurrenceOf ("/", false, false).getDoubleValue();
        if (denominator > 0.0)
            return sampleRate * (240.0 / tempoBpm) * numerator / denominator;
    }
    return argument (intent, "period_ms", 0.0) * 0.001 * sampleRate;
}

const std::vector<std::string>& knownIntentKinds()
{
    static const std::vector<std::string> kinds { "punch", "grainy", "soften", "ambience", "smear", "lofi", "bright", "dark",
                                                  "stutter", "soft-stutter", "echo", "width", "sweep", "pitch",
                                                  "transients-only", "tighten", "ring", "shift", "crush" };
    return kinds;
}

CheckOutcome checkIntent (const Intent& intent, const PresetRenders& r)
{
    const auto kind = intent.kind.toStdString();

    if (kind == "punch")
        return atLeast (kind, crestFactorDb (r.preset) - crestFactorDb (r.input), argument (intent, "gain_db", 2.0),
                        "crest factor %+.2f dB (at least %+.1f)");
    if (kind == "grainy")
    {
        // Windowed grains chop a smooth sound into pulses: its short-time level flickers more.
        // Taken on the mid: the grain slot's dry part is a mono fold, and folding a wide recording
        // makes its level flicker by itself (its channels cancel and add from moment to moment)
        // with no grain sounding, while it leaves the mid exactly as it was.
        const auto flicker = [] (const StereoSignal& s) { return envelopeRoughnessDb (midOf (s), sampleRate); };
        return atLeast (kind, flicker (r.preset) - flicker (r.input), argument (intent, "gain_db", 1.0),
                        "mid level flicker %+.2f dB per 10 ms (at least %+.1f)");
    }
    if (kind == "soften")
        return atLeast (kind, crestFactorDb (r.input) - crestFactorDb (r.preset), argument (intent, "drop_db", 2.0),
                        "crest factor down by %.2f dB (at least %.1f)");
    if (kind == "ambience")
        return atLeast (kind,
                        energyAfterOnsetsDb (r.preset, r.onsets, 100.0, 400.0, sampleRate)
                            - energyAfterOnsetsDb (r.input, r.onsets, 100.0, 400.0, sampleRate),
                        argument (intent, "after_db", 6.0), "energy 100-400 ms after the hits %+.2f dB (at least %+.1f)");
    if (kind == "smear")
    {
        // The hits lose their edge to what follows them: the energy 100-400 ms after each hit,
        // taken relative to the hit itself (its first 50 ms), grows. Independent of overall level.
        const auto tailToHit = [&r] (const StereoSignal& s) {
            return energyAfterOnsetsDb (s, r.onsets, 100.0, 400.0, sampleRate) - energyAfterOnsetsDb (s, r.onsets, 0.0, 50.0, sampleRate);
        };
        return atLeast (kind, tailToHit (r.preset) - tailToHit (r.input), argument (intent, "gain_db", 3.0),
                        "tail against hit %+.2f dB (at least %+.1f)");
    }
    if (kind == "tighten")
    {
        // The low end rings on less after the main hits while the hits keep it: in the band below
        // below_hz, what sounds from 100 ms after each hit until 400 ms or the next hit, taken
        // relative to the hit's first 50 ms, drops by drop_db; the hit's first 50 ms keep their
        // low end within weight_db. (A crest factor misses this on a recorded loop: the first
        // 60-80 ms of each hit, which a new instance's detection keeps in lane 1, carry most of the
        // loop's energy, so a cleaner tail hardly moves it; and a cut that took the boom out of the
        // kick itself would raise it.)
        const double hz = argument (intent, "below_hz", 150.0);
        const auto lowInput = lowPassed (r.input, hz, sampleRate);
        const auto lowPreset = lowPassed (r.preset, hz, sampleRate);
        const auto hitDb = [&r] (const StereoSignal& s) { return energyBetweenOnsetsDb (s, r.onsets, 0.0, 50.0, sampleRate); };
        const auto tailDb = [&r] (const StereoSignal& s) { return energyBetweenOnsetsDb (s, r.onsets, 100.0, 400.0, sampleRate); };
        const double drop = (tailDb (lowInput) - hitDb (lowInput)) - (tailDb (lowPreset) - hitDb (lowPreset));
        const double weight = hitDb (lowPreset) - hitDb (lowInput);
        const double minimum = argument (intent, "drop_db", 6.0);
        const double weightDb = argument (intent, "weight_db", 1.5);
        CheckOutcome outcome { kind, drop >= minimum && std::abs (weight) <= weightDb, drop, minimum, {} };
        outcome.message = format ("low end after the hits down by %.2f dB against the hits (at least %.1f)", drop, minimum)
                          + format ("; the hits' own low end %+.2f dB (within %.1f)", weight, weightDb);
        return outcome;
    }
    if (kind == "lofi")
    {
        const double hz = argument (intent, "above_hz", 8000.0);
        return atLeast (kind, energyAboveDb (r.input, hz, sampleRate) - energyAboveDb (r.preset, hz, sampleRate),
                        argument (intent, "drop_db", 6.0), "energy above the cutoff down by %.2f dB (at least %.1f)");
    }
    if (kind == "bright")
    {
        const double hz = argument (intent, "above_hz", 4000.0);
        return atLeast (kind, energyAboveDb (r.preset, hz, sampleRate) - energyAboveDb (r.input, hz, sampleRate),
                        argument (intent, "gain_db", 3.0), "energy above the cutoff up by %.2f dB (at least %.1f)");
    }
    if (kind == "dark")
        return atLeast (kind,
                        -semitonesBetween (spectralCentroidHz (r.input, sampleRate), spectralCentroidHz (r.preset, sampleRate)),
                        argument (intent, "st", 3.0), "centroid down by %.2f semitones (at least %.1f)");
    if (kind == "width")
    {
        // Widening is heard against the input's width, but a mono input sounds no narrower than
        // the narrowest width a listener hears as a centred source.
        const double inputWidth = std::max (sideToMidDb (r.input), narrowestHeardSideToMidDb);
        auto outcome = atLeast (kind, sideToMidDb (r.preset) - inputWidth, argument (intent, "gain_db", 3.0),
                                "side-to-mid %+.2f dB (at least %+.1f)");
        outcome.message += format (" against the input's %.1f dB, counted as at least %.0f dB", sideToMidDb (r.input),
                                   narrowestHeardSideToMidDb);
        return outcome;
    }
    if (kind == "ring")
    {
        // A fed-back comb rings at the multiples of its delay's frequency: narrow peaks stand out
        // of the spectrum of each hit for as long as the comb rings on it. Width, level and tone
        // miss that (the same flanger without feedback widens as much), so the peaks are measured
        // 0-150 ms after the hits against the input's there: a feedback of 0.85 at a flanger's 1-5
        // ms decays by 60 dB within 40-200 ms, and what follows is mostly the hit's own body.
        // Taken in each channel: that is where the ring is heard; a stereo flanger's two combs
        // sweep apart, and folded to the mid their teeth fall between each other's and blur.
        const auto peaks = [&r] (const StereoSignal& s) {
            return peakToEnvelopeAfterOnsetsDb (s, r.onsets, 150.0, 300.0, 10000.0, sampleRate);
        };
        return atLeast (kind, peaks (r.preset) - peaks (r.input), argument (intent, "gain_db", 3.0),
                        "spectral peaks over their envelope in the 150 ms after the hits %+.2f dB (at least %+.1f)");
    }
    if (kind == "sweep")
        // A moving filter (a flanger's or a phaser's comb) changes the tone it gives the input
        // from moment to moment; on material already as wide as it gets, that is what is heard.
        return atLeast (kind, colouringMovementDb (r.input, r.preset, sampleRate), argument (intent, "gain_db", 3.0),
                        "colouring moves by %.2f dB over time (at least %.1f)");
    if (kind == "stutter" || kind == "echo")
    {
        // The render repeats itself at the period: its best self-match within 5 % of the period
        // lies within 1 % of it, and there it matches itself clearly better than the input does.
        // (Pitched material matches itself at many lags, so the contrast with the input is what
        // shows the repeats.)
        const double period = intentPeriodSamples (intent);
        if (period <= 0.0)
            return { kind, false, 0.0, 0.0, "the intent gives no period" };
        const auto found = findRepeatPeriod (r.preset, (int) (0.95 * period), (int) (1.05 * period));
        const double inputMatch = autocorrelationAt (r.input, found.lagSamples);
        const double minimum = argument (intent, "min_corr", 0.2);
        const bool onPeriod = std::abs (found.lagSamples - period) <= std::max (48.0, 0.01 * period);
        CheckOutcome outcome { kind, onPeriod && found.correlation >= minimum && found.correlation >= inputMatch + 0.15,
                               found.correlation, minimum, {} };
        outcome.message = format ("repeats every %.1f ms (the preset's period %.1f ms)", 1000.0 * found.lagSamples / sampleRate,
                                  1000.0 * period / sampleRate)
                          + format (" with correlation %.2f (input %.2f;", found.correlation, inputMatch)
                          + format (" at least 0.15 more and %.2f)", minimum, 0.0);
        return outcome;
    }
    if (kind == "soft-stutter")
    {
        // Repeats of the soft hits alone: the loud main hits, left as they were, would outweigh them
        // in the whole render's self-match. So what the preset changes against the initial preset,
        // in the three periods after each soft hit, must match itself one period later, clearly
        // better than the input does over the same stretches.
        const double period = intentPeriodSamples (intent);
        if (period <= 0.0)
            return { kind, false, 0.0, 0.0, "the intent gives no period" };
        if (r.softOnsets.empty())
            return { kind, false, 0.0, 0.0, "the material has no soft hits to look after" };
        const int lag = (int) std::lround (period);
        const auto change = difference (r.preset, r.init);
        const double match = autocorrelationAfter (change, r.softOnsets, lag, 3 * lag);
        const double inputMatch = autocorrelationAfter (r.input, r.softOnsets, lag, 3 * lag);
        const double minimum = argument (intent, "min_corr", 0.2);
        CheckOutcome outcome { kind, match >= minimum && match >= inputMatch + 0.15, match, minimum, {} };
        outcome.message = format ("after the soft hits the change repeats every %.1f ms with correlation %.2f",
                                  1000.0 * lag / sampleRate, match)
                          + format (" (input %.2f; at least 0.15 more and %.2f)", inputMatch, minimum);
        return outcome;
    }
    if (kind == "pitch")
    {
        // The centroid moves by the effect's frequency shift (shift_hz, or the one a transpose
        // gives) times the share of the signal that passes through it, within a quarter of that move.
        const double shiftHz = intent.arguments.containsKey ("shift_hz") ? argument (intent, "shift_hz", 0.0)
                                                                          : shiftHzForTranspose (argument (intent, "transpose", 0.0));
        const double expected = argument (intent, "share", 1.0) * shiftHz;
        const double moved = spectralCentroidHz (r.preset, sampleRate) - spectralCentroidHz (r.input, sampleRate);
        const double error = std::abs (moved - expected);
        CheckOutcome outcome { kind, expected != 0.0 && error <= 0.25 * std::abs (expected), moved, expected, {} };
        outcome.message = format ("centroid moved %+.1f Hz (expected %+.1f Hz within 25 %%)", moved, expected);
        return outcome;
    }
    if (kind == "shift")
    {
        // A frequency shifter moves every component by the same hertz: the render's spectrum in the
        // 150 ms after the hits holds the input's slid by that much. The centroid misses it (a drop
        // that takes out a kick's fundamental raises it); the slid copy itself is what a listener
        // hears as the inharmonic, detuned move.
        const double hz = argument (intent, "hz", 0.0);
        const double within = argument (intent, "within_hz", 15.0);
        const double minimum = argument (intent, "min_gain", 0.05);
        const auto found = frequencyShiftAfterOnsets (r.input, r.preset, r.onsets, 150.0, std::max (1000.0, 2.0 * std::abs (hz)), sampleRate);
        CheckOutcome outcome { kind, hz != 0.0 && std::abs (found.hz - hz) <= within && found.excess >= minimum, found.hz, hz, {} };
        outcome.message = format ("the spectrum after the hits moved by %+.1f Hz (the preset's %+.0f Hz", found.hz, hz)
                          + format (" within %.0f Hz)", within, 0.0)
                          + format (", matching the input there %.3f better than the input matches itself (at least %.2f)",
                                    found.excess, minimum);
        return outcome;
    }
    if (kind == "crush")
    {
        // A crusher's grit is what is not linear in the input: its quantisation noise and the
        // images a lowered sample rate folds back. The tone misses it (the lost top and the added
        // noise move the energy above a cutoff down on one piece and up on another), so in the
        // 50 ms after each hit, where a hit crusher sounds, each channel of the render is fitted in
        // 5 ms steps with a 24-tap filter on the input, and what that leaves over must reach
        // residual_db against the render. Gains, dry/wet, smooth EQ, a lane fading in and out and
        // a crusher at 16 bits and 20 kHz leave little; a room or an echo leaves its tail, so the
        // check only speaks for presets without one.
        return atLeast (kind, nonlinearResidualAfterOnsetsDb (r.input, r.preset, r.onsets, 0.0, 50.0, 5.0, 24, sampleRate),
                        argument (intent, "residual_db", -20.0),
                        "in the 50 ms after the hits %.2f dB of the render is not linear in the input (at least %.1f)");
    }
    if (kind == "transients-only")
    {
        // Where the hard transients sound alone (the initial preset with lanes 2 and 3 muted), grown
        // by 20 ms for the gate's edges (and covering less than 60 % of the time), the preset's change from the initial preset is found;
        // the rest of the time it is not. The change must be real: within 20 dB of the lane's level.
        const auto region = activeRegion (r.initLane1, -50.0, 2.0, 20.0, sampleRate);
        const auto change = difference (r.preset, r.init);
        const double share = shareInside (change, region);
        const double level = rmsDb (change) - rmsDb (r.initLane1);
        const double minimum = argument (intent, "min_share", 0.9);
        const double coverage = regionCoverage (region);
        CheckOutcome outcome { kind, share >= minimum && level >= -20.0 && coverage < 0.6, share, minimum, {} };
        outcome.message = format ("%.1f %% of the change lies where the hard transients sound (at least %.0f %%)", 100.0 * share,
                                  100.0 * minimum)
                          + format ("; change %.1f dB against the lane, region covers %.1f %% of the time", level, 100.0 * coverage);
        return outcome;
    }
    return { kind, false, 0.0, 0.0, "unknown intent '" + kind + "'" };
}
} // namespace vortane::reference
