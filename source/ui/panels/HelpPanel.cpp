/*
 * Draws the round "?" chip and the card it toggles, and wires the card's two link buttons. A press
 * on the chip flips the open flag and shows or hides the panel; a press on the panel beside its
 * buttons comes back through onBackgroundClick and clears the same flag, so chip and panel agree.
 * Version and addresses can arrive in either order: each setter stores its part, then visibility
 * and layout are worked out again. Card height and row positions depend on whether the update
 * button is visible, in computeLayout and paint alike.
 */
#include "HelpPanel.h"

#include "state/UpdateChecker.h"
#include "ui/ChipLook.h"
#include "ui/LinkOpener.h"
#include "ui/Typefaces.h"

#include <BuildSettings.h>

#include <cmath>

namespace
{
// Shared by the update button and the chip's dot. The legend below repeats the value for LANE 1,
// so a change to one needs the other to keep them matching.
const juce::Colour laneGreen (0xff66ff44);

// The fixed-width face at the given height; the face by family name when the embedded one is missing.
juce::Font panelFont (float heightPx)
{
    if (auto face = getMenloTypeface())
        return EditorFonts::makeFont (face, heightPx);
    return EditorFonts::makeFont ("Menlo", heightPx);
}

// Rows are cut from the top of the column; a row that does not fit gets what is left.
juce::Rectangle<int> takeRow (juce::Rectangle<int>& column, int height)
{
    return column.removeFromTop (juce::jmin (height, column.getHeight()));
}

struct LegendEntry
{
    const char* label;
    const char* description;
    juce::uint32 colour;
};
constexpr LegendEntry legend[] = { { "LANE 1", "hard transients", 0xff66ff44 },
                                   { "LANE 2", "soft transients", 0xff2d8a4e },
                                   { "LANE 3", "everything else", 0xffd8d8d8 } };
} // namespace

// ---- button look --------------------------------------------------------------------------------------

HelpButtonComponent::ButtonLookAndFeel::ButtonLookAndFeel() : typeface (getMenloTypeface()) {}

HelpButtonComponent::ButtonLookAndFeel::~ButtonLookAndFeel()
{
    typeface = nullptr;
}

juce::Colour HelpButtonComponent::ButtonLookAndFeel::backgroundFor (juce::Colour base, bool highlighted,
                                                                     bool down) noexcept
{
    return down ? base.brighter (0.2f) : (highlighted ? base.brighter (0.1f) : base);
}

