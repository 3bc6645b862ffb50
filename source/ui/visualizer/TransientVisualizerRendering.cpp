// The transient display's render thread and its ring of pictures: each pass takes a snapshot of
// the history, draws the new bars over the oldest columns of the front ring (or the whole picture
// into the back image after a resize, a range change or a long idle), and publishes it for
// paint(): at pixel scale 1 the front itself, above it a scaled ring, changed in place square by
// square at a whole-number scale, stretched outside the display's lock and swapped in otherwise.

#include "TransientVisualizer.h"
#include "ui/OpaqueImageBlit.h"

#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
juce::Image makeSoftwareImage (juce::Image::PixelFormat format, int width, int height, bool clear)
{
    if (width <= 0 || height <= 0)
        return {};
    return juce::Image (format, width, height, clear, juce::SoftwareImageType());
}
} // namespace

void TransientVisualizer::RenderThread::run()
{
    while (! threadShouldExit())
    {
        visualizer.renderEvent.wait (-1);
        if (threadShouldExit())
            break;
        visualizer.renderPass();
    }
}

bool TransientVisualizer::renderPass()
{
    if (closing || processorGone())
        return false;
    EditorActivity::add (processor->editorActivity.renderPasses);

    if (zoomDue.exchange (false))
    {
        computeAdaptiveRange();
        if (exitRequested())
            return false;
    }

    if (resetScroll.exchange (false))
        scrollFraction = pendingSamples = columnCarry = 0.0f;

    auto& snapshot = takeRenderSnapshot();
    if (snapshot.width <= 0 || snapshot.height <= 0 || exitRequested())
        return false;

    const bool full = fullRedraw.exchange (false);
    if (full && ! snapshot.complete)
        copyNewestHistory (snapshot, std::numeric_limits<int>::max());

    bool published = false;
    {
        const std::lock_guard<std::mutex> lock (imageMutex);
        if (! frontImage.isValid() || ! backImage.isValid())
            return false;

        const auto width = snapshot.width;
        if (full)
        {
            {
                juce::Graphics g (backImage);
                g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
                g.fillAll (juce::Colour (VisualizerRules::backgroundArgb));
                drawColumns (g, snapshot, 0, width);
            }
            std::swap (frontImage, backImage);
            frontOffset = 0;
            scrollFraction = columnCarry = 0.0f;
            publishFront (0);
            published = true;
        }
        else if (snapshot.newColumns > 0)
        {
            columnCarry += (float) snapshot.newColumns;
            auto n = (int) (columnCarry / (float) VisualizerRules::barPitchPx) * VisualizerRules::barPitchPx;
            if (n >= VisualizerRules::barPitchPx)
            {
                columnCarry -= (float) n;
                n = juce::jmin (n, width);
                drawNewColumnsInPlace (snapshot, n);
                publishFront (n);
                published = true;
            }
        }
    }

    if (published)
    {
        EditorActivity::add (processor->editorActivity.framesPublished);
        publishedFrames.fetch_add (1);
        frameReady = true;
    }
    return published;
}

void TransientVisualizer::drawNewColumnsInPlace (const RenderSnapshot& snapshot, int n)
{
    // The picture's columns width - n .. width - 1 are drawn as a shifted picture would have them,
    // moved onto the ring: the part up to the ring's end, then the part wrapped to its start.
    const auto width = frontImage.getWidth();
    const auto height = frontImage.getHeight();
    n = juce::jmin (n, width); // a resize between snapshot and pass is redrawn whole next
    const auto start = frontOffset; // the oldest column, overwritten first
    const std::lock_guard<std::mutex> lock (displayMutex);
    for (const auto ringLeft : { start, start - width })
    {
        if (ringLeft + n <= 0 || ringLeft >= width)
            continue;
        juce::Graphics g (frontImage);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.setOrigin ({ ringLeft - (width - n), 0 });
        // Bars past the picture's right edge fell outside the image; here they would land on the
        // columns still shown.
        g.reduceClipRegion (width - n, 0, n, height);
        g.setColour (juce::Colour (VisualizerRules::backgroundArgb));
        g.fillRect (width - n, 0, n, height);
        drawColumns (g, snapshot, width - n, n);
    }
    frontOffset = (start + n) % width;
}

