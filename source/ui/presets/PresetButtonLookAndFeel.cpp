/*
 * Draws text buttons in two passes, the box and then the text over it, using the fills and the
 * ellipsis choice given to the constructor. Both JUCE and drawButtonText get the font from
 * getTextButtonFont, so measured and drawn text agree.
 */
#include "PresetButtonLookAndFeel.h"
#include "ui/Typefaces.h"

PresetButtonLookAndFeel::PresetButtonLookAndFeel (ButtonColours colours, bool ellipsis)
    : typeface (getMenloTypeface()), buttonColours (colours), ellipsisOnButtonText (ellipsis)
{
}

PresetButtonLookAndFeel::~PresetButtonLookAndFeel()
{
    typeface = nullptr;
}

void PresetButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                    bool highlighted, bool down)
{
    // The half-pixel inset puts the outer edge of the one-pixel outline on the button's bounds,
    // where it is not clipped.
    const auto r = button.getLocalBounds().toFloat().reduced (0.5f);
    // Pressed wins over highlighted when both are set.
    g.setColour (juce::Colour (down ? buttonColours.down : highlighted ? buttonColours.highlighted : buttonColours.normal));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

juce::Font PresetButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return EditorFonts::makeFont (typeface, (float) buttonHeight / 2.0f);
}

void PresetButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // Disabled is tested first, so hovering does not brighten a disabled button.
    g.setColour (juce::Colours::white.withAlpha (! button.isEnabled() ? 0.4f : highlighted ? 1.0f : 0.8f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, ellipsisOnButtonText);
}
