#pragma once

#include "PresetBrowserLookAndFeel.h"
#include "TagFilterPopup.h"
#include "state/StateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

// The overlay in which the user finds and loads presets: FOLDERS (the folder tree, Favorites and
// User), PRESETS (the selected folder's presets, each with a favourite heart) and INFO (the preset
// under the pointer), a tag filter, "Open Folder" and "X". It never loads or saves itself: a pick
// goes to onPresetChosen, and the owner decides. A favourite that could not be stored leaves its
// heart as stored and a notice on the title bar's message line (getNoticeArea).
// Message thread only.
class PresetBrowser : public juce::Component
{
public:
    // One folder row.
    struct FolderEntry
    {
        juce::String id;    // relative path with "/" between levels; favoritesId for the Favorites row
        juce::String label; // the folder's own name; "Favorites"
        int depth = 0;
        bool hasSubFolders = false;
    };

    // One preset row: a preset is its folder and its name, never its name alone (two favourites may
    // share a name).
    struct PresetRow
    {
        juce::String folder;
        juce::String name;
        bool operator== (const PresetRow& other) const { return folder == other.folder && name == other.name; }
    };

    // Where everything lies for a browser of W x H.
    struct Geometry
    {
        int titleHeight = 0;
        int folderWidth = 0, presetX = 0, presetWidth = 0, infoX = 0, infoWidth = 0;
        juce::Rectangle<int> folderList, presetList, info;
        int folderRowsThatFit = 0, presetRowsThatFit = 0;
    };
    static Geometry geometry (int width, int height);
    // Row of a list under y (-1 in the header band).
    static int rowAt (juce::Rectangle<int> area, int y, int scroll);
    // The row an arrow key selects, or -1 when none is shown.
    static int arrowKeyTarget (int selected, int shownCount, bool up);
    // One wheel event: the step (-1, 0, +1) and the movement left in the accumulator.
    struct WheelStep
    {
        int step = 0;
        float accumulator = 0.0f;
    };
    static WheelStep wheelStep (float accumulator, const juce::MouseWheelDetails& wheel);

    static const juce::String favoritesId;
    static constexpr int rowHeight = 24;
    static constexpr int heartWidth = 32;

    explicit PresetBrowser (StateManager* stateManager);
    ~PresetBrowser() override;

    std::function<void (const juce::String& folder, const juce::String& name)> onPresetChosen;
    std::function<void()> onClose;
    std::function<void()> onOpenFolder;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // Actions as the mouse and keys reach them (public for the owner's tests).
    void loadPresetList (int visibleFolderRow);
    void selectPreset (int shownRow);
    void setSelectedTags (const juce::StringArray& tags);
    void showFilterPopup();
    void hideFilterPopup();

    // Read access for tests.
    const std::vector<FolderEntry>& getFolderEntries() const noexcept { return folderEntries; }
    juce::StringArray getVisibleFolderIds() const;
    const std::vector<PresetRow>& getShownPresets() const noexcept { return shownPresets; }
    juce::StringArray getShownPresetNames() const;
    int getSelectedFolder() const noexcept { return selectedFolder; }
    juce::String getSelectedFolderId() const;
    int getSelectedPreset() const noexcept { return selectedPreset; }
    int getPresetScroll() const noexcept { return presetScroll; }
    int getFolderScroll() const noexcept { return folderScroll; }
    float getWheelAccumulator() const noexcept { return wheelAccumulator; }
    int getMaxFolderScroll() const;
    int getMaxPresetScroll() const;
    const juce::StringArray& getSelectedTags() const noexcept { return selectedTags; }
    const PresetMetadata& getInfoPreset() const noexcept { return infoPreset; }
    // The message line's text (empty when none) and where it is drawn.
    const juce::String& getNotice() const noexcept { return notice; }
    juce::Rectangle<int> getNoticeArea() const;
    int getHoveredPreset() const noexcept { return hoveredPreset; }
    int getHoveredHeart() const noexcept { return hoveredHeart; }
    bool isExpanded (const juce::String& id) const { return expandedFolders.count (id) > 0; }
    TagFilterPopup* getFilterPopup() noexcept { return filterPopup.get(); }
    juce::TextButton& getFilterButton() noexcept { return filterButton; }
    juce::TextButton& getOpenFolderButton() noexcept { return openFolderButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    // Top-left of a shown preset row or visible folder row in browser coordinates (for clicks).
    juce::Rectangle<int> getPresetRowBounds (int shownRow) const;
    juce::Rectangle<int> getFolderRowBounds (int visibleRow) const;

private:
    // The browser draws in white at a few strengths.
    static juce::Colour whiteAt (float alpha) { return juce::Colours::white.withAlpha (alpha); }

    void populateFolders();
    void rebuildVisibleFolders();
    void applyTagFilter();
    void readPresetInfo (int shownRow);
    void selectCurrentPreset();
    juce::String folderForRow (int shownRow) const;
    bool isFavoritesSelected() const;
    std::vector<PresetRow> favouriteRows() const; // every favourite, by name
    bool selectedFolderIsValid() const { return selectedFolder >= 0 && selectedFolder < (int) visibleFolders.size(); }
    void toggleFavorite (int shownRow);
    juce::Font font (float height) const;
    void paintFolders (juce::Graphics&, const Geometry&);
    void paintPresets (juce::Graphics&, const Geometry&);
    void paintInfo (juce::Graphics&, const Geometry&);
    void paintScrollBar (juce::Graphics&, juce::Rectangle<int> list, int columnX, int columnWidth, int count, int scroll, int maxScroll);

    StateManager* stateManager = nullptr;
    PresetBrowserLookAndFeel lookAndFeel;
    std::vector<FolderEntry> folderEntries;
    std::vector<int> visibleFolders; // indices into folderEntries
    std::set<juce::String> expandedFolders;
    std::vector<PresetRow> folderPresets;
    std::vector<PresetRow> shownPresets;
    int selectedFolder = -1;
    int selectedPreset = -1;
    int hoveredFolder = -1, hoveredPreset = -1, hoveredHeart = -1;
    int folderScroll = 0, presetScroll = 0;
    float wheelAccumulator = 0.0f;
    juce::StringArray selectedTags;
    juce::TextButton filterButton { "Filter By Tag" };
    std::unique_ptr<TagFilterPopup> filterPopup;
    PresetMetadata infoPreset;
    juce::String notice;
    juce::TextButton openFolderButton { "Open Folder" };
    juce::TextButton closeButton { "X" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
