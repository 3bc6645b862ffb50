#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing opaque images fast. A window's back buffer on Linux is an ARGB image, and JUCE copies an
// RGB image into it one pixel at a time through its general blending code; for the transient
// display, redrawn whole at 60 Hz, that copy was the largest cost of the open editor.
namespace OpaqueImageBlit
{
// How full-coverage rows are converted: four pixels per vector step where the CPU has SSSE3, or
// one pixel at a time. Both give the same bytes; tests force the scalar one to check it on any CPU.
enum class RowConversion
{
    fastest,
    scalar
};

// The same pixels as g.drawImageAt (image, x, y) for an image without alpha (RGB). Where JUCE's
// software renderer draws it at a whole-pixel position into an ARGB image, full-coverage rows are
// converted straight into the target, four pixels at a time, and partly covered clip edges blend
// exactly as JUCE blends them. Anything else (another image format, target or renderer, a
// transform that is more than a whole-pixel shift, an opacity below 1) goes through drawImageAt.
// Returns whether the direct path drew it. Keeps no state: any thread may call it for its own
// Graphics (the display's render thread and the message thread both do).
// repeatedRows: the image's rows come in groups of this many identical rows (a picture scaled up by a
// whole number), so within a clip rectangle each row after the first of its group is copied from the
// converted one above it.
bool drawAt (juce::Graphics& g, const juce::Image& image, int x, int y, RowConversion conversion = RowConversion::fastest,
             int repeatedRows = 1);

// Whether RowConversion::fastest converts with vector instructions on this CPU.
bool hasVectorRowConversion() noexcept;

// An RGB copy of an image whose every pixel is opaque, for drawAt; an image with any
// translucent pixel is returned unchanged (drawing it still blends).
juce::Image opaqueCopy (const juce::Image& image);
} // namespace OpaqueImageBlit
