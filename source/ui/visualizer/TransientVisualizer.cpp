#include "TransientVisualizer.h"
#include "ui/OpaqueImageBlit.h"

#include "SidechainPopup.h"
#include "VisualizerPopups.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"
#include "ui/ParameterBinding.h"

#include <algorithm>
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

// A channel multiplied by a factor, truncated (the handle's lighter and darker shades).
juce::uint8 scaledChannel (juce::uint8 channel, float factor) noexcept
{
    return (juce::uint8) juce::jlimit (0, 255, (int) ((float) channel * factor));
}

juce::Colour scaledColour (juce::Colour c, float factor) noexcept
{
    return juce::Colour (scaledChannel (c.getRed(), factor), scaledChannel (c.getGreen(), factor),
                         scaledChannel (c.getBlue(), factor), c.getAlpha());
}

juce::Colour lighterColour (juce::Colour c) noexcept
{
    const auto lift = [] (juce::uint8 ch) { return (juce::uint8) (255 - (int) ((float) (255 - ch) * 0.7692308f)); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}
} // namespace

int TransientVisualizer::historySizeFor (double rateHz) noexcept
{
    return rateHz > 0.0 ? juce::jmax (4096, (int) (rateHz * historySeconds)) : 4096;
}

int TransientVisualizer::levelCapacityFor (double rateHz) noexcept
{
    return rateHz > 0.0 ? juce::jmax (1024, (int) (rateHz * 0.125)) : 1024;
}

juce::Range<float> TransientVisualizer::fixedRangeFor (float amplitudeScopeRaw) noexcept
{
    const auto scaleDb = VisualizerRules::amplitudeScaleDb (amplitudeScopeRaw);
    return { -1.09375f * scaleDb, 0.09375f * scaleDb };
}

TransientVisualizer::TransientVisualizer (StateManager* state, PluginProcessor* owner, RenderMode mode)
    : stateManager (state), processor (owner)
{
    setOpaque (true);

    const auto rateHz = processor != nullptr ? processor->getSampleRate() : 0.0;
    sampleRateHz = rateHz;
    historySize = historySizeFor (rateHz);
    historySamples.assign ((size_t) historySize, 0.0f);
    historyHard.assign ((size_t) historySize, 0);
    historySoft.assign ((size_t) historySize, 0);
    historyWritePos = historyFill = 0;

    std::vector<float> seedSamples;
    std::vector<std::uint8_t> seedHard, seedSoft;
    int seedWritePos = 0, seedFill = 0;
    if (processor != nullptr && ! processor->isBeingDestroyed.load())
    {
        // The live history starts at "now"; the recent past comes from the processor's ring.
        processor->visualizerFeed.pop (feedSamples, feedHard, feedSoft);
        processor->sampleHistory.readSnapshot (seedSamples, seedHard, seedSoft, seedWritePos, seedFill);
    }

    const auto seedCapacity = (int) juce::jmin (seedSamples.size(), seedHard.size(), seedSoft.size());
    int seeded = 0;
    if (seedFill >= 1 && seedCapacity >= 1)
    {
        seeded = juce::jmin (historySize, seedFill, seedCapacity);
        const auto start = ((seedCapacity - seeded + seedWritePos) % seedCapacity + seedCapacity) % seedCapacity;
        for (int i = 0; i < seeded; ++i)
        {
            const auto source = (size_t) ((start + i) % seedCapacity);
            historySamples[(size_t) i] = seedSamples[source];
            historyHard[(size_t) i] = seedHard[source];
            historySoft[(size_t) i] = seedSoft[source];
        }
        historyWritePos = seeded % historySize;
        historyFill = seeded;
    }

    levelCapacity = levelCapacityFor (rateHz);
    levelHistory.assign ((size_t) levelCapacity, silentLevelDb);
    levelWritePos = levelCount = levelDecimation = 0;
    for (int i = 0; i < seeded; ++i)
        appendLevel (historySamples[(size_t) i]);
    if (seeded > 0)
        fullRedraw = true;

    VisualizerRules::dbTable(); // built here, not on the first render pass

    if (stateManager != nullptr)
    {
        thresholdADb = stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_A);
        thresholdBDb = stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_B);
        adaptiveZoomOn = stateManager->get_raw_value (ParamIndex::TD_ADAPTIVE_ZOOM) >= 0.5f;
        amplitudeScopeValue = stateManager->get_raw_value (ParamIndex::TD_AMPLITUDE_SCOPE);
        amplitudeScope = amplitudeScopeValue;
    }
    if (! adaptiveZoomOn)
    {
        const auto range = fixedRangeFor (amplitudeScopeValue);
        zoomMinDb = range.getStart();
        zoomMaxDb = range.getEnd();
        displayMinDb = range.getStart();
        displayMaxDb = range.getEnd();
    }

    if (mode == RenderMode::thread && renderThread.getThreadId() == nullptr)
        renderThread.startThread (juce::Thread::Priority::low);

    frameTick = std::make_unique<FrameTick> (*this, [this] { update(); });

    createChildren();
}

