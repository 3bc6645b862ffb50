/*
 * Stores the bindings and layout the editor hands over, without creating child widgets or drawing.
 */
#include "EditorPlaceholders.h"

#include "parameters/ParameterIndices.h"

PlaceholderParameterWidget::PlaceholderParameterWidget (StateManager* state, size_t index)
    : stateManager (state), paramIndex (index)
{
    // The index is checked because it subscripts the description and name tables; one out of range
    // is still kept in paramIndex, but leaves tooltip and name unset.
    if (index < (size_t) ParameterDefinitions::NUM_PARAMS)
    {
        setTooltip (ParameterDefinitions::PARAM_DESCRIPTIONS[index]);
        setName (ParameterDefinitions::PARAM_SHORT_NAMES[index]);
    }
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

FXSlotPanel::FXSlotPanel (StateManager* state, juce::String slotName, size_t effectIndex, size_t syncIndex)
    : stateManager (state), name (std::move (slotName)), effectParam (effectIndex), syncParam (syncIndex)
{
}

void FXSlotPanel::addToParent (juce::Component&) {}

void FXSlotPanel::layout (juce::Rectangle<int> bounds, int, int)
{
    // Only the bounds are remembered, for getLayoutBounds; the selector offset and knob size are
    // ignored.
    layoutBounds = bounds;
}

std::unique_ptr<FXSlotPanel> makeFXSlotPanel (StateManager* state, const juce::String& slotName, size_t effectIndex,
                                              size_t syncIndex)
{
    return std::make_unique<FXSlotPanel> (state, slotName, effectIndex, syncIndex);
}

HelpButtonComponent::HelpButtonComponent()
{
    // Hidden from the start, so adding the panel to a parent does not show it.
    helpPanel.setVisible (false);
}
