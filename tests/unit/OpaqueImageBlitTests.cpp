// Drawing opaque RGB images straight into a software-rendered ARGB target must give exactly the
// pixels JUCE's own drawImageAt gives, under every clip and placement the editor meets, and must
// leave to JUCE what it cannot do exactly. Both ways of converting rows (vector steps where the CPU
// has them, one pixel at a time otherwise) are checked on any CPU.

#include "ui/OpaqueImageBlit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// The seed fixes the random sequence, so a failing picture can be drawn again by passing the same
// seed. One alpha is shared by the whole picture; only the three colour channels are noise.
juce::Image noiseImage (juce::Image::PixelFormat format, int w, int h, juce::uint8 alpha, int seed)
{
    // The pixels start out undefined because clearing is switched off, so the loops below must
    // write each of them.
    juce::Image image (format, w, h, false);
    juce::Random random (seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                  (juce::uint8) random.nextInt (256), alpha));
    return image;
}

// The result counts rows, not pixels: a row with one wrong byte and a row with all bytes wrong
// both add 1. Width, height and stride come from the first image alone, so both images must have
// the same size and format.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    // Comparing width times pixelStride bytes leaves out padding at the end of a row, which may
    // differ between two equal pictures. A 61 pixel wide ARGB row compares 61 * 4 = 244 bytes.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        differing += std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0
                         ? 1 : 0;
    return differing;
}

// One placement or clip, applied to the Graphics by setUp before the image is drawn at x, y.
struct BlitCase
{
    const char* name;
    std::function<void (juce::Graphics&)> setUp;
    int x, y;
    // Whether the direct path is expected to take this case, given an RGB source and an ARGB
    // target. Other formats turn the expectation to false whatever this says.
    bool direct;
};

// The target is drawn twice from the same background, once through JUCE and once through the
// direct path; every byte must agree.
void expectSameAsJuce (const BlitCase& c, const juce::Image& source, juce::Image::PixelFormat targetFormat,
                       juce::uint8 backgroundAlpha, OpaqueImageBlit::RowConversion conversion = OpaqueImageBlit::RowConversion::fastest,
                       int repeatedRows = 1)
{
    SCOPED_TRACE (c.name);
    const auto background = noiseImage (targetFormat, 61, 47, backgroundAlpha, 7);
    // juce::Image shares its pixels when assigned, so each target needs a real copy; otherwise
    // both drawings would land in one picture and always agree.
    auto viaJuce = background.createCopy();
    auto direct = background.createCopy();
    {
        juce::Graphics g (viaJuce);
        c.setUp (g);
        g.drawImageAt (source, c.x, c.y);
    }
    {
        juce::Graphics g (direct);
        c.setUp (g);
        // drawAt reports whether it took the direct path. A false return does not end the case:
        // the pixels are still compared below, so drawAt must have had the image drawn by JUCE in
        // that case.
        EXPECT_EQ (OpaqueImageBlit::drawAt (g, source, c.x, c.y, conversion, repeatedRows),
                   c.direct && targetFormat == juce::Image::ARGB && source.getFormat() == juce::Image::RGB);
    }
    EXPECT_EQ (differingPixels (viaJuce, direct), 0) << "rows that differ from JUCE's drawing";
}

const std::vector<BlitCase>& cases()
{
    static const std::vector<BlitCase> table {
        { "at the origin", [] (juce::Graphics&) {}, 0, 0, true },
        { "shifted, part outside the target", [] (juce::Graphics&) {}, 13, 29, true },
        { "negative position", [] (juce::Graphics&) {}, -5, -3, true },
        { "clipped to a rectangle (a ring piece)", [] (juce::Graphics& g) { g.reduceClipRegion (3, 0, 17, 40); }, -4, 2, true },
        { "clip with a hole (an opaque child)", [] (juce::Graphics& g) { g.excludeClipRegion ({ 10, 10, 9, 5 }); }, 1, 1, true },
        { "clip of several rectangles",
          [] (juce::Graphics& g)
          {
              juce::RectangleList<int> list ({ 0, 0, 7, 7 });
              list.add ({ 20, 15, 30, 3 });
              list.add ({ 40, 30, 1, 1 });
              g.reduceClipRegion (list);
          },
          2, 0, true },
        { "anti-aliased clip edge (a path)",
          [] (juce::Graphics& g)
          {
              juce::Path p;
              p.addEllipse (3.3f, 2.7f, 40.2f, 30.9f);
              g.reduceClipRegion (p);
          },
          0, 0, true },
        { "origin moved", [] (juce::Graphics& g) { g.setOrigin ({ 6, -2 }); }, 3, 4, true },
        { "scaled up and back down (a scaled editor's pixel layer)",
          [] (juce::Graphics& g)
          {
              // The two scales cancel and leave a shift by (3, 1), so drawing at (1, 2) lands on
              // target pixel (4, 3). The clip is set while the scale is 2: x = 1 * 2 + 3 = 5, y =
              // 1 * 2 + 1 = 3, size 40 by 30 target pixels.
              g.addTransform (juce::AffineTransform::scale (2.0f).translated (3.0f, 1.0f));
              g.reduceClipRegion (1, 1, 20, 15);
              g.addTransform (juce::AffineTransform::scale (0.5f));
          },
          1, 2, true },
        { "a fraction off the grid at low quality (rounded)",
          [] (juce::Graphics& g)
          {
              // The image would land at (5.4, 5.3). At low quality JUCE rounds that to (5, 5), so
              // a plain row copy can still match it.
              g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
              g.addTransform (juce::AffineTransform::translation (0.4f, 0.3f));
          },
          5, 5, true },
        { "a fraction off the grid at medium quality (resampled by JUCE)",
          [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (0.5f, 0.0f)); }, 5, 5, false },
        { "scaled by 1.5", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); }, 0, 0, false },
        { "half opacity", [] (juce::Graphics& g) { g.setOpacity (0.5f); }, 2, 2, false },
    };
    return table;
}
} // namespace

