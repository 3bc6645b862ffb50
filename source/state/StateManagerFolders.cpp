#include "StateManager.h"
#include "state/ReentrantStateLock.h"
#include "state/StateFiles.h"

using vortane::ReentrantStateLock;

// ---- preset folder names --------------------------------------------------------------------------

std::optional<juce::File> StateManager::resolve_preset_folder (const juce::String& folder) const
{
    if (folder.isEmpty() || folder == "User")
        return user_presets_folder;

    // Folder names reach us from chunks, preset files and settings.xml. Refuse anything that could
    // name a place outside the Presets folder on any platform: absolute or home-relative paths,
    // drive letters and streams (any ':'), and ".." segments with either separator (also "..." or
    // ".. ", which Windows trims to "..").
    if (juce::File::isAbsolutePath (folder) || folder.startsWithChar ('/') || folder.startsWithChar ('\\')
        || folder.startsWithChar ('~') || folder.containsChar (':'))
        return std::nullopt;

    auto segments = juce::StringArray::fromTokens (folder, "/\\", {});
    for (const auto& segment : segments)
        if (segment.containsOnly (". ") && segment.removeCharacters (" ").length() >= 2)
            return std::nullopt;

    const auto resolved = presets_folder.getChildFile (folder);
    if (! resolved.isAChildOf (presets_folder))
        return std::nullopt;

    return resolved;
}

// ---- the current preset -------------------------------------------------------------------------------

juce::String StateManager::get_preset_name (bool withModifiedMark)
{
    const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::shared);
    auto name = preset_tree.getProperty (StateTreeIds::PRESET_NAME, init_preset_name).toString();
    if (withModifiedMark && (bool) preset_tree.getProperty (StateTreeIds::PRESET_MODIFIED, false))
        name << "*";
    return name;
}

juce::String StateManager::get_preset_folder()
{
    const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::shared);
    return preset_tree.getProperty (StateTreeIds::PRESET_FOLDER, "Factory").toString();
}

// ---- the User folder and its watch --------------------------------------------------------------------

void StateManager::rescan_user_presets()
{
    if (! user_presets_folder.exists())
        user_presets_folder.createDirectory();

    // A save or settings change killed before its rename leaves its temporary file behind; ours,
    // older than a minute, go (a write in progress is never that old).
    vortane::removeStaleTemporaryFiles (user_presets_folder, vortane::presetTemporaryExtension);
    vortane::removeStaleTemporaryFiles (get_settings_file().getParentDirectory(), vortane::settingsTemporaryExtension);
}

void StateManager::start_watching_user_presets()
{
    if (preset_folder_watch != nullptr)
        preset_folder_watch->startWatching();
}

void StateManager::stop_watching_user_presets()
{
    if (preset_folder_watch != nullptr)
        preset_folder_watch->stopWatching();
}
