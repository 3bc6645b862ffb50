#include "StateManager.h"
#include "state/StateFiles.h"

#include <cerrno>

namespace
{
const juce::Identifier settingsRootTag ("Settings");
const juce::Identifier favoritesAttribute ("favorites");
const juce::Identifier saveEqAttribute ("saveEqToPreset");
const juce::Identifier lastCreatorAttribute ("lastCreator");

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

// A name beside `file` that says it could not be read and that nothing holds yet:
// settings.unreadable-<date and time>.xml, then with -2, -3, ... after it.
juce::File unreadableCopyName (const juce::File& file)
{
    const auto stem = file.getFileNameWithoutExtension() + ".unreadable-"
                    + juce::Time::getCurrentTime().formatted ("%Y-%m-%d-%H%M%S");
    auto candidate = file.getSiblingFile (stem + file.getFileExtension());
    for (int n = 2; candidate.exists() || candidate.isSymbolicLink(); ++n)
        candidate = file.getSiblingFile (stem + "-" + juce::String (n) + file.getFileExtension());
    return candidate;
}
} // namespace

juce::File StateManager::get_settings_file() const
{
    return presets_folder.getParentDirectory().getChildFile ("settings.xml");
}

juce::File StateManager::get_files_lock_file() const
{
    return get_settings_file().getSiblingFile ("settings.xml.lock");
}

std::unique_ptr<juce::XmlElement> StateManager::read_settings_document() const
{
    return vortane::readXmlFile (get_settings_file());
}

juce::Result StateManager::write_settings_xml (const juce::XmlElement& element, const juce::File& target)
{
    target.getParentDirectory().createDirectory();
    return vortane::writeXmlFileAtomically (element, target, vortane::settingsTemporaryExtension);
}

juce::Result StateManager::update_settings_document (const std::function<void (juce::XmlElement&, bool)>& change) const
{
    const auto file = get_settings_file();
    file.getParentDirectory().createDirectory();

    // Read, edit and write as one step for every instance in every process sharing the file.
    const vortane::InterProcessFileLock lock (get_files_lock_file(), files_lock_timeout_ms);
    if (lock.result().failed())
        return lock.result();

    auto reading = vortane::readXmlFileReporting (file);
    if (reading.readError != 0)
    {
        // Out of reach for now (no descriptor left in a crowded host, no permission, a disk
        // error): that says nothing about what the file holds, so it stays exactly as it is.
        const auto reason = vortane::describeReadError (reading.readError);
        juce::Logger::writeToLog ("VORTANE: " + file.getFullPathName() + " could not be read (" + reason
                                  + "); it was left as it is and nothing was written.");
        return juce::Result::fail ("the settings file could not be read: " + reason);
    }

    const bool fresh = reading.document == nullptr;
    auto document = fresh ? std::make_unique<juce::XmlElement> (settingsRootTag) : std::move (reading.document);

    // A file whose bytes were read and refused (one byte of another encoding, a hand edit) holds
    // favourites and settings that a fresh document would wipe: a copy of it is kept under a name
    // that says so before the new one replaces it, so that settings.xml is there at every moment.
    // (An empty file holds nothing.)
    juce::File aside;
    if (fresh && reading.refusal.isNotEmpty() && reading.bytes.getSize() > 0)
    {
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt)
        {
            aside = unreadableCopyName (file);
            error = vortane::linkOrCopyFile (file, reading.bytes, aside);
        }
        if (error != 0)
        {
            const auto reason = vortane::describeFileError (error);
            juce::Logger::writeToLog ("VORTANE: " + file.getFullPathName() + " " + reading.refusal
                                      + "; it could not be kept aside (" + reason + "), so it was left as it is and nothing was written.");
            return juce::Result::fail ("the unreadable settings file could not be moved aside: " + reason);
        }
    }

    change (*document, fresh);
    const auto written = write_settings_xml (*document, file);
    if (aside == juce::File())
        return written;

    if (written.failed())
    {
        // The refused file is still settings.xml, untouched: the copy is not needed.
        aside.deleteFile();
        juce::Logger::writeToLog ("VORTANE: " + file.getFullPathName() + " " + reading.refusal
                                  + "; a new settings file could not be written (" + written.getErrorMessage()
                                  + "), so it was left as it is.");
        return written;
    }
    // The writer synced the folder it renamed into; the copy's name is in settings.xml's own
    // folder, which is another one only when settings.xml is a link.
    if (file.isSymbolicLink())
        vortane::syncFolder (aside.getParentDirectory());
    juce::Logger::writeToLog ("VORTANE: " + file.getFullPathName() + " " + reading.refusal + "; it was kept as "
                              + aside.getFileName() + " and a new settings file was started.");
    return written;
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

juce::Result StateManager::set_favorite (const juce::String& folder, const juce::String& name, bool on)
{
    const auto key = folder + "/" + name;

    // Start from the file's favorites, not this instance's copy from its construction: another
    // instance may have changed them since, and its changes must survive this one. Only a file
    // without favorites to read starts from this instance's copy.
    auto stored = favorites;
    auto merged = favorites;
    const auto result = update_settings_document ([&] (juce::XmlElement& root, bool fresh)
    {
        if (! fresh)
            stored = parseFavorites (&root);
        merged = stored;
        if (on)
            merged.insert (key);
        else
            merged.erase (key);
        root.setAttribute (favoritesAttribute, joinFavorites (merged));
    });

    // The hearts show what is stored: the change only when it reached the file.
    favorites = result.wasOk() ? std::move (merged) : std::move (stored);
    return result;
}

juce::Result StateManager::write_favorites()
{
    const auto value = joinFavorites (favorites);
    auto stored = favorites;
    const auto result = update_settings_document ([&] (juce::XmlElement& root, bool fresh)
    {
        if (! fresh)
            stored = parseFavorites (&root);
        root.setAttribute (favoritesAttribute, value);
    });
    if (result.failed())
        favorites = std::move (stored);
    return result;
}

// ---- the other settings -------------------------------------------------------------------------------

bool StateManager::get_save_eq_to_preset() const
{
    const auto reading = vortane::readXmlFileReporting (get_settings_file());
    if (reading.readError != 0)
        return save_eq_last_known.load();
    bool value = false;
    if (reading.document != nullptr)
    {
        const auto first = reading.document->getStringAttribute (saveEqAttribute).trimStart()[0];
        value = first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
    }
    save_eq_last_known.store (value);
    return value;
}

juce::Result StateManager::set_save_eq_to_preset (bool shouldSave)
{
    const auto result = update_settings_document ([shouldSave] (juce::XmlElement& root, bool)
                                                  { root.setAttribute (saveEqAttribute, shouldSave ? 1 : 0); });
    if (result.wasOk())
        save_eq_last_known.store (shouldSave);
    return result;
}

juce::String StateManager::get_last_creator() const
{
    const auto document = read_settings_document();
    return document != nullptr ? document->getStringAttribute (lastCreatorAttribute) : juce::String();
}

juce::Result StateManager::set_last_creator (const juce::String& creator)
{
    return update_settings_document ([&creator] (juce::XmlElement& root, bool)
                                     { root.setAttribute (lastCreatorAttribute, creator); });
}
