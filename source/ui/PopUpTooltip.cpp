/*
 * Holds one text with its anchor and delay, and shows it as a bubble either at once or when a 50
 * ms timer finds the delay over. Both ways place the bubble just before making it visible, so its
 * size follows the current text. Measuring and painting wrap the text through the same helper and
 * have to agree on the margins, 8 px at the sides and 6 px above and below.
 */
#include "PopUpTooltip.h"
#include "Typefaces.h"

#include <cmath>

PopUpTooltip::PopUpTooltip()
{
    setVisible (false);
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (false, false);
    setColour (backgroundColourId, juce::Colour (0xff1e1e1e).withAlpha (0.95f));
    setColour (textColourId, juce::Colours::white.withAlpha (0.9f));
    setColour (outlineColourId, juce::Colours::white.withAlpha (0.2f));
}

PopUpTooltip::~PopUpTooltip()
{
    stopTimer();
}

juce::Font PopUpTooltip::bubbleFont()
{
    return EditorFonts::makeFont (getMenloTypeface(), fontHeightPx);
}

juce::GlyphArrangement PopUpTooltip::wrappedLines (const juce::String& text)
{
    juce::GlyphArrangement lines;
    const auto font = bubbleFont();
    if (font.getStringWidthFloat (text) > maxTextWidthPx)
        lines.addJustifiedText (font, text, 0.0f, font.getAscent(), maxTextWidthPx, juce::Justification::left);
    return lines;
}

void PopUpTooltip::show (const juce::String& text, juce::Point<int> newAnchor, int newDelayMs)
{
    if (text.isEmpty())
    {
        hide();
        return;
    }

    const bool changed = text != tooltipText;
    tooltipText = text;
    anchor = newAnchor;
    delayMs = newDelayMs;
    pending = true;
    // Each call restarts the wait, even if the timer already runs: a second call 1000 ms into a
    // 1500 ms delay waits a full 1500 ms from then.
    startTimeMs = juce::Time::currentTimeMillis();

    // The timer runs only while a delayed bubble waits to show.
    if (newDelayMs != 0)
    {
        if (! isTimerRunning())
            startTimer (50);
        return;
    }
    stopTimer();

    setBounds (placeTooltip (tooltipText, anchor));
    setVisible (true);
    pending = false;
    if (changed)
        repaint();
}

void PopUpTooltip::hide()
{
    setVisible (false);
    pending = false;
    stopTimer();
    tooltipText.clear();
}

void PopUpTooltip::timerCallback()
{
    if (! pending || isVisible())
    {
        stopTimer();
        return;
    }

    if (juce::Time::currentTimeMillis() - startTimeMs >= (juce::int64) delayMs)
    {
        setBounds (placeTooltip (tooltipText, anchor));
        setVisible (true);
        pending = false;
        stopTimer();
    }
}

juce::Rectangle<int> PopUpTooltip::placeTooltip (const juce::String& text, juce::Point<int> at) const
{
    const auto font = bubbleFont();
    auto textWidth = (int) std::ceil (font.getStringWidthFloat (text));
    auto textHeight = (int) font.getHeight();
    const auto lines = wrappedLines (text);
    if (lines.getNumGlyphs() > 0)
    {
        // The right and bottom edges are measured from the layout's origin, which paint() shifts
        // to the margins, so any gap before the first glyph is included.
        const auto box = lines.getBoundingBox (0, -1, false);
        textWidth = (int) std::ceil (box.getRight());
        textHeight = (int) std::ceil (box.getBottom());
    }
    const auto width = textWidth + 16;
    const auto height = textHeight + 12;

    auto x = at.x + 10;
    auto y = at.y + 20;

    if (auto* parent = getParentComponent())
    {
        const auto parentWidth = parent->getWidth();
        const auto parentHeight = parent->getHeight();
        // In a parent 1000 wide, a bubble 200 wide at anchor 900 would end at 1110, so it flips to
        // 900 - 200 - 10 = 690.
        if (x + width > parentWidth)
            x = at.x - width - 10;
        if (y + height > parentHeight)
            y = at.y - height - 10;
        // A flip can run past the left or top edge, hence the clamp. The inner jmax keeps the
        // upper limit from falling below 0 when the bubble is larger than its parent; it then
        // starts at 0.
        x = juce::jlimit (0, juce::jmax (0, parentWidth - width), x);
        y = juce::jlimit (0, juce::jmax (0, parentHeight - height), y);
    }

    return { x, y, width, height };
}

void PopUpTooltip::paint (juce::Graphics& g)
{
    constexpr float cornerRadius = 6.0f;
    const auto r = getLocalBounds().toFloat();
    g.setColour (findColour (backgroundColourId));
    g.fillRoundedRectangle (r, cornerRadius);

    g.setColour (findColour (outlineColourId));
    // The half-pixel inset keeps the whole 1 px outline inside the bounds, where it would
    // otherwise be cut in half.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                            juce::jmax (0.0f, r.getHeight() - 1.0f), cornerRadius, 1.0f);

    g.setColour (findColour (textColourId));
    auto lines = wrappedLines (tooltipText);
    if (lines.getNumGlyphs() > 0)
    {
        lines.moveRangeOfGlyphs (0, -1, 8.0f, 6.0f);
        lines.draw (g);
        return;
    }
    g.setFont (bubbleFont());
    g.drawText (tooltipText,
                juce::Rectangle<int> (8, 6, juce::jmax (0, getWidth() - 16), juce::jmax (0, getHeight() - 12)),
                juce::Justification::centredLeft, true);
}
