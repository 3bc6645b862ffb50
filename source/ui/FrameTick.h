#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Calls back once per display refresh of the window that holds its component, or once every
// `framesPerCall` refreshes. Every tick of one window runs inside the same refresh message, so the
// editor wakes once per frame rather than once per widget timer. A timer stands in at the same
// cadence only while refreshes are missing (before the component is on a window, or where the
// platform stops sending them); otherwise it only looks a few times a second whether they still
// come. Message thread only.
class FrameTick : private juce::Timer
{
public:
    using Clock = std::function<double()>; // milliseconds
    static constexpr int refreshIntervalMs = 16;   // the stand-in's period per frame
    static constexpr int watchIntervalMs = 250;    // while refreshes come
    static constexpr double missingAfterMs = 100.0; // no refresh for this long: the timer stands in

    FrameTick (juce::Component& owner, std::function<void()> onFrame, int framesPerCall = 1, Clock clock = {});
    ~FrameTick() override;

    // Stops for good: no callback after this returns.
    void stop();
    bool isRunning() const noexcept { return ! stopped; }
    // Whether the timer is standing in for missing display refreshes.
    bool isStandingIn() const noexcept { return ! stopped && getTimerInterval() < watchIntervalMs; }

    // What the window's refresh callback runs (tests call it to play a refresh).
    void onDisplayRefresh();

private:
    void timerCallback() override;
    void frame();

    std::function<void()> onFrame;
    Clock clock;
    int framesPerCall = 1;
    int framesToSkip = 0;
    bool stopped = false;
    double lastRefreshMs = -1.0e9;
    std::unique_ptr<juce::VBlankAttachment> vblank;

    JUCE_DECLARE_NON_COPYABLE (FrameTick)
};
