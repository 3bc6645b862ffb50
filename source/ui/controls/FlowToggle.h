#pragma once

#include "ui/ParameterBinding.h"

#include <functional>
#include <memory>

// An invisible hot spot over the background picture that switches a serial flow between effect
// slots (A into B, B into C) and draws a lit LED only while that flow is on. Message thread only.
class FlowToggle : public juce::SettableTooltipClient,
                   public juce::Component
{
public:
    FlowToggle (StateManager* stateManager, size_t parameterIndex);
    ~FlowToggle() override;

    bool isOn() const;
    size_t getParameterIndex() const noexcept { return paramIndex; }

    std::function<void()> onInteraction;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    size_t paramIndex = 0;
    StateManager* stateManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlowToggle)
};

std::unique_ptr<FlowToggle> makeFlowToggle (StateManager* stateManager, size_t parameterIndex);
