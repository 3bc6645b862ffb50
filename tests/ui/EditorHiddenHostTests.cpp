// A host that hides the plug-in's window instead of closing the editor (as Ardour does): with audio
// playing, the hidden editor must cost close to nothing. The CPU of everything but the audio thread
// (whose work does not depend on the editor) is measured with the window shown, hidden, and with the
// editor closed while the host's window stays hidden, so the host's own window costs the same in the
// hidden and the closed runs. The three states take turns over several rounds, so a machine whose
// speed drifts during the test weighs on all three alike. The hidden editor's cost over the closed
// one is at most a quarter of the shown editor's.

#include "support/EditorHostHarness.h"

#include <gtest/gtest.h>

using namespace host_harness;

namespace
{
struct CpuTally
{
    double cpuSeconds = 0.0, wallSeconds = 0.0;
    double percent() const { return wallSeconds > 0.0 ? 100.0 * cpuSeconds / wallSeconds : 0.0; }
};

// Runs the host's message loop (asleep between events, as a host's is) for the given time and adds the process's CPU, less the audio
// thread's, to the tally.
void measureInto (CpuTally& tally, AudioThread& audio, int milliseconds)
{
    const auto cpu0 = cpuSecondsOf (CLOCK_PROCESS_CPUTIME_ID) - audio.cpuSeconds();
    const auto wall0 = juce::Time::getMillisecondCounterHiRes();
    runLikeAHostFor (milliseconds);
    tally.wallSeconds += (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
    tally.cpuSeconds += cpuSecondsOf (CLOCK_PROCESS_CPUTIME_ID) - audio.cpuSeconds() - cpu0;
}

// Lane-coloured dots in the display's newest columns on the screen.
int liveDots (const juce::Image& screen, juce::Point<int> editorOrigin)
{
    int count = 0;
    const auto x0 = editorOrigin.x + 41 + 541 - 60, y0 = editorOrigin.y + 104;
    for (int y = y0; y < y0 + 293; ++y)
        for (int x = x0; x < x0 + 60; ++x)
        {
            const auto argb = screen.getPixelAt (x, y).getARGB() | 0xff000000u;
            count += (argb == 0xff66ff44u || argb == 0xff2d8a4eu || argb == 0xffd8d8d8u) ? 1 : 0;
        }
    return count;
}
} // namespace

TEST (EditorHiddenHost, HiddenWindowCostsAtMostAQuarterOfTheShownEditor)
{
    OpenEditor open (drumBursts());
    ASSERT_TRUE (open.isOpen());
    constexpr int rounds = 3, measureMs = 2000;
    CpuTally shown, hidden, closed;

    for (int round = 0; round < rounds; ++round)
    {
        if (round > 0) // the host opens the editor again in its window
        {
            open.editor.reset (open.plugin->createEditorIfNeeded());
            ASSERT_NE (open.editor, nullptr);
            open.window->setContentNonOwned (open.editor.get(), true);
            open.window->setVisible (true);
            open.window->toFront (false);
            dispatchFor (1000);
        }
        dispatchFor (300);
        measureInto (shown, *open.audio, measureMs);

        open.window->setVisible (false); // the host hides its window; the plug-in's stays mapped inside it
        dispatchFor (800);               // a few of the editor's viewability polls
        measureInto (hidden, *open.audio, measureMs);

        if (round == 0)
        {
            // Shown again: the display carries on with the live picture.
            open.window->setVisible (true);
            open.window->toFront (false);
            dispatchFor (1000);
            const auto screen = grabScreen ("editor-shown-again.png");
            ASSERT_TRUE (screen.isValid());
            EXPECT_GT (liveDots (screen, open.editor->getScreenPosition()), 200);
            open.window->setVisible (false);
        }

        open.window->clearContentComponent(); // the host closes the editor, its window stays hidden
        open.editor.reset();
        dispatchFor (500);
        measureInto (closed, *open.audio, measureMs);
    }

    const auto shownOverhead = shown.percent() - closed.percent();
    const auto hiddenOverhead = hidden.percent() - closed.percent();
    RecordProperty ("shownCpuPercent", juce::String (shown.percent(), 2).toStdString());
    RecordProperty ("hiddenCpuPercent", juce::String (hidden.percent(), 2).toStdString());
    RecordProperty ("closedCpuPercent", juce::String (closed.percent(), 2).toStdString());
    EXPECT_GT (shownOverhead, 1.0) << "the shown editor must cost something measurable";
    EXPECT_LE (hiddenOverhead, 0.25 * shownOverhead)
        << "shown " << shown.percent() << " %, hidden " << hidden.percent() << " %, closed " << closed.percent()
        << " % of one core, the audio thread left out";
}
