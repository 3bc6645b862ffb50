// The transient display's data side and its life: construction (the history seeded from the
// processor's recent past), the display frame on the message thread (feed intake, thresholds, the
// fixed or adaptive range followed, the render thread woken), hiding and showing, and the stop
// sequence. The header lists the other parts.

#include "TransientVisualizer.h"

#include "DetectionFitButton.h"
#include "SidechainPopup.h"
#include "VisualizerPopups.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"

#include <cmath>

// The floor of 4096 also serves a rate that is not known yet, so the ring never has size zero and
// the modulo steps on it stay valid.
int TransientVisualizer::historySizeFor (double rateHz) noexcept
{
    return rateHz > 0.0 ? juce::jmax (4096, (int) (rateHz * historySeconds)) : 4096;
}

// Counts level entries, not samples: 48000 Hz gives 6000 and 44100 Hz gives 5512 after truncation.
// One entry stands for levelDecimationSamples samples, so the span is that many times an eighth of
// a second.
int TransientVisualizer::levelCapacityFor (double rateHz) noexcept
{
    return rateHz > 0.0 ? juce::jmax (1024, (int) (rateHz * 0.125)) : 1024;
}

// Fills the histories and the range without taking historyMutex, which holds only because the
// render thread and the frame tick are started after them.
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

    // The shortest of the three arrays sets the limit, so one index is valid in all of them.
    const auto seedCapacity = (int) juce::jmin (seedSamples.size(), seedHard.size(), seedSoft.size());
    int seeded = 0;
    if (seedFill >= 1 && seedCapacity >= 1)
    {
        seeded = juce::jmin (historySize, seedFill, seedCapacity);
        // Finds the oldest sample to take, so the copy runs oldest first. With capacity 10, write
        // position 3 and 5 samples to seed, start is 8 and the slots read are 8, 9, 0, 1, 2.
        const auto start = ((seedCapacity - seeded + seedWritePos) % seedCapacity + seedCapacity) % seedCapacity;
        for (int i = 0; i < seeded; ++i)
        {
            const auto source = (size_t) ((start + i) % seedCapacity);
            historySamples[(size_t) i] = seedSamples[source];
            historyHard[(size_t) i] = seedHard[source];
            historySoft[(size_t) i] = seedSoft[source];
        }
        // A completely filled ring wraps to 0, where the oldest sample lies and the next one will
        // be written.
        historyWritePos = seeded % historySize;
        historyFill = seeded;
    }

    levelCapacity = levelCapacityFor (rateHz);
    levelHistory.assign ((size_t) levelCapacity, silentLevelDb);
    levelWritePos = levelCount = levelDecimation = 0;
    // Levels are derived by the same routine as live samples, so the decimation count carries on
    // smoothly into the first pull.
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
    // The render thread and the polls must be stopped before the children and images below are
    // released.
    stopRendering();

    fitButton.reset();
    sidechainPopup.reset();
    scButton.reset();
    scaleImage = {};
    ampRangePopup.reset();
    settingsPopup.reset();
    settingsButton.reset();
}

// Can be called more than once, and while children or the tick do not exist yet. closing is set
// first so that update, pullFeed and setViewable return early from then on.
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
        // The exit request comes before the event, so a thread woken from its wait already finds
        // the request set.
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
    // The two flags have opposite senses, so differing values mean nothing changes: viewable true
    // with hidden false is already the wanted state.
    if (closing || viewable != hidden)
        return;
    hidden = ! viewable;
    if (hidden)
    {
        // Drops a picture finished before hiding, so it is not presented as new later.
        frameReady = false;
        return;
    }
    // Back in view: the whole picture from the current history at once, as after a resize.
    shown.valid = false;
    // The full redraw takes in these samples already; scrolling by them as well would count them
    // twice.
    pendingNewSamples = 0;
    resetScroll = true;
    newFrame = true;
    fullRedraw = true;
    renderEvent.signal();
    repaint();
}

void TransientVisualizer::appendLevel (float sample)
{
    // Keeps one sample out of every levelDecimationSamples, not a peak or mean over them.
    if (++levelDecimation < levelDecimationSamples)
        return;
    levelDecimation = 0;
    // The floor avoids the logarithm of zero and limits silence to -100 dB; a sample of 0.5 gives
    // about -6 dB.
    levelHistory[(size_t) levelWritePos] = 20.0f * std::log10 (juce::jmax (std::abs (sample), 0.00001f));
    levelWritePos = (levelWritePos + 1) % levelCapacity;
    levelCount = juce::jmin (levelCount + 1, levelCapacity);
}