TransientVisualizer::~TransientVisualizer()
{
    stopRendering();

    sidechainPopup.reset();
    scButton.reset();
    scaleImage = {};
    ampRangePopup.reset();
    settingsPopup.reset();
    settingsButton.reset();
}

void TransientVisualizer::stopRendering()
{
    closing = true;
    if (frameTick != nullptr)
        frameTick->stop();
    if (sidechainPopup != nullptr)
        sidechainPopup->stopUpdates();
    if (scButton != nullptr)
        scButton->stopUpdates();
    if (renderThread.isThreadRunning())
    {
        renderThread.signalThreadShouldExit();
        renderEvent.signal();
        // The loop looks for the exit request between bars and never waits inside a pass, so it
        // ends well within the time-out and is never killed holding a lock.
        renderThread.stopThread (stopTimeoutMs);
    }
}

bool TransientVisualizer::processorGone() const
{
    return processor == nullptr || processor->isBeingDestroyed.load();
}

void TransientVisualizer::setViewable (bool viewable)
{
    if (closing || viewable != hidden)
        return;
    hidden = ! viewable;
    if (hidden)
    {
        frameReady = false;
        return;
    }
    // Back in view: the whole picture from the current history at once, as after a resize.
    pendingNewSamples = 0;
    resetScroll = true;
    newFrame = true;
    fullRedraw = true;
    renderEvent.signal();
    repaint();
}

void TransientVisualizer::appendLevel (float sample)
{
    if (++levelDecimation < levelDecimationSamples)
        return;
    levelDecimation = 0;
    levelHistory[(size_t) levelWritePos] = 20.0f * std::log10 (juce::jmax (std::abs (sample), 0.00001f));
    levelWritePos = (levelWritePos + 1) % levelCapacity;
    levelCount = juce::jmin (levelCount + 1, levelCapacity);
}

void TransientVisualizer::pullFeed()
{
    if (closing || processorGone())
        return;

    const auto rateHz = processor->getSampleRate();
    sampleRateHz = rateHz;
    const auto targetHistorySize = historySizeFor (rateHz);
    const auto targetLevelCapacity = levelCapacityFor (rateHz);

    processor->visualizerFeed.pop (feedSamples, feedHard, feedSoft);
    if (feedSamples.empty())
    {
        newFrame = true;
        return;
    }

    // Every sample the feed delivered is kept (the feed itself bounds one pull to its capacity), so
    // high sample rates and a stalled message thread lose nothing of the picture.
    const auto count = (int) juce::jmin (feedSoft.size(), feedHard.size(), feedSamples.size());

    {
        const std::lock_guard<std::mutex> lock (historyMutex);
        if (targetHistorySize != historySize)
        {
            historySize = targetHistorySize;
            historySamples.resize ((size_t) historySize, 0.0f);
            historyHard.resize ((size_t) historySize, 0);
            historySoft.resize ((size_t) historySize, 0);
            historyWritePos = historyFill = 0;
        }
        if (targetLevelCapacity != levelCapacity)
        {
            levelCapacity = targetLevelCapacity;
            levelHistory.resize ((size_t) levelCapacity, silentLevelDb);
            levelWritePos = levelCount = 0;
        }

        for (int i = 0; i < count; ++i)
        {
            const auto slot = (size_t) historyWritePos;
            historySamples[slot] = feedSamples[(size_t) i];
            historyHard[slot] = feedHard[(size_t) i] ? 1 : 0;
            historySoft[slot] = feedSoft[(size_t) i] ? 1 : 0;
            historyWritePos = (historyWritePos + 1) % historySize;
            historyFill = juce::jmin (historyFill + 1, historySize);
            appendLevel (feedSamples[(size_t) i]);
        }
        // Hidden, nothing scrolls: showing again redraws the whole picture from the history.
        if (! hidden)
            pendingNewSamples.fetch_add (count);
    }
    newFrame = true;
}

