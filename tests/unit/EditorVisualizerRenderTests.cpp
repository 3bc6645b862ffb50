#include "EditorTestSupport.h"
#include "VisualizerTestSupport.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "ui/visualizer/VisualizerRules.h"

#include <gtest/gtest.h>

#include <cmath>

using visualizer_test::VisualizerFixture;
using namespace VisualizerRules;

namespace
{
constexpr juce::uint32 background = 0xff262626u;

juce::uint32 pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

// The row of the cap dot for a level on a display of height h over lo .. hi dB.
int capRow (float peak, int h, float lo, float hi)
{
    const auto y = (float) h - (juce::jlimit (lo, hi, peakToDb (peak)) - lo) * (float) h / (hi - lo);
    return (int) (y / 3.0f);
}

void setLaneMuted (StateManager& state, int lane, bool muted)
{
    state.set_parameter_value ((size_t) ParamIndex::lane (lane, ParamIndex::Lane::MUTE), muted ? 0.0f : 1.0f);
}

void setLaneSoloed (StateManager& state, int lane, bool soloed)
{
    state.set_parameter_value ((size_t) ParamIndex::lane (lane, ParamIndex::Lane::SOLO), soloed ? 1.0f : 0.0f);
}
} // namespace

// ---- column colours -------------------------------------------------------------------------------

struct DotCase
{
    const char* label;
    int hardEvery, softEvery; // marks in the fed signal
    int mutedLane, soloedLane; // 0 none, else lane 1..3
    juce::uint32 body, cap;
};
void PrintTo (const DotCase& c, std::ostream* os) { *os << c.label; }

class EditorVisualizerDots : public ::testing::TestWithParam<DotCase>
{
};

// A full redraw of a display whose history holds a steady signal at 0.5 (-6 dB): every bar has
// its cap dot at the row of -6 dB and body dots down to the bottom, in the colours of its class.
TEST_P (EditorVisualizerDots, BodyAndCapColoursAtDotCentres)
{
    const auto& c = GetParam();
    VisualizerFixture f (48000.0);
    f.state().set_parameter_value (ParamIndex::TD_AMPLITUDE_SCOPE, 5.0f); // -70 .. +6 dB
    for (int lane = 0; lane < 3; ++lane)
    {
        setLaneMuted (f.state(), lane, lane + 1 == c.mutedLane);
        setLaneSoloed (f.state(), lane, lane + 1 == c.soloedLane);
    }
    auto& viz = f.make (540, 293);
    f.feed (0.5f, 144000, c.hardEvery, c.softEvery);
    ASSERT_TRUE (viz.renderPass()) << "the first pass after resized() redraws everything";

    const auto image = viz.getDisplayImage();
    ASSERT_EQ (image.getWidth(), 540);
    const auto u = capRow (0.5f, 293, -70.0f, 6.0f);
    ASSERT_EQ (u, 15);
    for (const auto x : { 0, 270, 537 })
    {
        EXPECT_EQ (pixel (image, x + 1, 3 * u + 1), c.cap) << c.label << " x " << x;
        EXPECT_EQ (pixel (image, x + 1, 3 * (u + 1) + 1), c.body) << c.label << " x " << x;
        EXPECT_EQ (pixel (image, x + 1, 3 * 96 + 1), c.body) << c.label << " bottom row";
        EXPECT_EQ (pixel (image, x + 1, 3 * (u - 1) + 1), background) << c.label << " above the cap";
    }
}

INSTANTIATE_TEST_SUITE_P (
    ClassesAndLaneStates, EditorVisualizerDots,
    ::testing::Values (DotCase { "hard", 1, 0, 0, 0, 0xff66ff44u, 0xff99ff77u },
                       DotCase { "soft", 0, 2, 0, 0, 0xff2d8a4eu, 0xff4db86au },
                       DotCase { "neither", 0, 0, 0, 0, 0xffd8d8d8u, 0xfff0f0f0u },
                       DotCase { "hard and soft marks: hard wins", 1, 2, 0, 0, 0xff66ff44u, 0xff99ff77u },
                       DotCase { "hard, lane 1 muted", 1, 0, 1, 0, 0xff404040u, 0xff555555u },
                       DotCase { "hard, lane 2 muted", 1, 0, 2, 0, 0xff66ff44u, 0xff99ff77u },
                       DotCase { "soft, lane 2 soloed", 0, 2, 0, 2, 0xff2d8a4eu, 0xff4db86au },
                       DotCase { "hard, lane 2 soloed", 1, 0, 0, 2, 0xff404040u, 0xff555555u },
                       DotCase { "neither, lane 2 soloed", 0, 0, 0, 2, 0xff404040u, 0xff555555u },
                       DotCase { "neither, lane 3 muted", 0, 0, 3, 0, 0xff404040u, 0xff555555u },
                       DotCase { "neither, lane 3 soloed", 0, 0, 0, 3, 0xffd8d8d8u, 0xfff0f0f0u }));

