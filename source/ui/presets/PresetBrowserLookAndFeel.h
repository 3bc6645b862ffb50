#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Buttons and labels of the preset browser and its tag filter: dark rounded buttons with white
// text in the embedded fixed-width face.
class PresetBrowserLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetBrowserLookAndFeel();
    ~PresetBrowserLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    const juce::Typeface::Ptr& getTypeface() const noexcept { return typeface; }

private:
    juce::Typeface::Ptr typeface;
};
