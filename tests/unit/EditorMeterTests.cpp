// The output meter: its level table, ballistics under an injected clock, segment zones, layout and
// what it paints.
#include "processor/PluginProcessor.h"
#include "ui/panels/StereoMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// A meter on a real processor whose peaks the test writes, with time that moves only when told.
struct MeterFixture
{
    MeterFixture()
    {
        processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
        // The clock captures this, so the fixture has to stay at the address where it was built.
        // nowMs already has its start value when the constructor body runs.
        meter = std::make_unique<StereoMeter> (processor.get(), [this] { return nowMs; });
        // The size the editor gives its meter; the pixel positions and segment widths expected
        // below hold for this size only.
        meter->setSize (352, 44);
    }

    ~MeterFixture()
    {
        // The meter reads from the processor through a raw pointer, so it goes first.
        meter.reset();
        processor.reset();
    }

    void setPeaks (float l, float r)
    {
        // The peaks stay in force until the next call, because an update reads them without
        // clearing them. One call can therefore feed hundreds of frames.
        processor->peakLevelLeft.store (l);
        processor->peakLevelRight.store (r);
    }

    // One update dtMs after the previous one.
    bool frame (double dtMs)
    {
        // The clock moves before the update, so dtMs is the time this very update sees as elapsed.
        // The result is true when the change is worth a repaint.
        nowMs += dtMs;
        return meter->updateLevels();
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, meter->getWidth(), meter->getHeight(), true);
        juce::Graphics g (image);
        meter->paintEntireComponent (g, false);
        return image;
    }

    // Not zero, because elapsedMs takes a previous time of 0 to mean that there was no update yet.
    double nowMs = 10000.0;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<StereoMeter> meter;
};

// The pixel inside the first dot of segment i (left bar: first dot row; right bar likewise), at 352 x 44.
juce::Point<int> dotPixel (const MeterMath::Layout& layout, bool leftBar, int segment)
{
    const auto& bar = leftBar ? layout.barL : layout.barR;
    // The dot is inset half a pixel in its 3 pixel cell. For segment 0 of the left bar it starts
    // at x = 4.5, y = 5 and ends at 6.5, 7, so pixel (5, 5) lies wholly inside it.
    const float x0 = layout.segmentX (bar, segment) + 0.5f;
    const float y0 = (leftBar ? layout.dotTopL : layout.dotTopR) + 0.5f;
    // A pixel the 2 x 2 dot covers whole (but for a rounded corner where the dot sits on whole pixels).
    return { (int) std::floor (x0) + 1, (int) y0 };
}

// Per channel within 24: a dot sitting on whole pixels loses a little of each pixel to its
// rounded corners; the zone colours lie much further apart than that.
void expectColour (juce::Colour actual, juce::uint32 expected, const char* what)
{
    // The tolerance of 24 still separates the closest pair used here: an unlit dot at 0x22 and the
    // background at 0x08 are 26 apart.
    const juce::Colour e (expected);
    EXPECT_NEAR (actual.getRed(), e.getRed(), 24) << what;
    EXPECT_NEAR (actual.getGreen(), e.getGreen(), 24) << what;
    EXPECT_NEAR (actual.getBlue(), e.getBlue(), 24) << what;
    EXPECT_NEAR (actual.getAlpha(), e.getAlpha(), 24) << what;
}
} // namespace

// ---- level table ---------------------------------------------------------------------------------------

TEST (StereoMeterMath, LevelTableCoversMinusSixtyToPlusSixDb)
{
    const auto table = MeterMath::makeLevelTable();
    // Entry i belongs to amplitude 2i / 1023 and holds (dB + 60) / 66. For i = 255 the amplitude
    // 0.4985 is -6.05 dB, and 53.95 / 66 = 0.8175.
    ASSERT_EQ (table.size(), 1024u);
    EXPECT_FLOAT_EQ (table[0], 0.0f);
    EXPECT_NEAR (table[255], 0.81748f, 1.0e-5f) << "amplitude 0.4985, -6.05 dB";
    EXPECT_NEAR (table[511], 0.90896f, 1.0e-5f) << "amplitude just under 1.0";
    // Amplitude 2 is really 6.02 dB and would give 1.0003, so the table is capped at 1.
    EXPECT_NEAR (table[1023], 1.0f, 1.0e-6f) << "+6 dB is the top";
    EXPECT_NEAR (table[1], 0.08823f, 1.0e-4f) << "the first step above silence is -54.2 dB";
}

