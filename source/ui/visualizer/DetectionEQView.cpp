/*
 * Draws the low-cut and high-cut filters of one threshold as a response curve and lets the user
 * edit them with handles, labels and, when expanded, sliders and slope menus. Painting and hit
 * tests read only a cached copy of the parameters. refreshFromParameters() fills that copy, while
 * mouse edits write it and the state manager together, so the picture follows at once. While
 * cutsOff is set, the remembered pair of filters is still drawn in grey and its handles can still
 * be grabbed.
 */
#include "DetectionEQView.h"

#include "parameters/ParameterIndices.h"
#include "ui/controls/ParameterDropdown.h"
#include "ui/controls/TextParamSlider.h"
#include "ui/ParameterBinding.h"

#include <algorithm>
#include <cmath>

using namespace ParamIndex;

namespace
{
// Differences are measured against the cached value, not the previous reading, so a slow drift
// adds up until it shows. From 1000 Hz, 1000.8 is ignored and 1001.2 is taken over.
constexpr float frequencyRedrawTolerance = 1.0f;
constexpr float qRedrawTolerance = 0.01f;

// A raw slope value as a slope index; NaN and out-of-range values cannot reach the int conversion.
int truncatedSlope (float raw) noexcept
{
    // Written as a negated comparison because every comparison with NaN is false, which sends NaN
    // to 0 here. Examples: -2 gives 0, 3.7 gives 3 and 12 gives 9.
    if (! (raw >= 0.0f))
        return 0;
    if (raw > 9.0f)
        return 9;
    return (int) raw;
}
} // namespace

VisualEQ::Indices VisualEQ::indicesFor (int threshold) noexcept
{
    // Any value other than thresholdA selects the second set of parameters.
    const int t = threshold == thresholdA ? 0 : 1;
    using namespace TdFilter;
    return { tdFilter (t, LOW_CUT_ON),  tdFilter (t, LOW_CUT_FREQ),  tdFilter (t, LOW_CUT_Q),  tdFilter (t, LOW_CUT_SLOPE),
             tdFilter (t, HIGH_CUT_ON), tdFilter (t, HIGH_CUT_FREQ), tdFilter (t, HIGH_CUT_Q), tdFilter (t, HIGH_CUT_SLOPE) };
}

VisualEQ::Geometry VisualEQ::geometryFor (bool isExpanded) noexcept
{
    // Painting and hit tests both take their sizes from here, which keeps what is drawn and what
    // can be clicked in step.
    if (isExpanded)
        return { 44, 20, 10.0f, 9.0f, 13.0f, 2.0f };
    return { 32, 16, 8.0f, 6.0f, 10.0f, 1.5f };
}

float VisualEQ::limitLowCutFrequency (float frequency, float highCutFrequency) noexcept
{
    // Keeps the low cut at least 5 % below the high cut: with the high cut at 1000 Hz, a request
    // for 990 gives 950. The minimum is tested first and wins if this upper limit falls below it.
    const float upper = std::min (0.95f * highCutFrequency, EqResponse::maxFrequency);
    if (frequency < EqResponse::minFrequency)
        return EqResponse::minFrequency;
    if (frequency > upper)
        return upper;
    return frequency;
}

float VisualEQ::limitHighCutFrequency (float frequency, float lowCutFrequency) noexcept
{
    // The mirror of the low-cut limit: with the low cut at 1000 Hz the high cut cannot go below
    // 1050.
    const float lower = std::max (EqResponse::minFrequency, 1.05f * lowCutFrequency);
    if (frequency < lower)
        return lower;
    if (frequency > EqResponse::maxFrequency)
        return EqResponse::maxFrequency;
    return frequency;
}

