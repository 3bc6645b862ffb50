// The editor's widgets move once per display refresh, all in the refresh's own message; a timer
// stands in only while refreshes are missing, and nothing runs after stop().

#include "ui/FrameTick.h"

#include <gtest/gtest.h>

namespace
{
struct TickFixture
{
    explicit TickFixture (int framesPerCall = 1)
        : tick (owner, [this] { ++calls; }, framesPerCall, [this] { return nowMs; })
    {
    }

    void runFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    juce::Component owner;
    double nowMs = 1000.0;
    int calls = 0;
    FrameTick tick;
};
} // namespace

TEST (FrameTick, FollowsDisplayRefreshesAndSkipsFramesAsAsked)
{
    struct Case
    {
        int framesPerCall, refreshes, expectedCalls;
    };
    for (const auto c : { Case { 1, 5, 5 }, Case { 2, 5, 3 }, Case { 2, 6, 3 }, Case { 3, 7, 3 } })
    {
        TickFixture f (c.framesPerCall);
        EXPECT_TRUE (f.tick.isStandingIn()) << "no refresh seen yet";
        for (int i = 0; i < c.refreshes; ++i)
        {
            f.nowMs += 16.7;
            f.tick.onDisplayRefresh();
        }
        EXPECT_EQ (f.calls, c.expectedCalls) << c.framesPerCall << " frames per call";
        EXPECT_FALSE (f.tick.isStandingIn()) << "refreshes arrive: the timer only watches";
    }
}

TEST (FrameTick, TimerStandsInWhileRefreshesAreMissingAndStepsBackWhenTheyReturn)
{
    TickFixture f;
    f.tick.onDisplayRefresh();
    ASSERT_EQ (f.calls, 1);

    // Refreshes keep coming (the clock stays within their period): the watch timer adds nothing.
    f.runFor (600);
    EXPECT_EQ (f.calls, 1);
    EXPECT_FALSE (f.tick.isStandingIn());

    // They stop: within a watch period the timer takes over at the frame rate.
    f.nowMs += 1000.0;
    f.runFor (700);
    EXPECT_TRUE (f.tick.isStandingIn());
    EXPECT_GE (f.calls, 10) << "frames from the stand-in timer";

    // They return: the timer steps back.
    f.tick.onDisplayRefresh();
    EXPECT_FALSE (f.tick.isStandingIn());
    const auto callsThen = f.calls;
    f.runFor (300);
    EXPECT_EQ (f.calls, callsThen);
}

TEST (FrameTick, NothingRunsAfterStop)
{
    TickFixture f;
    f.tick.stop();
    EXPECT_FALSE (f.tick.isRunning());
    f.tick.onDisplayRefresh();
    f.nowMs += 1000.0;
    f.runFor (300);
    EXPECT_EQ (f.calls, 0);
}
