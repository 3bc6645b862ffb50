/*
 * Builds the controls of one effect slot and switches between them: a selector, a sync switch and
 * nine sets of knobs, all created up front. The components become children of a parent passed in,
 * but are owned here through unique pointers. refresh reads the stored effect code, shows the set
 * whose array position equals it and then hands that set the stored sync state. That order
 * matters, because a hidden knob grid ignores setSyncMode. FxSlotLayout derives the positions from
 * one rectangle, so the sets share the same two-by-two grid.
 */
#include "FXSlotPanel.h"

#include "parameters/ParameterIndices.h"
#include "ui/Typefaces.h"

#include <map>
#include <stdexcept>

// ---- indices ---------------------------------------------------------------------------------------

namespace
{
// Resolves the slot-relative offsets to indices in the whole parameter table, so that the knob
// sets need no slot arithmetic. A field that is not assigned here keeps its initial value instead
// of pointing into the slot.
FxSlotParameterIndices indicesOfSlot (int slot)
{
    namespace S = ParamIndex::Slot;
    auto at = [slot] (int offset) { return (size_t) ParamIndex::slot (slot, offset); };
    FxSlotParameterIndices r {};
    r.sync = at (S::SYNC);
    r.drywet = at (S::DRYWET);
    r.pitchFreqShift = at (S::PITCH_FREQ_SHIFT);
    r.pitchHzMode = at (S::PITCH_HZ_MODE);
    r.pitchHzFreq = at (S::PITCH_HZ_FREQ);
    r.pitchStereoDetune = at (S::PITCH_STEREO_DETUNE);
    r.pitchStereoDetuneHz = at (S::PITCH_STEREO_DETUNE_HZ);
    r.pitchRandomPitch = at (S::PITCH_RANDOM_PITCH);
    r.waveshaperGain = at (S::WAVESHAPER_GAIN);
    r.waveshaperFold = at (S::WAVESHAPER_FOLD);
    r.waveshaperAsym = at (S::WAVESHAPER_ASYM);
    r.overdriveDrive = at (S::OVERDRIVE_DRIVE);
    r.overdriveFreq = at (S::OVERDRIVE_FREQ);
    r.overdriveTone = at (S::OVERDRIVE_TONE);
    r.bitcrushRate = at (S::BITCRUSH_RATE);
    r.bitcrushBits = at (S::BITCRUSH_BITS);
    r.bitcrushWander = at (S::BITCRUSH_WANDER);
    r.delayFeedback = at (S::DELAY_FEEDBACK);
    r.delayTime = at (S::DELAY_TIME);
    r.delayTimeSync = at (S::DELAY_TIME_SYNC);
    r.delayWidth = at (S::DELAY_WIDTH);
    r.reverbPredelay = at (S::REVERB_PREDELAY);
    r.reverbPredelaySync = at (S::REVERB_PREDELAY_SYNC);
    r.reverbSize = at (S::REVERB_SIZE);
    r.reverbDecay = at (S::REVERB_DECAY);
    r.reverbWidth = at (S::REVERB_WIDTH);
    r.grainSpray = at (S::GRAIN_SPRAY);
    r.grainRate = at (S::GRAIN_RATE);
    r.grainRateSync = at (S::GRAIN_RATE_SYNC);
    r.grainPitch = at (S::GRAIN_PITCH);
    r.grainShape = at (S::GRAIN_SHAPE);
    r.chopRate = at (S::CHOP_RATE);
    r.chopRateSync = at (S::CHOP_RATE_SYNC);
    r.chopNumberOfRepeats = at (S::CHOP_NUMBER_OF_REPEATS);
    r.chopJitter = at (S::CHOP_JITTER);
    r.chopVolumeDecay = at (S::CHOP_VOLUME_DECAY);
    r.flangerRate = at (S::FLANGER_RATE);
    r.flangerRateSync = at (S::FLANGER_RATE_SYNC);
    r.flangerFeedback = at (S::FLANGER_FEEDBACK);
    r.flangerAmount = at (S::FLANGER_AMOUNT);
    r.flangerWidth = at (S::FLANGER_WIDTH);
    return r;
}
} // namespace

