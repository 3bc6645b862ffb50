/*
 * Turns the processor's left and right peaks into two dotted level bars, each with a held peak and
 * its dB text. A frame tick runs updateLevels, which smooths the peaks in MeterMath::advance and
 * requests a repaint when a value moved far enough or the picture differs; paint then reads the
 * smoothed levels through the dB table. At whole-number scales it copies segments out of prebuilt
 * images, at others it draws them as paths, and both routes have to give the same picture. Layout,
 * dot image and layers depend on the size, and after stop the levels no longer move.
 */
#include "StereoMeter.h"

#include "processor/PluginProcessor.h"
#include "ui/OpaqueImageBlit.h"

#include <algorithm>
#include <cmath>

namespace MeterMath
{
namespace
{
    constexpr float tableStep = 0.0019550342f; // 1 / 511.5
    constexpr float tableScale = 511.5f;
    constexpr float dbSpanInverse = 0.015151516f; // 1 / 66: -60 dB .. +6 dB
    const juce::Colour green (0xff66ff44), yellow (0xffffff00), red (0xffff0000), textGreen (0xff89ff6f);
} // namespace

// Display position 0..1 for linear amplitudes in steps of 1 / 511.5. Entry 0 stays 0 because log10
// of zero is not finite; entry 1 is already about -54 dB, or 0.088. Entry 255 (about -6 dB, 0.817)
// and entry 511 (about 0 dB, 0.909) serve as the yellow and red thresholds in the functions below.
std::vector<float> makeLevelTable()
{
    std::vector<float> table ((size_t) levelTableSize, 0.0f);
    for (int i = 0; i < levelTableSize; ++i)
    {
        const float a = (float) i * tableStep;
        if (a > 0.0f)
            table[(size_t) i] = (juce::jlimit (-60.0f, 6.0f, 20.0f * std::log10 (a)) + 60.0f) * dbSpanInverse;
    }
    return table;
}

// Truncates to the entry below: 0.5 gives 255.75 and so entry 255, 1.0 gives 511.5 and so entry
// 511. Anything under 1 / 511.5 lands on entry 0 and shows nothing. The negated test turns away
// NaN along with zero and negative values.
float levelToDisplay (const std::vector<float>& table, float linear) noexcept
{
    if (! (linear > 0.0f) || table.size() != (size_t) levelTableSize)
        return 0.0f;
    // Compare before converting: a huge value must not overflow the int conversion.
    const float scaled = linear * tableScale;
    const int index = scaled >= (float) (levelTableSize - 1) ? levelTableSize - 1 : (int) scaled;
    return table[(size_t) index];
}

void advance (Channel& channel, float peak, float dtMs) noexcept
{
    // The audio thread guards its output, but a non-finite peak must never stick in the display.
    if (! std::isfinite (peak) || peak < 0.0f)
        peak = 0.0f;

    // k is 1 for a frame of 16.7 ms: the bar then covers 30 % of the way up to a louder peak, or
    // keeps 92 % of its level. Using powers of k makes the speed independent of the frame rate:
    // one step of 33.3 ms rises by 1 - 0.7 * 0.7 = 0.51, the same as two of 16.7 ms.
    const float k = dtMs * 0.06f;
    const float attack = 1.0f - std::pow (0.7f, k);
    const float release = std::pow (0.92f, k);
    channel.level = peak > channel.level ? channel.level + (peak - channel.level) * attack : channel.level * release;

    // A peak equal to the held one restarts the wait as well. The call that uses up the wait still
    // leaves hold alone; the fall starts with the next one, in equal linear steps per ms.
    if (peak >= channel.hold)
    {
        channel.hold = peak;
        channel.holdTimeMs = holdTimeMs;
    }
    else if (channel.holdTimeMs > 0.0f)
    {
        channel.holdTimeMs -= dtMs;
    }
    else
    {
        channel.hold = juce::jmax (0.0f, channel.hold - holdFallPerMs * dtMs);
    }
}

// A last time of 0 marks the first update, which takes the nominal frame. The limits keep one odd
// frame from upsetting the smoothing: a pause of 2 s counts as 100 ms, and a clock that stands
// still or runs back counts as 1 ms.
float elapsedMs (double nowMs, double lastUpdateMs) noexcept
{
    const double dt = lastUpdateMs > 0.0 ? nowMs - lastUpdateMs : nominalFrameMs;
    return (float) juce::jlimit (1.0, 100.0, dt);
}

// Turns the -6 dB and 0 dB positions into segment indices, so the bar changes colour on whole
// segments. With 50 segments, for instance, yellow would start at 40 (0.817 * 50) and red at 45
// (0.909 * 50).
Zones makeZones (const std::vector<float>& table)
{
    Zones zones;
    if (table.size() == (size_t) levelTableSize)
    {
        zones.redStart = (int) (table[511] * (float) numSegments);
        zones.yellowStart = (int) (table[255] * (float) numSegments);
    }
    return zones;
}

// The lit bar is tested first, so a held peak inside it gets no segment of its own. The peak's
// index is limited to the last segment because p = 1 would give one past the end. Were there 50
// segments, d = 0.5 would light 0 to 24 and p = 0.73 would mark 36.
Zone segmentZone (int i, float d, float p, Zones zones) noexcept
{
    if (d > (float) i / (float) numSegments)
        return i < zones.yellowStart ? Zone::green : (i < zones.redStart ? Zone::yellow : Zone::red);

    if (p > 0.01f && juce::jlimit (-1, numSegments - 1, (int) (p * (float) numSegments)) == i)
        return Zone::peak;

    return Zone::off;
}

juce::Colour zoneColour (Zone zone) noexcept
{
    switch (zone)
    {
        case Zone::green: return green;
        case Zone::yellow: return yellow;
        case Zone::red: return red;
        case Zone::off:
        case Zone::peak: break;
    }
    return juce::Colour (0xff222222);
}

juce::Colour peakColour (const std::vector<float>& table, float p) noexcept
{
    if (table.size() != (size_t) levelTableSize)
        return green;
    return p >= table[511] ? red : (p >= table[255] ? yellow : green);
}

// 0.0001 is -80 dB: the first test keeps zero and NaN away from log10, the second sets the visible
// floor at -60 dB. 0.5 reads "-6.0".
juce::String peakText (float heldLinear)
{
    if (! (heldLinear > 0.0001f))
        return "-inf";
    const float db = 20.0f * std::log10 (heldLinear);
    if (db < -60.0f)
        return "-inf";
    return juce::String (db, 1);
}

juce::Colour peakTextColour (float heldLinear) noexcept
{
    return heldLinear >= 1.0f ? red : (heldLinear >= 0.5f ? yellow : textGreen);
}

// Reduces a channel to what can be told apart on screen, for updateLevels to compare with its last
// repaint request. The tests repeat those in segmentZone and peakText, so a threshold changed
// there has to change here too, or a visible change could go without a repaint.
Visible visibleState (const std::vector<float>& table, float level, float hold) noexcept
{
    Visible v;
    const float d = levelToDisplay (table, level);
    const float p = levelToDisplay (table, hold);
    for (int i = 0; i < numSegments; ++i)
        v.litSegments += d > (float) i / (float) numSegments ? 1 : 0;
    if (p > 0.01f)
        v.peakSegment = juce::jlimit (-1, numSegments - 1, (int) (p * (float) numSegments));
    if (hold > 0.0001f)
    {
        const float db = 20.0f * std::log10 (hold);
        if (db >= -60.0f)
            v.peakTextTenthsDb = juce::roundToInt (db * 10.0f);
    }
    return v;
}

// Two equal bars with 4 px above, between and below: a height of 40 from y = 0 gives bars of 14 px
// at 4 and 22. On the 3 px dot grid 14 px hold 4 rows, and half of the 2 px left over puts dotTopL
// at 5. Below a height of 12 the bars turn negative, the row count is 0 or less and the dot loops
// draw nothing.
Layout computeLayout (juce::Rectangle<float> b) noexcept
{
    Layout l;
    const float a = (b.getHeight() - 12.0f) * 0.5f;
    l.barL = { b.getX() + 4.0f, b.getY() + 4.0f, b.getWidth() - 8.0f, a };
    l.barR = { b.getX() + 4.0f, b.getY() + 8.0f + a, b.getWidth() - 8.0f, a };
    l.dotRows = (int) (l.barL.getHeight() * 0.33333334f);
    l.segmentGap = 1.0f;
    l.segmentWidth = (l.barL.getWidth() - 23.0f) / (float) numSegments;
    l.dotColumns = juce::jmax (1, (int) ((l.barL.getWidth() - 23.0f) * 0.01388889f));
    l.dotTopL = (l.barL.getHeight() - 3.0f * (float) l.dotRows) * 0.5f + l.barL.getY();
    l.dotTopR = (l.barR.getHeight() - 3.0f * (float) l.dotRows) * 0.5f + l.barR.getY();
    return l;
}
} // namespace MeterMath

