// X errors in a host that ends on them. A GTK host's X error handler exits the process, and in a
// plug-in JUCE installs none of its own, so any X request of the plug-in that names a window someone
// else has just destroyed ends the host. These tests install a process-wide handler that records
// every error, as that host would die of it: the editor built in this process, embedded in another
// client's window that is taken away between two of JUCE's own X requests; and the hosted editor
// opened and closed under a window manager with the keyboard focus moving between windows that come
// and go.

#include <gtest/gtest.h>

// JUCE's X declarations: the host's own X connection is told apart from the plug-in's. After
// gtest's headers: Xlib's macros (None, Bool, Status, ...) clash with their names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "processor/PluginProcessor.h"
#include "support/EditorHostHarness.h"
#include "support/FocusOnClickWindowManager.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// After JUCE's headers: Xlib's macros (None, Bool, Status, ...) would clash with JUCE's names.
#include <X11/Xlib.h>

using namespace host_harness;

namespace
{
// Every X error of the plug-in: those of every X connection but the test's own (its focus-moving one
// expects some while windows come and go under it) and the host's (JUCE's VST3 host, whose own
// embedding code runs into the window the test destroys under it).
class RecordedXErrors
{
public:
    // After the test process's own JUCE has set up its X connection: these processes run as a JUCE
    // application (tests/support/TestMain.cpp), and JUCE then installs a forgiving handler of its own
    // at that moment, over ours. In a host, the plug-in installs none.
    RecordedXErrors()
    {
        juce::XWindowSystem::getInstance();
        errors = 0;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            text.clear();
        }
        previous = XSetErrorHandler (record);
    }
    ~RecordedXErrors() { XSetErrorHandler (previous); }

    // Errors of the test's own connections: up to two at a time.
    static void ignoreDisplay (int slot, Display* d) { ignored[slot].store (d); }
    static void ignoreHostDisplay (Display* d) { ignored[2].store (d); }

    int count() const { return errors.load(); }

    std::string describe() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return text;
    }

private:
    static int record (Display* d, XErrorEvent* event)
    {
        if (d == ignored[0].load() || d == ignored[1].load() || d == ignored[2].load())
            return 0;
        char message[128] {};
        XGetErrorText (d, event->error_code, message, (int) sizeof (message));
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (errors.load() < 20)
                text += std::string (message) + " (request " + std::to_string ((int) event->request_code)
                        + ", resource 0x" + juce::String::toHexString ((juce::int64) event->resourceid).toStdString() + ")\n";
            // Where the first one was raised: the request that failed, on which thread.
            if (errors.load() == 0)
                text += juce::SystemStats::getStackBacktrace().toStdString();
        }
        errors.fetch_add (1);
        return 0;
    }

    XErrorHandler previous = nullptr;
    static inline std::atomic<int> errors { 0 };
    static inline std::atomic<Display*> ignored[3] {};
    static inline std::mutex mutex;
    static inline std::string text;
};

// The windows under `w` that have no children: inside the host's window, the plug-in's own.
void collectLeaves (Display* d, Window w, std::vector<Window>& leaves)
{
    Window root {}, parent {};
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree (d, w, &root, &parent, &children, &n) == 0)
        return;
    if (n == 0)
        leaves.push_back (w);
    for (unsigned int i = 0; i < n; ++i)
        collectLeaves (d, children[i], leaves);
    if (children != nullptr)
        XFree (children);
}

// Another client of the X server that moves the keyboard focus back and forth between the
// plug-in's window and small windows of its own, destroying each as soon as it has the focus: the
// plug-in's focus handling then looks at windows that are gone by the time its requests arrive, as
// in a host that closes windows while the focus moves.
class FocusChurn
{
public:
    // A bounded number of moves: the events they cause must not outrun the host's loop.
    FocusChurn (Window pluginWindowIn, int movesIn)
        : display (XOpenDisplay (nullptr)), pluginWindow (pluginWindowIn), moves (movesIn)
    {
        if (display == nullptr)
            return;
        RecordedXErrors::ignoreDisplay (1, display);
        worker = std::thread ([this]
                              {
                                  const auto root = DefaultRootWindow (display);
                                  XSetWindowAttributes attributes {};
                                  attributes.override_redirect = True;
                                  for (int move = 0; move < moves && ! stop.load(); ++move)
                                  {
                                      XSetInputFocus (display, pluginWindow, RevertToPointerRoot, CurrentTime);
                                      const auto w = XCreateWindow (display, root, 1200, 960, 8, 8, 0, CopyFromParent, InputOutput,
                                                                    CopyFromParent, CWOverrideRedirect, &attributes);
                                      XMapWindow (display, w);
                                      XSync (display, False);
                                      XSetInputFocus (display, w, RevertToPointerRoot, CurrentTime);
                                      XFlush (display);
                                      std::this_thread::sleep_for (std::chrono::microseconds (500));
                                      XDestroyWindow (display, w);
                                      XSync (display, False);
                                      cycles.fetch_add (1);
                                  }
                              });
    }