void TransientVisualizer::update()
{
    if (closing || processorGone() || stateManager == nullptr)
        return;

    if (frameReady.exchange (false) && ! hidden)
    {
        EditorActivity::add (processor->editorActivity.repaintRequests);
        repaint();
    }

    const auto thresholdA = stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_A);
    const auto thresholdB = stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_B);
    bool thresholdMoved = false;
    if (std::abs (thresholdADb.load() - thresholdA) > 0.1f)
    {
        thresholdADb = thresholdA;
        thresholdMoved = true;
    }
    if (std::abs (thresholdBDb.load() - thresholdB) > 0.1f)
    {
        thresholdBDb = thresholdB;
        thresholdMoved = true;
    }
    if (thresholdMoved && ! hidden)
        repaintThresholdAreas();

    pullFeed();

    if (stateManager->get_raw_value (ParamIndex::TD_ADAPTIVE_ZOOM) > 0.5f)
    {
        if (++zoomFrameCounter >= 4)
        {
            zoomFrameCounter = 0;
            // The sleeping render thread cannot take the step; the range keeps following the
            // signal all the same.
            if (hidden)
                adaptiveRangeStep (hiddenZoomScratch);
            else
                zoomDue = true;
        }
        if (! adaptiveZoomOn)
        {
            adaptiveZoomOn = true;
            fullRedraw = true;
        }
    }
    else
    {
        auto scope = amplitudeScopeValue;
        bool scopeChanged = false;
        if (++scopePollCounter >= 15)
        {
            scopePollCounter = 0;
            scope = stateManager->get_raw_value (ParamIndex::TD_AMPLITUDE_SCOPE);
            amplitudeScope = scope;
            scopeChanged = std::abs (scope - amplitudeScopeValue) > 0.01f;
        }
        if (adaptiveZoomOn || scopeChanged)
        {
            const auto range = fixedRangeFor (scope);
            zoomMinDb = range.getStart();
            zoomMaxDb = range.getEnd();
            displayMinDb = range.getStart();
            displayMaxDb = range.getEnd();
            if (scopeChanged)
                amplitudeScopeValue = scope;
            adaptiveZoomOn = false;
            fullRedraw = true;
        }
    }

    const bool frameDue = newFrame.exchange (false) || fullRedraw.load();
    if (frameDue && ! hidden)
        renderEvent.signal();
}

void TransientVisualizer::computeAdaptiveRange()
{
    adaptiveRangeStep (zoomScratch);
}