// ---- component -----------------------------------------------------------------------------------------

StereoMeter::StereoMeter (PluginProcessor* owner, Clock clockIn)
    : processor (owner),
      clock (clockIn ? std::move (clockIn) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); })),
      levelTable (MeterMath::makeLevelTable()),
      zones (MeterMath::makeZones (levelTable))
{
    setOpaque (true);
    // Created last, because the tick calls updateLevels, which reads the members set up before it.
    // The callback captures this, so the destructor drops the tick before those members go.
    frameTick = std::make_unique<FrameTick> (*this, [this] { updateLevels(); }, 1, clock);
}

StereoMeter::~StereoMeter()
{
    if (! stopped)
        stop();
    frameTick.reset();
}

void StereoMeter::stop()
{
    stopped = true;
    if (frameTick != nullptr)
        frameTick->stop();
}

bool StereoMeter::isFrameTickRunning() const noexcept
{
    return frameTick != nullptr && frameTick->isRunning();
}

// Returns true when it asked for a repaint. The levels keep moving while the meter is hidden, so
// the bars are current as soon as it is shown again and need not catch up from an old state.
bool StereoMeter::updateLevels()
{
    if (stopped || processor == nullptr || processor->isBeingDestroyed.load())
        return false;

    const double nowMs = now();
    const float dt = MeterMath::elapsedMs (nowMs, lastUpdateMs);
    lastUpdateMs = nowMs;

    MeterMath::advance (left, processor->peakLevelLeft.load (std::memory_order_relaxed), dt);
    MeterMath::advance (right, processor->peakLevelRight.load (std::memory_order_relaxed), dt);

    if (hidden)
        return false;

    // Compares with the values of the last repaint request, not with the previous frame, so a slow
    // drift adds up until it passes the threshold.
    const auto moved = [] (float a, float b) { return std::abs (a - b) > MeterMath::repaintThreshold; };
    // The linear threshold alone would freeze a quiet meter: everything below -46 dB moves less
    // than 0.005, so after silence the last lit segments and peak text would stay on screen.
    // A change a person can see always repaints.
    const auto visibleL = MeterMath::visibleState (levelTable, left.level, left.hold);
    const auto visibleR = MeterMath::visibleState (levelTable, right.level, right.hold);
    if (moved (left.level, paintedLevelL) || moved (right.level, paintedLevelR) || moved (left.hold, paintedHoldL)
        || moved (right.hold, paintedHoldR) || visibleL != paintedVisibleL || visibleR != paintedVisibleR)
    {
        paintedLevelL = left.level;
        paintedLevelR = right.level;
        paintedHoldL = left.hold;
        paintedHoldR = right.hold;
        paintedVisibleL = visibleL;
        paintedVisibleR = visibleR;
        ++repaintRequests;
        EditorActivity::add (processor->editorActivity.repaintRequests);
        // Only the bars (dots and peak texts) change from frame to frame; outline, corners and
        // the rest are left as they are. A pixel of margin for scales that round outwards.
        repaint (layout.barL.getUnion (layout.barR).getSmallestIntegerContainer().expanded (1).getIntersection (getLocalBounds()));
        return true;
    }
    return false;
}

