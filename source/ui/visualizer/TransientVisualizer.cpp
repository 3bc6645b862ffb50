#include "TransientVisualizer.h"

#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour laneOneColour (0xff66ff44);
const juce::Colour laneTwoColour (0xff2d8a4e);
const juce::Colour laneThreeColour (0xffd8d8d8);

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

int TransientVisualizer::historySizeFor (double sampleRateHz) noexcept
{
    return sampleRateHz > 0.0 ? juce::jmax (4096, (int) (sampleRateHz * historySeconds)) : 4096;
}

int TransientVisualizer::levelCapacityFor (double sampleRateHz) noexcept
{
    return sampleRateHz > 0.0 ? juce::jmax (1024, (int) (sampleRateHz * 0.125)) : 1024;
}

juce::Range<float> TransientVisualizer::fixedRangeFor (float amplitudeScopeRaw) noexcept
{
    const auto index = juce::jlimit (0, 5, (int) (amplitudeScopeRaw + 0.5f));
    const auto scaleDb = amplitudeScalesDb[index];
    return { -1.09375f * scaleDb, 0.09375f * scaleDb };
}

TransientVisualizer::TransientVisualizer (StateManager* state, PluginProcessor* owner)
    : stateManager (state), processor (owner)
{
    setOpaque (true);

    const auto sampleRateHz = processor != nullptr ? processor->getSampleRate() : 0.0;
    historySize = historySizeFor (sampleRateHz);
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

    levelCapacity = levelCapacityFor (sampleRateHz);
    levelHistory.assign ((size_t) levelCapacity, silentLevelDb);
    levelWritePos = levelCount = levelDecimation = 0;
    for (int i = 0; i < seeded; ++i)
        appendLevel (historySamples[(size_t) i]);
    if (seeded > 0)
        fullRedraw = true;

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

    vblank = std::make_unique<juce::VBlankAttachment> (this, [this]
                                                       {
                                                           lastVBlankMs = nowMs();
                                                           update();
                                                       });
    startTimer (16);
}

TransientVisualizer::~TransientVisualizer()
{
    stopRendering();
}

void TransientVisualizer::stopRendering()
{
    closing = true;
    cancelPendingUpdate();
    vblank.reset();
    stopTimer();
    renderEvent.signal();
}

bool TransientVisualizer::processorGone() const
{
    return processor == nullptr || processor->isBeingDestroyed.load();
}

void TransientVisualizer::timerCallback()
{
    // Display refresh callbacks drive the frames; the timer stands in while they are missing.
    if (nowMs() - lastVBlankMs >= 100.0)
        update();
}

void TransientVisualizer::handleAsyncUpdate()
{
    if (! closing)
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

    const auto sampleRateHz = processor->getSampleRate();
    const auto targetHistorySize = historySizeFor (sampleRateHz);
    const auto targetLevelCapacity = levelCapacityFor (sampleRateHz);

    processor->visualizerFeed.pop (feedSamples, feedHard, feedSoft);
    if (feedSamples.empty())
    {
        newFrame = true;
        return;
    }

    const auto count = (int) juce::jmin ((size_t) maxSamplesPerPull, feedSoft.size(), feedHard.size(), feedSamples.size());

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
        pendingNewSamples.fetch_add (count);
    }
    newFrame = true;
}

void TransientVisualizer::update()
{
    if (closing || processorGone() || stateManager == nullptr)
        return;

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
    if (thresholdMoved)
        repaint();

    pullFeed();

    if (stateManager->get_raw_value (ParamIndex::TD_ADAPTIVE_ZOOM) > 0.5f)
    {
        if (++zoomFrameCounter >= 4)
        {
            zoomFrameCounter = 0;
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

    if (newFrame.exchange (false) || fullRedraw.load())
    {
        renderEvent.signal();
        // The off-thread renderer will take these steps over; until then the frame is drawn here.
        if (zoomDue.exchange (false))
            computeAdaptiveRange();
        fullRedraw = false;
        pendingNewSamples = 0;
        triggerAsyncUpdate();
    }
}

void TransientVisualizer::computeAdaptiveRange()
{
    int n = 0;
    {
        const std::lock_guard<std::mutex> lock (historyMutex);
        n = levelCount;
        if (n == 0)
            return;
        zoomScratch.resize ((size_t) n);
        const auto start = (levelWritePos - n + levelCapacity) % levelCapacity;
        for (int i = 0; i < n; ++i)
            zoomScratch[(size_t) i] = levelHistory[(size_t) ((start + i) % levelCapacity)];
    }
    if (closing)
        return;

    const auto medianRank = (size_t) ((float) n * 0.5f);
    const auto highRank = (size_t) ((float) n * 0.995f);
    std::nth_element (zoomScratch.begin(), zoomScratch.begin() + (std::ptrdiff_t) medianRank, zoomScratch.end());
    const auto medianDb = zoomScratch[medianRank];
    std::nth_element (zoomScratch.begin(), zoomScratch.begin() + (std::ptrdiff_t) highRank, zoomScratch.end());
    const auto highDb = zoomScratch[highRank];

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

void TransientVisualizer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0d0f12));

    const auto width = getWidth();
    const auto height = getHeight();
    if (width <= 0 || height <= 0)
        return;

    const auto minDb = displayMinDb.load();
    const auto maxDb = displayMaxDb.load();
    const auto spanDb = juce::jmax (0.001f, maxDb - minDb);
    const auto yForDb = [&] (float db) { return (float) height * (maxDb - db) / spanDb; };

    // One column per pixel, newest at the right edge: peak level and the strongest mark in it.
    struct Column
    {
        float peak = 0.0f;
        std::uint8_t mark = 0; // 2 hard, 1 soft, 0 none
    };
    std::vector<Column> columns ((size_t) width);
    {
        const std::lock_guard<std::mutex> lock (historyMutex);
        const auto size = historySize;
        for (int x = 0; x < width; ++x)
        {
            const auto first = (int) ((juce::int64) x * size / width);
            const auto last = juce::jmax (first + 1, (int) ((juce::int64) (x + 1) * size / width));
            auto& column = columns[(size_t) x];
            for (int i = first; i < last && i < size; ++i)
            {
                const auto slot = (size_t) ((historyWritePos + i) % size);
                column.peak = juce::jmax (column.peak, std::abs (historySamples[slot]));
                if (historyHard[slot] != 0)
                    column.mark = 2;
                else if (historySoft[slot] != 0 && column.mark == 0)
                    column.mark = 1;
            }
        }
    }

    for (int x = 0; x < width; ++x)
    {
        const auto& column = columns[(size_t) x];
        if (column.peak <= 0.0f)
            continue;
        const auto db = 20.0f * std::log10 (juce::jmax (column.peak, 0.00001f));
        const auto top = juce::jlimit (0.0f, (float) height, yForDb (db));
        g.setColour (column.mark == 2 ? laneOneColour : (column.mark == 1 ? laneTwoColour : laneThreeColour.withAlpha (0.55f)));
        g.drawVerticalLine (x, top, (float) height);
    }

    const auto drawThreshold = [&] (float db, juce::Colour colour)
    {
        const auto y = yForDb (db);
        if (y < 0.0f || y > (float) height)
            return;
        g.setColour (colour);
        g.drawLine (0.0f, y, (float) width, y, 1.5f);
    };
    drawThreshold (thresholdADb.load(), laneOneColour);
    drawThreshold (thresholdBDb.load(), laneTwoColour);
}
