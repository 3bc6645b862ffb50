/*
 * Maps clicks, vertical drags and wheel steps onto nine evenly spaced values of one parameter, and
 * paints the strip frame that matches the stored value. The index arithmetic sits in free
 * functions that know nothing of the component, which feeds them pointer positions and its current
 * height. The current effect is not cached: handlers and paint read it back from the state
 * manager. Press, drag and release share the drag start fields, so mouseDown has to set them
 * before the other two run.
 */
#include "FXSelector.h"

#include "ui/SharedWidgetImages.h"

#include <cmath>

using namespace ParameterDefinitions;

namespace FxSelection
{
int bandHeight (int selectorHeight) noexcept
{
    // The floor of 1 keeps the divisions by this value defined when the selector is less than nine
    // pixels high.
    return juce::jmax (1, selectorHeight / numEffects);
}

int effectAtY (int y, int selectorHeight) noexcept
{
    // Rounding the band height down leaves spare pixels at the bottom: at height 200 a band is 22,
    // so y 198 gives 9 and is clamped to 8. A pointer above the selector clamps to 0.
    return juce::jlimit (0, numEffects - 1, y / bandHeight (selectorHeight));
}

// The inner remainder can be negative, so adding numEffects before the second one brings it into
// 0..8. At height 180 a band is 20: start 1 with a drag of -70 gives 1 - 3 = -2, then 7.
int effectAfterDrag (int startIndex, int deltaY, int selectorHeight) noexcept
{
    // Division truncates toward zero: a drag must cover a whole band before anything moves.
    return ((startIndex + deltaY / bandHeight (selectorHeight)) % numEffects + numEffects) % numEffects;
}

int stepWrapped (int index, int delta) noexcept
{
    // An overshoot of any size lands on the opposite end and is not carried over: 7 + 3 gives 0,
    // not 1.
    auto next = index + delta;
    if (next < 0)
        next = numEffects - 1;
    else if (next > numEffects - 1)
        next = 0;
    return next;
}

int wheelStep (float deltaY) noexcept
{
    if (deltaY == 0.0f)
        return 0;
    // Only the sign counts, so a fast wheel movement still moves one effect per event.
    return deltaY > 0.0f ? -1 : 1;
}

int indexForNormalised (float normalised) noexcept
{
    // Rounding NaN or infinity to an integer gives no usable index, so these fall back to the
    // first effect.
    if (! std::isfinite (normalised))
        return 0;
    // Nine steps have eight gaps between them, hence the factor 8: 0.3 becomes 2.4 and rounds to
    // effect 2.
    return juce::jlimit (0, numEffects - 1, juce::roundToInt (normalised * 8.0f));
}
} // namespace FxSelection

FXSelector::FXSelector (StateManager* state, size_t parameterIndex) : paramIndex (parameterIndex), stateManager (state)
{
    ParameterBinding::attach (*this, *this, stateManager, paramIndex);
}

FXSelector::~FXSelector()
{
    ParameterBinding::detach (*this, stateManager, paramIndex);
}

int FXSelector::getEffectIndex() const
{
    if (stateManager == nullptr)
        return 0;
    return FxSelection::indexForNormalised (ParameterBinding::getNormalisedValue (*stateManager, paramIndex));
}

void FXSelector::writeEffect (int index)
{
    // The index check guards the PARAM_RANGES lookup below.
    if (stateManager == nullptr || paramIndex >= (size_t) NUM_PARAMS)
        return;
    // The factor 0.125 is the inverse of the 8 in indexForNormalised: effect 5 is 0.625
    // normalised, and 0.625 * 8 reads back as 5.
    stateManager->set_parameter_value ((int) paramIndex, PARAM_RANGES[paramIndex].convertFrom0to1 ((float) index * 0.125f));
}

void FXSelector::stepEffect (int delta)
{
    writeEffect (FxSelection::stepWrapped (getEffectIndex(), delta));
}

void FXSelector::mouseEnter (const juce::MouseEvent& event)
{
    ParameterBinding::showDescription (*this, paramIndex, event.getEventRelativeTo (this).getPosition());
}

void FXSelector::mouseExit (const juce::MouseEvent&)
{
    ParameterBinding::hideTooltip (*this);
}

void FXSelector::mouseDown (const juce::MouseEvent& event)
{
    ParameterBinding::beginPress (*this, onInteraction, stateManager, paramIndex);

    if (ParameterBinding::isResetPress (event))
    {
        if (stateManager != nullptr)
            stateManager->reset_parameter ((int) paramIndex);
        // The -1 makes mouseDrag and the pick in mouseUp skip this press; otherwise releasing the
        // button would overwrite the value just reset.
        dragStartIndex = -1;
    }
    else
    {
        dragStartY = event.getPosition().y;
        // Drags are measured from this index and not from the last effect written, so moving the
        // pointer back to where it started restores the original effect.
        dragStartIndex = getEffectIndex();
        dragged = false;
    }
    repaint();
}

void FXSelector::mouseDrag (const juce::MouseEvent& event)
{
    if (dragStartIndex == -1)
        return;
    const auto deltaY = event.getPosition().y - dragStartY;
    // Once set, this stays set until the next ordinary press, so returning to the start point does
    // not turn a drag back into a click.
    if (std::abs (deltaY) > FxSelection::dragThresholdPx)
        dragged = true;
    const auto k = FxSelection::effectAfterDrag (dragStartIndex, deltaY, getHeight());
    // Movement within one band yields the same effect, and comparing first avoids a parameter
    // write for each mouse event.
    if (k != getEffectIndex())
    {
        writeEffect (k);
        repaint();
    }
}

void FXSelector::mouseUp (const juce::MouseEvent& event)
{
    // A right-button press never picks, whichever button is released last.
    if (! dragged && dragStartIndex != -1 && ! event.mods.isRightButtonDown())
    {
        const auto k = FxSelection::effectAtY (event.getPosition().y, getHeight());
        if (k != getEffectIndex())
        {
            writeEffect (k);
            repaint();
        }
    }
    // Runs after clicks, drags and resets alike, and after the pick above so that its write still
    // falls inside the gesture.
    if (stateManager != nullptr)
        stateManager->end_parameter_gesture ((int) paramIndex);
    if (contains (event.getPosition()))
        ParameterBinding::showDescription (*this, paramIndex, event.getPosition());
}

void FXSelector::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto step = FxSelection::wheelStep (wheel.deltaY);
    if (step == 0)
        return;
    if (onInteraction)
        onInteraction();
    if (stateManager == nullptr)
        return;
    // A wheel step has no press or release to bracket it, so it opens and closes a gesture of its
    // own.
    stateManager->begin_parameter_gesture ((int) paramIndex);
    stepEffect (step);
    stateManager->end_parameter_gesture ((int) paramIndex);
}

void FXSelector::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto image = SharedWidgetImages::getHalfSize (SharedWidgetImages::Id::fxSelectStrip);
    if (! image.isValid())
    {
        // Without the strip image a plain grey shape with fully rounded ends marks the place.
        g.setColour (juce::Colour (0xff555555));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 0.5f * (float) getHeight());
        return;
    }

    const auto k = getEffectIndex();
    // The frames lie side by side in effect order: in a strip 900 pixels wide each is 100, and
    // effect 4 starts at x 400.
    const auto frameWidth = image.getWidth() / FxSelection::numEffects;
    const auto destination = frameArea.getWidth() >= 1 && frameArea.getHeight() >= 1 ? frameArea : getLocalBounds();
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 k * frameWidth, 0, frameWidth, image.getHeight());
}