    ~FocusChurn()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        if (display != nullptr)
        {
            XCloseDisplay (display);
            RecordedXErrors::ignoreDisplay (1, nullptr);
        }
    }

    bool isDone() const { return cycles.load() >= moves; }

    // Leaves the focus in the plug-in's window.
    void focusPluginWindow()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        if (display != nullptr)
        {
            XSetInputFocus (display, pluginWindow, RevertToPointerRoot, CurrentTime);
            XSync (display, False);
        }
    }

    bool isRunning() const { return display != nullptr; }
    std::atomic<int> cycles { 0 };

private:
    Display* display;
    Window pluginWindow;
    int moves;
    std::atomic<bool> stop { false };
    std::thread worker;
};

// A plain window of the host beside the editor's, to move the focus to with a click.
class OtherHostWindow : public juce::DocumentWindow
{
public:
    OtherHostWindow() : juce::DocumentWindow ("other host window", juce::Colours::darkgrey, 0, true)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new juce::TextEditor(), false);
        setBounds (1050, 800, 200, 150);
        setVisible (true);
    }
};

// The plug-in's window (a leaf under the host's window) once it is mapped and viewable, waiting for
// the host's loop to get it there; 0 if it does not within two seconds.
Window waitForViewablePluginWindow (Display* d, Window hostWindow)
{
    for (int waited = 0; waited < 2000; waited += 10)
    {
        std::vector<Window> leaves;
        collectLeaves (d, hostWindow, leaves);
        XWindowAttributes attributes {};
        if (! leaves.empty() && XGetWindowAttributes (d, leaves.front(), &attributes) != 0
            && attributes.map_state == IsViewable)
            return leaves.front();
        dispatchFor (10);
    }
    return 0;
}

// The host's side of the embedding tells the plug-in's window that the focus has left it.
void sendXEmbedFocusOut (Display* d, Window pluginWindow)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = pluginWindow;
    event.xclient.message_type = XInternAtom (d, "_XEMBED", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 5; // XEMBED_FOCUS_OUT
    XSendEvent (d, pluginWindow, False, NoEventMask, &event);
}

// The plug-in's editor built in this process (JUCE's X code compiled in, as in the module) and
// embedded in a window of another X client, as a host embeds it: the test can then take windows away
// at the exact moment between two of JUCE's own X requests, which no outside client can time.
class EmbeddedEditor
{
public:
    EmbeddedEditor()
        : hostDisplay (XOpenDisplay (nullptr))
    {
        if (hostDisplay == nullptr)
            return;
        RecordedXErrors::ignoreDisplay (0, hostDisplay);
        hostWindow = XCreateSimpleWindow (hostDisplay, DefaultRootWindow (hostDisplay), 20, 20, 1000, 760, 0, 0, 0);
        XMapWindow (hostDisplay, hostWindow);
        XSync (hostDisplay, False);

        processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
        editor.reset (processor->createEditor());
        editor->addToDesktop (0, (void*) hostWindow);
        editor->setVisible (true);
        pluginWindow = waitForViewablePluginWindow (hostDisplay, hostWindow);
    }

    ~EmbeddedEditor()
    {
        editor.reset();
        processor.reset();
        dispatchFor (50);
        if (hostDisplay != nullptr)
        {
            XCloseDisplay (hostDisplay);
            RecordedXErrors::ignoreDisplay (0, nullptr);
        }
    }

