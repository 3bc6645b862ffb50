#include "StateManager.h"
#include "state/ReentrantStateLock.h"
#include "state/StateFiles.h"

using namespace ParameterDefinitions;
using vortane::ReentrantStateLock;

namespace
{
const juce::Identifier metadataTag ("METADATA");
const juce::Identifier creatorAttribute ("creator");
const juce::Identifier descriptionAttribute ("description");
const juce::Identifier tagsAttribute ("tags");

// Preset files come from anywhere (downloads, shared folders): parsed from their text, never
// through the file-based reader that resolves external entities against the disk.
std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file)
{
    return vortane::readXmlFile (file);
}
} // namespace

// ---- folders and files ----------------------------------------------------------------------------

void StateManager::ensure_preset_folders()
{
    if (! presets_folder.exists())
        presets_folder.createDirectory();
    if (! user_presets_folder.exists())
        user_presets_folder.createDirectory();
}

juce::String StateManager::legal_preset_name (const juce::String& name)
{
    // Control characters (a pasted tab or line break) go like the characters JUCE removes itself.
    juce::String visible;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= 0x20 && c != 0x7f)
            visible += juce::String::charToString (c);
    }

    const auto legalName = juce::File::createLegalFileName (visible);
    // "", "." and ".." would name the folder itself or its parent, and a name of dots only is no
    // name on every platform (Windows drops trailing dots).
    if (legalName.containsOnly ("."))
        return {};
    return legalName;
}

std::optional<juce::File> StateManager::get_preset_file (const juce::String& folder, const juce::String& name) const
{
    const auto directory = resolve_preset_folder (folder);
    if (! directory.has_value())
        return std::nullopt;

    // A file already in the folder is found by the name it is listed under, even when that name
    // holds characters a typed name loses ("Kick #1" from a shared pack).
    if (name.isNotEmpty() && ! name.containsAnyOf ("/\\") && ! name.containsOnly (".") && ! name.startsWithChar ('~'))
    {
        const auto listed = directory->getChildFile (name + preset_file_extension);
        if (listed.getParentDirectory() == *directory && listed.existsAsFile())
            return listed;
    }

    const auto legalName = legal_preset_name (name);
    if (legalName.isEmpty())
        return std::nullopt;

    // The extension is appended, never put in place of the text after the name's last dot: "Bass 1.0"
    // and "Bass 1.5" are two presets, and a listed "x.y" loads from "x.y.vortane". Built by hand
    // because JUCE reads a leading '~' as a home folder wherever it makes a child file; behind "./"
    // it is just the name's first character.
    const auto fileName = legalName + preset_file_extension;
    const auto file = directory->getChildFile (fileName.startsWithChar ('~') ? "./" + fileName : fileName);
    if (file.getParentDirectory() != *directory)
        return std::nullopt;

    return file;
}

juce::File StateManager::get_user_preset_file (const juce::String& name) const
{
    return get_preset_file ("User", name).value_or (juce::File());
}

bool StateManager::user_preset_exists (const juce::String& name) const
{
    const auto file = get_preset_file ("User", name);
    return file.has_value() && file->existsAsFile();
}

// ---- the current preset's name ----------------------------------------------------------------------

void StateManager::set_preset_name (const juce::String& name)
{
    set_tree_property (preset_tree, StateTreeIds::PRESET_NAME, name, &undo_manager);
    preset_header_refresh.exchange (true);
}

// ---- saving -------------------------------------------------------------------------------------------

