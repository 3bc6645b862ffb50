/*
 * Places chips in rows and lets a viewport scroll them once the rows are higher than the area.
 * Adding a chip or resizing the area runs the same layout: widths from the text lengths,
 * rectangles from the widths, then the size of the scrolled content.
 */
#include "TagChipArea.h"

int TagChipArea::chipWidth (const juce::String& text, const Flow& flow)
{
    // The width is estimated from the character count, not measured, which suits a fixed-width
    // face.
    return juce::jmax (flow.minWidth, (int) ((float) text.length() * flow.perCharacter + flow.extra));
}

std::vector<juce::Rectangle<int>> TagChipArea::layOut (const std::vector<int>& widths, int areaWidth, const Flow& flow)
{
    std::vector<juce::Rectangle<int>> result;
    result.reserve (widths.size());
    int x = 0, y = 0;
    for (const auto w : widths)
    {
        // Three chips of 60 with gap 2 in a width of 130 start at x = 0 and 62, then the third
        // would end at 184 and moves to (0, rowStep). The x > 0 test keeps a chip wider than the
        // area from leaving an empty row.
        if (x + w > areaWidth && x > 0)
        {
            x = 0;
            y += flow.rowStep;
        }
        result.emplace_back (x, y, w, flow.height);
        x += w + flow.gap;
    }
    return result;
}

TagChipArea::TagChipArea (Flow flowIn) : flow (flowIn)
{
    // Passing false keeps ownership here: content is a member and must not be deleted by the
    // viewport.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.setSingleStepSizes (flow.rowStep, flow.rowStep);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha (0.3f));
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colours::white.withAlpha (0.1f));
    addAndMakeVisible (viewport);
}

TagChipArea::~TagChipArea()
{
    content.removeAllChildren();
}

void TagChipArea::addChip (juce::Button& chip)
{
    chips.push_back (&chip);
    content.addAndMakeVisible (chip);
    resized();
}

void TagChipArea::resized()
{
    std::vector<int> widths;
    widths.reserve (chips.size());
    for (auto* chip : chips)
        widths.push_back (chipWidth (chip->getButtonText(), flow));

    // The last chip is in the lowest row, so its bottom gives the height; half the space between
    // rows is added below it.
    const auto heightOf = [this] (const std::vector<juce::Rectangle<int>>& rects)
    { return rects.empty() ? 0 : rects.back().getBottom() + (flow.rowStep - flow.height) / 2; };

    // Rows as the full width allows; when they do not fit, again beside the scroll bar.
    auto rects = layOut (widths, getWidth(), flow);
    auto height = heightOf (rects);
    const bool scrolls = height > getHeight();
    if (scrolls)
    {
        rects = layOut (widths, juce::jmax (0, getWidth() - scrollBarThickness - 2), flow);
        height = heightOf (rects);
    }

    for (size_t i = 0; i < chips.size(); ++i)
        chips[i]->setBounds (rects[i]);

    const auto position = viewport.getViewPosition();
    viewport.setScrollBarsShown (scrolls, false);
    viewport.setBounds (getLocalBounds());
    // Content is at least as high as the area, so isScrollable() turns true only when the rows
    // overflow.
    content.setSize (juce::jmax (0, getWidth() - (scrolls ? scrollBarThickness + 2 : 0)), juce::jmax (height, getHeight()));
    // Resizing can move the view, so the old position is set again; the viewport limits it to the
    // new range.
    viewport.setViewPosition (position);
}

void TagChipArea::scrollToShow (juce::Button& chip)
{
    // Both rectangles are in content coordinates. A chip at 80 to 98 below a view 60 high moves
    // the view to y = 38; one already in view moves nothing.
    const auto bounds = chip.getBounds();
    const auto view = viewport.getViewArea();
    if (bounds.getY() < view.getY())
        viewport.setViewPosition (0, bounds.getY());
    else if (bounds.getBottom() > view.getBottom())
        viewport.setViewPosition (0, bounds.getBottom() - view.getHeight());
}
