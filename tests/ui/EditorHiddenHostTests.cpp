// A host that hides the plug-in's window instead of closing the editor (as Ardour does): with audio
// playing, the hidden editor must cost close to nothing. The process's CPU is measured with the
// window shown, hidden and with the editor closed; the hidden editor's cost over the closed one is
// at most a quarter of the shown editor's.

#include "support/EditorHostHarness.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace host_harness;

namespace
{
double processCpuSeconds()
{
    timespec t {};
    ::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// The process's CPU over milliseconds of running the host's message loop, in percent of one core.
double cpuPercentOver (int milliseconds)
{
    const auto cpu0 = processCpuSeconds();
    const auto wall0 = juce::Time::getMillisecondCounterHiRes();
    dispatchFor (milliseconds);
    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
    return 100.0 * (processCpuSeconds() - cpu0) / wallSeconds;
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
    constexpr int measureMs = 5000; // long enough for a loaded machine's noise to average out

    dispatchFor (500);
    const auto shown = cpuPercentOver (measureMs);

    open.window->setVisible (false); // the host hides its window; the plug-in's stays mapped inside it
    dispatchFor (1000);              // a few of the editor's viewability polls
    const auto hidden = cpuPercentOver (measureMs);

    // Shown again: the display carries on with the live picture.
    open.window->setVisible (true);
    open.window->toFront (false);
    dispatchFor (1000);
    const auto screen = grabScreen ("editor-shown-again.png");
    ASSERT_TRUE (screen.isValid());
    EXPECT_GT (liveDots (screen, open.editor->getScreenPosition()), 200);

    open.window->clearContentComponent();
    open.editor.reset();
    open.window.reset();
    dispatchFor (1000);
    const auto closed = cpuPercentOver (measureMs);

    const auto shownOverhead = shown - closed;
    const auto hiddenOverhead = hidden - closed;
    RecordProperty ("shownCpuPercent", juce::String (shown, 2).toStdString());
    RecordProperty ("hiddenCpuPercent", juce::String (hidden, 2).toStdString());
    RecordProperty ("closedCpuPercent", juce::String (closed, 2).toStdString());
    EXPECT_GT (shownOverhead, 1.0) << "the shown editor must cost something measurable";
    EXPECT_LE (hiddenOverhead, 0.25 * shownOverhead)
        << "shown " << shown << " %, hidden " << hidden << " %, closed " << closed << " % of one core";
}
