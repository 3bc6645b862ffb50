// STAND-IN for the preset backend: only what the header needs to be exercised now. Replace the
// bodies with calls of the StateManager's own preset operations when they exist.

#include "PresetActions.h"

using namespace ParameterDefinitions;

namespace PresetActions
{
// Looks at the folder's own files, not at subfolders, and returns the names without extension,
// sorted ignoring case. A folder that does not resolve or is not a directory gives an empty list.
juce::StringArray get_presets_in_folder (StateManager& state, const juce::String& folder)
{
    juce::StringArray names;
    const auto directory = state.resolve_preset_folder (folder);
    if (! directory.has_value() || ! directory->isDirectory())
        return names;
    for (const auto& file : directory->findChildFiles (juce::File::findFiles, false, "*" + state.preset_file_extension))
        names.add (file.getFileNameWithoutExtension());
    names.sort (true);
    return names;
}

bool load_previous_preset (StateManager&) { return false; }
bool load_next_preset (StateManager&) { return false; }

void load_preset (StateManager& state, const juce::String&, const juce::String&)
{
    state.preset_header_refresh = true;
}

void load_init_preset (StateManager& state)
{
    // Opened before the first write, so that the parameter, name and modified changes below belong
    // to one undo step.
    state.begin_undo_transaction ("Init Preset");
    // Parameters not marked as saved in presets keep their current values.
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (PARAM_IS_SAVED_IN_PRESET[(size_t) i])
            state.set_parameter_value (i, PARAM_DEFAULTS[(size_t) i]);

    state.set_tree_property (state.preset_tree, StateTreeIds::PRESET_NAME, state.init_preset_name, &state.undo_manager);
    state.preset_header_refresh = true;
    // Written with a null undo manager, so this change stays out of the undo step.
    state.set_tree_property (state.preset_tree, StateTreeIds::PRESET_FOLDER, "Factory", nullptr);
    state.set_tree_property (state.preset_tree, StateTreeIds::PRESET_MODIFIED, false, &state.undo_manager);
    state.preset_modified_pending = false;
}

// Builds the path without checking that the file exists. createLegalFileName drops characters such
// as slashes, so "A/B" becomes "AB" and stays directly in the user folder.
juce::File get_user_preset_file (StateManager& state, const juce::String& name)
{
    return state.user_presets_folder.getChildFile (juce::File::createLegalFileName (name))
        .withFileExtension (state.preset_file_extension);
}

void save_preset (StateManager& state, const juce::String&, const juce::String&, const juce::String&,
                  const juce::StringArray&)
{
    state.preset_header_refresh = true;
}
} // namespace PresetActions
