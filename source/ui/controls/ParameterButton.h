#pragma once

#include "ui/ParameterBinding.h"

#include <cstdint>
#include <functional>

class PluginProcessor;

// What a performance-mode press or release of a send does. Plain bookkeeping, no component, so the
// timing rules can be tested with any clock.
//
// A press opens the send while held; a second press within 150 ms of the previous one latches it
// (or unlatches a latched one); a slow press on a latched send unlatches it and the send closes on
// release. A hold that opened a closed send and closes it again is live gating, not an edit: the
// button writes it without an undo step. Every other write is an ordinary edit.
class SendTapLogic
{
public:
    static constexpr std::int64_t latchWindowMs = 150;

    enum class Write
    {
        none,
        openLive,   // 1, no undo step: a momentary gate opens
        closeLive,  // 0, no undo step: that gate closes again
        open,       // 1, an undoable edit
        close       // 0, an undoable edit
    };

    // nowMs: wall-clock milliseconds; wasOn: the stored value was above 0.5 before this press.
    Write press (std::int64_t nowMs, bool wasOn);
    Write release();
    // A right-button reset forgets the hold and the latch.
    void reset() noexcept;

    bool isLatched() const noexcept { return latched; }
    bool isHeld() const noexcept { return momentaryHeld; }

private:
    bool momentaryHeld = false;
    bool latched = false;
    bool holdIsLive = false; // the current hold opened a closed send
    std::int64_t lastPressTimeMs = 0;
};

// The on/off button of a parameter: the square send buttons of the lane strips and the small slide
// switches of the effect panels. On a send marked tapCapable, performance mode turns a left press
// into the momentary gate with latch of SendTapLogic, and the button also lights while a MIDI note
// holds that send open. Message thread only.
class ParameterButton : public juce::SettableTooltipClient,
                        public juce::Component
{
public:
    using Clock = std::function<std::int64_t()>;

    ParameterButton (StateManager* stateManager, size_t parameterIndex);
    ~ParameterButton() override;

    void setSwitchStyle();
    bool isSwitchStyle() const noexcept { return switchStyle; }

    // The value, or for a tap-capable send in performance mode also the processor's MIDI latch.
    bool isOn() const;
    bool isPressed() const noexcept { return pressed; }
    size_t getParameterIndex() const noexcept { return paramIndex; }
    const SendTapLogic& getTapLogic() const noexcept { return tap; }

    // Wall-clock milliseconds for the tap window; tests install their own.
    void setClock (Clock newClock) { clock = std::move (newClock); }

    std::function<void()> onInteraction;
    // Set by the editor on the nine lane sends.
    bool tapCapable = false;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    enum ColourIds
    {
        onColourId = 1,
        offColourId = 2
    };

    // The MIDI latch byte (lane x 3 + slot) of a send index, or -1 for any other index.
    static int latchByteForSend (size_t index) noexcept;

private:
    bool performanceTapActive() const;
    void applyTapWrite (SendTapLogic::Write write);
    PluginProcessor* findProcessor() const;
    juce::Image sheet() const;

    size_t paramIndex = 0;
    StateManager* stateManager = nullptr;
    bool pressed = false;
    bool switchStyle = false;
    SendTapLogic tap;
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterButton)
};

namespace ParameterWrites
{
// Sets a host parameter's value for the host and the audio thread and records it in the state tree
// without an undo step (a live gate is no edit). Other parameters are written as usual.
// Message thread.
void setNormalisedWithoutUndo (StateManager& state, size_t index, float normalised);
} // namespace ParameterWrites
