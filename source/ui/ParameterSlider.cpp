/*
 * Turns mouse movement into parameter changes and draws the knob that shows them. A negative
 * dragValue means that no drag is running: a press loads it from the state, moves update it and
 * send the result to the state manager, and release sets it back to -1. displayedValue picks
 * between it and the stored value, so paint and getDisplayedFrame agree. Drawing tries the cached
 * frames first, then the filmstrip, then a vector dial.
 */
#include "ParameterSlider.h"
#include "KnobFrames.h"


#include "parameters/ParameterIndices.h"

using namespace ParameterDefinitions;

void ParameterSlider::FramePrerenderer::run()
{
    for (int frame = 0; frame < KnobFrames::numFrames; ++frame)
    {
        // Checked once per frame, so a stop request waits for at most two getFrame calls.
        if (threadShouldExit())
            return;
        // The second argument selects the green artwork and the third the large size, so large
        // frames are not covered by this pass.
        KnobFrames::getFrame (frame, false, false);
        KnobFrames::getFrame (frame, true, false);
    }
}

ParameterSlider::ParameterSlider (StateManager* state, size_t parameterIndex, bool transparent, std::uint8_t layoutVariant)
    : BoundParameterControl (state), variant (layoutVariant)
{
    setParameterIndex (parameterIndex);
    // An opaque component must cover its whole area, which is why paint fills the background in
    // that case.
    setOpaque (! transparent);
    setColour (1, juce::Colour (0xff000000));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    KnobFrames::ensureKnobStrips (green);
    green = false;
}

void ParameterSlider::parameterIndexChanged()
{
    green = false;
}

float ParameterSlider::getNormalisedValue() const
{
    return stateManager != nullptr ? ParameterBinding::getNormalisedValue (*stateManager, paramIndex) : 0.0f;
}

float ParameterSlider::displayedValue() const
{
    // Zero is a valid drag value, the knob at its lowest, so the sentinel has to be negative.
    return dragValue >= 0.0f ? dragValue : getNormalisedValue();
}

int ParameterSlider::getDisplayedFrame() const
{
    return KnobFrames::frameForValue (displayedValue());
}

void ParameterSlider::mouseEnter (const juce::MouseEvent& event)
{
    ParameterBinding::showDescription (*this, paramIndex, event.getEventRelativeTo (this).getPosition());
}

void ParameterSlider::mouseExit (const juce::MouseEvent&)
{
    ParameterBinding::hideTooltip (*this);
}

void ParameterSlider::mouseDown (const juce::MouseEvent& event)
{
    // The knob opens its gesture whenever there is a state (not only while bound).
    if (! ParameterBinding::beginPress (*this, onInteraction, stateManager, paramIndex))
        return;
    gestureOpen = true;

    // A reset press leaves dragValue negative, so mouseDrag ignores further movement until the
    // next press.
    if (ParameterBinding::isResetPress (event))
    {
        stateManager->reset_parameter ((int) paramIndex);
        dragValue = -1.0f;
    }
    else
    {
        dragValue = getNormalisedValue();
    }

    showValueTooltip();
    lastMousePosition = event.getPosition();
}

void ParameterSlider::mouseDrag (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    const auto dx = position.x - lastMousePosition.x;
    const auto dy = position.y - lastMousePosition.y;
    // Deltas run from one move to the next, not from the press, so pressing Shift midway changes
    // the speed without a jump.
    lastMousePosition = position;

    if (dragValue < 0.0f || stateManager == nullptr)
        return;

    const float fineDivisor = event.mods.isShiftDown() ? 20.0f : 1.0f;
    // Screen y grows downwards, hence the minus: 10 px right and 15 px up give 25 / 100 = 0.25,
    // taking 0.5 to 0.75; with Shift the step is 25 / 2000 = 0.0125.
    auto value = (float) (dx - dy) / (fineDivisor * dragSensitivity) + dragValue;
    value = juce::jlimit (0.0f, 1.0f, value);
    dragValue = value;

    // Threshold 1 never drops below threshold 2; the drag value keeps following the pointer so
    // that moving back answers at once.
    auto sent = value;
    // With threshold B stored at 0.4, dragging A to 0.3 sends 0.4 while dragValue stays at 0.3.
    if (paramIndex == (size_t) ParamIndex::TD_THRESHOLD_A)
        sent = juce::jmax (value, ParameterBinding::getNormalisedValue (*stateManager, (size_t) ParamIndex::TD_THRESHOLD_B));
    else if (paramIndex == (size_t) ParamIndex::TD_THRESHOLD_B)
        sent = juce::jmin (value, ParameterBinding::getNormalisedValue (*stateManager, (size_t) ParamIndex::TD_THRESHOLD_A));

    stateManager->set_parameter_normalised ((int) paramIndex, sent);
    showValueTooltip();
    repaint();
}

