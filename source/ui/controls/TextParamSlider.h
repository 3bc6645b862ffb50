#pragma once

// Stand-in for the text slider being built on another branch: same constructor and layout
// members, draws its label and value, no mouse handling. Replaced when that branch lands.

#include "state/StateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TextParamSlider : public juce::SettableTooltipClient,
                        public juce::Component
{
public:
    TextParamSlider (StateManager* state, size_t index);
    ~TextParamSlider() override;

    std::function<void()> onInteraction;
    bool centred = false;
    bool showName = true;
    float textScale = 0.7f;

    juce::String getDisplayText() const;
    juce::Font getFont (int baseHeight) const;
    void paint (juce::Graphics& g) override;

private:
    size_t paramIndex = 0;
    StateManager* stateManager = nullptr;
};
