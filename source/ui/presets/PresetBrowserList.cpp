// The preset browser's list model: the folder tree as shown (Factory first, then the user's folders,
// Favorites, User), the presets of the selected folder through the tag filter, and the selection,
// which follows a preset, not a position.
#include "PresetBrowser.h"
#include "PresetMetadataCache.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

namespace
{
// The folder's real location with every link resolved; empty when it cannot be resolved.
std::string canonicalPath (const juce::File& folder)
{
    // With an error code, a missing folder or a broken link is reported here instead of throwing
    // out of the folder walk.
    std::error_code error;
    const auto path = std::filesystem::canonical (std::filesystem::path (folder.getFullPathName().toStdString()), error);
    return error ? std::string() : path.string();
}

// A case-sensitive prefix test. An id begins with its top folder's name, so "Factory/Pads" counts
// along with "Factory", and so would "Factory Extras".
bool startsWithFactory (const juce::String& id)
{
    return id.startsWith ("Factory");
}

// Closes a component's life after the handler that asked for it has returned.
template <typename Owned>
void deleteAfterHandler (std::unique_ptr<Owned>& owned)
{
    if (owned == nullptr)
        return;
    // Leaving the parent takes the component off the screen at once, although the object lives on
    // until the message is handled.
    if (auto* parent = owned->getParentComponent())
        parent->removeChildComponent (owned.get());
    // The message callback must be copyable, which a unique_ptr capture is not. The release leaves
    // the caller's pointer null straight away, and the callback's copy keeps the object alive
    // until the message loop has run it.
    std::shared_ptr<Owned> doomed (owned.release());
    juce::MessageManager::callAsync ([doomed] {});
}
} // namespace

// ---- folders --------------------------------------------------------------------------------------

void PresetBrowser::populateFolders()
{
    // Both lists are cleared before the null check, so without a state manager the browser has no
    // folder rows at all.
    folderEntries.clear();
    visibleFolders.clear();
    if (stateManager == nullptr)
        return;

    std::vector<FolderEntry> walked;
    // A link may lead back to a folder above it: the walk does not enter a folder it is already
    // inside, so such a loop ends where it comes back.
    std::vector<std::string> enclosing { canonicalPath (stateManager->presets_folder) };
    // A std::function, because the lambda has to call itself by name. It lists a parent before its
    // children.
    std::function<void (const juce::File&, const juce::String&, int)> walk;
    walk = [&] (const juce::File& directory, const juce::String& parentId, int depth)
    {
        auto folders = directory.findChildFiles (juce::File::findDirectories, false, "*");
        std::sort (folders.begin(), folders.end(), [] (const juce::File& a, const juce::File& b)
                   { return StateManager::compare_folder_names (a, b) < 0; });

        for (const auto& folder : folders)
        {
            const auto realPath = canonicalPath (folder);
            // A folder whose real path cannot be resolved is left out together with everything
            // below it.
            if (realPath.empty() || std::find (enclosing.begin(), enclosing.end(), realPath) != enclosing.end())
                continue;

            FolderEntry entry;
            entry.label = folder.getFileName();
            entry.id = parentId.isEmpty() ? entry.label : parentId + "/" + entry.label;
            entry.depth = depth;
            entry.hasSubFolders = ! folder.findChildFiles (juce::File::findDirectories, false, "*").isEmpty();
            walked.push_back (entry);

            // The stack holds only the folders above the current one, and the pop must match the
            // push. Two sibling links to one folder are therefore both listed; only a way back
            // into an enclosing folder is cut.
            enclosing.push_back (realPath);
            walk (folder, entry.id, depth + 1);
            enclosing.pop_back();
        }
    };
    walk (stateManager->presets_folder, {}, 0);

    // Each pass over the walked folders keeps their sorted order within its group.
    for (const auto& entry : walked)
        if (startsWithFactory (entry.id))
            folderEntries.push_back (entry);
    for (const auto& entry : walked)
        if (! startsWithFactory (entry.id) && ! entry.id.equalsIgnoreCase ("User"))
            folderEntries.push_back (entry);
    // Added even when the presets folder is empty, so with a state manager there is at least one
    // row to select.
    folderEntries.push_back ({ favoritesId, "Favorites", 0, false });
    for (const auto& entry : walked)
        if (! startsWithFactory (entry.id) && entry.id.equalsIgnoreCase ("User"))
            folderEntries.push_back (entry);

    rebuildVisibleFolders();
}

// Lists a folder only when each of its ancestors is expanded: "A/B/C" needs both "A/B" and "A" in
// expandedFolders. Run it after a change to folderEntries or expandedFolders. It leaves
// selectedFolder alone, so a caller that changes the rows has to set that index again.
void PresetBrowser::rebuildVisibleFolders()
{
    visibleFolders.clear();
    for (size_t i = 0; i < folderEntries.size(); ++i)
    {
        auto prefix = folderEntries[i].id;
        bool visible = true;
        if (folderEntries[i].depth > 0)
        {
            while (prefix.containsChar ('/'))
            {
                prefix = prefix.upToLastOccurrenceOf ("/", false, false);
                if (expandedFolders.count (prefix) == 0)
                {
                    visible = false;
                    break;
                }
            }
        }
        if (visible)
            visibleFolders.push_back ((int) i);
    }
}

