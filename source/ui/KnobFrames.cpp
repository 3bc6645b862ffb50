/*
 * Cuts knob pictures out of two film strips, scales them to a small and a large size on first
 * request and keeps them for the whole process. ensureKnobStrips has to run first, since it loads
 * the strips and sizes the frame tables that getFrame fills. An optional low-priority thread can
 * be started once the grey strip is there. releaseKnobFrames ends that thread and empties
 * everything, after which ensureKnobStrips can set it up again.
 */
#include "KnobFrames.h"
#include "ParameterSlider.h"

#include <BinaryData.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace KnobFrames
{
namespace
{
    struct SharedKnobState
    {
        // Guards the strips and the four frame vectors; never held while an image is scaled.
        juce::CriticalSection lock;
        juce::Image greyStrip, greenStrip;
        std::vector<juce::Image> frames[2][2]; // [green][large]

        // Guards the prerenderer pointer only. Where both locks are needed this one is taken first
        // and `lock` second, as in startKnobFramePrerenderer; the reverse order could deadlock.
        std::mutex prerendererMutex;
        std::unique_ptr<ParameterSlider::FramePrerenderer> prerenderer;
    };

    SharedKnobState& shared()
    {
        static SharedKnobState state;
        return state;
    }

    juce::Image decodeStrip (bool green)
    {
        return green ? juce::ImageCache::getFromMemory (BinaryData::tw_knobGREEN_strip_png,
                                                        BinaryData::tw_knobGREEN_strip_pngSize)
                     : juce::ImageCache::getFromMemory (BinaryData::tw_knob_strip_png,
                                                        BinaryData::tw_knob_strip_pngSize);
    }

    int cellSizeOf (const juce::Image& strip) noexcept
    {
        const auto cell = strip.getWidth() / framesPerRow;
        const auto rows = numFrames / framesPerRow;
        // Zero means unusable: a null image has no width, and a strip too short for all its rows
        // would put some cells outside the picture.
        return (cell > 0 && strip.getHeight() >= rows * cell) ? cell : 0;
    }
} // namespace

int frameForValue (float normalisedValue) noexcept
{
    if (! std::isfinite (normalisedValue))
        return 0;
    // Rounds to the nearest of 128 steps, halves away from zero: 0.5 gives 63.5 and so frame 64.
    // Values outside 0 to 1 end at the first or last frame.
    const auto frame = std::lround (normalisedValue * 127.0f);
    return (int) juce::jlimit (0L, (long) (numFrames - 1), frame);
}

juce::Rectangle<int> cellBounds (int frame, int cellSizePx) noexcept
{
    // Frames run left to right, then down: frame framesPerRow is the first cell of the second row.
    return { (frame % framesPerRow) * cellSizePx, (frame / framesPerRow) * cellSizePx, cellSizePx, cellSizePx };
}

void ensureKnobStrips (bool needGreen)
{
    auto& state = shared();
    {
        const juce::ScopedLock sl (state.lock);
        // The size of frames[0][0] stands for all four tables, because they are always sized and
        // cleared together.
        if (state.greyStrip.isValid() && (state.greenStrip.isValid() || ! needGreen)
            && state.frames[0][0].size() == (size_t) numFrames)
            return;
    }

    // Decode outside the lock; ImageCache hands every caller the same decoded image.
    juce::Image grey, green;
    {
        const juce::ScopedLock sl (state.lock);
        grey = state.greyStrip;
        green = state.greenStrip;
    }
    if (! grey.isValid())
        grey = decodeStrip (false);
    if (needGreen && ! green.isValid())
        green = decodeStrip (true);

    const juce::ScopedLock sl (state.lock);
    // Another thread may have stored a strip during the decoding, so each one is tested again and
    // the first stored stays.
    if (! state.greyStrip.isValid())
        state.greyStrip = grey;
    if (needGreen && ! state.greenStrip.isValid())
        state.greenStrip = green;
    // Sized only when not yet set up; assigning again, for instance when green is added later,
    // would throw away frames already scaled.
    if (state.frames[0][0].size() != (size_t) numFrames)
        for (auto& byColour : state.frames)
            for (auto& vector : byColour)
                vector.assign ((size_t) numFrames, juce::Image());
}

juce::Image getStrip (bool green)
{
    auto& state = shared();
    const juce::ScopedLock sl (state.lock);
    return green ? state.greenStrip : state.greyStrip;
}

bool isCacheReady()
{
    auto& state = shared();
    const juce::ScopedLock sl (state.lock);
    return state.frames[0][0].size() == (size_t) numFrames;
}

juce::Image getFrame (int frame, bool green, bool large)
{
    if (frame < 0 || frame >= numFrames)
        return {};

    auto& state = shared();
    juce::Image strip;
    {
        const juce::ScopedLock sl (state.lock);
        auto& vector = state.frames[green ? 1 : 0][large ? 1 : 0];
        if (vector.size() != (size_t) numFrames)
            return {};
        if (vector[(size_t) frame].isValid())
            return vector[(size_t) frame];
        // Copying the Image shares its pixels and keeps them alive, so scaling can go on unlocked
        // even if releaseKnobFrames clears the strips meanwhile.
        strip = green ? state.greenStrip : state.greyStrip;
    }

    const auto cell = cellSizeOf (strip);
    if (cell == 0)
        return {};

    const auto sizePx = large ? largeFrameSizePx : smallFrameSizePx;
    auto made = strip.getClippedImage (cellBounds (frame, cell))
                    .rescaled (sizePx, sizePx, juce::Graphics::highResamplingQuality);

    const juce::ScopedLock sl (state.lock);
    auto& vector = state.frames[green ? 1 : 0][large ? 1 : 0];
    // The tables may have been released during scaling; the caller still gets its picture, but it
    // is not cached.
    if (vector.size() != (size_t) numFrames)
        return made;
    auto& slot = vector[(size_t) frame];
    // Two threads can scale the same frame at once; the first result stays and both callers return
    // that one.
    if (! slot.isValid())
        slot = made;
    return slot;
}

void startKnobFramePrerenderer()
{
    auto& state = shared();
    const std::lock_guard<std::mutex> guard (state.prerendererMutex);
    // An existing thread object blocks a new start even after its thread has ended; only
    // releaseKnobFrames clears the way.
    if (state.prerenderer != nullptr || ! getStrip (false).isValid())
        return;
    state.prerenderer = std::make_unique<ParameterSlider::FramePrerenderer>();
    state.prerenderer->startThread (juce::Thread::Priority::low);
}

void releaseKnobFrames()
{
    auto& state = shared();
    {
        const std::lock_guard<std::mutex> guard (state.prerendererMutex);
        if (state.prerenderer != nullptr)
        {
            // Stopped before the images are cleared, and without holding `lock`, so that a
            // getFrame call on that thread can still finish. The wait is at most three seconds,
            // during which the other prerenderer functions block on the mutex.
            state.prerenderer->stopThread (3000);
            state.prerenderer.reset();
        }
    }

    const juce::ScopedLock sl (state.lock);
    state.greyStrip = {};
    state.greenStrip = {};
    for (auto& byColour : state.frames)
        for (auto& vector : byColour)
        {
            // An empty table is what makes isCacheReady false and getFrame return a null image
            // until the next ensureKnobStrips.
            vector.clear();
            vector.shrink_to_fit();
        }
}

bool prerendererExists()
{
    auto& state = shared();
    const std::lock_guard<std::mutex> guard (state.prerendererMutex);
    return state.prerenderer != nullptr;
}

bool prerendererIsRunning()
{
    auto& state = shared();
    const std::lock_guard<std::mutex> guard (state.prerendererMutex);
    return state.prerenderer != nullptr && state.prerenderer->isThreadRunning();
}

int numCachedFrames (bool green, bool large)
{
    auto& state = shared();
    const juce::ScopedLock sl (state.lock);
    int count = 0;
    for (auto& image : state.frames[green ? 1 : 0][large ? 1 : 0])
        if (image.isValid())
            ++count;
    return count;
}
} // namespace KnobFrames
