#include "PresetBrowserLookAndFeel.h"
#include "ui/Typefaces.h"

PresetBrowserLookAndFeel::PresetBrowserLookAndFeel() : typeface (getMenloTypeface()) {}

PresetBrowserLookAndFeel::~PresetBrowserLookAndFeel()
{
    typeface = nullptr;
}

void PresetBrowserLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                     bool highlighted, bool down)
{
    const auto r = button.getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (down ? 0xff545454u : highlighted ? 0xff444444u : 0xff323232u));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

juce::Font PresetBrowserLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return EditorFonts::makeFont (typeface, (float) buttonHeight / 2.0f);
}

void PresetBrowserLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (juce::Colours::white.withAlpha (! button.isEnabled() ? 0.4f : highlighted ? 1.0f : 0.8f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void PresetBrowserLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    if (label.isBeingEdited())
        return;
    g.setFont (typeface != nullptr ? EditorFonts::makeFont (typeface, label.getFont().getHeight()) : label.getFont());
    g.setColour (label.findColour (juce::Label::textColourId));
    g.drawText (label.getText(), juce::Rectangle<int> (4, 0, juce::jmax (0, label.getWidth() - 8), label.getHeight()),
                label.getJustificationType(), true);
}