void HelpButtonComponent::ButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                   const juce::Colour& backgroundColour,
                                                                   bool shouldDrawButtonAsHighlighted,
                                                                   bool shouldDrawButtonAsDown)
{
    const auto b = button.getLocalBounds().toFloat();
    // The half-pixel inset keeps the 1 px outline sharp and inside the button: 190 x 24 gives 189
    // x 23 starting at 0.5, 0.5. The limit at 0 keeps a tiny button from yielding a negative size.
    const juce::Rectangle<float> r (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f),
                                    juce::jmax (0.0f, b.getHeight() - 1.0f));
    g.setColour (backgroundFor (backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

void HelpButtonComponent::ButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                             bool shouldDrawButtonAsHighlighted, bool)
{
    const auto height = (float) button.getHeight() * 0.5f;
    g.setFont (EditorFonts::makeFont (typeface, height));
    g.setColour (button.findColour (juce::TextButton::textColourOffId)
                     .withAlpha ((juce::uint8) (shouldDrawButtonAsHighlighted ? 255 : 204)));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

// ---- panel --------------------------------------------------------------------------------------------

HelpButtonComponent::HelpPanel::HelpPanel()
{
    manualButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff323232));
    manualButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    updateButton.setColour (juce::TextButton::buttonColourId, laneGreen.withAlpha (0.25f));
    updateButton.setColour (juce::TextButton::textColourOffId, laneGreen);

    for (auto* button : { &updateButton, &manualButton })
    {
        button->setLookAndFeel (&buttonLook);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    // Neither closes the panel.
    updateButton.onClick = [this] { LinkOpener::open (productPageAddress); };
    // Both lambdas read the address member at the time of the press, so an address set later needs
    // no new wiring.
    manualButton.onClick = [this] { LinkOpener::open (manualPageAddress); };

    addChildComponent (updateButton);
    addChildComponent (manualButton);
}

HelpButtonComponent::HelpPanel::~HelpPanel()
{
    // The buttons must not point at the look once it is gone.
    updateButton.setLookAndFeel (nullptr);
    manualButton.setLookAndFeel (nullptr);
}

juce::String HelpButtonComponent::HelpPanel::makeTitle()
{
    return juce::String ("VORTANE  v") + vortane::build::productVersion;
}

// The card is centred and leaves 16 px on each side while its width stays between 260 and 400 px:
// W = 350 gives 318 at x = 16, W = 800 gives 400 at x = 200. The lower limit wins in a narrow
// panel, so W = 240 puts a 260 px card at x = -10, cut off evenly on both sides.
HelpButtonComponent::HelpPanel::Layout HelpButtonComponent::HelpPanel::computeLayout (int W, int H,
                                                                                      bool withUpdate) noexcept
{
    Layout layout;
    const int cw = juce::jmin (juce::jmax (W - 32, 260), 400);
    const int ch = withUpdate ? 290 : 260;
    layout.card = { (W - cw) / 2, (H - ch) / 2, cw, ch };

    // The button area begins 174 px down the card, 11 px below the end of the hint row in paint
    // (11 + 152 = 163), so these numbers and paint's row heights have to change together.
    juce::Rectangle<int> area (layout.card.getX() + 24, layout.card.getY() + 174, cw - 48, withUpdate ? 105 : 75);
    // Takes a 24 px row plus the 6 px gap after it and centres the button in the row. It uses up
    // the area, so call order is screen order: an update moves the manual button down by 30 px,
    // just as much as the card grows.
    const auto placeButton = [&area]
    {
        const auto row = area.removeFromTop (juce::jmin (24, area.getHeight()));
        area.removeFromTop (juce::jmin (6, area.getHeight()));
        return juce::Rectangle<int> (row.getX() + (row.getWidth() - 190) / 2, row.getY() + (row.getHeight() - 24) / 2,
                                     190, 24);
    };
    if (withUpdate)
        layout.updateButton = placeButton();
    layout.manualButton = placeButton();
    return layout;
}

void HelpButtonComponent::HelpPanel::setUpdateText (const juce::String& version)
{
    updateVersion = version;
    updateButton.setButtonText (vortane::UpdateChecker::makeUpdateNotice (version));
    showButtonsWithLinks();
}

void HelpButtonComponent::HelpPanel::setAddresses (const juce::String& productPage, const juce::String& manualPage)
{
    productPageAddress = productPage;
    manualPageAddress = manualPage;
    showButtonsWithLinks();
}

// Both setters end here, so neither has to come first. resized is called by hand because a change
// of visibility alone does not trigger it, and it has to follow setVisible, since it reads
// updateButton.isVisible() to choose between the 260 and the 290 px card.
void HelpButtonComponent::HelpPanel::showButtonsWithLinks()
{
    // A button that opens nothing would only look clickable.
    updateButton.setVisible (updateVersion.isNotEmpty() && LinkOpener::isLink (productPageAddress));
    manualButton.setVisible (LinkOpener::isLink (manualPageAddress));
    resized();
    repaint();
}

// Without an update the updateButton rectangle stays empty, so the hidden button gets zero size.
// The manual button's place is reserved whether or not it is shown.
void HelpButtonComponent::HelpPanel::resized()
{
    const auto layout = computeLayout (getWidth(), getHeight(), updateButton.isVisible());
    cardBounds = layout.card;
    updateButton.setBounds (layout.updateButton);
    manualButton.setBounds (layout.manualButton);
}

void HelpButtonComponent::HelpPanel::mouseDown (const juce::MouseEvent&)
{
    // Presses on the buttons go to the buttons; anything else on the panel lands here.
    if (onBackgroundClick)
        onBackgroundClick();
}

void HelpButtonComponent::HelpPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.82f));

    if (cardBounds.getWidth() <= 0 || cardBounds.getHeight() <= 0)
        return;

    const auto card = cardBounds.toFloat();
    g.setColour (juce::Colour (0xff1e1e1e).withAlpha (0.96f));
    g.fillRoundedRectangle (card, 8.0f);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRoundedRectangle (card.reduced (0.5f), 8.0f, 1.0f);

    // Each takeRow moves the column's top down, so a spacer is a call whose result is dropped, and
    // resizing one row shifts everything after it.
    const bool withUpdate = updateButton.isVisible();
    juce::Rectangle<int> column (cardBounds.getX() + 24, cardBounds.getY() + 11,
                                 juce::jmax (0, cardBounds.getWidth() - 48), juce::jmax (0, cardBounds.getHeight() - 22));

    const auto title = takeRow (column, 18);
    g.setColour (juce::Colours::white);
    g.setFont (panelFont (13.5f));
    g.drawText (makeTitle(), title, juce::Justification::centred, true);

    takeRow (column, 5);
    const auto divider = takeRow (column, 1);
    const int dividerWidth = juce::jmin (column.getWidth(), 180);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.fillRect (divider.withSizeKeepingCentre (dividerWidth, divider.getHeight()));

    takeRow (column, 9);
    const auto taglineRow = takeRow (column, 30);
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.setFont (panelFont (11.0f));
    g.drawFittedText (tagline, taglineRow, juce::Justification::centred, 2);

    takeRow (column, 9);
    paintLaneLegend (g, takeRow (column, 57));

    takeRow (column, 9);
    const auto hintRow = takeRow (column, 14);
    g.setColour (juce::Colours::white.withAlpha (0.65f));
    g.setFont (panelFont (10.5f));
    g.drawText (hint, hintRow, juce::Justification::centred, true);

    // Skips the space where the button components draw themselves. The rows above use 152 px, so
    // the credits end at 11 + 152 + 74 + 12 = 249 in a 260 px card and at 279 in a 290 px card: 11
    // px above the bottom either way.
    takeRow (column, withUpdate ? 104 : 74);
    const auto creditsRow = takeRow (column, 12);
    g.setColour (juce::Colours::white.withAlpha (0.4f));
    g.setFont (panelFont (9.0f));
    g.drawText (credits, creditsRow, juce::Justification::centred, true);
}

