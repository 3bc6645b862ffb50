/*
 * Turns preset table entries into files: the library writer clears the old output, makes one
 * scratch folder and calls the preset writer for each entry, which saves into scratch and moves
 * the file into its Factory subfolder. Scratch is shared across the run, but each preset gets its
 * own processor. The first failure ends the run, leaving the presets already moved in place and
 * the old library gone.
 */
#include "PresetGenerator.h"

#include "parameters/ParameterDefinitions.h"
#include "processor/PluginProcessor.h"
#include "state/StateManager.h"

using namespace ParameterDefinitions;

namespace vortane::presets
{
juce::Result writeFactoryPreset (const FactoryPreset& preset, const juce::File& libraryRoot, const juce::File& scratch)
{
    // A new instance holds INIT: the table's values are applied to it as a user's edits would be.
    PluginProcessor processor (BuildVariant::Effect);
    auto& state = *processor.stateManager;

    // The writer's folders and settings.xml move into the scratch folder, so generating never reads
    // or changes a user's presets or settings.
    state.presets_folder = scratch.getChildFile ("Presets");
    state.user_presets_folder = state.presets_folder.getChildFile ("User");
    state.ensure_preset_folders();

    if (const auto stored = state.set_save_eq_to_preset (preset.includesOutputEq); stored.failed())
        return juce::Result::fail (preset.relativePath() + ": " + stored.getErrorMessage());

    for (const auto& setting : preset.values)
    {
        state.set_parameter_value (setting.index, setting.value);
        // The comparison is exact, so a value the parameter clamps or snaps stops the run: 0.3
        // read back as 0.25 fails, with both numbers in the message.
        if (state.get_raw_value (setting.index) != setting.value)
            return juce::Result::fail (preset.relativePath() + ": " + PARAM_IDS[(size_t) setting.index] + " took "
                                       + juce::String (state.get_raw_value (setting.index), 9) + " instead of "
                                       + juce::String (setting.value, 9));
    }

    PresetMetadata metadata;
    metadata.name = preset.name;
    metadata.creator = factoryCreator;
    metadata.description = preset.description;
    metadata.tags = preset.tags;
    if (const auto saved = state.save_preset (metadata); saved.failed())
        return juce::Result::fail (preset.relativePath() + ": " + saved.getErrorMessage());

    const auto written = state.get_user_preset_file (preset.name);
    const auto folder = libraryRoot.getChildFile ("Factory").getChildFile (preset.folder);
    // Presets may share a folder; createDirectory also makes missing parents, so the first preset
    // brings back Factory after its removal.
    if (! folder.isDirectory() && folder.createDirectory().failed())
        return juce::Result::fail ("cannot create " + folder.getFullPathName());
    const auto target = folder.getChildFile (written.getFileName());
    if (! written.moveFileTo (target))
        return juce::Result::fail ("cannot move " + written.getFullPathName() + " to " + target.getFullPathName());
    return juce::Result::ok();
}

juce::Result writeFactoryLibrary (const std::vector<FactoryPreset>& presets, const juce::File& libraryRoot)
{
    const auto factory = libraryRoot.getChildFile ("Factory");
    // Removing the whole folder keeps presets dropped from the tables from lingering. An empty
    // list therefore succeeds with no Factory folder left.
    if (factory.exists() && ! factory.deleteRecursively())
        return juce::Result::fail ("cannot remove the old " + factory.getFullPathName());

    // createTempFile only picks an unused name, so the folder still has to be created.
    const auto scratch = juce::File::createTempFile ("vortane-preset-writer");
    if (scratch.createDirectory().failed())
        return juce::Result::fail ("cannot create " + scratch.getFullPathName());

    auto result = juce::Result::ok();
    // The loop breaks instead of returning, so scratch is deleted after a failure too.
    for (const auto& preset : presets)
        if (result = writeFactoryPreset (preset, libraryRoot, scratch); result.failed())
            break;
    scratch.deleteRecursively();
    return result;
}
} // namespace vortane::presets
