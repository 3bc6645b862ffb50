#pragma once

// Reference material for judging presets by ear and by number: short stereo pieces synthesised by
// our own code (no recorded samples), the same to the last bit on every run and machine. Plain
// C++ with no JUCE, so tests, tools and benchmarks can all make it.
#include <string>
#include <vector>

namespace vortane::reference
{
enum class MaterialKind
{
    drums,  // kick, snare and hats with a short room tail
    bass,   // a filtered saw bass line
    voice,  // sung vowels from a pulse source through moving formants, with a few consonants
    chords, // plucked-string chords, strummed and spread across the stereo field
    pad,    // a slow detuned saw pad
    mix     // all of the above, balanced
};

inline constexpr double sampleRate = 48000.0;
inline constexpr double tempoBpm = 120.0;
// Two bars of 4/4 at the tempo above.
inline constexpr double lengthSeconds = 4.0;
inline constexpr int lengthSamples = (int) (sampleRate * lengthSeconds);

struct Material
{
    MaterialKind kind;
    std::vector<float> left, right;
    // Where the main hits or notes begin (samples, ascending): the kicks and snares of the drums,
    // the notes of the bass, syllables of the voice, chord strums; the pad's chord changes.
    std::vector<int> onsets;
};

// The piece of one kind, lengthSamples long at sampleRate. The pieces peak where mixed tracks do
// (-2 dBFS; the voice -4 and the pad -6), so that the detector at its defaults finds hard transients
// in the hits and notes but not in the pad's swell.
Material makeMaterial (MaterialKind kind);

// Every kind in enum order.
const std::vector<MaterialKind>& allMaterialKinds();

// "drums", "bass", "voice", "chords", "pad", "mix"; the kind back from such a name (false if unknown).
std::string materialName (MaterialKind kind);
bool materialKindFromName (const std::string& name, MaterialKind& kind);
} // namespace vortane::reference
