#include "PresetBrowser.h"
#include "PresetMetadataCache.h"
#include "ui/Typefaces.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

const juce::String PresetBrowser::favoritesId ("__favorites__");

namespace
{
const juce::Colour white (0xffffffff);

juce::Colour whiteAt (float alpha)
{
    return white.withAlpha (alpha);
}

// The folder's real location with every link resolved; empty when it cannot be resolved.
std::string canonicalPath (const juce::File& folder)
{
    std::error_code error;
    const auto path = std::filesystem::canonical (std::filesystem::path (folder.getFullPathName().toStdString()), error);
    return error ? std::string() : path.string();
}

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
    if (auto* parent = owned->getParentComponent())
        parent->removeChildComponent (owned.get());
    std::shared_ptr<Owned> doomed (owned.release());
    juce::MessageManager::callAsync ([doomed] {});
}
} // namespace

// ---- decisions ------------------------------------------------------------------------------------

PresetBrowser::Geometry PresetBrowser::geometry (int width, int height)
{
    Geometry g;
    const auto W = juce::jmax (0, width);
    const auto H = juce::jmax (0, height);
    g.titleHeight = juce::jmin (H, 32);
    const auto T = g.titleHeight;
    g.folderWidth = juce::jmin (W, (int) ((float) W * 0.25f));
    g.presetWidth = juce::jmax (0, juce::jmin (W - g.folderWidth, (int) ((float) W * 0.4f)));
    g.presetX = g.folderWidth;
    g.infoX = g.folderWidth + g.presetWidth;
    g.infoWidth = juce::jmax (0, W - g.infoX);

    const auto folderBand = H - T - juce::jmin (H - T, 40);
    const auto presetBand = H - T - juce::jmin (H - T, 8);
    g.folderList = { 0, T + 6, juce::jmax (0, g.folderWidth), juce::jmax (0, folderBand - 12) };
    g.presetList = { g.presetX, T + 6, g.presetWidth, juce::jmax (0, presetBand - 12) };
    g.info = { g.infoX, T + 6, g.infoWidth, g.presetList.getHeight() };
    g.folderRowsThatFit = (juce::jmax (0, folderBand - 12) - 20) / rowHeight;
    g.presetRowsThatFit = (juce::jmax (0, presetBand - 12) - 20) / rowHeight;
    return g;
}

int PresetBrowser::rowAt (juce::Rectangle<int> area, int y, int scroll)
{
    if (y < area.getY() + 20)
        return -1;
    return scroll + (y - area.getY() - 20) / rowHeight;
}

int PresetBrowser::arrowKeyTarget (int selected, int shownCount, bool up)
{
    if (shownCount <= 0)
        return -1;
    if (up)
        return (selected > 0 && selected < shownCount ? selected : shownCount) - 1;
    if (selected < 0 || selected >= shownCount)
        return 0;
    return (selected + 1) % shownCount;
}

PresetBrowser::WheelStep PresetBrowser::wheelStep (float accumulator, const juce::MouseWheelDetails& wheel)
{
    WheelStep result;
    const auto d = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    result.accumulator = accumulator - d;
    if (result.accumulator >= 0.15f)
    {
        result.step = 1;
        result.accumulator -= 0.15f;
    }
    else if (result.accumulator <= -0.15f)
    {
        result.step = -1;
        result.accumulator += 0.15f;
    }
    return result;
}

// ---- construction ---------------------------------------------------------------------------------

PresetBrowser::PresetBrowser (StateManager* state) : stateManager (state)
{
    setLookAndFeel (&lookAndFeel);

    openFolderButton.onClick = [this]
    {
        if (auto open = onOpenFolder)
            open();
    };
    closeButton.onClick = [this]
    {
        // A copy: the owner deletes this browser once it is hidden.
        if (auto close = onClose)
            close();
    };
    filterButton.onClick = [this]
    {
        if (filterPopup != nullptr)
            hideFilterPopup();
        else
            showFilterPopup();
    };
    for (auto* button : { &openFolderButton, &closeButton, &filterButton })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    populateFolders();
    selectCurrentPreset();
}

