// The small owner-drawn buttons of the visualizer's parameter panel: the handle, the EQ mode
// buttons, the detection-EQ solo button and "Init EQ".

#include "VisualizerParamsPanel.h"

#include "ui/ParameterBinding.h"
#include "ui/SharedWidgetImages.h"

using namespace VisualizerPanelRules;

namespace
{
// Leaves one pixel free on each side, so a one-pixel outline centred on this edge is not cut off.
// A 30 x 22 button gives 28 x 20.
juce::Rectangle<float> innerBounds (const juce::Component& c)
{
    return c.getLocalBounds().toFloat().reduced (1.0f);
}

// Queues the help text at the pointer, with the same delay as the threshold tooltips. Each caller
// hides it again in its mouseExit.
void showHelp (juce::Component& c, const juce::MouseEvent& event, const juce::String& text)
{
    ParameterBinding::showTooltip (c, text, event.getPosition(), ParameterBinding::descriptionDelayMs);
}
} // namespace

// ---- ArrowButton -------------------------------------------------------------------------------------

VisualizerParamsPanel::ArrowButton::ArrowButton (VisualizerParamsPanel* ownerPanel) : owner (ownerPanel)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void VisualizerParamsPanel::ArrowButton::mouseEnter (const juce::MouseEvent& event)
{
    showHelp (*this, event, "Threshold Settings");
}

void VisualizerParamsPanel::ArrowButton::mouseExit (const juce::MouseEvent&)
{
    ParameterBinding::hideTooltip (*this);
}

// Only flips the panel's state. setExpanded repaints the panel with its children, and that turns
// the chevron.
void VisualizerParamsPanel::ArrowButton::mouseDown (const juce::MouseEvent&)
{
    if (owner != nullptr)
        owner->setExpanded (! owner->isExpanded());
}

void VisualizerParamsPanel::ArrowButton::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x80101010));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    // The margins are 10 pixels at the sides and 3 above and below, floored at zero for tiny
    // sizes. At 60 x 20 the inner area is 40 x 14, the centre (30, 10), dx 16 and dy 2.8.
    const int w = juce::jmax (0, getWidth() - 20);
    const int h = juce::jmax (0, getHeight() - 6);
    const auto cx = (float) (10 + w / 2);
    const auto cy = (float) (3 + h / 2);
    const auto dx = 0.4f * (float) w;
    const auto dy = 0.2f * (float) h;
    // Up while collapsed (it opens upwards), down while expanded.
    const float tip = (owner != nullptr && owner->isExpanded()) ? 1.0f : -1.0f;

    juce::Path chevron;
    // With tip at -1 and the 60 x 20 handle, the path runs from (14, 12.8) to (30, 7.2) to (46,
    // 12.8), which points up.
    chevron.startNewSubPath (cx - dx, cy - tip * dy);
    chevron.lineTo (cx, cy + tip * dy);
    chevron.lineTo (cx + dx, cy - tip * dy);
    g.setColour (white (0.7f));
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// ---- EqModeButton ------------------------------------------------------------------------------------

VisualizerParamsPanel::EqModeButton::EqModeButton (juce::String buttonText, bool inputMode)
    : text (std::move (buttonText)), mode (inputMode)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Driven by the panel, which calls it freely when lane or mode changes; an unchanged state costs
// no repaint.
void VisualizerParamsPanel::EqModeButton::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    repaint();
}

// The panel refreshes this after any change of the indicator parameters, so most values it passes
// may be old news and are dropped here.
void VisualizerParamsPanel::EqModeButton::setEngaged (bool shouldBeEngaged)
{
    if (engaged == shouldBeEngaged)
        return;
    engaged = shouldBeEngaged;
    repaint();
}

void VisualizerParamsPanel::EqModeButton::mouseEnter (const juce::MouseEvent& event)
{
    hover = true;
    repaint();
    showHelp (*this, event, mode ? "Sidechain input EQ" : "Lane output EQ");
}

