#include "StateManager.h"

using namespace ParameterDefinitions;

// ---- the initial preset ---------------------------------------------------------------------------

void StateManager::load_init_preset()
{
    // Opening the transaction first flushes earlier host edits into their own step, so that one
    // undo of "Init Preset" restores exactly what the initial preset replaced.
    begin_undo_transaction ("Init Preset");

    for (int i = 0; i < NUM_PARAMS; ++i)
        if (PARAM_IS_SAVED_IN_PRESET[(size_t) i])
            set_parameter_value (i, PARAM_DEFAULTS[(size_t) i]);

    set_preset_name (init_preset_name);
    set_tree_property (preset_tree, StateTreeIds::PRESET_FOLDER, "Factory", nullptr);
    set_tree_property (preset_tree, StateTreeIds::PRESET_MODIFIED, false, &undo_manager);

    // The edits above are the new preset itself, not a modification of it.
    preset_modified_pending.exchange (false);
}

// ---- the randomizer -----------------------------------------------------------------------------------

void StateManager::randomize_parameter (int index)
{
    set_parameter_normalised (index, random.nextFloat());
}

void StateManager::randomize_effect_parameters()
{
    begin_undo_transaction ("Randomize Parameters");

    for (int i = 0; i < NUM_PARAMS; ++i)
        if (PARAM_IS_RANDOMIZED_EFFECT[(size_t) i])
            randomize_parameter (i);
}

void StateManager::randomize_lane_sends()
{
    // Joins the open transaction: after randomize_effect_parameters both are one undo step.
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (PARAM_IS_RANDOMIZED_SEND[(size_t) i])
            randomize_parameter (i);
}