void TransientVisualizer::publishFront (int scrolledColumns)
{
    const auto scale = displayScale.load();
    const auto width = frontImage.getWidth();
    const auto height = frontImage.getHeight();
    if (! (scale > 1.001f))
    {
        scaledRingCurrent = false;
        const std::lock_guard<std::mutex> lock (displayMutex);
        if (scrolledColumns > 0 && displayImage == frontImage)
            displayScrolled += scrolledColumns;
        else
            ++displayGeneration;
        displayImage = frontImage;
        displayOffset = frontOffset;
        return;
    }

    const auto w = juce::roundToInt ((float) width * scale);
    const auto h = juce::roundToInt ((float) height * scale);
    // Where the scaled picture is exactly a whole multiple of the logical one, every logical pixel
    // is a square of physical ones, copied by hand: a scroll writes just the new columns over the
    // oldest ones and turns the ring, without moving the rest. (JUCE's stretch would leave its last
    // column partly covered, blending in what lay there before.) Any other size, a scale near a
    // whole number included, stretches the whole picture each time.
    const auto wholeScale = wholeScaleOf (width, height, w, h);
    const bool inPlace = wholeScale > 0 && scrolledColumns > 0 && scrolledColumns < width && scaledRingCurrent
                         && scaledRing.getWidth() == w && scaledRing.getHeight() == h;
    // The front ring's column of picture column x.
    const auto frontColumn = [this, width] (int x) { return (frontOffset + x) % width; };

    if (inPlace)
    {
        // Only the new columns change, in the picture paint() shows: under the display's lock.
        const std::lock_guard<std::mutex> lock (displayMutex);
        const auto start = displayOffset / wholeScale;
        for (int i = 0; i < scrolledColumns; ++i)
            copyColumnScaled (frontImage, frontColumn (width - scrolledColumns + i), scaledRing, (start + i) % width, wholeScale);
        displayOffset = (displayOffset + scrolledColumns * wholeScale) % w;
        displayScrolled += scrolledColumns * wholeScale;
        return;
    }

    // A whole new picture is drawn into the back one, outside the display's lock, so that paint()
    // never waits for it, and handed over by a swap under the lock.
    if (scaledBack.getWidth() != w || scaledBack.getHeight() != h)
    {
        scaledBack = makeSoftwareImage (juce::Image::RGB, w, h, false);
        if (scaledBack.isValid())
            juce::Graphics (scaledBack).fillAll (juce::Colour (VisualizerRules::backgroundArgb));
    }
    if (! scaledBack.isValid())
    {
        scaledRingCurrent = false;
        const std::lock_guard<std::mutex> lock (displayMutex);
        ++displayGeneration;
        displayImage = frontImage;
        displayOffset = frontOffset;
        return;
    }
    if (wholeScale > 0)
    {
        for (int column = 0; column < width; ++column)
            copyColumnScaled (frontImage, frontColumn (column), scaledBack, column, wholeScale);
    }
    else
    {
        // Stretched whole, as one picture: the ring turned to its left edge first.
        const juce::Image* picture = &frontImage;
        if (frontOffset != 0)
        {
            if (unrolledFront.getWidth() != width || unrolledFront.getHeight() != height)
                unrolledFront = makeSoftwareImage (juce::Image::RGB, width, height, false);
            juce::Graphics u (unrolledFront);
            drawRing (u, frontImage, frontOffset);
            picture = &unrolledFront;
        }
        juce::Graphics g (scaledBack);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (*picture, 0, 0, w, h, 0, 0, width, height);
    }
    if (whileBackPictureDrawnForTesting)
        whileBackPictureDrawnForTesting();

    const std::lock_guard<std::mutex> lock (displayMutex);
    std::swap (scaledRing, scaledBack);
    ++displayGeneration;
    displayImage = scaledRing;
    displayOffset = 0;
    scaledRingCurrent = true;
}