void ParameterSlider::mouseUp (const juce::MouseEvent& event)
{
    // Cleared before the repaint, so the knob falls back to the stored value: a threshold held at
    // 0.4 jumps there from a drag value of 0.3.
    dragValue = -1.0f;
    endGesture();
    repaint();
    ParameterBinding::hideTooltip (*this);
    if (contains (event.getPosition()))
        ParameterBinding::showDescription (*this, paramIndex, event.getPosition());
}

void ParameterSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (stateManager == nullptr)
        return;
    // JUCE reports a double-click after the second mouseUp, which has already ended the press, so
    // the reset needs a gesture of its own.
    resetInGesture ([this, &event]
                    {
                        dragValue = -1.0f;
                        lastMousePosition = event.getPosition();
                        showValueTooltip();
                    });
}

// The whole rectangle reacts, including the corners outside the round artwork.
bool ParameterSlider::hitTest (int x, int y)
{
    return x >= 0 && x < getWidth() && y >= 0 && y < getHeight();
}

void ParameterSlider::showValueTooltip()
{
    if (stateManager == nullptr || ParameterBinding::findTooltip (*this) == nullptr)
        return;
    const auto text = dragValue >= 0.0f ? stateManager->get_parameter_text ((int) paramIndex, dragValue)
                                        : stateManager->get_parameter_text ((int) paramIndex);
    ParameterBinding::showTooltip (*this, text, { getWidth() + 5, getHeight() / 2 - 10 }, 0);
}

void ParameterSlider::paint (juce::Graphics& g)
{
    KnobFrames::ensureKnobStrips (green);
    if (isOpaque())
        g.fillAll (findColour (0, true));
    drawKnob (g, displayedValue());
}

void ParameterSlider::drawKnob (juce::Graphics& g, float value, float fx, float fy, float fw, float fh)
{
    const auto area = juce::Rectangle<int> ((int) ((float) getWidth() * fx), (int) ((float) getHeight() * fy),
                                            (int) ((float) getWidth() * fw), (int) ((float) getHeight() * fh));
    const auto frame = KnobFrames::frameForValue (value);

    if (KnobFrames::isCacheReady())
    {
        const auto image = KnobFrames::getFrame (frame, green, large);
        if (image.isValid())
        {
            g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
            g.drawImage (image, area.toFloat());
            return;
        }
    }

    // Reached while the cache is not ready or gives no valid frame: the cell is cut from the strip
    // and scaled on each paint.
    const auto strip = KnobFrames::getStrip (green);
    const auto cell = strip.getWidth() / KnobFrames::framesPerRow;
    if (strip.isValid() && cell > 0)
    {
        const auto source = KnobFrames::cellBounds (frame, cell);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(), source.getX(),
                     source.getY(), source.getWidth(), source.getHeight());
        return;
    }

    // No artwork: a plain dial so the knob stays readable and usable.
    const auto w = (float) area.getWidth();
    const auto h = (float) area.getHeight();
    const auto radius = juce::jmin (w, h) * 0.5f;
    const auto centre = area.toFloat().getCentre();
    const auto thickness = juce::jmax (0.0f, 0.1f * radius - 0.2f);
    const auto innerRadius = radius - 2.0f;

    juce::Path outline;
    outline.addEllipse (centre.x - innerRadius, centre.y - innerRadius, innerRadius * 2.0f, innerRadius * 2.0f);
    juce::Path pointer;
    pointer.startNewSubPath (0.0f, 0.0f);
    pointer.lineTo (0.0f, -innerRadius);
    // The pointer is built straight up and turned within a 270 degree sweep: 0 gives -135 degrees,
    // 0.5 gives 0 and 1 gives +135.
    pointer.applyTransform (juce::AffineTransform::rotation (value * 4.712389f - 2.3561945f).translated (centre));

    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (findColour (1, false));
    g.strokePath (outline, stroke);
    g.strokePath (pointer, stroke);
}