// hidden is the opposite of viewable, so the two differing means nothing has changed. Updates
// while hidden requested no repaint, hence the full one on return.
void StereoMeter::setViewable (bool viewable)
{
    if (viewable != hidden)
        return;
    hidden = ! viewable;
    if (viewable)
        repaint();
}

// The layout comes first because the dot paths read it. The images in layers belong to the old
// size and are dropped; paint builds the next set.
void StereoMeter::resized()
{
    layout = MeterMath::computeLayout (getLocalBounds().toFloat());
    zones = MeterMath::makeZones (levelTable);
    layers = {};

    if (getWidth() < 1 || getHeight() < 1)
    {
        dotImage = {};
        return;
    }

    // The unlit grid is thousands of tiny shapes: drawn once per size, then only blitted.
    dotImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    juce::Path dots;
    for (int segment = 0; segment < MeterMath::numSegments; ++segment)
    {
        addSegmentDots (dots, layout.barL, segment, layout.dotTopL);
        addSegmentDots (dots, layout.barR, segment, layout.dotTopR);
    }
    juce::Graphics g (dotImage);
    g.setColour (juce::Colour (0xff222222));
    g.fillPath (dots);
}

// Dots are 2 px wide on a 3 px pitch: columns cover x + 0.5 to x + 2.5, then x + 3.5 to x + 5.5.
// dotTop has to belong to the same bar, since bar itself only supplies x.
void StereoMeter::addSegmentDots (juce::Path& path, const juce::Rectangle<float>& bar, int segment, float dotTop) const
{
    const float x = layout.segmentX (bar, segment);
    for (int column = 0; column < layout.dotColumns; ++column)
        for (int row = 0; row < layout.dotRows; ++row)
            path.addRoundedRectangle (x + 3.0f * (float) column + 0.5f, dotTop + 3.0f * (float) row + 0.5f, 2.0f, 2.0f,
                                      0.6f, 0.6f, true, true, true, true);
}

