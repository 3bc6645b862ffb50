// The display's "Fit" in the real editor of the built VST3, pressed with the real pointer while drum
// bursts play: the host sees both thresholds move to the fitted values, the lines are drawn there at
// once, and one press of the undo chip brings both back.

#include "support/EditorHostHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace host_harness;

namespace
{
// The display sits at (41, 104, 541 x 293) in the editor; Fit at its top right (w - 42, 2, 40 x 22).
constexpr int vizLeft = 41, vizTop = 104, vizW = 541, vizH = 293;

juce::Point<int> onScreen (OpenEditor& open, int x, int y)
{
    return open.editor->getScreenPosition() + juce::Point<int> (x, y);
}

float dbOf (juce::AudioProcessorParameter* p)
{
    return p->getValue() * 76.0f - 70.0f;
}

int lineRow (OpenEditor& open, float db)
{
    // Default range -70 .. +6 dB: a threshold's line covers row floor(y(dB)) of the display.
    const auto y = (float) vizH - (db + 70.0f) * (float) vizH / 76.0f;
    return onScreen (open, 0, vizTop).y + (int) std::floor (y);
}
} // namespace

TEST (DetectionFitHost, FitByRealClickReachesTheHostAndOneUndoRestoresBoth)
{
    OpenEditor open (drumBursts());
    ASSERT_TRUE (open.isOpen());
    auto* thresholdA = open.parameter ("TD Thresh 1");
    auto* thresholdB = open.parameter ("TD Thresh 2");
    ASSERT_NE (thresholdA, nullptr);
    ASSERT_NE (thresholdB, nullptr);
    // The host's automation left both lines far below the bursts.
    thresholdA->setValueNotifyingHost ((-30.0f + 70.0f) / 76.0f);
    thresholdB->setValueNotifyingHost ((-50.0f + 70.0f) / 76.0f);
    const float beforeA = thresholdA->getValue(), beforeB = thresholdB->getValue();

    dispatchFor (2500); // a few seconds of bursts have played into the history

    const auto fit = onScreen (open, vizLeft + vizW - 22, vizTop + 13);
    click (fit.x, fit.y);
    dispatchFor (300);

    const float fittedA = dbOf (thresholdA), fittedB = dbOf (thresholdB);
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
    const int x = onScreen (open, vizLeft + 120, 0).x;
    EXPECT_EQ (screen.getPixelAt (x, lineRow (open, fittedA)).getARGB() | 0xff000000u, 0xffffffffu) << "line 1 drawn";
    EXPECT_EQ (screen.getPixelAt (x, lineRow (open, fittedB)).getARGB() | 0xff000000u, 0xffffffffu) << "line 2 drawn";

    const auto undo = onScreen (open, 70, 91); // the undo chip (62, 83, 16 x 16)
    click (undo.x, undo.y);
    dispatchFor (300);
    EXPECT_NEAR (thresholdA->getValue(), beforeA, 1.0e-4f) << "one undo restored Thresh 1";
    EXPECT_NEAR (thresholdB->getValue(), beforeB, 1.0e-4f) << "and Thresh 2";
}
