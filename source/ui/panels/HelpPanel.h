#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The small round "?" chip above the transient display, and the about-and-help card it opens over
// the display: product name and version, tagline, lane legend, a hint, the manual button and, once
// the version check has found a newer release, an update button (the chip then carries a green
// dot). The editor adds the chip and, separately, the panel to itself, so the panel can cover the
// display. Message thread only.
class HelpButtonComponent : public juce::Component
{
public:
    // Look of the panel's two buttons: a dark rounded pill in the fixed-width face.
    class ButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ButtonLookAndFeel();
        ~ButtonLookAndFeel() override;

        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;

        // The background colour for the button's state: brighter by 0.2 pressed, 0.1 highlighted.
        static juce::Colour backgroundFor (juce::Colour base, bool highlighted, bool down) noexcept;

    private:
        juce::Typeface::Ptr typeface;
    };

    class HelpPanel : public juce::Component
    {
    public:
        HelpPanel();
        ~HelpPanel() override;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        // Shows "Update available: v" + version above the manual button; an empty version hides it.
        // The button shows only while the product page has an address.
        void setUpdateText (const juce::String& version);

        // The addresses the update and manual buttons open. A button whose address is no link is
        // not shown. Both are empty until set.
        void setAddresses (const juce::String& productPage, const juce::String& manualPage);

        // Called for a press on the panel outside its buttons.
        std::function<void()> onBackgroundClick;

        struct Layout
        {
            juce::Rectangle<int> card;
            juce::Rectangle<int> updateButton; // empty without an update
            juce::Rectangle<int> manualButton;
        };
        // Card and button rectangles for a panel of W x H (panel coordinates).
        static Layout computeLayout (int W, int H, bool withUpdate) noexcept;

        // "VORTANE  v" + this build's version.
        static juce::String makeTitle();

        juce::Rectangle<int> getCardBounds() const noexcept { return cardBounds; }
        juce::TextButton& getUpdateButton() noexcept { return updateButton; }
        juce::TextButton& getManualButton() noexcept { return manualButton; }
        ButtonLookAndFeel& getButtonLook() noexcept { return buttonLook; }

        static constexpr const char* tagline =
            "Split your signal by transient intensity and\nprocess each slice through its own FX chain.";
        static constexpr const char* hint = "Dial in your lanes, then experiment with FX!";
        static constexpr const char* credits = "Made by Brackenfold";

    private:
        void paintLaneLegend (juce::Graphics& g, juce::Rectangle<int> row) const;
        // Shows each button whose address is a link (the update button also needs a version).
        void showButtonsWithLinks();

        ButtonLookAndFeel buttonLook;
        juce::TextButton updateButton;
        juce::TextButton manualButton { "Read the full manual" };
        juce::Rectangle<int> cardBounds;
        juce::String productPageAddress, manualPageAddress, updateVersion;
    };

    HelpButtonComponent();
    ~HelpButtonComponent() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    // The newer version, empty when none is known: dot on the chip and the panel's update button.
    void setUpdateAvailable (const juce::String& latestVersion);

    // The addresses of the panel's update and manual buttons (HelpPanel::setAddresses).
    void setLinkAddresses (const juce::String& productPage, const juce::String& manualPage);

    HelpPanel& getHelpPanel() noexcept { return helpPanel; }
    bool isPanelOpen() const noexcept { return panelOpen; }
    bool isUpdateAvailable() const noexcept { return updateAvailable; }
    bool isHovered() const noexcept { return hovered; }

private:
    void closePanel();

    HelpPanel helpPanel;
    bool updateAvailable = false;
    bool panelOpen = false;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpButtonComponent)
};
