#pragma once

#include "ParameterBinding.h"

#include <cstdint>
#include <functional>

// The rotary knob: drag up or right to raise the value (100 px for the whole range, 2000 px with
// Shift), right-click or double-click to reset, value bubble while pressed. Paints one of the 128
// prerendered filmstrip frames. Message thread only.
class ParameterSlider : public BoundParameterControl
{
public:
    // Fills the small frames of the shared cache ahead of use, once per process.
    class FramePrerenderer : public juce::Thread
    {
    public:
        FramePrerenderer() : juce::Thread ("KnobFramePrerender") {}
        void run() override;
    };

    ParameterSlider (StateManager* stateManager, size_t parameterIndex, bool transparent, std::uint8_t variant);

    // The three global knobs use the 500 px frames.
    void setLarge() { large = true; }
    bool isLarge() const noexcept { return large; }

    float getNormalisedValue() const;
    // The frame paint draws now (the drag value while dragging).
    int getDisplayedFrame() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    // Draws the knob for value into the area given as fractions of the knob's bounds.
    void drawKnob (juce::Graphics& g, float value, float fx = 0.0f, float fy = 0.0f, float fw = 1.0f, float fh = 1.0f);

private:
    void parameterIndexChanged() override;
    void showValueTooltip();
    float displayedValue() const;

    std::uint8_t variant = 0;
    float dragSensitivity = 100.0f;
    juce::Point<int> lastMousePosition;
    float dragValue = -1.0f;
    bool green = false;
    bool large = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
