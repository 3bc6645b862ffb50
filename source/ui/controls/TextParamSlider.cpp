/*
 * Draws one parameter as text and handles clicks, drags and resets on it. A press records the
 * normalised starting value; each drag step adds to that running value, which is limited and
 * written, and the release decides whether the press was a click. While pressed, the text comes
 * from pressValue, otherwise from the stored value. formatValue and clickValue are static and work
 * from their arguments and the parameter tables, both testing for choices first and for an on/off
 * range second.
 */
#include "TextParamSlider.h"

#include "parameters/ParameterIndices.h"
#include "parameters/ParameterText.h"
#include "ui/Typefaces.h"

#include <cmath>

using namespace ParameterDefinitions;

namespace
{
// Only the two ends are compared; the interval plays no part.
bool isOnOffRange (const juce::NormalisableRange<float>& range) noexcept
{
    return range.start == 0.0f && range.end == 1.0f;
}

// Nearest whole number, halves away from zero.
long long nearestWhole (float value) noexcept
{
    return std::llround ((double) value);
}

// Fixed decimals without a minus sign in front of a value that shows as zero ("-0.0 dB").
juce::String fixedDecimals (float value, int decimals)
{
    if (decimals <= 0)
    {
        const auto whole = nearestWhole (value);
        return juce::String (whole == 0 ? 0 : whole);
    }
    // With one decimal the limit is 0.05: -0.04 becomes 0 and shows as "0.0", while -0.06 is kept
    // and shows as "-0.1".
    const auto halfLastDigit = 0.5 * std::pow (10.0, -decimals);
    if (std::abs ((double) value) < halfLastDigit)
        value = 0.0f;
    return juce::String (value, decimals);
}
} // namespace

TextParamSlider::TextParamSlider (StateManager* state, size_t parameterIndex)
    : BoundParameterControl (state)
{
    setParameterIndex (parameterIndex);
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

float TextParamSlider::getValue() const
{
    return isBound() ? stateManager->get_raw_value ((int) paramIndex) : 0.0f;
}

juce::String TextParamSlider::formatValue (size_t index, float value)
{
    if (! isParameterIndex (index))
        return {};

    const auto& range = PARAM_RANGES[index];
    const auto& choices = PARAM_CHOICES[index];
    const auto withUnit = [index] (const juce::String& text) { return parameter_text_with_unit ((int) index, text); };
    // Replaced before any rounding, since NaN has no nearest whole number. The text then shows the
    // start of the range.
    if (! std::isfinite (value))
        value = range.start;

    if (! choices.isEmpty())
    {
        // The plain value of a choice parameter is itself the index, so 2.0 selects the third
        // entry. An index outside the list falls through to the formats below.
        const auto k = nearestWhole (value);
        if (k >= 0 && k < (long long) choices.size())
        {
            const auto& choice = choices[(int) k];
            // This choice is returned as it stands; the others go through the unit helper.
            if (choice == "Brickwall")
                return choice;
            return withUnit (choice);
        }
    }

    if (isOnOffRange (range))
        return value >= 0.5f ? "On" : "Off";

    int decimals;
    // An interval between 0 and 1 sets the precision: 0.1 gives one decimal, 0.01 gives two.
    // Otherwise the width of the range decides: 0..100 shows none, 0..5 one and 0..0.5 two.
    if (range.interval > 0.0f && range.interval < 1.0f)
        decimals = range.interval > 0.01f ? 1 : 2;
    else
    {
        const auto span = range.end - range.start;
        decimals = span >= 10.0f ? 0 : (span >= 1.0f ? 1 : 2);
    }
    return withUnit (fixedDecimals (value, decimals));
}

std::optional<float> TextParamSlider::clickValue (size_t index, float stored)
{
    if (! isParameterIndex (index) || ! std::isfinite (stored))
        return std::nullopt;

    const auto& choices = PARAM_CHOICES[index];
    if (! choices.isEmpty())
    {
        const auto count = (long long) choices.size();
        // Steps on and wraps: with 4 choices, 3 becomes 0. Adding count before the second
        // remainder keeps negative input in range: -3 gives -2, then 2.
        const auto next = ((nearestWhole (stored) + 1) % count + count) % count;
        return (float) next;
    }
    if (isOnOffRange (PARAM_RANGES[index]))
        return stored >= 0.5f ? 0.0f : 1.0f;
    return std::nullopt;
}

juce::String TextParamSlider::getDisplayText() const
{
    if (! isParameterIndex (paramIndex))
        return {};
    const auto shown = showingPressValue ? pressValue : getValue();
    const auto valueText = getValueText (shown);
    return showName ? PARAM_SHORT_NAMES[paramIndex] + ": " + valueText : valueText;
}

juce::Font TextParamSlider::getFont (int baseHeight) const
{
    return EditorFonts::makeFont (getMenloTypeface(), (float) baseHeight * textScale);
}

int TextParamSlider::getTextWidth() const
{
    // Measured from the text shown now, so the result changes with the value. Rounding up keeps a
    // fractional last pixel inside the layout.
    return (int) std::ceil (getFont (20).getStringWidthFloat (getDisplayText()));
}

void TextParamSlider::setCentred (bool shouldBeCentred)
{
    centred = shouldBeCentred;
    repaint();
}

void TextParamSlider::setShowName (bool shouldShowName)
{
    showName = shouldShowName;
    repaint();
}

void TextParamSlider::setTextScale (float newScale)
{
    textScale = newScale;
    repaint();
}

// ---- mouse --------------------------------------------------------------------------------------------

void TextParamSlider::mouseEnter (const juce::MouseEvent& event)
{
    hovered = true;
    repaint();
    ParameterBinding::showDescription (*this, paramIndex, event.getPosition());
}

void TextParamSlider::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
    ParameterBinding::hideTooltip (*this);
}

