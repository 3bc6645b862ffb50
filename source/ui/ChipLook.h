#pragma once

#include <juce_graphics/juce_graphics.h>

// The common look of the editor's small buttons (help, tap mode, undo and redo): a faint rounded
// chip whose outline brightens when the button is on or hovered.
namespace ChipLook
{
// Outline and content alpha for the state: 1.0 on, 0.85 hovered, else 0.65.
float contentAlpha (bool on, bool hovered) noexcept;

// Message thread (paint). Draws the chip over localBounds; returns the inner rectangle in which
// the caller centres its text or icon, in white at contentAlpha.
juce::Rectangle<float> draw (juce::Graphics& g, juce::Rectangle<int> localBounds, bool on, bool hovered);
} // namespace ChipLook
