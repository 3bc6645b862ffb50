#pragma once

#include "state/StateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The dice of the preset bar. A press (any mouse button) gives the effect parameters and/or the
// lane sends new random values and names the result "RANDOM", all in one undo step.
// Message thread only.
class RandomizeButton : public juce::Component
{
public:
    // mode: 0 effect parameters, 1 lane sends, 2 both (the preset bar uses 2).
    RandomizeButton (StateManager* stateManager, int mode);
    ~RandomizeButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // What a press does, apart from repainting.
    void randomize();

    bool isHovered() const noexcept { return hovered; }

    // The dice face inside `area`: a white rounded square with five pips.
    static void drawDice (juce::Graphics& g, juce::Rectangle<float> area);

    struct DiceGeometry
    {
        juce::Rectangle<float> face;
        float cornerRadius = 0.0f;
        // Top-left corners of the pips' boxes: centre, top-left, top-right, bottom-left, bottom-right.
        std::array<juce::Point<float>, 5> pips {};
        float pipDiameter = 0.0f;
    };
    static DiceGeometry diceGeometry (juce::Rectangle<float> area);
    // The box drawn for a button of the given size: its bounds less 2 px on every side.
    static juce::Rectangle<float> boxFor (juce::Rectangle<int> localBounds);

private:
    StateManager* stateManager = nullptr;
    int mode = 2;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomizeButton)
};