VisualEQ::VisualEQ (StateManager* state, int threshold) : stateManager (state), indices (indicesFor (threshold))
{
    setOpaque (false);

    // Controls are added hidden; resized() decides which of them show.
    auto makeSlider = [this] (int index)
    {
        auto slider = std::make_unique<TextParamSlider> (stateManager, (size_t) index);
        slider->setShowName (false);
        addChildComponent (*slider);
        return slider;
    };
    auto makeMenu = [this] (int index, bool lowCut)
    {
        auto menu = std::make_unique<ParameterDropdown> (stateManager, (size_t) index);
        menu->setColour (ParameterDropdown::boxColourId, juce::Colour (0xff2a2a2a));
        menu->setColour (ParameterDropdown::textColourId, juce::Colour (0xffcccccc));
        // Using a slope menu also switches its filter on.
        menu->onInteraction = [this, lowCut] { switchOnFromSlopeMenu (lowCut); };
        addChildComponent (*menu);
        return menu;
    };
    lowCutFreqSlider = makeSlider (indices.lowCutFreq);
    lowCutQSlider = makeSlider (indices.lowCutQ);
    lowCutSlopeMenu = makeMenu (indices.lowCutSlope, true);
    highCutFreqSlider = makeSlider (indices.highCutFreq);
    highCutQSlider = makeSlider (indices.highCutQ);
    highCutSlopeMenu = makeMenu (indices.highCutSlope, false);

    // Has to come last: a changed slope leads to resized(), which uses all six controls.
    refreshFromParameters();
}

VisualEQ::~VisualEQ()
{
    // The tick is stopped while all members still exist.
    pollTick.stop();
    onInteraction = nullptr;
}

float VisualEQ::getDrawingSampleRate() const noexcept
{
    // A rate that is zero, negative, infinite or NaN is replaced by 44100; NaN fails the first
    // comparison already.
    return EqResponse::drawingSampleRate (sampleRateSource,
                                          sampleRate > 0.0f && std::isfinite (sampleRate) ? sampleRate : 44100.0f);
}

void VisualEQ::setExpanded (bool shouldBeExpanded)
{
    if (expanded == shouldBeExpanded)
        return;
    expanded = shouldBeExpanded;
    // Called directly because the bounds may stay the same while the controls have to appear or
    // disappear.
    resized();
    repaint();
}

void VisualEQ::setCutsOff (bool shouldBeOff)
{
    if (cutsOff == shouldBeOff)
        return;
    // Changes only how the view draws and reacts; the parameters stay as they are. The next
    // refresh that finds a change sets the flag anew from the two switches.
    cutsOff = shouldBeOff;
    repaint();
}

void VisualEQ::refreshFromParameters()
{
    if (stateManager == nullptr)
        return;

    // Everything is read into a separate copy first, so the old and new states can be compared
    // before the cache is replaced.
    CutState next;
    next.lowCutSlope = truncatedSlope (stateManager->get_raw_value (indices.lowCutSlope));
    next.highCutSlope = truncatedSlope (stateManager->get_raw_value (indices.highCutSlope));
    next.lowCutOn = stateManager->get_raw_value (indices.lowCutOn) > 0.5f;
    next.highCutOn = stateManager->get_raw_value (indices.highCutOn) > 0.5f;
    next.lowCutFreq = stateManager->get_raw_value (indices.lowCutFreq);
    next.highCutFreq = stateManager->get_raw_value (indices.highCutFreq);
    next.lowCutQ = stateManager->get_raw_value (indices.lowCutQ);
    next.highCutQ = stateManager->get_raw_value (indices.highCutQ);

    const bool unchanged = next.lowCutOn == cache.lowCutOn && next.highCutOn == cache.highCutOn
                           && next.lowCutSlope == cache.lowCutSlope && next.highCutSlope == cache.highCutSlope
                           && std::abs (next.lowCutFreq - cache.lowCutFreq) <= frequencyRedrawTolerance
                           && std::abs (next.highCutFreq - cache.highCutFreq) <= frequencyRedrawTolerance
                           && std::abs (next.lowCutQ - cache.lowCutQ) <= qRedrawTolerance
                           && std::abs (next.highCutQ - cache.highCutQ) <= qRedrawTolerance;
    if (unchanged)
        return;

    // The pair to bring back after both filters went off: the last pair with a filter on.
    if (cache.lowCutOn || cache.highCutOn)
    {
        // The cache still holds the state before this refresh. If both filters were on and both
        // are now off, the pair on/on is kept and both handles stay visible in grey.
        rememberedLowCutOn = cache.lowCutOn;
        rememberedHighCutOn = cache.highCutOn;
    }
    else if (next.lowCutOn || next.highCutOn)
    {
        // Both filters were off before, so the old pair says nothing and the new one is remembered
        // instead.
        rememberedLowCutOn = next.lowCutOn;
        rememberedHighCutOn = next.highCutOn;
    }

    // Must be worked out before the cache is overwritten. Only a slope change needs a new layout,
    // because the slope decides whether a Q box is shown.
    const bool slopeChanged = next.lowCutSlope != cache.lowCutSlope || next.highCutSlope != cache.highCutSlope;
    cache = next;
    cutsOff = ! cache.lowCutOn && ! cache.highCutOn;

    if (slopeChanged)
        resized();
    repaint();
}