juce::Result StateManager::save_preset (const PresetMetadata& metadata)
{
    if (! get_preset_file ("User", metadata.name).has_value())
        return juce::Result::fail ("the name is not a usable file name");

    if (! user_presets_folder.isDirectory())
        user_presets_folder.createDirectory();

    juce::ValueTree state (StateTreeIds::STATE);
    state.setProperty (StateTreeIds::stateVersion, 1, nullptr);

    {
        // Exclusive: copying the host state first writes pending parameter values into its tree.
        const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::exclusive);

        const bool saveEq = get_save_eq_to_preset();
        const auto isStored = [saveEq] (int index)
        {
            return PARAM_IS_SAVED_IN_PRESET[(size_t) index] || (saveEq && PARAM_IDS[(size_t) index].contains ("OUT_EQ"));
        };

        juce::StringArray storedHostIds;
        for (int i = 0; i < NUM_PARAMS; ++i)
            if (PARAM_IS_HOST_PARAMETER[(size_t) i] && isStored (i))
                storedHostIds.add (PARAM_IDS[(size_t) i]);

        juce::ValueTree parameters (StateTreeIds::PARAMETERS);
        for (const auto& child : value_tree_state->copyState())
            if (storedHostIds.contains (child.getProperty (StateTreeIds::parameterId).toString()))
                parameters.appendChild (child.createCopy(), nullptr);

        juce::ValueTree properties (StateTreeIds::PROPERTIES);
        for (int i = 0; i < NUM_PARAMS; ++i)
        {
            const auto& id = PARAM_IDENTIFIERS[(size_t) i];
            if (! PARAM_IS_HOST_PARAMETER[(size_t) i] && isStored (i) && properties_tree.hasProperty (id))
                properties.setProperty (id, properties_tree.getProperty (id), nullptr);
        }

        // The file carries the preset as it will be once saved; the live tree follows only when
        // the file was written.
        auto preset = preset_tree.createCopy();
        preset.setProperty (StateTreeIds::PRESET_NAME, metadata.name, nullptr);
        preset.setProperty (StateTreeIds::PRESET_FOLDER, "User", nullptr);
        preset.setProperty (StateTreeIds::PRESET_MODIFIED, false, nullptr);

        juce::ValueTree description (metadataTag);
        description.setProperty (creatorAttribute, metadata.creator, nullptr);
        description.setProperty (descriptionAttribute, metadata.description, nullptr);
        description.setProperty (tagsAttribute, metadata.tags.joinIntoString (","), nullptr);

        state.appendChild (parameters, nullptr);
        state.appendChild (properties, nullptr);
        state.appendChild (preset, nullptr);
        state.appendChild (description, nullptr);
    }

    const auto xml = state.createXml();
    if (xml == nullptr)
        return juce::Result::fail ("the preset's data could not be prepared");

    {
        // The file is looked up and written as one step for every instance in every process.
        const vortane::InterProcessFileLock lock (get_files_lock_file(), files_lock_timeout_ms);
        if (lock.result().failed())
            return lock.result();
        const auto target = get_preset_file ("User", metadata.name);
        if (! target.has_value())
            return juce::Result::fail ("the name is not a usable file name");
        if (const auto written = vortane::writeXmlFileAtomically (*xml, *target, vortane::presetTemporaryExtension); written.failed())
            return written;
    }

    set_tree_property (preset_tree, StateTreeIds::PRESET_NAME, metadata.name, nullptr);
    set_tree_property (preset_tree, StateTreeIds::PRESET_FOLDER, "User", nullptr);
    set_tree_property (preset_tree, StateTreeIds::PRESET_MODIFIED, false, nullptr);
    preset_header_refresh.exchange (true);

    rescan_user_presets();
    return juce::Result::ok();
}

// ---- loading ------------------------------------------------------------------------------------------

void StateManager::load_preset (const juce::String& folder, const juce::String& name)
{
    const auto file = get_preset_file (folder, name);
    const auto document = file.has_value() ? readPresetDocument (*file) : nullptr;

    // A document that is no state is not loaded, so it does not become the current preset either.
    if (document != nullptr && document->hasTagName (StateTreeIds::STATE.toString()))
    {
        // Name and folder are part of the load: under one hold, so a host saving meanwhile never
        // sees the document's own name, and behind the same undo barrier as the loaded values.
        const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::exclusive);
        load_state (document.get(), true);
        set_preset_name (name);
        set_tree_property (preset_tree, StateTreeIds::PRESET_FOLDER, folder, nullptr);
        close_load_undo_barrier();
    }

    preset_header_refresh.exchange (true);
}

PresetMetadata StateManager::read_preset_metadata (const juce::String& folder, const juce::String& name) const
{
    PresetMetadata result;
    result.name = name;

    const auto file = get_preset_file (folder, name);
    const auto document = file.has_value() ? readPresetDocument (*file) : nullptr;
    if (document == nullptr)
        return result;

    const auto* metadata = document->getChildByName (metadataTag);
    if (metadata == nullptr)
        return result;

    result.creator = metadata->getStringAttribute (creatorAttribute).trim();
    result.description = metadata->getStringAttribute (descriptionAttribute).trim();

    const auto tags = metadata->getStringAttribute (tagsAttribute).trim();
    if (tags.isNotEmpty())
    {
        result.tags = juce::StringArray::fromTokens (tags, ",", {});
        result.tags.trim();
        result.tags.removeEmptyStrings();
    }

    return result;
}
