#pragma once

#include "state/StateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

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

// What every bound control does when made: texts, transparent, pointing hand, and registered with
// the state (when there is one) so host changes repaint it.
void attach (juce::SettableTooltipClient& tooltipClient, juce::Component& component, StateManager* state, size_t index);

// Undoes attach's registration, unless the state is being torn down with the editor.
void detach (juce::Component& component, StateManager* state, size_t index);

// Moves a control that can change its parameter from oldIndex to newIndex: registration and texts
// follow. Indices outside the table stand for "unbound" and are never registered.
void rebind (juce::SettableTooltipClient& tooltipClient, juce::Component& component, StateManager* state,
             size_t oldIndex, size_t newIndex);

// The steps that open every press on a bound control: the help bubble goes, the owner hears of the
// interaction, and the host gesture opens. False when there is no state to write to.
bool beginPress (juce::Component& component, const std::function<void()>& onInteraction, StateManager* state, size_t index);

// A press counts as a right-button press by the right button alone (Ctrl + left is no right click).
inline bool isResetPress (const juce::MouseEvent& event) noexcept { return event.mods.isRightButtonDown(); }
} // namespace ParameterBinding

// A control bound to one parameter that its owner can move to another (the knob, the text slider,
// the drop-down): registered with the state under its index so host changes repaint it, tooltip
// and name taken from the parameter, unregistered when it goes. Indices outside the table stand
// for "unbound". Message thread only.
class BoundParameterControl : public juce::SettableTooltipClient,
                              public juce::Component
{
public:
    ~BoundParameterControl() override;

    // Moves the control to another parameter: registration, tooltip text and name follow.
    void setParameterIndex (size_t newIndex);
    size_t getParameterIndex() const noexcept { return paramIndex; }

    // Called at the start of every press (owners make their lane active with it).
    std::function<void()> onInteraction;

protected:
    // Starts unbound: the control's constructor binds it with setParameterIndex.
    explicit BoundParameterControl (StateManager* state) noexcept : stateManager (state) {}

    // A state to write to and an index inside the table.
    bool isBound() const noexcept;

    // What the control does once it has moved to another parameter (repaints unless overridden).
    virtual void parameterIndexChanged() { repaint(); }

    // The opening steps of a press on a control that writes only while bound: the help bubble goes,
    // the owner hears of the interaction, and the host gesture opens. False (no gesture) while
    // unbound.
    bool beginBoundPress();
    // Opens the host gesture of the bound parameter, which the release ends.
    void beginGesture();
    // Ends the gesture a press opened, if one is open.
    void endGesture();
    // Resets the parameter inside the press's gesture, or in a gesture of its own when none is open
    // (JUCE delivers a double-click after the second release, so usually no release will come to end
    // one). afterReset runs before that own gesture ends. The caller checks there is a state.
    void resetInGesture (const std::function<void()>& afterReset);

    size_t paramIndex = ParameterBinding::unboundIndex;
    StateManager* stateManager = nullptr;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoundParameterControl)
};
