/*
 * Drives an on/off parameter from mouse presses, either as a plain toggle or, in performance mode,
 * as a gate that follows the button and can latch. SendTapLogic turns press times into a write
 * command, and applyTapWrite carries it out either as an ordinary edit or through ParameterWrites,
 * which bypasses undo. The tap state spans several presses, so each performance press has to be
 * followed by its release for the bookkeeping to hold. Painting combines the stored value with the
 * processor's MIDI triggers.
 */
#include "ParameterButton.h"

#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "ui/PluginEditor.h"
#include "ui/SharedWidgetImages.h"

using namespace ParameterDefinitions;

// ---- tap logic -------------------------------------------------------------------------------------

SendTapLogic::Write SendTapLogic::press (std::int64_t nowMs, bool wasOn)
{
    // The last press time starts at 0, so with a wall clock the first press is far outside the
    // window and counts as slow.
    const auto elapsed = nowMs - lastPressTimeMs;
    // Every press restarts the window. Presses at 1000, 1100 and 1200 ms open the send, latch it,
    // then unlatch and close it. A gap of exactly 150 ms is already slow.
    lastPressTimeMs = nowMs;

    if (elapsed < latchWindowMs)
    {
        latched = ! latched;
        // With the hold cleared, the release that follows writes nothing, so a latched send stays
        // open and an unlatched one is not closed twice.
        momentaryHeld = false;
        holdIsLive = false;
        return latched ? Write::open : Write::close;
    }

    momentaryHeld = true;
    if (latched)
    {
        // Unlatching: the send stays open while held and closes on release, as an edit.
        latched = false;
        // Makes the release return close and not closeLive, so ending a latch can be undone.
        holdIsLive = false;
        return Write::none;
    }

    // A hold that starts from a closed send gives it back closed: pure gating. A send that was
    // already on (switched on outside performance mode) closes on release as a real edit.
    holdIsLive = ! wasOn;
    // The choice is remembered so that release() answers in kind: openLive is paired with
    // closeLive, and open with close.
    return holdIsLive ? Write::openLive : Write::open;
}

SendTapLogic::Write SendTapLogic::release()
{
    // Covers releases that end no hold, such as those after a latching press or a reset.
    if (! momentaryHeld || latched)
        return Write::none;
    momentaryHeld = false;
    return holdIsLive ? Write::closeLive : Write::close;
}

void SendTapLogic::reset() noexcept
{
    momentaryHeld = false;
    latched = false;
    holdIsLive = false;
}

// ---- writes without undo ---------------------------------------------------------------------------

namespace ParameterWrites
{
void setNormalisedWithoutUndo (StateManager& state, size_t index, float normalised)
{
    if (index >= (size_t) NUM_PARAMS)
        return;

    if (state.get_parameter ((int) index) == nullptr)
    {
        // A non-host value lives in the PROPERTIES tree; written there without the undo manager.
        const auto plain = PARAM_RANGES[index].convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
        // The null last argument stands for the undo manager. The value stored is the plain one,
        // converted from the clamped normalised input.
        state.set_tree_property (state.properties_tree, PARAM_IDENTIFIERS[index], (double) plain, nullptr);
        return;
    }

    state.set_parameter_normalised ((int) index, normalised);

    // JUCE copies host values into the PARAMETERS tree (and so into the undo history) on its own
    // timer. Writing the new value there first, without the undo manager, leaves that copy
    // nothing to record.
    static const juce::Identifier idProperty ("id"), valueProperty ("value");
    auto child = state.getValueTreeState().state.getChildWithProperty (idProperty, PARAM_IDS[index]);
    // The value is read back after the write above because the tree holds plain values, not the
    // normalised number passed in.
    if (child.isValid())
        state.set_tree_property (child, valueProperty, state.get_raw_value ((int) index), nullptr);
}
} // namespace ParameterWrites

// ---- button ----------------------------------------------------------------------------------------

namespace
{
// The order is part of the meaning, since the position is the latch byte: 91 is at position 4,
// which is lane 1, slot 1, counting from 0. Reordering would light buttons for the wrong MIDI
// lane.
constexpr int sendIndices[9] = { 35, 36, 37, 90, 91, 92, 145, 146, 147 };
} // namespace

int ParameterButton::latchByteForSend (size_t index) noexcept
{
    for (int k = 0; k < 9; ++k)
        if ((size_t) sendIndices[k] == index)
            return k;
    return -1;
}

ParameterButton::ParameterButton (StateManager* state, size_t parameterIndex)
    : paramIndex (parameterIndex), stateManager (state), clock ([] { return (std::int64_t) juce::Time::currentTimeMillis(); })
{
    // Both colours are used only when no strip image is available.
    setColour (onColourId, juce::Colour (0xff00ff00));
    setColour (offColourId, juce::Colour (0xff808080));
    ParameterBinding::attach (*this, *this, stateManager, paramIndex);
}

ParameterButton::~ParameterButton()
{
    ParameterBinding::detach (*this, stateManager, paramIndex);
}

void ParameterButton::setSwitchStyle()
{
    switchStyle = true;
    repaint();
}

juce::Image ParameterButton::sheet() const
{
    return SharedWidgetImages::getHalfSize (switchStyle ? SharedWidgetImages::Id::switchStrip
                                                        : SharedWidgetImages::Id::buttonStrip);
}

