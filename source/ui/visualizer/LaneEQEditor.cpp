/*
 * Draws the EQ of one lane as a response curve and turns mouse input on it into parameter changes.
 * Registered parameter callbacks run refreshFromParameters, which copies raw values into the bands
 * array; hit tests, layout and painting read that copy rather than the parameters. Mouse handlers
 * write through the state manager and then refresh or update the copy themselves. The selected
 * band decides which parameters the bottom row of controls edits. An undo step or gesture has to
 * be open before ensureEnabled runs, so that switching the lane EQ on is undone together with the
 * edit that caused it.
 */
#include "LaneEQEditor.h"

#include "parameters/ParameterIndices.h"
#include "ui/controls/ParameterDropdown.h"
#include "ui/controls/TextParamSlider.h"
#include "ui/ParameterBinding.h"

#include <algorithm>
#include <cmath>

using namespace ParamIndex;

namespace
{
constexpr juce::uint32 green = 0xff44cc66;
constexpr float wheelQFactor = 1.5f; // Q x e^1.5 per wheel unit

// A choice value truncated toward zero; NaN and huge values cannot reach the int conversion.
int truncatedChoice (float raw, int lo, int hi) noexcept
{
    // The test is negated on purpose: every comparison with NaN is false, so NaN lands here and
    // gives lo. Written as raw < lo it would let NaN through to the cast, which is undefined for
    // it.
    if (! (raw >= (float) lo))
        return lo;
    if (raw > (float) hi)
        return hi;
    return (int) raw;
}
} // namespace

//==============================================================================
int LaneEQEditor::bandParameter (int laneIndex, int band, int field) noexcept
{
    return laneEqBand (laneIndex, band, field);
}

// The call is qualified because inside the class the name lane finds the member first and would
// hide the function.
int LaneEQEditor::enableParameter (int laneIndex) noexcept { return ParamIndex::lane (laneIndex, Lane::OUT_EQ_ENABLE); }

// The first band starts from the low cut type, the last from the high cut type and those between
// from bell. typeForBand then allows that type and the next one in the enum.
int LaneEQEditor::typeBase (int band) noexcept
{
    if (band == 0)
        return (int) EqBandType::LowCut;
    if (band == numBands - 1)
        return (int) EqBandType::HighCut;
    return (int) EqBandType::Bell;
}

int LaneEQEditor::typeForBand (int band, float rawType) noexcept
{
    const int base = typeBase (band);
    // Clamping to the pair keeps a stored value that belongs to another kind of band from reaching
    // the drawing code: a raw value below base becomes base, and one above base + 1 becomes base +
    // 1.
    return truncatedChoice (rawType, base, base + 1);
}

bool LaneEQEditor::isCutType (int type) noexcept
{
    return type == (int) EqBandType::LowCut || type == (int) EqBandType::HighCut;
}

bool LaneEQEditor::isGainType (int type) noexcept
{
    return type == (int) EqBandType::Bell || type == (int) EqBandType::LowShelf || type == (int) EqBandType::HighShelf;
}

// Tells whether vertical movement of the handle means Q. Bell and shelf bands do have a Q, but
// their vertical axis is already taken by gain, so this is false for them while hasQControl is
// true.
bool LaneEQEditor::editsQ (const BandState& band) noexcept
{
    if (isGainType (band.type))
        return false;
    return hasQControl (band);
}

bool LaneEQEditor::hasQControl (const BandState& band) noexcept
{
    // A notch, bell or shelf has a Q whatever its slope value says; the slope matters just for cut
    // types, where 6 dB/oct and Brickwall have none.
    return ! isCutType (band.type) || EqResponse::slopeHasQ (band.slope);
}

juce::String LaneEQEditor::longTypeName (int type)
{
    // Indexed by the type number, so the order must follow EqBandType, as must the table in
    // shortTypeName. A number outside the table gives an empty string.
    static const char* names[] = { "Bell", "Notch", "Low Cut", "Low Shelf", "High Cut", "High Shelf" };
    return type >= 0 && type < 6 ? names[type] : "";
}

juce::String LaneEQEditor::shortTypeName (int type)
{
    static const char* names[] = { "Bell", "Notch", "LC", "LS", "HC", "HS" };
    return type >= 0 && type < 6 ? names[type] : "";
}

