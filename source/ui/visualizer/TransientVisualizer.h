#pragma once

#include "state/StateManager.h"
#include "VisualizerRules.h"
#include "ui/FrameTick.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PluginProcessor;
class SettingsButton;
class VisualizerSettingsPopup;
class SCButton;
class SidechainSettingsPopup;
class AmpRangePopup;
class DetectionFitButton;

// The transient display: the last three seconds of the processed signal as right-to-left scrolling
// dot columns coloured by transient class, with the two detection thresholds over it.
//
// Three sides:
// - data (message thread): once per display frame the processor's feed is drained into the
//   display's own history, the thresholds and the decibel range (fixed scale or adaptive zoom)
//   are followed, and the render thread is woken;
// - rendering ("VizRender" thread): a snapshot of the history, the new columns drawn into software
//   back images that scroll by whole bars, the finished frame handed to paint();
// - painting and the mouse (message thread): the frame blitted, threshold lines, handles and the
//   scale strip drawn, thresholds dragged, the three pop-ups opened and closed.
//
// The sources follow these parts: TransientVisualizer.cpp (data side, life and stop),
// TransientVisualizerRendering.cpp, TransientVisualizerPainting.cpp, TransientVisualizerThresholds.cpp
// (handles and their drag), TransientVisualizerPopups.cpp (corner buttons and pop-ups) and
// TransientVisualizerRange.cpp (fixed ranges and the adaptive zoom).
//
// Locks: imageMutex before displayMutex; historyMutex is never held together with either.
class TransientVisualizer : public juce::SettableTooltipClient,
                            public juce::Component
{
public:
    static constexpr double historySeconds = 3.0;
    static constexpr int levelDecimationSamples = 64;
    static constexpr float silentLevelDb = -70.0f;
    static constexpr float amplitudeScalesDb[6] = { 6.0f, 12.0f, 18.0f, 32.0f, 48.0f, 64.0f };
    static constexpr int idlePassesPerFullRedraw = 120;
    static constexpr int stopTimeoutMs = 500;

    // thread: the render thread runs (the editor). manual: no thread; a test runs each pass itself
    // through renderPass() on its own thread.
    enum class RenderMode
    {
        thread,
        manual
    };

    TransientVisualizer (StateManager* stateManager, PluginProcessor* processor, RenderMode mode = RenderMode::thread);
    ~TransientVisualizer() override;

    // Message thread. One display frame: the frame the render thread published since the last one
    // repainted (it is drawn in this same display refresh), thresholds followed, feed drained,
    // range updated, render woken.
    void update();
    // Render thread (or a test in manual mode). One adaptive-zoom step over the recent levels.
    void computeAdaptiveRange();
    // Message thread. While not viewable the render thread is not woken and nothing is repainted;
    // the frames still drain the feed into the history and follow the thresholds, the scale and the
    // zoom, so the picture drawn when it becomes viewable again is the current one.
    void setViewable (bool viewable);
    bool isViewable() const noexcept { return ! hidden; }
    // Message thread. Editor destruction: makes every entry point inert, stops the frame sources,
    // the sidechain controls' polling and the render thread.
    void stopRendering();

    // History sizes for a sample rate (rate 0 or below: the minimums).
    static int historySizeFor (double sampleRateHz) noexcept;
    static int levelCapacityFor (double sampleRateHz) noexcept;
    // The fixed range of an amplitude-scope choice value: {min dB, max dB}.
    static juce::Range<float> fixedRangeFor (float amplitudeScopeValue) noexcept;

    // ---- rendering (render thread) --------------------------------------------------------------
    // The history oldest first with the geometry of one pass.
    // complete: the whole history; otherwise only the newest samples that the new columns show.
    struct RenderSnapshot
    {
        std::vector<float> samples;
        std::vector<std::uint8_t> hard, soft;
        int samplesPerPixel = 1, newColumns = 0, height = 0, width = 0;
        bool complete = false;
    };
    RenderSnapshot& takeRenderSnapshot();
    // Draws the bars covering x = startX .. startX + count (3-pixel bars, newest at the right edge).
    void drawColumns (juce::Graphics& g, const RenderSnapshot& snapshot, int startX, int count);
    // One pass of the render loop; returns whether a frame was published.
    bool renderPass();
    // The whole number k when a scaled picture of scaledWidth x scaledHeight is exactly k times
    // width x height (k >= 2), copied square by square; otherwise 0, and the picture is stretched.
    static int wholeScaleOf (int width, int height, int scaledWidth, int scaledHeight) noexcept;

    // ---- painting and interaction (message thread) ---------------------------------------------
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Hides the settings, sidechain and amplitude pop-ups, in that order.
    void hidePopups();
    void hideSettingsPopup();
    void hideSidechainPopup();
    void hideAmpRangePopup();
    // Repaints thin strips along both threshold lines.
    void repaintThresholdAreas();

    // Callbacks the editor installs; each is called only when set.
    std::function<void (bool thresholdOneGrabbed)> onThresholdGrabbed;
    std::function<void()> onSettingsPopupOpened, onSidechainPopupOpened, onAmpRangePopupOpened;

    // ---- read access for tests ----------------------------------------------------------------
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
    float getDisplayScale() const noexcept { return displayScale.load(); }
    // New columns the last snapshot asked for.
    int snapshotColumnsForTesting() const noexcept { return lastNewColumns.load(); }
    // Frames the render side has handed to paint() so far.
    int getPublishedFrameCount() const noexcept { return publishedFrames.load(); }
    // Frames whose scroll the window server made by moving the shown pixels (message thread).
    int getWindowScrollCount() const noexcept { return windowScrolls; }
    juce::Image getDisplayImage() const;
    bool isRenderThreadRunning() const { return renderThread.isThreadRunning(); }
    bool isDragging() const noexcept { return dragging; }
    SettingsButton* getSettingsButton() const noexcept { return settingsButton.get(); }
    VisualizerSettingsPopup* getSettingsPopup() const noexcept { return settingsPopup.get(); }
    SCButton* getSCButton() const noexcept { return scButton.get(); }
    SidechainSettingsPopup* getSidechainPopup() const noexcept { return sidechainPopup.get(); }
    AmpRangePopup* getAmpRangePopup() const noexcept { return ampRangePopup.get(); }
    DetectionFitButton* getFitButton() const noexcept { return fitButton.get(); }
    // Test hooks: the zoom range before a computeAdaptiveRange step; the display scale paint stores.
    void setZoomRangeForTesting (float minDb, float maxDb) { zoomMinDb = minDb; zoomMaxDb = maxDb; }
    void setDisplayScaleForTesting (float scale) { displayScale = scale; }
    // Render thread: runs after a new scaled picture is drawn into the back image and before it is
    // handed to paint() (tests hold the render thread there to paint meanwhile).
    std::function<void()> whileBackPictureDrawnForTesting;

private:
    class RenderThread : public juce::Thread
    {
    public:
        explicit RenderThread (TransientVisualizer& owner) : juce::Thread ("VizRender"), visualizer (owner) {}
        void run() override;

    private:
        TransientVisualizer& visualizer;
    };

    void pullFeed();
    void appendLevel (float sample);
    void adaptiveRangeStep (std::vector<float>& scratch);
    bool processorGone() const;
    bool exitRequested() const { return renderThread.threadShouldExit(); }
    // imageMutex held. scrolledColumns: how far the new front moved against the last published
    // one (0: redrawn whole), so only the new columns of the scaled ring need writing.
    void publishFront (int scrolledColumns);

    // imageMutex held. The n newest columns drawn over the oldest n of the front ring.
    void drawNewColumnsInPlace (const RenderSnapshot& snapshot, int n);
    // The ring with its column offset at the origin, in the two pieces either side of its seam.
    // repeatedRows: the ring is a picture scaled up by this whole number (its rows come in groups).
    static void drawRing (juce::Graphics& g, const juce::Image& ring, int offset, int repeatedRows = 1);
    // Both images RGB: one logical column as a column of scale x scale squares.
    static void copyColumnScaled (const juce::Image& source, int sourceColumn, juce::Image& dest, int destColumn, int scale);
    void copyNewestHistory (RenderSnapshot& snapshot, int count);
    // One bar colour pair prerendered over the background: a column of body dots and the cap cell.
    struct DotTiles
    {
        juce::Colour body, cap;
        int rows = -1;
        juce::Image columnImage, capImage;
    };
    const DotTiles& dotTilesFor (VisualizerRules::ColumnColours colours, int rows);
    void createChildren();
    // resized(): the corner buttons and pop-ups placed, the pictures made anew at the new size.
    void placeChildren();
    void resizePictures();
    // A press that closes or opens a pop-up (and goes no further); false when it is for the rest.
    bool pressIsForPopups (const juce::MouseEvent& e);
    void togglePopup (juce::Component& popup, const std::function<void()>& onOpened);
    void drawThresholdLine (juce::Graphics& g, float y, const juce::String& label) const;
    void drawThresholdHandle (juce::Graphics& g, float y, juce::Colour colour, int which);
    void rebuildScaleImage();
    juce::Point<float> thresholdLinePositions (bool clampedToRange) const;

    StateManager* stateManager = nullptr;
    PluginProcessor* processor = nullptr;

    // ---- data side: the message thread writes, under historyMutex where the renderer reads.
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
    // The processor's sample rate as last seen on the message thread, for the render thread.
    std::atomic<double> sampleRateHz { 0.0 };

    std::atomic<bool> newFrame { false }, fullRedraw { false }, resetScroll { false }, zoomDue { false };
    std::atomic<int> pendingNewSamples { 0 };
    juce::WaitableEvent renderEvent;
    mutable std::mutex historyMutex;
    std::atomic<bool> closing { false };
    bool hidden = false;

    std::vector<float> feedSamples;
    std::vector<bool> feedHard, feedSoft;
    std::vector<float> zoomScratch;       // render thread
    std::vector<float> hiddenZoomScratch; // message thread, zoom steps while hidden

    // ---- render side: the render thread's own, except the images (imageMutex, displayMutex).
    // frontImage is a ring too: a scroll draws the new columns over the oldest ones in place
    // (under displayMutex, as at pixel scale 1 it is what paint() blits) and moves frontOffset,
    // the ring column of the picture's left edge. A full redraw goes to backImage and swaps.
    juce::Image frontImage, backImage;
    int frontOffset = 0; // imageMutex
    juce::Image unrolledFront; // render thread: the front turned to offset 0, for a stretch
    std::mutex imageMutex;
    juce::Image displayImage;
    mutable std::mutex displayMutex;
    // Above pixel scale 1 the published picture is a ring: a scroll at a whole-number scale changes
    // it in place under displayMutex; the picture's column x is the ring's column
    // (x + displayOffset) mod its width. A whole new picture is drawn into scaledBack (render
    // thread only, no lock) and swapped in under displayMutex.
    juce::Image scaledRing, scaledBack;
    int displayOffset = 0;          // displayMutex
    bool scaledRingCurrent = false; // the ring shows the last published front (imageMutex)
    std::atomic<float> displayScale { 1.0f };
    // Changes of the published picture (displayMutex): a new picture, or the physical columns it
    // has scrolled by in place, in all.
    int displayGeneration = 0;
    juce::int64 displayScrolled = 0;
    RenderSnapshot snapshots[2];
    std::atomic<int> snapshotIndex { 0 };
    float scrollFraction = 0.0f, pendingSamples = 0.0f, columnCarry = 0.0f;
    int idleRenders = 0;
    std::atomic<int> lastNewColumns { 0 };
    std::array<DotTiles, 4> dotTiles; // the three lanes and the dimmed pair
    size_t nextDotTiles = 0;
    std::atomic<int> publishedFrames { 0 };
    // Set by the render thread with each published frame, taken by the next update(): polling it on
    // the display refresh costs no message and no wake-up of the message thread per frame.
    std::atomic<bool> frameReady { false };

    RenderThread renderThread { *this };
    std::unique_ptr<FrameTick> frameTick;

    // ---- painting and interaction (message thread).
    // The picture the whole window shows (valid: every part of the display shows this same moment
    // of it). After a scroll on the server the moment is pinned: paint() draws that one while it is
    // still the ring being changed in place (the render thread's new columns go over the oldest
    // ones, which the next scroll moves out of view). Otherwise paint() draws the picture as it is
    // now, and a paint of the whole display after update() asked for it records what it drew.
    struct ShownPicture
    {
        juce::Image image;
        int offset = 0, generation = -1;
        juce::int64 scrolled = 0;
        bool valid = false;
    } shown;
    bool pinned = false, wholePaintRequested = false;
    int windowScrolls = 0;
    // Moves the window's pixels by the scroll since `shown` and asks for a repaint of only the new
    // columns and of what is drawn over the picture; false where that cannot give the same pixels
    // as painting it whole (another picture or scale, a part covered or clipped, no X display).
    bool scrollOnScreen (const ShownPicture& now);
    juce::Rectangle<int> scrollableArea() const;
    // What a scroll by `columns` asks to repaint: the new columns and what paint() draws over the
    // picture that does not move with it, where it was and where it goes (logical pixels).
    juce::RectangleList<int> overlayAreas (int columns) const;

    bool scaleHover = false, dragging = false, draggingB = false;
    float lastDragY = 0.0f;
    juce::Image scaleImage;
    // The scale image's rows that hold anything (physical pixels): the rest is transparent, and
    // blending it would change nothing.
    juce::RectangleList<int> scaleImageContent;
    // A threshold handle's outlines as the graphics calls would build them, kept while the line,
    // the width and the pixel scale stay (they change only when a threshold or the range moves).
    struct HandleShapes
    {
        float y = -1.0e9f, width = -1.0f, scale = 0.0f;
        juce::Path body, outline, grips[3];
    } handleShapes[2];
    struct ScaleKey
    {
        int width = 0, height = 0;
        float scale = 0.0f, bottomDb = -999.0f, topDb = -999.0f, scope = -1.0f;
        bool hover = false;
        bool operator== (const ScaleKey& o) const noexcept
        {
            return width == o.width && height == o.height && scale == o.scale && bottomDb == o.bottomDb
                   && topDb == o.topDb && scope == o.scope && hover == o.hover;
        }
    } scaleKey;

    std::unique_ptr<SettingsButton> settingsButton;
    std::unique_ptr<VisualizerSettingsPopup> settingsPopup;
    std::unique_ptr<SCButton> scButton;
    std::unique_ptr<SidechainSettingsPopup> sidechainPopup;
    std::unique_ptr<AmpRangePopup> ampRangePopup;
    std::unique_ptr<DetectionFitButton> fitButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransientVisualizer)
};
