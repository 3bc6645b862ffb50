/*
 * Paints the browser and the save dialog as a dark panel with one centred title, and lets a click
 * anywhere on either of them call onClose.
 */
#include "PresetOverlayPlaceholders.h"
#include "ui/Typefaces.h"

namespace
{
void paintOverlay (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title)
{
    // The fill is slightly translucent (alpha 0xf0 of 0xff), so what lies behind shows through
    // faintly.
    g.fillAll (juce::Colour (0xf0121418));
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (EditorFonts::menlo (14.0f));
    g.drawText (title, bounds, juce::Justification::centred, true);
}
} // namespace

PresetBrowser::PresetBrowser (StateManager* state) : stateManager (state) {}

void PresetBrowser::paint (juce::Graphics& g)
{
    paintOverlay (g, getLocalBounds(), "Preset browser");
}

void PresetBrowser::mouseDown (const juce::MouseEvent&)
{
    // The check is needed because calling an empty std::function throws.
    if (onClose)
        onClose();
}

SavePresetModal::SavePresetModal (StateManager* state) : stateManager (state) {}

void SavePresetModal::paint (juce::Graphics& g)
{
    paintOverlay (g, getLocalBounds(), "Save preset: " + presetName);
}

void SavePresetModal::mouseDown (const juce::MouseEvent&)
{
    if (onClose)
        onClose();
}

RandomizeButton::RandomizeButton (StateManager* state, int randomizeMode) : stateManager (state), mode (randomizeMode)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}
