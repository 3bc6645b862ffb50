#pragma once

// A window manager on the test's display for as long as the object lives: openbox, which gives the
// keyboard focus to the window that is clicked and raises it, as desktops do. A bare Xvfb has none
// (the focus then follows the pointer), which hides faults of keyboard focus.

#include "support/TestHelpers.h"

#include <thread>

#include <unistd.h>

namespace host_harness
{
class FocusOnClickWindowManager
{
public:
    FocusOnClickWindowManager()
    {
        running = marker.getFile().create().wasOk();
        // The shell stops openbox once the marker goes or this test process ends, whichever comes
        // first: a test that dies must not leave a window manager to the display tests after it.
        const juce::String script = "openbox --sm-disable --config-file \"$1\" & wm=$!; "
                                    "while [ -e \"$2\" ] && kill -0 \"$3\" 2>/dev/null && kill -0 $wm 2>/dev/null; do sleep 0.1; done; "
                                    "kill $wm 2>/dev/null; wait $wm";
        running = running
                  && shell.start (juce::StringArray { "sh", "-c", script, "sh", configFile().getFullPathName(),
                                                      marker.getFile().getFullPathName(),
                                                      juce::String ((int) getpid()) },
                                  0);
        // Ready once it has announced itself on the root window.
        for (int waited = 0; running && waited < 10000 && ! isManaging(); waited += 100)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        running = running && isManaging();
    }

    ~FocusOnClickWindowManager()
    {
        marker.getFile().deleteFile();
        shell.waitForProcessToFinish (5000);
    }

    bool isRunning() const { return running; }

private:
    static juce::File configFile()
    {
        return testing_support::fixturesFolder().getSiblingFile ("support").getChildFile ("openbox-focus-on-click.xml");
    }

    static bool isManaging()
    {
        juce::ChildProcess xprop;
        if (! xprop.start (juce::StringArray { "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }))
            return false;
        return xprop.readAllProcessOutput().contains ("window id");
    }

    juce::TemporaryFile marker { ".wm" };
    juce::ChildProcess shell;
    bool running = false;
};
} // namespace host_harness