void StereoMeter::drawBar (juce::Graphics& g, const juce::Rectangle<float>& bar, float d, float p, float dotTop) const
{
    juce::Path greenPath, yellowPath, redPath, peakPath;
    for (int i = 0; i < MeterMath::numSegments; ++i)
    {
        switch (MeterMath::segmentZone (i, d, p, zones))
        {
            case MeterMath::Zone::green: addSegmentDots (greenPath, bar, i, dotTop); break;
            case MeterMath::Zone::yellow: addSegmentDots (yellowPath, bar, i, dotTop); break;
            case MeterMath::Zone::red: addSegmentDots (redPath, bar, i, dotTop); break;
            case MeterMath::Zone::peak: addSegmentDots (peakPath, bar, i, dotTop); break;
            case MeterMath::Zone::off: break;
        }
    }

    const auto fill = [&g] (const juce::Path& path, juce::Colour colour)
    {
        if (path.isEmpty())
            return;
        g.setColour (colour);
        g.fillPath (path);
    };
    fill (greenPath, MeterMath::zoneColour (MeterMath::Zone::green));
    fill (yellowPath, MeterMath::zoneColour (MeterMath::Zone::yellow));
    fill (redPath, MeterMath::zoneColour (MeterMath::Zone::red));
    if (p > 0.01f)
        fill (peakPath, MeterMath::peakColour (levelTable, p));
}

void StereoMeter::drawPeakText (juce::Graphics& g, const juce::Rectangle<float>& bar, float held, float& cachedValue,
                                juce::String& cachedText)
{
    // Formatting only when the held value changed keeps the frame cost down (NaN never compares equal).
    if (held != cachedValue)
    {
        cachedValue = held;
        cachedText = MeterMath::peakText (held);
    }
    g.setColour (MeterMath::peakTextColour (held));
    const float tw = juce::jmin (bar.getWidth(), 32.0f);
    g.drawText (cachedText, juce::Rectangle<float> (bar.getRight() - tw - 2.0f, bar.getY(), tw, bar.getHeight()),
                juce::Justification::centredRight, true);
}

// Draws everything but the peak texts, from back to front. The lit dots come in as a callback so
// that the 0 dB mark and the letters land on top of them, in the layers as in direct drawing.
void StereoMeter::drawBody (juce::Graphics& g, const std::function<void (juce::Graphics&)>& drawLitDots) const
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff080808));
    g.fillRoundedRectangle (b, 4.0f);
    g.setColour (juce::Colour (0xff2a2a2a));
    g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f),
                            juce::jmax (0.0f, b.getHeight() - 1.0f), 4.0f, 1.0f);

    if (dotImage.isValid())
        g.drawImageAt (dotImage, 0, 0);

    drawLitDots (g);

    // The 0 dB mark across both bars.
    const int x0 = (int) (layout.barL.getX() + layout.barL.getWidth() * levelTable[511]);
    const float top = b.getY() + 2.0f, bottom = b.getBottom() - 2.0f;
    if (top < bottom)
    {
        g.setColour (juce::Colour (0x30ffffff));
        g.fillRect (juce::Rectangle<float> ((float) x0, top, 1.0f, bottom - top));
    }

    g.setColour (juce::Colour (0xff89ff6f));
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    const auto letterArea = [] (const juce::Rectangle<float>& bar)
    { return juce::Rectangle<float> (bar.getX() + 1.0f, bar.getY(), 10.0f, bar.getHeight()); };
    g.drawText ("L", letterArea (layout.barL), juce::Justification::centredLeft, true);
    g.drawText ("R", letterArea (layout.barR), juce::Justification::centredLeft, true);
}