// The 33 pixels are a 6 pixel margin at both ends plus seven gaps of 3 between eight chips. A
// width of 400 gives 367 / 8 = 45 pixels per chip. The result is zero or negative for very narrow
// views, so callers have to clamp or test it.
int LaneEQEditor::chipWidthFor (int width) noexcept { return (width - 33) / 8; }

juce::Rectangle<int> LaneEQEditor::chipBounds (int band, int width) noexcept
{
    const int cw = chipWidthFor (width);
    // At width 400 the pitch is 45 + 3 = 48, which puts the chips at x = 6, 54, 102 and so on. The
    // clamp turns a negative width into an empty rectangle, which chipAt skips.
    return { 6 + band * (cw + 3), 6, std::max (cw, 0), 16 };
}

juce::Rectangle<int> LaneEQEditor::caretBounds (int band, int width) noexcept
{
    const int cw = chipWidthFor (width);
    // The caret is the leftmost 14 pixels of the chip. On a chip of 14 pixels or less it covers
    // the whole chip, so a click there opens the type menu and does not toggle the band.
    return { 6 + band * (cw + 3), 6, std::max (std::min (cw, 14), 0), 16 };
}

// The label shrinks with the chip: number and long name from 84 pixels, number and short name from
// 44, the number alone below that. A 400 pixel view has 45 pixel chips and so shows short names;
// long names start at a width of 705, where (705 - 33) / 8 = 84.
juce::String LaneEQEditor::chipText (int band, int type, int chipWidth)
{
    juce::String text (band + 1);
    if (chipWidth >= 84)
        text << "  " << longTypeName (type);
    else if (chipWidth >= 44)
        text << "  " << shortTypeName (type);
    return text;
}

//==============================================================================
LaneEQEditor::LaneEQEditor (StateManager* state, int laneIndex) : stateManager (state), lane (std::clamp (laneIndex, 0, 2))
{
    setOpaque (false);

    // The controls are built on band 0 and moved to the selected band later by selectBand. This
    // menu is added hidden and stays so; openTypeMenu uses it just for its popup, placed at the
    // chip.
    typeMenu = std::make_unique<ParameterDropdown> (stateManager, (size_t) parameter (0, Lane::Band::TYPE));
    auto makeSlider = [this] (int field)
    {
        auto slider = std::make_unique<TextParamSlider> (stateManager, (size_t) parameter (0, field));
        slider->setTextScale (0.6f);
        return slider;
    };
    freqSlider = makeSlider (Lane::Band::FREQ);
    gainSlider = makeSlider (Lane::Band::GAIN);
    qSlider = makeSlider (Lane::Band::Q);
    slopeMenu = std::make_unique<ParameterDropdown> (stateManager, (size_t) parameter (0, Lane::Band::SLOPE));
    slopeMenu->setColour (ParameterDropdown::boxColourId, juce::Colour (0xff2a2a2a));
    slopeMenu->setColour (ParameterDropdown::textColourId, juce::Colour (0xffcccccc));
    slopeMenu->onInteraction = [this]
    {
        if (stateManager == nullptr)
            return;
        // Switching the lane EQ on from the menu is an undo step of its own.
        stateManager->begin_undo_transaction();
        ensureEnabled();
    };
    addChildComponent (*typeMenu);
    addAndMakeVisible (*freqSlider);
    // Gain, Q and slope begin hidden because resized decides from the band's type which of them
    // apply.
    addChildComponent (*gainSlider);
    addChildComponent (*qSlider);
    addChildComponent (*slopeMenu);

    if (stateManager != nullptr)
    {
        // One callback serves the enable switch and every field of every band, since a change in
        // one can alter the curve, the chips and the set of visible controls. The callbacks
        // capture this, so the destructor has to remove the same set of registrations.
        stateManager->register_component (enableParameter (lane), this, [this] { refreshFromParameters(); });
        for (int band = 0; band < numBands; ++band)
            for (int field = 0; field < Lane::EQ_BAND_STRIDE; ++field)
                stateManager->register_component (parameter (band, field), this, [this] { refreshFromParameters(); });
    }

    // The copy must be filled before the loop below, which looks for the first band that is on. If
    // none is on, the initial selection stays.
    refreshFromParameters();
    for (int band = 0; band < numBands; ++band)
    {
        if (bands[(size_t) band].on)
        {
            selectBand (band);
            break;
        }
    }
}

