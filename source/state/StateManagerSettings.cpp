#include "StateManager.h"
#include "state/StateFiles.h"

namespace
{
const juce::Identifier settingsRootTag ("Settings");
const juce::Identifier favoritesAttribute ("favorites");
const juce::Identifier saveEqAttribute ("saveEqToPreset");
const juce::Identifier lastCreatorAttribute ("lastCreator");
const juce::String temporaryExtension ("settings_temp");

std::set<juce::String> parseFavorites (const juce::XmlElement* root)
{
    std::set<juce::String> keys;
    if (root == nullptr)
        return keys;
    for (const auto& piece : juce::StringArray::fromTokens (root->getStringAttribute (favoritesAttribute), "|", {}))
        if (piece.isNotEmpty())
            keys.insert (piece);
    return keys;
}

juce::String joinFavorites (const std::set<juce::String>& keys)
{
    juce::StringArray list;
    for (const auto& key : keys)
        list.add (key);
    return list.joinIntoString ("|");
}
} // namespace

juce::File StateManager::get_settings_file() const
{
    return presets_folder.getParentDirectory().getChildFile ("settings.xml");
}

std::unique_ptr<juce::XmlElement> StateManager::read_settings_document() const
{
    return vortane::readXmlFile (get_settings_file());
}

bool StateManager::write_settings_xml (const juce::XmlElement& element, const juce::File& target)
{
    target.getParentDirectory().createDirectory();
    return vortane::writeXmlFileAtomically (element, target, temporaryExtension);
}

bool StateManager::update_settings_document (const std::function<void (juce::XmlElement&)>& change) const
{
    auto document = read_settings_document();
    if (document == nullptr)
        document = std::make_unique<juce::XmlElement> (settingsRootTag);
    change (*document);
    return write_settings_xml (*document, get_settings_file());
}

// ---- favorites ----------------------------------------------------------------------------------------

void StateManager::load_settings()
{
    favorites.clear();
    const auto document = read_settings_document();
    favorites = parseFavorites (document.get());
}

std::vector<std::pair<juce::String, juce::String>> StateManager::get_favorites() const
{
    std::vector<std::pair<juce::String, juce::String>> pairs;
    for (const auto& key : favorites)
    {
        const auto slash = key.lastIndexOfChar ('/');
        if (slash <= 0)
            continue;
        auto folder = key.substring (0, slash);
        auto name = key.substring (slash + 1);
        // The keys come from a file that anyone can edit: a pair is listed only when it names a
        // preset inside the Presets folder, so the browser never opens a path built from it.
        if (! resolve_preset_folder (folder) || name == "." || name == ".." || name.containsChar ('\\'))
            continue;
        pairs.emplace_back (std::move (folder), std::move (name));
    }
    return pairs;
}

bool StateManager::is_favorite (const juce::String& folder, const juce::String& name) const
{
    return favorites.count (folder + "/" + name) > 0;
}

void StateManager::set_favorite (const juce::String& folder, const juce::String& name, bool on)
{
    const auto key = folder + "/" + name;

    // Start from the file's favorites, not this instance's copy from its construction: another
    // instance may have changed them since, and its changes must survive this one.
    const auto document = read_settings_document();
    auto merged = document != nullptr ? parseFavorites (document.get()) : favorites;
    if (on)
        merged.insert (key);
    else
        merged.erase (key);

    favorites = std::move (merged);
    write_favorites();
}

void StateManager::write_favorites()
{
    const auto value = joinFavorites (favorites);
    update_settings_document ([&value] (juce::XmlElement& root) { root.setAttribute (favoritesAttribute, value); });
}

// ---- the other settings -------------------------------------------------------------------------------

bool StateManager::get_save_eq_to_preset() const
{
    const auto document = read_settings_document();
    if (document == nullptr)
        return false;
    const auto first = document->getStringAttribute (saveEqAttribute).trimStart()[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

void StateManager::set_save_eq_to_preset (bool shouldSave)
{
    update_settings_document ([shouldSave] (juce::XmlElement& root)
                              { root.setAttribute (saveEqAttribute, shouldSave ? 1 : 0); });
}

juce::String StateManager::get_last_creator() const
{
    const auto document = read_settings_document();
    return document != nullptr ? document->getStringAttribute (lastCreatorAttribute) : juce::String();
}

void StateManager::set_last_creator (const juce::String& creator)
{
    update_settings_document ([&creator] (juce::XmlElement& root) { root.setAttribute (lastCreatorAttribute, creator); });
}