// Bars of every level, class and dimming drawn by drawColumns have exactly the pixels of their dots
// filled one by one as rounded 2 x 2 squares over the background. With one sample per pixel, the bar
// at x shows samples x .. x + 2.
TEST (EditorVisualizerRender, BarsEqualTheirDotsFilledOneByOne)
{
    VisualizerFixture f (48000.0);
    auto& viz = f.make (541, 293);
    setLaneMuted (f.state(), 2, true); // lane 3: "neither" bars dimmed
    LaneAudibility lanes;
    lanes.muted[2] = true;

    constexpr int width = 300, height = 293;
    TransientVisualizer::RenderSnapshot snapshot;
    snapshot.width = width;
    snapshot.height = height;
    snapshot.samplesPerPixel = 1;
    for (int i = 0; i < width; ++i)
    {
        const auto bar = i / 3;
        snapshot.samples.push_back ((i % 3 == 1 ? 1.0f : 0.3f) * std::pow (0.93f, (float) (bar % 80)) * (bar % 7 == 3 ? 0.0f : 1.0f));
        snapshot.hard.push_back (bar % 3 == 0 && i % 3 == 2 ? 1 : 0);
        snapshot.soft.push_back (bar % 3 != 2 && i % 3 == 0 ? 1 : 0);
    }

    juce::Image drawn (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    {
        juce::Graphics g (drawn);
        g.fillAll (juce::Colour (background));
        viz.drawColumns (g, snapshot, 0, width);
    }

    juce::Image expected (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    {
        juce::Graphics g (expected);
        g.fillAll (juce::Colour (background));
        const auto range = viz.getDisplayRangeDb();
        for (int x = 0; x < width; x += 3)
        {
            float peak = 0.0f;
            bool hard = false, soft = false;
            for (int i = x; i < x + 3; ++i)
            {
                peak = juce::jmax (peak, std::abs (snapshot.samples[(size_t) i]));
                hard = hard || snapshot.hard[(size_t) i] != 0;
                soft = soft || snapshot.soft[(size_t) i] != 0;
            }
            const auto columnClass = hard ? ColumnClass::hard : (soft ? ColumnClass::soft : ColumnClass::other);
            const auto colours = columnColours (columnClass, lanes.isDimmed (columnClass));
            const auto u = capRow (peak, height, range.getStart(), range.getEnd());
            for (int row = juce::jmax (0, u); row < height / 3; ++row)
            {
                g.setColour (colours.body);
                g.fillRoundedRectangle ((float) x + 0.5f, 3.0f * (float) row + 0.5f, 2.0f, 2.0f, 0.6f);
                if (row == u)
                {
                    g.setColour (colours.cap);
                    g.fillRoundedRectangle ((float) x + 0.5f, 3.0f * (float) row + 0.5f, 2.0f, 2.0f, 0.6f);
                }
            }
        }
    }

    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing += pixel (drawn, x, y) != pixel (expected, x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST (EditorVisualizerRender, QuietPeaksAndFullScaleReachTheirEnds)
{
    // Below 1/1023 a peak reads -100 dB and draws nothing; at or above full scale it reads 0 dB.
    EXPECT_FLOAT_EQ (peakToDb (0.0005f), -100.0f);
    EXPECT_NEAR (peakToDb (1.0f), 0.0f, 1.0e-5f);
    EXPECT_NEAR (peakToDb (4.0f), 0.0f, 1.0e-5f);
    EXPECT_NEAR (dbTable()[1], -60.2f, 0.01f);

    VisualizerFixture f (48000.0);
    auto& viz = f.make (540, 293);
    f.feed (0.0005f, 144000, 1, 0);
    ASSERT_TRUE (viz.renderPass());
    const auto image = viz.getDisplayImage();
    for (int row = 0; row < 97; ++row)
        ASSERT_EQ (pixel (image, 538, 3 * row + 1), background) << "row " << row;
}

// ---- scrolling ------------------------------------------------------------------------------------

// 48 kHz over 540 pixels: 266 samples a pixel. 800 new samples are three columns: the picture moves
// left by one whole 3-pixel bar and one new bar is drawn at the right edge.
TEST (EditorVisualizerRender, EightHundredSamplesScrollOneBar)
{
    VisualizerFixture f (48000.0);
    f.state().set_parameter_value (ParamIndex::TD_AMPLITUDE_SCOPE, 5.0f);
    auto& viz = f.make (540, 293);
    viz.update();
    ASSERT_TRUE (viz.renderPass()); // full redraw of the empty display

    f.feed (0.5f, 800, 1, 0);
    ASSERT_TRUE (viz.renderPass());
    EXPECT_EQ (viz.snapshotColumnsForTesting(), 3);
    auto image = viz.getDisplayImage();
    const auto u = capRow (0.5f, 293, -70.0f, 6.0f);
    EXPECT_EQ (pixel (image, 538, 3 * u + 1), 0xff99ff77u) << "the new bar at the right edge";
    EXPECT_EQ (pixel (image, 535, 3 * u + 1), background) << "left of it, the old (empty) picture";

    // 500 samples are one column and a bit: less than a bar, nothing is drawn or published.
    f.feed (0.0f, 500);
    EXPECT_FALSE (viz.renderPass());
    // 300 more complete the next bar (of silence): the hard bar moves left by three pixels.
    f.feed (0.0f, 300);
    ASSERT_TRUE (viz.renderPass());
    image = viz.getDisplayImage();
    EXPECT_EQ (pixel (image, 535, 3 * u + 1), 0xff99ff77u) << "moved left by one bar";
    EXPECT_EQ (pixel (image, 538, 3 * u + 1), background);
}

// Over many frames the picture moves exactly as far as the samples that arrived (within one bar):
// the remainder of a frame is carried once, not also as a column fraction.
TEST (EditorVisualizerRender, ScrollKeepsPaceWithTheAudio)
{
    VisualizerFixture f (48000.0);
    auto& viz = f.make (540, 293);
    viz.update();
    viz.renderPass();
    int columns = 0;
    for (int frame = 0; frame < 600; ++frame)
    {
        f.feed (0.1f, 800);
        viz.renderPass();
        columns += viz.snapshotColumnsForTesting();
    }
    EXPECT_EQ (columns, 600 * 800 / 266);
}

TEST (EditorVisualizerRender, HundredTwentyIdlePassesGiveAFullRedraw)
{
    VisualizerFixture f (48000.0);
    auto& viz = f.make (540, 293);
    viz.update();
    ASSERT_TRUE (viz.renderPass());
    f.feed (0.5f, 100);
    EXPECT_FALSE (viz.renderPass()) << "less than a column";

    for (int pass = 1; pass < 120; ++pass)
        ASSERT_FALSE (viz.renderPass()) << "idle pass " << pass;
    EXPECT_TRUE (viz.renderPass()) << "the 120th idle pass redraws the whole picture";
    EXPECT_FALSE (viz.isFullRedrawPending());
    EXPECT_FALSE (viz.renderPass());
}

TEST (EditorVisualizerRender, PixelScaleTwoPublishesTwiceTheSizeAndPaintsItUnscaled)
{
    VisualizerFixture f (48000.0);
    f.state().set_parameter_value (ParamIndex::TD_AMPLITUDE_SCOPE, 5.0f);
    auto& viz = f.make (540, 293);

    // Painting at scale 2 tells the renderer the display's pixel scale.
    juce::Image screen (juce::Image::RGB, 1080, 586, true);
    {
        juce::Graphics g (screen);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        viz.paintEntireComponent (g, false);
    }
    EXPECT_FLOAT_EQ (viz.getDisplayScale(), 2.0f);

    f.feed (0.5f, 144000, 1, 0);
    ASSERT_TRUE (viz.renderPass());
    const auto image = viz.getDisplayImage();
    EXPECT_EQ (image.getWidth(), 1080);
    EXPECT_EQ (image.getHeight(), 586);

    {
        juce::Graphics g (screen);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        viz.paintEntireComponent (g, false);
    }
    // The published copy lands pixel for pixel: a body dot's centre (x + 1, 3i + 1) at 2x.
    const auto row = capRow (0.5f, 293, -70.0f, 6.0f) + 20;
    EXPECT_EQ (pixel (screen, 2 * 301 + 1, 2 * (3 * row + 1) + 1), 0xff66ff44u);
    EXPECT_EQ (pixel (screen, 2 * 301 + 1, 2 * (3 * row + 1) + 1), pixel (image, 2 * 301 + 1, 2 * (3 * row + 1) + 1));

    // Scrolling at 2x: silence arrives, the picture moves by whole bars on the scaled copy too,
    // and the silent bars at the right edge are background.
    const auto cap = capRow (0.5f, 293, -70.0f, 6.0f);
    const auto before = pixel (viz.getDisplayImage(), 2 * 535 + 1, 2 * (3 * cap + 1) + 1);
    EXPECT_EQ (before, 0xff99ff77u);
    for (int frame = 0; frame < 10; ++frame)
    {
        f.feed (0.0f, 800);
        viz.renderPass();
    }
    const auto scrolled = viz.getDisplayImage();
    ASSERT_EQ (scrolled.getWidth(), 1080);
    EXPECT_EQ (pixel (scrolled, 2 * 538 + 1, 2 * (3 * cap + 1) + 1), background) << "silence at the right edge";
    EXPECT_EQ (pixel (scrolled, 2 * 520 + 1, 2 * (3 * cap + 1) + 1), background);
    EXPECT_EQ (pixel (scrolled, 2 * 490 + 1, 2 * (3 * cap + 1) + 1), 0xff99ff77u) << "the older picture, moved left";
    EXPECT_EQ (pixel (scrolled, 2 * 490, 2 * (3 * cap + 1)), pixel (scrolled, 2 * 490 + 1, 2 * (3 * cap + 1) + 1))
        << "each source pixel is a 2 x 2 block";
}

// Two displays of width x 293 fed alike, one at pixel scale 1 and one at another scale, each past
// its first full redraw.
struct TwoScales
{
    explicit TwoScales (float scale, int width = 541) : viz1 (one.make (width, 293)), vizScaled (scaled.make (width, 293))
    {
        vizScaled.setDisplayScaleForTesting (scale);
        for (auto* v : { &viz1, &vizScaled })
        {
            v->update();
            v->renderPass();
        }
    }

    // The same signal to both; whether both published a frame (they always agree).
    bool feedAndRender (float value, int samples, int hardEvery, int softEvery)
    {
        one.feed (value, samples, hardEvery, softEvery);
        scaled.feed (value, samples, hardEvery, softEvery);
        const bool drew = viz1.renderPass();
        EXPECT_EQ (vizScaled.renderPass(), drew);
        return drew;
    }

    VisualizerFixture one { 48000.0 }, scaled { 48000.0 };
    TransientVisualizer& viz1;
    TransientVisualizer& vizScaled;
};

// The pixels of `image` that differ from the scale-1 picture as the scaled display must show it:
// at a whole multiple of its size each pixel a k x k square, otherwise JUCE's stretch of the whole
// picture (whose last column and row are only partly covered and keep part of what lay there).
int differingFromScaled (const juce::Image& image, const juce::Image& picture)
{
    const auto k = image.getWidth() / picture.getWidth();
    const bool whole = k >= 2 && image.getWidth() == k * picture.getWidth() && image.getHeight() == k * picture.getHeight();
    juce::Image expected (juce::Image::RGB, image.getWidth(), image.getHeight(), true);
    if (! whole)
    {
        juce::Graphics g (expected);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (picture, 0, 0, image.getWidth(), image.getHeight(), 0, 0, picture.getWidth(), picture.getHeight());
    }
    int differing = 0;
    const auto right = whole ? image.getWidth() : image.getWidth() - 1;
    const auto bottom = whole ? image.getHeight() : image.getHeight() - 1;
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < right; ++x)
            differing += pixel (image, x, y) != (whole ? pixel (picture, x / k, y / k) : pixel (expected, x, y)) ? 1 : 0;
    return differing;
}

// At pixel scale 2 the published picture, scrolled frame after frame (far past a whole turn of its
// width), is pixel for pixel the picture at scale 1 with every pixel doubled.
TEST (EditorVisualizerRender, ScaleTwoPictureIsTheScaleOnePictureDoubledWhileScrolling)
{
    TwoScales f (2.0f);

    for (int frame = 0; frame < 300; ++frame)
    {
        const auto value = 0.02f + 0.9f * (float) ((frame * 37) % 100) / 100.0f;
        f.feedAndRender (value, 800, frame % 3 == 0 ? 1 : 0, frame % 3 == 1 ? 2 : 0);
        if (frame % 50 != 49)
            continue;
        const auto image1 = f.viz1.getDisplayImage();
        const auto image2 = f.vizScaled.getDisplayImage();
        ASSERT_EQ (image2.getWidth(), 2 * image1.getWidth());
        int differing = 0;
        for (int y = 0; y < image2.getHeight(); ++y)
            for (int x = 0; x < image2.getWidth(); ++x)
                differing += pixel (image2, x, y) != pixel (image1, x / 2, y / 2) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "frame " << frame;
    }
}

// Frame after frame, far past a whole turn of the display's width, each picture is the one before
// moved left by whole bars, and only the bars at the right edge are new. At a scale that is not a
// whole number the picture is the scale-1 picture stretched.
TEST (EditorVisualizerRender, ScrollingMovesThePictureAndDrawsOnlyTheNewBars)
{
    TwoScales f (1.5f);

    auto previous = f.viz1.getDisplayImage();
    int totalShift = 0;
    for (int frame = 0; frame < 400; ++frame)
    {
        const auto value = 0.02f + 0.9f * (float) ((frame * 53) % 100) / 100.0f;
        const auto samples = 400 + (frame * 97) % 900; // bars of one, two and three columns' worth
        if (! f.feedAndRender (value, samples, frame % 3 == 0 ? 1 : 0, frame % 3 == 1 ? 2 : 0))
            continue;

        const auto picture = f.viz1.getDisplayImage();
        // The shift: the smallest whole number of bars that lines the old picture up with the new.
        int shift = -1;
        for (int n = 3; n <= 60 && shift < 0; n += 3)
        {
            bool same = true;
            for (int y = 0; y < picture.getHeight() && same; y += 2)
                for (int x = 0; x + n < picture.getWidth() && same; ++x)
                    same = pixel (picture, x, y) == pixel (previous, x + n, y);
            if (same)
                shift = n;
        }
        ASSERT_GT (shift, 0) << "frame " << frame << ": the old picture is not there, moved left by whole bars";
        totalShift += shift;
        previous = picture;

        if (frame % 40 == 39)
        {
            const auto image = f.vizScaled.getDisplayImage();
            juce::Image expected (juce::Image::RGB, image.getWidth(), image.getHeight(), true);
            {
                juce::Graphics g (expected);
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                g.drawImage (picture, 0, 0, image.getWidth(), image.getHeight(), 0, 0, picture.getWidth(), picture.getHeight());
            }
            // The last column and row are only partly covered by the stretch and keep part of
            // what lay there before; every other pixel is the stretched picture's.
            int differing = 0;
            for (int y = 0; y + 1 < image.getHeight(); ++y)
                for (int x = 0; x + 1 < image.getWidth(); ++x)
                    differing += pixel (image, x, y) != pixel (expected, x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0) << "frame " << frame << " at scale 1.5";
        }
    }
    EXPECT_GT (totalShift, 2 * 541) << "the picture turned more than twice";
}

// Every pixel scale a host may give, a scale a hair off a whole number included (541 x 1.99905
// rounds to 1081 columns, one short of twice 541): the published picture has the display's size at
// that scale, is written only inside it (the AddressSanitizer build reports any write past it), and
// shows the scale-1 picture, frame after frame past a whole turn of the ring. Painting at the scale
// shows the published picture pixel for pixel.
struct ScaleCase
{
    float scale;
    int width;
};

inline void PrintTo (const ScaleCase& c, std::ostream* out)
{
    *out << "scale " << c.scale << ", width " << c.width;
}

class EditorVisualizerScales : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P (EditorVisualizerScales, PublishedPictureIsTheScaleOnePictureAtTheDisplaysSize)
{
    const auto [scale, width] = GetParam();
    TwoScales f (scale, width);
    for (auto* fixture : { &f.one, &f.scaled }) // -70 .. +6 dB: both threshold lines in the upper part
        fixture->state().set_parameter_value (ParamIndex::TD_AMPLITUDE_SCOPE, 5.0f);
    const auto scaledWidth = juce::roundToInt ((float) width * scale);
    const auto scaledHeight = juce::roundToInt (293.0f * scale);

    int published = 0;
    for (int frame = 0; frame < 120; ++frame)
    {
        const auto value = 0.02f + 0.9f * (float) ((frame * 37) % 100) / 100.0f;
        if (f.feedAndRender (value, 1600, frame % 3 == 0 ? 1 : 0, frame % 3 == 1 ? 2 : 0))
            ++published;
        if (frame % 40 != 39)
            continue;
        const auto image = f.vizScaled.getDisplayImage();
        ASSERT_EQ (image.getWidth(), scaledWidth) << "frame " << frame;
        ASSERT_EQ (image.getHeight(), scaledHeight) << "frame " << frame;
        EXPECT_EQ (differingFromScaled (image, f.viz1.getDisplayImage()), 0) << "frame " << frame;
    }
    EXPECT_GT (published, 100) << "the picture scrolled on nearly every frame";

    juce::Image screen (juce::Image::ARGB, scaledWidth, scaledHeight, true);
    {
        juce::Graphics g (screen);
        g.addTransform (juce::AffineTransform::scale (scale));
        f.vizScaled.paintEntireComponent (g, false);
    }
    const auto image = f.vizScaled.getDisplayImage();
    // Right of the scale strip, clear of the threshold lines and the 0 dB line: the picture itself.
    int differing = 0;
    for (int y = scaledHeight * 3 / 4; y < scaledHeight - 2; ++y)
        for (int x = scaledWidth / 4; x < scaledWidth / 3; ++x)
            differing += pixel (screen, x, y) != pixel (image, x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0) << "painted at the scale, the published picture lands pixel for pixel";
}

INSTANTIATE_TEST_SUITE_P (HostScales, EditorVisualizerScales,
                          ::testing::Values (ScaleCase { 1.99905f, 541 }, ScaleCase { 1.99905f, 540 }, ScaleCase { 2.0004f, 541 },
                                             ScaleCase { 1.25f, 541 }, ScaleCase { 1.5f, 541 }, ScaleCase { 1.75f, 541 },
                                             ScaleCase { 2.0f, 541 }, ScaleCase { 3.0f, 541 }, ScaleCase { 2.9996f, 541 }),
                          [] (const ::testing::TestParamInfo<ScaleCase>& info)
                          {
                              auto name = "Scale" + juce::String (info.param.scale, 5).trimCharactersAtEnd ("0").trimCharactersAtEnd (".").replaceCharacter ('.', '_')
                                          + "Width" + juce::String (info.param.width);
                              return name.toStdString();
                          });

TEST (EditorVisualizerRender, WholeScalePathOnlyForAnExactMultiple)
{
    EXPECT_EQ (TransientVisualizer::wholeScaleOf (541, 293, 1082, 586), 2);
    EXPECT_EQ (TransientVisualizer::wholeScaleOf (541, 293, 1081, 586), 0) << "541 x 1.99905";
    EXPECT_EQ (TransientVisualizer::wholeScaleOf (541, 293, 1082, 585), 0);
    EXPECT_EQ (TransientVisualizer::wholeScaleOf (541, 293, 1623, 879), 3);
    EXPECT_EQ (TransientVisualizer::wholeScaleOf (541, 293, 812, 440), 0) << "1.5";
    EXPECT_EQ (TransientVisualizer::wholeScaleOf (541, 293, 541, 293), 0) << "scale 1 publishes the front itself";
    EXPECT_EQ (TransientVisualizer::wholeScaleOf (0, 0, 0, 0), 0);
}

TEST (EditorVisualizerRender, ZeroSizedDisplayRendersNothing)
{
    VisualizerFixture f (48000.0);
    auto& viz = f.make (0, 0);
    f.feed (0.5f, 1000);
    EXPECT_FALSE (viz.renderPass());
    EXPECT_FALSE (viz.getDisplayImage().isValid());
    juce::Image screen (juce::Image::RGB, 10, 10, true);
    juce::Graphics g (screen);
    viz.paintEntireComponent (g, false); // no image, no crash
}

// ---- painting ---------------------------------------------------------------------------------------

TEST (EditorVisualizerPaint, ThresholdLinesHandlesAndScaleTicks)
{
    VisualizerFixture f (48000.0);
    f.state().set_parameter_value (ParamIndex::TD_AMPLITUDE_SCOPE, 5.0f); // 64 dB: -70 .. +6
    f.state().set_parameter_value (ParamIndex::TD_THRESHOLD_A, -20.0f);
    f.state().set_parameter_value (ParamIndex::TD_THRESHOLD_B, -40.0f);
    auto& viz = f.make (541, 293);
    viz.update();
    viz.renderPass();

    juce::Image screen (juce::Image::RGB, 541, 293, true);
    {
        juce::Graphics g (screen);
        viz.paintEntireComponent (g, false);
    }
    // Line 1 at floor(293 - 50 * 293 / 76) + 0.5 = 100.5: the 2-pixel line y - 1 .. y + 1 covers
    // row 100 whole and rows 99 and 101 half.
    const auto y1 = thresholdLineY (-20.0f, 293.0f, -70.0f, 6.0f);
    EXPECT_FLOAT_EQ (y1, 100.5f);
    EXPECT_EQ (pixel (screen, 150, 100), 0xffffffffu);
    EXPECT_GT (screen.getPixelAt (150, 99).getRed(), 0x80);
    EXPECT_LT (screen.getPixelAt (150, 99).getRed(), 0xff);
    EXPECT_EQ (pixel (screen, 150, 102), background);
    // The handle of line 1 is lane 1's green, of line 2 lane 2's.
    const auto handle1 = screen.getPixelAt (270 - 10, 104);
    EXPECT_GT (handle1.getGreen(), 200);
    EXPECT_LT (handle1.getRed(), 160);
    const auto y2 = (int) thresholdLineY (-40.0f, 293.0f, -70.0f, 6.0f);
    const auto handle2 = screen.getPixelAt (270 - 10, y2 + 3);
    EXPECT_GT (handle2.getGreen(), 100);
    EXPECT_LT (handle2.getGreen(), 200);

    // Ticks of the 64 dB scale at height 293: +6 (y 0) is too close to the edge; 0 .. -64 are drawn.
    const std::vector<float> expectedTicks { 6.0f, 0.0f, -6.0f, -12.0f, -18.0f, -32.0f, -48.0f, -64.0f };
    EXPECT_EQ (scaleTickValues (5.0f), expectedTicks);
    const auto brightness = [&] (int x, float y)
    {
        const auto row = (int) std::floor (y);
        return juce::jmax (screen.getPixelAt (x, row).getBrightness(), screen.getPixelAt (x, row - 1).getBrightness(),
                           screen.getPixelAt (x, row + 1).getBrightness());
    };
    const auto backgroundBrightness = juce::Colour (background).getBrightness();
    for (const auto tick : { 0.0f, -12.0f, -32.0f, -64.0f })
        EXPECT_GT (brightness (3, yForDb (tick, 293.0f, -70.0f, 6.0f)), backgroundBrightness + 0.03f) << tick;
    EXPECT_FLOAT_EQ (brightness (3, 3.0f), backgroundBrightness) << "+6 dB lies at y 0: skipped";
    EXPECT_FLOAT_EQ (brightness (3, 40.0f), backgroundBrightness) << "no tick between +0 and -6 dB";

    // The 0 dB line is dashed: 4 pixels on, 4 off.
    const auto zeroRow = (int) std::floor (yForDb (0.0f, 293.0f, -70.0f, 6.0f) - 0.5f);
    EXPECT_NE (pixel (screen, 98, zeroRow), background);
    EXPECT_EQ (pixel (screen, 102, zeroRow), background);
    EXPECT_NE (pixel (screen, 106, zeroRow), background);
}

TEST (EditorVisualizerPaint, TickLabelTexts)
{
    EXPECT_EQ (scaleTickLabel (6.0f), "+6 dB");
    EXPECT_EQ (scaleTickLabel (0.0f), "0 dB");
    EXPECT_EQ (scaleTickLabel (-12.0f), "-12 dB");
    const std::vector<float> sixDb { 6.0f, 0.0f, -6.0f, -6.0f };
    EXPECT_EQ (scaleTickValues (0.0f), sixDb) << "-6 twice on the 6 dB scale";
}

// ---- threshold interaction ------------------------------------------------------------------------

TEST (EditorVisualizerThresholds, TargetRule)
{
    const struct
    {
        float y, line1, line2;
        ThresholdTarget expected;
    } cases[] = {
        { 100.0f, 100.0f, 200.0f, ThresholdTarget::one },
        { 200.0f, 100.0f, 200.0f, ThresholdTarget::two },
        { 150.0f, 100.0f, 200.0f, ThresholdTarget::none },
        { 120.0f, 100.0f, 200.0f, ThresholdTarget::one },   // exactly 20 px away
        { 120.5f, 100.0f, 200.0f, ThresholdTarget::none },
        { 105.0f, 100.0f, 110.0f, ThresholdTarget::two },   // between two lines 10 px apart
        { 104.0f, 100.0f, 110.0f, ThresholdTarget::one },
        { 100.0f, 100.0f, 100.0f, ThresholdTarget::two },   // stacked lines: 2 on top
    };
    for (const auto& c : cases)
        EXPECT_EQ (pickThreshold (c.y, c.line1, c.line2), c.expected) << c.y << " " << c.line1 << " " << c.line2;
}

TEST (EditorVisualizerThresholds, DragsAreCoupledAndClampedToTheRange)
{
    VisualizerFixture f (48000.0);
    f.state().set_parameter_value (ParamIndex::TD_AMPLITUDE_SCOPE, 5.0f);
    f.state().set_parameter_value (ParamIndex::TD_THRESHOLD_A, -20.0f);
    f.state().set_parameter_value (ParamIndex::TD_THRESHOLD_B, -40.0f);
    auto& viz = f.make (541, 300);
    viz.update();
    int grabbedOne = 0, grabbedTwo = 0;
    viz.onThresholdGrabbed = [&] (bool one) { (one ? grabbedOne : grabbedTwo) += 1; };

    const auto y = [] (float db) { return juce::roundToInt (yForDb (db, 300.0f, -70.0f, 6.0f)); };
    using editor_test::mouseAt;

    // Threshold 1 dragged far below threshold 2 stops at threshold 2's value.
    viz.mouseDown (mouseAt (viz, { 300, y (-20.0f) }));
    EXPECT_TRUE (viz.isDragging());
    viz.mouseDrag (mouseAt (viz, { 300, y (-60.0f) }));
    viz.mouseUp (mouseAt (viz, { 300, y (-60.0f) }));
    EXPECT_FLOAT_EQ (f.state().get_raw_value (ParamIndex::TD_THRESHOLD_A), -40.0f);
    EXPECT_EQ (grabbedOne, 1);

    // Threshold 1 dragged past the top edge stops at the range's top, +6 dB.
    viz.mouseDown (mouseAt (viz, { 300, y (-40.0f) - 18 }));
    ASSERT_EQ (grabbedTwo, 1) << "lines stacked at -40 dB: threshold 2 is on top";
    viz.mouseUp (mouseAt (viz, { 300, y (-40.0f) - 18 }));
    f.state().set_parameter_value (ParamIndex::TD_THRESHOLD_A, -10.0f);
    viz.update();
    viz.mouseDown (mouseAt (viz, { 300, y (-10.0f) }));
    viz.mouseDrag (mouseAt (viz, { 300, -50 }));
    viz.mouseUp (mouseAt (viz, { 300, -50 }));
    EXPECT_FLOAT_EQ (f.state().get_raw_value (ParamIndex::TD_THRESHOLD_A), 6.0f);

    // Threshold 2 dragged above threshold 1 stops there; below the bottom edge it stops at -70 dB.
    viz.mouseDown (mouseAt (viz, { 300, y (-40.0f) + 3 }));
    viz.mouseDrag (mouseAt (viz, { 300, -10 }));
    EXPECT_FLOAT_EQ (f.state().get_raw_value (ParamIndex::TD_THRESHOLD_B), 6.0f);
    viz.mouseDrag (mouseAt (viz, { 300, 400 }));
    viz.mouseUp (mouseAt (viz, { 300, 400 }));
    EXPECT_FLOAT_EQ (f.state().get_raw_value (ParamIndex::TD_THRESHOLD_B), -70.0f);
    EXPECT_FALSE (viz.isDragging());
    EXPECT_FLOAT_EQ (viz.getThresholdBDb(), -70.0f);

    // A press away from both lines writes nothing.
    const auto before = f.state().get_raw_value (ParamIndex::TD_THRESHOLD_B);
    viz.mouseDown (mouseAt (viz, { 300, 150 }));
    EXPECT_FALSE (viz.isDragging());
    EXPECT_FLOAT_EQ (f.state().get_raw_value (ParamIndex::TD_THRESHOLD_B), before);
}

TEST (EditorVisualizerThresholds, ZoomedRangeClampsLinesButHoverUsesTheRealPosition)
{
    // lo -30, hi -10: a threshold at -40 dB is drawn at the bottom edge and grabbed there.
    EXPECT_FLOAT_EQ (thresholdLineY (-40.0f, 300.0f, -30.0f, -10.0f), 300.5f);
    EXPECT_LT (yForDb (0.0f, 300.0f, -30.0f, -10.0f), 0.0f) << "0 dB lies above the component";
    EXPECT_EQ (pickThreshold (295.0f, thresholdLineY (-5.0f, 300.0f, -30.0f, -10.0f), thresholdLineY (-40.0f, 300.0f, -30.0f, -10.0f)),
               ThresholdTarget::two);
    EXPECT_EQ (pickThreshold (295.0f, std::floor (yForDb (-5.0f, 300.0f, -30.0f, -10.0f)) + 0.5f,
                              std::floor (yForDb (-40.0f, 300.0f, -30.0f, -10.0f)) + 0.5f),
               ThresholdTarget::none);
}
