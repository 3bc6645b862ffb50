// The transient display of the built VST3, open in a host with drum-like bursts playing: live dot
// columns in the lane colours, both threshold lines, the thresholds dragged with the real pointer
// (the host sees the parameters move), the display's pop-ups opened from its buttons, and Fit.

#include "processor/PluginProcessor.h"
#include "support/EditorHostHarness.h"
#include "ui/PluginEditor.h"
#include "ui/visualizer/TransientVisualizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace host_harness;

namespace
{
// The display's rectangle on the screen: its place in the editor (41, 104, 541, 293) plus the
// editor's screen position (the host window's frame may shift it by a pixel).
int vizX = 41, vizY = 104;
constexpr int vizW = 541, vizH = 293;

void locateDisplay (OpenEditor& open)
{
    const auto origin = open.editor->getScreenPosition();
    vizX = 41 + origin.x;
    vizY = 104 + origin.y;
}

int yOnScreen (float db, float loDb = -70.0f, float hiDb = 6.0f)
{
    // A threshold's line: floor(y(dB)) + 0.5, filled from y - 1 to y + 1: whole on row floor(y(dB)).
    const auto y = (float) vizH - (db - loDb) * (float) vizH / (hiDb - loDb);
    return vizY + (int) std::floor (y);
}

// The host's view of a parameter by its name (a VST3 host knows parameters by number, not by our IDs).
juce::AudioProcessorParameter* byName (OpenEditor& open, const juce::String& name)
{
    for (auto* p : open.plugin->getParameters())
        if (p->getName (1024) == name)
            return p;
    return nullptr;
}

struct ColourCounts
{
    int hard = 0, soft = 0, other = 0;
};

ColourCounts countDots (const juce::Image& screen, int x0, int x1)
{
    ColourCounts counts;
    for (int y = vizY; y < vizY + vizH; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const auto argb = screen.getPixelAt (x, y).getARGB() | 0xff000000u;
            counts.hard += (argb == 0xff66ff44u || argb == 0xff99ff77u) ? 1 : 0;
            counts.soft += (argb == 0xff2d8a4eu || argb == 0xff4db86au) ? 1 : 0;
            counts.other += (argb == 0xffd8d8d8u || argb == 0xfff0f0f0u) ? 1 : 0;
        }
    return counts;
}
} // namespace

TEST (VisualizerHost, DrumBurstsScrollAsColouredColumnsAndThresholdsDrag)
{
    OpenEditor open (drumBursts());
    ASSERT_TRUE (open.isOpen());
    locateDisplay (open);
    auto* thresholdA = byName (open, "TD Thresh 1");
    auto* thresholdB = byName (open, "TD Thresh 2");
    ASSERT_NE (thresholdA, nullptr);
    ASSERT_NE (thresholdB, nullptr);
    EXPECT_NEAR (thresholdA->getValue(), (-6.0f + 70.0f) / 76.0f, 1.0e-4f);
    EXPECT_NEAR (thresholdB->getValue(), (-15.0f + 70.0f) / 76.0f, 1.0e-4f);

    dispatchFor (2500); // the picture fills from the right
    const auto first = grabScreen ("editor-visualizer.png");
    ASSERT_TRUE (first.isValid());

    // Dot columns in the lane colours over the right part of the display (away from the scale strip).
    const auto counts = countDots (first, vizX + 60, vizX + vizW - 60);
    EXPECT_GT (counts.hard + counts.soft, 50) << "transient columns (hard " << counts.hard << ", soft " << counts.soft << ")";
    EXPECT_GT (counts.other, 200) << "columns of neither class";

    // Both threshold lines, white across the display.
    EXPECT_EQ (first.getPixelAt (vizX + 120, yOnScreen (-6.0f)).getARGB() | 0xff000000u, 0xffffffffu);
    EXPECT_EQ (first.getPixelAt (vizX + 120, yOnScreen (-15.0f)).getARGB() | 0xff000000u, 0xffffffffu);

    // The picture moves: half a second later the columns stand elsewhere.
    dispatchFor (500);
    const auto second = grabScreen ("editor-visualizer-later.png");
    ASSERT_TRUE (second.isValid());
    int changed = 0;
    for (int y = vizY + 120; y < vizY + vizH - 30; y += 3)
        for (int x = vizX + 60; x < vizX + vizW - 60; ++x)
            changed += first.getPixelAt (x, y) != second.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 500) << "scrolling";

    // Threshold 1 dragged up to y 10 of the display: +3.4 dB; the host sees it.
    drag (vizX + 270, yOnScreen (-6.0f), vizX + 270, vizY + 10);
    const auto expectedA = 6.0f - 76.0f * 10.0f / (float) vizH;
    EXPECT_NEAR (thresholdA->getValue() * 76.0f - 70.0f, expectedA, 0.35f);
    // Threshold 2 dragged down to y 250: about -58.8 dB.
    drag (vizX + 270, yOnScreen (-15.0f), vizX + 270, vizY + 250);
    const auto expectedB = 6.0f - 76.0f * 250.0f / (float) vizH;
    EXPECT_NEAR (thresholdB->getValue() * 76.0f - 70.0f, expectedB, 0.35f);
    // Threshold 2 cannot pass threshold 1: dragged to the top it stops at threshold 1's value.
    drag (vizX + 200, yOnScreen (expectedB) + 1, vizX + 200, vizY - 40);
    EXPECT_NEAR (thresholdB->getValue(), thresholdA->getValue(), 1.0e-4f);

    dispatchFor (300);
    const auto dragged = grabScreen ("editor-visualizer-dragged.png");
    ASSERT_TRUE (dragged.isValid());
    EXPECT_EQ (dragged.getPixelAt (vizX + 120, yOnScreen (thresholdA->getValue() * 76.0f - 70.0f)).getARGB() | 0xff000000u, 0xffffffffu);
}

