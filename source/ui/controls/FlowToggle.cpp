/*
 * Shows a two-state parameter as a lit picture or as nothing, and flips it on a left press. The
 * value is read from the state manager whenever it is needed, so a change made elsewhere shows at
 * the next repaint. A press writes at once, and the release only ends the gesture and brings the
 * description back.
 */
#include "FlowToggle.h"

#include "ui/SharedWidgetImages.h"

FlowToggle::FlowToggle (StateManager* state, size_t parameterIndex) : paramIndex (parameterIndex), stateManager (state)
{
    ParameterBinding::attach (*this, *this, stateManager, paramIndex);
}

FlowToggle::~FlowToggle()
{
    ParameterBinding::detach (*this, stateManager, paramIndex);
}

bool FlowToggle::isOn() const
{
    // Exactly 0.5 counts as off, and so does a missing state manager.
    return stateManager != nullptr && stateManager->get_raw_value ((int) paramIndex) > 0.5f;
}

void FlowToggle::mouseEnter (const juce::MouseEvent& event)
{
    repaint();
    ParameterBinding::showDescription (*this, paramIndex, event.getEventRelativeTo (this).getPosition());
}

void FlowToggle::mouseExit (const juce::MouseEvent&)
{
    repaint();
    ParameterBinding::hideTooltip (*this);
}

void FlowToggle::mouseDown (const juce::MouseEvent& event)
{
    // The result is the only guard for the stateManager uses inside, which have no null check of
    // their own.
    if (ParameterBinding::beginPress (*this, onInteraction, stateManager, paramIndex))
    {
        // The reset is tested first so that one press cannot both reset and toggle.
        if (ParameterBinding::isResetPress (event))
            stateManager->reset_parameter ((int) paramIndex);
        else if (event.mods.isLeftButtonDown())
            stateManager->set_parameter_normalised ((int) paramIndex, isOn() ? 0.0f : 1.0f);
    }
    repaint();
}

void FlowToggle::mouseUp (const juce::MouseEvent& event)
{
    if (stateManager != nullptr)
        stateManager->end_parameter_gesture ((int) paramIndex);
    repaint();
    if (contains (event.getPosition()))
        ParameterBinding::showDescription (*this, paramIndex, event.getPosition());
}

void FlowToggle::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0 || ! isOn())
        return;
    const auto led = SharedWidgetImages::getHalfSize (SharedWidgetImages::Id::ledOn);
    if (! led.isValid())
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Centred placement scales the LED to fit while keeping its proportions, so bounds of another
    // shape leave empty margins.
    g.drawImage (led, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

std::unique_ptr<FlowToggle> makeFlowToggle (StateManager* stateManager, size_t parameterIndex)
{
    return std::make_unique<FlowToggle> (stateManager, parameterIndex);
}