void TransientVisualizer::adaptiveRangeStep (std::vector<float>& scratch)
{
    int n = 0;
    {
        const std::lock_guard<std::mutex> lock (historyMutex);
        n = levelCount;
        if (n == 0)
            return;
        scratch.resize ((size_t) n);
        const auto start = (levelWritePos - n + levelCapacity) % levelCapacity;
        for (int i = 0; i < n; ++i)
            scratch[(size_t) i] = levelHistory[(size_t) ((start + i) % levelCapacity)];
    }
    if (closing || exitRequested())
        return;

    const auto medianRank = (size_t) ((float) n * 0.5f);
    const auto highRank = juce::jmin ((size_t) n - 1, (size_t) ((float) n * 0.995f));
    std::nth_element (scratch.begin(), scratch.begin() + (std::ptrdiff_t) medianRank, scratch.end());
    const auto medianDb = scratch[medianRank];
    std::nth_element (scratch.begin(), scratch.begin() + (std::ptrdiff_t) highRank, scratch.end());
    const auto highDb = scratch[highRank];

    auto minDb = zoomMinDb.load();
    auto maxDb = zoomMaxDb.load();

    if (highDb < -60.0f)
    {
        minDb = 0.92f * minDb - 0.08f * 70.0f;
        maxDb = 0.92f * maxDb + 0.08f * 6.0f;
    }
    else
    {
        auto lo = juce::jlimit (-70.0f, 6.0f, medianDb - 0.5f);
        auto hi = juce::jlimit (-70.0f, 6.0f, highDb + 4.0f);
        if (hi - lo < 12.0f)
        {
            const auto middle = (lo + hi) / 2.0f;
            hi = juce::jmin (middle + 6.0f, 6.0f);
            lo = juce::jmax (-70.0f, middle - 6.0f);
        }

        if (minDb > -69.0f || maxDb < 5.0f)
        {
            const auto d = lo - minDb;
            if (std::abs (d) > 0.5f)
            {
                const auto w = d >= 0.0f ? 0.97f : 0.6f;
                minDb = (1.0f - w) * lo + w * minDb;
            }
            const auto e = hi - maxDb;
            if (std::abs (e) > 0.5f)
            {
                const auto w = e > 0.0f ? 0.6f : 0.97f;
                maxDb = (1.0f - w) * hi + w * maxDb;
            }
        }
        else
        {
            minDb = lo;
            maxDb = hi;
        }
    }

    zoomMinDb = minDb;
    zoomMaxDb = maxDb;
    displayMinDb = minDb;
    displayMaxDb = maxDb;
}

TransientVisualizer::HistoryCopy TransientVisualizer::copyHistory() const
{
    HistoryCopy copy;
    const std::lock_guard<std::mutex> lock (historyMutex);
    copy.samples = historySamples;
    copy.hard = historyHard;
    copy.soft = historySoft;
    copy.writePos = historyWritePos;
    copy.fill = historyFill;
    copy.size = historySize;
    copy.levelsOldestFirst.resize ((size_t) levelCount);
    const auto start = (levelWritePos - levelCount + levelCapacity) % levelCapacity;
    for (int i = 0; i < levelCount; ++i)
        copy.levelsOldestFirst[(size_t) i] = levelHistory[(size_t) ((start + i) % levelCapacity)];
    return copy;
}

// ---- rendering ------------------------------------------------------------------------------------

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

void TransientVisualizer::drawRing (juce::Graphics& g, const juce::Image& ring, int offset)
{
    if (offset == 0)
    {
        OpaqueImageBlit::drawAt (g, ring, 0, 0);
        return;
    }
    const auto w = ring.getWidth(), h = ring.getHeight();
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (0, 0, w - offset, h);
        OpaqueImageBlit::drawAt (g, ring, -offset, 0);
    }
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (w - offset, 0, offset, h);
    OpaqueImageBlit::drawAt (g, ring, w - offset, 0);
}

// ---- painting -------------------------------------------------------------------------------------

void TransientVisualizer::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto place = [] (juce::Component* child, juce::Rectangle<int> bounds)
    {
        if (child == nullptr)
            return;
        child->setBounds (bounds);
        child->toFront (false);
    };
    place (settingsButton.get(), { w - 24, h - 24, 24, 24 });
    place (scButton.get(), { w - 52, h - 24, 24, 24 });
    if (ampRangePopup != nullptr)
        ampRangePopup->toFront (false); // placed when it opens
    place (settingsPopup.get(), { w - 130, h - 115, 130, 89 });
    place (sidechainPopup.get(), { w - 208, h - 121, 180, 95 });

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
        displayImage = frontImage;
        displayOffset = 0;
    }
    pendingNewSamples = 0;
    resetScroll = true;
    newFrame = true;
    fullRedraw = true;
}