TEST (VisualizerHost, PopupsOpenFromTheirButtonsAndTheAmplitudeRangeApplies)
{
    OpenEditor open (drumBursts());
    ASSERT_TRUE (open.isOpen());
    locateDisplay (open);
    dispatchFor (500);

    // The gear opens the settings pop-up (130 x 89 above it), a dark frame over the picture. (The
    // buttons are pressed near their top: the parameter panel's collapsed strip lies over the
    // display's bottom 20 pixels.)
    click (vizX + vizW - 12, vizY + vizH - 22);
    dispatchFor (300);
    auto screen = grabScreen ("editor-visualizer-settings.png");
    ASSERT_TRUE (screen.isValid());
    const auto frame = screen.getPixelAt (vizX + vizW - 130 + 60, vizY + vizH - 115 + 87);
    EXPECT_LT (frame.getBrightness(), 0.2f);

    // Its detection-mode slider steps the mode with a click; the host sees the parameter move.
    auto* mode = byName (open, "TD Mode");
    ASSERT_NE (mode, nullptr);
    const auto modeBefore = mode->getValue();
    click (vizX + vizW - 130 + 30, vizY + vizH - 115 + 24 + 8);
    EXPECT_NEAR (mode->getValue(), modeBefore + 0.5f, 1.0e-4f) << "three modes: one step is half the range";
    EXPECT_TRUE (grabScreen ("editor-visualizer-settings-mode.png").isValid());

    // The SC chip swaps it for the sidechain pop-up.
    click (vizX + vizW - 40, vizY + vizH - 22);
    dispatchFor (300);
    screen = grabScreen ("editor-visualizer-sidechain.png");
    ASSERT_TRUE (screen.isValid());
    EXPECT_LT (screen.getPixelAt (vizX + vizW - 208 + 20, vizY + vizH - 121 + 90).getBrightness(), 0.2f);

    // A click on its master slider keys the sidechain from lane 1: the chip's "SC" turns from white
    // to lane 1's green and the live dot appears after the slider's text. (The live display scrolls
    // lane-coloured dot columns behind the chip, so the glyphs are compared where they stand.)
    const auto isGreen = [] (juce::Colour c) { return c.getGreen() > 180 && c.getRed() < 140 && c.getBlue() < 120; };
    const auto greenPixels = [&isGreen] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += isGreen (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    };
    const juce::Rectangle<int> chip (vizX + vizW - 52, vizY + vizH - 24, 24, 24);
    const juce::Rectangle<int> masterRow (vizX + vizW - 208 + 1, vizY + vizH - 121 + 24, 164, 17);
    std::vector<juce::Point<int>> glyphs; // the white pixels of "SC"
    for (int y = chip.getY(); y < chip.getBottom(); ++y)
        for (int x = chip.getX(); x < chip.getRight(); ++x)
            if (const auto c = screen.getPixelAt (x, y); c.getRed() > 180 && c.getGreen() > 180 && c.getBlue() > 180)
                glyphs.push_back ({ x, y });
    ASSERT_GE (glyphs.size(), 10u) << "a white \"SC\" while the sidechain is off";
    click (vizX + vizW - 208 + 1 + 40, vizY + vizH - 121 + 24 + 8);
    dispatchFor (200);
    screen = grabScreen ("editor-visualizer-sidechain-lane1.png");
    ASSERT_TRUE (screen.isValid());
    const auto greenGlyphs = std::count_if (glyphs.begin(), glyphs.end(), [&] (auto p) { return isGreen (screen.getPixelAt (p.x, p.y)); });
    EXPECT_GE (greenGlyphs * 10, (long) glyphs.size() * 8) << "the chip in lane 1's colour: " << greenGlyphs << " of " << glyphs.size();
    EXPECT_GT (greenPixels (screen, masterRow), 20) << "the live dot";

    // A press on the scale strip closes it and opens the amplitude pop-up next to the press, whose
    // "12 dB" option rescales the display: line 1 (-6 dB) moves to its place on -13.1 .. +1.1 dB.
    click (vizX + 20, vizY + 150);
    dispatchFor (200);
    EXPECT_GT (grabScreen ("editor-visualizer-amprange.png").getPixelAt (vizX + 32 + 60, vizY + 69 + 5).getBrightness(), 0.0f);
    click (vizX + 32 + 35, vizY + 69 + 24 + 22 + 11);
    dispatchFor (600); // the scale is polled every 15 frames
    screen = grabScreen ("editor-visualizer-range.png");
    ASSERT_TRUE (screen.isValid());
    EXPECT_EQ (screen.getPixelAt (vizX + 120, yOnScreen (-6.0f, -13.125f, 1.125f)).getARGB() | 0xff000000u, 0xffffffffu);
    EXPECT_NE (screen.getPixelAt (vizX + 120, yOnScreen (-6.0f)).getARGB() | 0xff000000u, 0xffffffffu);
}