void VisualizerParamsPanel::EqModeButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
    ParameterBinding::hideTooltip (*this);
}

// A press on the unselected button asks for its mode, and a press on the selected one asks to
// switch that EQ on or off. The button does not change its own flags: the panel answers through
// setSelected and setEngaged, which keeps both mode buttons consistent.
void VisualizerParamsPanel::EqModeButton::mouseDown (const juce::MouseEvent&)
{
    if (selected)
    {
        if (onToggle)
            onToggle (mode);
    }
    else if (onSelect)
    {
        onSelect (mode);
    }
}

void VisualizerParamsPanel::EqModeButton::paint (juce::Graphics& g)
{
    const auto r = innerBounds (*this);
    g.setColour (eqModeFill (hover));
    g.fillRoundedRectangle (r, 3.0f);
    // Outline and text brightness are independent: the outline marks the mode being shown, the
    // text whether that EQ is engaged. A selected button can therefore have dim text.
    if (selected)
    {
        g.setColour (eqModeSelectedOutline);
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
    }
    g.setColour (eqModeText (engaged));
    g.setFont (g.getCurrentFont().withHeight (9.0f));
    g.drawText (text, r, juce::Justification::centred, true);
}

// ---- HeadphoneButton ---------------------------------------------------------------------------------

VisualizerParamsPanel::HeadphoneButton::HeadphoneButton (StateManager* state, size_t parameterIndex)
    : stateManager (state), paramIndex (parameterIndex)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The result is dropped on purpose: the call builds the shared mask now instead of during the
    // first paint.
    loadIcon();
    // The callback keeps the pulse in step with the parameter however it is changed, not just by
    // clicks here. It captures this, so the destructor has to unregister it.
    if (stateManager != nullptr)
        stateManager->register_component ((int) paramIndex, this,
                                          [this]
                                          {
                                              updatePulseTimer();
                                              repaint();
                                          });
    // Starts the pulse when the solo is already on as the button is built.
    updatePulseTimer();
}

VisualizerParamsPanel::HeadphoneButton::~HeadphoneButton()
{
    // The timer stops before the rest is torn down. Unregistering is skipped while the state
    // manager is itself being destroyed.
    stopTimer();
    if (stateManager != nullptr && ! stateManager->destroying)
        stateManager->unregister_component ((int) paramIndex, this);
}

// The switch is stored as a float and counts as on above 0.5. Without a state manager it reads as
// off.
bool VisualizerParamsPanel::HeadphoneButton::isSoloOn() const
{
    return stateManager != nullptr && stateManager->get_raw_value ((int) paramIndex) > 0.5f;
}

// Safe to call repeatedly: a running timer is left alone, so further notifications while the solo
// is on do not make the pulse jump back. Switching off stops the timer and returns the phase to
// zero, where the next pulse begins.
void VisualizerParamsPanel::HeadphoneButton::updatePulseTimer()
{
    if (isSoloOn())
    {
        if (! isTimerRunning())
        {
            pulsePhase = 0.0f;
            startTimer (soloPulseIntervalMs);
        }
        return;
    }
    stopTimer();
    pulsePhase = 0.0f;
}

// The reference is to a static image, so both solo buttons share one mask and paint copies
// nothing.
const juce::Image& VisualizerParamsPanel::HeadphoneButton::loadIcon()
{
    // Built once per process from the shared decoded picture; freed with the module's statics.
    static const juce::Image mask = makeHeadphoneMask (SharedWidgetImages::get (SharedWidgetImages::Id::headphoneSymbol));
    return mask;
}

void VisualizerParamsPanel::HeadphoneButton::timerCallback()
{
    // The timer keeps running in a hidden view, but the phase stands still and nothing is
    // repainted; the pulse resumes from the same point.
    if (hostLink.isInHiddenView())
        return;
    pulsePhase = nextSoloPulsePhase (pulsePhase);
    repaint();
}

