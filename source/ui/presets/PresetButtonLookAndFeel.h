#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the preset browser's and the save dialog's looks share: the embedded fixed-width face, and
// text buttons drawn as dark rounded boxes with a faint outline and white text at half the button's
// height. Each look brings its own box colours and says whether a text too long for its button ends
// in an ellipsis.
class PresetButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Box fill of a button at rest, under the pointer and pressed.
    struct ButtonColours
    {
        juce::uint32 normal, highlighted, down;
    };

    PresetButtonLookAndFeel (ButtonColours colours, bool ellipsisOnButtonText);
    ~PresetButtonLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    const juce::Typeface::Ptr& getTypeface() const noexcept { return typeface; }

private:
    juce::Typeface::Ptr typeface;
    ButtonColours buttonColours;
    bool ellipsisOnButtonText;
};