// The reference points into a static map, so callers may keep it for the life of the program.
// Names must match exactly: "A", "B" and "C" are found, while "a" or an empty name throws.
const FxSlotParameterIndices& getFxSlotParameterIndices (const std::string& slotName)
{
    // Built once, thread-safely, on first use; read-only afterwards.
    static const std::map<std::string, FxSlotParameterIndices> slots {
        { "A", indicesOfSlot (0) }, { "B", indicesOfSlot (1) }, { "C", indicesOfSlot (2) }
    };
    const auto found = slots.find (slotName);
    if (found == slots.end())
        throw std::runtime_error ("Invalid FX slot: " + slotName);
    return found->second;
}

// ---- layout ----------------------------------------------------------------------------------------

FxSlotLayout FxSlotLayout::compute (juce::Rectangle<int> bounds, int selectorOffset, int k)
{
    // Products in single precision, truncated toward zero, as the artwork was measured.
    auto T = [] (float v) { return (int) v; };
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto fw = (float) w, fh = (float) h;

    FxSlotLayout l;

    // At x = 0 and w = 200, s is 160, so the selector starts at 40 and ends flush with the right
    // edge. Its height is fixed, and its top lies 52 px plus a quarter of the offset above the
    // bounds; the quarter is an integer division, so an offset of 10 adds 2.
    const auto s = T (0.8f * fw);
    l.selector = { x + w - s, y - selectorOffset / 4 - 52, s, 115 };
    // Contains neither x nor y of the bounds, so it is in the selector's own coordinates: a 15 px
    // strip ending 10 px before the selector's right edge.
    l.frameArea = { s - 25, 0, 15, 115 };

    const auto col0 = x + T (0.1267f * fw);
    // Each product is truncated on its own, and merging them can move the column by a pixel: at w
    // = 210 the terms are 33 + 67 + 26 = 126, while truncating their sum once would give 127.
    const auto col1 = x + T (0.1605f * fw) + T (0.32f * fw) + T (0.1267f * fw);
    const auto row0 = y + h / 2 + T (0.0605f * fh);
    // The row distance includes a share of the width, so a wider slot also pushes the lower row
    // down. At w = 200 and h = 400, row0 is y + 224 and row1 is y + 224 + 77 + 64 = y + 365.
    const auto row1 = row0 + T (0.194f * fh) + T (0.32f * fw);
    const auto captionHeight = T (0.09f * fh);
    const auto captionGap = T (0.05f * fh);

    // Both arrays run top left, top right, bottom left, bottom right. Grid positions are used as
    // subscripts into the results, so their values must keep this order.
    const int cols[4] = { col0, col1, col0, col1 };
    const int rows[4] = { row0, row0, row1, row1 };
    for (size_t p = 0; p < 4; ++p)
    {
        l.knobs[p] = { cols[p], rows[p], k, k };
        // The caption ends one gap above its knob: at h = 400 it is 36 px high, starts 56 px above
        // the knob and ends 20 px above it.
        l.captions[p] = { cols[p], rows[p] - captionGap - captionHeight, k, captionHeight };
    }

    const auto m = T (0.11f * fw);
    // Centres the switch, 2 * m wide and m high, between the facing edges of the knobs in both
    // directions. At w = 200 and k = 60 the columns are 96 apart, which leaves a 36 px gap. Its
    // middle is 25 + 60 + 18 = 103 from x, and with m = 22 the switch starts at 81 and ends at
    // 125.
    const auto switchX = x + T (0.1267f * fw) + (T (0.32f * fw) + T (0.1605f * fw) - k) / 2 - m + k;
    const auto switchY = y + h / 2 + T (0.0605f * fh) + (T (0.32f * fw) + T (0.194f * fh) - k) / 2 - m / 2 + k;
    l.centreSwitch = { switchX, switchY, 2 * m, m };
    l.centreSwitchCaption = { switchX, switchY - captionHeight, 2 * m, captionHeight };
    return l;
}

// ---- caption ---------------------------------------------------------------------------------------