void VisualEQ::restoreCutsIfOff()
{
    if (! cutsOff || stateManager == nullptr)
        return;
    // A cut whose slope index is 0 is not switched on. Callers open their undo step before
    // calling, so these writes belong to it.
    if (cache.lowCutSlope > 0)
        stateManager->set_parameter_value (indices.lowCutOn, 1.0f);
    if (cache.highCutSlope > 0)
        stateManager->set_parameter_value (indices.highCutOn, 1.0f);
}

bool VisualEQ::isInLowCutLabel (float x, float y) const noexcept
{
    const auto geo = geometryFor (expanded);
    // The same box that paintLabels() fills, 4 px from the left and top edges, borders included.
    return x >= 4.0f && x <= (float) (4 + geo.labelWidth) && y >= 4.0f && y <= (float) (4 + geo.labelHeight);
}

bool VisualEQ::isInHighCutLabel (float x, float y) const noexcept
{
    const auto geo = geometryFor (expanded);
    const auto w = (float) getWidth();
    // Measured from the right edge, so the box moves with the width of the view.
    return x >= w - (float) (geo.labelWidth + 4) && x <= w - 4.0f && y >= 4.0f
           && y <= (float) (4 + geo.labelHeight);
}

bool VisualEQ::handleExists (int handle) const noexcept
{
    // A filter has a handle while it is on, or while all cuts are off and it belongs to the
    // remembered pair. With only the low cut remembered, the low handle can be grabbed and the
    // high one does not exist.
    if (handle == lowCutHandle)
        return cache.lowCutOn || (cutsOff && rememberedLowCutOn);
    if (handle == highCutHandle)
        return cache.highCutOn || (cutsOff && rememberedHighCutOn);
    return false;
}

juce::Point<float> VisualEQ::handleCentre (int handle, float edge) const
{
    const bool low = handle == lowCutHandle;
    const float freq = low ? cache.lowCutFreq : cache.highCutFreq;
    const float q = low ? cache.lowCutQ : cache.highCutQ;
    const int slope = low ? cache.lowCutSlope : cache.highCutSlope;
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The height shows the resonance for this Q and slope on the same scale as the curve. The
    // centre is then kept `edge` away from top and bottom; painting passes the circle's radius, so
    // the whole circle stays visible.
    const float y = EqResponse::yOfMagnitude (EqResponse::resonanceMagnitude (q, slope), h);
    return { EqResponse::xOfFrequency (freq, w), EqResponse::clampLowerFirst (y, edge, h - edge) };
}

int VisualEQ::handleAt (float x, float y) const
{
    const float radius = geometryFor (expanded).handleHitRadius;
    // The low cut is tested first and wins where the two handles overlap.
    for (int handle : { (int) lowCutHandle, (int) highCutHandle })
        if (handleExists (handle) && handleCentre (handle, 6.0f).getDistanceFrom ({ x, y }) <= radius)
            return handle;
    return noHandle;
}

float VisualEQ::curveMagnitudeAt (float frequencyHz) const
{
    const float fs = getDrawingSampleRate();
    const float t = EqResponse::warpedFrequency (frequencyHz, fs);
    // Linear gains are multiplied, starting from 1, which is 0 dB. Two filters at 0.5 each give
    // 0.25, about -12 dB. A filter without a handle leaves the product unchanged.
    float m = 1.0f;
    if (handleExists (lowCutHandle))
        m *= EqResponse::lowCutMagnitude (
            EqResponse::makeSlopeFilterResponse (cache.lowCutSlope, cache.lowCutFreq, cache.lowCutQ, fs), t);
    if (handleExists (highCutHandle))
        m *= EqResponse::highCutMagnitude (
            EqResponse::makeSlopeFilterResponse (cache.highCutSlope, cache.highCutFreq, cache.highCutQ, fs), t);
    return m;
}

