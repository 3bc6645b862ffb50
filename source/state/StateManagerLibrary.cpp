#include "StateManager.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace
{
// The folder's real location with every link resolved, or empty when it cannot be resolved.
std::string canonicalPath (const juce::File& folder)
{
    std::error_code error;
    const auto path = std::filesystem::canonical (std::filesystem::path (folder.getFullPathName().toStdString()), error);
    return error ? std::string() : path.string();
}
} // namespace

// ---- orders -------------------------------------------------------------------------------------------

int StateManager::compare_preset_file_names (const juce::File& first, const juce::File& second)
{
    return first.getFileNameWithoutExtension().compareIgnoreCase (second.getFileNameWithoutExtension());
}

int StateManager::compare_folder_names (const juce::File& first, const juce::File& second)
{
    return first.getFileName().compareIgnoreCase (second.getFileName());
}

// ---- listing ------------------------------------------------------------------------------------------

juce::StringArray StateManager::get_presets_in_folder (const juce::String& folder) const
{
    juce::StringArray names;

    const auto directory = resolve_preset_folder (folder);
    if (! directory.has_value() || directory->getFullPathName().isEmpty() || ! directory->isDirectory())
        return names;

    auto files = directory->findChildFiles (juce::File::findFiles, false, "*" + preset_file_extension);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return compare_preset_file_names (a, b) < 0; });

    for (const auto& file : files)
        names.add (file.getFileNameWithoutExtension());
    return names;
}

juce::StringArray StateManager::get_navigable_preset_folders() const
{
    juce::StringArray result;
    if (! presets_folder.isDirectory())
        return result;

    const auto extensionPattern = "*" + preset_file_extension;
    const auto holdsPresets = [&extensionPattern] (const juce::File& folder)
    {
        return ! folder.findChildFiles (juce::File::findFiles, false, extensionPattern).isEmpty();
    };

    // A link (or junction) may lead back to a folder above it. The walk keeps the real locations of
    // the folders it is inside and does not enter one of them again, so such a loop ends where it
    // comes back; links to anywhere else are walked like any folder.
    std::vector<std::string> enclosing { canonicalPath (presets_folder) };

    juce::StringArray collected;
    std::function<void (const juce::File&, const juce::String&)> walk;
    walk = [&] (const juce::File& directory, const juce::String& relativeName)
    {
        auto folders = directory.findChildFiles (juce::File::findDirectories, false, "*");
        std::sort (folders.begin(), folders.end(), [] (const juce::File& a, const juce::File& b)
                   { return compare_folder_names (a, b) < 0; });

        for (const auto& folder : folders)
        {
            const auto realPath = canonicalPath (folder);
            if (realPath.empty() || std::find (enclosing.begin(), enclosing.end(), realPath) != enclosing.end())
                continue;

            const auto name = relativeName.isEmpty() ? folder.getFileName() : relativeName + "/" + folder.getFileName();
            if (holdsPresets (folder))
                collected.add (name);

            enclosing.push_back (realPath);
            walk (folder, name);
            enclosing.pop_back();
        }
    };
    walk (presets_folder, {});

    for (const auto& name : collected)
        if (name.startsWithIgnoreCase ("Factory"))
            result.add (name);
    for (const auto& name : collected)
        if (! name.startsWithIgnoreCase ("Factory") && ! name.equalsIgnoreCase ("User"))
            result.add (name);
    for (const auto& name : collected)
        if (name.equalsIgnoreCase ("User"))
            result.add (name);
    return result;
}

// ---- stepping -----------------------------------------------------------------------------------------

bool StateManager::load_next_preset() { return step_preset (+1); }

bool StateManager::load_previous_preset() { return step_preset (-1); }

bool StateManager::can_step_presets()
{
    return ! get_presets_in_folder (get_preset_folder()).isEmpty() || ! get_navigable_preset_folders().isEmpty();
}

// Next (+1) and previous (-1) are mirror images: within the folder one step, past its end into
// the neighbouring navigable folder (wrapping), entering a folder at the end the step comes from.
bool StateManager::step_preset (int direction)
{
    auto entry = [direction] (const juce::StringArray& names) { return direction > 0 ? names[0] : names[names.size() - 1]; };

    const auto folder = get_preset_folder();
    const auto list = get_presets_in_folder (folder);
    if (list.isEmpty())
    {
        // A new instance sits in Factory, which holds only the library's sub-folders (and a folder
        // may have been emptied or removed): the step enters the library at the end it comes from,
        // next at the first preset of the first navigable folder, previous at the last of the last.
        const auto folders = get_navigable_preset_folders();
        if (folders.isEmpty())
            return false;
        const auto start = entry (folders);
        const auto startList = get_presets_in_folder (start);
        if (startList.isEmpty())
            return false;
        load_preset (start, entry (startList));
        return true;
    }

    const auto position = list.indexOf (get_preset_name (false), true);
    if (position < 0)
    {
        load_preset (folder, entry (list));
        return true;
    }
    const auto target = position + direction;
    if (target >= 0 && target < list.size())
    {
        load_preset (folder, list[target]);
        return true;
    }

    const auto folders = get_navigable_preset_folders();
    const auto folderPosition = folders.indexOf (folder, true);
    if (folderPosition < 0 || folders.size() < 2)
    {
        load_preset (folder, entry (list));
        return true;
    }

    const auto neighbour = folders[(folderPosition + direction + folders.size()) % folders.size()];
    const auto neighbourList = get_presets_in_folder (neighbour);
    if (neighbourList.isEmpty())
        return false;

    load_preset (neighbour, entry (neighbourList));
    return true;
}
