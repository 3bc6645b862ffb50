#pragma once

// A window manager on the test's display for as long as the object lives: openbox, which gives the
// keyboard focus to the window that is clicked and raises it, as desktops do. A bare Xvfb has none
// (the focus then follows the pointer), which hides faults of keyboard focus.
//
// openbox starts in a folder of its own: its XDG folders point there (no menu files, no user
// configuration), and fontconfig reads one font folder with its cache there. A machine that is
// installing packages runs font and menu triggers; with the system's configuration openbox would read
// whatever those are rewriting, and a stale font cache makes fontconfig scan every font first. Its
// output goes to a log that a failed start reports. Ready means it has taken the screen
// (_NET_SUPPORTING_WM_CHECK) and loaded its theme (_OB_THEME), which it does after its configuration.
// A start that is not ready within startBoundSeconds is stopped, logged and tried once more.

#include "support/TestHelpers.h"

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include <unistd.h>

namespace host_harness
{
class FocusOnClickWindowManager
{
public:
    static constexpr int startBoundSeconds = 30;

    FocusOnClickWindowManager()
    {
        prepareFolder();
        for (int attempt = 1; attempt <= 2 && ! running; ++attempt)
        {
            running = start();
            if (! running)
            {
                report += "openbox start " + std::to_string (attempt) + " failed: " + reason + "\nits output:\n"
                          + logFile().loadFileAsString().toStdString() + "\n";
                std::cerr << report;
                stop();
            }
        }
    }

    ~FocusOnClickWindowManager()
    {
        stop();
        folder.deleteRecursively();
    }

    bool isRunning() const { return running; }

    // Why it is not running, with openbox's own output of each try.
    std::string failureReport() const { return report.empty() ? "openbox is running" : report; }

private:
    static juce::File configFile()
    {
        return testing_support::fixturesFolder().getSiblingFile ("support").getChildFile ("openbox-focus-on-click.xml");
    }

    juce::File logFile() const { return folder.getChildFile ("openbox.log"); }

    void prepareFolder()
    {
        for (const auto* sub : { "config", "cache", "data", "runtime" })
            folder.getChildFile (sub).createDirectory();
        folder.getChildFile ("runtime").setExecutePermission (true);
        // The system's default font, where Debian keeps it, and nothing else to scan.
        folder.getChildFile ("fonts.conf")
            .replaceWithText ("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                              "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                              "  <cachedir>" + folder.getChildFile ("cache").getFullPathName() + "/fontconfig</cachedir>\n"
                              "</fontconfig>\n");
    }

    bool start()
    {
        marker = folder.getChildFile ("running");
        if (! marker.create().wasOk())
        {
            reason = "cannot create " + marker.getFullPathName().toStdString();
            return false;
        }
        // The shell stops openbox once the marker goes or this test process ends, whichever comes
        // first: a test that dies must not leave a window manager to the display tests after it.
        const juce::String script = "d=\"$1\"; "
                                    "XDG_CONFIG_HOME=\"$d/config\" XDG_CONFIG_DIRS=\"$d/config\" XDG_CACHE_HOME=\"$d/cache\" "
                                    "XDG_DATA_HOME=\"$d/data\" XDG_RUNTIME_DIR=\"$d/runtime\" FONTCONFIG_FILE=\"$d/fonts.conf\" "
                                    "openbox --sm-disable --config-file \"$2\" >\"$d/openbox.log\" 2>&1 & wm=$!; "
                                    "while [ -e \"$d/running\" ] && kill -0 \"$3\" 2>/dev/null && kill -0 $wm 2>/dev/null; do sleep 0.1; done; "
                                    "kill -0 $wm 2>/dev/null || echo \"(openbox has ended)\" >>\"$d/openbox.log\"; "
                                    "kill $wm 2>/dev/null; wait $wm";
        if (! shell.start (juce::StringArray { "sh", "-c", script, "sh", folder.getFullPathName(),
                                               configFile().getFullPathName(), juce::String ((int) getpid()) },
                           0))
        {
            reason = "cannot run sh";
            return false;
        }
        const auto begin = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - begin < std::chrono::seconds (startBoundSeconds))
        {
            if (isManaging())
                return true;
            if (! shell.isRunning())
            {
                reason = "openbox ended before it took the screen";
                return false;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        reason = "not ready within " + std::to_string (startBoundSeconds) + " s (root window properties: "
                 + rootProperties().toStdString() + ")";
        return false;
    }

    void stop()
    {
        marker.deleteFile();
        if (shell.isRunning() && ! shell.waitForProcessToFinish (5000))
            shell.kill();
    }

    static juce::String rootProperties()
    {
        juce::ChildProcess xprop;
        if (! xprop.start (juce::StringArray { "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_OB_THEME" }))
            return "xprop does not run";
        return xprop.readAllProcessOutput().trim();
    }

    static bool isManaging()
    {
        const auto properties = rootProperties();
        return properties.contains ("window id") && properties.contains ("_OB_THEME(UTF8_STRING) =");
    }

    juce::TemporaryFile folderName { ".wm" };
    juce::File folder { folderName.getFile() };
    juce::File marker;
    juce::ChildProcess shell;
    bool running = false;
    std::string reason;
    std::string report;
};
} // namespace host_harness
