// The preset browser's frame: its construction, where everything lies, and the painting of the
// title bar and the FOLDERS and PRESETS columns. The list model is in PresetBrowserList.cpp, the INFO
// column in PresetBrowserInfo.cpp, the pointer and keys in PresetBrowserNavigation.cpp, and the
// favourites in PresetBrowserFavourites.cpp.
#include "PresetBrowser.h"
#include "ui/Typefaces.h"


// Derives the whole layout from the size alone, so painting, row bounds and scroll limits agree as
// long as they use it with the same size. For 800 x 500 the title takes 32, the columns are 200,
// 320 and 280 wide, and the lists start at y = 38 with heights of 416 (folders) and 448 (presets).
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
    // The last column takes what the two truncated widths leave, so the three add up to W without
    // a gap.
    g.infoWidth = juce::jmax (0, W - g.infoX);

    // The folder column gives up 40 pixels at the bottom, where resized puts the "Open Folder"
    // button; the preset column gives up 8. The inner jmin keeps both bands from going negative in
    // a very low window.
    const auto folderBand = H - T - juce::jmin (H - T, 40);
    const auto presetBand = H - T - juce::jmin (H - T, 8);
    g.folderList = { 0, T + 6, juce::jmax (0, g.folderWidth), juce::jmax (0, folderBand - 12) };
    g.presetList = { g.presetX, T + 6, g.presetWidth, juce::jmax (0, presetBand - 12) };
    g.info = { g.infoX, T + 6, g.infoWidth, g.presetList.getHeight() };
    // The column heading takes 20 pixels of the list. The division counts whole rows, so a row cut
    // off at the bottom does not count as fitting and can still be scrolled fully into view.
    g.folderRowsThatFit = (juce::jmax (0, folderBand - 12) - 20) / rowHeight;
    g.presetRowsThatFit = (juce::jmax (0, presetBand - 12) - 20) / rowHeight;
    return g;
}

// ---- construction ---------------------------------------------------------------------------------

PresetBrowser::PresetBrowser (StateManager* state) : stateManager (state)
{
    setLookAndFeel (&lookAndFeel);

    // The handler runs from a copy, so it stays alive even if onOpenFolder is replaced during the
    // call. With no handler set the click does nothing.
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
        // A click on a button must not give it the keyboard focus, or key presses would go to the
        // button first instead of to the browser.
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    // The folders come first: the selection is kept as row numbers, which mean nothing until the
    // rows exist.
    populateFolders();
    selectCurrentPreset();
}

PresetBrowser::~PresetBrowser()
{
    // The popup is taken down while the browser and its look and feel are still whole.
    if (filterPopup != nullptr)
    {
        removeChildComponent (filterPopup.get());
        filterPopup.reset();
    }
    // JUCE requires that no component still refers to a look and feel when it is destroyed, and
    // this one is a member of the browser.
    setLookAndFeel (nullptr);
}

juce::Font PresetBrowser::font (float height) const
{
    return EditorFonts::makeFont (lookAndFeel.getTypeface(), height);
}

// ---- geometry -------------------------------------------------------------------------------------

int PresetBrowser::getMaxFolderScroll() const
{
    // The largest first row that still fills the list: 30 folders with 18 fitting give 12, and a
    // list that fits completely gives 0.
    return juce::jmax (0, (int) visibleFolders.size() - geometry (getWidth(), getHeight()).folderRowsThatFit);
}

int PresetBrowser::getMaxPresetScroll() const
{
    return juce::jmax (0, (int) shownPresets.size() - geometry (getWidth(), getHeight()).presetRowsThatFit);
}

// The offset of 26 is the 6 pixel margin above the list plus the 20 pixel heading, and must match
// the y that paintPresets uses, or the bounds would not lie on the drawn row. Rows scrolled out of
// view get bounds outside the list; nothing is clipped here.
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
    // The width depends on where resized last put the filter button. At a browser width of 800
    // without a filter the button starts at 672, which leaves 672 - 8 - 100 = 564 pixels; a narrow
    // browser leaves 0.
    return { left, 0, juce::jmax (0, filterButton.getX() - 8 - left), g.titleHeight };
}

