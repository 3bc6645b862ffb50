#pragma once

#include "ui/ParameterBinding.h"

#include <functional>
#include <memory>
#include <vector>

// The lane strips' mute and solo toggles. Mute is stored inverted: 1 (the default) means the lane
// sounds. Solo is exclusive across the three lanes, and one solo click is one undo step. Message
// thread only.
namespace LaneToggles
{
// The solos a click that switches `soloIndex` on clears first, in the order they are cleared; empty
// for an index that is no lane solo.
std::vector<size_t> soloPeersToClear (size_t soloIndex);

// Whether the picture shows its active half for this stored value.
inline bool muteShowsActive (float storedValue) noexcept { return storedValue <= 0.5f; }
inline bool soloShowsActive (float storedValue) noexcept { return storedValue > 0.5f; }
} // namespace LaneToggles

class MuteButton : public juce::SettableTooltipClient,
                   public juce::Component
{
public:
    MuteButton (StateManager* state, size_t parameterIndex);
    ~MuteButton() override;

    std::function<void()> onInteraction;

    size_t getParameterIndex() const noexcept { return paramIndex; }
    bool isPressed() const noexcept { return pressed; }
    // Muted: the picture's right half.
    bool isActive() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    size_t paramIndex = 0;
    StateManager* stateManager = nullptr;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MuteButton)
};

class SoloButton : public juce::SettableTooltipClient,
                   public juce::Component
{
public:
    SoloButton (StateManager* state, size_t parameterIndex);
    ~SoloButton() override;

    std::function<void()> onInteraction;

    size_t getParameterIndex() const noexcept { return paramIndex; }
    bool isPressed() const noexcept { return pressed; }
    // Soloed: the picture's right half.
    bool isActive() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    size_t paramIndex = 0;
    StateManager* stateManager = nullptr;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoloButton)
};

std::unique_ptr<MuteButton> makeMuteButton (StateManager* state, size_t parameterIndex);
std::unique_ptr<SoloButton> makeSoloButton (StateManager* state, size_t parameterIndex);