PresetBrowser::~PresetBrowser()
{
    if (filterPopup != nullptr)
    {
        removeChildComponent (filterPopup.get());
        filterPopup.reset();
    }
    setLookAndFeel (nullptr);
}

juce::Font PresetBrowser::font (float height) const
{
    return EditorFonts::makeFont (lookAndFeel.getTypeface(), height);
}

// ---- folders --------------------------------------------------------------------------------------

void PresetBrowser::populateFolders()
{
    folderEntries.clear();
    visibleFolders.clear();
    if (stateManager == nullptr)
        return;

    std::vector<FolderEntry> walked;
    // A link may lead back to a folder above it: the walk does not enter a folder it is already
    // inside, so such a loop ends where it comes back.
    std::vector<std::string> enclosing { canonicalPath (stateManager->presets_folder) };
    std::function<void (const juce::File&, const juce::String&, int)> walk;
    walk = [&] (const juce::File& directory, const juce::String& parentId, int depth)
    {
        auto folders = directory.findChildFiles (juce::File::findDirectories, false, "*");
        std::sort (folders.begin(), folders.end(), [] (const juce::File& a, const juce::File& b)
                   { return StateManager::compare_folder_names (a, b) < 0; });

        for (const auto& folder : folders)
        {
            const auto realPath = canonicalPath (folder);
            if (realPath.empty() || std::find (enclosing.begin(), enclosing.end(), realPath) != enclosing.end())
                continue;

            FolderEntry entry;
            entry.label = folder.getFileName();
            entry.id = parentId.isEmpty() ? entry.label : parentId + "/" + entry.label;
            entry.depth = depth;
            entry.hasSubFolders = ! folder.findChildFiles (juce::File::findDirectories, false, "*").isEmpty();
            walked.push_back (entry);

            enclosing.push_back (realPath);
            walk (folder, entry.id, depth + 1);
            enclosing.pop_back();
        }
    };
    walk (stateManager->presets_folder, {}, 0);

    for (const auto& entry : walked)
        if (startsWithFactory (entry.id))
            folderEntries.push_back (entry);
    for (const auto& entry : walked)
        if (! startsWithFactory (entry.id) && ! entry.id.equalsIgnoreCase ("User"))
            folderEntries.push_back (entry);
    folderEntries.push_back ({ favoritesId, "Favorites", 0, false });
    for (const auto& entry : walked)
        if (! startsWithFactory (entry.id) && entry.id.equalsIgnoreCase ("User"))
            folderEntries.push_back (entry);

    rebuildVisibleFolders();
}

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

juce::String PresetBrowser::getSelectedFolderId() const
{
    return selectedFolderIsValid() ? folderEntries[(size_t) visibleFolders[(size_t) selectedFolder]].id : juce::String();
}

void PresetBrowser::loadPresetList (int row)
{
    if (row < 0 || row >= (int) visibleFolders.size())
        return;

    const auto entry = folderEntries[(size_t) visibleFolders[(size_t) row]];
    if (entry.hasSubFolders)
    {
        if (expandedFolders.erase (entry.id) == 0)
            expandedFolders.insert (entry.id);
        rebuildVisibleFolders();
        for (size_t i = 0; i < visibleFolders.size(); ++i)
            if (folderEntries[(size_t) visibleFolders[i]].id == entry.id)
                row = (int) i;
        folderScroll = juce::jlimit (0, getMaxFolderScroll(), folderScroll);
    }

    selectedFolder = row;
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
            for (const auto& [folder, name] : stateManager->get_favorites())
                folderPresets.push_back ({ folder, name });
            // By name ignoring case; two favourites of one name keep a fixed order by their folders.
            std::stable_sort (folderPresets.begin(), folderPresets.end(), [] (const PresetRow& a, const PresetRow& b)
                              {
                                  if (const auto byName = a.name.compareIgnoreCase (b.name); byName != 0)
                                      return byName < 0;
                                  return a.folder.compareIgnoreCase (b.folder) < 0;
                              });
        }
    }

    applyTagFilter();
    repaint();
}

