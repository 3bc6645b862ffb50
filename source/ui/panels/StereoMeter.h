#pragma once

#include "ui/FrameTick.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class PluginProcessor;

// The decisions of the output meter, apart from any component so tests can drive them directly.
namespace MeterMath
{
constexpr int numSegments = 24;
constexpr int levelTableSize = 1024;
constexpr float holdTimeMs = 500.0f;
constexpr float holdFallPerMs = 0.0012f;        // linear units per ms once the hold has run out
constexpr float repaintThreshold = 0.005f;      // linear; smaller moves are not worth a frame
constexpr double nominalFrameMs = 16.666666;    // dt of the very first update

// Linear amplitude to display fraction: index i holds the fraction of amplitude i / 511.5, so an
// amplitude up to 2.0 (+6 dB) is covered with -60 dB at the bottom.
std::vector<float> makeLevelTable();

// table[clamp(int(x * 511.5), 0, 1023)] for x > 0; 0 otherwise (NaN included).
float levelToDisplay (const std::vector<float>& table, float linear) noexcept;

// One channel's smoothed level and held peak.
struct Channel
{
    float level = 0.0f;
    float hold = 0.0f;
    float holdTimeMs = 0.0f;
};

// Advances one channel by dtMs (already clamped) towards the block peak: attack 1 - 0.7^k and
// release 0.92^k with k = dt / 16.67 ms; the held peak stays 500 ms, then falls linearly.
void advance (Channel& channel, float peak, float dtMs) noexcept;

// dt of an update at nowMs after one at lastUpdateMs (0 = none yet), clamped to 1..100 ms.
float elapsedMs (double nowMs, double lastUpdateMs) noexcept;

// Colour zones along the bar.
enum class Zone
{
    off,
    green,
    yellow,
    red,
    peak
};

struct Zones
{
    int yellowStart = 19; // first yellow segment: int(table[255] * 24)
    int redStart = 21;    // first red segment: int(table[511] * 24)
};
Zones makeZones (const std::vector<float>& table);

// What segment i shows for a level at display fraction d with a held peak at fraction p.
Zone segmentZone (int i, float d, float p, Zones zones) noexcept;
// The colour of a lit zone (the held peak segment gets peakColour).
juce::Colour zoneColour (Zone zone) noexcept;
juce::Colour peakColour (const std::vector<float>& table, float p) noexcept;

// The held peak as text: "-inf" at or below -60 dB (or 0.0001), else dB with one decimal.
juce::String peakText (float heldLinear);
juce::Colour peakTextColour (float heldLinear) noexcept;

// What one bar shows, reduced to what a person can see change: lit segments, the held peak's
// segment and the peak text (in tenths of a dB, INT_MIN for "-inf").
struct Visible
{
    int litSegments = 0;
    int peakSegment = -1;
    int peakTextTenthsDb = std::numeric_limits<int>::min();

    bool operator== (const Visible& o) const noexcept
    {
        return litSegments == o.litSegments && peakSegment == o.peakSegment && peakTextTenthsDb == o.peakTextTenthsDb;
    }
    bool operator!= (const Visible& o) const noexcept { return ! operator== (o); }
};
Visible visibleState (const std::vector<float>& table, float level, float hold) noexcept;

// Every number the meter's drawing needs, from its size.
struct Layout
{
    juce::Rectangle<float> barL, barR;
    int dotRows = 0, dotColumns = 0;
    float segmentWidth = 0.0f, segmentGap = 1.0f;
    float dotTopL = 0.0f, dotTopR = 0.0f;

    float segmentX (const juce::Rectangle<float>& bar, int i) const noexcept
    {
        return bar.getX() + (float) i * (segmentWidth + segmentGap);
    }
};
Layout computeLayout (juce::Rectangle<float> localBounds) noexcept;
} // namespace MeterMath

// Two horizontal dot bars (left above right) showing the plug-in's output peaks with a held peak
// segment, a 0 dB mark and the held value in dB. Frames come from the display's refresh and, when
// none arrived for 100 ms, from a 16 ms timer. Message thread only; the peaks are read with
// relaxed atomic loads.
class StereoMeter : public juce::Component
{
public:
    using Clock = std::function<double()>; // milliseconds, monotonic

