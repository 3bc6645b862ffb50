#pragma once

#include "ui/ParameterBinding.h"

#include <functional>

// The decisions of the effect selector: which light a click picks, where a vertical drag lands,
// where a wheel step goes. Nine effects, one band of the selector's height each.
namespace FxSelection
{
inline constexpr int numEffects = 9;
// A press that moved more than this many pixels vertically is a drag, not a click.
inline constexpr int dragThresholdPx = 5;

// max(1, height div 9).
int bandHeight (int selectorHeight) noexcept;
// The band under y, clamped to 0..8.
int effectAtY (int y, int selectorHeight) noexcept;
// Dragging down moves to later effects, one per band, wrapping at both ends.
int effectAfterDrag (int startIndex, int deltaY, int selectorHeight) noexcept;
// Index plus delta, wrapping 8 <-> 0.
int stepWrapped (int index, int delta) noexcept;
// The wheel up goes to the previous effect; 0 means no step.
int wheelStep (float deltaY) noexcept;
// The stored 0..1 value to index: nearest of the nine steps, clamped.
int indexForNormalised (float normalised) noexcept;
} // namespace FxSelection

// Picks the effect of one slot: a column of nine lights with the current effect's lit. A click picks
// the light under the pointer, a vertical drag scrolls with wrap-around, the wheel steps. Message
// thread only.
class FXSelector : public juce::SettableTooltipClient,
                   public juce::Component
{
public:
    FXSelector (StateManager* stateManager, size_t parameterIndex);
    ~FXSelector() override;

    // Where the lights are drawn, in the selector's coordinates; empty means the whole selector.
    void setFrameArea (juce::Rectangle<int> area) { frameArea = area; }
    juce::Rectangle<int> getFrameArea() const noexcept { return frameArea; }

    int getEffectIndex() const;
    void stepEffect (int delta);
    size_t getParameterIndex() const noexcept { return paramIndex; }

    std::function<void()> onInteraction;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    void writeEffect (int index);

    size_t paramIndex = 0;
    StateManager* stateManager = nullptr;
    juce::Rectangle<int> frameArea;
    int dragStartY = 0;
    int dragStartIndex = 0;
    bool dragged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXSelector)
};