// The processor is reached through the enclosing editor, so the result is null while the button is
// not inside one or when the processor is of another type.
PluginProcessor* ParameterButton::findProcessor() const
{
    if (auto* editor = findParentComponentOfClass<AudioPluginAudioProcessorEditor>())
        return dynamic_cast<PluginProcessor*> (editor->getAudioProcessor());
    return nullptr;
}

// The mode is read afresh on each call, so switching it takes effect without notifying the button.
bool ParameterButton::performanceTapActive() const
{
    return tapCapable && stateManager != nullptr
           && stateManager->get_raw_value (ParamIndex::GLOBAL_PERFORMANCE_MODE) > 0.5f;
}

bool ParameterButton::isOn() const
{
    if (stateManager == nullptr)
        return false;
    const bool on = stateManager->get_raw_value ((int) paramIndex) > 0.5f;
    if (! performanceTapActive())
        return on;
    const auto byte = latchByteForSend (paramIndex);
    if (byte < 0)
        return on;
    // Relaxed ordering is enough because the byte only selects a picture and no other data is read
    // on the strength of it.
    if (auto* processor = findProcessor())
        return on || processor->midiLaneTriggers[(size_t) byte].load (std::memory_order_relaxed) != 0;
    return on;
}

void ParameterButton::applyTapWrite (SendTapLogic::Write write)
{
    if (stateManager == nullptr)
        return;
    using W = SendTapLogic::Write;
    // The live writes go around the undo history, while the other two use the same call as a plain
    // toggle.
    switch (write)
    {
        case W::none: break;
        case W::openLive: ParameterWrites::setNormalisedWithoutUndo (*stateManager, paramIndex, 1.0f); break;
        case W::closeLive: ParameterWrites::setNormalisedWithoutUndo (*stateManager, paramIndex, 0.0f); break;
        case W::open: stateManager->set_parameter_normalised ((int) paramIndex, 1.0f); break;
        case W::close: stateManager->set_parameter_normalised ((int) paramIndex, 0.0f); break;
    }
}

void ParameterButton::mouseEnter (const juce::MouseEvent& event)
{
    ParameterBinding::showDescription (*this, paramIndex, event.getEventRelativeTo (this).getPosition());
}

void ParameterButton::mouseExit (const juce::MouseEvent&)
{
    ParameterBinding::hideTooltip (*this);
}

void ParameterButton::mouseDown (const juce::MouseEvent& event)
{
    if (ParameterBinding::beginPress (*this, onInteraction, stateManager, paramIndex))
    {
        if (ParameterBinding::isResetPress (event))
        {
            // Forgetting the hold first makes the coming release return none; otherwise it could
            // write 0 over the value just reset.
            tap.reset();
            stateManager->reset_parameter ((int) paramIndex);
        }
        else if (event.mods.isLeftButtonDown())
        {
            // The stored value is passed and not isOn(), which may be true from a MIDI note alone.
            // Such a send is still closed in storage, so the hold has to count as a live gate.
            if (performanceTapActive())
                applyTapWrite (tap.press (clock(), stateManager->get_raw_value ((int) paramIndex) > 0.5f));
            else
                stateManager->set_parameter_normalised ((int) paramIndex, isOn() ? 0.0f : 1.0f);
        }
    }

    pressed = true;
    repaint();
}

void ParameterButton::mouseUp (const juce::MouseEvent& event)
{
    if (stateManager != nullptr)
    {
        // The closing write comes before the gesture ends, so it belongs to the same press.
        if (performanceTapActive())
            applyTapWrite (tap.release());
        stateManager->end_parameter_gesture ((int) paramIndex);
    }
    pressed = false;
    repaint();
    if (contains (event.getPosition()))
        ParameterBinding::showDescription (*this, paramIndex, event.getPosition());
}

// The whole rectangle takes clicks, with the right and bottom edges excluded: a width of 20
// accepts x from 0 to 19.
bool ParameterButton::hitTest (int x, int y)
{
    return x >= 0 && x < getWidth() && y >= 0 && y < getHeight();
}

void ParameterButton::paint (juce::Graphics& g)
{
    if (getWidth() < 1 || getHeight() < 1)
        return;

    const bool on = isOn();
    const auto image = sheet();
    const auto bounds = getLocalBounds().toFloat();

    if (image.isValid())
    {
        // The left half of the sheet is the off look and the right half the on look, for both
        // button styles.
        const auto half = image.getWidth() / 2;
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, 0, 0, getWidth(), getHeight(), on ? half : 0, 0, half, image.getHeight());
        if (pressed)
        {
            g.setColour (juce::Colour (0x40ffffff));
            g.fillRect (bounds);
        }
        return;
    }

    // Passing false keeps the lookup from going to parent components; the constructor has set both
    // colours on the button itself.
    g.setColour (findColour (on ? onColourId : offColourId, false));
    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (juce::Colour (0xff000000));
    g.drawRoundedRectangle (bounds, 5.0f, 2.0f);
    if (pressed)
    {
        g.setColour (juce::Colour (0x40ffffff));
        g.fillRoundedRectangle (bounds, 5.0f);
    }
}
