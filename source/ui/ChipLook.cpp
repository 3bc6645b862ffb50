/*
 * Paints a rounded chip in translucent white: the fill depends only on the on state, while the
 * outline takes its strength from contentAlpha and so also answers to hover.
 */
#include "ChipLook.h"

namespace ChipLook
{
float contentAlpha (bool on, bool hovered) noexcept
{
    return on ? 1.0f : (hovered ? 0.85f : 0.65f);
}

juce::Rectangle<float> draw (juce::Graphics& g, juce::Rectangle<int> localBounds, bool on, bool hovered)
{
    // Inset by one pixel per side: 20 by 10 at the origin becomes 18 by 8 at (1, 1). Bounds under
    // two pixels give zero, not a negative size.
    const auto r = juce::Rectangle<float> ((float) localBounds.getX() + 1.0f, (float) localBounds.getY() + 1.0f,
                                           (float) juce::jmax (0, localBounds.getWidth() - 2),
                                           (float) juce::jmax (0, localBounds.getHeight() - 2));
    constexpr float cornerRadius = 4.0f;
    g.setColour (juce::Colours::white.withAlpha (on ? 0.15f : 0.05f));
    g.fillRoundedRectangle (r, cornerRadius);
    g.setColour (juce::Colours::white.withAlpha (contentAlpha (on, hovered)));
    g.drawRoundedRectangle (r, cornerRadius, 1.0f);
    return r;
}
} // namespace ChipLook