FXKnobLabel::FXKnobLabel (juce::String captionText) : text (std::move (captionText))
{
    // Clicks pass through a caption to whatever lies beneath it, so a caption overlapping a
    // control does not block it.
    setInterceptsMouseClicks (false, false);
}

void FXKnobLabel::paint (juce::Graphics& g)
{
    g.setFont (EditorFonts::makeFont (getHelveticaLightTypeface(), 0.9f * (float) getHeight()));
    g.setColour (juce::Colour (0xff000000));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

// ---- knob grid sets ----------------------------------------------------------------------------------

KnobGridEffectUI::KnobGridEffectUI (StateManager* state, std::vector<KnobEntry> knobEntries, std::vector<CaptionEntry> captionEntries)
    : entries (std::move (knobEntries))
{
    // Reads the member because the argument has already been moved from. From here on knobs[i]
    // belongs to entries[i], and the methods below rely on that shared index; captions and
    // captionPositions are paired in the same way.
    for (const auto& entry : entries)
        knobs.push_back (std::make_unique<ParameterSlider> (state, entry.index, true, 0));
    for (const auto& caption : captionEntries)
    {
        captions.push_back (std::make_unique<FXKnobLabel> (caption.text));
        captionPositions.push_back (caption.position);
    }
}

// addChildComponent leaves the components hidden, so nothing of the set appears until setVisible
// is called. The parent does not take ownership.
void KnobGridEffectUI::addToParent (juce::Component& parent)
{
    for (auto& knob : knobs)
        parent.addChildComponent (*knob);
    for (auto& caption : captions)
        parent.addChildComponent (*caption);
}

// The offset affects only the selector rectangle, so 0 gives the same knob positions as the
// panel's own layout. The two knobs of a sync pair name the same position and therefore get
// identical bounds.
void KnobGridEffectUI::layout (juce::Rectangle<int> bounds, int knobSize)
{
    const auto l = FxSlotLayout::compute (bounds, 0, knobSize);
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds (l.knobs[(size_t) entries[i].position]);
    for (size_t i = 0; i < captions.size(); ++i)
        captions[i]->setBounds (l.captions[(size_t) captionPositions[i]]);
}

// Hiding covers every knob, but showing leaves the free and synced ones untouched. After a hidden
// set is shown, setSyncMode has to follow, or the cell of the pair stays empty.
void KnobGridEffectUI::setVisible (bool shouldBeVisible)
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        if (entries[i].role == Role::fixed)
            knobs[i]->setVisible (shouldBeVisible);
        else if (! shouldBeVisible)
            knobs[i]->setVisible (false); // shown again by setSyncMode
    }
    for (auto& caption : captions)
        caption->setVisible (shouldBeVisible);
}

void KnobGridEffectUI::setCallback (std::function<void()> callback)
{
    // Every knob gets its own copy of the callback, replacing an earlier one.
    for (auto& knob : knobs)
        knob->onInteraction = callback;
}

void KnobGridEffectUI::setSyncMode (bool synced)
{
    // The first knob outside the pair says whether the set is shown; a hidden set stays hidden.
    const ParameterSlider* probe = nullptr;
    bool hasPair = false;
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        if (entries[i].role == Role::fixed && probe == nullptr)
            probe = knobs[i].get();
        hasPair = hasPair || entries[i].role != Role::fixed;
    }
    // A set without a pair has nothing to switch, and a set with a pair needs at least one fixed
    // knob to act as the probe. isVisible reports the component's own flag, so this also works
    // while the window itself is not showing.
    if (! hasPair || probe == nullptr || ! probe->isVisible())
        return;

    // One knob of the pair is shown and the other hidden in the same pass, so they never both
    // occupy the cell.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        if (entries[i].role == Role::free)
            knobs[i]->setVisible (! synced);
        else if (entries[i].role == Role::synced)
            knobs[i]->setVisible (synced);
    }
}

namespace
{
using Pos = FxSlotLayout::GridPosition;
using Role = KnobGridEffectUI::Role;
constexpr auto TL = FxSlotLayout::topLeft, TR = FxSlotLayout::topRight, BL = FxSlotLayout::bottomLeft,
               BR = FxSlotLayout::bottomRight;
} // namespace

