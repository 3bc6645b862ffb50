#pragma once

#include "EqResponse.h"
#include "state/StateManager.h"

#include "ui/FrameTick.h"
#include "ui/ViewVisibility.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class TextParamSlider;
class ParameterDropdown;

// The detection EQ of one threshold: the low cut and high cut the transient detector applies to its
// input. Draws their combined response, a handle per filter (frequency across, Q up and down),
// "LoCut" / "HiCut" boxes that switch them, and (expanded) a row with slope menu, frequency and Q
// per filter. With both filters off it keeps drawing the last pair that was on, in grey, and the
// next edit switches that pair back on. Polls its parameters; message thread only.
class VisualEQ : public juce::Component
{
public:
    // Threshold 1 (set A) or threshold 2 (set B).
    enum Threshold
    {
        thresholdA = 0,
        thresholdB = 1
    };

    enum Handle
    {
        noHandle = 0,
        lowCutHandle = 1,
        highCutHandle = 2
    };

    // What the view draws, refreshed from the parameters.
    struct CutState
    {
        bool lowCutOn = false, highCutOn = false;
        int lowCutSlope = 1, highCutSlope = 1;
        float lowCutFreq = 80.0f, lowCutQ = 0.707f;
        float highCutFreq = 12000.0f, highCutQ = 0.707f;
    };

    // Parameter indices of one set.
    struct Indices
    {
        int lowCutOn, lowCutFreq, lowCutQ, lowCutSlope;
        int highCutOn, highCutFreq, highCutQ, highCutSlope;
    };
    static Indices indicesFor (int threshold) noexcept;

    // Sizes of the compact and the expanded look.
    struct Geometry
    {
        int labelWidth, labelHeight;
        float labelFontHeight, handleRadius, handleHitRadius, curveStroke;
    };
    static Geometry geometryFor (bool expanded) noexcept;

    // Drag limits, the lower bound tested first (bounds may cross near the ends of the range): the low
    // cut stays at or below 0.95 x the high cut (and 20 kHz), the high cut at or above 1.05 x the low
    // cut (and 20 Hz).
    static float limitLowCutFrequency (float frequency, float highCutFrequency) noexcept;
    static float limitHighCutFrequency (float frequency, float lowCutFrequency) noexcept;

    VisualEQ (StateManager* stateManager, int threshold);
    ~VisualEQ() override;

    // Fired when a handle drag starts (the panel makes this set's lane active).
    std::function<void()> onInteraction;

    void setExpanded (bool shouldBeExpanded);
    void setCutsOff (bool shouldBeOff);
    bool isExpanded() const noexcept { return expanded; }
    bool areCutsOff() const noexcept { return cutsOff; }

    // Drawing rate used while no source is set or the source reads 0 (44100 until the panel sets it).
    float sampleRate = 44100.0f;
    // The processor's live rate; read at every paint so the curve follows a rate change by the host.
    void setSampleRateSource (const std::atomic<double>* source) noexcept { sampleRateSource = source; }
    float getDrawingSampleRate() const noexcept;

    void refreshFromParameters();
    void restoreCutsIfOff();
    int handleAt (float x, float y) const;
    // Centre of a handle; y clamped to (edge, h - edge). Meaningful only when the handle exists.
    juce::Point<float> handleCentre (int handle, float edge) const;
    bool handleExists (int handle) const noexcept;

    // The magnitude the curve shows at a frequency (product of the filters that have a handle).
    float curveMagnitudeAt (float frequencyHz) const;

    const CutState& getCutState() const noexcept { return cache; }
    bool getRememberedLowCutOn() const noexcept { return rememberedLowCutOn; }
    bool getRememberedHighCutOn() const noexcept { return rememberedHighCutOn; }
    int getDraggedHandle() const noexcept { return draggedHandle; }
    int getHoveredHandle() const noexcept { return hoveredHandle; }

    TextParamSlider* getLowCutFreqSlider() const noexcept { return lowCutFreqSlider.get(); }
    TextParamSlider* getLowCutQSlider() const noexcept { return lowCutQSlider.get(); }
    ParameterDropdown* getLowCutSlopeMenu() const noexcept { return lowCutSlopeMenu.get(); }
    TextParamSlider* getHighCutFreqSlider() const noexcept { return highCutFreqSlider.get(); }
    TextParamSlider* getHighCutQSlider() const noexcept { return highCutQSlider.get(); }
    ParameterDropdown* getHighCutSlopeMenu() const noexcept { return highCutSlopeMenu.get(); }

    // Label boxes (inclusive bounds for hit testing).
    bool isInLowCutLabel (float x, float y) const noexcept;
    bool isInHighCutLabel (float x, float y) const noexcept;


    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // One poll tick now (tests drive the refresh through this).
    void pollForTesting() { poll(); }

    static constexpr juce::uint32 lowCutColour = 0xff44cc66, highCutColour = 0xff44cc66;
    static constexpr juce::uint32 gridColour = 0x20ffffff, offColour = 0x40808080;

private:
    void poll();
    void toggleCut (bool lowCut);
    void switchOnFromSlopeMenu (bool lowCut);
    void paintGrid (juce::Graphics& g);
    void paintCurve (juce::Graphics& g);
    void paintHandles (juce::Graphics& g);
    void paintLabels (juce::Graphics& g);

    StateManager* stateManager = nullptr;
    Indices indices;

    CutState cache;
    bool expanded = false;
    bool cutsOff = false;
    bool rememberedLowCutOn = false, rememberedHighCutOn = false;
    const std::atomic<double>* sampleRateSource = nullptr;
    int draggedHandle = noHandle, hoveredHandle = noHandle;
    bool lowCutLabelHover = false, highCutLabelHover = false;
    float lastDragY = 0.0f;

    // Destroyed in reverse: the high cut slope menu first, the low cut frequency slider last.
    std::unique_ptr<TextParamSlider> lowCutFreqSlider, lowCutQSlider;
    std::unique_ptr<ParameterDropdown> lowCutSlopeMenu;
    std::unique_ptr<TextParamSlider> highCutFreqSlider, highCutQSlider;
    std::unique_ptr<ParameterDropdown> highCutSlopeMenu;

    ViewVisibility::HostLink hostLink { *this };
    FrameTick pollTick { *this, [this] { poll(); }, 2 }; // every other frame

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VisualEQ)
};
