#pragma once

#include "FrameTick.h"
#include "LinkOpener.h"
#include "ParameterSlider.h"
#include "PopUpTooltip.h"
#include "ViewVisibility.h"
#include "controls/FlowToggle.h"
#include "controls/MuteSoloButtons.h"
#include "controls/ParameterButton.h"
#include "controls/TapModeButton.h"
#include "panels/FXSlotPanel.h"
#include "panels/GlobalControlPanel.h"
#include "panels/HelpPanel.h"
#include "panels/StereoMeter.h"
#include "panels/UndoRedoButtons.h"
#include "presets/PresetHeader.h"
#include "visualizer/TransientVisualizer.h"
#include "visualizer/VisualizerParamsPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>

class PluginProcessor;

// The plug-in's one window, fixed at 1000 x 750 over the background artwork. Builds every control,
// wires the callbacks between them, turns the StateManager's change flags into repaints once per
// display frame, and takes everything down in order when the host closes it. Message thread only.
class AudioPluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                        public ViewVisibility::Host
{
public:
    explicit AudioPluginAudioProcessorEditor (PluginProcessor& processor);
    ~AudioPluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    // Counts the window's paints (EditorActivity); draws nothing.
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    // Once per display frame: hands the parameter changes flagged since the last frame to their
    // widgets, and the other editor-wide flags (preset name, update notice, modified mark).
    void dispatchPendingChanges();

    void refreshUpdateNotice();
    void setActiveLaneFromEditor (int lane);
    // The web addresses of the logo and the help card's buttons; the constructor sets the ones
    // every editor takes (LinkOpener::Addresses::forEditors: the build's, the installed manual).
    // A control whose address is no link is not shown, or (the logo) has no link look.
    void setLinkAddresses (const LinkOpener::Addresses& addresses);

    // Whether the window showing the editor can be seen. While it cannot (a host hides plug-in
    // windows instead of closing them), the display's render thread sleeps and the timers repaint
    // nothing; the display's intake and the meter's ballistics keep running, so both are current
    // the moment the window shows again.
    bool isViewable() const noexcept override { return viewabilityWatch == nullptr || viewabilityWatch->isViewable(); }
    // Tests: replaces the window system as the source of viewability and asks it at once.
    void setViewabilitySourceForTesting (ViewabilityWatch::Source source);

    // ---- read access for tests -------------------------------------------------------------------
    struct LaneControls
    {
        std::unique_ptr<ParameterSlider> gain;
        std::unique_ptr<MuteButton> mute;
        std::unique_ptr<SoloButton> solo;
        std::array<std::unique_ptr<ParameterButton>, 3> sends;
    };
    PresetHeader* getPresetHeader() noexcept { return presetHeader.get(); }
    ParameterSlider* getInputGainKnob() noexcept { return inputGainKnob.get(); }
    ParameterSlider* getOutputGainKnob() noexcept { return outputGainKnob.get(); }
    ParameterSlider* getMixKnob() noexcept { return mixKnob.get(); }
    TransientVisualizer* getVisualizer() noexcept { return visualizer.get(); }
    VisualizerParamsPanel* getParamsPanel() noexcept { return paramsPanel.get(); }
    const LaneControls& getLane (int laneIndex) const { return lanes[(size_t) laneIndex]; }
    TapModeButton* getTapModeButton() noexcept { return tapModeButton.get(); }
    FXSlotPanel* getSlotPanel (int slot) noexcept { return fxSlotPanels[(size_t) slot].get(); }
    FlowToggle* getFlowToggle (int which) noexcept { return flowToggles[(size_t) which].get(); }
    juce::Component& getLogoComponent() noexcept { return logoComponent; }
    juce::MouseListener& getLogoMouseListener() noexcept { return logoMouseListener; }
    HelpButtonComponent* getHelpButton() noexcept { return helpButton.get(); }
    UndoRedoButtons* getUndoRedoButtons() noexcept { return undoRedoButtons.get(); }
    StereoMeter* getStereoMeter() noexcept { return stereoMeter.get(); }
    GlobalControlPanel* getGlobalControlPanel() noexcept { return globalControlPanel.get(); }
    int getChangeCursor() const noexcept { return changeCursor; }
    std::uint16_t getSendLatchMask() const noexcept { return sendLatchMask; }
    juce::Rectangle<int> getMeterBoxBounds() const;

private:
    class LogoMouseListener : public juce::MouseListener
    {
    public:
        void mouseDown (const juce::MouseEvent&) override;
        juce::String address;
    };

    class PopupDismissListener : public juce::MouseListener
    {
    public:
        AudioPluginAudioProcessorEditor* editor = nullptr;
        void mouseDown (const juce::MouseEvent&) override;
    };

    void hideVisualizerPopups (bool settings, bool sidechain, bool ampRange);
    void viewabilityChanged (bool viewable);
    void installLaneSelectCallback (LaneControls& lane, int laneNumber);
    bool processorIsGone() const;

    int editorWidth = 1000, editorHeight = 750;
    PluginProcessor& processor;
    StateManager* stateManager = nullptr;
    std::unique_ptr<PresetHeader> presetHeader;
    std::unique_ptr<ParameterSlider> inputGainKnob, outputGainKnob, mixKnob;
    std::unique_ptr<TransientVisualizer> visualizer;
    std::unique_ptr<VisualizerParamsPanel> paramsPanel;
    std::array<LaneControls, 3> lanes;
    std::unique_ptr<TapModeButton> tapModeButton;
    std::array<std::unique_ptr<FXSlotPanel>, 3> fxSlotPanels;
    std::array<std::unique_ptr<FlowToggle>, 4> flowToggles;
    juce::Image backgroundImage;
    juce::Image scaledBackground;
    int changeCursor = 0;
    juce::Component logoComponent;
    LogoMouseListener logoMouseListener;
    PopupDismissListener popupDismissListener;
    std::unique_ptr<HelpButtonComponent> helpButton;
    std::unique_ptr<UndoRedoButtons> undoRedoButtons;

public:
    // The editor-wide help bubble; widgets reach it through their editor ancestor.
    std::unique_ptr<PopUpTooltip> popUpTooltip;

private:
    std::unique_ptr<StereoMeter> stereoMeter;
    std::unique_ptr<GlobalControlPanel> globalControlPanel;
    std::uint16_t sendLatchMask = 0;
    bool isClosing = false;
    juce::Rectangle<int> visualizerBounds;
    std::unique_ptr<ViewabilityWatch> viewabilityWatch;
    std::unique_ptr<FrameTick> frameTick;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};