juce::StringArray PresetBrowser::getVisibleFolderIds() const
{
    juce::StringArray ids;
    for (const auto index : visibleFolders)
        ids.add (folderEntries[(size_t) index].id);
    return ids;
}

// Goes through two levels: selectedFolder is a position in visibleFolders, whose value is an index
// into folderEntries. Without a valid selection the id is empty.
juce::String PresetBrowser::getSelectedFolderId() const
{
    return selectedFolderIsValid() ? folderEntries[(size_t) visibleFolders[(size_t) selectedFolder]].id : juce::String();
}

// Selects a folder row and lists its presets. On a folder with subfolders, each call also flips it
// between expanded and collapsed, so calling this just to refresh such a row changes the tree.
void PresetBrowser::loadPresetList (int row)
{
    if (row < 0 || row >= (int) visibleFolders.size())
        return;

    const auto entry = folderEntries[(size_t) visibleFolders[(size_t) row]];
    if (entry.hasSubFolders)
    {
        // erase returns 0 when the folder was not expanded, which makes this a toggle. Expanded
        // folders below it keep their ids in the set, so they reappear expanded when it is opened
        // again.
        if (expandedFolders.erase (entry.id) == 0)
            expandedFolders.insert (entry.id);
        rebuildVisibleFolders();
        // The rebuild may move the row, so it is found again by id before it becomes the
        // selection.
        for (size_t i = 0; i < visibleFolders.size(); ++i)
            if (folderEntries[(size_t) visibleFolders[i]].id == entry.id)
                row = (int) i;
        // Collapsing shortens the list, which could leave the old scroll position past its end.
        folderScroll = juce::jlimit (0, getMaxFolderScroll(), folderScroll);
    }

    selectedFolder = row;
    // Position and old rows go before the filter runs; otherwise applyTagFilter would carry the
    // previous folder's selection over.
    selectedPreset = -1;
    presetScroll = 0;
    folderPresets.clear();
    shownPresets.clear();

    if (stateManager != nullptr)
    {
        if (entry.id != favoritesId)
        {
            for (const auto& name : stateManager->get_presets_in_folder (entry.id))
                folderPresets.push_back ({ entry.id, name });
        }
        else
        {
            folderPresets = favouriteRows();
        }
    }

    applyTagFilter();
    repaint();
}

// Under Favorites the rows come from different folders, so the answer is the row's own folder, not
// the selected one. An empty result means there is no such row, and callers stop on it.
juce::String PresetBrowser::folderForRow (int row) const
{
    if (! selectedFolderIsValid() || row < 0 || row >= (int) shownPresets.size())
        return {};
    return shownPresets[(size_t) row].folder;
}

// ---- tag filter -----------------------------------------------------------------------------------

void PresetBrowser::applyTagFilter()
{
    // The selection names a preset, not a position: it follows that preset through the new list.
    const auto selected = selectedPreset >= 0 && selectedPreset < (int) shownPresets.size()
                              ? std::optional<PresetRow> (shownPresets[(size_t) selectedPreset])
                              : std::nullopt;

    // The list is rebuilt from folderPresets, which stays unfiltered, so removing a tag brings
    // rows back without reading the folder again.
    shownPresets.clear();
    if (selectedTags.isEmpty())
    {
        shownPresets = folderPresets;
    }
    else if (selectedFolderIsValid())
    {
        for (const auto& row : folderPresets)
        {
            if (stateManager == nullptr)
            {
                shownPresets.push_back (row);
                continue;
            }
            const auto tags = PresetMetadataCache::read (*stateManager, row.folder, row.name).tags;
            // One shared tag is enough, and case counts: with "Bass" and "Pad" selected, a preset
            // tagged only "Pad" stays, while one tagged only "pad" goes.
            const auto matches = std::any_of (selectedTags.begin(), selectedTags.end(),
                                              [&tags] (const juce::String& tag) { return tags.contains (tag, false); });
            if (matches)
                shownPresets.push_back (row);
        }
    }

    // The match is on folder and name together. A preset that the filter hides loses its selection
    // and does not get it back when the filter is lifted.
    selectedPreset = -1;
    if (selected.has_value())
        if (const auto it = std::find (shownPresets.begin(), shownPresets.end(), *selected); it != shownPresets.end())
            selectedPreset = (int) std::distance (shownPresets.begin(), it);

    // Hover indices name rows of the old list; the next pointer move sets them again.
    hoveredPreset = hoveredHeart = -1;
    presetScroll = juce::jlimit (0, getMaxPresetScroll(), presetScroll);
}

