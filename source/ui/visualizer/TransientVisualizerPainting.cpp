// Painting the transient display (message thread): the published picture blitted at the window's
// pixel scale, the two threshold lines and their handles, the dashed 0 dB line and the scale strip
// of tick labels (kept as an image while the range, size and scale stay).

#include "TransientVisualizer.h"
#include "ui/ViewVisibility.h"

#include <cmath>

namespace
{
// A channel multiplied by a factor, truncated (the handle's lighter and darker shades).
juce::uint8 scaledChannel (juce::uint8 channel, float factor) noexcept
{
    return (juce::uint8) juce::jlimit (0, 255, (int) ((float) channel * factor));
}

juce::Colour scaledColour (juce::Colour c, float factor) noexcept
{
    return juce::Colour (scaledChannel (c.getRed(), factor), scaledChannel (c.getGreen(), factor),
                         scaledChannel (c.getBlue(), factor), c.getAlpha());
}

juce::Colour lighterColour (juce::Colour c) noexcept
{
    const auto lift = [] (juce::uint8 ch) { return (juce::uint8) (255 - (int) ((float) (255 - ch) * 0.7692308f)); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}
} // namespace

void TransientVisualizer::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    displayScale = s;

    {
        const std::lock_guard<std::mutex> lock (displayMutex);
        // The window shows one moment of the picture everywhere (see ShownPicture).
        const bool drawShown = pinned && shown.valid && shown.image == displayImage && shown.generation == displayGeneration;
        const auto offset = drawShown ? shown.offset : displayOffset;
        if (! drawShown)
        {
            pinned = false;
            shown = { displayImage, displayOffset, displayGeneration, displayScrolled, wholePaintRequested };
            wholePaintRequested = false;
        }
        if (displayImage.isValid())
        {
            if (displayImage.getWidth() == juce::roundToInt ((float) w * s) && displayImage.getHeight() == juce::roundToInt ((float) h * s))
            {
                juce::Graphics::ScopedSaveState save (g);
                g.addTransform (juce::AffineTransform::scale (1.0f / s));
                // A picture at a whole-number scale repeats each row that many times: those rows
                // are copied rather than converted again.
                drawRing (g, displayImage, offset,
                          juce::jmax (1, wholeScaleOf (w, h, displayImage.getWidth(), displayImage.getHeight())));
            }
            else if (offset == 0)
            {
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                g.drawImage (displayImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
                g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
            }
            else
            {
                // A ring of another scale (the scale just changed): stretched the same way, in its
                // two pieces.
                juce::Graphics::ScopedSaveState save (g);
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                g.addTransform (juce::AffineTransform::scale ((float) w / (float) displayImage.getWidth(),
                                                              (float) h / (float) displayImage.getHeight()));
                drawRing (g, displayImage, offset);
            }
        }
        else
        {
            g.fillAll (juce::Colour (VisualizerRules::backgroundArgb));
        }
    }

    const auto lines = thresholdLinePositions (true);
    g.setColour (juce::Colours::white);
    drawThresholdLine (g, lines.x, "1");
    drawThresholdLine (g, lines.y, "2");
    drawThresholdHandle (g, lines.x, juce::Colour (VisualizerRules::laneArgb[0]), 0);
    drawThresholdHandle (g, lines.y, juce::Colour (VisualizerRules::laneArgb[1]), 1);

    const auto lo = displayMinDb.load();
    const auto hi = displayMaxDb.load();
    const ScaleKey key { w, h, s, lo, hi, amplitudeScope.load(), scaleHover };
    if (! (key == scaleKey) && w > 0 && h > 0 && s > 0.0f)
    {
        scaleKey = key;
        rebuildScaleImage();
    }

    // The 0 dB line: 4-pixel dashes, 4-pixel gaps.
    const auto y0 = VisualizerRules::yForDb (0.0f, (float) h, lo, hi) - 0.5f;
    juce::RectangleList<float> dashes;
    for (int x = 0; x < w; x += 8)
        dashes.addWithoutMerging ({ (float) x, y0, (float) juce::jmin (4, w - x), 1.0f });
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 76));
    g.fillRectList (dashes);

    if (scaleImage.isValid())
    {
        juce::Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::scale (1.0f / s));
        g.reduceClipRegion (scaleImageContent);
        g.drawImageAt (scaleImage, 0, 0);
    }
}

