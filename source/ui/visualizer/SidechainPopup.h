#pragma once

#include "VisualizerPopups.h"
#include "state/StateManager.h"
#include "ui/FrameTick.h"
#include "ui/ViewVisibility.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PluginProcessor;
class TextParamSlider;

// The sidechain controls of the transient display: the "SC" chip that opens the sidechain pop-up
// and shows the sidechain state (dim white while off, the keying lane's colour drifting toward gold
// as the compressor ducks), and the pop-up with the master, ratio, attack and release sliders and a
// live dot after the master's text. Both poll the processor's sidechain gain every other display frame and
// repaint only when it moved. Message thread only.
namespace SidechainLive
{
inline constexpr int framesPerPoll = 2; // every other display frame, about 33 ms
inline constexpr float repaintStep = 0.001f;

// The gain to show: 1 (no ducking) without a processor or while it is being destroyed.
float gain (const PluginProcessor* processor) noexcept;
} // namespace SidechainLive

class SCButton : public DisplayCornerButton
{
public:
    SCButton (StateManager* stateManager, PluginProcessor* processor);
    ~SCButton() override;

    // Before the owner or the processor goes away: the timer stops and never reads the processor again.
    void stopUpdates();

    // The colour of the "SC" text in the current state.
    juce::Colour getTextColour() const;
    float getLastGain() const noexcept { return lastGain; }
    bool isPolling() const { return pollTick.isRunning(); }
    // Runs one poll now (tests drive the polling through this).
    void pollForTesting() { poll(); }
    // Whether its polls find the editor's window hidden (and repaint nothing).
    bool isInHiddenView() const noexcept { return hostLink.isInHiddenView(); }

    void paint (juce::Graphics&) override;

private:
    void poll();

    StateManager* stateManager = nullptr;
    PluginProcessor* processor = nullptr;
    bool closing = false;
    float lastGain = -1.0f;
    ViewVisibility::HostLink hostLink { *this };
    FrameTick pollTick { *this, [this] { poll(); }, SidechainLive::framesPerPoll };
};

class SidechainSettingsPopup : public VisualizerPopupBase
{
public:
    using CloseButton = PopupCloseButton;

    SidechainSettingsPopup (StateManager* stateManager, PluginProcessor* processor);
    ~SidechainSettingsPopup() override;

    void stopUpdates();

    // The live dot after the master slider's text; empty while the sidechain is off.
    juce::Rectangle<float> getLiveDotBounds() const;
    juce::Colour getLiveDotColour() const;
    float getLastGain() const noexcept { return lastGain; }
    bool isPolling() const { return pollTick.isRunning(); }
    void pollForTesting() { poll(); }

    CloseButton& getCloseButton() { return *closeButton; }
    TextParamSlider& getMasterSlider() { return *masterSlider; }
    TextParamSlider& getRatioSlider() { return *ratioSlider; }
    TextParamSlider& getAttackSlider() { return *attackSlider; }
    TextParamSlider& getReleaseSlider() { return *releaseSlider; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void poll();
    int masterLane() const;

    StateManager* stateManager = nullptr;
    PluginProcessor* processor = nullptr;
    bool closing = false;
    float lastGain = -1.0f;
    ViewVisibility::HostLink hostLink { *this };
    FrameTick pollTick { *this, [this] { poll(); }, SidechainLive::framesPerPoll };
    std::unique_ptr<CloseButton> closeButton;
    std::unique_ptr<TextParamSlider> masterSlider, ratioSlider, attackSlider, releaseSlider;
};
