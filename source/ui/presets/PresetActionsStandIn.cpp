// STAND-IN for the preset backend: only what the header needs to be exercised now. Replace the
// bodies with calls of the StateManager's own preset operations when they exist.

#include "PresetActions.h"
#include "ui/StateEditsStandIn.h"

using namespace ParameterDefinitions;

namespace PresetActions
{
juce::String get_preset_folder (StateManager& state)
{
    std::shared_lock<std::shared_mutex> lock (state.tree_lock);
    const auto folder = state.preset_tree.getProperty (StateTreeIds::PRESET_FOLDER).toString();
    return folder.isNotEmpty() ? folder : juce::String ("Factory");
}

juce::StringArray get_presets_in_folder (StateManager& state, const juce::String& folder)
{
    const auto directory = (folder.isEmpty() || folder == "User") ? state.user_presets_folder
                                                                   : state.presets_folder.getChildFile (folder);
    juce::StringArray names;
    if (! directory.isDirectory())
        return names;
    for (const auto& file : directory.findChildFiles (juce::File::findFiles, false, "*" + state.preset_file_extension))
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
    state.undo_manager.beginNewTransaction ("Init Preset");
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (PARAM_IS_SAVED_IN_PRESET[(size_t) i])
            StateEdits::set_parameter_value (state, i, PARAM_DEFAULTS[(size_t) i]);

    std::unique_lock<std::shared_mutex> lock (state.tree_lock);
    state.preset_tree.setProperty (StateTreeIds::PRESET_NAME, state.init_preset_name, &state.undo_manager);
    state.preset_tree.setProperty (StateTreeIds::PRESET_FOLDER, "Factory", nullptr);
    state.preset_tree.setProperty (StateTreeIds::PRESET_MODIFIED, false, &state.undo_manager);
    state.preset_modified_pending = false;
    state.preset_header_refresh = true;
}

juce::String get_last_creator (StateManager&) { return {}; }
void set_last_creator (StateManager&, const juce::String&) {}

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