//==============================================================================
void VisualEQ::toggleCut (bool lowCut)
{
    if (stateManager == nullptr)
        return;

    // A click on a label is one undoable step of its own, the restored pair included.
    stateManager->begin_undo_transaction();
    restoreCutsIfOff();
    // Remembered before the switch is flipped, so that the pair still contains a filter that is
    // on. Clicking "LoCut" with both on keeps on/on.
    if (cache.lowCutOn || cache.highCutOn)
    {
        rememberedLowCutOn = cache.lowCutOn;
        rememberedHighCutOn = cache.highCutOn;
    }
    // A reference into the cache: flipping it changes the label in the next paint without waiting
    // for a refresh.
    bool& on = lowCut ? cache.lowCutOn : cache.highCutOn;
    on = ! on;
    stateManager->set_parameter_value (lowCut ? indices.lowCutOn : indices.highCutOn, on ? 1.0f : 0.0f);
    repaint();
}

void VisualEQ::switchOnFromSlopeMenu (bool lowCut)
{
    if (stateManager == nullptr)
        return;
    // Opened before the first write, so the filters switched on here share one undo step.
    stateManager->begin_undo_transaction();
    restoreCutsIfOff();
    bool& on = lowCut ? cache.lowCutOn : cache.highCutOn;
    // A filter that is already on is not written again.
    if (! on)
    {
        on = true;
        stateManager->set_parameter_value (lowCut ? indices.lowCutOn : indices.highCutOn, 1.0f);
    }
}

void VisualEQ::mouseDown (const juce::MouseEvent& event)
{
    const auto p = event.position;
    // Labels come before handles, so a handle lying beneath a label cannot be grabbed there.
    if (isInLowCutLabel (p.x, p.y))
    {
        toggleCut (true);
        return;
    }
    if (isInHighCutLabel (p.x, p.y))
    {
        toggleCut (false);
        return;
    }

    const int handle = handleAt (p.x, p.y);
    // draggedHandle stays at noHandle, which makes the following drag and release events do
    // nothing.
    if (handle == noHandle)
        return;

    // Q follows the vertical distance between events, so the drag needs a starting height;
    // frequency follows the pointer's x directly.
    lastDragY = p.y;
    draggedHandle = handle;
    if (onInteraction)
        onInteraction();
    if (stateManager != nullptr)
    {
        const bool low = handle == lowCutHandle;
        // The gestures open the drag's undo step first, so filters switched back on by this press
        // are undone together with the drag.
        stateManager->begin_parameter_gesture (low ? indices.lowCutFreq : indices.highCutFreq);
        // The Q gesture is opened even for a slope without Q, because mouseUp() ends both without
        // asking.
        stateManager->begin_parameter_gesture (low ? indices.lowCutQ : indices.highCutQ);
        restoreCutsIfOff();
    }
}