    // processor may be null (nothing is read then). clock defaults to the high-resolution counter.
    explicit StereoMeter (PluginProcessor* processor, Clock clock = {});
    ~StereoMeter() override;

    // Ends the refresh callback and the timer; after it updateLevels does nothing. The editor
    // calls it before its children go.
    void stop();
    bool isStopped() const noexcept { return stopped; }

    // One frame: advances the ballistics from the processor's peaks. Returns true when it
    // requested a repaint.
    bool updateLevels();
    // While not viewable the ballistics keep running but nothing is repainted; viewable again, the
    // meter repaints with the current levels.
    void setViewable (bool viewable);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // ---- read access for tests and benchmarks -----------------------------------------------
    const MeterMath::Channel& getLeft() const noexcept { return left; }
    const MeterMath::Channel& getRight() const noexcept { return right; }
    const MeterMath::Layout& getLayout() const noexcept { return layout; }
    const std::vector<float>& getLevelTable() const noexcept { return levelTable; }
    const juce::Image& getDotImage() const noexcept { return dotImage; }
    // Whether the frame tick (display refreshes, or the timer standing in for them) still drives it.
    bool isFrameTickRunning() const noexcept;
    // Where the kept layers are opaque and drawn without blending (physical pixels; may be empty).
    juce::Rectangle<int> getOpaqueLayerArea() const noexcept { return layers.opaqueArea; }
    // Repaints updateLevels has asked for so far.
    int getRepaintRequestCount() const noexcept { return repaintRequests; }

private:
    // Everything but the peak texts: background, outline, dot grid, then drawLitDots, then the
    // 0 dB mark and the channel letters over them.
    void drawBody (juce::Graphics& g, const std::function<void (juce::Graphics&)>& drawLitDots) const;
    void drawBar (juce::Graphics& g, const juce::Rectangle<float>& bar, float d, float p, float dotTop) const;
    void buildLayers (float scale);
    void keepOpaqueCopies();
    // The physical pixels of segments first..last of a bar: every pixel their dots touch, none of
    // another segment's.
    juce::Rectangle<int> segmentCells (const juce::Rectangle<float>& bar, int first, int last, float scale) const;
    void copyLitSegments (juce::Graphics& g, const juce::Rectangle<float>& bar, float d, float p) const;
    void addSegmentDots (juce::Path& path, const juce::Rectangle<float>& bar, int segment, float dotTop) const;
    void drawPeakText (juce::Graphics& g, const juce::Rectangle<float>& bar, float held, float& cachedValue,
                       juce::String& cachedText);
    double now() const { return clock(); }

    PluginProcessor* processor = nullptr;
    Clock clock;
    bool stopped = false;
    bool hidden = false;
    double lastUpdateMs = 0.0;
    MeterMath::Channel left, right;
    float paintedLevelL = 0.0f, paintedLevelR = 0.0f, paintedHoldL = 0.0f, paintedHoldR = 0.0f;
    MeterMath::Visible paintedVisibleL, paintedVisibleR;
    int repaintRequests = 0;
    std::vector<float> levelTable;
    MeterMath::Zones zones;
    MeterMath::Layout layout;
    juce::Image dotImage;
    // The meter at the pixel scale of the last paint, unlit and lit in each zone colour (green,
    // yellow, red). A frame blits the unlit layer and copies the lit segments' cells from the lit
    // ones: the same pixels as filling the lit dots, without thousands of rounded shapes per frame.
    // Inside the rounded outline every layer pixel is opaque: that part is kept again as RGB
    // images, which go into the window's buffer without blending.
    struct Layers
    {
        float scale = 0.0f;
        int width = 0, height = 0;
        juce::Image unlit;
        std::array<juce::Image, 3> lit;
        juce::Rectangle<int> opaqueArea; // physical pixels; empty when there are no RGB copies
        juce::Image unlitOpaque;
        std::array<juce::Image, 3> litOpaque;
    } layers;
    juce::String peakTextL, peakTextR;
    float peakTextValueL = std::numeric_limits<float>::quiet_NaN();
    float peakTextValueR = std::numeric_limits<float>::quiet_NaN();
    std::unique_ptr<FrameTick> frameTick;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoMeter)
};