LaneEQEditor::~LaneEQEditor()
{
    // Registrations are removed while the editor is still whole, so no callback can run on a half
    // destroyed object. This is skipped once the state manager reports that it is being destroyed
    // itself.
    if (stateManager != nullptr && ! stateManager->destroying)
    {
        stateManager->unregister_component (enableParameter (lane), this);
        for (int band = 0; band < numBands; ++band)
            for (int field = 0; field < Lane::EQ_BAND_STRIDE; ++field)
                stateManager->unregister_component (parameter (band, field), this);
    }
    slopeMenu.reset();
    qSlider.reset();
    gainSlider.reset();
    freqSlider.reset();
    typeMenu.reset();
    onInteraction = nullptr;
}

void LaneEQEditor::setSampleRate (double newRate)
{
    // Zero, negative, infinite and NaN rates are ignored and the previous one is kept. This rate
    // is the fallback, used when sampleRateSource gives no usable value.
    if (newRate > 0.0 && std::isfinite (newRate))
        sampleRate = (float) newRate;
    repaint();
}

float LaneEQEditor::getDrawingSampleRate() const noexcept
{
    return EqResponse::drawingSampleRate (sampleRateSource, sampleRate);
}

// Reloads the whole local copy, then lays out and repaints. Layout is part of it because a new
// type or slope changes which controls show, and a new value can change the text width that
// positions the sliders. Without a state manager the copy keeps its present contents and just the
// layout and repaint happen.
void LaneEQEditor::refreshFromParameters()
{
    if (stateManager != nullptr)
    {
        enabled = stateManager->get_raw_value (enableParameter (lane)) > 0.5f;
        for (int k = 0; k < numBands; ++k)
        {
            auto& b = bands[(size_t) k];
            b.on = stateManager->get_raw_value (parameter (k, Lane::Band::ON)) > 0.5f;
            b.type = typeForBand (k, stateManager->get_raw_value (parameter (k, Lane::Band::TYPE)));
            b.freq = stateManager->get_raw_value (parameter (k, Lane::Band::FREQ));
            b.gain = stateManager->get_raw_value (parameter (k, Lane::Band::GAIN));
            b.q = stateManager->get_raw_value (parameter (k, Lane::Band::Q));
            // The slope is held to 0..9 here, so it is a valid index before hasQControl or the
            // filter evaluator sees it.
            b.slope = truncatedChoice (stateManager->get_raw_value (parameter (k, Lane::Band::SLOPE)), 0, 9);
        }
    }
    resized();
    repaint();
}

void LaneEQEditor::selectBand (int band)
{
    selectedBand = std::clamp (band, 0, numBands - 1);
    if (typeMenu != nullptr)
    {
        // The same five controls are pointed at the new band's parameters; no controls are created
        // per band. Anything that opens a menu or edits through them must therefore select the
        // band first.
        typeMenu->setParameterIndex ((size_t) parameter (selectedBand, Lane::Band::TYPE));
        freqSlider->setParameterIndex ((size_t) parameter (selectedBand, Lane::Band::FREQ));
        gainSlider->setParameterIndex ((size_t) parameter (selectedBand, Lane::Band::GAIN));
        qSlider->setParameterIndex ((size_t) parameter (selectedBand, Lane::Band::Q));
        slopeMenu->setParameterIndex ((size_t) parameter (selectedBand, Lane::Band::SLOPE));
    }
    resized();
    repaint();
}

//==============================================================================
int LaneEQEditor::chipAt (float x, float y) const noexcept
{
    for (int k = 0; k < numBands; ++k)
    {
        const auto r = chipBounds (k, getWidth()).toFloat();
        // The right and bottom edges are excluded, and the 3 pixel gaps belong to no chip: at
        // width 400, x = 50 is on the first chip, 51 to 53 are on none and 54 is on the second.
        if (r.getWidth() > 0.0f && x >= r.getX() && x < r.getRight() && y >= r.getY() && y < r.getBottom())
            return k;
    }
    return -1;
}

