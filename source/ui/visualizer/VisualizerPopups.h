#pragma once

#include "state/StateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class TextParamSlider;

// The small pop-up panels of the transient display and the gear button. Every pop-up hits only
// while visible, closes itself on a press on its own background (then calls onClose), and paints
// the same frame. Message thread only.
namespace VisualizerPopupLook
{
inline constexpr float titleHeightPx = 11.0f;
// The rounded dark frame with a faint outline and the title centred in the top 24 pixels.
void paintFrame (juce::Graphics& g, juce::Rectangle<int> localBounds, const juce::String& title);
} // namespace VisualizerPopupLook

// The pop-ups' close cross.
class PopupCloseButton : public juce::Component
{
public:
    PopupCloseButton();
    std::function<void()> onClick;
    bool isHovered() const noexcept { return hover; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    bool hover = false;
};

// Base of the three pop-ups: the press rules shared by all of them.
class VisualizerPopupBase : public juce::Component
{
public:
    std::function<void()> onClose;

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;

protected:
    // Hides the pop-up, then calls onClose.
    void close();
    // A close cross that closes this pop-up, already added and visible.
    std::unique_ptr<PopupCloseButton> makeCloseButton();
};

// "Amp Range": six amplitude ranges; a choice sets TD_AMPLITUDE_SCOPE and closes the pop-up.
class AmpRangePopup : public VisualizerPopupBase
{
public:
    class OptionButton : public juce::Component
    {
    public:
        OptionButton (juce::String text, int index);
        std::function<void (int)> onClick;
        bool selected = false;
        bool isHovered() const noexcept { return hover; }
        const juce::String& getText() const noexcept { return text; }
        int getIndex() const noexcept { return index; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        juce::String text;
        int index = 0;
        bool hover = false;
    };

    explicit AmpRangePopup (StateManager* stateManager);
    ~AmpRangePopup() override;

    // Showing marks the option of the current TD_AMPLITUDE_SCOPE value.
    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    OptionButton& getOption (int index) { return *options[(size_t) index]; }

private:
    void choose (int index);

    StateManager* stateManager = nullptr;
    std::vector<std::unique_ptr<OptionButton>> options;
};

// "Settings": detection mode, lookahead and adaptive zoom as text sliders, and a close button.
class VisualizerSettingsPopup : public VisualizerPopupBase
{
public:
    using CloseButton = PopupCloseButton;

    explicit VisualizerSettingsPopup (StateManager* stateManager);
    ~VisualizerSettingsPopup() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    CloseButton& getCloseButton() { return *closeButton; }
    TextParamSlider& getModeSlider() { return *modeSlider; }
    TextParamSlider& getLookaheadSlider() { return *lookaheadSlider; }
    TextParamSlider& getZoomSlider() { return *zoomSlider; }

private:
    StateManager* stateManager = nullptr;
    std::unique_ptr<CloseButton> closeButton;
    std::unique_ptr<TextParamSlider> modeSlider, lookaheadSlider, zoomSlider;
};

// The gear in the display's bottom-right corner; the display toggles the settings pop-up with it.
// The small buttons in the display's corner (gear, "SC"): hover look, help text after the usual
// delay, a press reported through onClick, and the shared dark rounded background.
class DisplayCornerButton : public juce::Component
{
public:
    explicit DisplayCornerButton (juce::String helpText);
    std::function<void()> onClick;
    bool isHovered() const noexcept { return hover; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

protected:
    // Fills the background and returns the box the button draws its sign in.
    juce::Rectangle<float> paintBackground (juce::Graphics& g) const;

    bool hover = false;

private:
    juce::String tooltipText;
};

class SettingsButton : public DisplayCornerButton
{
public:
    SettingsButton();

    // The gear: 8 teeth sized by the box's smaller side, centred, with a round hole.
    static void drawGearIcon (juce::Graphics& g, juce::Rectangle<float> box, bool hovered);

    void paint (juce::Graphics&) override;
};
