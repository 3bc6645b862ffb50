/*
 * Draws one lane chip from the lane number and the selected and hover flags, and passes each press
 * to the owner's callback. A press leaves the selected flag alone, so the chip looks chosen only
 * once the owner calls setSelected.
 */
#include "LaneSelectorButton.h"

#include "VisualizerPanelRules.h"
#include "ui/Typefaces.h"

LaneSelectorButton::LaneSelectorButton (int laneNumber) : lane (laneNumber)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void LaneSelectorButton::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    repaint();
}

juce::Colour LaneSelectorButton::getLaneColour() const
{
    return VisualizerPanelRules::laneColour (lane);
}

void LaneSelectorButton::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void LaneSelectorButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void LaneSelectorButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick (lane);
}

void LaneSelectorButton::paint (juce::Graphics& g)
{
    using namespace VisualizerPanelRules;
    // The inset keeps the one-pixel outline, which straddles the edge of r, inside the component.
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    constexpr float corner = 4.0f;
    g.setColour (laneChipFill (lane, selected, hover));
    g.fillRoundedRectangle (r, corner);
    g.setColour (laneChipOutline (lane, selected, hover));
    g.drawRoundedRectangle (r, corner, 1.0f);

    g.setColour (laneChipText (selected));
    // A 22-pixel chip is 20 high after the inset, giving a font size of 12.
    g.setFont (EditorFonts::makeFont ("Menlo", 0.6f * r.getHeight()));
    g.drawText (juce::String (lane), r, juce::Justification::centred, true);
}