// The height shows gain for bell and shelf bands, Q for a notch or a cut with a Q, and 0 dB for a
// cut without one.
juce::Point<float> LaneEQEditor::handlePosition (int band) const noexcept
{
    const auto& b = bands[(size_t) band];
    float levelDb = 0.0f;
    if (isGainType (b.type))
        levelDb = b.gain;
    else if (hasQControl (b))
        levelDb = 20.0f * std::log10 (std::max (b.q * EqResponse::resonanceScale, 1.0e-6f));
    // The level can lie outside the +-24 dB axis: Q 0.707 sits at 0 dB and Q 2 near +9 dB, but Q
    // 40 gives about +35 dB and Q 0.025 about -29 dB. The clamp below keeps such a handle within
    // reach, handleEdge pixels from the border.
    const auto h = (float) getHeight();
    return { EqResponse::xOfFrequency (b.freq, (float) getWidth()),
             EqResponse::clampLowerFirst (EqResponse::yOfDb (levelDb, h), handleEdge, h - handleEdge) };
}

int LaneEQEditor::bandHandleAt (float x, float y) const noexcept
{
    for (int i = 0; i < numBands; ++i)
    {
        // The search starts at the selected band and wraps round, so where handles overlap the
        // selected one is grabbed first. With band 3 selected the order is 3, 4, 5 and onward,
        // then back to 0.
        const int k = (selectedBand + i) % numBands;
        if (bands[(size_t) k].on && handlePosition (k).getDistanceFrom ({ x, y }) <= handleHitRadius)
            return k;
    }
    return -1;
}

EqResponse::FilterSettings LaneEQEditor::settingsOf (const BandState& b) const noexcept
{
    return { (EqBandType) b.type, b.freq, b.gain, b.q, b.slope };
}

float LaneEQEditor::bandMagnitudeAt (int band, float frequencyHz) const
{
    const auto& b = bands[(size_t) band];
    // A band that is off counts as gain 1, which leaves the product in summedMagnitudeAt
    // unchanged. The lane's own enable switch is not considered here.
    if (! b.on)
        return 1.0f;
    const float fs = getDrawingSampleRate();
    // The evaluator and the warped frequency must use the same rate, hence the single read into
    // fs. An evaluator is built for this one call; paintCurves keeps its own for a whole pass over
    // the columns.
    return EqResponse::FilterEvaluator (settingsOf (b), fs).magnitudeAt (EqResponse::warpedFrequency (frequencyHz, fs));
}

float LaneEQEditor::summedMagnitudeAt (float frequencyHz) const
{
    float m = 1.0f;
    for (int k = 0; k < numBands; ++k)
        m *= bandMagnitudeAt (k, frequencyHz);
    return m;
}

//==============================================================================
void LaneEQEditor::ensureEnabled()
{
    if (! enabled && stateManager != nullptr)
    {
        stateManager->set_parameter_value (enableParameter (lane), 1.0f);
        enabled = true;
    }
}

void LaneEQEditor::setBandOn (int band, bool on)
{
    if (stateManager == nullptr)
        return;
    const int index = parameter (band, Lane::Band::ON);
    // The gesture opens the click's undo step first, so the lane EQ switched on by the same click
    // is undone with it.
    stateManager->begin_parameter_gesture (index);
    ensureEnabled();
    stateManager->set_parameter_value (index, on ? 1.0f : 0.0f);
    stateManager->end_parameter_gesture (index);
    // Refreshing here brings the local copy up to date before the caller goes on to select the
    // band or open its menu.
    refreshFromParameters();
}

