/*
 * Draws the display's small pop-ups and corner buttons and turns mouse presses into parameter
 * writes and callbacks. A press on a pop-up's own background or on its close cross ends in the
 * shared close(), which hides the pop-up and then calls onClose. Amp range options pass their
 * index to choose(), which writes the parameter, moves the mark and closes in the same order. The
 * settings sliders get the state manager and a parameter index directly, so the settings pop-up
 * only creates and places them. Corner buttons keep no open or closed state; they just call
 * onClick.
 */
#include "VisualizerPopups.h"

#include "parameters/ParameterIndices.h"
#include "ui/ParameterBinding.h"
#include "ui/controls/TextParamSlider.h"

#include <cmath>

namespace VisualizerPopupLook
{
void paintFrame (juce::Graphics& g, juce::Rectangle<int> localBounds, const juce::String& title)
{
    // Float bounds are needed for the half-pixel inset of the outline below.
    const auto bounds = localBounds.toFloat();
    g.setColour (juce::Colour (0xff1e1e1e).withAlpha (0.95f));
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    // A 1 px stroke is centred on its path, so the half-pixel inset keeps all of it inside the
    // bounds; drawn on the edge itself, its outer half would be clipped.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (g.getCurrentFont().withHeight (titleHeightPx));
    // The title strip shrinks with a pop-up lower than 24 px, so the text stays centred in what is
    // there.
    g.drawText (title, juce::Rectangle<int> (0, 0, localBounds.getWidth(), juce::jmin (localBounds.getHeight(), 24)),
                juce::Justification::centred, true);
}
} // namespace VisualizerPopupLook

// ---- close button -------------------------------------------------------------------------------

PopupCloseButton::PopupCloseButton()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PopupCloseButton::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void PopupCloseButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void PopupCloseButton::mouseDown (const juce::MouseEvent&)
{
    // Acts on the press, not the release. In a pop-up, makeCloseButton() has set onClick to
    // close().
    if (onClick)
        onClick();
}

void PopupCloseButton::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (2.0f);
    if (hover)
    {
        g.setColour (juce::Colours::white.withAlpha (0.15f));
        g.fillRoundedRectangle (r, 3.0f);
    }
    g.setColour (juce::Colours::white.withAlpha (hover ? 0.9f : 0.5f));
    // The inset comes from the width for both axes. A 14 px button gives a 10 px box, an inset of
    // 2.5 and a cross from 4.5 to 9.5. In a wide, low button the height left could turn negative,
    // hence the clamp to 0.
    const auto inset = 0.25f * r.getWidth();
    const juce::Rectangle<float> c (r.getX() + inset, r.getY() + inset, juce::jmax (0.0f, r.getWidth() - 2.0f * inset),
                                    juce::jmax (0.0f, r.getHeight() - 2.0f * inset));
    g.drawLine (c.getX(), c.getY(), c.getRight(), c.getBottom(), 1.5f);
    g.drawLine (c.getRight(), c.getY(), c.getX(), c.getBottom(), 1.5f);
}

// ---- shared press rules ---------------------------------------------------------------------------

bool VisualizerPopupBase::hitTest (int, int)
{
    // The position is ignored, so the whole rectangle takes the mouse, including the corners
    // outside the rounded frame.
    return isVisible();
}

void VisualizerPopupBase::mouseDown (const juce::MouseEvent& e)
{
    // getComponentAt returns the deepest component at the point, so a press on a child such as a
    // slider or option fails this test and leaves the pop-up open.
    if (getComponentAt (e.getPosition()) != this)
        return;
    close();
}

// Hides first, so an onClose handler that asks isVisible() already gets false. setVisible is
// virtual, so a pop-up's own override runs here too.
void VisualizerPopupBase::close()
{
    setVisible (false);
    if (onClose)
        onClose();
}

std::unique_ptr<PopupCloseButton> VisualizerPopupBase::makeCloseButton()
{
    auto button = std::make_unique<PopupCloseButton>();
    // The callback holds a plain pointer to this pop-up, and adding the button as a child does not
    // pass ownership. The caller must keep the returned button and not let it outlive the pop-up.
    button->onClick = [this] { close(); };
    addAndMakeVisible (*button);
    return button;
}