int TransientVisualizer::wholeScaleOf (int width, int height, int scaledWidth, int scaledHeight) noexcept
{
    if (width <= 0 || height <= 0 || scaledWidth % width != 0)
        return 0;
    const auto k = scaledWidth / width;
    return k >= 2 && scaledHeight == k * height ? k : 0;
}

void TransientVisualizer::copyNewestHistory (RenderSnapshot& snapshot, int count)
{
    const std::lock_guard<std::mutex> lock (historyMutex);
    const auto fill = historyFill;
    const auto n = juce::jlimit (0, fill, count);
    snapshot.samples.resize ((size_t) n);
    snapshot.hard.resize ((size_t) n);
    snapshot.soft.resize ((size_t) n);
    snapshot.complete = n == fill;
    if (historySize <= 0)
        return;
    auto source = (historyWritePos + historySize - n) % historySize;
    for (int i = 0; i < n; ++i)
    {
        snapshot.samples[(size_t) i] = historySamples[(size_t) source];
        snapshot.hard[(size_t) i] = historyHard[(size_t) source];
        snapshot.soft[(size_t) i] = historySoft[(size_t) source];
        if (++source == historySize)
            source = 0;
    }
}

TransientVisualizer::RenderSnapshot& TransientVisualizer::takeRenderSnapshot()
{
    const auto index = snapshotIndex.fetch_xor (1);
    auto& snapshot = snapshots[index & 1];

    {
        const std::lock_guard<std::mutex> lock (imageMutex);
        if (frontImage.isValid())
        {
            snapshot.width = frontImage.getWidth();
            snapshot.height = frontImage.getHeight();
        }
    }

    auto rateHz = sampleRateHz.load();
    if (! (rateHz > 0.0))
        rateHz = 44100.0;
    const auto width = snapshot.width;
    snapshot.samplesPerPixel = juce::jmax (1, (int) (rateHz * historySeconds) / juce::jmax (1, width));
    const auto spp = snapshot.samplesPerPixel;

    const auto arrived = pendingNewSamples.exchange (0);
    if (arrived > 0)
        idleRenders = 0;
    else if (++idleRenders >= idlePassesPerFullRedraw)
    {
        idleRenders = 0;
        fullRedraw = true;
        scrollFraction = pendingSamples = columnCarry = 0.0f;
    }

    // The samples not yet shown as whole columns are carried in pendingSamples alone, so the
    // picture moves exactly as fast as the audio arrives (carrying the same remainder a second time
    // as a column fraction would scroll ahead of the time axis).
    snapshot.newColumns = 0;
    pendingSamples += (float) arrived;
    if (pendingSamples >= 1.0f)
    {
        const auto columns = pendingSamples / (float) spp;
        const auto whole = (int) std::floor (columns);
        scrollFraction = columns - (float) whole;
        if (whole > 0)
        {
            snapshot.newColumns = juce::jmin (width, whole);
            pendingSamples = juce::jlimit (0.0f, (float) width * (float) spp, pendingSamples - (float) spp * (float) whole);
        }
    }
    lastNewColumns = snapshot.newColumns;

    // A scrolling pass draws at most the new columns plus the carry of less than one bar, each bar
    // reading back from its right edge: the newest spp x (columns + 6) samples cover them. A full
    // redraw copies everything.
    const auto wanted = fullRedraw.load() ? std::numeric_limits<int>::max()
                                          : (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(),
                                                              (juce::int64) spp * (snapshot.newColumns + 6));
    copyNewestHistory (snapshot, wanted);
    return snapshot;
}

