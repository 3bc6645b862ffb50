#include "FrameTick.h"

FrameTick::FrameTick (juce::Component& owner, std::function<void()> callback, int framesPerCallIn, Clock clockIn)
    : onFrame (std::move (callback)),
      clock (clockIn ? std::move (clockIn) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); })),
      framesPerCall (juce::jmax (1, framesPerCallIn))
{
    vblank = std::make_unique<juce::VBlankAttachment> (&owner, [this] { onDisplayRefresh(); });
    startTimer (refreshIntervalMs * framesPerCall);
}

FrameTick::~FrameTick()
{
    stop();
}

void FrameTick::stop()
{
    stopped = true;
    vblank.reset();
    stopTimer();
}

void FrameTick::onDisplayRefresh()
{
    if (stopped)
        return;
    lastRefreshMs = clock();
    // Restarted only when it changes: every tick of the window switches within the same refresh, so
    // their watch timers stay in step and fire in one timer message.
    if (getTimerInterval() != watchIntervalMs)
        startTimer (watchIntervalMs);
    if (framesToSkip > 0)
    {
        --framesToSkip;
        return;
    }
    framesToSkip = framesPerCall - 1;
    frame();
}

void FrameTick::timerCallback()
{
    if (stopped || clock() - lastRefreshMs < missingAfterMs)
        return;
    const auto standInMs = refreshIntervalMs * framesPerCall;
    if (getTimerInterval() != standInMs)
        startTimer (standInMs);
    framesToSkip = 0;
    frame();
}

void FrameTick::frame()
{
    if (onFrame)
        onFrame();
}