// All four knobs are fixed, so setSyncMode leaves this set unchanged.
BitcrushEffectUI::BitcrushEffectUI (StateManager* s, const FxSlotParameterIndices& i)
    : KnobGridEffectUI (s,
                        { { i.bitcrushRate, TL, Role::fixed }, { i.bitcrushBits, TR, Role::fixed },
                          { i.bitcrushWander, BL, Role::fixed }, { i.drywet, BR, Role::fixed } },
                        { { "rate", TL }, { "bits", TR }, { "wander", BL }, { "mix", BR } })
{
}

// The free and synced time knobs share the top right cell and its one caption. Both must name the
// same position, since only one of them is shown at a time.
DelayEffectUI::DelayEffectUI (StateManager* s, const FxSlotParameterIndices& i)
    : KnobGridEffectUI (s,
                        { { i.delayFeedback, TL, Role::fixed }, { i.delayTime, TR, Role::free },
                          { i.delayTimeSync, TR, Role::synced }, { i.delayWidth, BL, Role::fixed },
                          { i.drywet, BR, Role::fixed } },
                        { { "fdbk", TL }, { "time", TR }, { "width", BL }, { "mix", BR } })
{
}

// The sync pair sits at the top left here. The knob captioned "depth" drives the flanger amount.
FlangerEffectUI::FlangerEffectUI (StateManager* s, const FxSlotParameterIndices& i)
    : KnobGridEffectUI (s,
                        { { i.flangerRate, TL, Role::free }, { i.flangerRateSync, TL, Role::synced },
                          { i.flangerFeedback, TR, Role::fixed }, { i.flangerAmount, BL, Role::fixed },
                          { i.drywet, BR, Role::fixed } },
                        { { "rate", TL }, { "fdbk", TR }, { "depth", BL }, { "mix", BR } })
{
}

// The rate pair takes the top right cell, as the time pair does in the delay set.
GrainEffectUI::GrainEffectUI (StateManager* s, const FxSlotParameterIndices& i)
    : KnobGridEffectUI (s,
                        { { i.grainSpray, TL, Role::fixed }, { i.grainRate, TR, Role::free },
                          { i.grainRateSync, TR, Role::synced }, { i.grainPitch, BL, Role::fixed },
                          { i.drywet, BR, Role::fixed } },
                        { { "spray", TL }, { "rate", TR }, { "pitch", BL }, { "mix", BR } })
{
}

OverdriveEffectUI::OverdriveEffectUI (StateManager* s, const FxSlotParameterIndices& i)
    : KnobGridEffectUI (s,
                        { { i.overdriveDrive, TL, Role::fixed }, { i.overdriveFreq, TR, Role::fixed },
                          { i.overdriveTone, BL, Role::fixed }, { i.drywet, BR, Role::fixed } },
                        { { "drive", TL }, { "freq", TR }, { "tone", BL }, { "mix", BR } })
{
}

// The predelay pair takes the top left cell; size, decay and mix stay visible in either sync
// state.
ReverbEffectUI::ReverbEffectUI (StateManager* s, const FxSlotParameterIndices& i)
    : KnobGridEffectUI (s,
                        { { i.reverbPredelay, TL, Role::free }, { i.reverbPredelaySync, TL, Role::synced },
                          { i.reverbSize, TR, Role::fixed }, { i.reverbDecay, BL, Role::fixed },
                          { i.drywet, BR, Role::fixed } },
                        { { "pre", TL }, { "size", TR }, { "decay", BL }, { "mix", BR } })
{
}

// Unlike the other sets, this one has no mix knob: the fourth cell holds the volume decay.
ChopEffectUI::ChopEffectUI (StateManager* s, const FxSlotParameterIndices& i)
    : KnobGridEffectUI (s,
                        { { i.chopRate, TL, Role::free }, { i.chopRateSync, TL, Role::synced },
                          { i.chopNumberOfRepeats, TR, Role::fixed }, { i.chopJitter, BL, Role::fixed },
                          { i.chopVolumeDecay, BR, Role::fixed } },
                        { { "rate", TL }, { "reps", TR }, { "jitter", BL }, { "decay", BR } })
{
}

