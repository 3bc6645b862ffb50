// The embedded images and fonts: every one is present under the name the editor asks for,
// decodes, and has the frame layout the drawing code cuts it by.
#include <gtest/gtest.h>

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace
{
enum class Kind { image, font };

struct EmbeddedResource
{
    const char* originalName;
    const char* mangledName;
    const char* data;
    int sizeBytes;
    Kind kind;
    int widthPx;   // expected decoded size; 0 for fonts
    int heightPx;
};
void PrintTo (const EmbeddedResource& c, std::ostream* os) { *os << c.originalName; }

// Mangled names are the ones JUCE generates into BinaryData.h; the editor code uses them.
const EmbeddedResource kResources[] = {
    { "bg.png", "bg_png", BinaryData::bg_png, BinaryData::bg_pngSize, Kind::image, 2000, 1500 },
    { "button_strip.png", "button_strip_png", BinaryData::button_strip_png, BinaryData::button_strip_pngSize, Kind::image, 480, 240 },
    { "switch_strip.png", "switch_strip_png", BinaryData::switch_strip_png, BinaryData::switch_strip_pngSize, Kind::image, 400, 100 },
    { "mute_strip.png", "mute_strip_png", BinaryData::mute_strip_png, BinaryData::mute_strip_pngSize, Kind::image, 200, 100 },
    { "solo_strip.png", "solo_strip_png", BinaryData::solo_strip_png, BinaryData::solo_strip_pngSize, Kind::image, 200, 100 },
    { "fxselect_strip.png", "fxselect_strip_png", BinaryData::fxselect_strip_png, BinaryData::fxselect_strip_pngSize, Kind::image, 468, 378 },
    { "knob.png", "knob_png", BinaryData::knob_png, BinaryData::knob_pngSize, Kind::image, 256, 256 },
    { "tw_knob_strip.png", "tw_knob_strip_png", BinaryData::tw_knob_strip_png, BinaryData::tw_knob_strip_pngSize, Kind::image, 8192, 1024 },
    { "tw_knobGREEN_strip.png", "tw_knobGREEN_strip_png", BinaryData::tw_knobGREEN_strip_png, BinaryData::tw_knobGREEN_strip_pngSize, Kind::image, 8192, 1024 },
    { "led_ON.png", "led_ON_png", BinaryData::led_ON_png, BinaryData::led_ON_pngSize, Kind::image, 100, 100 },
    { "undoredo.png", "undoredo_png", BinaryData::undoredo_png, BinaryData::undoredo_pngSize, Kind::image, 1800, 980 },
    { "hp-sym.png", "hpsym_png", BinaryData::hpsym_png, BinaryData::hpsym_pngSize, Kind::image, 750, 500 },
    { "Menlo-Regular.ttf", "MenloRegular_ttf", BinaryData::MenloRegular_ttf, BinaryData::MenloRegular_ttfSize, Kind::font, 0, 0 },
    { "Helvetica Light Regular.otf", "Helvetica_Light_Regular_otf", BinaryData::Helvetica_Light_Regular_otf,
      BinaryData::Helvetica_Light_Regular_otfSize, Kind::font, 0, 0 },
};

juce::Image decode (const char* data, int sizeBytes)
{
    return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (sizeBytes));
}

juce::Image decodeNamed (const char* originalName)
{
    for (const auto& r : kResources)
        if (std::strcmp (r.originalName, originalName) == 0)
            return decode (r.data, r.sizeBytes);
    return {};
}

// 0..255 brightness of a pixel as the icon code sees it: its largest colour channel.
int maxChannel (juce::Colour c)
{
    return std::max ({ static_cast<int> (c.getRed()), static_cast<int> (c.getGreen()), static_cast<int> (c.getBlue()) });
}

class EmbeddedResourceTest : public ::testing::TestWithParam<EmbeddedResource> {};

std::string resourceTestName (const ::testing::TestParamInfo<EmbeddedResource>& info)
{
    return info.param.mangledName;
}
} // namespace