bool TransientVisualizer::scrollOnScreen (const ShownPicture& now)
{
    // Only the same ring scrolled in place since the window last showed it, drawn pixel for pixel.
    if (! shown.valid || ! now.image.isValid() || now.generation != shown.generation || ! (now.image == shown.image))
        return false;
    const auto moved = now.scrolled - shown.scrolled;
    if (moved == 0 && now.offset == shown.offset)
        return true; // the window shows it already
    const auto w = getWidth();
    const auto h = getHeight();
    const auto s = displayScale.load();
    const auto k = juce::roundToInt (s);
    if (k < 1 || std::abs (s - (float) k) > 0.001f || now.image.getWidth() != w * k || now.image.getHeight() != h * k)
        return false;
    if (moved <= 0 || moved % k != 0 || moved * 4 > (juce::int64) now.image.getWidth())
        return false;
    const auto columns = (int) (moved / k);

    auto* peer = getPeer();
    const auto band = scrollableArea();
    if (peer == nullptr || band.isEmpty())
        return false;
    // Where the picture lies in the window, in physical pixels: on whole pixels, at its own size.
    const auto scaleInWindow = (float) peer->getPlatformScaleFactor();
    const auto area = peer->getComponent().getLocalArea (this, getLocalBounds().toFloat()) * scaleInWindow;
    const auto pixels = area.toNearestInt();
    if (pixels.getWidth() != now.image.getWidth() || pixels.getHeight() != now.image.getHeight()
        || std::abs (area.getX() - (float) pixels.getX()) > 0.01f || std::abs (area.getY() - (float) pixels.getY()) > 0.01f)
        return false;

    const auto bandPixels = juce::Rectangle<int> (pixels.getX(), pixels.getY() + band.getY() * k, pixels.getWidth(), band.getHeight() * k);
    const auto shift = (int) moved;
    if (! WindowPixels::copyWithin (*this, bandPixels.withTrimmedLeft (shift), bandPixels.getPosition()))
        return false;
    ++windowScrolls;

    // The new columns, what is drawn over the picture where it was and where it goes, and the parts
    // that stayed because other components are painted over them.
    for (const auto& r : overlayAreas (columns))
        repaint (r);
    if (band.getY() > 0)
        repaint (0, 0, w, band.getY());
    if (band.getBottom() < h)
        repaint (0, band.getBottom(), w, h - band.getBottom());
    return true;
}

juce::Rectangle<int> TransientVisualizer::scrollableArea() const
{
    // Every ancestor shows the whole display, and what other components paint over it are bands
    // across its whole width at its top or bottom (a panel's strip of buttons): the rest is the
    // display's own pixels. Anything else over it, and nothing can be moved.
    auto area = getLocalBounds();
    for (const juce::Component* c = this; c->getParentComponent() != nullptr; c = c->getParentComponent())
    {
        const auto* parent = c->getParentComponent();
        const auto bounds = c->getBoundsInParent();
        if (! c->isVisible() || ! parent->getLocalBounds().contains (bounds))
            return {};
        for (int i = parent->getIndexOfChildComponent (c) + 1; i < parent->getNumChildComponents(); ++i)
        {
            const auto* other = parent->getChildComponent (i);
            if (! other->isVisible() || ! other->getBoundsInParent().intersects (bounds))
                continue;
            const auto over = getLocalArea (parent, other->getBoundsInParent()).getIntersection (getLocalBounds());
            if (over.getX() > 0 || over.getRight() < getWidth())
                return {};
            if (over.getBottom() >= getHeight())
                area.setBottom (juce::jmin (area.getBottom(), over.getY()));
            else if (over.getY() <= 0)
                area.setTop (juce::jmax (area.getY(), over.getBottom()));
            else
                return {};
        }
    }
    return area.getHeight() > 0 ? area : juce::Rectangle<int>();
}

juce::RectangleList<int> TransientVisualizer::overlayAreas (int columns) const
{
    // Whole-height strips rather than each mark's own box: the repainted region stays a few
    // rectangles, and clipping the handles' shapes to it stays cheap.
    const auto w = getWidth();
    const auto h = getHeight();
    juce::RectangleList<int> areas;
    // The scale strip (its image is at most 64 pixels wide, rounded up at any scale).
    areas.add ({ 0, 0, juce::jmin (w, 64) + 1 + columns, h });
    // The threshold lines' labels at their right ends, and the new columns.
    areas.add ({ w - 19 - columns, 0, 19 + columns, h });
    // Their handles in the middle; the lines themselves are the same all along.
    const auto middle = w / 2;
    areas.add ({ middle - 21 - columns, 0, 42 + columns, h });
    // The 0 dB line's dashes.
    const auto y0 = VisualizerRules::yForDb (0.0f, (float) h, displayMinDb.load(), displayMaxDb.load()) - 0.5f;
    areas.add (juce::Rectangle<float> (0.0f, y0, (float) w, 1.0f).getSmallestIntegerContainer().expanded (0, 1));
    for (auto* child : getChildren())
        if (child->isVisible())
        {
            const auto b = child->getBoundsInParent().expanded (1);
            areas.add (b.withLeft (b.getX() - columns));
        }
    areas.clipTo (getLocalBounds());
    return areas;
}