namespace OpaqueImageBlit
{
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of RowConversion.
inline void PrintTo (RowConversion conversion, std::ostream* out)
{
    *out << (conversion == RowConversion::scalar ? "scalar" : "fastest");
}
} // namespace OpaqueImageBlit

class OpaqueImageBlitRows : public ::testing::TestWithParam<OpaqueImageBlit::RowConversion>
{
};

TEST_P (OpaqueImageBlitRows, GivesJucesPixelsUnderEveryClipAndPlacement)
{
    // Odd widths exercise the rows' tails after the four-pixel steps.
    for (const int width : { 1, 2, 5, 6, 7, 40, 64 })
    {
        // Widths 1 and 2 never fill a four-pixel step, and 5, 6 and 7 leave 1, 2 and 3 pixels
        // over. Width 64 is wider than the 61 pixel target, so its right edge is cut off.
        SCOPED_TRACE ("source width " + std::to_string (width));
        const auto source = noiseImage (juce::Image::RGB, width, 37, 0xff, width);
        for (const auto& c : cases())
        {
            expectSameAsJuce (c, source, juce::Image::ARGB, 0xff, GetParam());
            expectSameAsJuce (c, source, juce::Image::ARGB, 0x80, GetParam()); // a translucent target
        }
    }
}

// A picture scaled up by a whole number k has its rows in groups of k: the rows after the first of a
// group are copied, and must still come out as JUCE draws them wherever a clip rectangle or the
// placement starts inside a group.
TEST_P (OpaqueImageBlitRows, RowsRepeatedByAWholeScaleGiveJucesPixels)
{
    for (const int k : { 2, 3 })
    {
        SCOPED_TRACE ("rows repeated " + std::to_string (k) + " times");
        // These are the distinct rows before scaling; source row y takes row y / k. With k = 3,
        // source rows 0 to 2 repeat row 0 and the height becomes 39. Drawn at y = -3 with k = 2,
        // the first visible row is source row 3, the second of its group.
        const auto rows = noiseImage (juce::Image::RGB, 23, 13, 0xff, k);
        juce::Image source (juce::Image::RGB, 23, 13 * k, false);
        for (int y = 0; y < source.getHeight(); ++y)
            for (int x = 0; x < source.getWidth(); ++x)
                source.setPixelAt (x, y, rows.getPixelAt (x, y / k));
        for (const auto& c : cases())
            expectSameAsJuce (c, source, juce::Image::ARGB, 0xff, GetParam(), k);
    }
}

INSTANTIATE_TEST_SUITE_P (BothConversions, OpaqueImageBlitRows,
                          ::testing::Values (OpaqueImageBlit::RowConversion::fastest, OpaqueImageBlit::RowConversion::scalar),
                          [] (const ::testing::TestParamInfo<OpaqueImageBlit::RowConversion>& info)
                          {
                              // GoogleTest allows only letters and digits in these names, and the
                              // two must differ.
                              return std::string (info.param == OpaqueImageBlit::RowConversion::scalar ? "OnePixelAtATime"
                                                                                                       : "FastestOnThisCpu");
                          });

TEST (OpaqueImageBlit, LeavesOtherFormatsToJuce)
{
    const auto translucent = noiseImage (juce::Image::ARGB, 30, 20, 0x90, 3);
    const auto rgb = noiseImage (juce::Image::RGB, 30, 20, 0xff, 4);
    for (const auto& c : cases())
    {
        // Neither pairing is RGB onto ARGB, so drawAt is expected to return false for each case,
        // even those marked direct.
        expectSameAsJuce (c, translucent, juce::Image::ARGB, 0xff);
        expectSameAsJuce (c, rgb, juce::Image::RGB, 0xff);
    }
}

TEST (OpaqueImageBlit, OpaqueCopyOnlyForFullyOpaqueImages)
{
    auto opaque = noiseImage (juce::Image::ARGB, 9, 5, 0xff, 1);
    const auto copy = OpaqueImageBlit::opaqueCopy (opaque);
    // A fatal check, since comparing pixels means little if the copy kept the ARGB format.
    ASSERT_EQ (copy.getFormat(), juce::Image::RGB);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ (copy.getPixelAt (x, y).getARGB(), opaque.getPixelAt (x, y).getARGB());

    // This is the last pixel of the 9 by 5 image, so a scan for translucency that stops a column
    // or row early would miss it.
    opaque.setPixelAt (8, 4, juce::Colours::red.withAlpha (0.5f));
    EXPECT_EQ (OpaqueImageBlit::opaqueCopy (opaque).getFormat(), juce::Image::ARGB) << "one translucent pixel keeps the blend";
}
