#pragma once

#include <juce_graphics/juce_graphics.h>

// The knob filmstrips and the process-wide cache of frames cut out of them at the sizes the knobs
// draw. Shared by every editor of the process; the last processor releases it all.
//
// A strip holds 4 rows of 32 square cells, frame f at column f % 32, row f / 32. The cell size is
// taken from the decoded strip (width / 32), so the artwork's resolution may change freely.
namespace KnobFrames
{
inline constexpr int numFrames = 128;
inline constexpr int framesPerRow = 32;
inline constexpr int smallFrameSizePx = 128;
inline constexpr int largeFrameSizePx = 500;

// The frame that shows a normalised value: value x 127 rounded half away from zero, in 0..127.
int frameForValue (float normalisedValue) noexcept;

// Where frame f lies in a strip whose cells are cellSizePx wide.
juce::Rectangle<int> cellBounds (int frame, int cellSizePx) noexcept;

// Any thread. Decodes the grey strip when missing (and the green one only when a caller needs it:
// no knob draws green today, so its 10 MB are never decoded), then sizes the four frame vectors.
void ensureKnobStrips (bool needGreen = false);

// Any thread. Copies of the decoded strips (invalid when not loaded).
juce::Image getStrip (bool green);

// True while the grey-small frame vector holds its 128 slots.
bool isCacheReady();

// Any thread. The frame at the size asked for, cut and rescaled on first use and kept; empty when
// the cache is not ready or the strip of that colour is not loaded.
juce::Image getFrame (int frame, bool green, bool large);

// Message thread (editor construction): starts the shared "KnobFramePrerender" thread once the
// grey strip is loaded and no prerenderer exists yet.
void startKnobFramePrerenderer();

// The last processor's destructor: stops the prerender thread (at most 3000 ms), releases both
// strips and empties the cache.
void releaseKnobFrames();

// Tests and diagnostics.
bool prerendererExists();
bool prerendererIsRunning();
int numCachedFrames (bool green, bool large);
} // namespace KnobFrames
