#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's one help bubble. Widgets reach it through their editor ancestor and show their
// help text (after a delay) or a live value (at once) next to the pointer. Message thread only.
class PopUpTooltip : public juce::Component,
                     private juce::Timer
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x2001000,
        textColourId = 0x2001001,
        outlineColourId = 0x2001002
    };

    static constexpr int defaultDelayMs = 1500;
    static constexpr float fontHeightPx = 12.0f;
    // A text wider than this wraps at its blanks onto further lines, so that a whole description
    // stays readable beside the pointer.
    static constexpr float maxTextWidthPx = 360.0f;

    PopUpTooltip();
    ~PopUpTooltip() override;

    // anchor: pointer position in the editor's coordinates. An empty text hides the bubble.
    void show (const juce::String& text, juce::Point<int> anchor, int delayMs);
    void hide();

    // The bubble's bounds for a text at an anchor: right of and below the pointer, flipped to the
    // other side where the parent's edge is in the way, then kept inside the parent. The text is one
    // line up to maxTextWidthPx, wrapped beyond it.
    juce::Rectangle<int> placeTooltip (const juce::String& text, juce::Point<int> anchor) const;

    void paint (juce::Graphics& g) override;

    const juce::String& getText() const noexcept { return tooltipText; }
    bool isPending() const noexcept { return pending; }

    // Runs one tick of the delay timer now (tests drive the clock through this).
    void pollForTesting() { timerCallback(); }

private:
    void timerCallback() override;
    static juce::Font bubbleFont();
    // The lines of a text too wide for one, the first baseline at the font's ascent; empty for a
    // text that fits on one line.
    static juce::GlyphArrangement wrappedLines (const juce::String& text);

    juce::String tooltipText;
    juce::Point<int> anchor;
    bool pending = false;
    int delayMs = defaultDelayMs;
    juce::int64 startTimeMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopUpTooltip)
};
