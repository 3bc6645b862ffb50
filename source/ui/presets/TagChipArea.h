#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The tag chips of the save dialog and of the tag filter: chips flow in rows from the left and the
// area scrolls vertically when they do not all fit, so that every tag stays within reach at the
// overlays' real sizes. The chips belong to the owner; the area only places them.
// Message thread only.
class TagChipArea : public juce::Component
{
public:
    // How chips flow: a chip is max(minWidth, trunc(characters x perCharacter + extra)) wide and
    // `height` high, `gap` apart; a chip that would pass the right edge starts a new row `rowStep`
    // lower unless it is the first of its row.
    struct Flow
    {
        int minWidth = 40;
        float perCharacter = 6.0f;
        float extra = 12.0f;
        int height = 18;
        int gap = 2;
        int rowStep = 20;
    };

    // Width of the chip for a tag.
    static int chipWidth (const juce::String& text, const Flow& flow);
    // Chip rectangles for the given widths inside an area `areaWidth` wide, from (0, 0).
    static std::vector<juce::Rectangle<int>> layOut (const std::vector<int>& widths, int areaWidth, const Flow& flow);

    static constexpr int scrollBarThickness = 6;

    explicit TagChipArea (Flow flow);
    ~TagChipArea() override;

    // Adds a chip (owned by the caller, which keeps it alive as long as this area).
    void addChip (juce::Button& chip);

    void resized() override;

    // Scrolls so that the chip lies in view.
    void scrollToShow (juce::Button& chip);

    juce::Viewport& getViewport() noexcept { return viewport; }
    // Height of all rows together; above getHeight() the area scrolls.
    int getContentHeight() const noexcept { return content.getHeight(); }
    bool isScrollable() const noexcept { return content.getHeight() > getHeight(); }

private:
    Flow flow;
    juce::Component content;
    juce::Viewport viewport;
    std::vector<juce::Button*> chips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagChipArea)
};
