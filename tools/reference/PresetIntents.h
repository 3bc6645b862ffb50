#pragma once

// What a factory preset promises, checked on renders: every preset's render is finite, peaks at
// or below 0 dBFS, keeps its input's loudness within 3 dB (unless its table states an exception
// with its reason) and does what its intent says, measured. The preset tests and the tuning tool
// share these checks; they only differ in how they render.
#include "presets/PresetTable.h"
#include "reference/AudioMeasures.h"
#include "reference/RealMaterial.h"
#include "reference/ReferenceMaterial.h"

#include <string>
#include <vector>

namespace vortane::reference
{
// The material a preset folder is judged on: Drums and Percussion the drum loop, Bass the bass
// line, Vocals the voice, Guitar and Keys the plucked chords, Synths and Pads the pad, and Full
// Mix, Sound Design and Transitions the mix.
MaterialKind materialForFolder (const juce::String& folder);
// The same folder's pieces played on recorded instruments: Drums and Percussion both drum loops,
// Bass the bass line, Vocals the choir, Guitar and Keys the piano, Synths and Pads the strings, the
// other folders the mix.
std::vector<RealPiece> realPiecesForFolder (const juce::String& folder);

// The renders a preset's checks compare, all aligned with the input (latency removed), as long as
// the input, rendered with detection and lanes at a new instance's defaults.
struct PresetRenders
{
    StereoSignal input;     // the material
    StereoSignal preset;    // through the preset
    StereoSignal init;      // through the initial preset
    StereoSignal initLane1; // through the initial preset with lanes 2 and 3 muted: the hard transients alone
    std::vector<int> onsets;
    // Where the soft transients begin, away from the main hits (a drum loop's hats and ghost
    // notes); empty where the material has none.
    std::vector<int> softOnsets = {};
};

struct CheckOutcome
{
    std::string name;     // "loudness", "ambience", ...
    bool passed = false;
    double measured = 0.0; // in the unit the message gives
    double required = 0.0;
    std::string message;  // what was measured against what, in words and units
};

// The loudness window the preset's exceptions allow: {lowest, highest} change of integrated
// loudness (BS.1770) in LU; {-3, +3} without an exception. An "exception: loudness -5 dB: reason"
// line widens the lower bound to -5, "+4 dB" the upper one. Other exceptions are not loudness and
// are ignored here.
std::pair<double, double> loudnessWindowDb (const vortane::presets::FactoryPreset& preset);
// No exception may allow more than this: a preset that needs more is mistuned.
inline constexpr double largestLoudnessExceptionLu = 6.0;
// The highest sample peak a render may reach: headroom for the inter-sample peaks and the
// conversion of a track that peaked at -1 dBFS before the preset.
inline constexpr double highestPeakDbfs = -0.3;

// The checks every preset must pass: finite, peak, loudness.
std::vector<CheckOutcome> checkBasics (const vortane::presets::FactoryPreset& preset, const PresetRenders& renders);

// The narrowest an input counts as when a width intent is judged, in dB side-to-mid. A side 25 dB
// under the mid is what a level difference of 1 dB between the channels gives: it moves a phantom
// centre by about 2 degrees between speakers at +-30 degrees, inside the smallest shift a listener
// notices straight ahead (about 1 to 4 degrees, by the sound), and uncorrelated channels that far
// under the mid keep a correlation of 0.99; so anything narrower is heard as the same centred mono
// source. Against the -120 dB a mono
// recording reads, any faint stereo trace would count as 100 dB of widening.
inline constexpr double narrowestHeardSideToMidDb = -25.0;

// The check of one intent; an intent of an unknown kind fails with a message that says so.
CheckOutcome checkIntent (const vortane::presets::Intent& intent, const PresetRenders& renders);

// The intent kinds checkIntent knows.
const std::vector<std::string>& knownIntentKinds();

// A repeat period of "1/16" etc. at the reference tempo, or period_ms, in samples; 0 when missing.
double intentPeriodSamples (const vortane::presets::Intent& intent);
} // namespace vortane::reference