void LaneEQEditor::mouseDown (const juce::MouseEvent& event)
{
    const auto p = event.position;
    // Chips are tested before handles because they are painted over them; mouseMove uses the same
    // priority, so hover and click agree.
    const int chip = chipAt (p.x, p.y);
    if (chip >= 0)
    {
        if (onInteraction)
            onInteraction();
        // Taken before any change, because setBandOn refreshes the bands array and the tests below
        // need the state the click found.
        const bool bandOn = bands[(size_t) chip].on;

        if (caretBounds (chip, getWidth()).toFloat().contains (p))
        {
            // A click on the caret can switch a band on but never off, so opening the menu does
            // not silence a band that is in use.
            if (! bandOn)
                setBandOn (chip, true);
            else if (stateManager != nullptr)
            {
                stateManager->begin_undo_transaction();
                ensureEnabled();
            }
            // The menu edits the selected band's type, so the selection has to move to this chip
            // before the menu opens.
            selectBand (chip);
            ParameterBinding::hideTooltip (*this);
            openTypeMenu (chip);
            return;
        }

        // Three outcomes: the selected band that is on goes off, a band that is off goes on, and a
        // band that is on but not selected is just selected. The last case writes no band
        // parameter, but may still switch the lane EQ on, so it opens an undo step for that.
        if (chip == selectedBand && bandOn)
            setBandOn (chip, false);
        else if (! bandOn)
            setBandOn (chip, true);
        else if (stateManager != nullptr)
        {
            stateManager->begin_undo_transaction();
            ensureEnabled();
        }
        selectBand (chip);
        return;
    }

    const int band = bandHandleAt (p.x, p.y);
    if (band < 0)
        return;

    if (onInteraction)
        onInteraction();
    selectBand (band);
    draggedBand = band;
    // Q is dragged relative to the previous event, so the starting height is recorded here.
    // Frequency and gain need no start value, as they are taken straight from the pointer
    // position.
    lastDragY = p.y;
    if (stateManager != nullptr)
    {
        const auto& b = bands[(size_t) band];
        // Both axes of the handle get a gesture for the whole drag, and both are begun before
        // ensureEnabled. mouseUp has to end the same two.
        stateManager->begin_parameter_gesture (parameter (band, Lane::Band::FREQ));
        stateManager->begin_parameter_gesture (parameter (band, isGainType (b.type) ? Lane::Band::GAIN : Lane::Band::Q));
        ensureEnabled();
    }
}

void LaneEQEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (draggedBand < 0)
        return;

    auto& b = bands[(size_t) draggedBand];
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The clamp matters because a drag continues outside the view, where the x position maps to
    // frequencies beyond 20 Hz .. 20 kHz.
    b.freq = std::clamp (EqResponse::frequencyOfX (event.position.x, w), EqResponse::minFrequency,
                         EqResponse::maxFrequency);
    if (stateManager != nullptr)
        stateManager->set_parameter_value (parameter (draggedBand, Lane::Band::FREQ), b.freq);

    if (isGainType (b.type))
    {
        b.gain = std::clamp (EqResponse::dbOfY (event.position.y, h), -EqResponse::maxGainDb, EqResponse::maxGainDb);
        if (stateManager != nullptr)
            stateManager->set_parameter_value (parameter (draggedBand, Lane::Band::GAIN), b.gain);
    }
    else if (hasQControl (b))
    {
        // Moving up gives a negative difference and raises Q. Over the full height the factor is
        // 1600, so a tenth of the height multiplies Q by e^0.738, about 2.09. As each step starts
        // from the clamped value, reversing at a limit takes effect at once.
        b.q = EqResponse::dragQ (b.q, event.position.y - lastDragY, h);
        if (stateManager != nullptr)
            stateManager->set_parameter_value (parameter (draggedBand, Lane::Band::Q), b.q);
    }
    // Must follow the Q update, which needs the old position; without it the total distance would
    // be applied again on each event.
    lastDragY = event.position.y;
    repaint();
}

void LaneEQEditor::mouseUp (const juce::MouseEvent& event)
{
    if (draggedBand < 0)
        return;
    if (stateManager != nullptr)
    {
        const auto& b = bands[(size_t) draggedBand];
        stateManager->end_parameter_gesture (parameter (draggedBand, Lane::Band::FREQ));
        // The type test is the one used in mouseDown, so that the parameter whose gesture was
        // begun there is the one ended here.
        stateManager->end_parameter_gesture (
            parameter (draggedBand, isGainType (b.type) ? Lane::Band::GAIN : Lane::Band::Q));
    }
    draggedBand = -1;
    // The pointer may have left the handle during the drag; no move event tells the editor so.
    hoveredBand = chipAt (event.position.x, event.position.y) < 0 ? bandHandleAt (event.position.x, event.position.y) : -1;
    repaint();
}

void LaneEQEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    const auto p = event.position;
    // The single clicks have already toggled or selected the band through mouseDown, so a double
    // click on a chip adds nothing.
    if (chipAt (p.x, p.y) >= 0)
        return;

    if (const int band = bandHandleAt (p.x, p.y); band >= 0)
    {
        if (stateManager != nullptr)
        {
            const auto& b = bands[(size_t) band];
            // Resets what the handle's vertical axis controls, and leaves frequency alone.
            stateManager->reset_parameter (parameter (band, isGainType (b.type) ? Lane::Band::GAIN : Lane::Band::Q));
            refreshFromParameters();
        }
        return;
    }

    int band = -1;
    // Adding a band means switching on the first one in addBandOrder that is off; its type is left
    // as stored. When all of those are on, the double click does nothing.
    for (int candidate : addBandOrder)
    {
        if (! bands[(size_t) candidate].on)
        {
            band = candidate;
            break;
        }
    }
    if (band < 0)
        return;

    if (onInteraction)
        onInteraction();
    if (stateManager != nullptr)
    {
        const int onIndex = parameter (band, Lane::Band::ON);
        const auto w = (float) getWidth(), h = (float) getHeight();
        stateManager->begin_parameter_gesture (onIndex);
        ensureEnabled();
        // Frequency and gain are written before the ON switch, so the band does not come on at its
        // old settings first. All of it falls inside the ON gesture.
        stateManager->set_parameter_value (parameter (band, Lane::Band::FREQ),
                                           std::clamp (EqResponse::frequencyOfX (p.x, w), EqResponse::minFrequency,
                                                       EqResponse::maxFrequency));
        if (isGainType (bands[(size_t) band].type))
            stateManager->set_parameter_value (parameter (band, Lane::Band::GAIN),
                                               std::clamp (EqResponse::dbOfY (p.y, h), -EqResponse::maxGainDb,
                                                           EqResponse::maxGainDb));
        stateManager->set_parameter_value (onIndex, 1.0f);
        stateManager->end_parameter_gesture (onIndex);
        refreshFromParameters();
    }
    selectBand (band);
}

void LaneEQEditor::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const int band = bandHandleAt (event.position.x, event.position.y);
    if (band < 0 || stateManager == nullptr)
        return;
    const auto& b = bands[(size_t) band];
    // The wheel changes Q for bell and shelf bands too, where dragging the handle sets gain
    // instead. A cut whose slope has no Q ignores it.
    if (! hasQControl (b))
        return;

    const int qIndex = parameter (band, Lane::Band::Q);
    stateManager->begin_parameter_gesture (qIndex);
    ensureEnabled();
    // The exponential makes equal wheel steps equal ratios, and opposite steps cancel out. A
    // deltaY of 0.1 multiplies Q by e^0.15, about 1.16, taking 0.707 to about 0.82.
    stateManager->set_parameter_value (qIndex, std::clamp (b.q * std::exp (wheelQFactor * wheel.deltaY),
                                                           EqResponse::minQ, EqResponse::maxQ));
    stateManager->end_parameter_gesture (qIndex);
    refreshFromParameters();
}