juce::Point<float> TransientVisualizer::thresholdLinePositions (bool clampedToRange) const
{
    const auto h = (float) getHeight();
    const auto lo = displayMinDb.load();
    const auto hi = displayMaxDb.load();
    if (clampedToRange)
        return { VisualizerRules::thresholdLineY (thresholdADb.load(), h, lo, hi),
                 VisualizerRules::thresholdLineY (thresholdBDb.load(), h, lo, hi) };
    // The hover test uses the parameters themselves, unclamped: a line parked off-screen shows no text.
    const auto a = stateManager != nullptr ? stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_A) : thresholdADb.load();
    const auto b = stateManager != nullptr ? stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_B) : thresholdBDb.load();
    return { std::floor (VisualizerRules::yForDb (a, h, lo, hi)) + 0.5f, std::floor (VisualizerRules::yForDb (b, h, lo, hi)) + 0.5f };
}

void TransientVisualizer::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    displayScale = s;

    {
        const std::lock_guard<std::mutex> lock (displayMutex);
        if (displayImage.isValid())
        {
            if (displayImage.getWidth() == juce::roundToInt ((float) w * s) && displayImage.getHeight() == juce::roundToInt ((float) h * s))
            {
                juce::Graphics::ScopedSaveState save (g);
                g.addTransform (juce::AffineTransform::scale (1.0f / s));
                drawRing (g, displayImage, displayOffset);
            }
            else if (displayOffset == 0)
            {
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                g.drawImage (displayImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
                g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
            }
            else
            {
                // A ring of another scale (the scale just changed): stretched the same way, in its
                // two pieces.
                juce::Graphics::ScopedSaveState save (g);
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                g.addTransform (juce::AffineTransform::scale ((float) w / (float) displayImage.getWidth(),
                                                              (float) h / (float) displayImage.getHeight()));
                drawRing (g, displayImage, displayOffset);
            }
        }
        else
        {
            g.fillAll (juce::Colour (VisualizerRules::backgroundArgb));
        }
    }

    const auto lines = thresholdLinePositions (true);
    g.setColour (juce::Colours::white);
    drawThresholdLine (g, lines.x, "1");
    drawThresholdLine (g, lines.y, "2");
    drawThresholdHandle (g, lines.x, juce::Colour (VisualizerRules::laneArgb[0]), 0);
    drawThresholdHandle (g, lines.y, juce::Colour (VisualizerRules::laneArgb[1]), 1);

    const auto lo = displayMinDb.load();
    const auto hi = displayMaxDb.load();
    const ScaleKey key { w, h, s, lo, hi, amplitudeScope.load(), scaleHover };
    if (! (key == scaleKey) && w > 0 && h > 0 && s > 0.0f)
    {
        scaleKey = key;
        rebuildScaleImage();
    }

    // The 0 dB line: 4-pixel dashes, 4-pixel gaps.
    const auto y0 = VisualizerRules::yForDb (0.0f, (float) h, lo, hi) - 0.5f;
    juce::RectangleList<float> dashes;
    for (int x = 0; x < w; x += 8)
        dashes.addWithoutMerging ({ (float) x, y0, (float) juce::jmin (4, w - x), 1.0f });
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 76));
    g.fillRectList (dashes);

    if (scaleImage.isValid())
    {
        juce::Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::scale (1.0f / s));
        g.reduceClipRegion (scaleImageContent);
        g.drawImageAt (scaleImage, 0, 0);
    }
}

void TransientVisualizer::drawThresholdLine (juce::Graphics& g, float y, const juce::String& label) const
{
    const auto w = (float) getWidth();
    g.fillRect (juce::Rectangle<float> (0.0f, y - 1.0f, w, 2.0f));
    g.setFont (juce::Font (11.0f).boldened());
    g.drawText (label, juce::Rectangle<int> ((int) (w - 18.0f), (int) (y - 15.0f), 14, 14), juce::Justification::centred, true);
}

