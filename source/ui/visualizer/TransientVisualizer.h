#pragma once

#include "state/StateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PluginProcessor;

// The transient display: the last three seconds of the processed signal with its transient marks
// and the two detection thresholds. This class holds the display's own history, drains the
// processor's feed into it once per display frame and keeps the displayed decibel range (fixed
// amplitude scale or adaptive zoom). Until the off-thread renderer exists, paint() draws the
// history plainly.
//
// Message thread, except computeAdaptiveRange (any one thread at a time; see there).
class TransientVisualizer : public juce::SettableTooltipClient,
                            public juce::Component,
                            private juce::Timer,
                            private juce::AsyncUpdater
{
public:
    static constexpr double historySeconds = 3.0;
    static constexpr int maxSamplesPerPull = 2048;
    static constexpr int levelDecimationSamples = 64;
    static constexpr float silentLevelDb = -70.0f;
    static constexpr float amplitudeScalesDb[6] = { 6.0f, 12.0f, 18.0f, 32.0f, 48.0f, 64.0f };

    TransientVisualizer (StateManager* stateManager, PluginProcessor* processor);
    ~TransientVisualizer() override;

    // One display frame: thresholds followed, feed drained, range updated, render woken.
    void update();
    // One adaptive-zoom step over the recent levels.
    void computeAdaptiveRange();
    // Editor destruction: makes every entry point inert and stops the frame sources.
    void stopRendering();

    // History sizes for a sample rate (rate 0 or below: the minimums).
    static int historySizeFor (double sampleRateHz) noexcept;
    static int levelCapacityFor (double sampleRateHz) noexcept;
    // The fixed range of an amplitude-scope choice value: {min dB, max dB}.
    static juce::Range<float> fixedRangeFor (float amplitudeScopeValue) noexcept;

    // Callbacks the editor installs (threshold grabs and pop-ups arrive with the interaction code).
    std::function<void (bool thresholdOneGrabbed)> onThresholdGrabbed;
    std::function<void()> onSettingsPopupOpened, onSidechainPopupOpened, onAmpRangePopupOpened;
    // Pop-ups of the display; none exists yet, so hiding is a no-op.
    void hideSettingsPopup() {}
    void hideSidechainPopup() {}
    void hideAmpRangePopup() {}

    void paint (juce::Graphics&) override;

    // ---- read access for tests and the painter -------------------------------------------------
    struct HistoryCopy
    {
        std::vector<float> samples;
        std::vector<std::uint8_t> hard, soft;
        int writePos = 0, fill = 0, size = 0;
        std::vector<float> levelsOldestFirst;
    };
    HistoryCopy copyHistory() const;
    float getThresholdADb() const noexcept { return thresholdADb.load(); }
    float getThresholdBDb() const noexcept { return thresholdBDb.load(); }
    juce::Range<float> getDisplayRangeDb() const noexcept { return { displayMinDb.load(), displayMaxDb.load() }; }
    bool isFullRedrawPending() const noexcept { return fullRedraw.load(); }
    bool isZoomDue() const noexcept { return zoomDue.load(); }
    int getPendingNewSamples() const noexcept { return pendingNewSamples.load(); }
    // Test hook: the zoom range before a computeAdaptiveRange step.
    void setZoomRangeForTesting (float minDb, float maxDb) { zoomMinDb = minDb; zoomMaxDb = maxDb; }

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void pullFeed();
    void appendLevel (float sample);
    bool processorGone() const;

    StateManager* stateManager = nullptr;
    PluginProcessor* processor = nullptr;

    std::vector<float> historySamples;
    std::vector<std::uint8_t> historyHard, historySoft;
    int historySize = 4096;
    int historyWritePos = 0, historyFill = 0;

    std::vector<float> levelHistory;
    int levelCapacity = 1024;
    int levelWritePos = 0, levelCount = 0, levelDecimation = 0;

    std::atomic<float> thresholdADb { -20.0f }, thresholdBDb { -40.0f };
    std::atomic<float> displayMinDb { -70.0f }, displayMaxDb { 6.0f };
    std::atomic<float> zoomMinDb { -70.0f }, zoomMaxDb { 6.0f };
    bool adaptiveZoomOn = false;
    float amplitudeScopeValue = 0.0f;
    std::atomic<float> amplitudeScope { 0.0f };
    int zoomFrameCounter = 0, scopePollCounter = 0;

    std::atomic<bool> newFrame { false }, fullRedraw { false }, resetScroll { false }, zoomDue { false };
    std::atomic<int> pendingNewSamples { 0 };
    juce::WaitableEvent renderEvent;
    mutable std::mutex historyMutex;
    bool closing = false;
    double lastVBlankMs = 0.0;

    std::vector<float> feedSamples;
    std::vector<bool> feedHard, feedSoft;
    std::vector<float> zoomScratch;

    std::unique_ptr<juce::VBlankAttachment> vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransientVisualizer)
};
