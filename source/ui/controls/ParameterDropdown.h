#pragma once

#include "ui/ParameterBinding.h"

#include <functional>

// A choice parameter (a filter slope, an EQ band type) in a small rounded box with a down arrow. A
// left click opens a menu of every choice with the current one ticked; the wheel steps through the
// choices without wrapping; a right click resets. A parameter without choices shows "N/A".
// onInteraction is called at the start of every press and before a wheel step. Message thread only.
class ParameterDropdown : public BoundParameterControl
{
public:
    // The look of the drop-down's menu: dark rounded panel, fixed-width face, tick column.
    class MenuLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        MenuLookAndFeel();
        ~MenuLookAndFeel() override;

        juce::Font getPopupMenuFont() override;
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;

    private:
        juce::Typeface::Ptr typeface;
    };

    // Colour ids of the box (owners may set others).
    enum ColourIds
    {
        boxColourId = 0,    // fill, 0xffffffff
        textColourId = 1,   // text and arrow, 0xff000000
        accentColourId = 2  // 0xff4a90e2, for owners
    };

    ParameterDropdown (StateManager* stateManager, size_t parameterIndex);
    // Dismisses an open menu first: it draws with this drop-down's look.
    ~ParameterDropdown() override;

    // Number of choices of the bound parameter (0 when it has none).
    int getNumChoices() const;
    // -1 without choices; else the normalised value x (n - 1), nearest whole number, within 0..n - 1.
    int getChoiceIndex() const;

    // Opens the choice menu over screenArea (screen coordinates); an empty area means the
    // drop-down's own bounds on screen. Nothing for a parameter without choices.
    void show_popup_menu (juce::Rectangle<int> screenArea);
    bool isMenuOpen() const noexcept { return menuOpen; }

    // What the open menu calls with the chosen item id (0: dismissed, choice k has id k + 1).
    void menuItemChosen (int itemId);

    // The menu show_popup_menu opens (items, ticks, texts), without showing it.
    juce::PopupMenu buildMenu();
    // Text of choice k in the menu and the box: a number gets a blank and the unit ("12 dB/oct").
    static juce::String choiceText (size_t index, int choice);
    // The box's text: the current choice, "---" outside the list, "N/A" without choices.
    juce::String getBoxText() const;

    MenuLookAndFeel& getMenuLookAndFeel() noexcept { return menuLookAndFeel; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    // Wheel movement that makes one step.
    static constexpr float wheelStepThreshold = 0.15f;

private:
    void writeChoice (int choice);

    MenuLookAndFeel menuLookAndFeel;
    juce::Typeface::Ptr typeface;
    float wheelAccumulator = 0.0f;
    bool menuOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterDropdown)
};
