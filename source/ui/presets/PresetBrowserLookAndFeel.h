#pragma once

#include "PresetButtonLookAndFeel.h"

// Buttons and labels of the preset browser and its tag filter: dark rounded buttons with white
// text in the embedded fixed-width face.
class PresetBrowserLookAndFeel : public PresetButtonLookAndFeel
{
public:
    PresetBrowserLookAndFeel();

    void drawLabel (juce::Graphics&, juce::Label&) override;
};
