/*
 * Gives the preset browser its three button fills, leaving the button drawing to the base class,
 * and draws labels in that class's typeface.
 */
#include "PresetBrowserLookAndFeel.h"
#include "ui/Typefaces.h"

// A button text too long for its button is cut, without an ellipsis.
PresetBrowserLookAndFeel::PresetBrowserLookAndFeel()
    : PresetButtonLookAndFeel ({ 0xff323232u, 0xff444444u, 0xff545454u }, false)
{
}

void PresetBrowserLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    // While the label is being edited its text editor shows the text, so drawing it here too would
    // double it.
    if (label.isBeingEdited())
        return;
    const auto& typeface = getTypeface();
    g.setFont (typeface != nullptr ? EditorFonts::makeFont (typeface, label.getFont().getHeight()) : label.getFont());
    g.setColour (label.findColour (juce::Label::textColourId));
    g.drawText (label.getText(), juce::Rectangle<int> (4, 0, juce::jmax (0, label.getWidth() - 8), label.getHeight()),
                label.getJustificationType(), true);
}