// "Fit" at the display's top right (w - 42, 2, 40 x 22), pressed with the real pointer while the
// bursts play: the host sees both thresholds move to the fitted values, the lines are drawn there at
// once, and one press of the undo chip brings both back.
TEST (VisualizerHost, FitByRealClickReachesTheHostAndOneUndoRestoresBoth)
{
    OpenEditor open (drumBursts());
    ASSERT_TRUE (open.isOpen());
    locateDisplay (open);
    auto* thresholdA = byName (open, "TD Thresh 1");
    auto* thresholdB = byName (open, "TD Thresh 2");
    ASSERT_NE (thresholdA, nullptr);
    ASSERT_NE (thresholdB, nullptr);
    // The host's automation left both lines far below the bursts.
    thresholdA->setValueNotifyingHost ((-30.0f + 70.0f) / 76.0f);
    thresholdB->setValueNotifyingHost ((-50.0f + 70.0f) / 76.0f);
    const float beforeA = thresholdA->getValue(), beforeB = thresholdB->getValue();

    dispatchFor (2500); // a few seconds of bursts have played into the history

    click (vizX + vizW - 22, vizY + 13);
    dispatchFor (300);

    const float fittedA = thresholdA->getValue() * 76.0f - 70.0f, fittedB = thresholdB->getValue() * 76.0f - 70.0f;
    SCOPED_TRACE (testing::Message() << "fitted: Thresh 1 " << fittedA << " dB, Thresh 2 " << fittedB << " dB");
    EXPECT_LT (fittedB, fittedA);
    // The bursts: loud hits peaking near -1 dBFS, soft ones 9.5 dB below, over a low sine pad that
    // never rises fast enough to start a soft event: threshold 1 between the two kinds of hits,
    // threshold 2 below the soft hits.
    EXPECT_GT (fittedA, -10.5f);
    EXPECT_LT (fittedA, -1.0f);
    EXPECT_GT (fittedB, -40.0f);
    EXPECT_LT (fittedB, -10.5f);

    const auto screen = grabScreen ("editor-fit.png");
    ASSERT_TRUE (screen.isValid());
    EXPECT_EQ (screen.getPixelAt (vizX + 120, yOnScreen (fittedA)).getARGB() | 0xff000000u, 0xffffffffu) << "line 1 drawn";
    EXPECT_EQ (screen.getPixelAt (vizX + 120, yOnScreen (fittedB)).getARGB() | 0xff000000u, 0xffffffffu) << "line 2 drawn";

    const auto undo = open.editor->getScreenPosition() + juce::Point<int> (70, 91); // the undo chip (62, 83, 16 x 16)
    click (undo.x, undo.y);
    dispatchFor (300);
    EXPECT_NEAR (thresholdA->getValue(), beforeA, 1.0e-4f) << "one undo restored Thresh 1";
    EXPECT_NEAR (thresholdB->getValue(), beforeB, 1.0e-4f) << "and Thresh 2";
}

