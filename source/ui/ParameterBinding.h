#pragma once

#include "state/StateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PopUpTooltip;

// The protocol every parameter widget follows: read values through the StateManager, reach the
// editor's help bubble through the nearest editor ancestor. Message thread only.
namespace ParameterBinding
{
// paramIndex of a widget that is not bound yet.
inline constexpr size_t unboundIndex = ~(size_t) 0;

inline constexpr int descriptionDelayMs = 1500;

// The bubble of the editor that contains widget, or null outside an editor.
PopUpTooltip* findTooltip (juce::Component& widget);

// Shows text with its anchor at localPoint (widget coordinates); nothing outside an editor.
void showTooltip (juce::Component& widget, const juce::String& text, juce::Point<int> localPoint, int delayMs);
void hideTooltip (juce::Component& widget);

// The parameter's help text after the usual delay.
void showDescription (juce::Component& widget, size_t index, juce::Point<int> localPoint);

// The plain value mapped to 0..1 by the parameter's range.
float getNormalisedValue (const StateManager& state, size_t index);

// Tooltip text and component name of a bound widget.
void applyTexts (juce::SettableTooltipClient& tooltipClient, juce::Component& component, size_t index);

// A press counts as a right-button press by the right button alone (Ctrl + left is no right click).
inline bool isResetPress (const juce::MouseEvent& event) noexcept { return event.mods.isRightButtonDown(); }
} // namespace ParameterBinding
