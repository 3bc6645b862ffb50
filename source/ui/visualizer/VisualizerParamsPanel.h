#pragma once

#include "LaneSelectorButton.h"
#include "VisualizerPanelRules.h"
#include "state/StateManager.h"
#include "ui/ViewVisibility.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class PluginProcessor;
class TextParamSlider;
class VisualEQ;
class LaneEQEditor;

// The expandable panel over the transient display. Collapsed it is a strip along the display's
// bottom edge in which only the chevron handle takes the mouse; expanded it covers the display and
// shows, for the active lane, the lane chips, the lane's threshold, hold and sensitivity, the EQ
// mode buttons, the detection-EQ solo and "Init EQ", above either the lane's detection EQ view
// (input mode) or its output EQ editor (output mode).
//
// The active lane and the EQ mode are also kept in TD_UI_ACTIVE_LANE and TD_UI_EQ_MODE so a later
// editor opens where this one was left. Message thread only.
class VisualizerParamsPanel : public juce::Component
{
public:
    // The collapse/expand handle.
    class ArrowButton : public juce::Component
    {
    public:
        explicit ArrowButton (VisualizerParamsPanel* ownerPanel);
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        VisualizerParamsPanel* owner = nullptr;
    };

    // "InputEQ" / "OutputEQ": the first press selects the mode, a press on the selected one switches
    // that EQ off or back on.
    class EqModeButton : public juce::Component
    {
    public:
        EqModeButton (juce::String buttonText, bool inputMode);
        void setSelected (bool shouldBeSelected);
        void setEngaged (bool shouldBeEngaged);
        bool isSelected() const noexcept { return selected; }
        bool isEngaged() const noexcept { return engaged; }
        bool getMode() const noexcept { return mode; }
        const juce::String& getText() const noexcept { return text; }

        std::function<void (bool)> onSelect;
        std::function<void (bool)> onToggle;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        juce::String text;
        bool mode = true;
        bool selected = false;
        bool hover = false;
        bool engaged = false;
    };

    // The detection-EQ solo (monitor) switch with its headphone picture; pulses while on.
    class HeadphoneButton : public juce::Component,
                            private juce::Timer
    {
    public:
        HeadphoneButton (StateManager* state, size_t parameterIndex);
        ~HeadphoneButton() override;

        bool isSoloOn() const;
        void updatePulseTimer();
        // The process-wide mask made from the headphone picture (invalid when it cannot be decoded).
        static const juce::Image& loadIcon();

        size_t getParameterIndex() const noexcept { return paramIndex; }
        float getPulsePhase() const noexcept { return pulsePhase; }
        bool isPulseRunning() const noexcept { return isTimerRunning(); }
        // One pulse tick now (tests drive the animation through this).
        void tickForTesting() { timerCallback(); }
        // Paints with or without the picture (tests of the missing-image case).
        void setIconForTesting (juce::Image image) { iconOverride = std::move (image); iconOverridden = true; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        void timerCallback() override;

        StateManager* stateManager = nullptr;
        size_t paramIndex = 0;
        bool hover = false;
        float pulsePhase = 0.0f;
        juce::Image iconOverride;
        bool iconOverridden = false;
        ViewVisibility::HostLink hostLink { *this };
    };

    // "Init EQ": resets on the press and flashes briefly.
    class ResetEqButton : public juce::Component,
                          private juce::Timer
    {
    public:
        ResetEqButton();
        ~ResetEqButton() override;

        std::function<void()> onClick;

        bool isPulsing() const noexcept { return pulsing; }
        float getPulsePhase() const noexcept { return pulsePhase; }
        void tickForTesting() { timerCallback(); }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        void timerCallback() override;

        bool hover = false;
        bool pulsing = false;
        float pulsePhase = 0.0f;
    };

    VisualizerParamsPanel (StateManager* state, PluginProcessor* processor);
    ~VisualizerParamsPanel() override;

    void setActiveLane (int lane);
    void setExpanded (bool value);
    void setInputEqMode (bool input);
    void toggleEqEnabled (bool input);
    void resetEqToDefaults (bool input);
    void updateChildVisibility();
    void refreshEqIndicators();
    void refreshDetectionEqCutsOff();
    void attachOutsideClickListener();

    int getActiveLane() const noexcept { return activeLane; }
    bool isExpanded() const noexcept { return expanded; }
    bool isInputEqMode() const noexcept { return inputEqMode; }

    // Called with the new state at the end of every effective setExpanded.
    std::function<void (bool)> onExpandedChanged;

    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // ---- read access for tests -------------------------------------------------------------------
    ArrowButton* getArrowButton() noexcept { return arrowButton.get(); }
    LaneSelectorButton* getLaneButton (int lane) noexcept { return laneButtons[(size_t) (lane - 1)].get(); }
    TextParamSlider* getThresholdSlider (int set) noexcept { return set == 0 ? thresholdSliderA.get() : thresholdSliderB.get(); }
    TextParamSlider* getSensitivitySlider (int set) noexcept { return set == 0 ? sensitivitySliderA.get() : sensitivitySliderB.get(); }
    TextParamSlider* getHoldSlider (int set) noexcept { return set == 0 ? holdSliderA.get() : holdSliderB.get(); }
    VisualEQ* getDetectionEq (int set) noexcept { return set == 0 ? detectionEqA.get() : detectionEqB.get(); }
    LaneEQEditor* getLaneEqEditor (int laneIndex) noexcept { return laneEqEditors[(size_t) laneIndex].get(); }
    HeadphoneButton* getSoloButton (int set) noexcept { return set == 0 ? soloButtonA.get() : soloButtonB.get(); }
    EqModeButton* getInputEqButton() noexcept { return inputEqButton.get(); }
    EqModeButton* getOutputEqButton() noexcept { return outputEqButton.get(); }
    ResetEqButton* getResetEqButton() noexcept { return resetEqButton.get(); }
    juce::Component* getOutsideClickSource() const noexcept { return outsideClickSource.getComponent(); }

private:
    float readValue (int index) const;
    // A discrete click writes without a change gesture; it gets an undo step of its own so an undo
    // reverts exactly that click and never folds it into the edit before.
    void beginClickTransaction (const juce::String& name);
    void detachOutsideClickListener();

    StateManager* stateManager = nullptr;
    PluginProcessor* processor = nullptr;
    bool expanded = false;
    int activeLane = 1;
    std::unique_ptr<ArrowButton> arrowButton;
    std::array<std::unique_ptr<LaneSelectorButton>, 3> laneButtons;
    std::unique_ptr<TextParamSlider> thresholdSliderA, thresholdSliderB;
    std::unique_ptr<TextParamSlider> sensitivitySliderA, sensitivitySliderB;
    std::unique_ptr<TextParamSlider> holdSliderA, holdSliderB;
    std::unique_ptr<VisualEQ> detectionEqA, detectionEqB;
    std::array<std::unique_ptr<LaneEQEditor>, 3> laneEqEditors;
    std::unique_ptr<HeadphoneButton> soloButtonA, soloButtonB;
    std::unique_ptr<EqModeButton> inputEqButton, outputEqButton;
    bool inputEqMode = true;
    std::unique_ptr<ResetEqButton> resetEqButton;
    // The window the panel listens on for presses outside it. A safe pointer: the window may go
    // before the panel, and the panel must not touch it then.
    juce::Component::SafePointer<juce::Component> outsideClickSource;
    std::array<VisualizerPanelRules::CutPair, 2> rememberedCuts {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VisualizerParamsPanel)
};