TEST (StereoMeterMath, LevelToDisplayIndexesTheTableAndRejectsBadValues)
{
    const auto table = MeterMath::makeLevelTable();
    struct Case
    {
        float linear, expected;
    };
    // The index is the amplitude times 511.5, cut to a whole number: 0.5 gives 255.75 and so 255,
    // 1.0 gives 511. Negative values and NaN count as silence and everything above 2.0, infinity
    // included, uses the last entry, so the index stays inside the table.
    const Case cases[] = {
        { 0.0f, 0.0f },
        { -0.5f, 0.0f },
        { std::nanf (""), 0.0f },
        { 1.0f, table[511] },
        { 0.5f, table[255] },
        { 2.0f, table[1023] },
        { 1.0e9f, table[1023] },
        { std::numeric_limits<float>::infinity(), table[1023] },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (MeterMath::levelToDisplay (table, c.linear), c.expected) << "linear " << c.linear;
}

// ---- ballistics -----------------------------------------------------------------------------------------

TEST (StereoMeterBallistics, AttackAndReleaseFollowElapsedTime)
{
    MeterFixture f;
    f.setPeaks (1.0f, 0.5f);

    // The first update counts as one 16.67 ms frame: 30 % of the way up.
    EXPECT_TRUE (f.frame (5000.0));
    EXPECT_NEAR (f.meter->getLeft().level, 0.3f, 1.0e-5f);
    EXPECT_NEAR (f.meter->getRight().level, 0.15f, 1.0e-5f);
    // The held peak does not follow the smoothing: it jumps to the new peak at once and starts its
    // 500 ms.
    EXPECT_FLOAT_EQ (f.meter->getLeft().hold, 1.0f);
    EXPECT_FLOAT_EQ (f.meter->getLeft().holdTimeMs, 500.0f);

    // Two frames' time in one update: k = 2, attack 1 - 0.49.
    f.frame (1000.0 / 30.0);
    // Each frame leaves 0.7 of the gap, so two leave 0.49 and 51 % of the remaining 0.7 is closed:
    // 0.657. Using elapsed time as the exponent makes one long update end where two short ones
    // would.
    EXPECT_NEAR (f.meter->getLeft().level, 0.3f + 0.7f * 0.51f, 1.0e-4f);

    // Release: 0.92 per 16.67 ms.
    for (int i = 0; i < 200; ++i)
        f.frame (16.666666);
    // The release checks start from the level actually reached, so the tiny rest of the attack
    // does not enter into them.
    const float settled = f.meter->getLeft().level;
    EXPECT_NEAR (settled, 1.0f, 1.0e-4f);
    f.setPeaks (0.0f, 0.0f);
    f.frame (16.666666);
    EXPECT_NEAR (f.meter->getLeft().level, settled * 0.92f, 1.0e-4f);
    f.frame (50.0); // k = 3
    // The two updates together are four frames of release, 0.92^4 = 0.716 of the settled level.
    EXPECT_NEAR (f.meter->getLeft().level, settled * 0.92f * std::pow (0.92f, 3.0f), 1.0e-4f);
}

TEST (StereoMeterBallistics, HeldPeakStaysHalfASecondThenFallsLinearly)
{
    MeterFixture f;
    f.setPeaks (1.0f, 1.0f);
    f.frame (20.0);
    ASSERT_FLOAT_EQ (f.meter->getLeft().hold, 1.0f);

    f.setPeaks (0.0f, 0.0f);
    // 25 * 20 ms uses up exactly the 500 ms. The step on which the hold time reaches 0 still
    // leaves the peak in place; the fall starts with the next one.
    for (int step = 1; step <= 25; ++step)
    {
        f.frame (20.0);
        EXPECT_FLOAT_EQ (f.meter->getLeft().hold, 1.0f) << "still held after " << step * 20 << " ms";
    }
    EXPECT_FLOAT_EQ (f.meter->getLeft().holdTimeMs, 0.0f);

    // Then 0.0012 per ms: 0.024 per 20 ms step.
    f.frame (20.0);
    EXPECT_NEAR (f.meter->getLeft().hold, 0.976f, 1.0e-5f);
    f.frame (20.0);
    EXPECT_NEAR (f.meter->getLeft().hold, 0.952f, 1.0e-5f);

    // 1.0 / 0.0012 = 833 ms after the hold ran out it has reached 0 and stays there.
    int steps = 2;
    // Counting starts at 2 for the two falling steps already taken. 1.0 / 0.024 = 41.7, hence 42
    // steps, and the last one must stop at 0 instead of going to -0.008. The bound of 100 ends the
    // loop if the peak never falls.
    while (f.meter->getLeft().hold > 0.0f && steps < 100)
    {
        f.frame (20.0);
        ++steps;
    }
    EXPECT_EQ (steps, 42) << "the 42nd step of 20 ms (840 ms) crosses zero";
    EXPECT_FLOAT_EQ (f.meter->getLeft().hold, 0.0f);

    // A new peak above the falling hold takes over at once and restarts the hold time.
    f.setPeaks (0.25f, 0.0f);
    f.frame (20.0);
    EXPECT_FLOAT_EQ (f.meter->getLeft().hold, 0.25f);
    EXPECT_FLOAT_EQ (f.meter->getLeft().holdTimeMs, 500.0f);
}

TEST (StereoMeterBallistics, ElapsedTimeIsClampedToOneToHundredMs)
{
    // The second argument is the time of the previous update, with 0 for none. The lower limit of
    // 1 ms also covers a clock that stands still or runs backwards, so the ballistics never
    // receive zero or negative time.
    EXPECT_FLOAT_EQ (MeterMath::elapsedMs (5000.0, 0.0), 16.666666f) << "first update";
    EXPECT_FLOAT_EQ (MeterMath::elapsedMs (5000.0, 4990.0), 10.0f);
    EXPECT_FLOAT_EQ (MeterMath::elapsedMs (5000.0, 4999.8), 1.0f);
    EXPECT_FLOAT_EQ (MeterMath::elapsedMs (5000.0, 4000.0), 100.0f) << "after a pause";
    EXPECT_FLOAT_EQ (MeterMath::elapsedMs (5000.0, 6000.0), 1.0f) << "a clock going back";

    // After a long gap the held peak falls by at most 100 ms' worth.
    MeterFixture f;
    f.setPeaks (1.0f, 1.0f);
    f.frame (16.0);
    f.setPeaks (0.0f, 0.0f);
    // 500 ms have passed but only 100 are counted. Without the limit the hold time would be used
    // up here in a single update.
    f.frame (100.0 * 5.0); // counts 100 ms: hold time 400 left
    EXPECT_FLOAT_EQ (f.meter->getLeft().holdTimeMs, 400.0f);
}

TEST (StereoMeterBallistics, RepaintsOnlyWhenSomethingMovedMoreThanHalfAPercent)
{
    MeterFixture f;
    f.setPeaks (0.0f, 0.0f);
    EXPECT_FALSE (f.frame (16.0)) << "silence on a silent meter";

    f.setPeaks (0.01f, 0.0f); // hold jumps by 0.01
    EXPECT_TRUE (f.frame (16.0));

    f.setPeaks (0.5f, 0.5f);
    // 1.6 s lets the level settle at 0.5, so the updates that follow are decided by small changes
    // of the peak and not by a level still rising.
    for (int i = 0; i < 100; ++i)
        f.frame (16.0);
    // 0.502 is -5.99 dB, which still rounds to the same text.
    f.setPeaks (0.502f, 0.5f); // hold +0.002, same segments, same text "-6.0"
    EXPECT_FALSE (f.frame (16.0));
    // A peak text step (0.1 dB) is a visible change even below the linear threshold.
    f.setPeaks (0.5061f, 0.5f); // +0.0041: "-5.9"
    EXPECT_TRUE (f.frame (16.0));

    // Neither value may enter the ballistics: NaN would spread through every later level, and an
    // infinite held peak could never fall, since infinity minus any step stays infinite.
    f.setPeaks (std::nanf (""), std::numeric_limits<float>::infinity());
    f.frame (16.0);
    EXPECT_TRUE (std::isfinite (f.meter->getLeft().level));
    EXPECT_TRUE (std::isfinite (f.meter->getRight().hold)) << "bad peaks count as silence";
}

TEST (StereoMeterBallistics, QuietSignalThenSilenceEndsWithNothingLit)
{
    MeterFixture f;
    // 0.0028 * 511.5 cuts to table entry 1, which is 0.088 of the bar. Times 24 segments that is
    // 2.1, so segments 0, 1 and 2 are lit.
    f.setPeaks (0.0028f, 0.0028f); // -51 dB: 3 segments, far below the linear threshold
    for (int i = 0; i < 100; ++i)
        f.frame (16.666666);
    const auto& table = f.meter->getLevelTable();
    EXPECT_EQ (MeterMath::visibleState (table, f.meter->getLeft().level, f.meter->getLeft().hold).litSegments, 3);

    f.setPeaks (0.0f, 0.0f);
    // Both level and held peak change by less than 0.005 in total here, so the linear threshold
    // alone would never ask for a repaint and the three segments would stay on screen. The change
    // in what is visible has to trigger it.
    int repaints = 0;
    for (int i = 0; i < 120; ++i) // 2 s
        repaints += f.frame (16.666666) ? 1 : 0;
    EXPECT_GE (repaints, 1) << "the segments going out are shown";
    const auto visible = MeterMath::visibleState (table, f.meter->getLeft().level, f.meter->getLeft().hold);
    EXPECT_EQ (visible.litSegments, 0);
    // -1 means that no segment shows a held peak, just as the smallest int below means that the
    // text is -inf.
    EXPECT_EQ (visible.peakSegment, -1);
    EXPECT_EQ (visible.peakTextTenthsDb, std::numeric_limits<int>::min()) << "-inf";
    EXPECT_FALSE (f.frame (16.666666)) << "and then it rests";

    // Checks the picture as well as the numbers: the three dots that were lit must be back to the
    // unlit colour.
    const auto image = f.paint();
    const auto& l = f.meter->getLayout();
    for (int segment : { 0, 1, 2 })
    {
        const auto p = dotPixel (l, true, segment);
        expectColour (image.getPixelAt (p.x, p.y), 0xff222222, "out after silence");
    }
}

TEST (StereoMeterBallistics, StopAndADyingProcessorFreezeTheMeter)
{
    MeterFixture f;
    EXPECT_TRUE (f.meter->isFrameTickRunning()) << "the fallback timer runs from construction";

    f.setPeaks (1.0f, 1.0f);
    // With this flag set an update leaves before it touches the levels, so they stay at 0 although
    // the peaks are at full scale.
    f.processor->isBeingDestroyed = true;
    EXPECT_FALSE (f.frame (16.0));
    EXPECT_FLOAT_EQ (f.meter->getLeft().level, 0.0f);
    // Cleared again so that the refusal after stop() is caused by stop() alone.
    f.processor->isBeingDestroyed = false;

    f.meter->stop();
    EXPECT_TRUE (f.meter->isStopped());
    EXPECT_FALSE (f.meter->isFrameTickRunning());
    EXPECT_FALSE (f.frame (16.0));
    EXPECT_FLOAT_EQ (f.meter->getLeft().level, 0.0f);

    // A meter may be built without a processor; its updates then report no change.
    StereoMeter orphan (nullptr, [] { return 1000.0; });
    EXPECT_FALSE (orphan.updateLevels()) << "no processor, nothing read";
}

// ---- zones and text ----------------------------------------------------------------------------------------

TEST (StereoMeterMath, SegmentZonesAtFullScaleAndHalfScale)
{
    const auto table = MeterMath::makeLevelTable();
    const auto zones = MeterMath::makeZones (table);
    // Half scale reaches 0.8175 * 24 = 19.6 and full scale 0.909 * 24 = 21.8, so yellow and red
    // begin in the very segments where these two levels end.
    EXPECT_EQ (zones.yellowStart, 19);
    EXPECT_EQ (zones.redStart, 21);

    using MeterMath::Zone;
    const float full = MeterMath::levelToDisplay (table, 1.0f);
    for (int i = 0; i < 24; ++i)
    {
        const auto expected = i <= 18 ? Zone::green : (i <= 20 ? Zone::yellow : (i == 21 ? Zone::red : Zone::off));
        EXPECT_EQ (MeterMath::segmentZone (i, full, full, zones), expected) << "full scale, segment " << i;
    }

    const float half = MeterMath::levelToDisplay (table, 0.5f);
    for (int i = 0; i < 24; ++i)
    {
        const auto expected = i <= 18 ? Zone::green : (i == 19 ? Zone::yellow : Zone::off);
        EXPECT_EQ (MeterMath::segmentZone (i, half, 0.0f, zones), expected) << "0.5, segment " << i;
    }

    // Level 0 lights nothing; a held peak above the level lights exactly its own segment.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (MeterMath::segmentZone (i, 0.0f, 0.01f, zones), Zone::off) << "a peak at 0.01 shows nothing";
    // The level lights segments up to 19 and the held peak falls into 21. Segment 20 between them
    // stays dark, so the peak is a single separate mark and not an extension of the bar.
    EXPECT_EQ (MeterMath::segmentZone (21, half, full, zones), Zone::peak);
    EXPECT_EQ (MeterMath::segmentZone (20, half, full, zones), Zone::off);
    // peakColour takes a position on the bar, not an amplitude: the 0.5f in the last check is the
    // middle of the scale, -27 dB, and therefore green. The exact positions of half and full scale
    // already belong to the higher colour.
    EXPECT_EQ (MeterMath::peakColour (table, full).getARGB(), 0xffff0000u);
    EXPECT_EQ (MeterMath::peakColour (table, half).getARGB(), 0xffffff00u);
    EXPECT_EQ (MeterMath::peakColour (table, 0.5f).getARGB(), 0xff66ff44u);
}

TEST (StereoMeterMath, PeakTextAndItsColour)
{
    struct Case
    {
        float held;
        const char* text;
        juce::uint32 colour;
    };
    // Text and colour are made from the amplitude itself, not from the bar position. 0.001 is
    // exactly -60 dB and the last value shown as a number; anything lower reads -inf. The colour
    // changes at 0.5 and at 1.0, both included.
    const Case cases[] = {
        { 1.0f, "0.0", 0xffff0000 },       { 1.6788f, "4.5", 0xffff0000 }, { 0.5f, "-6.0", 0xffffff00 },
        { 0.25f, "-12.0", 0xff89ff6f },    { 0.001f, "-60.0", 0xff89ff6f }, { 0.0009f, "-inf", 0xff89ff6f },
        { 0.0001f, "-inf", 0xff89ff6f },   { 0.0f, "-inf", 0xff89ff6f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (MeterMath::peakText (c.held), juce::String (c.text)) << c.held;
        EXPECT_EQ (MeterMath::peakTextColour (c.held).getARGB(), c.colour) << c.held;
    }
    EXPECT_EQ (MeterMath::peakText (std::nanf ("")), "-inf");
}

// ---- layout and painting ------------------------------------------------------------------------------------

TEST (StereoMeterLayout, At352x44)
{
    MeterFixture f;
    const auto& l = f.meter->getLayout();
    // A margin of 4 pixels surrounds and separates the bars: 352 - 8 = 344 wide, and (44 - 3 * 4)
    // / 2 = 16 high.
    EXPECT_EQ (l.barL, juce::Rectangle<float> (4.0f, 4.0f, 344.0f, 16.0f));
    EXPECT_EQ (l.barR, juce::Rectangle<float> (4.0f, 24.0f, 344.0f, 16.0f));
    // Dots repeat every 3 pixels, so five rows take 15 of the 16 pixels and the spare one is
    // split, which puts the first row at 4.5. Across, (344 - 23) / 24 = 13.375 has room for four
    // columns.
    EXPECT_EQ (l.dotRows, 5);
    EXPECT_EQ (l.dotColumns, 4);
    EXPECT_FLOAT_EQ (l.segmentWidth, 13.375f);
    EXPECT_FLOAT_EQ (l.dotTopL, 4.5f);
    EXPECT_FLOAT_EQ (l.dotTopR, 24.5f);
    EXPECT_FLOAT_EQ (l.segmentX (l.barL, 23) + l.segmentWidth, 348.0f) << "24 segments and 23 gaps fill the bar";

    const auto& dots = f.meter->getDotImage();
    ASSERT_TRUE (dots.isValid());
    EXPECT_EQ (dots.getWidth(), 352);
    EXPECT_EQ (dots.getHeight(), 44);
    const auto p = dotPixel (l, true, 0);
    expectColour (dots.getPixelAt (p.x, p.y), 0xff222222, "unlit dot");
    // The dot covers rows 5 and 6, so two pixels down is row 7. It is transparent there because
    // the image holds just the unlit dots, without the background.
    EXPECT_EQ (dots.getPixelAt (p.x, p.y + 2).getAlpha(), 0) << "the gap between dot rows";

    f.meter->setSize (0, 44);
    EXPECT_FALSE (f.meter->getDotImage().isValid()) << "a zero-sized meter keeps no dot image";
}

TEST (StereoMeterPaint, LitSegmentsAtFullScaleAndHalfScale)
{
    MeterFixture f;
    f.setPeaks (1.0f, 0.5f);
    for (int i = 0; i < 200; ++i)
        f.frame (16.666666);
    const auto image = f.paint();
    const auto& l = f.meter->getLayout();

    struct Case
    {
        bool left;
        int segment;
        juce::uint32 colour;
    };
    // The cases sit on both sides of each change: 18 and 19 for yellow, 20 and 21 for red, 21 and
    // 22 for the end of the left bar, 19 and 20 for the end of the right one.
    const Case cases[] = {
        { true, 0, 0xff66ff44 },  { true, 18, 0xff66ff44 },  { true, 19, 0xffffff00 }, { true, 20, 0xffffff00 },
        { true, 21, 0xffff0000 }, { true, 22, 0xff222222 },  { true, 23, 0xff222222 }, { false, 0, 0xff66ff44 },
        { false, 19, 0xffffff00 }, { false, 20, 0xff222222 }, { false, 21, 0xff222222 },
    };
    for (const auto& c : cases)
    {
        const auto p = dotPixel (l, c.left, c.segment);
        expectColour (image.getPixelAt (p.x, p.y), c.colour,
                      (juce::String (c.left ? "left " : "right ") + juce::String (c.segment)).toRawUTF8());
    }

    // Background and the 0 dB mark at x = int(4 + 344 * table[511]) = 316, between dot rows.
    expectColour (image.getPixelAt (200, 22), 0xff080808, "background between the bars");
    const auto mark = image.getPixelAt (316, 22);
    // White at alpha 0x30 over 0x08 gives about 54, well above the 28 asked for here, while the
    // plain background stays at 8.
    EXPECT_GT (mark.getRed(), 0x08 + 20) << "the faint 0 dB line crosses between the bars";
}

TEST (StereoMeterPaint, PeakSegmentAboveTheLevelAfterSilence)
{
    MeterFixture f;
    f.setPeaks (1.0f, 1.0f);
    for (int i = 0; i < 100; ++i)
        f.frame (16.666666);
    f.setPeaks (0.0f, 0.0f);
    for (int i = 0; i < 20; ++i) // 333 ms: level 0.92^20 = 0.19, peak still held at 1.0
        f.frame (16.666666);
    ASSERT_FLOAT_EQ (f.meter->getLeft().hold, 1.0f);
    const auto image = f.paint();
    const auto& l = f.meter->getLayout();
    // 0.19 is about -14.5 dB and lights segments 0 to 16. The peak at full scale belongs to
    // segment 21, so 20 must be dark.
    expectColour (image.getPixelAt (dotPixel (l, true, 21).x, dotPixel (l, true, 21).y), 0xffff0000, "held peak");
    expectColour (image.getPixelAt (dotPixel (l, true, 20).x, dotPixel (l, true, 20).y), 0xff222222,
                  "between level and peak");
    expectColour (image.getPixelAt (dotPixel (l, true, 0).x, dotPixel (l, true, 0).y), 0xff66ff44, "level");
}

namespace
{
// The meter drawn dot by dot, each lit dot a filled rounded rectangle, the way a frame was drawn
// before the meter kept its drawing in layers: the oracle for "the same frames".
juce::Image dotByDotFrame (const StereoMeter& meter, float scale)
{
    // Rounded in the same way as the target in the comparing test, so both images have the same
    // size.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) meter.getWidth() * scale),
                       juce::roundToInt ((float) meter.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // Layout, table, levels and dot image come from the meter itself. The comparison is therefore
    // about how a frame is drawn, while the numbers behind it are covered by the tests above.
    const auto& l = meter.getLayout();
    const auto& table = meter.getLevelTable();
    const auto zones = MeterMath::makeZones (table);
    const auto b = meter.getLocalBounds().toFloat();

    g.setColour (juce::Colour (0xff080808));
    g.fillRoundedRectangle (b, 4.0f);
    g.setColour (juce::Colour (0xff2a2a2a));
    // The half pixel inset puts the 1 pixel outline on whole pixels.
    g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, b.getWidth() - 1.0f, b.getHeight() - 1.0f, 4.0f, 1.0f);
    g.drawImageAt (meter.getDotImage(), 0, 0);

    const auto drawBar = [&] (const juce::Rectangle<float>& bar, const MeterMath::Channel& channel, float dotTop)
    {
        const auto d = MeterMath::levelToDisplay (table, channel.level);
        const auto p = MeterMath::levelToDisplay (table, channel.hold);
        // One path for each zone, indexed by its enum value. Unlit segments collect their dots
        // too, but the drawing loop leaves that zone out because the dot image already shows them.
        juce::Path paths[5];
        for (int i = 0; i < MeterMath::numSegments; ++i)
        {
            const auto zone = MeterMath::segmentZone (i, d, p, zones);
            for (int column = 0; column < l.dotColumns; ++column)
                for (int row = 0; row < l.dotRows; ++row)
                    paths[(int) zone].addRoundedRectangle (l.segmentX (bar, i) + 3.0f * (float) column + 0.5f,
                                                          dotTop + 3.0f * (float) row + 0.5f, 2.0f, 2.0f, 0.6f, 0.6f,
                                                          true, true, true, true);
        }
        for (const auto zone : { MeterMath::Zone::green, MeterMath::Zone::yellow, MeterMath::Zone::red, MeterMath::Zone::peak })
        {
            if (paths[(int) zone].isEmpty())
                continue;
            // Green, yellow and red have fixed colours, whereas the peak's colour depends on where
            // it stands on the bar.
            g.setColour (zone == MeterMath::Zone::peak ? MeterMath::peakColour (table, p) : MeterMath::zoneColour (zone));
            g.fillPath (paths[(int) zone]);
        }
    };
    drawBar (l.barL, meter.getLeft(), l.dotTopL);
    drawBar (l.barR, meter.getRight(), l.dotTopR);

    // Half-transparent, so it has to come after the dots: drawn before them it would be covered,
    // and the blended pixels would differ.
    g.setColour (juce::Colour (0x30ffffff));
    g.fillRect (juce::Rectangle<float> ((float) (int) (l.barL.getX() + l.barL.getWidth() * table[511]), 2.0f, 1.0f, b.getHeight() - 4.0f));
    g.setColour (juce::Colour (0xff89ff6f));
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    g.drawText ("L", juce::Rectangle<float> (l.barL.getX() + 1.0f, l.barL.getY(), 10.0f, l.barL.getHeight()), juce::Justification::centredLeft, true);
    g.drawText ("R", juce::Rectangle<float> (l.barR.getX() + 1.0f, l.barR.getY(), 10.0f, l.barR.getHeight()), juce::Justification::centredLeft, true);
    g.setFont (juce::Font (9.0f, juce::Font::plain));
    // The address tells which channel is at hand and so which bar gets the text.
    for (const auto* channel : { &meter.getLeft(), &meter.getRight() })
    {
        const auto& bar = channel == &meter.getLeft() ? l.barL : l.barR;
        const float tw = juce::jmin (bar.getWidth(), 32.0f);
        g.setColour (MeterMath::peakTextColour (channel->hold));
        g.drawText (MeterMath::peakText (channel->hold), juce::Rectangle<float> (bar.getRight() - tw - 2.0f, bar.getY(), tw, bar.getHeight()),
                    juce::Justification::centredRight, true);
    }
    return image;
}

// Compares exact ARGB values with no tolerance. It walks over the size of the first image, so both
// must have the same size for the count to mean anything.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB() ? 1 : 0;
    return count;
}
} // namespace

// Whatever the levels, at whole and fractional pixel scales, a frame has exactly the pixels of the
// meter drawn dot by dot.
TEST (StereoMeterPaint, FramesEqualTheDotByDotDrawing)
{
    // Levels run in two phases, the second with new peaks. With thenFrames at 0 no update follows,
    // so the second pair of peaks has no effect.
    struct Case
    {
        const char* name;
        float left, right;
        int frames;
        float thenLeft, thenRight;
        int thenFrames;
    };
    // 20 frames of silence are 333 ms, still within the 500 ms hold. 50 frames are 833 ms, so the
    // left peak has fallen for about 333 ms, from 0.9 to around 0.5.
    const Case cases[] = {
        { "silence", 0.0f, 0.0f, 10, 0.0f, 0.0f, 0 },
        { "full scale and half", 1.0f, 0.5f, 200, 1.0f, 0.5f, 0 },
        { "over full scale", 1.8f, 1.2f, 200, 1.8f, 1.2f, 0 },
        { "quiet", 0.03f, 0.01f, 200, 0.03f, 0.01f, 0 },
        { "held peaks above falling levels", 1.0f, 0.6f, 100, 0.0f, 0.0f, 20 },
        { "falling peaks", 0.9f, 0.4f, 100, 0.0f, 0.0f, 50 },
    };
    for (const auto& c : cases)
        for (const auto scale : { 1.0f, 2.0f, 1.5f })
        {
            // A new meter for each case and scale, so no layer kept from another scale can take
            // part in the first frame.
            MeterFixture f;
            f.setPeaks (c.left, c.right);
            for (int i = 0; i < c.frames; ++i)
                f.frame (16.666666);
            f.setPeaks (c.thenLeft, c.thenRight);
            for (int i = 0; i < c.thenFrames; ++i)
                f.frame (16.666666);

            for (int repeat = 0; repeat < 2; ++repeat) // a first frame and one from the kept layers
            {
                juce::Image frame (juce::Image::ARGB, juce::roundToInt (352.0f * scale), juce::roundToInt (44.0f * scale), true);
                {
                    juce::Graphics g (frame);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    f.meter->paintEntireComponent (g, false);
                }
                EXPECT_EQ (differingPixels (frame, dotByDotFrame (*f.meter, scale)), 0) << c.name << " at scale " << scale;
                // At whole scales most of the meter goes into the target unblended.
                if (scale == std::floor (scale))
                {
                    // More than three quarters of the target must be covered by the opaque part.
                    // This is not asked at scale 1.5, where edges can fall between pixels.
                    EXPECT_GT (f.meter->getOpaqueLayerArea().getWidth() * f.meter->getOpaqueLayerArea().getHeight(),
                               frame.getWidth() * frame.getHeight() * 3 / 4)
                        << c.name << " at scale " << scale;
                }
            }
        }
}

TEST (StereoMeterEditor, EditorPlacesAndStopsItsMeter)
{
    auto processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
    // Declared after the processor and therefore destroyed before it, as an editor must not
    // outlive its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    StereoMeter* meter = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* m = dynamic_cast<StereoMeter*> (child))
            meter = m;
    ASSERT_NE (meter, nullptr);
    // The same 352 x 44 as in the fixture, so the pixel checks above apply to the meter as the
    // editor shows it.
    EXPECT_EQ (meter->getBounds(), juce::Rectangle<int> (621, 650, 352, 44));
    // JUCE does not paint what lies behind an opaque component, so a meter frame does not make the
    // editor redraw its background.
    EXPECT_TRUE (meter->isOpaque());
    EXPECT_TRUE (meter->isFrameTickRunning());
    EXPECT_EQ (meter->getLayout().dotRows, 5);
}