void TransientVisualizer::drawThresholdHandle (juce::Graphics& g, float y, juce::Colour c, int which)
{
    const auto left = (float) getWidth() * 0.5f - 18.0f;
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    auto& shapes = handleShapes[which];
    if (shapes.y != y || shapes.width != (float) getWidth() || shapes.scale != scale)
    {
        // What fillRoundedRectangle, drawRoundedRectangle and drawLine would build on every paint.
        shapes.y = y;
        shapes.width = (float) getWidth();
        shapes.scale = scale;
        const juce::Rectangle<float> handle (left, y - 6.0f, 36.0f, 12.0f);
        shapes.body.clear();
        shapes.body.addRoundedRectangle (handle, 6.0f);
        shapes.outline.clear();
        juce::PathStrokeType (1.0f).createStrokedPath (shapes.outline, shapes.body, {}, scale);
        const float dys[] = { -4.0f, 0.0f, 4.0f };
        for (size_t i = 0; i < 3; ++i)
        {
            shapes.grips[i].clear();
            shapes.grips[i].addLineSegment ({ left + 14.0f, y + dys[i], left + 22.0f, y + dys[i] }, 1.0f);
        }
    }
    g.setGradientFill (juce::ColourGradient (lighterColour (c), left, y - 6.0f, scaledColour (c, 0.8333333f), left, y + 6.0f, false));
    g.fillPath (shapes.body);
    g.setColour (scaledColour (c, 0.7142857f));
    g.fillPath (shapes.outline);
    g.setColour (scaledColour (c, 0.6666667f).withAlpha ((juce::uint8) 153));
    for (const auto& grip : shapes.grips)
        g.fillPath (grip);
}

void TransientVisualizer::rebuildScaleImage()
{
    const auto w = scaleKey.width;
    const auto h = scaleKey.height;
    const auto s = scaleKey.scale;
    scaleImage = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) juce::jmin (w, 64) * s)),
                              juce::jmax (1, juce::roundToInt ((float) h * s)), true);
    juce::Graphics g (scaleImage);
    g.addTransform (juce::AffineTransform::scale (s));
    g.setFont (juce::Font (10.0f));

    const auto lineColour = juce::Colours::white.withAlpha (scaleKey.hover ? 0.7f : 0.4f);
    const auto textColour = juce::Colours::white.withAlpha (scaleKey.hover ? 0.9f : 0.6f);
    for (const auto tick : VisualizerRules::scaleTickValues (scaleKey.scope))
    {
        const auto y = VisualizerRules::yForDb (tick, (float) h, scaleKey.bottomDb, scaleKey.topDb);
        if (y < 12.0f || y > (float) h - 12.0f)
            continue;
        g.setColour (lineColour);
        g.drawLine (0.0f, y, 6.0f, y, 1.0f);
        g.setColour (textColour);
        g.drawText (VisualizerRules::scaleTickLabel (tick), juce::Rectangle<int> (8, (int) (y - 6.0f), 45, 12),
                    juce::Justification::centredLeft, true);
    }

    scaleImageContent.clear();
    const juce::Image::BitmapData pixels (scaleImage, juce::Image::BitmapData::readOnly);
    for (int row = 0; row < scaleImage.getHeight(); ++row)
        for (int x = 0; x < scaleImage.getWidth(); ++x)
            if (pixels.getPixelColour (x, row).getAlpha() != 0)
            {
                scaleImageContent.add ({ 0, row, scaleImage.getWidth(), 1 });
                break;
            }
}

void TransientVisualizer::repaintThresholdAreas()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto lo = displayMinDb.load();
    const auto hi = displayMaxDb.load();
    for (const auto t : { thresholdADb.load(), thresholdBDb.load() })
    {
        const auto y = juce::roundToInt (VisualizerRules::yForDb (t, (float) h, lo, hi));
        repaint (0, juce::jlimit (0, h, y - 1), w, 3);
    }
}