// The display built in this process, in a window at the screen's origin, at a pixel scale: the whole
// editor at scale 1 (its parameters panel covers the display's bottom strip), the display alone at
// scale 2 (the whole editor would not fit the test's screen). Bursts go straight into the display's
// feed while the window refreshes, so the display scrolls by moving its shown pixels on the server
// and painting only the new columns and the marks over them. After the bursts stop, what the window
// shows must be exactly what painting the whole display again shows: no smeared handle, label, dash
// or button, no column out of step.
class VisualizerWindowScroll : public ::testing::TestWithParam<float>
{
};

TEST_P (VisualizerWindowScroll, ScrolledWindowEqualsTheDisplayPaintedWhole)
{
    const auto scale = GetParam();
    auto processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
    processor->prepareToPlay (48000.0, 512);
    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
    std::unique_ptr<TransientVisualizer> alone;
    juce::Component holder;
    TransientVisualizer* viz = nullptr;
    if (scale < 1.5f)
    {
        editor.reset (static_cast<AudioPluginAudioProcessorEditor*> (processor->createEditor()));
        viz = editor->getVisualizer();
        holder.setSize (editor->getWidth(), editor->getHeight());
        holder.addAndMakeVisible (*editor);
    }
    else
    {
        alone = std::make_unique<TransientVisualizer> (processor->stateManager.get(), processor.get());
        alone->setSize (541, 293);
        alone->setTransform (juce::AffineTransform::scale (scale));
        viz = alone.get();
        holder.setSize (juce::roundToInt (541.0f * scale), juce::roundToInt (293.0f * scale));
        holder.addAndMakeVisible (*alone);
    }
    juce::DocumentWindow window ("scroll", juce::Colours::black, 0, true);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
    window.setContentNonOwned (&holder, true);
    window.setTopLeftPosition (0, 0);
    window.setVisible (true);
    dispatchFor (300);

    std::vector<float> samples (800);
    std::vector<std::uint8_t> hard (samples.size()), soft (samples.size());
    for (int frame = 0; frame < 50; ++frame)
    {
        for (size_t i = 0; i < samples.size(); ++i)
        {
            samples[i] = 0.05f + 0.9f * (float) ((frame * 37 + (int) i / 200) % 10) / 10.0f;
            hard[i] = frame % 4 == 0 && i == 0 ? 1 : 0;
            soft[i] = frame % 4 == 2 && i == 0 ? 1 : 0;
        }
        processor->visualizerFeed.push (samples.data(), hard.data(), soft.data(), (int) samples.size());
        dispatchFor (16);
    }
    dispatchFor (150); // the last frames drawn and shown
    EXPECT_GT (viz->getWindowScrollCount(), 20) << "frames scrolled on the server";

    // The display's pixels on the screen (a transformed component's own screen bounds leave the
    // transform out: the display alone fills its holder).
    const auto area = (alone != nullptr ? holder.getScreenBounds() : viz->getScreenBounds()).getIntersection ({ 0, 0, 1280, 1024 });
    // A display without new samples redraws its whole picture anew now and then (bars aligned
    // afresh): a pair of pictures with such a frame between them compares two pictures, and is
    // taken again.
    int differing = -1;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto framesBefore = viz->getPublishedFrameCount();
        const auto scrolled = grabScreen (scale > 1.5f ? "editor-visualizer-scrolled-scale2.png" : "editor-visualizer-scrolled.png");
        viz->repaint();
        dispatchFor (200);
        const auto whole = grabScreen ("editor-visualizer-painted-whole.png");
        ASSERT_TRUE (scrolled.isValid() && whole.isValid());
        if (viz->getPublishedFrameCount() != framesBefore)
            continue;
        differing = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                differing += scrolled.getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;
        break;
    }
    EXPECT_EQ (differing, 0) << "pixels of the scrolled display that a whole repaint changes (-1: no pair without a new frame)";

    window.clearContentComponent();
    if (viz != nullptr)
        viz->stopRendering();
    alone.reset();
    editor.reset();
    processor.reset();
    dispatchFor (100);
}

INSTANTIATE_TEST_SUITE_P (PixelScales, VisualizerWindowScroll, ::testing::Values (1.0f, 2.0f),
                          [] (const ::testing::TestParamInfo<float>& info) { return info.param > 1.5f ? std::string ("Scale2") : std::string ("Scale1"); });