// The gain parameter appears under the caption "drive", so look for it by index rather than by its
// label.
WaveshaperEffectUI::WaveshaperEffectUI (StateManager* s, const FxSlotParameterIndices& i)
    : KnobGridEffectUI (s,
                        { { i.waveshaperGain, TL, Role::fixed }, { i.waveshaperFold, TR, Role::fixed },
                          { i.waveshaperAsym, BL, Role::fixed }, { i.drywet, BR, Role::fixed } },
                        { { "drive", TL }, { "fold", TR }, { "asym", BL }, { "mix", BR } })
{
}

// ---- pitch set ---------------------------------------------------------------------------------------

PitchEffectUI::PitchEffectUI (StateManager* state, const FxSlotParameterIndices& i)
    : stateManager (state), hzModeParam (i.pitchHzMode), semitoneIndex (i.pitchFreqShift), hzPitchIndex (i.pitchHzFreq),
      centsDetuneIndex (i.pitchStereoDetune), hzDetuneIndex (i.pitchStereoDetuneHz)
{
    // Read before the knobs are made, so that both switchable knobs start on the parameter of the
    // stored mode. This relies on stateManager and hzModeParam being set in the initialiser list.
    const bool hz = hzModeStored();
    pitchKnob = std::make_unique<ParameterSlider> (state, hz ? hzPitchIndex : semitoneIndex, true, 0);
    modeSwitch = std::make_unique<ParameterButton> (state, hzModeParam);
    modeSwitch->setSwitchStyle();
    detuneKnob = std::make_unique<ParameterSlider> (state, hz ? hzDetuneIndex : centsDetuneIndex, true, 0);
    randomKnob = std::make_unique<ParameterSlider> (state, i.pitchRandomPitch, true, 0);
    mixKnob = std::make_unique<ParameterSlider> (state, i.drywet, true, 0);
    pitchCaption = std::make_unique<FXKnobLabel> ("pitch");
    modeCaption = std::make_unique<FXKnobLabel> ("st/hz");
    detuneCaption = std::make_unique<FXKnobLabel> ("detune");
    randomCaption = std::make_unique<FXKnobLabel> ("rand");
    mixCaption = std::make_unique<FXKnobLabel> ("mix");
}

PitchEffectUI::~PitchEffectUI()
{
    // Captions first, then the controls, the reverse of their creation.
    mixCaption.reset();
    randomCaption.reset();
    detuneCaption.reset();
    modeCaption.reset();
    pitchCaption.reset();
    mixKnob.reset();
    randomKnob.reset();
    detuneKnob.reset();
    modeSwitch.reset();
    pitchKnob.reset();
}

bool PitchEffectUI::hzModeStored() const
{
    // Without a state manager the answer is false, which selects the semitone and cents
    // parameters.
    return stateManager != nullptr && stateManager->get_raw_value ((int) hzModeParam) > 0.5f;
}

void PitchEffectUI::addToParent (juce::Component& parent)
{
    // JUCE puts later children in front, so the captions lie above the knobs and the switch; they
    // let clicks through.
    for (auto* c : std::initializer_list<juce::Component*> { pitchKnob.get(), modeSwitch.get(), detuneKnob.get(),
                                                             randomKnob.get(), mixKnob.get(), pitchCaption.get(),
                                                             modeCaption.get(), detuneCaption.get(),
                                                             randomCaption.get(), mixCaption.get() })
        parent.addChildComponent (*c);
}

void PitchEffectUI::layout (juce::Rectangle<int> bounds, int knobSize)
{
    const auto l = FxSlotLayout::compute (bounds, 0, knobSize);
    pitchKnob->setBounds (l.knobs[FxSlotLayout::topLeft]);
    detuneKnob->setBounds (l.knobs[FxSlotLayout::topRight]);
    randomKnob->setBounds (l.knobs[FxSlotLayout::bottomLeft]);
    mixKnob->setBounds (l.knobs[FxSlotLayout::bottomRight]);
    pitchCaption->setBounds (l.captions[FxSlotLayout::topLeft]);
    detuneCaption->setBounds (l.captions[FxSlotLayout::topRight]);
    randomCaption->setBounds (l.captions[FxSlotLayout::bottomLeft]);
    mixCaption->setBounds (l.captions[FxSlotLayout::bottomRight]);
    // The same rectangle as the panel's sync button. The two do not collide, because effectHasSync
    // is false for the pitch code and refresh then hides the sync button.
    modeSwitch->setBounds (l.centreSwitch);
    modeCaption->setBounds (l.centreSwitchCaption);
}

