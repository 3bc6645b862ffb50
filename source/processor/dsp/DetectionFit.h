#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vortane::dsp
{
// Threshold 1 and threshold 2 fitted to a stretch of audio: the onsets the detector finds in it are
// sorted by how strongly they reach each threshold's detection signal into the loudest class of hits,
// a softer class (ghost notes, hats, soft attacks) and the sustained rest, and the two thresholds are
// set between those classes. The editor's Fit button and the render tool's --fit both call it.
struct DetectionFit
{
    enum class Outcome
    {
        fitted,   // threshold1Db and threshold2Db hold the new values
        tooShort, // less audio than minimumSeconds
        silence,  // nothing above the thresholds' lowest setting
        noOnsets, // sound, but no onsets that stand out of it (a pad alone, steady noise)
    };

    static constexpr double minimumSeconds = 0.5;
    static constexpr double maximumSeconds = 60.0; // longer stretches are fitted on their first minute
    static constexpr double defaultOfflineSeconds = 8.0;

    Outcome outcome = Outcome::noOnsets;
    float threshold1Db = 0.0f, threshold2Db = 0.0f; // on the parameters' 0.2 dB steps; only when fitted
    int hardHits = 0, softHits = 0;                 // onsets put above threshold 1, and between the two
    int onsets = 0;                                 // every onset found, the quiet rest included

    bool fitted() const noexcept { return outcome == Outcome::fitted; }
    // A short line for the user: what was set, or why nothing changed.
    juce::String describe() const;

    // Off the audio thread; allocates (bounded by maximumSeconds of audio). mono: the channel average
    // the detector takes in; parameterSnapshot: every parameter's plain value, indexed by ParamIndex.
    // The detection mode, detection EQs, sensitivities and lookahead are read from it as the detector
    // reads them; nothing in it is changed.
    static DetectionFit analyse (const float* mono, int numSamples, double sampleRate, const float* parameterSnapshot);

    // The channel average of up to two channels, as the detector mixes its input.
    static std::vector<float> monoOf (const float* const* channels, int numChannels, int numSamples);
};
} // namespace vortane::dsp