void VisualizerParamsPanel::HeadphoneButton::mouseEnter (const juce::MouseEvent& event)
{
    hover = true;
    repaint();
    showHelp (*this, event, "Solo sidechain EQ");
}

void VisualizerParamsPanel::HeadphoneButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
    ParameterBinding::hideTooltip (*this);
}

// One press is one complete gesture, begin, write and end, so the host sees a single edit. The old
// state is read before the write. The pulse timer is left to the registered callback.
void VisualizerParamsPanel::HeadphoneButton::mouseDown (const juce::MouseEvent&)
{
    if (stateManager == nullptr)
        return;
    const bool on = isSoloOn();
    const auto index = (int) paramIndex;
    stateManager->begin_parameter_gesture (index);
    stateManager->set_parameter_value (index, on ? 0.0f : 1.0f);
    stateManager->end_parameter_gesture (index);
    repaint();
}

void VisualizerParamsPanel::HeadphoneButton::paint (juce::Graphics& g)
{
    const bool on = isSoloOn();
    const auto r = innerBounds (*this);
    g.setColour (white (soloBackgroundAlpha (on, hover, pulsePhase)));
    g.fillRoundedRectangle (r, 3.0f);

    const auto& icon = iconOverridden ? iconOverride : loadIcon();
    // Also protects the division by the icon height below. The background is already drawn, so the
    // button stays visible without a picture.
    if (! icon.isValid() || icon.getHeight() <= 0)
        return;
    const auto box = r.reduced (2.0f);
    // Scales the icon to the box height and keeps its proportions: a 48 x 64 picture in a box 16
    // high becomes 12 wide, then is centred.
    const auto iconWidth = box.getHeight() * (float) icon.getWidth() / (float) icon.getHeight();
    const juce::Rectangle<float> target (box.getCentreX() - iconWidth / 2.0f, box.getY(), iconWidth, box.getHeight());
    g.setOpacity (soloIconOpacity (on, hover));
    g.drawImage (icon, target, juce::RectanglePlacement::stretchToFit);
    // The opacity belongs to the graphics context, so it is restored for whatever is drawn next.
    g.setOpacity (1.0f);
}

// ---- ResetEqButton -----------------------------------------------------------------------------------

VisualizerParamsPanel::ResetEqButton::ResetEqButton()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

VisualizerParamsPanel::ResetEqButton::~ResetEqButton()
{
    stopTimer();
}

void VisualizerParamsPanel::ResetEqButton::mouseEnter (const juce::MouseEvent& event)
{
    hover = true;
    repaint();
    showHelp (*this, event, "Initialize EQ to defaults");
}

void VisualizerParamsPanel::ResetEqButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
    ParameterBinding::hideTooltip (*this);
}

// A second press during the flash restarts it from phase zero. The flash starts before the
// callback and does not depend on one being set; the first tick does the first repaint.
void VisualizerParamsPanel::ResetEqButton::mouseDown (const juce::MouseEvent&)
{
    pulsing = true;
    pulsePhase = 0.0f;
    startTimer (resetPulseIntervalMs);
    if (onClick)
        onClick();
}

void VisualizerParamsPanel::ResetEqButton::timerCallback()
{
    // From zero, six ticks raise the phase to about 0.90 and the seventh ends the flash. The
    // repaint follows the last tick too, or the button would keep its final flash colour.
    const auto step = nextResetPulse (pulsePhase);
    pulsePhase = step.phase;
    pulsing = step.pulsing;
    if (! pulsing)
        stopTimer();
    repaint();
}

void VisualizerParamsPanel::ResetEqButton::paint (juce::Graphics& g)
{
    const auto r = innerBounds (*this);
    // While pulsing, the phase sets the brightness and hover has no effect.
    g.setColour (white (resetBackgroundAlpha (pulsing, hover, pulsePhase)));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (resetText);
    g.setFont (g.getCurrentFont().withHeight (9.0f));
    g.drawText ("Init EQ", r, juce::Justification::centred, true);
}
