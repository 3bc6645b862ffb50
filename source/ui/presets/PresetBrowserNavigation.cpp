// The preset browser under the pointer and the keys: hover, clicks on folders, presets and hearts,
// the wheel's steps through either list, and the arrow, Return and Escape keys.
#include "PresetBrowser.h"

// Turns a height in a list into a row index. The top 20 pixels hold no rows and give -1; with
// scroll 3, the first rowHeight pixels below them give row 3. The result may lie past the last
// row, so each caller checks it against its list.
int PresetBrowser::rowAt (juce::Rectangle<int> area, int y, int scroll)
{
    if (y < area.getY() + 20)
        return -1;
    return scroll + (y - area.getY() - 20) / rowHeight;
}

// The target wraps at both ends: with 5 presets shown, up from 0 gives 4 and down from 4 gives 0.
// A selection outside the list counts as none, so up starts at the last row and down at the first.
// An empty list gives -1.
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

// Adds up small wheel movements until they reach 0.15 either way, then gives one step and keeps
// the rest: 0.1 held and an unreversed deltaY of -0.1 make 0.2, so step 1 with about 0.05 left.
// One call never gives more than one step.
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
            // The rightmost heartWidth pixels of a row are its heart, so a hovered heart also
            // counts as a hovered preset.
            if (p.x >= g.presetX + g.presetWidth - heartWidth)
                heart = row;
        }
    }

    if (folder == hoveredFolder && preset == hoveredPreset && heart == hoveredHeart)
        return;
    // Compared before the fields are overwritten. Moving from a row to its own heart needs a
    // repaint but must not read the preset's info again.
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
    // Stored before the early return, or small movements would never add up to a step.
    wheelAccumulator = result.accumulator;
    if (result.step == 0)
        return;

    const auto g = geometry (getWidth(), getHeight());
    // The event may come from a child component, so its position is converted to this one's
    // coordinates.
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
        // Runs a copy, so the callable lives through the call even if the handler replaces or
        // destroys this browser's onClose.
        if (auto close = onClose)
            close();
        return true;
    }
    return false;
}