void TextParamSlider::mouseDown (const juce::MouseEvent& event)
{
    if (! beginBoundPress())
        return;

    // Remembered until the release, where mouseUp must not treat a reset as a click.
    pressWasReset = ParameterBinding::isResetPress (event);
    if (pressWasReset)
    {
        stateManager->reset_parameter ((int) paramIndex);
        // A right press is a reset, not the start of a drag (as on the knob).
        dragValue = -1.0f;
    }
    else
    {
        dragValue = ParameterBinding::getNormalisedValue (*stateManager, paramIndex);
    }

    lastMousePosition = event.getPosition();
    dragged = false;
    showingPressValue = true;
    // Read after the reset above, so that a right press shows the value it has just restored.
    pressValue = getValue();
    repaint();
}

void TextParamSlider::mouseDrag (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    const auto dx = position.x - lastMousePosition.x;
    const auto dy = position.y - lastMousePosition.y;
    // Updated before the early return, so that movement is measured from the latest event even
    // when a drag is ignored.
    lastMousePosition = position;

    if (! isBound() || dragValue < 0.0f)
        return;

    const float fineDivisor = event.mods.isShiftDown() ? 20.0f : 1.0f;
    // Moving 10 px right adds 10 / 100 = 0.1 of the range, or 0.005 with Shift. Screen y grows
    // downwards, so subtracting dy makes upward movement raise the value. Equal movement right and
    // down cancels out and does not count as a drag.
    const auto step = (float) (dx - dy) / (fineDivisor * dragSensitivity);
    if (std::abs (step) > clickTolerance)
        dragged = true;

    // Clamping the running value makes a reversal take effect at once after the pointer has
    // overshot an end.
    dragValue = juce::jlimit (0.0f, 1.0f, dragValue + step);

    // Threshold 1 never drops below threshold 2; the accumulated value keeps following the pointer.
    auto sent = dragValue;
    // With threshold B stored at 0.4, dragging A down to 0.3 sends 0.4 while dragValue stays at
    // 0.3.
    if (paramIndex == (size_t) ParamIndex::TD_THRESHOLD_A)
        sent = juce::jmax (sent, ParameterBinding::getNormalisedValue (*stateManager, (size_t) ParamIndex::TD_THRESHOLD_B));
    else if (paramIndex == (size_t) ParamIndex::TD_THRESHOLD_B)
        sent = juce::jmin (sent, ParameterBinding::getNormalisedValue (*stateManager, (size_t) ParamIndex::TD_THRESHOLD_A));

    const auto& range = PARAM_RANGES[paramIndex];
    const auto snapped = range.convertFrom0to1 (sent);
    // A step whose result equals the stored value, such as one pushing against the end of the
    // range, writes nothing.
    if (snapped != getValue())
        stateManager->set_parameter_normalised ((int) paramIndex, range.convertTo0to1 (snapped));
    pressValue = snapped;
    repaint();
}

void TextParamSlider::mouseUp (const juce::MouseEvent& event)
{
    // The second release of a double-click belongs to the reset that follows it, not to a click.
    const bool isClick = ! dragged && ! pressWasReset && ! event.mods.isRightButtonDown()
                         && event.getNumberOfClicks() < 2;
    if (isClick && isBound())
    {
        // A parameter with neither choices nor an on/off range yields no value, so a click leaves
        // it alone. The write comes before endGesture so that it falls within the gesture of the
        // press.
        if (const auto next = clickValue (paramIndex, getValue()))
        {
            stateManager->set_parameter_value ((int) paramIndex, *next);
            repaint();
        }
    }

    showingPressValue = false;
    dragValue = -1.0f;
    endGesture();
    repaint();
    if (contains (event.getPosition()))
        ParameterBinding::showDescription (*this, paramIndex, event.getPosition());
}

void TextParamSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (! isBound())
        return;
    // JUCE delivers the double-click after the second mouseUp, which has already called
    // endGesture. The callback captures event by reference, so it has to run before this method
    // returns.
    resetInGesture ([this, &event]
                    {
                        pressWasReset = true;
                        dragValue = -1.0f;
                        showingPressValue = false;
                        repaint();
                        lastMousePosition = event.getPosition();
                    });
}

// ---- drawing ------------------------------------------------------------------------------------------

void TextParamSlider::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    if (w <= 0 || h <= 0)
        return;

    const auto font = getFont (h);
    const auto text = getDisplayText();
    g.setColour (juce::Colour (0xffffffff));
    g.setFont (font);
    g.drawText (text, getLocalBounds(), centred ? juce::Justification::centred : juce::Justification::centredLeft, true);

    if (hovered)
    {
        const auto textWidth = font.getStringWidthFloat (text);
        // The underline follows the measured text, not the component: 80 px of centred text in a
        // 200 px slider is underlined from 60 to 140.
        const auto x0 = centred ? (float) w / 2.0f - textWidth / 2.0f : 0.0f;
        // Tied to the font size, so the line stays just below the glyphs: at height 20 and scale
        // 0.7 it lies at 10 + 6.3 = 16.3.
        const auto y = (float) h / 2.0f + 0.45f * textScale * (float) h;
        g.setColour (juce::Colour (0xa6ffffff));
        g.drawLine (x0, y, x0 + textWidth, y, 1.0f);
    }
}
