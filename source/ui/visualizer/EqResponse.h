#pragma once

#include "processor/dsp/EqBandCoefficients.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <vector>

// What both EQ views share: the axes (20 Hz .. 20 kHz log, +-24 dB), the magnitude of a cut filter
// and of an EQ band evaluated with the engine's own formulas (so the drawn curve is what is heard),
// curve sampling, the Q drag rule and the frame and handle looks. Stateless free functions; message
// thread (they read nothing but their arguments, so tests call them from anywhere).
namespace EqResponse
{
inline constexpr float minFrequency = 20.0f;
inline constexpr float maxFrequency = 20000.0f;
inline constexpr float log10MinFrequency = 1.30103f; // log10 (20)
inline constexpr float decadesShown = 3.0f;
inline constexpr float dbRange = 48.0f;                // +-24 dB over the height
inline constexpr float maxGainDb = 24.0f;
inline constexpr float minQ = 0.025f, maxQ = 40.0f;
inline constexpr float butterworthInvQ2 = 2.0006042f; // 1 / 0.707^2
inline constexpr float resonanceScale = 1.4144272f;    // 1 / 0.707: Q 0.707 sits on 0 dB
inline constexpr float qDragLogRange = 7.377759f;      // ln 1600 over the full height
inline constexpr float nyquistLimit = 0.45f;           // cutoffs (and drawn frequencies) stop here
inline constexpr int brickwallSlope = 9;

// Slope filter record for drawing: prewarped cutoff, 1/Q^2 of the first second-order stage, number
// of second-order stages (0..16) and whether a first-order stage leads.
struct SlopeFilterResponse
{
    float g = 0.0f;
    float invQ2 = butterworthInvQ2;
    int stages = 1;
    bool onePole = false;
};

// ---- axes ---------------------------------------------------------------------------------------
float xOfFrequency (float frequency, float width) noexcept;
float frequencyOfX (float x, float width) noexcept;
float yOfMagnitude (float magnitude, float height) noexcept;
float yOfDb (float db, float height) noexcept;
float dbOfY (float y, float height) noexcept;

// value clamped to lo..hi with the lower bound tested first: a view too short for the clamp (hi
// below lo) still gives a position instead of tripping over crossed bounds.
float clampLowerFirst (float value, float lo, float hi) noexcept;

// ---- filters ------------------------------------------------------------------------------------
// The rate a view draws at: the processor's live rate when there is a source reading a positive,
// finite rate, else fallback. Read at every paint, so a curve follows a rate change by the host.
float drawingSampleRate (const std::atomic<double>* liveSource, float fallback) noexcept;

// The frequency a filter is evaluated or built at: above 0.45 x sampleRate it is held there, the way
// the engine holds its cutoffs, so nothing is ever evaluated past half the sample rate.
float clampToDrawable (float frequency, float sampleRate) noexcept;
// t = tan (pi f / fs) of a frequency clamped by clampToDrawable.
float warpedFrequency (float frequency, float sampleRate) noexcept;

SlopeFilterResponse makeSlopeFilterResponse (int slopeIndex, float cutoff, float q, float sampleRate) noexcept;
float lowCutMagnitude (const SlopeFilterResponse& filter, float t) noexcept;
float highCutMagnitude (const SlopeFilterResponse& filter, float t) noexcept;
float bandMagnitude (const vortane::dsp::EqBandCoefficients& coefficients, float t) noexcept;

// A slope index that has no Q control (6 dB/oct and Brickwall; indices are clamped to 0..9 first).
bool slopeHasQ (int slopeIndex) noexcept;
// The magnitude a Q handle stands at: Q x 1/0.707, or 1 for a slope without Q.
float resonanceMagnitude (float q, int slopeIndex) noexcept;

// One filter as a view shows it: a cut (with slope) or a bell / notch / shelf.
struct FilterSettings
{
    EqBandType type = EqBandType::Bell;
    float frequency = 1000.0f;
    float gainDb = 0.0f;
    float q = 0.707f;
    int slope = 1;
};

// A filter's records, computed once per paint and then evaluated per column.
class FilterEvaluator
{
public:
    FilterEvaluator (const FilterSettings& settings, float sampleRate) noexcept;
    float magnitudeAt (float t) const noexcept;

private:
    int kind = 0; // 0 band, 1 low cut, 2 high cut
    SlopeFilterResponse slope;
    vortane::dsp::EqBandCoefficients band;
};

// ---- drawing ------------------------------------------------------------------------------------
// The Q drag rule: Q scaled by e^(-dy x ln1600 / h), clamped to 0.025..40.
float dragQ (float q, float dy, float height) noexcept;

// One magnitude per pixel column x = 0..width-1, at frequencyOfX (x); empty when width <= 0.
std::vector<float> sampleColumns (int width, float sampleRate, const std::function<float (float t)>& magnitudeAtT);

struct CurvePaths
{
    juce::Path curve, fill;
};
// Curve through (x, yOfMagnitude (m[x])) and its fill down to the bottom edge; empty for no columns.
CurvePaths makeCurvePaths (const std::vector<float>& magnitudes, float width, float height);

// The detailed grid of an expanded view: a line and a label at 50 Hz .. 10 kHz (labels centred on
// their line, top at frequencyLabelY), and a level line every 6 dB from -18 to +18, the 0 dB line
// brighter, each labelled at the right edge with the label's top levelLabelOffset pixels from its
// line. levelY places a level (each view keeps its own mapping).
void paintDetailedGrid (juce::Graphics& g, float width, float height, int frequencyLabelY, int levelLabelOffset,
                        float (*levelY) (int db, float height));

// Frame background (and clip to the bounds) first, outline last.
void paintFrameBackground (juce::Graphics& g, juce::Rectangle<int> localBounds);
void paintFrameOutline (juce::Graphics& g, juce::Rectangle<int> localBounds);

// A hovered or dragged handle's fill: each channel 255 - (255 - c) x 0.8333333, truncated.
juce::Colour highlightColour (juce::Colour base) noexcept;
// Glow circle 3 px larger than the handle at alpha 0.3, then the brightened handle.
void paintHighlightedHandle (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour);

// Level-grid label: whole decibels, "+" before positive values.
juce::String dbLabel (int db);
} // namespace EqResponse
