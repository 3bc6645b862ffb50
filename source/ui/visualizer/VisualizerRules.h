#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// The decisions of the transient display that a user can see or feel, apart from any drawing:
// colours of a column, the dB <-> y mapping, which threshold a press grabs and where a drag puts
// it, where the amplitude pop-up opens, the scale strip's ticks, the sidechain's live colour.
// Pure functions: any thread.
namespace VisualizerRules
{
inline constexpr juce::uint32 backgroundArgb = 0xff262626;
inline constexpr juce::uint32 laneArgb[3] = { 0xff66ff44, 0xff2d8a4e, 0xffd8d8d8 };
inline constexpr float thresholdMinDb = -70.0f, thresholdMaxDb = 6.0f;
inline constexpr int scaleStripWidth = 55;
inline constexpr int barPitchPx = 3;
inline constexpr float grabDistancePx = 20.0f;

// The class the detector gave a bar's samples: hard transient (lane 1), soft (lane 2), neither (lane 3).
enum class ColumnClass
{
    hard,
    soft,
    other
};

struct ColumnColours
{
    juce::Colour body, cap;
};

// Body and cap colours of a bar of that class, or the dimmed pair.
ColumnColours columnColours (ColumnClass columnClass, bool dimmed) noexcept;

// Mute and solo as the lanes hold them: muted[i] for lane i + 1, soloed likewise.
struct LaneAudibility
{
    std::array<bool, 3> muted {}, soloed {};
    // A class is dimmed when its lane is muted, or when some lane is soloed and its lane is not.
    bool isDimmed (ColumnClass columnClass) const noexcept;
};

// The amplitude-to-dB lookup of the renderer: 1024 entries over 0 .. 1.
const std::array<float, 1024>& dbTable() noexcept;
float peakToDb (float peak) noexcept;

// y of a level in a component of height heightPx showing loDb (bottom) .. hiDb (top), and back.
float yForDb (float db, float heightPx, float loDb, float hiDb) noexcept;
float dbForY (float y, float heightPx, float loDb, float hiDb) noexcept;
// The line position of a threshold for painting and grabbing: clamped to the range, on a pixel centre.
float thresholdLineY (float thresholdDb, float heightPx, float loDb, float hiDb) noexcept;

enum class ThresholdTarget
{
    none,
    one,
    two
};

// Which line a press at pointerY grabs, given the two line positions; equal distances choose 2.
ThresholdTarget pickThreshold (float pointerY, float lineOneY, float lineTwoY) noexcept;

// The normalised value (of the thresholds' -70 .. +6 dB range) for a drag at pointerY, the pointer
// kept inside the component.
float dragValue (float pointerY, float heightPx, float loDb, float hiDb) noexcept;
// Threshold 1 never goes below threshold 2, threshold 2 never above threshold 1 (normalised values).
float coupledThresholdValue (ThresholdTarget dragged, float value, float otherThresholdValue) noexcept;

// Where the 70 x 162 amplitude pop-up opens for a press at (x, y) in a width x height display.
juce::Rectangle<int> ampRangePopupBounds (int x, int y, int width, int height) noexcept;

// The amplitude scale (dB) of a TD_AMPLITUDE_SCOPE value, the ticks of the scale strip and their texts.
float amplitudeScaleDb (float scopeValue) noexcept;
std::vector<float> scaleTickValues (float scopeValue);
juce::String scaleTickLabel (float tickDb);

// Sidechain: the keying lane (1 .. 3, else 0 = off) of a GLOBAL_SC_MASTER value, and the colour
// of that lane as the compressor ducks (gain 1: the lane colour, gain 0: gold).
int sidechainMasterLane (float masterValue) noexcept;
juce::Colour liveLaneColour (int lane, float gain) noexcept;
} // namespace VisualizerRules
