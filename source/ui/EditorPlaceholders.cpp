#include "EditorPlaceholders.h"

#include "parameters/ParameterIndices.h"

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

HelpButtonComponent::HelpButtonComponent()
{
    helpPanel.setVisible (false);
}
