#pragma once

#include "ui/ParameterSlider.h"
#include "ui/controls/FXSelector.h"
#include "ui/controls/ParameterButton.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The parameter indices of one effect slot's controls. Slot B's lie 52 after slot A's, slot C's 104.
struct FxSlotParameterIndices
{
    size_t sync, drywet;
    size_t pitchFreqShift, pitchHzMode, pitchHzFreq, pitchStereoDetune, pitchStereoDetuneHz, pitchRandomPitch;
    size_t waveshaperGain, waveshaperFold, waveshaperAsym;
    size_t overdriveDrive, overdriveFreq, overdriveTone;
    size_t bitcrushRate, bitcrushBits, bitcrushWander;
    size_t delayFeedback, delayTime, delayTimeSync, delayWidth;
    size_t reverbPredelay, reverbPredelaySync, reverbSize, reverbDecay, reverbWidth;
    size_t grainSpray, grainRate, grainRateSync, grainPitch, grainShape;
    size_t chopRate, chopRateSync, chopNumberOfRepeats, chopJitter, chopVolumeDecay;
    size_t flangerRate, flangerRateSync, flangerFeedback, flangerAmount, flangerWidth;
};

// The indices of slot "A", "B" or "C"; throws std::runtime_error for any other name. Any thread.
const FxSlotParameterIndices& getFxSlotParameterIndices (const std::string& slotName);

// Where everything of one slot section goes, from the bounds the editor gives it. Positions in the
// parent's coordinates except frameArea, which is in the selector's own.
struct FxSlotLayout
{
    enum GridPosition
    {
        topLeft,
        topRight,
        bottomLeft,
        bottomRight
    };

    juce::Rectangle<int> selector, frameArea;
    juce::Rectangle<int> centreSwitch, centreSwitchCaption; // the sync switch and the pitch "st/hz" switch
    std::array<juce::Rectangle<int>, 4> knobs, captions;     // by GridPosition

    static FxSlotLayout compute (juce::Rectangle<int> bounds, int selectorOffset, int knobSize);
};

// The caption under every knob set: fixed text in the light sans face; clicks pass through it.
class FXKnobLabel : public juce::Component
{
public:
    explicit FXKnobLabel (juce::String captionText);
    const juce::String& getText() const noexcept { return text; }
    void paint (juce::Graphics&) override;

private:
    juce::String text;
};

// One effect type's knob set. Its widgets live in the editor; the set only owns and places them.
class EffectUIBase
{
public:
    virtual ~EffectUIBase() = default;
    virtual void addToParent (juce::Component& parent) = 0;
    virtual void layout (juce::Rectangle<int> bounds, int knobSize) = 0;
    virtual void setVisible (bool shouldBeVisible) = 0;
    virtual void setCallback (std::function<void()> callback) = 0;
    virtual void setSyncMode (bool synced) = 0;
};

// The knob sets that are a plain two-by-two grid, some with a free / tempo-synced pair of knobs in
// one grid place (the free one shown while the slot runs free).
class KnobGridEffectUI : public EffectUIBase
{
public:
    enum class Role
    {
        fixed,
        free,
        synced
    };

    struct KnobEntry
    {
        size_t index;
        FxSlotLayout::GridPosition position;
        Role role;
    };

    struct CaptionEntry
    {
        const char* text;
        FxSlotLayout::GridPosition position;
    };

    void addToParent (juce::Component& parent) override;
    void layout (juce::Rectangle<int> bounds, int knobSize) override;
    void setVisible (bool shouldBeVisible) override;
    void setCallback (std::function<void()> callback) override;
    void setSyncMode (bool synced) override;

protected:
    // Knobs in member order (a pair: free, then synced), captions in order.
    KnobGridEffectUI (StateManager* stateManager, std::vector<KnobEntry> knobEntries, std::vector<CaptionEntry> captionEntries);

private:
    std::vector<KnobEntry> entries;
    std::vector<std::unique_ptr<ParameterSlider>> knobs;
    std::vector<std::unique_ptr<FXKnobLabel>> captions;
    std::vector<FxSlotLayout::GridPosition> captionPositions;
};

