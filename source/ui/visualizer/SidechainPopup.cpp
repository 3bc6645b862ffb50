/*
 * Shows the sidechain's live gain in two places: the text colour of a small button and a dot in
 * the settings pop-up. Each component's frame tick runs its own poll, which repaints when
 * pollMoved finds that the gain has moved since the last accepted value; a change of the master
 * parameter repaints through a callback registered with the state manager. Painting reads the gain
 * afresh instead of using the stored value. Once closing is set, polls return at once and the
 * colours use a gain of 1, so the processor is no longer read.
 */
#include "SidechainPopup.h"

#include "VisualizerRules.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "ui/ParameterBinding.h"
#include "ui/controls/TextParamSlider.h"

#include <algorithm>
#include <cmath>

namespace SidechainLive
{
float gain (const PluginProcessor* processor) noexcept
{
    if (processor == nullptr || processor->isBeingDestroyed.load())
        return 1.0f;
    // Relaxed order is enough because the gain is a lone value for drawing and no other data is
    // read on the strength of it.
    return processor->sidechainGain.load (std::memory_order_relaxed);
}
} // namespace SidechainLive

namespace
{
int masterLaneOf (const StateManager* state)
{
    // Without a state manager the result is 0, which callers treat as sidechain off, since they
    // take lanes from 1 upwards.
    return state != nullptr ? VisualizerRules::sidechainMasterLane (state->get_raw_value (ParamIndex::GLOBAL_SC_MASTER)) : 0;
}

// One 33 ms poll of either component: a repaint only when the sidechain is on and the gain moved.
bool pollMoved (const StateManager* state, const PluginProcessor* processor, float& lastGain)
{
    // With the sidechain off, lastGain stays as it was; switching the master repaints through the
    // registered callback, not through this poll.
    if (processor == nullptr || processor->isBeingDestroyed.load() || masterLaneOf (state) < 1)
        return false;
    const auto gain = processor->sidechainGain.load (std::memory_order_relaxed);
    // The comparison is with the last accepted gain, not the previous poll, so a slow drift adds
    // up: from 1.0, a gain of 0.9995 is held back and 0.9988 passes. Both components start
    // lastGain at -1, so the first gain of 0 or more counts as moved. Written as a negation, the
    // test also turns away NaN, which would otherwise be stored and block later comparisons.
    if (! (std::abs (gain - lastGain) > SidechainLive::repaintStep))
        return false;
    lastGain = gain;
    return true;
}

// The width of the longest text a popup slider shows at the row height: its caption with the value
// at either end of its range ("Ratio: 64:1", "Atk: 100.0 ms").
float widestText (const TextParamSlider& slider, int index, int rowHeight)
{
    const auto& range = ParameterDefinitions::PARAM_RANGES[(size_t) index];
    const auto& caption = ParameterDefinitions::PARAM_SHORT_NAMES[(size_t) index];
    const auto font = slider.getFont (rowHeight);
    return std::max (font.getStringWidthFloat (caption + ": " + slider.getValueText (range.start)),
                     font.getStringWidthFloat (caption + ": " + slider.getValueText (range.end)));
}
} // namespace

// ---- SC button ------------------------------------------------------------------------------------

SCButton::SCButton (StateManager* state, PluginProcessor* owner)
    : DisplayCornerButton ("Sidechain Settings"), stateManager (state), processor (owner)
{
    // The callback captures this, so the destructor has to unregister it while the state manager
    // lives on.
    if (stateManager != nullptr)
        stateManager->register_component (ParamIndex::GLOBAL_SC_MASTER, this, [this] { repaint(); });
}

SCButton::~SCButton()
{
    closing = true;
    pollTick.stop();
    // A state manager that is itself being destroyed is not called back into.
    if (stateManager != nullptr && ! stateManager->destroying)
        stateManager->unregister_component (ParamIndex::GLOBAL_SC_MASTER, this);
}

void SCButton::stopUpdates()
{
    closing = true;
    pollTick.stop();
}

void SCButton::poll()
{
    // A hidden view leaves lastGain untouched, so the first poll after it is shown again still
    // notices what changed in between.
    if (closing || hostLink.isInHiddenView())
        return;
    if (pollMoved (stateManager, processor, lastGain))
        repaint();
}

juce::Colour SCButton::getTextColour() const
{
    const auto lane = masterLaneOf (stateManager);
    if (lane >= 1)
        return VisualizerRules::liveLaneColour (lane, closing ? 1.0f : SidechainLive::gain (processor)).withAlpha (hover ? 1.0f : 0.9f);
    return juce::Colours::white.withAlpha (hover ? 0.9f : 0.7f);
}

void SCButton::paint (juce::Graphics& g)
{
    const auto r = paintBackground (g);
    g.setColour (getTextColour());
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText ("SC", r, juce::Justification::centred, true);
}

// ---- pop-up ---------------------------------------------------------------------------------------