bool PresetBrowser::isFavoritesSelected() const
{
    return getSelectedFolderId() == favoritesId && selectedFolderIsValid();
}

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
            const auto matches = std::any_of (selectedTags.begin(), selectedTags.end(),
                                              [&tags] (const juce::String& tag) { return tags.contains (tag, false); });
            if (matches)
                shownPresets.push_back (row);
        }
    }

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

void PresetBrowser::readPresetInfo (int row)
{
    if (row >= 0 && row < (int) shownPresets.size() && stateManager != nullptr && selectedFolderIsValid())
        infoPreset = PresetMetadataCache::read (*stateManager, folderForRow (row), shownPresets[(size_t) row].name);
    else
        infoPreset = {};
}

void PresetBrowser::selectPreset (int row)
{
    if (row < 0 || row >= (int) shownPresets.size())
        return;

    selectedPreset = row;
    const auto fit = geometry (getWidth(), getHeight()).presetRowsThatFit;
    if (row < presetScroll)
        presetScroll = row;
    else if (row >= presetScroll + fit)
        presetScroll = row - fit + 1;
    presetScroll = juce::jlimit (0, getMaxPresetScroll(), presetScroll);

    readPresetInfo (row);
    if (auto chosen = onPresetChosen; chosen && stateManager != nullptr && selectedFolderIsValid())
    {
        const auto folder = folderForRow (row);
        const auto name = shownPresets[(size_t) row].name;
        if (folder.isNotEmpty())
            chosen (folder, name);
    }
    repaint();
}

