#pragma once

#include <juce_graphics/juce_graphics.h>

// Decoded widget images shared by every editor of the process (sprite sheets of buttons, mute,
// solo, LED, effect selector, undo/redo and headphone pictures). Each is decoded on first use; the
// last processor releases them all so that a later editor decodes them again.
namespace SharedWidgetImages
{
enum class Id
{
    buttonStrip,
    switchStrip,
    muteStrip,
    soloStrip,
    fxSelectStrip,
    ledOn,
    undoRedo,
    headphoneSymbol,
    count
};

// Any thread.
juce::Image get (Id id);
// The same image rescaled once to half its width and height (each truncated), for the sheets that
// are drawn small. Any thread.
juce::Image getHalfSize (Id id);
// The release hook (last processor).
void releaseAll();
} // namespace SharedWidgetImages

namespace EditorSharedResources
{
// Message thread (editor construction): installs the one release function the last processor
// runs: stop the knob prerender thread (at most 3000 ms), release both knob strips, empty the
// frame cache, release the shared widget images.
void installReleaseHook();
// What that hook runs.
void releaseAll();
} // namespace EditorSharedResources
