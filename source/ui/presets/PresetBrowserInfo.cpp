// The preset browser's INFO column: the preset under the pointer (or the selected one) with its
// name, creator, description and tags, each taking what room is left.
#include "PresetBrowser.h"
#include "PresetMetadataCache.h"


// Fills infoPreset from the metadata cache for a row of shownPresets. A row outside that list,
// such as -1, empties infoPreset instead, so paintInfo falls back to its hint rather than showing
// stale details.
void PresetBrowser::readPresetInfo (int row)
{
    if (row >= 0 && row < (int) shownPresets.size() && stateManager != nullptr && selectedFolderIsValid())
        infoPreset = PresetMetadataCache::read (*stateManager, folderForRow (row), shownPresets[(size_t) row].name);
    else
        infoPreset = {};
}

// Stacks the fields from top to bottom through one shared height budget, so in a short column the
// later fields are the first to lose their room.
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
    // Hands out the next strip of height, cut to what is left. With h = 100, B is 72: name 18 and
    // creator 14 leave 40, the gap of 4 leaves 36, and the description asks for 40 but gets 36, so
    // nothing remains for the tags. Callers use only the strip's y and height and supply x0 and w0
    // themselves.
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
    gr.setColour (juce::Colours::white);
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
            // The width is estimated from the character count, not measured: 7 characters give 54,
            // and 3 or fewer give the minimum of 30.
            const auto w = juce::jmax (30, (int) ((float) tag.length() * 6.0f + 12.0f));
            // The flag exempts the first chip, which would otherwise leave an empty line above
            // itself when it is wider than the column.
            if (cx + w > g.info.getRight() - 8 && ! firstOnLine)
            {
                cx = x0;
                cy += 19;
            }
            // A chip is drawn only at its full height of 16. Since cy never moves back up, once
            // one chip is too low the rest are left out too.
            if (cy + 16 <= C + B)
            {
                const juce::Rectangle<int> chip (cx, cy, w, 16);
                gr.setColour (juce::Colour (0xff466e96).withAlpha (0.7f));
                gr.fillRoundedRectangle (chip.toFloat(), 3.0f);
                gr.setColour (juce::Colours::white);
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