void PresetBrowser::selectCurrentPreset()
{
    if (stateManager == nullptr || visibleFolders.empty())
        return;

    const auto name = stateManager->get_preset_name (false);
    const auto holdsCurrent = [this, &name] (const FolderEntry& entry)
    {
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

// ---- geometry -------------------------------------------------------------------------------------

int PresetBrowser::getMaxFolderScroll() const
{
    return juce::jmax (0, (int) visibleFolders.size() - geometry (getWidth(), getHeight()).folderRowsThatFit);
}

int PresetBrowser::getMaxPresetScroll() const
{
    return juce::jmax (0, (int) shownPresets.size() - geometry (getWidth(), getHeight()).presetRowsThatFit);
}

juce::Rectangle<int> PresetBrowser::getPresetRowBounds (int row) const
{
    const auto g = geometry (getWidth(), getHeight());
    return { g.presetX, g.titleHeight + 26 + (row - presetScroll) * rowHeight, g.presetWidth, rowHeight };
}

juce::Rectangle<int> PresetBrowser::getNoticeArea() const
{
    // On the title bar, between "PRESETS" and the filter button.
    const auto g = geometry (getWidth(), getHeight());
    const auto left = 100;
    return { left, 0, juce::jmax (0, filterButton.getX() - 8 - left), g.titleHeight };
}

juce::Rectangle<int> PresetBrowser::getFolderRowBounds (int row) const
{
    const auto g = geometry (getWidth(), getHeight());
    return { 0, g.titleHeight + 26 + (row - folderScroll) * rowHeight, g.folderWidth, rowHeight };
}

void PresetBrowser::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();
    closeButton.setBounds (W - 30, 6, 24, 20);

    const auto filtering = ! selectedTags.isEmpty();
    const auto filterWidth = filtering ? 110 : 90;
    filterButton.setBounds (W - filterWidth - 38, 4, filterWidth, 24);
    filterButton.setButtonText (filtering ? "Filtering (" + juce::String (selectedTags.size()) + ")" : juce::String ("Filter By Tag"));
    filterButton.setToggleState (filtering, juce::dontSendNotification);

    openFolderButton.setBounds (12, H - 32, 100, 24);

    if (filterPopup != nullptr)
    {
        const auto pw = juce::jmin (W - 20, 400);
        const auto ph = juce::jmin (H - 92, 200);
        filterPopup->setBounds (W / 2 - pw / 2, 42, juce::jmax (0, pw), juce::jmax (0, ph));
    }

    folderScroll = juce::jlimit (0, getMaxFolderScroll(), folderScroll);
    presetScroll = juce::jlimit (0, getMaxPresetScroll(), presetScroll);
}

// ---- mouse and keys -------------------------------------------------------------------------------

void PresetBrowser::mouseMove (const juce::MouseEvent& e)
{
    const auto g = geometry (getWidth(), getHeight());
    const auto p = e.getPosition();
    int folder = -1, preset = -1, heart = -1;

    if (g.folderList.contains (p))
    {
        const auto row = rowAt (g.folderList, p.y, folderScroll);
        if (row >= 0 && row < (int) visibleFolders.size())
            folder = row;
    }
    else if (g.presetList.contains (p))
    {
        const auto row = rowAt (g.presetList, p.y, presetScroll);
        if (row >= 0 && row < (int) shownPresets.size())
        {
            preset = row;
            if (p.x >= g.presetX + g.presetWidth - heartWidth)
                heart = row;
        }
    }

    if (folder == hoveredFolder && preset == hoveredPreset && heart == hoveredHeart)
        return;
    const auto presetChanged = preset != hoveredPreset;
    hoveredFolder = folder;
    hoveredPreset = preset;
    hoveredHeart = heart;
    if (presetChanged)
        readPresetInfo (hoveredPreset);
    repaint();
}

void PresetBrowser::mouseExit (const juce::MouseEvent&)
{
    hoveredFolder = hoveredPreset = hoveredHeart = -1;
    repaint();
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    const auto g = geometry (getWidth(), getHeight());
    const auto p = e.getPosition();

    if (g.folderList.contains (p))
    {
        const auto row = rowAt (g.folderList, p.y, folderScroll);
        if (row >= 0 && row < (int) visibleFolders.size())
            loadPresetList (row);
        return;
    }

    if (! g.presetList.contains (p))
        return;
    const auto row = rowAt (g.presetList, p.y, presetScroll);
    if (row < 0 || row >= (int) shownPresets.size())
        return;

    if (p.x >= g.presetX + g.presetWidth - heartWidth)
        toggleFavorite (row);
    else
        selectPreset (row);
}

void PresetBrowser::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto result = wheelStep (wheelAccumulator, wheel);
    wheelAccumulator = result.accumulator;
    if (result.step == 0)
        return;

    const auto g = geometry (getWidth(), getHeight());
    const auto p = e.getEventRelativeTo (this).getPosition();
    const auto scrolled = [] (int scroll, int step, int maxScroll) { return scroll + step < 0 ? 0 : juce::jmin (maxScroll, scroll + step); };

    if (g.folderList.contains (p))
    {
        const auto next = scrolled (folderScroll, result.step, getMaxFolderScroll());
        if (next != folderScroll)
        {
            folderScroll = next;
            repaint();
        }
    }
    else if (g.presetList.contains (p))
    {
        const auto next = scrolled (presetScroll, result.step, getMaxPresetScroll());
        if (next != presetScroll)
        {
            presetScroll = next;
            repaint();
        }
    }
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const auto target = arrowKeyTarget (selectedPreset, (int) shownPresets.size(), code == juce::KeyPress::upKey);
        if (target >= 0)
            selectPreset (target);
        return true;
    }
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey)
    {
        if (auto close = onClose)
            close();
        return true;
    }
    return false;
}