void TransientVisualizer::drawColumns (juce::Graphics& g, const RenderSnapshot& snapshot, int x0, int count)
{
    using namespace VisualizerRules;
    if (exitRequested())
        return;

    const auto lo = displayMinDb.load();
    const auto hi = displayMaxDb.load();
    LaneAudibility lanes;
    if (stateManager != nullptr)
    {
        for (int lane = 0; lane < 3; ++lane)
        {
            lanes.soloed[(size_t) lane] = stateManager->get_raw_value ((size_t) ParamIndex::lane (lane, ParamIndex::Lane::SOLO)) > 0.5f;
            lanes.muted[(size_t) lane] = stateManager->get_raw_value ((size_t) ParamIndex::lane (lane, ParamIndex::Lane::MUTE)) < 0.5f;
        }
    }

    const auto m = (int) snapshot.samples.size();
    const auto width = snapshot.width;
    const auto height = snapshot.height;
    const auto spp = juce::jmax (1, snapshot.samplesPerPixel);
    const auto bars = count / barPitchPx + 1;
    const auto rows = height / barPitchPx;
    const auto stride = spp <= 100 ? 1 : juce::jlimit (1, 16, spp / 50);
    const auto hardCount = (int) snapshot.hard.size();
    const auto softCount = (int) snapshot.soft.size();

    for (int b = 0; b < bars; ++b)
    {
        if (exitRequested())
            return;

        const auto x = x0 + barPitchPx * b;
        auto e = juce::jlimit (0, m, (int) ((juce::int64) m - (juce::int64) spp * (width - x - barPitchPx)));
        auto s = juce::jlimit (0, m, e - barPitchPx * spp);
        if (s >= e)
        {
            s = juce::jmax (m - 1, 0);
            e = m;
        }

        float peak = 0.0f;
        bool hard = false, soft = false;
        for (int i = s; i < e; i += stride)
        {
            peak = juce::jmax (peak, std::abs (snapshot.samples[(size_t) i]));
            hard = hard || (i < hardCount && snapshot.hard[(size_t) i] != 0);
            soft = soft || (i < softCount && snapshot.soft[(size_t) i] != 0);
        }

        const auto level = peakToDb (peak);
        const auto y = (float) height - (juce::jlimit (lo, hi, level) - lo) * (float) height / juce::jmax (1.0e-6f, hi - lo);
        const auto columnClass = hard ? ColumnClass::hard : (soft ? ColumnClass::soft : ColumnClass::other);
        const auto colours = columnColours (columnClass, lanes.isDimmed (columnClass));
        const auto u = (int) (y / (float) barPitchPx);
        if (u >= rows)
            continue;

        // Each dot lies alone in its 3 x 3 cell over the background, so copying the cells from the
        // prerendered column gives the very pixels of filling the dots.
        const auto& tiles = dotTilesFor (colours, rows);
        const auto top = barPitchPx * juce::jmax (0, u);
        {
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (x, top, barPitchPx, barPitchPx * rows - top);
            g.drawImageAt (tiles.columnImage, x, 0);
        }
        if (u >= 0)
            g.drawImageAt (tiles.capImage, x, barPitchPx * u);
    }
}

const TransientVisualizer::DotTiles& TransientVisualizer::dotTilesFor (VisualizerRules::ColumnColours colours, int rows)
{
    using namespace VisualizerRules;
    for (const auto& tiles : dotTiles)
        if (tiles.rows == rows && tiles.body == colours.body && tiles.cap == colours.cap)
            return tiles;

    auto& tiles = dotTiles[nextDotTiles];
    nextDotTiles = (nextDotTiles + 1) % dotTiles.size();
    tiles.body = colours.body;
    tiles.cap = colours.cap;
    tiles.rows = rows;
    const auto dot = [] (juce::Graphics& g, int row)
    { g.fillRoundedRectangle (0.5f, (float) (barPitchPx * row) + 0.5f, 2.0f, 2.0f, 0.6f); };

    tiles.columnImage = juce::Image (juce::Image::RGB, barPitchPx, juce::jmax (1, barPitchPx * rows), false, juce::SoftwareImageType());
    {
        juce::Graphics g (tiles.columnImage);
        g.fillAll (juce::Colour (backgroundArgb));
        g.setColour (colours.body);
        for (int row = 0; row < rows; ++row)
            dot (g, row);
    }
    tiles.capImage = juce::Image (juce::Image::RGB, barPitchPx, barPitchPx, false, juce::SoftwareImageType());
    {
        juce::Graphics g (tiles.capImage);
        g.fillAll (juce::Colour (backgroundArgb));
        g.setColour (colours.body);
        dot (g, 0);
        g.setColour (colours.cap);
        dot (g, 0);
    }
    return tiles;
}