void VisualEQ::mouseDrag (const juce::MouseEvent& event)
{
    if (draggedHandle == noHandle)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const float f = EqResponse::frequencyOfX (event.position.x, w);
    // Moving up by the full height multiplies Q by exp(qDragLogRange), moving down divides by it.
    // Since the steps multiply, two moves of 10 px give the same as one of 20. A view without
    // height leaves Q unchanged.
    const float factor = h > 0.0f ? std::exp ((event.position.y - lastDragY) * -EqResponse::qDragLogRange / h) : 1.0f;
    lastDragY = event.position.y;

    if (draggedHandle == lowCutHandle)
    {
        // The limit uses the cached frequency of the other filter, whether or not that filter is
        // on.
        cache.lowCutFreq = limitLowCutFrequency (f, cache.highCutFreq);
        if (EqResponse::slopeHasQ (cache.lowCutSlope))
        {
            // The clamped value is the base for the next event, so after overshooting a limit Q
            // responds as soon as the pointer turns back.
            cache.lowCutQ = std::clamp (cache.lowCutQ * factor, EqResponse::minQ, EqResponse::maxQ);
            if (stateManager != nullptr)
                stateManager->set_parameter_value (indices.lowCutQ, cache.lowCutQ);
        }
        if (stateManager != nullptr)
            stateManager->set_parameter_value (indices.lowCutFreq, cache.lowCutFreq);
    }
    else
    {
        // Same steps as for the low cut, with the bound now coming from below.
        cache.highCutFreq = limitHighCutFrequency (f, cache.lowCutFreq);
        if (EqResponse::slopeHasQ (cache.highCutSlope))
        {
            cache.highCutQ = std::clamp (cache.highCutQ * factor, EqResponse::minQ, EqResponse::maxQ);
            if (stateManager != nullptr)
                stateManager->set_parameter_value (indices.highCutQ, cache.highCutQ);
        }
        if (stateManager != nullptr)
            stateManager->set_parameter_value (indices.highCutFreq, cache.highCutFreq);
    }
    repaint();
}

void VisualEQ::mouseUp (const juce::MouseEvent& event)
{
    if (draggedHandle == noHandle)
        return;
    if (stateManager != nullptr)
    {
        // The handle selects the same two parameters whose gestures mouseDown() opened, so it may
        // be reset only after both have ended.
        const bool low = draggedHandle == lowCutHandle;
        stateManager->end_parameter_gesture (low ? indices.lowCutFreq : indices.highCutFreq);
        stateManager->end_parameter_gesture (low ? indices.lowCutQ : indices.highCutQ);
    }
    draggedHandle = noHandle;
    // The pointer may have left the handle during the drag; no move event tells the view so.
    hoveredHandle = handleAt (event.position.x, event.position.y);
    repaint();
}

void VisualEQ::mouseMove (const juce::MouseEvent& event)
{
    const auto p = event.position;
    const bool overLow = isInLowCutLabel (p.x, p.y);
    // In a view so narrow that the label boxes overlap, the left one wins, as it does in
    // mouseDown().
    const bool overHigh = ! overLow && isInHighCutLabel (p.x, p.y);
    const int handle = handleAt (p.x, p.y);
    // Most moves change nothing; returning here avoids a repaint for each of them.
    if (overLow == lowCutLabelHover && overHigh == highCutLabelHover && handle == hoveredHandle)
        return;

    // The old states are kept because the tooltip depends on the change, not on the position
    // alone. Going straight from one label to the other shows the new text without hiding first.
    const bool wasOverLow = lowCutLabelHover, wasOverHigh = highCutLabelHover;
    lowCutLabelHover = overLow;
    highCutLabelHover = overHigh;
    hoveredHandle = handle;
    setMouseCursor (overLow || overHigh || handle != noHandle ? juce::MouseCursor::PointingHandCursor
                                                              : juce::MouseCursor::NormalCursor);
    repaint();

    // Only entering a label shows its tooltip; moving inside it leaves the bubble alone.
    if (overLow && ! wasOverLow)
        ParameterBinding::showTooltip (*this, "Toggle lowcut filter", event.getPosition(),
                                       ParameterBinding::descriptionDelayMs);
    else if (overHigh && ! wasOverHigh)
        ParameterBinding::showTooltip (*this, "Toggle highcut filter", event.getPosition(),
                                       ParameterBinding::descriptionDelayMs);
    else if (! overLow && ! overHigh && (wasOverLow || wasOverHigh))
        ParameterBinding::hideTooltip (*this);
}

void VisualEQ::mouseExit (const juce::MouseEvent&)
{
    if (hoveredHandle != noHandle || lowCutLabelHover || highCutLabelHover)
    {
        hoveredHandle = noHandle;
        lowCutLabelHover = highCutLabelHover = false;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }
    // Called even when no hover state was set, so no bubble outlives the pointer's visit.
    ParameterBinding::hideTooltip (*this);
}

void VisualEQ::poll()
{
    // Skipping hidden views loses nothing: the next visible poll compares the complete state with
    // the cache and catches up.
    if (isVisible() && ! hostLink.isInHiddenView())
        refreshFromParameters();
}