    Display* hostDisplay;
    Window hostWindow = 0;
    Window pluginWindow = 0;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// While it lives, JUCE's "who has the focus?" is answered truly, and right after the answer the
// client that owns the focused window destroys it: the plug-in's next request about that window
// (whether it lies inside the plug-in's own) names a window that is gone, as when a host closes the
// window that had the focus while the plug-in handles the focus leaving it.
class FocusedWindowVanishesAfterTheAnswer
{
public:
    FocusedWindowVanishesAfterTheAnswer (Display* ownerIn, Window doomedIn)
    {
        owner = ownerIn;
        doomed = doomedIn;
        destroyed = false;
        auto& symbols = *juce::X11Symbols::getInstance();
        real = symbols.xGetInputFocus;
        symbols.xGetInputFocus = getInputFocus;
    }

    ~FocusedWindowVanishesAfterTheAnswer() { juce::X11Symbols::getInstance()->xGetInputFocus = real; }

    bool happened() const { return destroyed; }

private:
    static void getInputFocus (Display* d, Window* focus, int* revert)
    {
        real (d, focus, revert);
        if (! destroyed && *focus == doomed)
        {
            XDestroyWindow (owner, doomed);
            XSync (owner, False);
            destroyed = true;
        }
    }

    static inline juce::X11Symbols::XGetInputFocus real = nullptr;
    static inline Display* owner = nullptr;
    static inline Window doomed = 0;
    static inline bool destroyed = false;
};
} // namespace