// ---- painting -------------------------------------------------------------------------------------

void PresetBrowser::paint (juce::Graphics& gr)
{
    const auto W = getWidth();
    const auto g = geometry (W, getHeight());
    const auto bounds = getLocalBounds().toFloat();

    gr.setColour (juce::Colour (0xff1e1e1e).withAlpha (0.95f));
    gr.fillRoundedRectangle (bounds, 8.0f);
    gr.setColour (whiteAt (0.2f));
    gr.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);

    gr.setFont (font (16.0f));
    gr.setColour (white);
    gr.drawText ("PRESETS", juce::Rectangle<int> (12, 0, juce::jmax (0, W - 24), g.titleHeight), juce::Justification::centredLeft, true);

    if (notice.isNotEmpty())
    {
        // The save dialog's message colour and size, up to two lines.
        gr.setFont (font (11.0f));
        gr.setColour (juce::Colour (0xffffa500));
        gr.drawFittedText (notice, getNoticeArea(), juce::Justification::centredLeft, 2, 0.9f);
    }

    gr.setColour (whiteAt (0.1f));
    gr.drawVerticalLine (g.folderWidth, (float) g.folderList.getY(), (float) g.folderList.getBottom());
    gr.drawVerticalLine (g.presetList.getRight(), (float) g.presetList.getY(), (float) g.presetList.getBottom());

    paintFolders (gr, g);
    paintPresets (gr, g);
    paintInfo (gr, g);
}

void PresetBrowser::paintScrollBar (juce::Graphics& gr, juce::Rectangle<int> list, int columnX, int columnWidth, int count,
                                    int scroll, int maxScroll)
{
    if (maxScroll <= 0 || count <= 0)
        return;
    const auto s = juce::jmin (columnWidth, 6);
    const auto rowsHeight = list.getHeight() - 20;
    const juce::Rectangle<float> track ((float) (columnX + columnWidth - s + 1), (float) (list.getY() + 22),
                                        (float) juce::jmax (0, s - 2), (float) juce::jmax (0, rowsHeight - 4));
    gr.setColour (whiteAt (0.1f));
    gr.fillRoundedRectangle (track, 2.0f);
    const auto ratio = juce::jlimit (0.1f, 1.0f, (float) (rowsHeight / rowHeight) / (float) count);
    const auto thumbHeight = juce::jmax (20.0f, (float) (int) (track.getHeight() * ratio));
    const auto thumbTop = track.getY() + (float) (int) ((track.getHeight() - thumbHeight) * (float) scroll / (float) maxScroll);
    gr.setColour (whiteAt (0.3f));
    gr.fillRoundedRectangle (track.withY (thumbTop).withHeight (thumbHeight), 2.0f);
}

void PresetBrowser::paintFolders (juce::Graphics& gr, const Geometry& g)
{
    const auto T = g.titleHeight;
    const auto band = juce::jmin (g.folderList.getHeight(), 20);
    gr.setFont (font (12.0f));
    gr.setColour (whiteAt (0.5f));
    gr.drawText ("FOLDERS", juce::Rectangle<int> (8, T + 6, juce::jmax (0, g.folderWidth - 16), band), juce::Justification::centredLeft, true);

    {
        juce::Graphics::ScopedSaveState clip (gr);
        gr.reduceClipRegion (0, T + 26, g.folderWidth, g.folderList.getHeight() - 20);
        for (int r = folderScroll; r < (int) visibleFolders.size(); ++r)
        {
            const auto y = T + 26 + (r - folderScroll) * rowHeight;
            if (y >= g.folderList.getBottom())
                break;
            const auto& entry = folderEntries[(size_t) visibleFolders[(size_t) r]];
            if (r == selectedFolder || r == hoveredFolder)
            {
                gr.setColour (whiteAt (r == selectedFolder ? 0.15f : 0.08f));
                gr.fillRect (0, y, g.folderWidth, rowHeight);
            }
            const auto indent = juce::jmin (g.folderWidth - 16, entry.depth * 12);
            gr.setFont (font (entry.depth == 0 ? 14.0f : 12.0f));
            gr.setColour (r == selectedFolder ? white : whiteAt (entry.depth == 0 ? 0.7f : 0.6f));
            gr.drawText (entry.label, juce::Rectangle<int> (8 + indent, y, g.folderWidth - 16 - indent, rowHeight),
                         juce::Justification::centredLeft, true);
        }
    }
    paintScrollBar (gr, g.folderList, 0, g.folderWidth, (int) visibleFolders.size(), folderScroll, getMaxFolderScroll());
}

