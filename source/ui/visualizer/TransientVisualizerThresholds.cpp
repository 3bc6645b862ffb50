// The transient display's threshold handles and the mouse: hover tooltips over the lines and the
// scale strip, grabbing a line and dragging it as one parameter gesture, the two thresholds coupled
// so that threshold 2 never rises above threshold 1.

#include "TransientVisualizer.h"

#include "parameters/ParameterIndices.h"
#include "ui/ParameterBinding.h"

#include <cmath>

// Packs two line heights into one point: x is the y of threshold 1 and y is the y of threshold 2,
// in the order pickThreshold expects them. mouseDown asks for the clamped pair, built from the
// cached dB values, and mouseMove for the unclamped pair.
juce::Point<float> TransientVisualizer::thresholdLinePositions (bool clampedToRange) const
{
    const auto h = (float) getHeight();
    const auto lo = displayMinDb.load();
    const auto hi = displayMaxDb.load();
    if (clampedToRange)
        return { VisualizerRules::thresholdLineY (thresholdADb.load(), h, lo, hi),
                 VisualizerRules::thresholdLineY (thresholdBDb.load(), h, lo, hi) };
    // The hover test uses the parameters themselves, unclamped: a line parked off-screen shows no text.
    const auto a = stateManager != nullptr ? stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_A) : thresholdADb.load();
    const auto b = stateManager != nullptr ? stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_B) : thresholdBDb.load();
    // Floor plus 0.5 puts the line at the centre of a pixel row, so a height of 41.7 becomes 41.5.
    return { std::floor (VisualizerRules::yForDb (a, h, lo, hi)) + 0.5f, std::floor (VisualizerRules::yForDb (b, h, lo, hi)) + 0.5f };
}

void TransientVisualizer::mouseMove (const juce::MouseEvent& e)
{
    const auto h = getHeight();
    const auto pos = e.getPosition();
    // The position is in whole pixels, so the last column of the strip is scaleStripWidth - 1 and
    // the last row is h - 1.
    const bool inStrip = pos.x >= 0 && pos.x <= VisualizerRules::scaleStripWidth - 1 && pos.y >= 0 && pos.y < h;
    // Repaints on a change of state only, and just the strip, because this runs for every small
    // pointer movement.
    if (inStrip != scaleHover)
    {
        scaleHover = inStrip;
        repaint (0, 0, VisualizerRules::scaleStripWidth, h);
    }

    // The strip is tested before the lines and returns early, so a threshold line crossing it does
    // not replace the range tooltip.
    if (inStrip)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        ParameterBinding::showTooltip (*this, "Click to change amplitude range", pos, ParameterBinding::descriptionDelayMs);
        return;
    }

    const auto lines = thresholdLinePositions (false);
    const auto target = VisualizerRules::pickThreshold (e.position.y, lines.x, lines.y);
    // Cursor and tooltip must be put back here, or those of the line just left would stay.
    if (target == VisualizerRules::ThresholdTarget::none)
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        ParameterBinding::hideTooltip (*this);
        return;
    }
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    const bool one = target == VisualizerRules::ThresholdTarget::one;
    // The text takes its number from the same source as the unclamped line positions. With one
    // decimal, -12.34 reads as "-12.3 dB".
    const auto value = stateManager != nullptr ? stateManager->get_raw_value (one ? ParamIndex::TD_THRESHOLD_A : ParamIndex::TD_THRESHOLD_B)
                                               : (one ? thresholdADb.load() : thresholdBDb.load());
    ParameterBinding::showTooltip (*this, juce::String (one ? "Threshold 1: " : "Threshold 2: ") + juce::String (value, 1) + " dB", pos,
                                   ParameterBinding::descriptionDelayMs);
}

// The pointer can leave straight from the strip with no further mouseMove, so the hover state is
// cleared here too.
void TransientVisualizer::mouseExit (const juce::MouseEvent&)
{
    if (scaleHover)
    {
        scaleHover = false;
        repaint (0, 0, VisualizerRules::scaleStripWidth, getHeight());
    }
    setMouseCursor (juce::MouseCursor::NormalCursor);
    ParameterBinding::hideTooltip (*this);
}

void TransientVisualizer::mouseDown (const juce::MouseEvent& e)
{
    // A press claimed by the popups must not also start a drag.
    if (pressIsForPopups (e))
        return;

    const auto lines = thresholdLinePositions (true);
    const auto target = VisualizerRules::pickThreshold (e.position.y, lines.x, lines.y);
    if (target == VisualizerRules::ThresholdTarget::none)
        return;

    // Both flags stay fixed until mouseUp, which uses draggingB to end the gesture on the same
    // parameter that was begun here.
    dragging = true;
    draggingB = target == VisualizerRules::ThresholdTarget::two;
    if (stateManager != nullptr)
        stateManager->begin_parameter_gesture (draggingB ? ParamIndex::TD_THRESHOLD_B : ParamIndex::TD_THRESHOLD_A);
    lastDragY = e.position.y;
    ParameterBinding::hideTooltip (*this);
    // The callback receives true for threshold 1 and false for threshold 2.
    if (onThresholdGrabbed)
        onThresholdGrabbed (! draggingB);
    // Applies the pressed position at once, inside the gesture just begun, so a click without
    // movement already sets the value.
    mouseDrag (e);
}

void TransientVisualizer::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || stateManager == nullptr)
        return;

    const auto h = (float) getHeight();
    // A drag continues outside the component, so the height is held to its edges: at y = -15 the
    // value is that of the top edge.
    const auto yc = juce::jlimit (0.0f, h, e.position.y);
    lastDragY = yc;
    const auto v = VisualizerRules::dragValue (yc, h, displayMinDb.load(), displayMaxDb.load());
    if (draggingB)
    {
        // The partner is read again on every event, as it may change during the drag. It serves as
        // the limit and is not written; only the grabbed threshold is.
        const auto a = ParameterBinding::getNormalisedValue (*stateManager, ParamIndex::TD_THRESHOLD_A);
        stateManager->set_parameter_normalised (ParamIndex::TD_THRESHOLD_B,
                                                VisualizerRules::coupledThresholdValue (VisualizerRules::ThresholdTarget::two, v, a));
        // Reads the plain value back after the write, so the cached line matches what the
        // parameter holds, including the coupling.
        thresholdBDb = stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_B);
    }
    else
    {
        const auto b = ParameterBinding::getNormalisedValue (*stateManager, ParamIndex::TD_THRESHOLD_B);
        stateManager->set_parameter_normalised (ParamIndex::TD_THRESHOLD_A,
                                                VisualizerRules::coupledThresholdValue (VisualizerRules::ThresholdTarget::one, v, b));
        thresholdADb = stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_A);
    }
    repaintThresholdAreas();
}

void TransientVisualizer::mouseUp (const juce::MouseEvent& e)
{
    // A release also arrives after presses that grabbed nothing. Ending a gesture then would have
    // no matching begin.
    if (! dragging)
        return;
    if (stateManager != nullptr)
        stateManager->end_parameter_gesture (draggingB ? ParamIndex::TD_THRESHOLD_B : ParamIndex::TD_THRESHOLD_A);
    // Cleared after the gesture has ended, because draggingB chooses its parameter.
    dragging = draggingB = false;
    // No mouseMove arrives while the button is held, so cursor and tooltip are worked out again
    // for the place of release.
    mouseMove (e);
}