// ---- children and pop-ups -------------------------------------------------------------------------

void TransientVisualizer::createChildren()
{
    settingsButton = std::make_unique<SettingsButton>();
    settingsButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    settingsButton->onClick = [this]
    {
        if (settingsPopup != nullptr)
            togglePopup (*settingsPopup, onSettingsPopupOpened);
    };
    addChildComponent (*settingsButton);
    settingsButton->setVisible (true);

    settingsPopup = std::make_unique<VisualizerSettingsPopup> (stateManager);
    settingsPopup->onClose = [this] { settingsPopup->setVisible (false); };
    addChildComponent (*settingsPopup);

    scButton = std::make_unique<SCButton> (stateManager, processor);
    scButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    scButton->onClick = [this]
    {
        if (sidechainPopup != nullptr)
            togglePopup (*sidechainPopup, onSidechainPopupOpened);
    };
    addChildComponent (*scButton);
    scButton->setVisible (true);

    sidechainPopup = std::make_unique<SidechainSettingsPopup> (stateManager, processor);
    sidechainPopup->onClose = [this] { sidechainPopup->setVisible (false); };
    addChildComponent (*sidechainPopup);

    ampRangePopup = std::make_unique<AmpRangePopup> (stateManager);
    ampRangePopup->onClose = [this] { ampRangePopup->setVisible (false); };
    addChildComponent (*ampRangePopup);
}

void TransientVisualizer::togglePopup (juce::Component& popup, const std::function<void()>& onOpened)
{
    if (! popup.isVisible())
    {
        for (juce::Component* other : { (juce::Component*) settingsPopup.get(), (juce::Component*) sidechainPopup.get(),
                                        (juce::Component*) ampRangePopup.get() })
            if (other != nullptr && other != &popup)
                other->setVisible (false);
    }
    popup.setVisible (! popup.isVisible());
    popup.toFront (false);
    if (popup.isVisible() && onOpened)
        onOpened();
}

void TransientVisualizer::hideSettingsPopup()
{
    if (settingsPopup != nullptr)
        settingsPopup->setVisible (false);
}

void TransientVisualizer::hideSidechainPopup()
{
    if (sidechainPopup != nullptr)
        sidechainPopup->setVisible (false);
}

void TransientVisualizer::hideAmpRangePopup()
{
    if (ampRangePopup != nullptr)
        ampRangePopup->setVisible (false);
}

void TransientVisualizer::hidePopups()
{
    hideSettingsPopup();
    hideSidechainPopup();
    hideAmpRangePopup();
}

// ---- mouse ----------------------------------------------------------------------------------------

void TransientVisualizer::mouseMove (const juce::MouseEvent& e)
{
    const auto h = getHeight();
    const auto pos = e.getPosition();
    const bool inStrip = pos.x >= 0 && pos.x <= VisualizerRules::scaleStripWidth - 1 && pos.y >= 0 && pos.y < h;
    if (inStrip != scaleHover)
    {
        scaleHover = inStrip;
        repaint (0, 0, VisualizerRules::scaleStripWidth, h);
    }

    if (inStrip)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        ParameterBinding::showTooltip (*this, "Click to change amplitude range", pos, ParameterBinding::descriptionDelayMs);
        return;
    }

    const auto lines = thresholdLinePositions (false);
    const auto target = VisualizerRules::pickThreshold (e.position.y, lines.x, lines.y);
    if (target == VisualizerRules::ThresholdTarget::none)
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        ParameterBinding::hideTooltip (*this);
        return;
    }
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    const bool one = target == VisualizerRules::ThresholdTarget::one;
    const auto value = stateManager != nullptr ? stateManager->get_raw_value (one ? ParamIndex::TD_THRESHOLD_A : ParamIndex::TD_THRESHOLD_B)
                                               : (one ? thresholdADb.load() : thresholdBDb.load());
    ParameterBinding::showTooltip (*this, juce::String (one ? "Threshold 1: " : "Threshold 2: ") + juce::String (value, 1) + " dB", pos,
                                   ParameterBinding::descriptionDelayMs);
}