// ---- amplitude range ------------------------------------------------------------------------------

AmpRangePopup::OptionButton::OptionButton (juce::String textIn, int indexIn) : text (std::move (textIn)), index (indexIn) {}

void AmpRangePopup::OptionButton::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void AmpRangePopup::OptionButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

// Only reports the index; the selected flag is set by the pop-up, which has to clear it on the
// other options as well.
void AmpRangePopup::OptionButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick (index);
}

void AmpRangePopup::OptionButton::paint (juce::Graphics& g)
{
    const auto fill = getLocalBounds().toFloat().withSizeKeepingCentre (juce::jmax (0.0f, (float) getWidth() - 4.0f),
                                                                         juce::jmax (0.0f, (float) getHeight() - 4.0f));
    if (selected || hover)
    {
        // Selection outranks hover: a selected option keeps its 0.15 fill and full white text
        // under the mouse.
        g.setColour (juce::Colours::white.withAlpha (selected ? 0.15f : 0.1f));
        g.fillRoundedRectangle (fill, 3.0f);
    }
    g.setColour (juce::Colours::white.withAlpha (selected ? 1.0f : (hover ? 0.9f : 0.7f)));
    g.setFont (g.getCurrentFont().withHeight (11.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

AmpRangePopup::AmpRangePopup (StateManager* state) : stateManager (state)
{
    // The position in this list is the value written to the parameter, so the order must match the
    // scales in VisualizerRules::amplitudeScaleDb; index 3 is 32 dB in both.
    static const char* const texts[6] = { "6 dB", "12 dB", "18 dB", "32 dB", "48 dB", "64 dB" };
    for (int i = 0; i < 6; ++i)
    {
        auto option = std::make_unique<OptionButton> (texts[i], i);
        option->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        option->onClick = [this] (int chosen) { choose (chosen); };
        addAndMakeVisible (*option);
        options.push_back (std::move (option));
    }
}

AmpRangePopup::~AmpRangePopup() = default;

// Without a state manager nothing is written, but the mark still moves and the pop-up still
// closes.
void AmpRangePopup::choose (int index)
{
    if (stateManager != nullptr)
        stateManager->set_parameter_value (ParamIndex::TD_AMPLITUDE_SCOPE, (float) index);
    for (auto& option : options)
    {
        option->selected = option->getIndex() == index;
        option->repaint();
    }
    setVisible (false);
    if (onClose)
        onClose();
}

// Reads the parameter again on each showing, because it may have changed while the pop-up was
// hidden. Hiding leaves the marks alone.
void AmpRangePopup::setVisible (bool shouldBeVisible)
{
    if (shouldBeVisible && stateManager != nullptr)
    {
        // Adding 0.5 before the cast rounds to the nearest index, so 1.9999 marks option 2 instead
        // of 1. A value beyond the last index marks nothing.
        const auto marked = (int) (stateManager->get_raw_value (ParamIndex::TD_AMPLITUDE_SCOPE) + 0.5f);
        for (size_t k = 0; k < options.size(); ++k)
        {
            options[k]->selected = (int) k == marked;
            options[k]->repaint();
        }
    }
    // The qualified call reaches the base version; an unqualified one would call this override
    // again without end.
    juce::Component::setVisible (shouldBeVisible);
}

void AmpRangePopup::paint (juce::Graphics& g)
{
    VisualizerPopupLook::paintFrame (g, getLocalBounds(), "Amp Range");
}

void AmpRangePopup::resized()
{
    // Rows start below the 24 px title strip. Six rows of 22 px end at 156, which leaves 6 px at
    // the bottom of the 162 px height given by VisualizerRules::ampRangePopupBounds.
    for (size_t k = 0; k < options.size(); ++k)
        options[k]->setBounds (6, 24 + 22 * (int) k, juce::jmax (0, getWidth() - 12), 22);
}

// ---- settings -------------------------------------------------------------------------------------

VisualizerSettingsPopup::VisualizerSettingsPopup (StateManager* state) : stateManager (state)
{
    closeButton = makeCloseButton();

    modeSlider = std::make_unique<TextParamSlider> (stateManager, (size_t) ParamIndex::TD_DETECTION_MODE);
    lookaheadSlider = std::make_unique<TextParamSlider> (stateManager, (size_t) ParamIndex::TD_LOOKAHEAD);
    zoomSlider = std::make_unique<TextParamSlider> (stateManager, (size_t) ParamIndex::TD_ADAPTIVE_ZOOM);
    for (auto* slider : { modeSlider.get(), lookaheadSlider.get(), zoomSlider.get() })
        addAndMakeVisible (*slider);
}

// Defined here because the header only forward-declares TextParamSlider, and unique_ptr needs the
// complete type to delete it.
VisualizerSettingsPopup::~VisualizerSettingsPopup() = default;

void VisualizerSettingsPopup::paint (juce::Graphics& g)
{
    VisualizerPopupLook::paintFrame (g, getLocalBounds(), "Settings");
}

void VisualizerSettingsPopup::resized()
{
    const auto w = getWidth();
    // The cross ends at 18 px, above the first slider at 24, so the two never compete for a press.
    // The sliders follow every 21 px: 17 px high with a 4 px gap.
    closeButton->setBounds (w - 18, 4, 14, 14);
    modeSlider->setBounds (8, 24, w - 16, 17);
    lookaheadSlider->setBounds (8, 45, w - 16, 17);
    zoomSlider->setBounds (8, 66, w - 16, 17);
}

// ---- gear button ----------------------------------------------------------------------------------

DisplayCornerButton::DisplayCornerButton (juce::String helpText) : tooltipText (std::move (helpText))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void DisplayCornerButton::mouseEnter (const juce::MouseEvent& e)
{
    hover = true;
    repaint();
    // The help text is requested with a delay, so mouseExit has to call hideTooltip as the
    // counterpart.
    ParameterBinding::showTooltip (*this, tooltipText, e.getPosition(), ParameterBinding::descriptionDelayMs);
}

void DisplayCornerButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
    ParameterBinding::hideTooltip (*this);
}

void DisplayCornerButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

juce::Rectangle<float> DisplayCornerButton::paintBackground (juce::Graphics& g) const
{
    const auto box = getLocalBounds().toFloat().reduced (2.0f);
    g.setColour (juce::Colour (0xff101010).withAlpha (hover ? 0.6f : 0.5f));
    g.fillRoundedRectangle (box, 4.0f);
    return box;
}

SettingsButton::SettingsButton() : DisplayCornerButton ("Visualizer Settings") {}

void SettingsButton::paint (juce::Graphics& g)
{
    const auto b = paintBackground (g);
    // The gear gets 3 px less on each side than the background; a 24 px button has a 20 px
    // background and a 14 px gear box.
    drawGearIcon (g, b.reduced (3.0f), hover);
}

void SettingsButton::drawGearIcon (juce::Graphics& g, juce::Rectangle<float> box, bool hovered)
{
    const auto s = juce::jmin (box.getWidth(), box.getHeight());
    const auto c = box.getCentre();
    const auto outer = 0.45f * s;
    const auto inner = outer - 0.12f * s;

    juce::Path gear;
    for (int i = 0; i < 16; ++i)
    {
        // Sixteen points, 22.5 degrees apart, alternate between outer and inner radius, which
        // makes the 8 teeth. Subtracting half pi puts the first tip at the top, as y grows
        // downwards.
        const auto a = (float) i * juce::MathConstants<float>::pi / 8.0f - juce::MathConstants<float>::halfPi;
        const auto radius = (i % 2 == 0) ? outer : inner;
        const juce::Point<float> p (c.x + std::cos (a) * radius, c.y + std::sin (a) * radius);
        if (i == 0)
            gear.startNewSubPath (p);
        else
            gear.lineTo (p);
    }
    gear.closeSubPath();
    gear.addEllipse (c.x - 0.25f * s, c.y - 0.25f * s, 0.5f * s, 0.5f * s);
    // Even-odd filling turns the ellipse inside the outline into a hole. Its radius of 0.25 s must
    // stay below the inner radius of 0.33 s, or it would cut through the notches.
    gear.setUsingNonZeroWinding (false);

    g.setColour (juce::Colours::white.withAlpha (hovered ? 0.9f : 0.7f));
    g.fillPath (gear);
}
