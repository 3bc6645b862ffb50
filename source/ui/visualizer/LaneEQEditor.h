#pragma once

#include "EqResponse.h"
#include "state/StateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class TextParamSlider;
class ParameterDropdown;

// One lane's eight-band output EQ: the summed response of the bands that are on with the selected
// band's own curve, a numbered handle per band that is on, eight band chips along the top (select,
// switch, caret for the type menu) and the selected band's slope menu and frequency / gain / Q text
// sliders along the bottom. Any pointer edit switches the lane's EQ on first. Message thread only.
class LaneEQEditor : public juce::Component
{
public:
    static constexpr int numBands = 8;

    struct BandState
    {
        bool on = false;
        int type = 0; // EqBandType code
        float freq = 1000.0f;
        float gain = 0.0f;
        float q = 0.707f;
        int slope = 1;
    };

    // Parameter index of a band's field (ParamIndex::Lane::Band::ON .. SLOPE); lane 0..2, band 0..7.
    static int bandParameter (int lane, int band, int field) noexcept;
    static int enableParameter (int lane) noexcept;
    // The two types a band offers start at this code: band 1 Low Cut / Low Shelf, bands 2-7 Bell /
    // Notch, band 8 High Cut / High Shelf.
    static int typeBase (int band) noexcept;
    // A raw type value read for a band: truncated, kept within the band's pair.
    static int typeForBand (int band, float rawType) noexcept;
    static bool isCutType (int type) noexcept;
    static bool isGainType (int type) noexcept;
    // Whether the vertical axis / wheel edits this band's Q.
    static bool editsQ (const BandState& band) noexcept;
    static bool hasQControl (const BandState& band) noexcept;
    // The order in which a double click on an empty spot switches bands on (0-based).
    static constexpr std::array<int, numBands> addBandOrder { 1, 2, 3, 4, 5, 6, 0, 7 };
    static juce::String longTypeName (int type);
    static juce::String shortTypeName (int type);

    // Chip geometry for a width: chip width (w - 33) / 8, chip k at (6 + k (cw + 3), 6, cw, 16), its
    // caret the first min (cw, 14) pixels.
    static int chipWidthFor (int width) noexcept;
    static juce::Rectangle<int> chipBounds (int band, int width) noexcept;
    static juce::Rectangle<int> caretBounds (int band, int width) noexcept;
    static juce::String chipText (int band, int type, int chipWidth);

    static constexpr float handleRadius = 8.0f, handleHitRadius = 11.0f, handleEdge = 8.0f;
    static constexpr int bottomRowOffset = 34, bottomRowHeight = 20;

    LaneEQEditor (StateManager* stateManager, int lane);
    ~LaneEQEditor() override;

    // Fired when a chip or handle is pressed and when a double click adds a band.
    std::function<void()> onInteraction;

    void selectBand (int band);
    int getSelectedBand() const noexcept { return selectedBand; }

    // Drawing rate used while no source is set or the source reads 0 (44100 until set).
    void setSampleRate (double newRate);
    // The processor's live rate; read at every paint so the curve follows a rate change by the host.
    void setSampleRateSource (const std::atomic<double>* source) noexcept { sampleRateSource = source; }
    float getDrawingSampleRate() const noexcept;

    void refreshFromParameters();
    int chipAt (float x, float y) const noexcept;
    int bandHandleAt (float x, float y) const noexcept;
    juce::Point<float> handlePosition (int band) const noexcept;

    // The magnitude the summed curve shows at a frequency (product of the bands that are on), and
    // one band's own curve (1 when it is off).
    float summedMagnitudeAt (float frequencyHz) const;
    float bandMagnitudeAt (int band, float frequencyHz) const;

    const BandState& getBand (int band) const noexcept { return bands[(size_t) band]; }
    bool isLaneEqEnabled() const noexcept { return enabled; }
    int getDraggedBand() const noexcept { return draggedBand; }
    int getHoveredBand() const noexcept { return hoveredBand; }
    int getHoveredChip() const noexcept { return hoveredChip; }


    ParameterDropdown* getTypeMenu() const noexcept { return typeMenu.get(); }
    TextParamSlider* getFreqSlider() const noexcept { return freqSlider.get(); }
    TextParamSlider* getGainSlider() const noexcept { return gainSlider.get(); }
    TextParamSlider* getQSlider() const noexcept { return qSlider.get(); }
    ParameterDropdown* getSlopeMenu() const noexcept { return slopeMenu.get(); }
    // Screen area the type menu was last opened for (empty until a caret opened it).
    juce::Rectangle<int> getLastTypeMenuArea() const noexcept { return lastTypeMenuArea; }

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void ensureEnabled();
    void setBandOn (int band, bool on);
    void openTypeMenu (int band);
    juce::String chipTooltip (int band) const;
    int parameter (int band, int field) const noexcept { return bandParameter (lane, band, field); }
    EqResponse::FilterSettings settingsOf (const BandState& band) const noexcept;
    void paintGrid (juce::Graphics& g);
    void paintCurves (juce::Graphics& g);
    void paintHandles (juce::Graphics& g);
    void paintChips (juce::Graphics& g);

    StateManager* stateManager = nullptr;
    int lane = 0;
    std::array<BandState, numBands> bands {};
    bool enabled = true;
    int selectedBand = 0, draggedBand = -1, hoveredBand = -1, hoveredChip = -1;
    float lastDragY = 0.0f;
    float sampleRate = 44100.0f;
    const std::atomic<double>* sampleRateSource = nullptr;
    juce::Rectangle<int> lastTypeMenuArea;

    // The type menu is never shown itself: it supplies the menu a chip's caret opens.
    std::unique_ptr<ParameterDropdown> typeMenu;
    std::unique_ptr<TextParamSlider> freqSlider, gainSlider, qSlider;
    std::unique_ptr<ParameterDropdown> slopeMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneEQEditor)
};
