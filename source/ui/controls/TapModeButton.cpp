#include "TapModeButton.h"

#include "parameters/ParameterIndices.h"
#include "ui/ChipLook.h"
#include "ui/Typefaces.h"

TapModeButton::TapModeButton (StateManager* state)
    : stateManager (state)
{
    // An editor opened while performance mode is already on must say so at once, not only after
    // the mode next changes.
    shownOn = storedModeIsOn();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

bool TapModeButton::storedModeIsOn() const
{
    return stateManager != nullptr && stateManager->get_raw_value (ParamIndex::GLOBAL_PERFORMANCE_MODE) > 0.5f;
}

void TapModeButton::refresh()
{
    if (stateManager == nullptr)
        return;
    const bool on = storedModeIsOn();
    if (on != shownOn)
    {
        shownOn = on;
        repaint();
    }
}

void TapModeButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void TapModeButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void TapModeButton::mouseDown (const juce::MouseEvent&)
{
    if (stateManager != nullptr)
    {
        const float newValue = storedModeIsOn() ? 0.0f : 1.0f;
        // Not a host parameter: the gesture only opens the undo step for this click.
        stateManager->begin_parameter_gesture (ParamIndex::GLOBAL_PERFORMANCE_MODE);
        stateManager->set_parameter_value (ParamIndex::GLOBAL_PERFORMANCE_MODE, newValue);
        stateManager->end_parameter_gesture (ParamIndex::GLOBAL_PERFORMANCE_MODE);
        shownOn = newValue > 0.5f;
    }
    repaint();
}

void TapModeButton::paint (juce::Graphics& g)
{
    const auto r = ChipLook::draw (g, getLocalBounds(), shownOn, hovered);
    g.setColour (juce::Colours::white.withAlpha (ChipLook::contentAlpha (shownOn, hovered)));
    g.setFont (EditorFonts::menlo (0.5f * r.getHeight()));
    g.drawText (getText(), r, juce::Justification::centred, false);
}
