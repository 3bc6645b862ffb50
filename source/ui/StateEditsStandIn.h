#pragma once

// STAND-IN, to be removed when the StateManager offers these operations itself: the parameter
// edits, change gestures, reset, undo/redo and value texts the widgets need, with the same names
// and meaning as the StateManager members that will replace them. Each call site reads
// StateEdits::name (*stateManager, ...) so the switch is a mechanical rename to stateManager->name (...).
//
// Message thread only.

#include "state/StateManager.h"

namespace StateEdits
{
void begin_parameter_gesture (StateManager& state, int index);
void end_parameter_gesture (StateManager& state, int index);
void set_parameter_normalised (StateManager& state, int index, float normalised);
void set_parameter_value (StateManager& state, int index, float value);
void reset_parameter (StateManager& state, int index);
void undo (StateManager& state);
void redo (StateManager& state);
juce::String get_parameter_text (StateManager& state, int index);
juce::String get_parameter_text (StateManager& state, int index, float normalised);
void start_watching_user_presets (StateManager& state);
} // namespace StateEdits
