/*
 * Connects widgets to the parameter table, the state manager and the editor's help bubble. The
 * free functions do the separate steps; BoundParameterControl combines them and remembers its
 * index and whether a gesture is open. Setting an index moves the registration, a press opens a
 * gesture, and endGesture closes it. The bubble is looked up through the parent chain on each use,
 * so a widget outside an editor simply shows none.
 */
#include "ParameterBinding.h"
#include "PluginEditor.h"
#include "PopUpTooltip.h"

using namespace ParameterDefinitions;

namespace ParameterBinding
{
PopUpTooltip* findTooltip (juce::Component& widget)
{
    if (auto* editor = widget.findParentComponentOfClass<AudioPluginAudioProcessorEditor>())
        return editor->popUpTooltip.get();
    return nullptr;
}

void showTooltip (juce::Component& widget, const juce::String& text, juce::Point<int> localPoint, int delayMs)
{
    auto* editor = widget.findParentComponentOfClass<AudioPluginAudioProcessorEditor>();
    if (editor == nullptr || editor->popUpTooltip == nullptr)
        return;
    editor->popUpTooltip->show (text, editor->getLocalPoint (&widget, localPoint), delayMs);
}

void hideTooltip (juce::Component& widget)
{
    if (auto* tooltip = findTooltip (widget))
        tooltip->hide();
}

void showDescription (juce::Component& widget, size_t index, juce::Point<int> localPoint)
{
    if (index < (size_t) NUM_PARAMS)
        showTooltip (widget, PARAM_DESCRIPTIONS[index], localPoint, descriptionDelayMs);
}

float getNormalisedValue (const StateManager& state, size_t index)
{
    // An index outside the table, such as unboundIndex, reads as 0 instead of reaching past the
    // arrays.
    if (index >= (size_t) NUM_PARAMS)
        return 0.0f;
    return PARAM_RANGES[index].convertTo0to1 (state.get_raw_value ((int) index));
}

void applyTexts (juce::SettableTooltipClient& tooltipClient, juce::Component& component, size_t index)
{
    if (index >= (size_t) NUM_PARAMS)
        return;
    tooltipClient.setTooltip (PARAM_DESCRIPTIONS[index]);
    component.setName (PARAM_SHORT_NAMES[index]);
}

// Pass an index inside the table: applyTexts skips others, but the registration below does not
// check.
void attach (juce::SettableTooltipClient& tooltipClient, juce::Component& component, StateManager* state, size_t index)
{
    applyTexts (tooltipClient, component, index);
    component.setOpaque (false);
    component.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (state != nullptr)
        state->register_component ((int) index, &component, {});
}

void detach (juce::Component& component, StateManager* state, size_t index)
{
    if (state != nullptr && ! state->destroying)
        state->unregister_component ((int) index, &component);
}

void rebind (juce::SettableTooltipClient& tooltipClient, juce::Component& component, StateManager* state,
             size_t oldIndex, size_t newIndex)
{
    // unboundIndex is the largest size_t, so it fails this test and a first binding skips the
    // unregistering.
    const auto inTable = [] (size_t index) { return index < (size_t) StateManager::NUM_PARAMS; };
    if (state != nullptr && inTable (oldIndex))
        state->unregister_component ((int) oldIndex, &component);
    if (state != nullptr && inTable (newIndex))
        state->register_component ((int) newIndex, &component, {});
    applyTexts (tooltipClient, component, newIndex);
}

// The owner's callback runs before the gesture opens, and also when there is no state. A true
// result means the caller must end the gesture later.
bool beginPress (juce::Component& component, const std::function<void()>& onInteraction, StateManager* state, size_t index)
{
    hideTooltip (component);
    if (onInteraction)
        onInteraction();
    if (state == nullptr)
        return false;
    state->begin_parameter_gesture ((int) index);
    return true;
}
} // namespace ParameterBinding

// ---- a control bound to one parameter -------------------------------------------------------------

BoundParameterControl::~BoundParameterControl()
{
    // detach reads the state's destroying flag, so a non-null state must still exist when the
    // control goes.
    if (paramIndex < (size_t) NUM_PARAMS)
        ParameterBinding::detach (*this, stateManager, paramIndex);
}

bool BoundParameterControl::isBound() const noexcept
{
    return stateManager != nullptr && paramIndex < (size_t) NUM_PARAMS;
}

void BoundParameterControl::setParameterIndex (size_t newIndex)
{
    // Setting the current index again does nothing, and parameterIndexChanged is not called.
    if (newIndex == paramIndex)
        return;
    ParameterBinding::rebind (*this, *this, stateManager, paramIndex, newIndex);
    // Stored after rebind has used the old index and before the hook, so an override already sees
    // the new one.
    paramIndex = newIndex;
    parameterIndexChanged();
}

bool BoundParameterControl::beginBoundPress()
{
    // Unbound, the press still hides the bubble and tells the owner, but opens no gesture.
    if (! ParameterBinding::beginPress (*this, onInteraction, isBound() ? stateManager : nullptr, paramIndex))
        return false;
    gestureOpen = true;
    return true;
}

// Uses the state and index unchecked, so call it only while bound.
void BoundParameterControl::beginGesture()
{
    stateManager->begin_parameter_gesture ((int) paramIndex);
    gestureOpen = true;
}

void BoundParameterControl::endGesture()
{
    // Makes a release without an opened gesture, or a second call, harmless: each begin gets one
    // end.
    if (! gestureOpen)
        return;
    if (stateManager != nullptr)
        stateManager->end_parameter_gesture ((int) paramIndex);
    gestureOpen = false;
}

void BoundParameterControl::resetInGesture (const std::function<void()>& afterReset)
{
    // With no gesture open, the calls run begin, reset, afterReset, end. During a press
    // gestureOpen is already true, so only reset and afterReset run and the release ends the
    // gesture.
    const bool beganHere = ! gestureOpen;
    if (beganHere)
        beginGesture();
    stateManager->reset_parameter ((int) paramIndex);
    afterReset();
    if (beganHere)
        endGesture();
}