// Every component can follow the flag directly: this set changes the parameter of one knob instead
// of swapping two knobs in a cell.
void PitchEffectUI::setVisible (bool shouldBeVisible)
{
    for (auto* c : std::initializer_list<juce::Component*> { pitchKnob.get(), modeSwitch.get(), detuneKnob.get(),
                                                             randomKnob.get(), mixKnob.get(), pitchCaption.get(),
                                                             modeCaption.get(), detuneCaption.get(),
                                                             randomCaption.get(), mixCaption.get() })
        c->setVisible (shouldBeVisible);
}

void PitchEffectUI::setCallback (std::function<void()> callback)
{
    pitchKnob->onInteraction = callback;
    detuneKnob->onInteraction = callback;
    randomKnob->onInteraction = callback;
    mixKnob->onInteraction = callback;
    // The switch reports its press before it changes the mode, so the knobs follow the mode the
    // press is about to set.
    modeSwitch->onInteraction = [this, callback]
    {
        // With Hz mode stored as off, the press applies true here while the stored value is still
        // 0. The knobs are rebound before the owner's callback runs. Capturing this is sound
        // because the switch holding the lambda is owned by this object.
        applyHzMode (! hzModeStored());
        // Calling an empty std::function would throw.
        if (callback)
            callback();
    };
}

// The sync state has no meaning for this set, so the argument is ignored. The call is used to
// re-read the stored mode, which lets the knobs catch up when it was changed by something other
// than the switch.
void PitchEffectUI::setSyncMode (bool)
{
    applyHzMode (hzModeStored());
}

// Changes only which parameters the two knobs are bound to and writes no value, so each mode keeps
// its own pitch and detune settings.
void PitchEffectUI::applyHzMode (bool hz)
{
    pitchKnob->setParameterIndex (hz ? hzPitchIndex : semitoneIndex);
    detuneKnob->setParameterIndex (hz ? hzDetuneIndex : centsDetuneIndex);
    pitchKnob->repaint();
    detuneKnob->repaint();
}

// ---- slot panel ----------------------------------------------------------------------------------------

FXSlotPanel::FXSlotPanel (StateManager* state, std::string name, size_t effectIndex, size_t syncIndex)
    : stateManager (state), slotName (std::move (name)), effectParam (effectIndex), syncParam (syncIndex)
{
    selector = std::make_unique<FXSelector> (stateManager, effectParam);
    syncButton = std::make_unique<ParameterButton> (stateManager, syncParam);
    syncButton->setSwitchStyle();
    syncLabel = std::make_unique<FXKnobLabel> ("sync");

    // Throws for an unknown slot name. Construction then fails, and the components made so far are
    // released by their unique pointers.
    const auto& indices = getFxSlotParameterIndices (slotName);
    // The array position is the effect code that refresh compares with: 0 is bitcrush, 5 is pitch,
    // 8 is waveshaper. Reordering these lines would show the wrong set, and effectHasSync depends
    // on the same numbers.
    effectUIs[0] = std::make_unique<BitcrushEffectUI> (stateManager, indices);
    effectUIs[1] = std::make_unique<DelayEffectUI> (stateManager, indices);
    effectUIs[2] = std::make_unique<FlangerEffectUI> (stateManager, indices);
    effectUIs[3] = std::make_unique<GrainEffectUI> (stateManager, indices);
    effectUIs[4] = std::make_unique<OverdriveEffectUI> (stateManager, indices);
    effectUIs[5] = std::make_unique<PitchEffectUI> (stateManager, indices);
    effectUIs[6] = std::make_unique<ReverbEffectUI> (stateManager, indices);
    effectUIs[7] = std::make_unique<ChopEffectUI> (stateManager, indices);
    effectUIs[8] = std::make_unique<WaveshaperEffectUI> (stateManager, indices);
}