void HelpButtonComponent::HelpPanel::paintLaneLegend (juce::Graphics& g, juce::Rectangle<int> row) const
{
    const auto font = panelFont (10.5f);
    // The widest description sets the block's width, so the entries line up in columns while the
    // block as a whole is centred. The other 67 px are the dot with its gap (15) and the label
    // column (52). Rounding up keeps the longest description from being cut short.
    float widest = 0.0f;
    for (const auto& entry : legend)
        widest = juce::jmax (widest, font.getStringWidthFloat (entry.description));
    const int dw = (int) std::ceil (widest);
    const int dotX = row.getX() + (row.getWidth() - (dw + 67)) / 2;

    g.setFont (font);
    for (size_t i = 0; i < std::size (legend); ++i)
    {
        const auto entryRow = takeRow (row, 17);
        if (i + 1 < std::size (legend))
            takeRow (row, 3);
        // A row cut shorter than an entry keeps the entry centred on it.
        const int y = entryRow.getY() + juce::jmin (0, (entryRow.getHeight() - 17) / 2);

        g.setColour (juce::Colour (legend[i].colour));
        g.fillEllipse ((float) dotX, (float) (y + 5), 7.0f, 7.0f);
        g.setColour (juce::Colours::white.withAlpha (0.95f));
        g.drawText (legend[i].label, juce::Rectangle<int> (dotX + 15, y, 52, 17), juce::Justification::centredLeft, true);
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.drawText (legend[i].description, juce::Rectangle<int> (dotX + 67, y, dw, 17), juce::Justification::centredLeft,
                    true);
    }
}

// ---- the "?" chip ----------------------------------------------------------------------------------------

HelpButtonComponent::HelpButtonComponent()
{
    helpPanel.setVisible (false);
    helpPanel.onBackgroundClick = [this] { closePanel(); };
}

HelpButtonComponent::~HelpButtonComponent()
{
    helpPanel.onBackgroundClick = nullptr;
}

// Runs inside the panel's own mouseDown, through onBackgroundClick. It only hides the panel, whose
// object has to survive until that call returns.
void HelpButtonComponent::closePanel()
{
    panelOpen = false;
    helpPanel.setVisible (false);
    repaint();
}

// The dot needs only a version, while the panel's update button needs a product page link as well.
// An empty string takes both away again.
void HelpButtonComponent::setUpdateAvailable (const juce::String& latestVersion)
{
    updateAvailable = latestVersion.isNotEmpty();
    helpPanel.setUpdateText (latestVersion);
    repaint();
}

void HelpButtonComponent::setLinkAddresses (const juce::String& productPage, const juce::String& manualPage)
{
    helpPanel.setAddresses (productPage, manualPage);
}

void HelpButtonComponent::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    hovered = true;
    repaint();
}

void HelpButtonComponent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    hovered = false;
    repaint();
}

// The flag is what gets toggled, and the panel's visibility follows it. toFront raises an opened
// panel above siblings that were added after it; false leaves the keyboard focus where it is.
void HelpButtonComponent::mouseDown (const juce::MouseEvent&)
{
    panelOpen = ! panelOpen;
    helpPanel.setVisible (panelOpen);
    repaint();
    if (panelOpen)
        helpPanel.toFront (false);
}

void HelpButtonComponent::paint (juce::Graphics& g)
{
    const auto r = ChipLook::draw (g, getLocalBounds(), panelOpen, hovered);
    g.setColour (juce::Colours::white.withAlpha (ChipLook::contentAlpha (panelOpen, hovered)));
    g.setFont (EditorFonts::makeFont ("Menlo", 0.6f * (float) getHeight()));
    g.drawText ("?", r, juce::Justification::centred, true);

    if (updateAvailable)
    {
        g.setColour (laneGreen);
        g.fillEllipse (r.getX(), r.getY(), 6.0f, 6.0f);
    }
}
