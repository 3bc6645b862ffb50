/*
 * Holds the display's calculations as free functions: colours, conversion between peak, decibels
 * and pixels, threshold picking and dragging, pop-up placement and scale ticks. A level goes
 * through peakToDb and then yForDb; a drag goes back through dbForY into a 0 to 1 threshold value.
 * The functions work from their arguments and constants, and the one shared object is a lookup
 * table built on first use.
 */
#include "VisualizerRules.h"

#include <cmath>

namespace VisualizerRules
{
ColumnColours columnColours (ColumnClass columnClass, bool dimmed) noexcept
{
    if (dimmed)
        return { juce::Colour (0xff404040), juce::Colour (0xff555555) };
    switch (columnClass)
    {
        case ColumnClass::hard: return { juce::Colour (laneArgb[0]), juce::Colour (0xff99ff77) };
        case ColumnClass::soft: return { juce::Colour (laneArgb[1]), juce::Colour (0xff4db86a) };
        case ColumnClass::other: break;
    }
    // Reached by the class other and by any value outside the enum, so each path returns a pair.
    return { juce::Colour (laneArgb[2]), juce::Colour (0xfff0f0f0) };
}

bool LaneAudibility::isDimmed (ColumnClass columnClass) const noexcept
{
    const auto lane = columnClass == ColumnClass::hard ? 0 : (columnClass == ColumnClass::soft ? 1 : 2);
    const bool anySolo = soloed[0] || soloed[1] || soloed[2];
    // Mute wins over solo: a lane that is both stays dimmed. With only lane index 1 soloed, hard
    // and other dim while soft keeps its colours.
    return muted[(size_t) lane] || (anySolo && ! soloed[(size_t) lane]);
}

const std::array<float, 1024>& dbTable() noexcept
{
    static const auto table = []
    {
        std::array<float, 1024> t {};
        const float step = 1.0f / 1023.0f;
        // The floor keeps entry 0 at -100 dB, where the logarithm of 0 would be minus infinity.
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = 20.0f * std::log10 (juce::jmax ((float) i * step, 0.00001f));
        return t;
    }();
    return table;
}

float peakToDb (float peak) noexcept
{
    // The index is truncated: 0.5 gives 511, about -6.03 dB. Peaks above 1 read as the last entry,
    // about 0 dB.
    const auto index = juce::jlimit (0, 1023, (int) (juce::jmax (peak, 0.00001f) * 1023.0f));
    return dbTable()[(size_t) index];
}

float yForDb (float db, float heightPx, float loDb, float hiDb) noexcept
{
    const auto span = hiDb - loDb;
    // Written as a negated comparison so that a NaN span also ends here, not only an empty range.
    if (! (std::abs (span) > 1.0e-6f))
        return heightPx;
    return heightPx - (db - loDb) * heightPx / span;
}

float dbForY (float y, float heightPx, float loDb, float hiDb) noexcept
{
    if (! (heightPx > 0.0f))
        return hiDb;
    // Inverse of yForDb: with a range of -64 to 6 dB and 140 px, y 70 gives -29 dB, and -29 dB
    // gives y 70. Neither function clamps.
    return hiDb + (loDb - hiDb) * y / heightPx;
}

float thresholdLineY (float thresholdDb, float heightPx, float loDb, float hiDb) noexcept
{
    // Rounding down and adding 0.5 centres a 1 px line on a pixel row, so it stays sharp.
    return std::floor (yForDb (juce::jlimit (loDb, hiDb, thresholdDb), heightPx, loDb, hiDb)) + 0.5f;
}

ThresholdTarget pickThreshold (float pointerY, float lineOneY, float lineTwoY) noexcept
{
    const auto d1 = std::abs (pointerY - lineOneY);
    const auto d2 = std::abs (pointerY - lineTwoY);
    // When both lines are in reach and equally near, as when they coincide, two wins.
    if (d2 <= grabDistancePx && (d1 > grabDistancePx || d2 <= d1))
        return ThresholdTarget::two;
    if (d1 <= grabDistancePx && (d2 > grabDistancePx || d1 < d2))
        return ThresholdTarget::one;
    return ThresholdTarget::none;
}

float dragValue (float pointerY, float heightPx, float loDb, float hiDb) noexcept
{
    const auto y = juce::jlimit (0.0f, juce::jmax (0.0f, heightPx), pointerY);
    const auto db = dbForY (y, heightPx, loDb, hiDb);
    // Normalised over the full threshold range, not the visible one, so zooming does not change
    // what a value means.
    return juce::jlimit (0.0f, 1.0f, (db - thresholdMinDb) / (thresholdMaxDb - thresholdMinDb));
}

// Dragging two yields the smaller value, dragging one the larger: 0.3 dragged against 0.5 gives
// 0.3 for two and 0.5 for one.
float coupledThresholdValue (ThresholdTarget dragged, float value, float otherThresholdValue) noexcept
{
    if (dragged == ThresholdTarget::two)
        return juce::jmin (otherThresholdValue, value);
    if (dragged == ThresholdTarget::one)
        return juce::jmax (value, otherThresholdValue);
    return value;
}

juce::Rectangle<int> ampRangePopupBounds (int x, int y, int width, int height) noexcept
{
    const auto left = juce::jmin (x + 12, width - 70);
    // 81 is half the height, which centres the pop-up on y: in a 300 px display, y 200 gives top
    // 119, while y 250 is held at 138.
    const auto top = y - 81 < 0 ? 0 : juce::jmin (y - 81, height - 162);
    return { left, top, 70, 162 };
}

float amplitudeScaleDb (float scopeValue) noexcept
{
    static constexpr float scales[6] = { 6.0f, 12.0f, 18.0f, 32.0f, 48.0f, 64.0f };
    // Rounds to the nearest index and clamps it, so 7 still gives 64 dB.
    return scales[juce::jlimit (0, 5, (int) (scopeValue + 0.5f))];
}

std::vector<float> scaleTickValues (float scopeValue)
{
    const auto r = amplitudeScaleDb (scopeValue);
    std::vector<float> ticks { 6.0f, 0.0f };
    // Adds the steps the range reaches; a range of 64 gives 6, 0, -6, -12, -18, -32, -48 and
    // finally -64.
    for (const auto step : { 6.0f, 12.0f, 18.0f, 32.0f, 48.0f })
        if (r >= step)
            ticks.push_back (-step);
    ticks.push_back (-r);
    return ticks;
}

juce::String scaleTickLabel (float tickDb)
{
    const auto whole = (int) tickDb;
    if (whole == 0)
        return "0 dB";
    return (whole > 0 ? "+" : "") + juce::String (whole) + " dB";
}

int sidechainMasterLane (float masterValue) noexcept
{
    const auto lane = (int) std::lround (masterValue);
    // 0 stands for no lane; 2.4 gives lane 2, while 3.6 rounds to 4 and gives 0.
    return lane >= 1 && lane <= 3 ? lane : 0;
}

juce::Colour liveLaneColour (int lane, float gain) noexcept
{
    const auto base = juce::Colour (laneArgb[(size_t) juce::jlimit (1, 3, lane) - 1]);
    // A gain that is not a number counts as no ducking.
    const auto ducking = std::isfinite (gain) ? juce::jlimit (0.0f, 1.0f, 1.0f - gain) : 0.0f;
    // A gain of 1 or more keeps the lane colour, 0.75 moves it a quarter of the way to gold, and 0
    // gives full gold.
    return base.interpolatedWith (juce::Colour (0xffffd700), ducking);
}
} // namespace VisualizerRules