class BitcrushEffectUI : public KnobGridEffectUI { public: BitcrushEffectUI (StateManager*, const FxSlotParameterIndices&); };
class DelayEffectUI : public KnobGridEffectUI { public: DelayEffectUI (StateManager*, const FxSlotParameterIndices&); };
class FlangerEffectUI : public KnobGridEffectUI { public: FlangerEffectUI (StateManager*, const FxSlotParameterIndices&); };
class GrainEffectUI : public KnobGridEffectUI { public: GrainEffectUI (StateManager*, const FxSlotParameterIndices&); };
class OverdriveEffectUI : public KnobGridEffectUI { public: OverdriveEffectUI (StateManager*, const FxSlotParameterIndices&); };
class ReverbEffectUI : public KnobGridEffectUI { public: ReverbEffectUI (StateManager*, const FxSlotParameterIndices&); };
class ChopEffectUI : public KnobGridEffectUI { public: ChopEffectUI (StateManager*, const FxSlotParameterIndices&); };
class WaveshaperEffectUI : public KnobGridEffectUI { public: WaveshaperEffectUI (StateManager*, const FxSlotParameterIndices&); };

// The pitch set: its pitch and detune knobs re-bind between semitone / cent and Hz parameters by the
// slot's Hz mode, which the "st/hz" switch in the middle toggles.
class PitchEffectUI : public EffectUIBase
{
public:
    PitchEffectUI (StateManager* stateManager, const FxSlotParameterIndices& indices);
    ~PitchEffectUI() override;

    void addToParent (juce::Component& parent) override;
    void layout (juce::Rectangle<int> bounds, int knobSize) override;
    void setVisible (bool shouldBeVisible) override;
    void setCallback (std::function<void()> callback) override;
    void setSyncMode (bool synced) override;

    void applyHzMode (bool hz);

private:
    bool hzModeStored() const;

    StateManager* stateManager = nullptr;
    size_t hzModeParam = 0;
    std::unique_ptr<ParameterSlider> pitchKnob;
    std::unique_ptr<ParameterButton> modeSwitch;
    std::unique_ptr<ParameterSlider> detuneKnob, randomKnob, mixKnob;
    std::unique_ptr<FXKnobLabel> pitchCaption, modeCaption, detuneCaption, randomCaption, mixCaption;
    size_t semitoneIndex = 0, hzPitchIndex = 0, centsDetuneIndex = 0, hzDetuneIndex = 0;
};

// One effect slot's section: the effect selector, the tempo-sync switch with its caption, and the
// nine knob sets of which only the current effect's is shown. Not a component: its widgets are
// children of the editor. Message thread only.
class FXSlotPanel
{
public:
    FXSlotPanel (StateManager* stateManager, std::string slotName, size_t effectParam, size_t syncParam);
    ~FXSlotPanel();

    void addToParent (juce::Component& parent);
    void layout (juce::Rectangle<int> bounds, int selectorOffset, int knobSize);
    // Shows the current effect's knob set and the sync switch where the effect has one.
    void refresh();
    // Passes the slot's sync state (and the pitch set its Hz mode) to the shown knob set.
    void updateSyncMode();

    // The current effect code: the stored value plus 0.5, truncated (may lie outside 0..8).
    int currentEffectCode() const;
    static bool effectHasSync (int effectCode) noexcept;

    FXSelector* getSelector() noexcept { return selector.get(); }
    ParameterButton* getSyncButton() noexcept { return syncButton.get(); }
    FXKnobLabel* getSyncLabel() noexcept { return syncLabel.get(); }
    juce::Rectangle<int> getLayoutBounds() const noexcept { return layoutBounds; }
    const std::string& getSlotName() const noexcept { return slotName; }

private:
    std::unique_ptr<FXSelector> selector;
    std::unique_ptr<ParameterButton> syncButton;
    std::unique_ptr<FXKnobLabel> syncLabel;
    StateManager* stateManager = nullptr;
    std::string slotName;
    size_t effectParam = 0;
    size_t syncParam = 0;
    std::array<std::unique_ptr<EffectUIBase>, 9> effectUIs;
    juce::Rectangle<int> layoutBounds;
};

std::unique_ptr<FXSlotPanel> makeFXSlotPanel (StateManager* stateManager, const std::string& slotName,
                                              size_t effectParam, size_t syncParam);