SidechainSettingsPopup::SidechainSettingsPopup (StateManager* state, PluginProcessor* owner)
    : stateManager (state), processor (owner)
{
    closeButton = makeCloseButton();

    masterSlider = std::make_unique<TextParamSlider> (stateManager, (size_t) ParamIndex::GLOBAL_SC_MASTER);
    ratioSlider = std::make_unique<TextParamSlider> (stateManager, (size_t) ParamIndex::GLOBAL_SC_RATIO);
    attackSlider = std::make_unique<TextParamSlider> (stateManager, (size_t) ParamIndex::GLOBAL_SC_ATTACK);
    releaseSlider = std::make_unique<TextParamSlider> (stateManager, (size_t) ParamIndex::GLOBAL_SC_RELEASE);
    for (auto* slider : { masterSlider.get(), ratioSlider.get(), attackSlider.get(), releaseSlider.get() })
        addAndMakeVisible (*slider);

    if (stateManager != nullptr)
        stateManager->register_component (ParamIndex::GLOBAL_SC_MASTER, this, [this] { repaint(); });
}

SidechainSettingsPopup::~SidechainSettingsPopup()
{
    // Polling ends before the sliders go.
    closing = true;
    pollTick.stop();
    if (stateManager != nullptr && ! stateManager->destroying)
        stateManager->unregister_component (ParamIndex::GLOBAL_SC_MASTER, this);
    releaseSlider.reset();
    attackSlider.reset();
    ratioSlider.reset();
    masterSlider.reset();
    closeButton.reset();
}

void SidechainSettingsPopup::stopUpdates()
{
    closing = true;
    pollTick.stop();
}

int SidechainSettingsPopup::masterLane() const
{
    return masterLaneOf (stateManager);
}

void SidechainSettingsPopup::poll()
{
    if (closing || ! isVisible() || hostLink.isInHiddenView())
        return;
    if (pollMoved (stateManager, processor, lastGain))
        repaint();
}

void SidechainSettingsPopup::resized()
{
    const auto w = getWidth();
    closeButton->setBounds (w - 18, 4, 14, 14);
    // With w = 200 and b = 80, a is 184: ratio spans 8 to 88, and attack and release start at 96
    // with width 96, ending at 192. That leaves 8 pixels between the columns and at either side.
    const auto a = w - 16;
    masterSlider->setBounds (1, 24, a, 17);
    masterSlider->setCentred (true);
    // The ratio column is as wide as its longest text; attack and release, whose texts are longer,
    // take the rest.
    const auto b = (int) std::ceil (widestText (*ratioSlider, ParamIndex::GLOBAL_SC_RATIO, 17));
    ratioSlider->setBounds (8, 47, b, 17);
    attackSlider->setBounds (b + 16, 47, a - b - 8, 17);
    releaseSlider->setBounds (b + 16, 70, a - b - 8, 17);
}

juce::Rectangle<float> SidechainSettingsPopup::getLiveDotBounds() const
{
    const auto lane = masterLane();
    if (lane < 1 || masterSlider == nullptr)
        return {};
    const auto slider = masterSlider->getBounds();
    const auto h = (float) slider.getHeight();
    // Measured in the font the slider draws its text with (the embedded fixed-width face), so the
    // dot follows that text.
    const auto font = masterSlider->getFont (slider.getHeight());
    // This text has to match what the master slider shows for a lane, or the dot sits too near or
    // too far from it.
    const auto text = ParameterDefinitions::PARAM_SHORT_NAMES[(size_t) ParamIndex::GLOBAL_SC_MASTER] + ": Lane " + juce::String (lane);
    const auto textWidth = font.getStringWidthFloat (text);
    const auto d = 0.525f * h;
    // The slider centres its text, so the text ends half its width right of the middle, and the
    // dot follows 4 pixels later. For a slider at x 1 with width 184 and an 80-pixel text, left is
    // 93 + 40 + 4 = 137.
    const auto left = (float) (slider.getX() + slider.getWidth() / 2) + textWidth / 2.0f + 4.0f;
    // 0.2625 is half of the diameter factor 0.525, which centres the dot on the slider's middle
    // row.
    const auto top = (float) (slider.getY() + slider.getHeight() / 2) - 0.2625f * h;
    return juce::Rectangle<float> (left, top, d, d);
}

juce::Colour SidechainSettingsPopup::getLiveDotColour() const
{
    return VisualizerRules::liveLaneColour (masterLane(), closing ? 1.0f : SidechainLive::gain (processor));
}

void SidechainSettingsPopup::paint (juce::Graphics& g)
{
    VisualizerPopupLook::paintFrame (g, getLocalBounds(), "Sidechain Settings");
    const auto dot = getLiveDotBounds();
    if (dot.isEmpty())
        return;
    g.setColour (getLiveDotColour());
    g.fillEllipse (dot);
}