void PresetBrowser::paintPresets (juce::Graphics& gr, const Geometry& g)
{
    const auto T = g.titleHeight;
    const auto band = juce::jmin (g.presetList.getHeight(), 20);
    gr.setFont (font (12.0f));
    gr.setColour (whiteAt (0.5f));
    gr.drawText ("PRESETS", juce::Rectangle<int> (g.presetX + 8, T + 6, juce::jmax (0, g.presetWidth - 16), band),
                 juce::Justification::centredLeft, true);

    {
        juce::Graphics::ScopedSaveState clip (gr);
        gr.reduceClipRegion (g.presetX, T + 26, g.presetWidth, g.presetList.getHeight() - 20);
        gr.setFont (font (14.0f));
        if (shownPresets.empty())
        {
            gr.setColour (whiteAt (0.4f));
            gr.drawText ("No presets", juce::Rectangle<int> (g.presetX + 8, T + 26, juce::jmax (0, g.presetWidth - 16), g.presetList.getHeight() - 20),
                         juce::Justification::centredTop, true);
        }
        for (int r = presetScroll; r < (int) shownPresets.size(); ++r)
        {
            const auto y = T + 26 + (r - presetScroll) * rowHeight;
            if (y >= g.presetList.getBottom())
                break;
            const auto& row = shownPresets[(size_t) r];
            const auto selected = r == selectedPreset;
            if (selected || r == hoveredPreset)
            {
                gr.setColour (whiteAt (selected ? 0.15f : 0.08f));
                gr.fillRect (g.presetX, y, g.presetWidth, rowHeight);
            }
            gr.setColour (selected ? white : whiteAt (0.7f));
            const auto nameWidth = g.presetWidth > heartWidth ? juce::jmax (0, g.presetWidth - 48) : 0;
            gr.drawText (row.name, juce::Rectangle<int> (g.presetX + 8, y, nameWidth, rowHeight), juce::Justification::centredLeft, true);

            const auto heartBox = juce::jmin (g.presetWidth, heartWidth);
            const auto folder = folderForRow (r);
            const auto favourite = stateManager != nullptr && folder.isNotEmpty() && stateManager->is_favorite (folder, row.name);
            const auto heartHovered = r == hoveredHeart;
            // The embedded fixed-width face has no heart glyphs: the system face draws them.
            gr.setFont (EditorFonts::makeFont (juce::Typeface::Ptr(), 18.0f));
            if (favourite)
                gr.setColour (juce::Colour (heartHovered ? 0xffff6478u : 0xffdc5064u));
            else
                gr.setColour (whiteAt (heartHovered ? 0.5f : 0.25f));
            gr.drawText (juce::String::fromUTF8 (favourite ? "\xe2\x99\xa5" : "\xe2\x99\xa1"),
                         juce::Rectangle<int> (g.presetX + g.presetWidth - heartBox, y, heartBox, rowHeight), juce::Justification::centred, false);
            gr.setFont (font (14.0f));
        }
    }
    paintScrollBar (gr, g.presetList, g.presetX, g.presetWidth, (int) shownPresets.size(), presetScroll, getMaxPresetScroll());
}