// The host's side tells the plug-in the focus has left it while another window has the focus, and
// that window is destroyed between the plug-in asking who has the focus and asking about that
// window's parents: the crash seen in a GTK host closing the editor's window. No X error may reach
// the host's handler.
TEST (XErrorHost, AFocusOutWhoseFocusedWindowIsDestroyedMidwayRaisesNoXError)
{
    RecordedXErrors errors;
    EmbeddedEditor embedded;
    ASSERT_NE (embedded.hostDisplay, nullptr);
    ASSERT_NE (embedded.pluginWindow, 0u) << "the editor's window was not shown";
    auto* d = embedded.hostDisplay;

    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    const auto other = XCreateWindow (d, DefaultRootWindow (d), 1100, 900, 8, 8, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow (d, other);
    XSync (d, False);
    XSetInputFocus (d, other, RevertToPointerRoot, CurrentTime);
    XSync (d, False);
    dispatchFor (100);

    {
        FocusedWindowVanishesAfterTheAnswer vanishing (d, other);
        sendXEmbedFocusOut (d, embedded.pluginWindow);
        XSync (d, False);
        for (int waited = 0; waited < 2000 && ! vanishing.happened(); waited += 10)
            dispatchFor (10);
        dispatchFor (100);
        ASSERT_TRUE (vanishing.happened()) << "the plug-in never asked who has the focus";
    }

    EXPECT_EQ (errors.count(), 0) << "X errors (a GTK host ends on the first):\n" << errors.describe();
}

// The host destroys its window with the editor's inside before it removes the editor, and its loop
// runs on for longer than the editor's visibility poll (which asks the window system whether the
// editor's window is viewable) before the editor is closed. No X error may reach the host's handler.
TEST (XErrorHost, TheHostDestroyingItsWindowUnderTheOpenEditorRaisesNoXError)
{
    RecordedXErrors errors;
    EmbeddedEditor embedded;
    ASSERT_NE (embedded.hostDisplay, nullptr);
    ASSERT_NE (embedded.pluginWindow, 0u) << "the editor's window was not shown";

    XDestroyWindow (embedded.hostDisplay, embedded.hostWindow);
    XSync (embedded.hostDisplay, False);
    constexpr int longerThanTheVisibilityPollMs = 400;
    dispatchFor (longerThanTheVisibilityPollMs);
    embedded.editor.reset();
    dispatchFor (100);

    EXPECT_EQ (errors.count(), 0) << "X errors (a GTK host ends on the first):\n" << errors.describe();
}

// The host destroys its window with the editor's inside, and the editor paints before anything has
// told it: its picture goes to a window that is gone. The server's answer to that request (BadDrawable)
// comes back only after the painting has returned, when the editor's loop next reads from the server.
// No X error may reach the host's handler.
TEST (XErrorHost, PaintingIntoTheWindowTheHostHasJustDestroyedRaisesNoXError)
{
    RecordedXErrors errors;
    EmbeddedEditor embedded;
    ASSERT_NE (embedded.hostDisplay, nullptr);
    ASSERT_NE (embedded.pluginWindow, 0u) << "the editor's window was not shown";
    dispatchFor (100);

    XDestroyWindow (embedded.hostDisplay, embedded.hostWindow);
    XSync (embedded.hostDisplay, False);
    for (int frame = 0; frame < 10; ++frame)
    {
        embedded.editor->repaint();
        if (auto* peer = embedded.editor->getPeer())
            peer->performAnyPendingRepaintsNow();
        dispatchFor (20);
    }
    embedded.editor.reset();
    dispatchFor (100);

    EXPECT_EQ (errors.count(), 0) << "X errors (a GTK host ends on the first):\n" << errors.describe();
}

// A host opens and closes the editor's window several times over one loaded instance, with the focus
// moving between its windows and other clients' short-lived ones, and closes the editor while the
// editor's window has the focus. Every other time the host destroys the window the plug-in's window
// lives in first (with the plug-in's window in it), as a host does that takes its window down before
// it removes the view: the focus-out it sent just before reaches the plug-in only after the window is
// gone, and the host's loop then runs longer than the editor's visibility poll (a quarter of a
// second), so the plug-in's timers and events meet the gone window every time, not by chance. No X
// request of the plug-in may fail.
TEST (XErrorHost, OpeningAndClosingTheEditorWhileTheFocusMovesRaisesNoXError)
{
    FocusOnClickWindowManager windowManager;
    ASSERT_TRUE (windowManager.isRunning()) << windowManager.failureReport();
    RecordedXErrors errors;
    RecordedXErrors::ignoreHostDisplay (juce::XWindowSystem::getInstance()->getDisplay());

    auto plugin = testing_support::loadVst3 (testing_support::effectBundle());
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    AudioThread audio (*plugin);
    OtherHostWindow other;
    dispatchFor (300);

    auto* xDisplay = XOpenDisplay (nullptr);
    ASSERT_NE (xDisplay, nullptr);
    RecordedXErrors::ignoreDisplay (0, xDisplay);

    // Longer than the editor's visibility poll: it runs at least once against the gone window.
    constexpr int longerThanTheVisibilityPollMs = 400;
    constexpr int rounds = 6;
    int churned = 0;
    int destroyedUnderThePlugin = 0;
    for (int round = 0; round < rounds && errors.count() == 0; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto window = std::make_unique<HostWindow> (editor.get(), juce::Point<int> { 20, 20 });
        window->setVisible (true);
        const auto pluginWindow = waitForViewablePluginWindow (xDisplay, (Window) window->getPeer()->getNativeHandle());
        ASSERT_NE (pluginWindow, 0u) << "the plug-in's window was not shown";

        // The focus by the window manager: into the editor, out to the other window, back.
        const auto origin = editor->getScreenPosition();
        click (origin.x + 300, origin.y + 600);
        click (1150, 900);
        click (origin.x + 300, origin.y + 600);

        {
            FocusChurn churn (pluginWindow, 60);
            ASSERT_TRUE (churn.isRunning());
            for (int waited = 0; waited < 5000 && ! churn.isDone(); waited += 10)
                dispatchFor (10);
            churn.focusPluginWindow();
            churned += churn.cycles.load();
        }
        dispatchFor (50);

        if (round % 2 == 1)
        {
            Window root {}, parent {};
            Window* children = nullptr;
            unsigned int n = 0;
            ASSERT_NE (XQueryTree (xDisplay, pluginWindow, &root, &parent, &children, &n), 0);
            if (children != nullptr)
                XFree (children);
            // Sent before, read by the plug-in after: nothing of the plug-in runs until the host's
            // loop does.
            sendXEmbedFocusOut (xDisplay, pluginWindow);
            XDestroyWindow (xDisplay, parent);
            XSync (xDisplay, False);
            ++destroyedUnderThePlugin;
            dispatchFor (longerThanTheVisibilityPollMs);
        }

        // Closed while its window has (or had) the focus, as a host's close button does.
        window->clearContentComponent();
        editor.reset();
        window.reset();
        dispatchFor (100);
    }

    XCloseDisplay (xDisplay);
    RecordedXErrors::ignoreDisplay (0, nullptr);
    RecordedXErrors::ignoreHostDisplay (nullptr);
    EXPECT_GT (churned, rounds * 50) << "the focus moved";
    EXPECT_EQ (destroyedUnderThePlugin, rounds / 2);
    EXPECT_EQ (errors.count(), 0) << "X errors (a GTK host ends on the first):\n" << errors.describe();

    plugin->releaseResources();
}
