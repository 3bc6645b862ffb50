/*
 * Sends each edit down one of two paths. A host parameter changes through setValueNotifyingHost,
 * so the host hears of it; the remaining parameters are written as properties of the state's tree,
 * with the undo manager and under the exclusive tree lock. The two setters hand over to each other
 * to reach the right path, and an index out of range changes no parameter.
 */
#include "StateEditsStandIn.h"

#include <mutex>

using namespace ParameterDefinitions;

namespace StateEdits
{
namespace
{
    juce::RangedAudioParameter* hostParameter (StateManager& state, int index)
    {
        if (index < 0 || index >= NUM_PARAMS || ! PARAM_IS_HOST_PARAMETER[(size_t) index])
            return nullptr;
        return state.getValueTreeState().getParameter (PARAM_IDS[(size_t) index]);
    }

    bool validIndex (int index) noexcept { return index >= 0 && index < NUM_PARAMS; }
} // namespace

void begin_parameter_gesture (StateManager& state, int index)
{
    state.undo_manager.beginNewTransaction();
    if (auto* parameter = hostParameter (state, index))
        parameter->beginChangeGesture();
}

void end_parameter_gesture (StateManager& state, int index)
{
    if (auto* parameter = hostParameter (state, index))
        parameter->endChangeGesture();
}

void set_parameter_normalised (StateManager& state, int index, float normalised)
{
    if (! validIndex (index))
        return;
    // Written so that NaN fails both comparisons and becomes 0; 1.3 becomes 1 and -0.2 becomes 0.
    const auto clamped = normalised > 1.0f ? 1.0f : (normalised >= 0.0f ? normalised : 0.0f);
    if (auto* parameter = hostParameter (state, index))
        parameter->setValueNotifyingHost (clamped);
    else
        set_parameter_value (state, index, PARAM_RANGES[(size_t) index].convertFrom0to1 (clamped));
}

void set_parameter_value (StateManager& state, int index, float value)
{
    if (! validIndex (index))
        return;
    const auto& range = PARAM_RANGES[(size_t) index];
    // Both setters decide by the same lookup, so the calls between them can't go round in circles:
    // whichever comes first, one hand-over at most reaches the path that writes.
    if (hostParameter (state, index) != nullptr)
    {
        set_parameter_normalised (state, index, range.convertTo0to1 (range.snapToLegalValue (value)));
        return;
    }
    std::unique_lock<std::shared_mutex> lock (state.tree_lock);
    state.properties_tree.setProperty (PARAM_IDENTIFIERS[(size_t) index], (double) value, &state.undo_manager);
}

void reset_parameter (StateManager& state, int index)
{
    if (! validIndex (index))
        return;
    state.undo_manager.beginNewTransaction ("Reset Parameter");
    set_parameter_value (state, index, PARAM_DEFAULTS[(size_t) index]);
}

void undo (StateManager& state)
{
    // Undoing can write tree properties back, so it takes the same exclusive lock as
    // set_parameter_value.
    std::unique_lock<std::shared_mutex> lock (state.tree_lock);
    state.undo_manager.undo();
}

void redo (StateManager& state)
{
    std::unique_lock<std::shared_mutex> lock (state.tree_lock);
    state.undo_manager.redo();
}

juce::String get_parameter_text (StateManager& state, int index)
{
    // getText expects a value from 0 to 1, so the raw value is converted first; 20 is the longest
    // text asked for.
    if (auto* parameter = hostParameter (state, index))
        return parameter->getText (PARAM_RANGES[(size_t) index].convertTo0to1 (state.get_raw_value (index)), 20);
    return {};
}

juce::String get_parameter_text (StateManager& state, int index, float normalised)
{
    if (auto* parameter = hostParameter (state, index))
        return parameter->getText (normalised, 20);
    return {};
}

void start_watching_user_presets (StateManager&) {}
} // namespace StateEdits
