#pragma once

// Reference material played on recorded instruments: our own scores (note lists written here)
// rendered through FluidSynth from the General MIDI sound font Debian ships
// (musescore-general-soundfont-small), at 48 kHz with reverb and chorus off. The synthetic material
// (ReferenceMaterial.h) tells whether a preset works on sounds we made; this tells whether it works
// on the sounds producers put it on.
//
// Every hit of a drum loop is known from its score, so the loops come annotated: where each hit's
// recorded attack begins in the audio, what kind of hit it is and which drum played it. Plain C++
// with no JUCE; the renders are cached in a folder (see realMaterialCacheFolder) keyed by
// everything that makes them, so a test process pays for them once per build tree.
#include <string>
#include <vector>

namespace vortane::reference
{
enum class RealPiece
{
    rockDrums, // a straight pop/rock groove on the Standard kit: eighth hats, a ride in the second half, crashes
    funkDrums, // a swung sixteenth funk groove on the Room kit with snare ghost notes and open hats
    bass,      // a fingered electric bass line
    piano,     // grand piano comping
    strings,   // slow strings holding the chords
    choir,     // a "Choir Aahs" melody, sung-like
    mix        // the rock loop, bass, piano, strings and choir, balanced
};

// What a drum hit is, as a producer would sort the hits of a loop.
enum class HitClass
{
    hardHit,   // kicks and backbeat snares: the loudest class of hits
    ghostNote, // quiet snare strokes between the backbeats
    closedHat, // closed and pedal hi-hats
    openHat,   // open hi-hats: a soft attack with a long wash
    sustained, // ride and crash cymbals: hits whose ring belongs with the sustained sound
    otherHit   // anything else (toms, side stick)
};

struct AnnotatedHit
{
    // The first sample of the hit's recorded attack in the rendered audio: the note's start plus
    // the delay, measured on the hit rendered alone, before its sample first comes within 40 dB of
    // its own peak.
    int onsetSample = 0;
    HitClass hitClass = HitClass::otherHit;
    int midiNote = 0;
    float velocity = 0.0f;      // MIDI velocity / 127
    const char* pieceName = ""; // "kick", "snare", "closed hat", ... (static text)
};

struct RealMaterial
{
    RealPiece piece = RealPiece::rockDrums;
    std::vector<float> left, right; // realLengthSamples each, peaking at the level asked for
    // The drum loops' hits in order of onset (empty for the other pieces).
    std::vector<AnnotatedHit> hits;
    // Where the main hits or notes begin (samples, ascending): a drum loop's hard hits; the other
    // pieces' note or chord starts (measured like the hits' onsets).
    std::vector<int> onsets;
};

inline constexpr double realSampleRate = 48000.0;
inline constexpr double realTempoBpm = 120.0;
// Four bars of 4/4 at the tempo above.
inline constexpr int realLengthSamples = 4 * 4 * 24000;

// The piece, realLengthSamples long at realSampleRate, scaled so that its sample peak is peakDbfs
// (-1 for a track mastered loud, -12 for one recorded with headroom). False, with the reason in
// `error`, when FluidSynth or the sound font is missing (scripts/install-deps.sh installs them).
// Thread-safe; the same to the last bit on every call.
bool makeRealMaterial (RealPiece piece, double peakDbfs, RealMaterial& result, std::string& error);
// The same rendered afresh, past both caches, and alone (makeRealMaterial renders every missing
// piece in one synthesiser): for checking that a render does not depend on what came before it.
bool makeRealMaterialUncached (RealPiece piece, double peakDbfs, RealMaterial& result, std::string& error);

// Every piece in enum order; the drum loops alone.
const std::vector<RealPiece>& allRealPieces();
const std::vector<RealPiece>& realDrumLoops();

// "real-rock-drums", "real-funk-drums", "real-bass", "real-piano", "real-strings", "real-choir",
// "real-mix"; the piece back from such a name (false if unknown).
std::string realPieceName (RealPiece piece);
bool realPieceFromName (const std::string& name, RealPiece& piece);
std::string hitClassName (HitClass hitClass);

// The sound font rendered from: $VORTANE_SOUNDFONT, else Debian's MuseScore_General_Lite.sf3.
std::string realMaterialSoundFont();
// Where renders are cached: $VORTANE_REFERENCE_CACHE, else the folder the build gave
// (build/reference-cache), else none (every call renders).
std::string realMaterialCacheFolder();
} // namespace vortane::reference