// The folder counterpart of getPresetRowBounds, tied in the same way to the y in paintFolders.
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

    // The filter button's width, text and toggle state are derived from selectedTags here, so
    // running resized again brings them in line after the tags change.
    const auto filtering = ! selectedTags.isEmpty();
    const auto filterWidth = filtering ? 110 : 90;
    filterButton.setBounds (W - filterWidth - 38, 4, filterWidth, 24);
    filterButton.setButtonText (filtering ? "Filtering (" + juce::String (selectedTags.size()) + ")" : juce::String ("Filter By Tag"));
    // With a notification JUCE would treat this as a click and run onClick, which opens or closes
    // the popup.
    filterButton.setToggleState (filtering, juce::dontSendNotification);

    openFolderButton.setBounds (12, H - 32, 100, 24);

    if (filterPopup != nullptr)
    {
        // The popup is at most 400 x 200 and shrinks to keep 10 pixels at each side and 50 below
        // its top of 42. A browser 200 high leaves it 108.
        const auto pw = juce::jmin (W - 20, 400);
        const auto ph = juce::jmin (H - 92, 200);
        filterPopup->setBounds (W / 2 - pw / 2, 42, juce::jmax (0, pw), juce::jmax (0, ph));
    }

    // A taller browser fits more rows and so lowers the limit; an old offset beyond it would leave
    // blank space under the last row.
    folderScroll = juce::jlimit (0, getMaxFolderScroll(), folderScroll);
    presetScroll = juce::jlimit (0, getMaxPresetScroll(), presetScroll);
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
    // The inset of half a pixel keeps the one pixel stroke inside the bounds, where it is not cut
    // off.
    gr.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);

    gr.setFont (font (16.0f));
    gr.setColour (juce::Colours::white);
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

// Draws a track along the right edge of a column and a thumb for the visible share of the rows.
// Nothing is drawn when there is nothing to scroll, which also keeps the divisions by count and
// maxScroll away from zero.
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
    // The thumb covers the share of rows that fit, but at least a tenth of the track and 20
    // pixels, so it stays visible in long lists. With a track 396 high and half the rows fitting,
    // the thumb is 198 high, and a scroll halfway to maxScroll moves it down by 99.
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
        // Keeps a partly visible last row from running past the list. The clip ends with this
        // block, so the scroll bar is drawn without it.
        gr.reduceClipRegion (0, T + 26, g.folderWidth, g.folderList.getHeight() - 20);
        for (int r = folderScroll; r < (int) visibleFolders.size(); ++r)
        {
            const auto y = T + 26 + (r - folderScroll) * rowHeight;
            if (y >= g.folderList.getBottom())
                break;
            // Two steps of indexing: r is a row on screen, visibleFolders maps it to an entry, and
            // folderEntries holds the entry. Selection and hover are compared as rows, not as
            // entries.
            const auto& entry = folderEntries[(size_t) visibleFolders[(size_t) r]];
            if (r == selectedFolder || r == hoveredFolder)
            {
                gr.setColour (whiteAt (r == selectedFolder ? 0.15f : 0.08f));
                gr.fillRect (0, y, g.folderWidth, rowHeight);
            }
            // Each level moves the label 12 pixels to the right. The limit keeps the text width
            // from going below 0 for deep folders; at a width of 200, depth 2 gives a label from x
            // = 32 that is 160 wide.
            const auto indent = juce::jmin (g.folderWidth - 16, entry.depth * 12);
            gr.setFont (font (entry.depth == 0 ? 14.0f : 12.0f));
            gr.setColour (r == selectedFolder ? juce::Colours::white : whiteAt (entry.depth == 0 ? 0.7f : 0.6f));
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
        // The row loop below does not run for an empty list, so this text stands alone.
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
            gr.setColour (selected ? juce::Colours::white : whiteAt (0.7f));
            // The name ends 40 pixels before the column's right edge: a width of 320 gives it 272
            // from an inset of 8. In a column no wider than the heart, the name gets no width and
            // the heart takes it all.
            const auto nameWidth = g.presetWidth > heartWidth ? juce::jmax (0, g.presetWidth - 48) : 0;
            gr.drawText (row.name, juce::Rectangle<int> (g.presetX + 8, y, nameWidth, rowHeight), juce::Justification::centredLeft, true);

            const auto heartBox = juce::jmin (g.presetWidth, heartWidth);
            // The folder is looked up for each row, since is_favorite needs folder and name
            // together. A row without a folder, or a browser without a state manager, shows as not
            // favourite.
            const auto folder = folderForRow (r);
            const auto favourite = stateManager != nullptr && folder.isNotEmpty() && stateManager->is_favorite (folder, row.name);
            const auto heartHovered = r == hoveredHeart;
            // The embedded fixed-width face has no heart glyphs: the system face draws them.
            gr.setFont (EditorFonts::makeFont (juce::Typeface::Ptr(), 18.0f));
            if (favourite)
                gr.setColour (juce::Colour (heartHovered ? 0xffff6478u : 0xffdc5064u));
            else
                gr.setColour (whiteAt (heartHovered ? 0.5f : 0.25f));
            // The literals are UTF-8 bytes, so they must go through fromUTF8; the plain String
            // constructor expects ASCII.
            gr.drawText (juce::String::fromUTF8 (favourite ? "\xe2\x99\xa5" : "\xe2\x99\xa1"),
                         juce::Rectangle<int> (g.presetX + g.presetWidth - heartBox, y, heartBox, rowHeight), juce::Justification::centred, false);
            // The name font is set once before the loop, so it has to be put back after the heart
            // or the next row's name would use the heart's font.
            gr.setFont (font (14.0f));
        }
    }
    paintScrollBar (gr, g.presetList, g.presetX, g.presetWidth, (int) shownPresets.size(), presetScroll, getMaxPresetScroll());
}