// Makes one image with nothing lit and three with every segment lit in one colour. Scale and size
// are stored before the early return, so at a scale of 1.5 paint finds them unchanged, does not
// come back here each frame, and takes the invalid unlit image as the sign to draw directly.
void StereoMeter::buildLayers (float scale)
{
    layers = {};
    layers.scale = scale;
    layers.width = getWidth();
    layers.height = getHeight();
    // Layers drawn at the origin match the direct drawing pixel for pixel only where the meter
    // sits on whole physical pixels, so at whole-number scales; other scales draw directly.
    if (getWidth() < 1 || getHeight() < 1 || scale < 1.0f || scale != std::floor (scale))
        return;

    const auto makeLayer = [this, scale] (const std::function<void (juce::Graphics&)>& drawLitDots)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) getWidth() * scale),
                           juce::roundToInt ((float) getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        drawBody (g, drawLitDots);
        return image;
    };
    layers.unlit = makeLayer ([] (juce::Graphics&) {});
    const MeterMath::Zone zones3[] = { MeterMath::Zone::green, MeterMath::Zone::yellow, MeterMath::Zone::red };
    for (size_t i = 0; i < layers.lit.size(); ++i)
        layers.lit[i] = makeLayer ([this, zone = zones3[i]] (juce::Graphics& g)
                                   {
                                       juce::Path dots;
                                       for (int segment = 0; segment < MeterMath::numSegments; ++segment)
                                       {
                                           addSegmentDots (dots, layout.barL, segment, layout.dotTopL);
                                           addSegmentDots (dots, layout.barR, segment, layout.dotTopR);
                                       }
                                       g.setColour (MeterMath::zoneColour (zone));
                                       g.fillPath (dots);
                                   });
    keepOpaqueCopies();
}

void StereoMeter::keepOpaqueCopies()
{
    // The rounded corners blend; clear of them (the radius from the sides, or from every edge)
    // each layer should be opaque, and is used as RGB only where it is.
    const juce::Rectangle<int> whole (layers.unlit.getWidth(), layers.unlit.getHeight());
    const auto radius = (int) std::ceil (4.0f * layers.scale);
    // The larger area is tried first: a 600 x 80 layer at scale 2 has a radius of 8, giving 584 x
    // 80, then 584 x 64. All four layers have to pass because they share one opaqueArea; if
    // neither area does, it stays empty and paint blends the full layers.
    for (const auto& area : { whole.reduced (radius, 0), whole.reduced (radius, radius) })
    {
        if (area.isEmpty())
            continue;
        const auto opaque = [&area] (const juce::Image& layer)
        { return OpaqueImageBlit::opaqueCopy (layer.getClippedImage (area)); };
        auto unlit = opaque (layers.unlit);
        std::array<juce::Image, 3> lit { opaque (layers.lit[0]), opaque (layers.lit[1]), opaque (layers.lit[2]) };
        const auto isRgb = [] (const juce::Image& image) { return image.getFormat() == juce::Image::RGB; };
        if (isRgb (unlit) && std::all_of (lit.begin(), lit.end(), isRgb))
        {
            layers.opaqueArea = area;
            layers.unlitOpaque = std::move (unlit);
            layers.litOpaque = std::move (lit);
            return;
        }
    }
}

juce::Rectangle<int> StereoMeter::segmentCells (const juce::Rectangle<float>& bar, int first, int last, float scale) const
{
    // A segment's dots start half a pixel into it and end at least a pixel and a half before the
    // next one: [segment x, next segment x) in physical pixels holds all of them and none of the
    // neighbours'.
    const auto x0 = (int) std::floor (layout.segmentX (bar, first) * scale);
    const auto x1 = (int) std::floor ((layout.segmentX (bar, last) + layout.segmentWidth + layout.segmentGap) * scale);
    const auto y0 = (int) std::floor (bar.getY() * scale);
    const auto y1 = (int) std::ceil (bar.getBottom() * scale);
    return { x0, y0, x1 - x0, y1 - y0 };
}