void LaneEQEditor::mouseMove (const juce::MouseEvent& event)
{
    const auto p = event.position;
    const int chip = chipAt (p.x, p.y);
    const int handle = chip < 0 ? bandHandleAt (p.x, p.y) : -1;
    // Movement within the same chip or handle stops here, so it neither repaints nor requests the
    // tooltip again.
    if (chip == hoveredChip && handle == hoveredBand)
        return;

    hoveredChip = chip;
    hoveredBand = handle;
    setMouseCursor (chip >= 0 || handle >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
    if (chip >= 0)
        ParameterBinding::showTooltip (*this, chipTooltip (chip), event.getPosition(), ParameterBinding::descriptionDelayMs);
    else
        ParameterBinding::hideTooltip (*this);
}

juce::String LaneEQEditor::chipTooltip (int band) const
{
    return "Band " + juce::String (band + 1) + " (" + longTypeName (bands[(size_t) band].type)
           + "): click to select, click again to toggle, caret to change type";
}

void LaneEQEditor::mouseExit (const juce::MouseEvent&)
{
    if (hoveredChip >= 0 || hoveredBand >= 0)
    {
        hoveredChip = hoveredBand = -1;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }
    ParameterBinding::hideTooltip (*this);
}

void LaneEQEditor::openTypeMenu (int band)
{
    // The area is stored even when no menu opens, since the check for being on screen comes after
    // it.
    lastTypeMenuArea = localAreaToGlobal (chipBounds (band, getWidth()));
    // A menu needs a window to hang from; an editor that is not on screen opens none.
    if (typeMenu != nullptr && isShowing())
        typeMenu->show_popup_menu (lastTypeMenuArea);
}

// Lays out the bottom row from left to right for the selected band. A bell or shelf shows
// frequency, gain and Q, a notch frequency and Q, and a cut its slope menu, frequency and, if the
// slope has one, Q.
void LaneEQEditor::resized()
{
    if (freqSlider == nullptr)
        return; // during construction

    const auto& b = bands[(size_t) selectedBand];
    const int y = getHeight() - bottomRowOffset;
    int x = 6;
    if (isCutType (b.type))
    {
        slopeMenu->setBounds (6, y, 78, bottomRowHeight);
        slopeMenu->setVisible (true);
        // The menu ends at 6 + 78 = 84, and the usual gap of 16 puts the frequency slider at 100.
        x = 100;
    }
    else
    {
        slopeMenu->setVisible (false);
    }
    gainSlider->setVisible (isGainType (b.type));
    qSlider->setVisible (hasQControl (b));

    // Slider widths follow their text, so each position depends on the one before and the order of
    // these blocks matters.
    freqSlider->setBounds (x, y, freqSlider->getTextWidth(), bottomRowHeight);
    x = freqSlider->getRight() + 16;
    if (gainSlider->isVisible())
    {
        gainSlider->setBounds (x, y, gainSlider->getTextWidth(), bottomRowHeight);
        x = gainSlider->getRight() + 16;
    }
    if (qSlider->isVisible())
        qSlider->setBounds (x, y, qSlider->getTextWidth(), bottomRowHeight);
}

//==============================================================================
void LaneEQEditor::paint (juce::Graphics& g)
{
    // The background goes first because it also sets the clip to the bounds. Chips come after
    // curves and handles to stay readable on top, and the outline closes the frame.
    const auto bounds = getLocalBounds();
    EqResponse::paintFrameBackground (g, bounds);
    paintGrid (g);
    paintCurves (g);
    paintHandles (g);
    paintChips (g);
    EqResponse::paintFrameOutline (g, bounds);
}

void LaneEQEditor::paintGrid (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Labels for the levels start 12 pixels above their lines. The lambda must stay without
    // captures, because the parameter is a plain function pointer.
    EqResponse::paintDetailedGrid (g, w, h, (int) h - 47, -12,
                                   [] (int db, float height) { return EqResponse::yOfDb ((float) db, height); });
}

void LaneEQEditor::paintCurves (juce::Graphics& g)
{
    const int width = getWidth();
    if (width <= 0)
        return;

    const float fs = getDrawingSampleRate();
    std::vector<EqResponse::FilterEvaluator> active;
    bool anyOn = false;
    for (const auto& b : bands)
    {
        if (b.on)
        {
            active.emplace_back (settingsOf (b), fs);
            anyOn = true;
        }
    }

    const auto w = (float) width, h = (float) getHeight();
    const auto& selected = bands[(size_t) selectedBand];
    // The selected band's own curve is drawn before the sum, so the thicker summed curve lies over
    // it. It is left out when the band or the lane EQ is off.
    if (selected.on && enabled)
    {
        const EqResponse::FilterEvaluator own (settingsOf (selected), fs);
        const auto paths = EqResponse::makeCurvePaths (
            EqResponse::sampleColumns (width, fs, [&] (float t) { return own.magnitudeAt (t); }), w, h);
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.strokePath (paths.curve, juce::PathStrokeType (1.0f));
    }

    const auto summed = EqResponse::makeCurvePaths (EqResponse::sampleColumns (width, fs, [&] (float t)
                                                                               {
                                                                                   // The bands act in series, so magnitudes multiply:
                                                                                   // two bands at about +6 dB give 2 x 2 = 4, about +12
                                                                                   // dB. With no band on the product stays 1, a flat
                                                                                   // line at 0 dB.
                                                                                   float m = 1.0f;
                                                                                   for (const auto& f : active)
                                                                                       m *= f.magnitudeAt (t);
                                                                                   return m;
                                                                               }),
                                                    w, h);
    // Green needs both the lane EQ and at least one band on. With the lane EQ off the bands' curve
    // is still drawn, but grey and fainter.
    const auto base = juce::Colour (enabled && anyOn ? 0xff44cc66 : 0xff808080);
    g.setColour (base.withAlpha (enabled ? 0.15f : 0.08f));
    g.fillPath (summed.fill);
    g.setColour (base.withAlpha (enabled ? 0.8f : 0.3f));
    g.strokePath (summed.curve, juce::PathStrokeType (2.0f));
}

void LaneEQEditor::paintHandles (juce::Graphics& g)
{
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    for (int k = 0; k < numBands; ++k)
    {
        if (! bands[(size_t) k].on)
            continue;
        const auto c = handlePosition (k);
        const auto circle = juce::Rectangle<float> (c.x - handleRadius, c.y - handleRadius, 2.0f * handleRadius,
                                                    2.0f * handleRadius);
        const bool isSelected = k == selectedBand;
        // The dragged band is tested as well as the hovered one, so the highlight holds if the
        // pointer moves off the handle during a drag.
        if (enabled && (k == draggedBand || k == hoveredBand))
        {
            EqResponse::paintHighlightedHandle (g, c, handleRadius, juce::Colour (green));
        }
        else
        {
            g.setColour (juce::Colour (enabled ? green : 0xff404040));
            g.fillEllipse (circle);
        }
        g.setColour (enabled ? juce::Colours::white.withAlpha (isSelected ? 0.95f : 0.5f) : juce::Colour (0xff606060));
        g.drawEllipse (circle, isSelected && enabled ? 1.5f : 1.0f);
        g.setColour (juce::Colour (0xff1a1a1a).withAlpha (enabled ? 0.9f : 0.5f));
        g.drawText (juce::String (k + 1), circle, juce::Justification::centred, false);
    }
}

void LaneEQEditor::paintChips (juce::Graphics& g)
{
    const int cw = chipWidthFor (getWidth());
    // Below this width chipBounds gives empty rectangles, yet text and carets would still be
    // drawn, so nothing is painted.
    if (cw <= 0)
        return;
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    for (int k = 0; k < numBands; ++k)
    {
        const auto& b = bands[(size_t) k];
        const auto chip = chipBounds (k, getWidth()).toFloat();
        const bool greenChip = b.on && enabled;
        g.setColour (juce::Colour (greenChip ? green : 0x40808080));
        g.fillRoundedRectangle (chip, 3.0f);
        if (k == hoveredChip)
        {
            g.setColour (juce::Colours::white.withAlpha (0.2f));
            g.fillRoundedRectangle (chip, 3.0f);
        }
        if (k == selectedBand)
        {
            g.setColour (juce::Colours::white.withAlpha (0.9f));
            g.drawRoundedRectangle (chip.reduced (0.5f), 3.0f, 1.0f);
        }
        // The ink is dark on a green chip and translucent white on a grey one, to keep contrast;
        // the caret and the label share it.
        const auto ink = greenChip ? juce::Colour (0xff1a1a1a) : juce::Colours::white.withAlpha (0.5f);
        g.setColour (ink);
        const auto caret = caretBounds (k, getWidth()).toFloat();
        const auto cx = caret.getCentreX(), cy = caret.getCentreY();
        juce::Path triangle;
        triangle.addTriangle (cx - 3.0f, cy - 2.0f, cx + 3.0f, cy - 2.0f, cx, cy + 2.0f);
        g.fillPath (triangle);
        g.drawText (chipText (k, b.type, cw), chip, juce::Justification::centred, true);
    }
}