void TransientVisualizer::drawThresholdLine (juce::Graphics& g, float y, const juce::String& label) const
{
    const auto w = (float) getWidth();
    g.fillRect (juce::Rectangle<float> (0.0f, y - 1.0f, w, 2.0f));
    g.setFont (juce::Font (11.0f).boldened());
    g.drawText (label, juce::Rectangle<int> ((int) (w - 18.0f), (int) (y - 15.0f), 14, 14), juce::Justification::centred, true);
}

void TransientVisualizer::drawThresholdHandle (juce::Graphics& g, float y, juce::Colour c, int which)
{
    const auto left = (float) getWidth() * 0.5f - 18.0f;
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    auto& shapes = handleShapes[which];
    if (shapes.y != y || shapes.width != (float) getWidth() || shapes.scale != scale)
    {
        // What fillRoundedRectangle, drawRoundedRectangle and drawLine would build on every paint.
        shapes.y = y;
        shapes.width = (float) getWidth();
        shapes.scale = scale;
        const juce::Rectangle<float> handle (left, y - 6.0f, 36.0f, 12.0f);
        shapes.body.clear();
        shapes.body.addRoundedRectangle (handle, 6.0f);
        shapes.outline.clear();
        juce::PathStrokeType (1.0f).createStrokedPath (shapes.outline, shapes.body, {}, scale);
        const float dys[] = { -4.0f, 0.0f, 4.0f };
        for (size_t i = 0; i < 3; ++i)
        {
            shapes.grips[i].clear();
            shapes.grips[i].addLineSegment ({ left + 14.0f, y + dys[i], left + 22.0f, y + dys[i] }, 1.0f);
        }
    }
    // Clipped to the handle's box first: where the repainted region is a list of strips, filling
    // each shape against the whole list cost more than the handle's pixels.
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (juce::Rectangle<float> (left, y - 6.0f, 36.0f, 12.0f).getSmallestIntegerContainer().expanded (2));
    g.setGradientFill (juce::ColourGradient (lighterColour (c), left, y - 6.0f, scaledColour (c, 0.8333333f), left, y + 6.0f, false));
    g.fillPath (shapes.body);
    g.setColour (scaledColour (c, 0.7142857f));
    g.fillPath (shapes.outline);
    g.setColour (scaledColour (c, 0.6666667f).withAlpha ((juce::uint8) 153));
    for (const auto& grip : shapes.grips)
        g.fillPath (grip);
}

void TransientVisualizer::rebuildScaleImage()
{
    const auto w = scaleKey.width;
    const auto h = scaleKey.height;
    const auto s = scaleKey.scale;
    scaleImage = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) juce::jmin (w, 64) * s)),
                              juce::jmax (1, juce::roundToInt ((float) h * s)), true);
    juce::Graphics g (scaleImage);
    g.addTransform (juce::AffineTransform::scale (s));
    g.setFont (juce::Font (10.0f));

    const auto lineColour = juce::Colours::white.withAlpha (scaleKey.hover ? 0.7f : 0.4f);
    const auto textColour = juce::Colours::white.withAlpha (scaleKey.hover ? 0.9f : 0.6f);
    for (const auto tick : VisualizerRules::scaleTickValues (scaleKey.scope))
    {
        const auto y = VisualizerRules::yForDb (tick, (float) h, scaleKey.bottomDb, scaleKey.topDb);
        if (y < 12.0f || y > (float) h - 12.0f)
            continue;
        g.setColour (lineColour);
        g.drawLine (0.0f, y, 6.0f, y, 1.0f);
        g.setColour (textColour);
        g.drawText (VisualizerRules::scaleTickLabel (tick), juce::Rectangle<int> (8, (int) (y - 6.0f), 45, 12),
                    juce::Justification::centredLeft, true);
    }

    scaleImageContent.clear();
    const juce::Image::BitmapData pixels (scaleImage, juce::Image::BitmapData::readOnly);
    for (int row = 0; row < scaleImage.getHeight(); ++row)
        for (int x = 0; x < scaleImage.getWidth(); ++x)
            if (pixels.getPixelColour (x, row).getAlpha() != 0)
            {
                scaleImageContent.add ({ 0, row, scaleImage.getWidth(), 1 });
                break;
            }
}

void TransientVisualizer::repaintThresholdAreas()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto lo = displayMinDb.load();
    const auto hi = displayMaxDb.load();
    for (const auto t : { thresholdADb.load(), thresholdBDb.load() })
    {
        const auto y = juce::roundToInt (VisualizerRules::yForDb (t, (float) h, lo, hi));
        repaint (0, juce::jlimit (0, h, y - 1), w, 3);
    }
}
