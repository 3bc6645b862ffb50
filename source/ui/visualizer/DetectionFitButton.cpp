/*
 * Runs one press of the button: press() has fitHistory() copy the processor's sample history into
 * time order and analyse it, passes the result to the state manager, then shows its description in
 * a label that hides itself. fitHistory() is static and uses no button state, so it needs no
 * button to run.
 */
#include "DetectionFitButton.h"

#include "processor/PluginProcessor.h"
#include "state/StateManager.h"

DetectionFitButton::DetectionFitButton (StateManager* manager, PluginProcessor* owner)
    : DisplayCornerButton (helpText),
      stateManager (manager),
      processor (owner)
{
    setName ("Fit");
    onClick = [this] { press(); };

    message.setInterceptsMouseClicks (false, false);
    message.setJustificationType (juce::Justification::centredRight);
    message.setFont (juce::Font (11.0f));
    message.setColour (juce::Label::textColourId, juce::Colours::white);
    message.setColour (juce::Label::backgroundColourId, juce::Colour (0xff101010).withAlpha (0.75f));
    message.setVisible (false);
}

DetectionFitButton::~DetectionFitButton() = default;

void DetectionFitButton::paint (juce::Graphics& g)
{
    const auto box = paintBackground (g);
    g.setColour (juce::Colours::white.withAlpha (hover ? 1.0f : 0.8f));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText ("Fit", box, juce::Justification::centred, false);
}

vortane::dsp::DetectionFit DetectionFitButton::fitHistory (StateManager& manager, PluginProcessor& owner)
{
    std::vector<float> samples;
    std::vector<std::uint8_t> hard, soft;
    int writePos = 0, fill = 0;
    // During the processor's destruction the history is not read; the vectors stay empty and the
    // analysis gets a length of 0.
    if (! owner.isBeingDestroyed.load())
        owner.sampleHistory.readSnapshot (samples, hard, soft, writePos, fill);

    // The history oldest first: the ring's fill entries ending at its write position.
    const int capacity = (int) samples.size();
    fill = juce::jlimit (0, capacity, fill);
    std::vector<float> played ((size_t) fill);
    // The difference can be negative and % keeps the sign, hence the added capacity. With capacity
    // 8, writePos 3 and fill 5, -2 becomes 6 and the copy reads 6, 7, 0, 1, 2.
    const int start = capacity > 0 ? ((writePos - fill) % capacity + capacity) % capacity : 0;
    for (int i = 0; i < fill; ++i)
        played[(size_t) i] = samples[(size_t) ((start + i) % capacity)];

    const auto values = manager.get_raw_values();
    return vortane::dsp::DetectionFit::analyse (played.data(), fill, owner.getSampleRate(), values.data());
}

void DetectionFitButton::press()
{
    if (stateManager == nullptr || processor == nullptr)
        return;

    const auto fit = fitHistory (*stateManager, *processor);
    stateManager->apply_detection_fit (fit);

    message.setText (fit.describe(), juce::dontSendNotification);
    message.setVisible (true);
    message.toFront (false);
    // A second press changes the token, so the first press's timer no longer matches and cannot
    // hide the newer message early.
    const int token = ++messageToken;
    juce::Component::SafePointer<DetectionFitButton> self (this);
    juce::Timer::callAfterDelay (messageShownMs, [self, token]
    {
        if (self != nullptr && self->messageToken == token)
            self->message.setVisible (false);
    });

    if (onFitted)
        onFitted (fit);
}
