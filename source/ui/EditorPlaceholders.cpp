#include "EditorPlaceholders.h"

#include "parameters/ParameterIndices.h"

PlaceholderParameterWidget::PlaceholderParameterWidget (StateManager* state, size_t index)
    : stateManager (state), paramIndex (index)
{
    if (index < (size_t) ParameterDefinitions::NUM_PARAMS)
    {
        setTooltip (ParameterDefinitions::PARAM_DESCRIPTIONS[index]);
        setName (ParameterDefinitions::PARAM_SHORT_NAMES[index]);
    }
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void TapModeButton::refresh()
{
    if (stateManager == nullptr)
        return;
    const bool on = stateManager->get_raw_value (ParamIndex::GLOBAL_PERFORMANCE_MODE) > 0.5f;
    if (on != shownOn)
    {
        shownOn = on;
        repaint();
    }
}

FXSlotPanel::FXSlotPanel (StateManager* state, juce::String slotName, size_t effectIndex, size_t syncIndex)
    : stateManager (state), name (std::move (slotName)), effectParam (effectIndex), syncParam (syncIndex)
{
}

void FXSlotPanel::addToParent (juce::Component&) {}

void FXSlotPanel::layout (juce::Rectangle<int> bounds, int, int)
{
    layoutBounds = bounds;
}

std::unique_ptr<FXSlotPanel> makeFXSlotPanel (StateManager* state, const juce::String& slotName, size_t effectIndex,
                                              size_t syncIndex)
{
    return std::make_unique<FXSlotPanel> (state, slotName, effectIndex, syncIndex);
}

VisualizerParamsPanel::VisualizerParamsPanel (StateManager* state, PluginProcessor* owner)
    : stateManager (state), processor (owner)
{
}

void VisualizerParamsPanel::setActiveLane (int lane)
{
    activeLane = juce::jlimit (1, 3, lane);
}

void VisualizerParamsPanel::setExpanded (bool value)
{
    if (value == expanded)
        return;
    expanded = value;
    repaint();
    if (onExpandedChanged)
        onExpandedChanged (value);
}