void VisualEQ::resized()
{
    // One control stands for all six here, as the constructor creates them together.
    if (lowCutFreqSlider == nullptr)
        return; // during construction

    lowCutFreqSlider->setVisible (expanded);
    highCutFreqSlider->setVisible (expanded);
    lowCutSlopeMenu->setVisible (expanded);
    highCutSlopeMenu->setVisible (expanded);
    // A Q box shows only for slopes that have a Q, even in the expanded view.
    lowCutQSlider->setVisible (expanded && EqResponse::slopeHasQ (cache.lowCutSlope));
    highCutQSlider->setVisible (expanded && EqResponse::slopeHasQ (cache.highCutSlope));
    if (! expanded)
        return;

    // One row, 6 px above the bottom edge. The low-cut group ends at x = 202 and the high-cut
    // group starts at w - 196, so the two stay apart from a width of 398 upwards.
    const int w = getWidth(), y = getHeight() - 26, rowHeight = 20;
    lowCutSlopeMenu->setBounds (6, y, 78, rowHeight);
    lowCutFreqSlider->setBounds (96, y, 62, rowHeight);
    // A Q box holds its longest text, "40.00".
    lowCutQSlider->setBounds (164, y, 38, rowHeight);
    highCutSlopeMenu->setBounds (w - 196, y, 78, rowHeight);
    highCutFreqSlider->setBounds (w - 106, y, 62, rowHeight);
    highCutQSlider->setBounds (w - 44, y, 38, rowHeight);
}

//==============================================================================
void VisualEQ::paint (juce::Graphics& g)
{
    // Painted from back to front: handles lie over the curve, labels over the handles, and the
    // outline comes last so that nothing covers the border.
    const auto bounds = getLocalBounds();
    EqResponse::paintFrameBackground (g, bounds);
    paintGrid (g);
    paintCurve (g);
    paintHandles (g);
    paintLabels (g);
    EqResponse::paintFrameOutline (g, bounds);
}

