// The meter, the undo and redo chips and the help card in the real editor of the built VST3,
// driven through the X server as a person would.
#include "support/EditorHostHarness.h"
#include "ui/LinkOpener.h"

#include <BuildSettings.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace host_harness;

namespace
{
// Where the editor's origin lies on the screen: the host window's frame adds a 1 px border.
juce::Point<int> origin;

juce::Point<int> onScreen (int editorX, int editorY)
{
    return origin + juce::Point<int> (editorX, editorY);
}

void clickEditor (int x, int y)
{
    const auto p = onScreen (x, y);
    click (p.x, p.y);
}

// The meter sits at (621, 650, 352 x 44) in the editor. The pixel inside the first dot of segment i
// of each bar: bars at x 4 with segments 14.375 apart, first dot rows at y 5 and 25.
juce::Point<int> meterDot (int segment, bool leftBar)
{
    const float x0 = 4.0f + 14.375f * (float) segment + 0.5f;
    return onScreen (621 + (int) std::floor (x0) + 1, 650 + (leftBar ? 5 : 25));
}

// JUCE's VST3 host names parameters by number; the display name is what identifies them here.
juce::AudioProcessorParameter* parameterNamed (const OpenEditor& open, const juce::String& name)
{
    for (auto* p : open.plugin->getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

bool isUnlitDot (juce::Colour c)
{
    return std::abs (c.getRed() - 0x22) <= 24 && std::abs (c.getGreen() - 0x22) <= 24 && std::abs (c.getBlue() - 0x22) <= 24;
}

int litSegments (const juce::Image& screen, bool leftBar)
{
    int lit = 0;
    for (int i = 0; i < 24; ++i)
    {
        const auto p = meterDot (i, leftBar);
        lit += isUnlitDot (screen.getPixelAt (p.x, p.y)) ? 0 : 1;
    }
    return lit;
}

// Mean of the red channel over a rectangle of the screen.
double meanRed (const juce::Image& screen, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += screen.getPixelAt (x, y).getRed();
    return sum / (double) (area.getWidth() * area.getHeight());
}
} // namespace

TEST (EditorMeterHost, LightsWhileAudioPlaysAndFallsBackAfterSilence)
{
    OpenEditor open (drumBursts());
    ASSERT_TRUE (open.isOpen());
    origin = open.editor->getScreenPosition();
    dispatchFor (1000);

    const auto playing = grabScreen ("editor-meter.png");
    ASSERT_TRUE (playing.isValid());
    const auto first = meterDot (0, true);
    const auto green = playing.getPixelAt (first.x, first.y);
    EXPECT_NEAR (green.getRed(), 0x66, 24);
    EXPECT_NEAR (green.getGreen(), 0xff, 24);
    EXPECT_NEAR (green.getBlue(), 0x44, 24);
    EXPECT_GE (litSegments (playing, true), 8) << "the quiet pad alone reaches about -30 dB";
    EXPECT_GE (litSegments (playing, false), 8);

    open.audio->setSignal (silence());
    dispatchFor (3000);
    const auto silent = grabScreen ("editor-meter-silent.png");
    ASSERT_TRUE (silent.isValid());
    EXPECT_EQ (litSegments (silent, true), 0) << "level and held peak have fallen";
    EXPECT_EQ (litSegments (silent, false), 0);
}

TEST (EditorMeterHost, UndoRedoAndHelpByRealClicks)
{
    OpenEditor open;
    ASSERT_TRUE (open.isOpen());
    origin = open.editor->getScreenPosition();
    auto* gain = parameterNamed (open, "Global Out");
    ASSERT_NE (gain, nullptr);

    // Output knob (835, 462, 123 x 123): 40 px up.
    const auto before = gain->getValue();
    drag (onScreen (896, 540).x, onScreen (896, 540).y, onScreen (896, 500).x, onScreen (896, 500).y);
    dispatchFor (300);
    const auto dragged = gain->getValue();
    ASSERT_GT (std::abs (dragged - before), 0.1f) << "the drag reached the host";

    clickEditor (70, 91); // undo chip (62, 83, 16 x 16)
    dispatchFor (300);
    EXPECT_NEAR (gain->getValue(), before, 1.0e-4f) << "undo restored the value the host sees";

    clickEditor (86, 91); // redo chip (78, 83, 16 x 16)
    dispatchFor (300);
    EXPECT_NEAR (gain->getValue(), dragged, 1.0e-4f) << "redo re-applied it";

    // The card (70, 16, 400 x 260 in the panel at (41, 104)) covers the display while open.
    const auto cardInside = juce::Rectangle<int> (41 + 74, 104 + 190, 60, 60) + origin; // left of the manual button
    const auto closedBefore = grabScreen ("editor-help-before.png");
    clickEditor (49, 91); // "?" chip (41, 83, 16 x 16)
    dispatchFor (400);
    const auto opened = grabScreen ("editor-help.png");
    ASSERT_TRUE (opened.isValid());
    EXPECT_NEAR (meanRed (opened, cardInside), 31.0, 4.0) << "the card's own grey";
    int brightTitle = 0;
    for (int x = 135; x < 487; ++x)
        for (int y = 104 + 27; y < 104 + 45; ++y)
            brightTitle += opened.getPixelAt (onScreen (x, y).x, onScreen (x, y).y).getRed() > 200 ? 1 : 0;
    EXPECT_GT (brightTitle, 40) << "the title is drawn";

    clickEditor (41 + 80, 104 + 150); // the card's empty left margin
    dispatchFor (400);
    const auto closed = grabScreen ("editor-help-closed.png");
    ASSERT_TRUE (closed.isValid());
    EXPECT_NEAR (meanRed (closed, cardInside), meanRed (closedBefore, cardInside), 12.0) << "the display shows again";

    // The manual button (175, 190, 190 x 24 in the panel): the build copies the manual into the bundle,
    // so the module finds it there and the button shows (a web address for it would show it too). Its
    // left end, clear of its text, shows the button's 0xff323232 fill rather than the card's own grey.
    clickEditor (49, 91);
    dispatchFor (400);
    const auto reopened = grabScreen ("editor-help-links.png");
    ASSERT_TRUE (reopened.isValid());
    EXPECT_NEAR (meanRed (reopened, cardInside), 31.0, 4.0) << "the card is open";
    const auto manualLeftEnd = juce::Rectangle<int> (41 + 175 + 4, 104 + 190 + 5, 14, 14) + origin;
    EXPECT_NEAR (meanRed (reopened, manualLeftEnd), 50.0, 4.0) << "the manual button is shown";

    // A click opens the manual through the system's opener, which the plug-in runs as
    // "xdg-open <address>": a stand-in first on the PATH writes down the address it was given.
    const juce::File bin (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vortane-opener-" + juce::String (juce::Random::getSystemRandom().nextInt64())));
    ASSERT_TRUE (bin.createDirectory());
    const auto record = bin.getChildFile ("opened.txt");
    const auto opener = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + record.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    const juce::String oldPath (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "");
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    clickEditor (41 + 175 + 95, 104 + 190 + 12);
    for (int i = 0; i < 50 && ! record.existsAsFile(); ++i)
        dispatchFor (100);
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    ASSERT_TRUE (record.existsAsFile()) << "the manual button ran the opener";
    const auto openedAddress = record.loadFileAsString().trim();
    bin.deleteRecursively();
    if (LinkOpener::isLink (vortane::build::manualUrl))
    {
        EXPECT_EQ (openedAddress, juce::String (vortane::build::manualUrl).trim()) << "a web address set at build time wins";
        return;
    }
    const juce::URL openedUrl (openedAddress);
    const auto expected = testing_support::effectBundle().getChildFile ("Contents/Resources/Manual/index.html");
    ASSERT_TRUE (expected.existsAsFile()) << "the build put the manual into the bundle";
    EXPECT_TRUE (openedUrl.isLocalFile()) << openedUrl.toString (false);
    EXPECT_EQ (std::filesystem::weakly_canonical (openedUrl.getLocalFile().getFullPathName().toStdString()),
               std::filesystem::weakly_canonical (expected.getFullPathName().toStdString()))
        << "it opened the bundle's own manual: " << openedUrl.toString (false);
    dispatchFor (200);
    EXPECT_NEAR (meanRed (grabScreen ("editor-help-manual-clicked.png"), cardInside), 31.0, 4.0) << "the card stays open";
}