TEST_P (EmbeddedResourceTest, IsEmbeddedUnderItsFileNameAndDecodes)
{
    const auto& r = GetParam();
    ASSERT_NE (r.data, nullptr);
    ASSERT_GT (r.sizeBytes, 0);

    // The lookup by mangled name finds the same bytes and reports the original file name.
    int foundSize = 0;
    EXPECT_EQ (BinaryData::getNamedResource (r.mangledName, foundSize), r.data);
    EXPECT_EQ (foundSize, r.sizeBytes);
    ASSERT_NE (BinaryData::getNamedResourceOriginalFilename (r.mangledName), nullptr);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (r.mangledName), r.originalName);

    if (r.kind == Kind::image)
    {
        const auto image = decode (r.data, r.sizeBytes);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), r.widthPx);
        EXPECT_EQ (image.getHeight(), r.heightPx);
    }
    else
    {
        const auto typeface = juce::Typeface::createSystemTypefaceFor (r.data, static_cast<size_t> (r.sizeBytes));
        ASSERT_NE (typeface, nullptr);
        EXPECT_FALSE (typeface->getName().isEmpty());
        // A face that parsed draws real outlines: "W" at 20 px is wider than 5 px.
        EXPECT_GT (juce::Font (typeface).withHeight (20.0f).getStringWidthFloat ("W"), 5.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (ResourceTests, EmbeddedResourceTest, ::testing::ValuesIn (kResources), resourceTestName);

TEST (ResourceTests, EveryEmbeddedFileIsListed)
{
    // 12 images and 2 fonts, nothing more and nothing missing.
    EXPECT_EQ (BinaryData::namedResourceListSize, static_cast<int> (std::size (kResources)));
}

TEST (ResourceTests, FixedWidthFaceHasEqualAdvancesAndLightFaceIsCffOpenType)
{
    const auto mono = juce::Typeface::createSystemTypefaceFor (BinaryData::MenloRegular_ttf,
                                                                static_cast<size_t> (BinaryData::MenloRegular_ttfSize));
    ASSERT_NE (mono, nullptr);
    const auto font = juce::Font (mono).withHeight (20.0f);
    // Monospaced: ten narrow and ten wide glyphs take the same width (within 0.01 px).
    EXPECT_NEAR (font.getStringWidthFloat ("iiiiiiiiii"), font.getStringWidthFloat ("WWWWWWWWWW"), 0.01f);

    // The light face is CFF-flavoured OpenType: its file starts with the tag "OTTO".
    ASSERT_GE (BinaryData::Helvetica_Light_Regular_otfSize, 4);
    EXPECT_EQ (std::memcmp (BinaryData::Helvetica_Light_Regular_otf, "OTTO", 4), 0);
}

// Knob filmstrips: 4 rows x 32 columns of square cells, frame f at column f % 32, row f / 32,
// the pointer at -135 + 270 f / 127 degrees (0 = up, clockwise).
class KnobStripTest : public ::testing::TestWithParam<const char*> {};

TEST_P (KnobStripTest, HoldsFourRowsOfThirtyTwoSquareFramesWithThePointerWhereTheFrameSays)
{
    const auto strip = decodeNamed (GetParam());
    ASSERT_TRUE (strip.isValid());
    ASSERT_EQ (strip.getWidth() % 32, 0);
    const int cell = strip.getWidth() / 32;
    EXPECT_EQ (cell, 256);
    EXPECT_EQ (strip.getHeight(), 4 * cell);

    for (const int frame : { 0, 20, 31, 32, 64, 95, 100, 127 })
    {
        SCOPED_TRACE ("frame " + std::to_string (frame));
        const int x0 = (frame % 32) * cell;
        const int y0 = (frame / 32) * cell;
        const float centre = cell * 0.5f;

        // Knob centred in its cell: opaque in the middle, transparent in all four corners.
        EXPECT_EQ (strip.getPixelAt (x0 + cell / 2, y0 + cell / 2).getAlpha(), 255);
        for (const auto& corner : { juce::Point<int> (2, 2), juce::Point<int> (cell - 3, 2),
                                    juce::Point<int> (2, cell - 3), juce::Point<int> (cell - 3, cell - 3) })
            EXPECT_EQ (strip.getPixelAt (x0 + corner.x, y0 + corner.y).getAlpha(), 0);

        // The white pointer lies 0.15 cell from the centre at the frame's angle; the opposite
        // side of the cap is dark.
        const double angle = (-135.0 + 270.0 * frame / 127.0) * juce::MathConstants<double>::pi / 180.0;
        const double r = 0.15 * cell;
        const int px = x0 + static_cast<int> (std::lround (centre + r * std::sin (angle)));
        const int py = y0 + static_cast<int> (std::lround (centre - r * std::cos (angle)));
        const int qx = x0 + static_cast<int> (std::lround (centre - r * std::sin (angle)));
        const int qy = y0 + static_cast<int> (std::lround (centre + r * std::cos (angle)));
        EXPECT_GT (maxChannel (strip.getPixelAt (px, py)), 200);
        EXPECT_LT (maxChannel (strip.getPixelAt (qx, qy)), 120);
    }
}

INSTANTIATE_TEST_SUITE_P (ResourceTests, KnobStripTest, ::testing::Values ("tw_knob_strip.png", "tw_knobGREEN_strip.png"));

TEST (ResourceTests, SelectorFrameKLightsTheLightInsideClickBandK)
{
    // The strip is drawn into a 115 px high area clicked in 12 px bands (band k = effect k),
    // so lit light k must sit at (12k + 6) / 115 of the strip's height, within one area pixel.
    const auto strip = decodeNamed ("fxselect_strip.png");
    ASSERT_TRUE (strip.isValid());
    ASSERT_EQ (strip.getWidth() % 9, 0);
    const int frameWidth = strip.getWidth() / 9;
    const int height = strip.getHeight();

    for (int k = 0; k < 9; ++k)
    {
        SCOPED_TRACE ("frame " + std::to_string (k));
        const int x = k * frameWidth + frameWidth / 2;
        // Lit rows are green; find the centre of the run of bright green rows.
        int first = -1, last = -1;
        for (int y = 0; y < height; ++y)
        {
            const auto c = strip.getPixelAt (x, y);
            if (c.getGreen() > 180 && c.getAlpha() > 200)
            {
                if (first < 0)
                    first = y;
                last = y;
            }
        }
        ASSERT_GE (first, 0);
        const double litCentreInArea = (first + last + 1) * 0.5 * 115.0 / height;
        EXPECT_NEAR (litCentreInArea, 12.0 * k + 6.0, 1.0);
        EXPECT_EQ (static_cast<int> (litCentreInArea) / 12, k);
        // Exactly one light lit: the run spans less than one band.
        EXPECT_LT ((last - first + 1) * 115.0 / height, 12.0);
    }
}

struct TwoFrameStrip
{
    const char* name;
    int frameWidthOverHeight;   // 1 for square frames, 2 for the 2:1 slide switch
};
void PrintTo (const TwoFrameStrip& c, std::ostream* os) { *os << c.name; }

class TwoFrameStripTest : public ::testing::TestWithParam<TwoFrameStrip> {};

TEST_P (TwoFrameStripTest, HasTwoDifferentFramesSideBySide)
{
    const auto strip = decodeNamed (GetParam().name);
    ASSERT_TRUE (strip.isValid());
    ASSERT_EQ (strip.getWidth() % 2, 0);
    const int frameWidth = strip.getWidth() / 2;
    EXPECT_EQ (frameWidth, strip.getHeight() * GetParam().frameWidthOverHeight);

    // The off and on frames must differ somewhere (they are the two states of the control).
    int differing = 0;
    for (int y = 0; y < strip.getHeight(); y += 2)
        for (int x = 0; x < frameWidth; x += 2)
            if (strip.getPixelAt (x, y).getARGB() != strip.getPixelAt (x + frameWidth, y).getARGB())
                ++differing;
    EXPECT_GT (differing, 50);
}

INSTANTIATE_TEST_SUITE_P (ResourceTests, TwoFrameStripTest,
                          ::testing::Values (TwoFrameStrip { "button_strip.png", 1 }, TwoFrameStrip { "switch_strip.png", 2 },
                                             TwoFrameStrip { "mute_strip.png", 1 }, TwoFrameStrip { "solo_strip.png", 1 }),
                          [] (const auto& info) { return std::string (info.param.name).substr (0, std::strlen (info.param.name) - 4); });

TEST (ResourceTests, BackgroundIsFourToThreeWithLightPanelsUnderTheBlackKnobCaptions)
{
    const auto bg = decodeNamed ("bg.png");
    ASSERT_TRUE (bg.isValid());
    EXPECT_EQ (bg.getWidth() * 3, bg.getHeight() * 4);
    ASSERT_GE (bg.getWidth(), 1000);
    const float scale = bg.getWidth() / 1000.0f;   // file pixels per editor pixel

    // Effect captions are drawn in black; at 1000 x 750 a slot at x has its caption rows at
    // y 567 and 637 (11 high) over the knob columns x + 17 and x + 84 (52 wide), and the
    // "sync" caption at (x + 61, 627, 30, 11). Their middles must be light (luminance > 150 of 255).
    for (const int slotX : { 35, 238, 442 })
    {
        const juce::Point<float> middles[] = { { slotX + 43.0f, 572.5f }, { slotX + 110.0f, 572.5f },
                                               { slotX + 43.0f, 642.5f }, { slotX + 110.0f, 642.5f },
                                               { slotX + 76.0f, 632.5f } };
        for (const auto& p : middles)
        {
            SCOPED_TRACE ("slot x " + std::to_string (slotX) + " at " + p.toString().toStdString());
            const auto c = bg.getPixelAt (static_cast<int> (p.x * scale), static_cast<int> (p.y * scale));
            EXPECT_GT (c.getPerceivedBrightness() * 255.0f, 150.0f);
        }
    }
    // White text elsewhere needs a dark ground: the visualizer well and the preset bar.
    for (const auto& p : { juce::Point<float> (300.0f, 250.0f), juce::Point<float> (311.0f, 91.0f) })
        EXPECT_LT (bg.getPixelAt (static_cast<int> (p.x * scale), static_cast<int> (p.y * scale)).getPerceivedBrightness() * 255.0f, 40.0f);
}

TEST (ResourceTests, IconSheetsAreDarkStrokesOnWhite)
{
    // The icon code keeps pixels whose largest channel is at most 229 and drops the rest.
    struct Sheet { const char* name; int parts; };
    for (const auto& sheet : { Sheet { "undoredo.png", 2 }, Sheet { "hp-sym.png", 1 } })
    {
        SCOPED_TRACE (sheet.name);
        const auto image = decodeNamed (sheet.name);
        ASSERT_TRUE (image.isValid());
        const int partWidth = image.getWidth() / sheet.parts;
        // Shrunk twentyfold each part is still at least 2 x 2 px.
        EXPECT_GE (partWidth / 20, 2);
        EXPECT_GE (image.getHeight() / 20, 2);
        for (int part = 0; part < sheet.parts; ++part)
        {
            int dark = 0;
            for (int y = 0; y < image.getHeight(); y += 4)
                for (int x = part * partWidth; x < (part + 1) * partWidth; x += 4)
                    if (maxChannel (image.getPixelAt (x, y)) <= 229)
                        ++dark;
            const int samples = (image.getHeight() / 4) * (partWidth / 4);
            // Strokes cover a visible share of the part (5 % to 60 %).
            EXPECT_GT (dark, samples / 20);
            EXPECT_LT (dark, samples * 3 / 5);
            EXPECT_GT (maxChannel (image.getPixelAt (part * partWidth + 2, 2)), 240);
        }
    }
    // Undo and redo are mirror images, not the same picture.
    const auto undoRedo = decodeNamed ("undoredo.png");
    const int half = undoRedo.getWidth() / 2;
    int mirroredMatches = 0, straightMatches = 0, samples = 0;
    for (int y = 0; y < undoRedo.getHeight(); y += 7)
        for (int x = 0; x < half; x += 7)
        {
            const bool dark = maxChannel (undoRedo.getPixelAt (x, y)) < 128;
            mirroredMatches += dark == (maxChannel (undoRedo.getPixelAt (undoRedo.getWidth() - 1 - x, y)) < 128);
            straightMatches += dark == (maxChannel (undoRedo.getPixelAt (half + x, y)) < 128);
            ++samples;
        }
    EXPECT_GT (mirroredMatches, samples * 98 / 100);
    EXPECT_LT (straightMatches, samples * 95 / 100);
}

TEST (ResourceTests, LitLedIsOpaqueInTheMiddleAndClearAtTheEdges)
{
    const auto led = decodeNamed ("led_ON.png");
    ASSERT_TRUE (led.isValid());
    EXPECT_EQ (led.getPixelAt (50, 50).getAlpha(), 255);
    EXPECT_GT (led.getPixelAt (50, 50).getGreen(), 180);
    for (const auto& corner : { juce::Point<int> (0, 0), juce::Point<int> (99, 0), juce::Point<int> (0, 99), juce::Point<int> (99, 99) })
        EXPECT_EQ (led.getPixelAt (corner.x, corner.y).getAlpha(), 0);
}
