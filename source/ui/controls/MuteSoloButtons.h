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

// What the two lane toggles share: binding, tooltip, gesture around a press, the reset press and
// the half-picture look. Each kind says only what its picture shows and what a left click does.
class LaneToggleButton : public juce::SettableTooltipClient,
                         public juce::Component
{
public:
    ~LaneToggleButton() override;

    std::function<void()> onInteraction;

    size_t getParameterIndex() const noexcept { return paramIndex; }
    bool isPressed() const noexcept { return pressed; }
    // Muted or soloed: the picture's right half.
    bool isActive() const;
    // The pop-up help: the parameter's description, and for a mute the state it is in ("Muted" or
    // "Playing"), since its stored value is 1 while the lane plays.
    juce::String helpText() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

protected:
    enum class Kind
    {
        mute,
        solo
    };

    LaneToggleButton (Kind kind, StateManager* state, size_t parameterIndex);

    // Runs inside the press's gesture, only for a plain left press with a state.
    virtual void applyLeftClick() = 0;

    size_t paramIndex = 0;
    StateManager* stateManager = nullptr;

private:
    Kind kind;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneToggleButton)
};

class MuteButton : public LaneToggleButton
{
public:
    MuteButton (StateManager* state, size_t parameterIndex);

private:
    void applyLeftClick() override;
};

class SoloButton : public LaneToggleButton
{
public:
    SoloButton (StateManager* state, size_t parameterIndex);

private:
    void applyLeftClick() override;
};

std::unique_ptr<MuteButton> makeMuteButton (StateManager* state, size_t parameterIndex);
std::unique_ptr<SoloButton> makeSoloButton (StateManager* state, size_t parameterIndex);