FXSlotPanel::~FXSlotPanel()
{
    // Destroys the sets in reverse order of creation, before the members holding the selector and
    // the sync controls are released. A JUCE component removes itself from its parent when
    // deleted.
    for (auto it = effectUIs.rbegin(); it != effectUIs.rend(); ++it)
        it->reset();
}

void FXSlotPanel::addToParent (juce::Component& parent)
{
    // These three are visible at once, while the effect sets are added hidden. A call to refresh
    // is needed to show the current set and to hide the sync controls where they do not apply.
    parent.addAndMakeVisible (*selector);
    parent.addAndMakeVisible (*syncButton);
    parent.addAndMakeVisible (*syncLabel);
    for (auto& ui : effectUIs)
        if (ui != nullptr)
            ui->addToParent (parent);
}

void FXSlotPanel::layout (juce::Rectangle<int> bounds, int selectorOffset, int knobSize)
{
    layoutBounds = bounds;
    const auto l = FxSlotLayout::compute (bounds, selectorOffset, knobSize);
    selector->setBounds (l.selector);
    selector->setFrameArea (l.frameArea);
    syncButton->setBounds (l.centreSwitch);
    syncLabel->setBounds (l.centreSwitchCaption);
    // Hidden sets are laid out too, so changing the effect later needs no new layout.
    for (auto& ui : effectUIs)
        if (ui != nullptr)
            ui->layout (bounds, knobSize);
}

int FXSlotPanel::currentEffectCode() const
{
    if (stateManager == nullptr)
        return -1;
    // Adding 0.5 and truncating rounds to the nearest code: 4.98 becomes 5.48 and gives 5. The
    // range test is written as a negation because NaN fails both comparisons, and it must come
    // before the cast, which is undefined for values an int cannot hold.
    const auto value = stateManager->get_raw_value ((int) effectParam) + 0.5f;
    // A non-finite or huge value names no effect.
    if (! (value > -1.0e6f && value < 1.0e6f))
        return -1;
    return (int) value;
}

// True for delay, flanger, grain, reverb and chop, the sets that contain a free and synced pair.
// Giving another set such a pair means adding its code here, or its sync switch stays hidden.
bool FXSlotPanel::effectHasSync (int effectCode) noexcept
{
    return effectCode == 1 || effectCode == 2 || effectCode == 3 || effectCode == 6 || effectCode == 7;
}

void FXSlotPanel::refresh()
{
    const auto effect = currentEffectCode();
    const bool hasSync = effectHasSync (effect);
    syncButton->setVisible (hasSync);
    syncLabel->setVisible (hasSync);
    // A code that matches no position, such as -1, hides all the sets.
    for (int i = 0; i < (int) effectUIs.size(); ++i)
        if (effectUIs[(size_t) i] != nullptr)
            effectUIs[(size_t) i]->setVisible (i == effect);
    // Comes after the loop because the newly shown set has neither knob of its pair visible until
    // this call.
    updateSyncMode();
}

// Only the current set is told. The others receive the sync state when refresh shows them, so this
// alone is enough when the sync parameter changes but the effect does not.
void FXSlotPanel::updateSyncMode()
{
    const auto effect = currentEffectCode();
    // The code comes from a stored value, so it is checked against the array before it is used as
    // a subscript.
    if (effect < 0 || effect >= (int) effectUIs.size() || effectUIs[(size_t) effect] == nullptr || stateManager == nullptr)
        return;
    effectUIs[(size_t) effect]->setSyncMode (stateManager->get_raw_value ((int) syncParam) > 0.5f);
}

// Never returns null: an unknown slot name leaves as the exception thrown during construction.
std::unique_ptr<FXSlotPanel> makeFXSlotPanel (StateManager* stateManager, const std::string& slotName,
                                              size_t effectParam, size_t syncParam)
{
    return std::make_unique<FXSlotPanel> (stateManager, slotName, effectParam, syncParam);
}
