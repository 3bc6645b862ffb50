#pragma once

#include "PresetBrowserLookAndFeel.h"
#include "TagChipArea.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// One tag of the filter: a rounded chip that toggles on click; its toggle state is the selection.
class FilterTagButton : public juce::TextButton
{
public:
    explicit FilterTagButton (const juce::String& tag);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Typeface::Ptr typeface;
};

// The panel in which the user picks the tags that filter the preset browser. Chip changes take
// effect only on "Done" (apply and close) or "Clear" (apply nothing, stay open).
// Message thread only.
class TagFilterPopup : public juce::Component
{
public:
    explicit TagFilterPopup (const juce::StringArray& selectedTags);
    ~TagFilterPopup() override;

    // Chips that are on, in tag-list order.
    juce::StringArray getSelectedTags() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (const juce::StringArray&)> onApply;
    std::function<void()> onClose;

    // Read access for tests.
    const std::vector<std::unique_ptr<FilterTagButton>>& getChips() const noexcept { return chips; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::TextButton& getDoneButton() noexcept { return doneButton; }
    TagChipArea& getTagArea() noexcept { return tagArea; }

    static const TagChipArea::Flow chipFlow;

private:
    void done();
    void clear();

    PresetBrowserLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<FilterTagButton>> chips;
    TagChipArea tagArea { chipFlow };
    juce::TextButton clearButton { "Clear" };
    juce::TextButton doneButton { "Done" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagFilterPopup)
};