void TransientVisualizer::mouseExit (const juce::MouseEvent&)
{
    if (scaleHover)
    {
        scaleHover = false;
        repaint (0, 0, VisualizerRules::scaleStripWidth, getHeight());
    }
    setMouseCursor (juce::MouseCursor::NormalCursor);
    ParameterBinding::hideTooltip (*this);
}

void TransientVisualizer::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    const auto w = getWidth();
    const auto h = getHeight();
    const bool inStrip = pos.x >= 0 && pos.x < VisualizerRules::scaleStripWidth && pos.y >= 0 && pos.y < h;

    bool anyHidden = false, ampHidden = false;
    for (juce::Component* popup : { (juce::Component*) ampRangePopup.get(), (juce::Component*) settingsPopup.get(),
                                    (juce::Component*) sidechainPopup.get() })
    {
        if (popup == nullptr || ! popup->isVisible())
            continue;
        if (popup->getBounds().contains (pos))
            return;
        popup->setVisible (false);
        anyHidden = true;
        ampHidden = ampHidden || popup == ampRangePopup.get();
    }
    if (anyHidden && ! inStrip)
        return; // the press only closed a pop-up
    if (ampHidden && inStrip)
        return; // a second press on the strip closes the amplitude pop-up

    if (inStrip)
    {
        if (ampRangePopup != nullptr)
        {
            ampRangePopup->setBounds (VisualizerRules::ampRangePopupBounds (pos.x, pos.y, w, h));
            togglePopup (*ampRangePopup, onAmpRangePopupOpened);
        }
        return;
    }

    const auto lines = thresholdLinePositions (true);
    const auto target = VisualizerRules::pickThreshold (e.position.y, lines.x, lines.y);
    if (target == VisualizerRules::ThresholdTarget::none)
        return;

    dragging = true;
    draggingB = target == VisualizerRules::ThresholdTarget::two;
    if (stateManager != nullptr)
        stateManager->begin_parameter_gesture (draggingB ? ParamIndex::TD_THRESHOLD_B : ParamIndex::TD_THRESHOLD_A);
    lastDragY = e.position.y;
    ParameterBinding::hideTooltip (*this);
    if (onThresholdGrabbed)
        onThresholdGrabbed (! draggingB);
    mouseDrag (e);
}

void TransientVisualizer::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || stateManager == nullptr)
        return;

    const auto h = (float) getHeight();
    const auto yc = juce::jlimit (0.0f, h, e.position.y);
    lastDragY = yc;
    const auto v = VisualizerRules::dragValue (yc, h, displayMinDb.load(), displayMaxDb.load());
    if (draggingB)
    {
        const auto a = ParameterBinding::getNormalisedValue (*stateManager, ParamIndex::TD_THRESHOLD_A);
        stateManager->set_parameter_normalised (ParamIndex::TD_THRESHOLD_B,
                                                VisualizerRules::coupledThresholdValue (VisualizerRules::ThresholdTarget::two, v, a));
        thresholdBDb = stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_B);
    }
    else
    {
        const auto b = ParameterBinding::getNormalisedValue (*stateManager, ParamIndex::TD_THRESHOLD_B);
        stateManager->set_parameter_normalised (ParamIndex::TD_THRESHOLD_A,
                                                VisualizerRules::coupledThresholdValue (VisualizerRules::ThresholdTarget::one, v, b));
        thresholdADb = stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_A);
    }
    repaintThresholdAreas();
}

void TransientVisualizer::mouseUp (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    if (stateManager != nullptr)
        stateManager->end_parameter_gesture (draggingB ? ParamIndex::TD_THRESHOLD_B : ParamIndex::TD_THRESHOLD_A);
    dragging = draggingB = false;
    mouseMove (e);
}
