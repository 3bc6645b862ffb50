/*
 * Computes the panel's geometry, EQ switching decisions, colours and animation steps without
 * keeping any state. Parameter values come in through a ValueReader and planned changes go out as
 * index and value pairs, so the caller does all reading and writing. Lanes count from 1 here,
 * while the parameter index helpers and the detection sets count from 0, hence the lane - 1 at
 * each crossing. For animations the caller stores the phase, advances it with the step function on
 * each tick and passes it to the matching alpha function when painting.
 */
#include "VisualizerPanelRules.h"

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"

#include <cmath>

namespace VisualizerPanelRules
{
namespace
{
    // Negative sizes become zero, so a panel that is too small yields empty rectangles. The
    // position is not adjusted.
    juce::Rectangle<int> box (int x, int y, int w, int h)
    {
        return { x, y, juce::jmax (0, w), juce::jmax (0, h) };
    }

    int laneEqSwitch (int lane) { return ParamIndex::lane (lane - 1, ParamIndex::Lane::OUT_EQ_ENABLE); }
} // namespace

// At 600 x 300, e is 243 and f is 69: "InputEQ" starts at 349, "OutputEQ" at 422, solo at 495 and
// "Init EQ" at 521. On the left, h is 117 and g is 59, so threshold covers 86 to 203, hold 207 to
// 278 and sensitivity 286 to 345.
Layout computeLayout (int width, int height, bool expanded)
{
    Layout layout;
    // Centred on the bottom edge: at 600 x 300 its corner is (270, 280).
    layout.handle = box ((width - handleWidth) / 2, height - handleHeight, handleWidth, handleHeight);
    if (! expanded)
        return layout;

    constexpr int rowY = 8, rowH = 22, chip = 22;
    // The chips start at 8, 34 and 60 with gaps of 4; the last ends at 82, just before the
    // threshold slider at 86.
    for (int k = 0; k < 3; ++k)
        layout.laneChips[(size_t) k] = box (8 + 26 * k, rowY, chip, rowH);

    // The three sliders share the space left of the mode buttons; the mode buttons, the solo button
    // and "Init EQ" share the rest.
    const int e = (width - 114) / 2;
    // The 148 is everything right of e that is not shared: the 106 offset, the 22 solo chip, three
    // gaps of 4 and the margin of 8. Changing one of those means changing this sum.
    const int f = (width - e - 148) / 3;
    layout.inputEq = box (e + 106, rowY, f, rowH);
    layout.outputEq = box (e + f + 110, rowY, f, rowH);
    layout.solo = box (e + 2 * f + 114, rowY, chip, rowH);
    const int initX = e + 2 * f + 140;
    // Takes what is left up to the margin, including the remainder of the division by three: 71
    // against 69 at width 600.
    layout.initEq = box (initX, rowY, width - initX - 8, rowH);

    // Threshold gets about half of the slider space, hold and sensitivity about a quarter each.
    const int h = (e - 8) / 2;
    const int g = (e - h - 8) / 2;
    layout.threshold = box (86, rowY, h, rowH);
    layout.hold = box (h + 90, rowY, g + 12, rowH); // room for "Hold: 500 ms"
    layout.sensitivity = box (h + g + 110, rowY, g, rowH);

    // Ends 8 pixels above the bottom, while the handle starts 20 above it. They overlap by 12
    // pixels, so the handle has to be in front.
    layout.eqView = box (8, 38, width - 16, height - 46);
    return layout;
}

// With only the low cut on, the first click writes both off and remembers low; the next writes low
// back and keeps the memory. In the last case the memory stays empty until cuts are next switched
// off.
CutToggle toggleCuts (CutPair current, CutPair remembered) noexcept
{
    if (current.any())
        return { CutPair {}, current };
    if (remembered.any())
        return { remembered, remembered };
    return { CutPair { true, true }, remembered };
}

// An unsupported lane gives an empty list, which the caller can loop over without a check.
std::vector<std::pair<int, float>> initEqWrites (bool inputMode, int lane)
{
    std::vector<std::pair<int, float>> writes;
    if (inputMode)
    {
        if (lane != 1 && lane != 2)
            return writes;
        using namespace ParamIndex::TdFilter;
        const int set = lane - 1;
        const auto at = [set] (int offset) { return ParamIndex::tdFilter (set, offset); };
        constexpr float lowCutHz = 80.0f, highCutHz = 12000.0f, q = 0.707f, slope12dB = 1.0f;
        writes = { { at (LOW_CUT_FREQ), lowCutHz },   { at (LOW_CUT_Q), q },   { at (LOW_CUT_SLOPE), slope12dB },
                   { at (HIGH_CUT_FREQ), highCutHz }, { at (HIGH_CUT_Q), q }, { at (HIGH_CUT_SLOPE), slope12dB } };
        return writes;
    }

    if (lane < 1 || lane > 3)
        return writes;
    // Goes through every field of each band, its on switch included, so the result can change
    // whether the output EQ counts as engaged.
    for (int band = 0; band < ParamIndex::Lane::NUM_EQ_BANDS; ++band)
        for (int field = 0; field < ParamIndex::Lane::EQ_BAND_STRIDE; ++field)
        {
            const auto index = ParamIndex::laneEqBand (lane - 1, band, field);
            writes.emplace_back (index, ParameterDefinitions::PARAM_DEFAULTS[(size_t) index]);
        }
    return writes;
}

// The lane is checked first because lane 3 would ask for a detection set that does not exist.
bool inputEqEngaged (int lane, const ValueReader& read)
{
    if (lane != 1 && lane != 2)
        return false;
    return ! detectionCutsOff (lane - 1, read);
}

bool outputEqEngaged (int lane, const ValueReader& read)
{
    // The range test must stay first in this chain: it keeps an invalid lane from being turned
    // into a parameter index.
    if (lane < 1 || lane > 3 || read (laneEqSwitch (lane)) <= 0.5f)
        return false;
    for (int band = 0; band < ParamIndex::Lane::NUM_EQ_BANDS; ++band)
        if (read (ParamIndex::laneEqBand (lane - 1, band, ParamIndex::Lane::Band::ON)) > 0.5f)
            return true;
    return false;
}

bool detectionCutsOff (int set, const ValueReader& read)
{
    using namespace ParamIndex::TdFilter;
    return read (ParamIndex::tdFilter (set, LOW_CUT_ON)) <= 0.5f && read (ParamIndex::tdFilter (set, HIGH_CUT_ON)) <= 0.5f;
}

// Has to cover each switch that inputEqEngaged and outputEqEngaged read. One missing here would
// leave the buttons with a stale look after it changes.
std::vector<int> indicatorIndices()
{
    using namespace ParamIndex::TdFilter;
    std::vector<int> indices { ParamIndex::tdFilter (0, LOW_CUT_ON), ParamIndex::tdFilter (0, HIGH_CUT_ON),
                               ParamIndex::tdFilter (1, LOW_CUT_ON), ParamIndex::tdFilter (1, HIGH_CUT_ON) };
    for (int lane = 1; lane <= 3; ++lane)
    {
        indices.push_back (laneEqSwitch (lane));
        for (int band = 0; band < ParamIndex::Lane::NUM_EQ_BANDS; ++band)
            indices.push_back (ParamIndex::laneEqBand (lane - 1, band, ParamIndex::Lane::Band::ON));
    }
    return indices;
}

int laneFromStoredValue (float stored) noexcept
{
    // So 2.9 gives lane 2 and 3.99 lane 3, while 0.5 and 4.0 give lane 1. Checking before the cast
    // matters, as converting NaN or a huge float to int is undefined.
    if (! std::isfinite (stored) || stored < 1.0f || stored >= 4.0f)
        return 1;
    return (int) stored;
}

// ---- looks --------------------------------------------------------------------------------------------

juce::Colour white (float alpha)
{
    return juce::Colours::white.withAlpha (alpha);
}

juce::Colour laneColour (int lane)
{
    switch (lane)
    {
        case 1: return juce::Colour (0xff66ff44);
        case 2: return juce::Colour (0xff2d8a4e);
        default: return juce::Colour (0xffd8d8d8);
    }
}

juce::Colour laneChipFill (int lane, bool selected, bool hovered)
{
    return selected ? laneColour (lane) : white (hovered ? 0.15f : 0.05f);
}

juce::Colour laneChipOutline (int lane, bool selected, bool hovered)
{
    // The selected outline is brightened because the chip's fill already uses the plain lane
    // colour.
    return selected ? laneColour (lane).brighter (0.3f) : white (hovered ? 0.85f : 0.65f);
}

juce::Colour laneChipText (bool selected)
{
    return selected ? juce::Colours::white : white (0.7f);
}

juce::Colour eqModeFill (bool hovered)
{
    return white (hovered ? 0.15f : 0.05f);
}

juce::Colour eqModeText (bool engaged)
{
    return white (engaged ? 1.0f : 0.35f);
}

float nextSoloPulsePhase (float phase) noexcept
{
    // Subtracting 0.94 is the same step of 0.06 less one full turn, so 0.96 goes to 0.02 without a
    // jump. A cycle takes about 17 ticks, some 550 ms.
    return phase > 0.94f ? phase - 0.94f : phase + 0.06f;
}

float soloBackgroundAlpha (bool soloOn, bool hovered, float phase) noexcept
{
    // Swings between 0.15 and 0.5: 0.325 at phase 0, the peak at 0.25, the low at 0.75.
    if (soloOn)
        return 0.325f + 0.175f * std::sin (juce::MathConstants<float>::twoPi * phase);
    return hovered ? 0.15f : 0.05f;
}

float soloIconOpacity (bool soloOn, bool hovered) noexcept
{
    return soloOn ? 1.0f : (hovered ? 0.8f : 0.35f);
}

ResetPulseStep nextResetPulse (float phase) noexcept
{
    // The final step also returns phase zero, ready for the next press.
    if (phase > 0.85f)
        return { 0.0f, false };
    return { phase + 0.15f, true };
}

float resetBackgroundAlpha (bool pulsing, bool hovered, float phase) noexcept
{
    // Swings between 0.8 and 1.0, around 0.9.
    if (pulsing)
        return 0.9f + 0.1f * std::sin (juce::MathConstants<float>::twoPi * phase);
    return hovered ? 0.95f : 0.85f;
}

juce::Image makeHeadphoneMask (const juce::Image& source)
{
    // A null image comes back for an invalid source, so callers test isValid before drawing.
    if (! source.isValid())
        return {};
    juce::Image mask (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (mask, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < source.getHeight(); ++y)
        for (int x = 0; x < source.getWidth(); ++x)
        {
            const auto c = in.getPixelColour (x, y);
            // Alpha is 255 minus the mean of the three channels: (30, 60, 90) averages 60 and
            // gives 195. The limit catches rounding just past either end before the cast to a
            // byte, which would wrap.
            const auto sum = (float) c.getRed() + (float) c.getGreen() + (float) c.getBlue();
            const auto alpha = (int) (255.0f - sum * 0.33333334f);
            out.setPixelColour (x, y, juce::Colours::white.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha)));
        }
    return mask;
}
} // namespace VisualizerPanelRules