void TransientVisualizer::pullFeed()
{
    if (closing || processorGone())
        return;

    // The rate is read on every pull, so the rings follow a change made by the host.
    const auto rateHz = processor->getSampleRate();
    sampleRateHz = rateHz;
    const auto targetHistorySize = historySizeFor (rateHz);
    const auto targetLevelCapacity = levelCapacityFor (rateHz);

    processor->visualizerFeed.pop (feedSamples, feedHard, feedSoft);
    // Without samples a frame is still requested, and any change of ring size waits until samples
    // arrive.
    if (feedSamples.empty())
    {
        newFrame = true;
        return;
    }

    // Every sample the feed delivered is kept (the feed itself bounds one pull to its capacity), so
    // high sample rates and a stalled message thread lose nothing of the picture.
    const auto count = (int) juce::jmin (feedSoft.size(), feedHard.size(), feedSamples.size());

    {
        // The lock covers resizing and appending together, so copyHistory cannot see positions
        // that disagree with the contents.
        const std::lock_guard<std::mutex> lock (historyMutex);
        if (targetHistorySize != historySize)
        {
            historySize = targetHistorySize;
            historySamples.resize ((size_t) historySize, 0.0f);
            historyHard.resize ((size_t) historySize, 0);
            historySoft.resize ((size_t) historySize, 0);
            // Positions were taken modulo the old size, so the order of the old contents is lost.
            // A fill of 0 marks them as not valid, although resize leaves them in memory.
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

    // The exchange runs before the hidden test, so a frame that becomes ready while hidden is used
    // up and not shown.
    if (frameReady.exchange (false) && ! hidden)
    {
        EditorActivity::add (processor->editorActivity.repaintRequests);
        ShownPicture now;
        {
            const std::lock_guard<std::mutex> lock (displayMutex);
            // Image, offset, generation and scroll are taken under one lock so that they belong to
            // the same frame.
            now = { displayImage, displayOffset, displayGeneration, displayScrolled, true };
        }
        // If the scroll succeeds, the new picture becomes the shown one here; otherwise shown is
        // left alone and a whole repaint is requested.
        pinned = scrollOnScreen (now);
        if (pinned)
            shown = std::move (now);
        else
        {
            wholePaintRequested = true;
            repaint();
        }
    }

    const auto thresholdA = stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_A);
    const auto thresholdB = stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_B);
    bool thresholdMoved = false;
    // Compared with the last accepted threshold, so small steps add up until they pass 0.1 dB. The
    // value is stored even while hidden; only the repaint is skipped.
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

    // Runs while hidden too, which keeps the history current for the redraw on showing.
    pullFeed();

    if (stateManager->get_raw_value (ParamIndex::TD_ADAPTIVE_ZOOM) > 0.5f)
    {
        // The adaptive range takes a step on every fourth frame only.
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
        // The scope is read on every fifteenth frame. In between, scope equals the stored value,
        // so scopeChanged stays false.
        if (++scopePollCounter >= 15)
        {
            scopePollCounter = 0;
            scope = stateManager->get_raw_value (ParamIndex::TD_AMPLITUDE_SCOPE);
            amplitudeScope = scope;
            scopeChanged = std::abs (scope - amplitudeScopeValue) > 0.01f;
        }
        // Leaving adaptive mode applies the fixed range at once, from the last known scope if this
        // frame did not poll; a newer scope follows at the next poll.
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

    // newFrame is consumed here, while fullRedraw is only read and so keeps asking for a frame
    // until it is cleared elsewhere.
    const bool frameDue = newFrame.exchange (false) || fullRedraw.load();
    if (frameDue && ! hidden)
        renderEvent.signal();
}

// Copies everything under one lock, so the caller can work on it without holding up pullFeed. The
// sample ring stays in ring order and needs writePos and fill to be read; the levels are unrolled.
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
    // Adding the capacity keeps the value from going negative: with capacity 1024, write position
    // 2 and 5 levels, start is 1021 and the slots are 1021, 1022, 1023, 0, 1.
    const auto start = (levelWritePos - levelCount + levelCapacity) % levelCapacity;
    for (int i = 0; i < levelCount; ++i)
        copy.levelsOldestFirst[(size_t) i] = levelHistory[(size_t) ((start + i) % levelCapacity)];
    return copy;
}

void TransientVisualizer::resized()
{
    placeChildren();
    resizePictures();
}
