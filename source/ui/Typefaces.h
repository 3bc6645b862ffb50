#pragma once

#include <juce_graphics/juce_graphics.h>

// The two embedded faces every drawing routine shares, and the one way the editor turns a face
// into a font. JUCE 7 has no FontOptions, so every call site goes through makeFont instead.
//
// Any thread (painting threads included): the first call parses the font data once per process.
juce::Typeface::Ptr getMenloTypeface();
juce::Typeface::Ptr getHelveticaLightTypeface();

namespace EditorFonts
{
// A font of the given face at heightPx; the default font at that height when the face is null.
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float heightPx);

// Places that ask for a face by family name. On Linux the name "Menlo" never reaches our embedded
// face through the system font list, so that name (any case) is served from the embedded
// fixed-width face (regular only: of styleFlags just the underline applies); any other name goes
// to JUCE's lookup. styleFlags: juce::Font::plain etc.
juce::Font makeFont (const juce::String& familyName, float heightPx, int styleFlags = juce::Font::plain);

// Shorthand for the fixed-width face, the one most widgets use.
juce::Font menlo (float heightPx);
} // namespace EditorFonts