void PresetBrowser::paintInfo (juce::Graphics& gr, const Geometry& g)
{
    const auto T = g.titleHeight;
    const auto h = g.info.getHeight();
    gr.setFont (font (12.0f));
    gr.setColour (whiteAt (0.5f));
    gr.drawText ("INFO", juce::Rectangle<int> (g.infoX + 8, T + 6, juce::jmax (0, g.infoWidth - 16), juce::jmin (h, 20)),
                 juce::Justification::centredLeft, true);

    const auto x0 = g.infoX + 8;
    const auto w0 = juce::jmax (0, g.infoWidth - 16);
    const auto C = T + juce::jmin (h, 20) + 10;
    const auto B = juce::jmax (0, h - juce::jmin (h, 20) - 8);
    auto y = C;
    auto budget = B;
    const auto take = [&y, &budget] (int nominal)
    {
        const auto used = juce::jmin (budget, nominal);
        const juce::Rectangle<int> area (0, y, 0, used);
        y += used;
        budget -= used;
        return area;
    };

    if (infoPreset.name.isEmpty())
    {
        gr.setFont (font (11.0f));
        gr.setColour (whiteAt (0.4f));
        gr.drawFittedText ("Hover over a preset to see details", juce::Rectangle<int> (x0, C, w0, B), juce::Justification::topLeft, 3);
        return;
    }

    gr.setFont (font (14.0f));
    gr.setColour (white);
    auto area = take (18);
    gr.drawText (infoPreset.name, juce::Rectangle<int> (x0, area.getY(), w0, area.getHeight()), juce::Justification::topLeft, true);

    if (infoPreset.creator.isNotEmpty())
    {
        gr.setFont (font (11.0f));
        gr.setColour (whiteAt (0.6f));
        area = take (14);
        gr.drawText ("by " + infoPreset.creator, juce::Rectangle<int> (x0, area.getY(), w0, area.getHeight()), juce::Justification::topLeft, true);
    }
    else
    {
        take (4);
    }

    if (infoPreset.description.isNotEmpty())
    {
        take (4);
        gr.setFont (font (11.0f));
        gr.setColour (whiteAt (0.7f));
        area = take (40);
        gr.drawFittedText (infoPreset.description, juce::Rectangle<int> (x0, area.getY(), w0, area.getHeight()), juce::Justification::topLeft, 3);
    }

    if (! infoPreset.tags.isEmpty())
    {
        take (6);
        gr.setFont (font (10.0f));
        gr.setColour (whiteAt (0.5f));
        area = take (12);
        gr.drawText ("TAGS", juce::Rectangle<int> (x0, area.getY(), w0, area.getHeight()), juce::Justification::topLeft, true);
        take (3);

        auto cx = x0;
        auto cy = y;
        bool firstOnLine = true;
        for (const auto& tag : infoPreset.tags)
        {
            const auto w = juce::jmax (30, (int) ((float) tag.length() * 6.0f + 12.0f));
            if (cx + w > g.info.getRight() - 8 && ! firstOnLine)
            {
                cx = x0;
                cy += 19;
            }
            if (cy + 16 <= C + B)
            {
                const juce::Rectangle<int> chip (cx, cy, w, 16);
                gr.setColour (juce::Colour (0xff466e96).withAlpha (0.7f));
                gr.fillRoundedRectangle (chip.toFloat(), 3.0f);
                gr.setColour (white);
                gr.drawText (tag, chip, juce::Justification::centred, true);
            }
            cx += w + 3;
            firstOnLine = false;
        }
    }

    if (infoPreset.tags.isEmpty() && infoPreset.creator.isEmpty() && infoPreset.description.isEmpty())
    {
        take (8);
        gr.setFont (font (10.0f));
        gr.setColour (whiteAt (0.3f));
        area = take (14);
        gr.drawText ("No metadata", juce::Rectangle<int> (x0, area.getY(), w0, area.getHeight()), juce::Justification::topLeft, true);
    }
}
