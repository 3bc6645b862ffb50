#include "StateManager.h"
#include "parameters/ParameterText.h"
#include "state/ReentrantStateLock.h"

#include <cmath>

using namespace ParameterDefinitions;
using vortane::ReentrantStateLock;

// ---- undo transactions ----------------------------------------------------------------------------

void StateManager::flush_host_parameters_to_tree()
{
    // JUCE copies host parameter values into its PARAMETERS tree, and so into the undo history,
    // only from a timer. Copying the state forces that copy now; the copy itself is thrown away.
    const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::exclusive);
    value_tree_state->copyState();
}

void StateManager::begin_undo_transaction (const juce::String& name)
{
    const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::exclusive);
    // Host edits still waiting for JUCE's timer belong to the step that made them, not to the new one.
    flush_host_parameters_to_tree();
    undo_manager.beginNewTransaction (name);
}

void StateManager::undo()
{
    const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::exclusive);
    // Otherwise a host edit made just before would not be in the history yet, and undo would
    // revert the step before it.
    flush_host_parameters_to_tree();
    undo_manager.undo();
}

void StateManager::redo()
{
    const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::exclusive);
    flush_host_parameters_to_tree();
    undo_manager.redo();
}

// ---- edits --------------------------------------------------------------------------------------------

void StateManager::set_parameter_normalised (int index, float normalised)
{
    if (! is_valid_index (index))
        return;

    // NaN fails both comparisons and lands at 0.
    const float clamped = normalised > 1.0f ? 1.0f : (normalised >= 0.0f ? normalised : 0.0f);

    if (PARAM_IS_HOST_PARAMETER[(size_t) index])
    {
        // JUCE stores the value snapped to the range's step but passes the host the value it was
        // given. The host must hold the value in use: otherwise its automation and controls show
        // another one, and a later undo that leaves the step unchanged sends nothing to correct it.
        if (auto* parameter = get_parameter (index))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameter->convertFrom0to1 (clamped)));
        return;
    }

    set_parameter_value (index, PARAM_RANGES[(size_t) index].convertFrom0to1 (clamped));
}

void StateManager::set_parameter_value (int index, float value)
{
    if (! is_valid_index (index))
        return;

    const auto& range = PARAM_RANGES[(size_t) index];
    if (PARAM_IS_HOST_PARAMETER[(size_t) index])
    {
        set_parameter_normalised (index, range.convertTo0to1 (range.snapToLegalValue (value)));
        return;
    }

    // A non-host value is stored as given, unclamped; a non-finite one would reach the audio
    // thread through the mirror, so it keeps the current value instead.
    if (! std::isfinite (value))
        return;

    set_tree_property (properties_tree, PARAM_IDENTIFIERS[(size_t) index], (double) value, &undo_manager);
}

void StateManager::reset_parameter (int index)
{
    if (! is_valid_index (index))
        return;

    begin_undo_transaction ("Reset Parameter");
    set_parameter_value (index, PARAM_DEFAULTS[(size_t) index]);
}

void StateManager::begin_parameter_gesture (int index)
{
    if (! is_valid_index (index))
        return;

    begin_undo_transaction();
    if (auto* parameter = get_parameter (index))
        parameter->beginChangeGesture();
}

void StateManager::end_parameter_gesture (int index)
{
    if (! is_valid_index (index))
        return;

    if (auto* parameter = get_parameter (index))
        parameter->endChangeGesture();
}

void StateManager::set_tree_property (juce::ValueTree tree, const juce::Identifier& name, const juce::var& value,
                                      juce::UndoManager* undoManager)
{
    const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::exclusive);
    if (tree.isValid())
        tree.setProperty (name, value, undoManager);
}

// ---- accessors ----------------------------------------------------------------------------------------

juce::RangedAudioParameter* StateManager::get_parameter (int index) const
{
    if (! is_valid_index (index) || ! PARAM_IS_HOST_PARAMETER[(size_t) index])
        return nullptr;
    return value_tree_state->getParameter (PARAM_IDS[(size_t) index]);
}

juce::String StateManager::get_parameter_text (int index)
{
    if (! is_valid_index (index))
        return {};

    const auto plainValue = get_raw_value (index);
    if (auto* parameter = get_parameter (index))
        return parameter->getText (PARAM_RANGES[(size_t) index].convertTo0to1 (plainValue), 20);

    return parameter_value_to_text (index, plainValue, 20);
}

juce::String StateManager::get_parameter_text (int index, float normalised)
{
    if (! is_valid_index (index))
        return {};

    if (auto* parameter = get_parameter (index))
        return parameter->getText (normalised, 20);

    return parameter_value_to_text (index, PARAM_RANGES[(size_t) index].convertFrom0to1 (normalised), 20);
}