void PresetBrowser::setSelectedTags (const juce::StringArray& tags)
{
    selectedTags = tags;
    applyTagFilter();
    resized();
    repaint();
}

void PresetBrowser::showFilterPopup()
{
    // The pop-up starts from the tags now in force. Its callbacks capture this browser, which owns
    // it.
    filterPopup = std::make_unique<TagFilterPopup> (selectedTags);
    filterPopup->onApply = [this] (const juce::StringArray& tags) { setSelectedTags (tags); };
    filterPopup->onClose = [this] { hideFilterPopup(); };
    addAndMakeVisible (*filterPopup);
    filterPopup->toFront (true);
    resized();
}

void PresetBrowser::hideFilterPopup()
{
    // "Done" closes its pop-up from inside its own handler: the pop-up leaves the screen now and is
    // deleted once that handler has returned.
    deleteAfterHandler (filterPopup);
    // The browser takes the keyboard back from the closed pop-up so that keyPressed gets its keys.
    // JUCE expects a component to be showing when it grabs focus.
    if (isShowing())
        grabKeyboardFocus();
}

// ---- presets --------------------------------------------------------------------------------------

juce::StringArray PresetBrowser::getShownPresetNames() const
{
    juce::StringArray names;
    for (const auto& row : shownPresets)
        names.add (row.name);
    return names;
}

void PresetBrowser::selectPreset (int row)
{
    if (row < 0 || row >= (int) shownPresets.size())
        return;

    selectedPreset = row;
    // Scrolls just far enough to show the row: with 10 rows fitting and scroll 0, row 12 gives 12
    // - 10 + 1 = 3, so rows 3 to 12 are shown.
    const auto fit = geometry (getWidth(), getHeight()).presetRowsThatFit;
    if (row < presetScroll)
        presetScroll = row;
    else if (row >= presetScroll + fit)
        presetScroll = row - fit + 1;
    presetScroll = juce::jlimit (0, getMaxPresetScroll(), presetScroll);

    readPresetInfo (row);
    // The handler is called through a copy, so it may replace onPresetChosen while it runs. Folder
    // and name are copies too, and stay valid if the handler changes the list. The browser itself
    // must outlive the call, as repaint follows.
    if (auto chosen = onPresetChosen; chosen && stateManager != nullptr && selectedFolderIsValid())
    {
        const auto folder = folderForRow (row);
        const auto name = shownPresets[(size_t) row].name;
        if (folder.isNotEmpty())
            chosen (folder, name);
    }
    repaint();
}

// Opens the folder of the preset that is already loaded and marks its row. It does not call
// onPresetChosen, so the preset is not loaded a second time.
void PresetBrowser::selectCurrentPreset()
{
    if (stateManager == nullptr || visibleFolders.empty())
        return;

    const auto name = stateManager->get_preset_name (false);
    const auto holdsCurrent = [this, &name] (const FolderEntry& entry)
    {
        // Favorites is a list, not a folder on disk, so it cannot hold the preset file.
        if (entry.id == favoritesId)
            return false;
        const auto file = stateManager->get_preset_file (entry.id, name);
        return file.has_value() && file->existsAsFile();
    };

    // The current preset's own folder first: the same name may lie in several folders.
    const FolderEntry* found = nullptr;
    if (name.isNotEmpty())
    {
        const auto currentFolder = stateManager->get_preset_folder();
        for (const auto& entry : folderEntries)
            if (entry.id == (currentFolder.isEmpty() ? juce::String ("User") : currentFolder) && holdsCurrent (entry))
                found = &entry;
        // The fallback takes the first folder in list order that has a file of this name. The
        // pointer stays valid because folderEntries is not changed while it is in use.
        for (const auto& entry : folderEntries)
            if (found == nullptr && holdsCurrent (entry))
                found = &entry;
    }

    if (found == nullptr)
    {
        loadPresetList (0);
        return;
    }

    const auto id = found->id;
    // Opens the ancestors first, since only a visible row can be selected: for "A/B/C" this adds
    // "A/B" and then "A".
    for (auto prefix = id; prefix.containsChar ('/');)
    {
        prefix = prefix.upToLastOccurrenceOf ("/", false, false);
        expandedFolders.insert (prefix);
    }
    rebuildVisibleFolders();

    for (size_t i = 0; i < visibleFolders.size(); ++i)
    {
        if (folderEntries[(size_t) visibleFolders[i]].id != id)
            continue;
        loadPresetList ((int) i);
        // holdsCurrent has already found a file for this id and name, which is why the optional is
        // read unchecked. The row is matched by the file's own name without its extension. If the
        // tag filter hides the preset, no row is selected.
        const auto listed = stateManager->get_preset_file (id, name)->getFileNameWithoutExtension();
        for (size_t r = 0; r < shownPresets.size(); ++r)
            if (shownPresets[r].name == listed)
            {
                selectedPreset = (int) r;
                readPresetInfo ((int) r);
                break;
            }
        return;
    }
}
