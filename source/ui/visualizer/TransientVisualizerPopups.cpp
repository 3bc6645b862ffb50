// The transient display's corner buttons and pop-ups: the settings and sidechain buttons, the
// settings, sidechain and amplitude-range pop-ups, where they sit, and the rule that one is open at a
// time and a press elsewhere closes it.

#include "TransientVisualizer.h"

#include "DetectionFitButton.h"
#include "SidechainPopup.h"
#include "VisualizerPopups.h"

// Builds the buttons and pop-ups as children that stay alive for reuse, so opening and closing
// only changes their visibility. The two corner buttons and a press on the scale strip at the left
// edge all open through togglePopup, which hides the other pop-ups first. pressIsForPopups looks
// at a mouse press before the display acts on it and returns true when the press is used up.
// Layout, hiding and press handling skip null children, so they can run before createChildren.
void TransientVisualizer::createChildren()
{
    settingsButton = std::make_unique<SettingsButton>();
    settingsButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    settingsButton->onClick = [this]
    {
        if (settingsPopup != nullptr)
            togglePopup (*settingsPopup, onSettingsPopupOpened);
    };
    addChildComponent (*settingsButton);
    settingsButton->setVisible (true);

    settingsPopup = std::make_unique<VisualizerSettingsPopup> (stateManager);
    settingsPopup->onClose = [this] { settingsPopup->setVisible (false); };
    addChildComponent (*settingsPopup);

    scButton = std::make_unique<SCButton> (stateManager, processor);
    scButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    scButton->onClick = [this]
    {
        if (sidechainPopup != nullptr)
            togglePopup (*sidechainPopup, onSidechainPopupOpened);
    };
    addChildComponent (*scButton);
    scButton->setVisible (true);

    sidechainPopup = std::make_unique<SidechainSettingsPopup> (stateManager, processor);
    sidechainPopup->onClose = [this] { sidechainPopup->setVisible (false); };
    addChildComponent (*sidechainPopup);

    // Fit sits at the top right, beside the threshold lines' labels; the new thresholds show at once.
    fitButton = std::make_unique<DetectionFitButton> (stateManager, processor);
    fitButton->onFitted = [this] (const vortane::dsp::DetectionFit& fit)
    {
        // A fit without a result leaves the drawn thresholds as they were; otherwise both are read
        // back from the parameters.
        if (! fit.fitted() || stateManager == nullptr)
            return;
        thresholdADb = stateManager->get_raw_value (0);
        thresholdBDb = stateManager->get_raw_value (1);
        repaint();
    };
    addChildComponent (*fitButton);
    fitButton->setVisible (true);
    addChildComponent (fitButton->getMessage());

    ampRangePopup = std::make_unique<AmpRangePopup> (stateManager);
    ampRangePopup->onClose = [this] { ampRangePopup->setVisible (false); };
    addChildComponent (*ampRangePopup);
}

void TransientVisualizer::placeChildren()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Raises each child without taking keyboard focus. The order of calls is the stacking order:
    // the settings and sidechain pop-ups come last and so cover the buttons and the fit message.
    const auto place = [] (juce::Component* child, juce::Rectangle<int> bounds)
    {
        if (child == nullptr)
            return;
        child->setBounds (bounds);
        child->toFront (false);
    };
    place (settingsButton.get(), { w - 24, h - 24, 24, 24 });
    place (fitButton.get(), { w - 42, 2, 40, 22 });
    // The message ends at w - 46, four pixels left of the fit button.
    if (fitButton != nullptr)
        place (&fitButton->getMessage(), { w - 306, 4, 260, 18 });
    place (scButton.get(), { w - 52, h - 24, 24, 24 });
    if (ampRangePopup != nullptr)
        ampRangePopup->toFront (false); // placed when it opens
    // The bottom edge is h - 26, two pixels above the buttons. The sidechain pop-up ends there
    // too, with its right edge at w - 28, in line with its own button.
    place (settingsPopup.get(), { w - 130, h - 115, 130, 89 });
    place (sidechainPopup.get(), { w - 208, h - 121, 180, 95 });
}

void TransientVisualizer::togglePopup (juce::Component& popup, const std::function<void()>& onOpened)
{
    // The others are hidden only when this one is about to open; closing it touches nothing else.
    if (! popup.isVisible())
    {
        for (juce::Component* other : { (juce::Component*) settingsPopup.get(), (juce::Component*) sidechainPopup.get(),
                                        (juce::Component*) ampRangePopup.get() })
            if (other != nullptr && other != &popup)
                other->setVisible (false);
    }
    popup.setVisible (! popup.isVisible());
    popup.toFront (false);
    // The callback runs after the pop-up is visible and in front, and not when the toggle closed
    // it.
    if (popup.isVisible() && onOpened)
        onOpened();
}

void TransientVisualizer::hideSettingsPopup()
{
    if (settingsPopup != nullptr)
        settingsPopup->setVisible (false);
}

void TransientVisualizer::hideSidechainPopup()
{
    if (sidechainPopup != nullptr)
        sidechainPopup->setVisible (false);
}

void TransientVisualizer::hideAmpRangePopup()
{
    if (ampRangePopup != nullptr)
        ampRangePopup->setVisible (false);
}

void TransientVisualizer::hidePopups()
{
    hideSettingsPopup();
    hideSidechainPopup();
    hideAmpRangePopup();
}

// Returns true if the press is used up here, false if the display may handle it. Visible pop-ups
// are tested first, so one lying over the strip keeps its own presses.
bool TransientVisualizer::pressIsForPopups (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    const auto w = getWidth();
    const auto h = getHeight();
    const bool inStrip = pos.x >= 0 && pos.x < VisualizerRules::scaleStripWidth && pos.y >= 0 && pos.y < h;

    bool anyHidden = false, ampHidden = false;
    for (juce::Component* popup : { (juce::Component*) ampRangePopup.get(), (juce::Component*) settingsPopup.get(),
                                    (juce::Component*) sidechainPopup.get() })
    {
        if (popup == nullptr || ! popup->isVisible())
            continue;
        if (popup->getBounds().contains (pos))
            return true;
        popup->setVisible (false);
        anyHidden = true;
        ampHidden = ampHidden || popup == ampRangePopup.get();
    }
    if (anyHidden && ! inStrip)
        return true; // the press only closed a pop-up
    // Without this the code below would toggle the pop-up just hidden and open it again. If
    // another pop-up was closed by a press on the strip, the same press goes on to open the
    // amplitude one.
    if (ampHidden && inStrip)
        return true; // a second press on the strip closes the amplitude pop-up

    if (inStrip)
    {
        if (ampRangePopup != nullptr)
        {
            // Bounds are set before the toggle, so the pop-up appears at the pressed position.
            ampRangePopup->setBounds (VisualizerRules::ampRangePopupBounds (pos.x, pos.y, w, h));
            togglePopup (*ampRangePopup, onAmpRangePopupOpened);
        }
        return true;
    }
    return false;
}