void StereoMeter::copyLitSegments (juce::Graphics& g, const juce::Rectangle<float>& bar, float d, float p) const
{
    // The held peak has no layer of its own and borrows the one in the colour peakColour picks.
    // The indices follow the order in which buildLayers fills lit: green, yellow, red.
    const auto layerFor = [this, p] (MeterMath::Zone zone) -> size_t
    {
        if (zone == MeterMath::Zone::peak)
        {
            const auto colour = MeterMath::peakColour (levelTable, p);
            zone = colour == MeterMath::zoneColour (MeterMath::Zone::red)      ? MeterMath::Zone::red
                   : colour == MeterMath::zoneColour (MeterMath::Zone::yellow) ? MeterMath::Zone::yellow
                                                                                : MeterMath::Zone::green;
        }
        return zone == MeterMath::Zone::green ? 0 : (zone == MeterMath::Zone::yellow ? 1 : 2);
    };

    // Lit segments come in runs of one zone (green, yellow, red from the left, then the held peak
    // on its own): one copy per run.
    int first = 0;
    while (first < MeterMath::numSegments)
    {
        const auto zone = MeterMath::segmentZone (first, d, p, zones);
        int last = first;
        while (last + 1 < MeterMath::numSegments && MeterMath::segmentZone (last + 1, d, p, zones) == zone)
            ++last;
        // Off runs need no copy, as paint has already laid down the unlit layer. For the others
        // the clip picks the run out of a full-size image drawn at its usual place, so any part of
        // the 0 dB mark or a letter inside the cells comes along.
        if (zone != MeterMath::Zone::off)
        {
            const auto cells = segmentCells (bar, first, last, layers.scale);
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (cells);
            const auto layer = layerFor (zone);
            if (layers.opaqueArea.contains (cells))
                OpaqueImageBlit::drawAt (g, layers.litOpaque[layer], layers.opaqueArea.getX(), layers.opaqueArea.getY());
            else
                g.drawImageAt (layers.lit[layer], 0, 0);
        }
        first = last + 1;
    }
}

void StereoMeter::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Checked here as well as in resized because the scale can change on its own, for example when
    // the window moves to another display.
    if (layers.scale != scale || layers.width != getWidth() || layers.height != getHeight())
        buildLayers (scale);

    const auto dL = MeterMath::levelToDisplay (levelTable, left.level), pL = MeterMath::levelToDisplay (levelTable, left.hold);
    const auto dR = MeterMath::levelToDisplay (levelTable, right.level), pR = MeterMath::levelToDisplay (levelTable, right.hold);
    if (layers.unlit.isValid())
    {
        juce::Graphics::ScopedSaveState save (g);
        // Undoes the display scale, so one layer pixel covers one physical pixel, the unit
        // segmentCells works in. save restores the transform before the peak texts, which are
        // placed in logical pixels.
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        if (layers.opaqueArea.isEmpty())
        {
            g.drawImageAt (layers.unlit, 0, 0);
        }
        else
        {
            {
                // The exclusion may hold only for the blended rim: this inner block ends before
                // the opaque middle is drawn, which would otherwise be clipped away.
                juce::Graphics::ScopedSaveState outline (g);
                g.excludeClipRegion (layers.opaqueArea);
                g.drawImageAt (layers.unlit, 0, 0);
            }
            OpaqueImageBlit::drawAt (g, layers.unlitOpaque, layers.opaqueArea.getX(), layers.opaqueArea.getY());
        }
        copyLitSegments (g, layout.barL, dL, pL);
        copyLitSegments (g, layout.barR, dR, pR);
    }
    else
    {
        drawBody (g, [&] (juce::Graphics& bg)
                  {
                      drawBar (bg, layout.barL, dL, pL, layout.dotTopL);
                      drawBar (bg, layout.barR, dR, pR, layout.dotTopR);
                  });
    }

    g.setFont (juce::Font (9.0f, juce::Font::plain));
    drawPeakText (g, layout.barL, left.hold, peakTextValueL, peakTextL);
    drawPeakText (g, layout.barR, right.hold, peakTextValueR, peakTextR);
}
