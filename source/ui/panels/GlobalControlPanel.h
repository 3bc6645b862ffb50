#pragma once

#include "ui/ViewVisibility.h"
#include "ui/controls/TextParamSlider.h"

#include <memory>

// The strip under the stereo meter: input gain, output gain and dry/wet mix as text sliders, and a
// bypass button that blinks red while the plug-in is bypassed. Message thread only.
class GlobalControlPanel : public juce::Component
{
public:
    // Reads and writes the bypass parameter itself. While bypassed its 500 ms timer alternates
    // between a bright and a dark red; the timer stops with the bypass and with the button.
    class BypassButton : public juce::Component,
                         public juce::Timer
    {
    public:
        static constexpr int blinkIntervalMs = 500;

        explicit BypassButton (StateManager* stateManager);
        ~BypassButton() override;

        // Follows the stored bypass: starts blinking (bright phase first) when it turned on, keeps
        // the phase while it stays on, stops and resets the phase when it is off.
        void refresh();

        bool isBypassed() const;
        bool isBlinkOn() const noexcept { return blinkOn; }
        bool isHovered() const noexcept { return hovered; }

        // One blink step; the timer calls it every 500 ms, tests call it as their clock.
        void timerCallback() override;

        // The colours paint uses.
        static juce::Colour fillColour (bool bypassed, bool blinkOn, bool hovered);
        static juce::Colour outlineColour (bool bypassed, bool blinkOn, bool hovered);
        static juce::Colour textColour (bool bypassed);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        StateManager* stateManager = nullptr;
        bool hovered = false;
        bool blinkOn = true;
        ViewVisibility::HostLink hostLink { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassButton)
    };

    // Child rectangles for a panel of width x height. The input slider starts 10 px left of the
    // panel, which cuts its (centred text's) empty left margin.
    struct Layout
    {
        juce::Rectangle<int> input, output, mix, bypass;
        static Layout forSize (int width, int height);
    };

    explicit GlobalControlPanel (StateManager* stateManager);
    ~GlobalControlPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    TextParamSlider& getInputSlider() noexcept { return *inputSlider; }
    TextParamSlider& getOutputSlider() noexcept { return *outputSlider; }
    TextParamSlider& getMixSlider() noexcept { return *mixSlider; }
    BypassButton& getBypassButton() noexcept { return *bypassButton; }

private:
    StateManager* stateManager = nullptr;
    std::unique_ptr<TextParamSlider> inputSlider, outputSlider, mixSlider;
    std::unique_ptr<BypassButton> bypassButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalControlPanel)
};
