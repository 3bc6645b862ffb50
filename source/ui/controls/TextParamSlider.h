#pragma once

#include "ui/ParameterBinding.h"

#include <functional>
#include <optional>

// A parameter shown as one line of text ("In: 0.0dB") and changed by dragging like a knob: up or
// right raises it, 100 px cover the whole range, 2000 px with Shift. A click without movement steps
// a choice parameter to its next choice and flips an on/off parameter; a right click or a
// double-click resets it. Message thread only.
class TextParamSlider : public BoundParameterControl
{
public:
    TextParamSlider (StateManager* stateManager, size_t parameterIndex);

    // The stored plain value of the bound parameter.
    float getValue() const;

    // The value part of the text for a plain value of the bound parameter ("24dB/oct", "On", "250Hz").
    juce::String getValueText (float plainValue) const { return formatValue (paramIndex, plainValue); }
    // The same for any parameter index; empty for an index outside the table.
    static juce::String formatValue (size_t index, float plainValue);

    // What paint draws: the label and ": " (unless hidden) and the value text; while pressed, the
    // value the press or drag last set.
    juce::String getDisplayText() const;

    // The fixed-width face at baseHeight x text scale.
    juce::Font getFont (int baseHeight) const;
    // Width of the display text for a 20 px high slider, in whole pixels (layout uses it).
    int getTextWidth() const;

    // What a click without movement writes (a plain value), or nothing for parameters that are
    // neither choices nor on/off.
    static std::optional<float> clickValue (size_t index, float storedPlainValue);

    // Owner settings. Centred text (else left-aligned), the label prefix, and the font height as a
    // fraction of the slider's height (0.7 unless set).
    void setCentred (bool shouldBeCentred);
    void setShowName (bool shouldShowName);
    void setTextScale (float newScale);
    bool isCentred() const noexcept { return centred; }
    bool isShowingName() const noexcept { return showName; }
    float getTextScale() const noexcept { return textScale; }

    // Read access for tests.
    bool isGestureOpen() const noexcept { return gestureOpen; }
    bool isHovered() const noexcept { return hovered; }
    bool isShowingPressValue() const noexcept { return showingPressValue; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    static constexpr float defaultTextScale = 0.7f;
    // A drag step smaller than this (as a fraction of the range) still counts as a click.
    static constexpr float clickTolerance = 0.0001f;

private:
    float dragSensitivity = 100.0f;
    juce::Point<int> lastMousePosition;
    bool dragged = false;
    bool showingPressValue = false;
    float pressValue = 0.0f;
    // Normalised value the drag has reached, unsnapped, below 0 while no drag is in progress. Each
    // mouse step adds to it rather than to the stored value: a stored value snapped to the
    // parameter's interval would swallow steps smaller than the interval (fine Shift steps
    // above all).
    float dragValue = -1.0f;
    // The press was a right-button reset or ended in a double-click reset: its release steps nothing.
    bool pressWasReset = false;
    bool centred = false;
    bool hovered = false;
    bool showName = true;
    float textScale = defaultTextScale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextParamSlider)
};
