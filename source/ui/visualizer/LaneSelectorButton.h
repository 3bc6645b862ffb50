#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A lane chip of the visualizer's parameter panel: a small rounded square with the lane number,
// filled in the lane's colour while that lane is the active one. Reports every press through
// onClick; it holds no parameter itself. Message thread only.
class LaneSelectorButton : public juce::Component
{
public:
    explicit LaneSelectorButton (int laneNumber);

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    bool isHovered() const noexcept { return hover; }
    int getLane() const noexcept { return lane; }
    juce::Colour getLaneColour() const;

    std::function<void (int)> onClick;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    int lane = 1;
    bool selected = false;
    bool hover = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneSelectorButton)
};
