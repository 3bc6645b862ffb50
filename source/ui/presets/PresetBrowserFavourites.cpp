// The preset browser's favourites: the Favorites row of the folder list, its presets from every
// folder in one sorted list, and the heart that marks or unmarks a preset.
#include "PresetBrowser.h"

#include <algorithm>

const juce::String PresetBrowser::favoritesId ("__favorites__");

std::vector<PresetBrowser::PresetRow> PresetBrowser::favouriteRows() const
{
    std::vector<PresetRow> rows;
    for (const auto& [folder, name] : stateManager->get_favorites())
        rows.push_back ({ folder, name });
    // By name ignoring case; two favourites of one name keep a fixed order by their folders.
    std::stable_sort (rows.begin(), rows.end(), [] (const PresetRow& a, const PresetRow& b)
                      {
                          if (const auto byName = a.name.compareIgnoreCase (b.name); byName != 0)
                              return byName < 0;
                          return a.folder.compareIgnoreCase (b.folder) < 0;
                      });
    return rows;
}

bool PresetBrowser::isFavoritesSelected() const
{
    return getSelectedFolderId() == favoritesId && selectedFolderIsValid();
}

void PresetBrowser::toggleFavorite (int row)
{
    if (stateManager == nullptr)
        return;
    const auto folder = folderForRow (row);
    if (folder.isEmpty())
        return;
    const auto name = shownPresets[(size_t) row].name;
    const auto wasFavorite = stateManager->is_favorite (folder, name);
    const auto stored = stateManager->set_favorite (folder, name, ! wasFavorite);
    // The heart is painted from is_favorite, which answers what is stored.
    notice = stored.failed() ? "Favorite not stored: " + stored.getErrorMessage() + "." : juce::String();
    if (isFavoritesSelected() && wasFavorite && ! stateManager->is_favorite (folder, name))
        loadPresetList (selectedFolder);
    repaint();
}