void VisualEQ::paintGrid (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto grid = juce::Colour (gridColour);

    if (expanded)
    {
        // The callback turns dB into linear gain, for example -6 dB into about 0.5, and uses the
        // curve's own scale, so the grid lines match the curve.
        EqResponse::paintDetailedGrid (g, w, h, (int) h - 14, -6, [] (int db, float height)
                                       { return EqResponse::yOfMagnitude (std::pow (10.0f, (float) db / 20.0f), height); });
        return;
    }

    g.setColour (grid);
    // Positions are truncated to whole pixels, which keeps the 1 px lines sharp.
    for (float f : { 100.0f, 1000.0f, 10000.0f })
        g.fillRect ((float) (int) EqResponse::xOfFrequency (f, w), 0.0f, 1.0f, h);
    g.setFont (juce::Font (7.0f));
    for (int db : { -12, 0, 12 })
    {
        const int y = (int) EqResponse::yOfMagnitude (std::pow (10.0f, (float) db / 20.0f), h);
        // The 0 dB line is twice as strong as the others, since it marks the level without any
        // filtering.
        g.setColour (grid.withAlpha (db == 0 ? 0.4f : 0.2f));
        g.fillRect (0.0f, (float) y, w, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        // The text box is 10 px high and starts 5 px above the line, which centres the label on
        // it.
        g.drawText (EqResponse::dbLabel (db), (int) w - 21, y - 5, 20, 10, juce::Justification::centredRight, true);
    }
}

void VisualEQ::paintCurve (juce::Graphics& g)
{
    const int width = getWidth();
    if (width <= 0)
        return;

    const float fs = getDrawingSampleRate();
    // Filters of the remembered pair count too, so with all cuts off the curve shows in grey what
    // they would do.
    const bool low = handleExists (lowCutHandle), high = handleExists (highCutHandle);
    // Both responses are built once per paint, outside the function that is evaluated along the
    // curve.
    const auto lowFilter = EqResponse::makeSlopeFilterResponse (cache.lowCutSlope, cache.lowCutFreq, cache.lowCutQ, fs);
    const auto highFilter =
        EqResponse::makeSlopeFilterResponse (cache.highCutSlope, cache.highCutFreq, cache.highCutQ, fs);
    const auto magnitudes = EqResponse::sampleColumns (width, fs, [&] (float t)
                                                       {
                                                           float m = 1.0f;
                                                           if (low)
                                                               m *= EqResponse::lowCutMagnitude (lowFilter, t);
                                                           if (high)
                                                               m *= EqResponse::highCutMagnitude (highFilter, t);
                                                           return m;
                                                       });
    const auto paths = EqResponse::makeCurvePaths (magnitudes, (float) width, (float) getHeight());

    juce::Colour base;
    float fillAlpha, strokeAlpha;
    // Three looks: grey and faint while cutsOff is set, coloured while a filter is on, and
    // otherwise a slightly stronger grey for the flat line that remains when neither filter has a
    // handle.
    if (cutsOff)
    {
        base = juce::Colour (offColour);
        fillAlpha = 0.08f;
        strokeAlpha = 0.3f;
    }
    else if (cache.lowCutOn || cache.highCutOn)
    {
        base = juce::Colour (lowCutColour);
        fillAlpha = 0.15f;
        strokeAlpha = 0.8f;
    }
    else
    {
        base = juce::Colour (offColour);
        fillAlpha = 0.1f;
        strokeAlpha = 0.4f;
    }
    g.setColour (base.withAlpha (fillAlpha));
    g.fillPath (paths.fill);
    g.setColour (base.withAlpha (strokeAlpha));
    g.strokePath (paths.curve, juce::PathStrokeType (geometryFor (expanded).curveStroke));
}

void VisualEQ::paintHandles (juce::Graphics& g)
{
    const float r = geometryFor (expanded).handleRadius;
    for (int handle : { (int) lowCutHandle, (int) highCutHandle })
    {
        if (! handleExists (handle))
            continue;
        const auto c = handleCentre (handle, r);
        const auto circle = juce::Rectangle<float> (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
        // Greyed handles get no highlight under the pointer, although they can be dragged.
        if (cutsOff)
        {
            g.setColour (juce::Colour (0xff404040));
            g.fillEllipse (circle);
            g.setColour (juce::Colour (0xff606060));
            g.drawEllipse (circle, 1.0f);
            continue;
        }
        const auto colour = juce::Colour (handle == lowCutHandle ? lowCutColour : highCutColour);
        // The dragged handle is tested as well, because the pointer can leave it once a limit
        // holds it back.
        if (handle == draggedHandle || handle == hoveredHandle)
        {
            EqResponse::paintHighlightedHandle (g, c, r, colour);
        }
        else
        {
            g.setColour (colour);
            g.fillEllipse (circle);
        }
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.drawEllipse (circle, 1.0f);
    }
}

void VisualEQ::paintLabels (juce::Graphics& g)
{
    const auto geo = geometryFor (expanded);
    g.setFont (juce::Font (geo.labelFontHeight));
    auto drawLabel = [&] (juce::Rectangle<float> box, const char* text, bool on, bool hover, juce::uint32 colour)
    {
        // cutsOff overrides the filter's own switch, so both labels turn grey together.
        g.setColour (on && ! cutsOff ? juce::Colour (colour) : juce::Colour (offColour));
        g.fillRoundedRectangle (box, 3.0f);
        if (hover && ! cutsOff)
        {
            g.setColour (juce::Colours::white.withAlpha (0.2f));
            g.fillRoundedRectangle (box, 3.0f);
        }
        // Text opacity has three levels: 0.3 with all cuts off, 0.9 for a filter that is on and
        // 0.5 for one that is off.
        g.setColour (juce::Colours::white.withAlpha (cutsOff ? 0.3f : (on ? 0.9f : 0.5f)));
        g.drawText (text, box, juce::Justification::centred, true);
    };
    const auto lw = (float) geo.labelWidth, lh = (float) geo.labelHeight;
    drawLabel ({ 4.0f, 4.0f, lw, lh }, "LoCut", cache.lowCutOn, lowCutLabelHover, lowCutColour);
    drawLabel ({ (float) getWidth() - lw - 4.0f, 4.0f, lw, lh }, "HiCut", cache.highCutOn, highCutLabelHover,
               highCutColour);
}
