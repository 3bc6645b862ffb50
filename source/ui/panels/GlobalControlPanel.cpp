/*
 * Draws a strip with three text sliders for input gain, output gain and mix, plus a bypass button
 * that blinks while bypass is on. The button keeps no copy of the bypass state: it reads the
 * parameter from the state manager whenever it needs it, and holds only its hover and blink phase.
 * A click writes the parameter, and a callback registered by the panel updates the button when the
 * manager reports a change. The blink timer runs only while refresh() last found bypass on.
 */
#include "GlobalControlPanel.h"

#include "parameters/ParameterIndices.h"
#include "ui/Typefaces.h"

// ---- bypass button --------------------------------------------------------------------------------------

GlobalControlPanel::BypassButton::BypassButton (StateManager* state)
    : stateManager (state)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

GlobalControlPanel::BypassButton::~BypassButton()
{
    // Ends the blinking before the button's members go, so no tick can reach a half-destroyed
    // object.
    stopTimer();
}

// The stored float counts as on above 0.5, so exactly 0.5 is off. Without a state manager the
// button reads as not bypassed.
bool GlobalControlPanel::BypassButton::isBypassed() const
{
    return stateManager != nullptr && stateManager->get_raw_value (ParamIndex::GLOBAL_BYPASS) > 0.5f;
}

// Brings the timer in line with the parameter and may be called repeatedly: a running timer is
// left alone, so extra calls don't restart the blink phase. It doesn't repaint, so callers do that
// themselves.
void GlobalControlPanel::BypassButton::refresh()
{
    if (isBypassed())
    {
        if (! isTimerRunning())
        {
            blinkOn = true;
            startTimer (blinkIntervalMs);
        }
        return;
    }
    stopTimer();
    blinkOn = true;
}

void GlobalControlPanel::BypassButton::timerCallback()
{
    // The timer keeps running in a hidden view but skips the repaint, and blinking resumes from
    // the same phase afterwards.
    if (hostLink.isInHiddenView())
        return;
    blinkOn = ! blinkOn;
    repaint();
}

// Blink matters only while bypassed and hover only while not, so a bypassed button looks the same
// under the mouse.
juce::Colour GlobalControlPanel::BypassButton::fillColour (bool bypassed, bool blink, bool hover)
{
    if (bypassed)
        return juce::Colour (blink ? 0xffdd2222 : 0xff881111);
    return juce::Colours::white.withAlpha (hover ? 0.15f : 0.05f);
}

juce::Colour GlobalControlPanel::BypassButton::outlineColour (bool bypassed, bool blink, bool hover)
{
    if (bypassed)
        return juce::Colour (blink ? 0xffff4444 : 0xffaa2222);
    return juce::Colours::white.withAlpha (hover ? 0.85f : 0.65f);
}

juce::Colour GlobalControlPanel::BypassButton::textColour (bool bypassed)
{
    return juce::Colour (bypassed ? 0xffffffff : 0xffaaaaaa);
}

void GlobalControlPanel::BypassButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void GlobalControlPanel::BypassButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void GlobalControlPanel::BypassButton::mouseDown (const juce::MouseEvent&)
{
    if (stateManager != nullptr)
    {
        // Read before the write, because the new value is its opposite: a stored 1.0 becomes 0.0.
        // The begin and end calls bracket the write as one complete gesture.
        const bool on = isBypassed();
        stateManager->begin_parameter_gesture (ParamIndex::GLOBAL_BYPASS);
        stateManager->set_parameter_value (ParamIndex::GLOBAL_BYPASS, on ? 0.0f : 1.0f);
        stateManager->end_parameter_gesture (ParamIndex::GLOBAL_BYPASS);
    }
    refresh();
    repaint();
}

void GlobalControlPanel::BypassButton::paint (juce::Graphics& g)
{
    // The one-pixel inset keeps the outline, stroked half a pixel either side of the edge, inside
    // the component. The clamp prevents a negative size when the button is under two pixels wide
    // or high.
    const auto area = juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (0, getWidth() - 2),
                                              (float) juce::jmax (0, getHeight() - 2));
    const bool bypassed = isBypassed();
    constexpr float cornerRadius = 4.0f;
    g.setColour (fillColour (bypassed, blinkOn, hovered));
    g.fillRoundedRectangle (area, cornerRadius);
    g.setColour (outlineColour (bypassed, blinkOn, hovered));
    g.drawRoundedRectangle (area, cornerRadius, 1.0f);
    g.setColour (textColour (bypassed));
    g.setFont (EditorFonts::menlo (10.0f));
    g.drawText ("BYPASS", area, juce::Justification::centred, true);
}

// ---- panel ----------------------------------------------------------------------------------------------

GlobalControlPanel::Layout GlobalControlPanel::Layout::forSize (int width, int height)
{
    // Integer division drops the remainder. At width 600, c is 100: the text boxes start at -13,
    // 167 and 347, giving centres 30, 210 and 390, and the bypass button spans 540 to 596. Box
    // centres are always c + 80 apart.
    const auto c = (width - 300) / 3;
    const auto h = height - 4;
    // Each text box is centred where the strip's artwork expects it and wide enough for its longest
    // text ("Out: -15.0 dB").
    return { { -13, 2, 86, h }, { c + 67, 2, 86, h }, { 2 * c + 147, 2, 86, h }, { width - 60, 2, 56, h } };
}

GlobalControlPanel::GlobalControlPanel (StateManager* state)
    : stateManager (state)
{
    inputSlider = std::make_unique<TextParamSlider> (stateManager, (size_t) ParamIndex::GLOBAL_INPUT_GAIN);
    outputSlider = std::make_unique<TextParamSlider> (stateManager, (size_t) ParamIndex::GLOBAL_OUTPUT_GAIN);
    mixSlider = std::make_unique<TextParamSlider> (stateManager, (size_t) ParamIndex::GLOBAL_MIX);
    for (auto* slider : { inputSlider.get(), outputSlider.get(), mixSlider.get() })
    {
        slider->setCentred (true);
        addAndMakeVisible (*slider);
    }

    bypassButton = std::make_unique<BypassButton> (stateManager);
    addAndMakeVisible (*bypassButton);
    if (stateManager != nullptr)
    {
        // The safe pointer turns null once the button is deleted, so a callback that arrives late
        // does nothing.
        juce::Component::SafePointer<BypassButton> button (bypassButton.get());
        stateManager->register_component (ParamIndex::GLOBAL_BYPASS, bypassButton.get(),
                                           [button]
                                           {
                                               if (button != nullptr)
                                               {
                                                   button->refresh();
                                                   button->repaint();
                                               }
                                           });
    }
    // Starts the blinking at once if bypass is already on when the panel is created.
    bypassButton->refresh();
}

GlobalControlPanel::~GlobalControlPanel()
{
    // Must come before the button is reset, since the registration is identified by its pointer.
    // It is skipped while the manager is itself being destroyed.
    if (stateManager != nullptr && ! stateManager->destroying)
        stateManager->unregister_component (ParamIndex::GLOBAL_BYPASS, bypassButton.get());
    bypassButton.reset();
    mixSlider.reset();
    outputSlider.reset();
    inputSlider.reset();
}

void GlobalControlPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x40000000));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void GlobalControlPanel::resized()
{
    // The constructor creates all four children and they live as long as the panel, so none is
    // checked for null here.
    const auto layout = Layout::forSize (getWidth(), getHeight());
    inputSlider->setBounds (layout.input);
    outputSlider->setBounds (layout.output);
    mixSlider->setBounds (layout.mix);
    bypassButton->setBounds (layout.bypass);
}
