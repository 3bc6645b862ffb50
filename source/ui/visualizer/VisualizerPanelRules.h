#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

// What the visualizer's parameter panel decides, apart from its drawing and its mouse handlers:
// where its children go, how a whole EQ is switched off and back on, what "Init EQ" writes, when
// an EQ counts as engaged, and the looks and animation steps of its small buttons. Plain functions,
// so tests call them directly.
namespace VisualizerPanelRules
{
// ---- layout -----------------------------------------------------------------------------------------

inline constexpr int handleWidth = 60;
inline constexpr int handleHeight = 20;

// Every child's bounds for a panel of width x height. Collapsed, only the handle is placed (the
// other rectangles stay empty).
struct Layout
{
    juce::Rectangle<int> handle;
    std::array<juce::Rectangle<int>, 3> laneChips;
    juce::Rectangle<int> threshold, hold, sensitivity;
    juce::Rectangle<int> inputEq, outputEq, solo, initEq;
    juce::Rectangle<int> eqView;
};

Layout computeLayout (int width, int height, bool expanded);

// ---- switching a whole EQ off and back on --------------------------------------------------------

// On-states of a detection set's low cut and high cut.
struct CutPair
{
    bool low = false;
    bool high = false;
    bool operator== (const CutPair& other) const noexcept { return low == other.low && high == other.high; }
    bool any() const noexcept { return low || high; }
};

// One click on the selected "InputEQ" button: any cut on -> both off, remembering which were on;
// both off -> the remembered pair back, or both on when nothing was ever remembered.
struct CutToggle
{
    CutPair write;
    CutPair remembered;
};
CutToggle toggleCuts (CutPair current, CutPair remembered) noexcept;

// ---- Init EQ ------------------------------------------------------------------------------------------

// (parameter index, plain value) in write order. Input mode: the active lane's detection set
// (lanes 1 and 2; nothing for lane 3), frequencies, Q and slopes only, never its switches. Output
// mode: the 48 band values of the lane, never its EQ switch.
std::vector<std::pair<int, float>> initEqWrites (bool inputMode, int lane);

// ---- engaged looks of the mode buttons ------------------------------------------------------------

using ValueReader = std::function<float (int index)>;

// The lane's detection cuts: any on (lanes 1 and 2; lane 3 has none).
bool inputEqEngaged (int lane, const ValueReader& read);
// The lane's EQ switch on and at least one band on.
bool outputEqEngaged (int lane, const ValueReader& read);
// Both cuts of detection set 0 (A) or 1 (B) off.
bool detectionCutsOff (int set, const ValueReader& read);

// The 31 parameters whose changes refresh those looks: the four detection cut switches, then per
// lane its EQ switch and its eight band switches.
std::vector<int> indicatorIndices();

// A stored active lane: truncated toward zero, anything outside 1..3 (or not finite) is lane 1.
int laneFromStoredValue (float stored) noexcept;

// ---- looks and animations of the small buttons ------------------------------------------------------

// White at alpha a, the alpha byte rounded as juce::Colour::withAlpha rounds it.
juce::Colour white (float alpha);

juce::Colour laneColour (int lane);
juce::Colour laneChipFill (int lane, bool selected, bool hovered);
juce::Colour laneChipOutline (int lane, bool selected, bool hovered);
juce::Colour laneChipText (bool selected);

juce::Colour eqModeFill (bool hovered);
juce::Colour eqModeText (bool engaged);
inline const juce::Colour eqModeSelectedOutline { 0xff44cc66 };

// The solo button pulses while its solo is on: the phase moves 0.06 per 33 ms tick and wraps.
inline constexpr int soloPulseIntervalMs = 33;
float nextSoloPulsePhase (float phase) noexcept;
float soloBackgroundAlpha (bool soloOn, bool hovered, float phase) noexcept;
float soloIconOpacity (bool soloOn, bool hovered) noexcept;

// "Init EQ" flashes for seven 16 ms ticks after a press.
inline constexpr int resetPulseIntervalMs = 16;
struct ResetPulseStep
{
    float phase;
    bool pulsing;
};
ResetPulseStep nextResetPulse (float phase) noexcept;
float resetBackgroundAlpha (bool pulsing, bool hovered, float phase) noexcept;
inline const juce::Colour resetText { 0xff1a1a1a };

// The headphone picture as a mask: dark strokes become opaque white, the white ground transparent.
juce::Image makeHeadphoneMask (const juce::Image& source);
} // namespace VisualizerPanelRules