juce::Image TransientVisualizer::getDisplayImage() const
{
    const std::lock_guard<std::mutex> lock (displayMutex);
    if (! displayImage.isValid() || displayOffset == 0)
        return displayImage.createCopy();
    // The ring changes in place: a copy, turned so that its first column is the picture's left edge.
    juce::Image copy (juce::Image::RGB, displayImage.getWidth(), displayImage.getHeight(), false, juce::SoftwareImageType());
    juce::Graphics g (copy);
    drawRing (g, displayImage, displayOffset);
    return copy;
}

void TransientVisualizer::copyColumnScaled (const juce::Image& source, int sourceColumn, juce::Image& dest, int destColumn, int scale)
{
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (dest, juce::Image::BitmapData::readWrite);
    // Callers copy only into a picture exactly scale times the source's size.
    jassert (destColumn * scale + scale <= to.width);
    const auto rows = juce::jmin (from.height, to.height / scale);
    for (int y = 0; y < rows; ++y)
    {
        const auto* pixel = from.getPixelPointer (sourceColumn, y);
        for (int dy = 0; dy < scale; ++dy)
        {
            auto* out = to.getPixelPointer (destColumn * scale, y * scale + dy);
            for (int dx = 0; dx < scale; ++dx, out += to.pixelStride)
                std::memcpy (out, pixel, (size_t) from.pixelStride);
        }
    }
}

void TransientVisualizer::drawRing (juce::Graphics& g, const juce::Image& ring, int offset, int repeatedRows)
{
    constexpr auto conversion = OpaqueImageBlit::RowConversion::fastest;
    if (offset == 0)
    {
        OpaqueImageBlit::drawAt (g, ring, 0, 0, conversion, repeatedRows);
        return;
    }
    const auto w = ring.getWidth(), h = ring.getHeight();
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (0, 0, w - offset, h);
        OpaqueImageBlit::drawAt (g, ring, -offset, 0, conversion, repeatedRows);
    }
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (w - offset, 0, offset, h);
    OpaqueImageBlit::drawAt (g, ring, w - offset, 0, conversion, repeatedRows);
}

void TransientVisualizer::resizePictures()
{
    const auto w = getWidth();
    const auto h = getHeight();

    {
        const std::lock_guard<std::mutex> imageLock (imageMutex);
        // Opaque RGB: the picture never has transparent pixels, and an opaque image is shifted and
        // blitted as a plain copy where an ARGB one is blended pixel by pixel.
        frontImage = makeSoftwareImage (juce::Image::RGB, w, h, true);
        backImage = makeSoftwareImage (juce::Image::RGB, w, h, true);
        for (auto* image : { &frontImage, &backImage })
            if (image->isValid())
                juce::Graphics (*image).fillAll (juce::Colour (VisualizerRules::backgroundArgb));
        scaledRingCurrent = false;
        frontOffset = 0;
        const std::lock_guard<std::mutex> displayLock (displayMutex);
        ++displayGeneration;
        displayImage = frontImage;
        displayOffset = 0;
    }
    pendingNewSamples = 0;
    resetScroll = true;
    newFrame = true;
    fullRedraw = true;
}
