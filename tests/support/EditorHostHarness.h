#pragma once

// What a display test needs to play host to the built editor: a window at the screen's origin, an
// audio thread feeding the plug-in, a whole-screen grab, and real pointer and key events sent through
// the X server (the plug-in paints into its own X child window with its own copy of JUCE, so
// in-process mouse events cannot reach its widgets).

#include "support/TestHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace host_harness
{
// The host's window around the plug-in's editor, placed at the screen origin (so editor coordinates
// are screen coordinates) unless a test opens several.
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor* editor, juce::Point<int> origin = {})
        : juce::DocumentWindow ("VORTANE host", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentNonOwned (editor, true);
        setTopLeftPosition (origin);
    }
};

// Test signals for the audio thread: sample index -> value.
using Signal = std::function<float (long long sampleIndex)>;

inline Signal quietSine()
{
    return [] (long long n) { return 0.25f * (float) std::sin (0.06 * (double) n); };
}

// Drum-like bursts: a loud decaying noise hit every 250 ms, a softer one between, over a quiet pad.
inline Signal drumBursts (double sampleRate = 48000.0)
{
    return [sampleRate] (long long n)
    {
        const auto period = (long long) (0.25 * sampleRate);
        const auto pos = n % period;
        const auto hitIndex = n / period;
        const double t = (double) pos / sampleRate;
        const double noise = (double) ((n * 1103515245LL + 12345LL) & 0xffff) / 32768.0 - 1.0;
        const double amp = (hitIndex % 2 == 0 ? 0.9 : 0.3) * std::exp (-t * 40.0);
        return (float) (amp * noise + 0.03 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) n / sampleRate));
    };
}

inline Signal silence()
{
    return [] (long long) { return 0.0f; };
}

// Processes 512-sample blocks on its own thread, as a host's audio thread would. The signal can be
// swapped while running.
// The time on a CPU clock (CLOCK_PROCESS_CPUTIME_ID, a thread's clock), in seconds; 0 where it cannot be read.
inline double cpuSecondsOf (clockid_t clock)
{
    timespec t {};
    if (::clock_gettime (clock, &t) != 0)
        return 0.0;
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& plugin, Signal signalIn = quietSine())
        : instance (plugin), signal (std::move (signalIn))
    {
        worker = std::thread ([this]
                              {
                                  const auto channels = juce::jmax (instance.getTotalNumInputChannels(),
                                                                    instance.getTotalNumOutputChannels());
                                  juce::AudioBuffer<float> buffer (channels, 512);
                                  juce::MidiBuffer midi;
                                  long long n = 0;
                                  while (! stop.load())
                                  {
                                      {
                                          const std::lock_guard<std::mutex> lock (signalMutex);
                                          for (int i = 0; i < 512; ++i)
                                          {
                                              const auto v = signal (n + i);
                                              for (int ch = 0; ch < channels; ++ch)
                                                  buffer.setSample (ch, i, v);
                                          }
                                      }
                                      n += 512;
                                      instance.processBlock (buffer, midi);
                                      midi.clear();
                                      blocks.fetch_add (1);
                                      std::this_thread::sleep_for (std::chrono::milliseconds (10));
                                  }
                              });
    }

    ~AudioThread()
    {
        stop = true;
        worker.join();
    }

    // The CPU time the audio thread has used so far, in seconds (0 where it cannot be read).
    double cpuSeconds()
    {
        clockid_t id {};
        return ::pthread_getcpuclockid (worker.native_handle(), &id) == 0 ? cpuSecondsOf (id) : 0.0;
    }

    void setSignal (Signal s)
    {
        const std::lock_guard<std::mutex> lock (signalMutex);
        signal = std::move (s);
    }

    std::atomic<int> blocks { 0 };

private:
    juce::AudioPluginInstance& instance;
    std::mutex signalMutex;
    Signal signal;
    std::atomic<bool> stop { false };
    std::thread worker;
};

inline void dispatchFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

} // namespace host_harness

namespace juce
{
// JUCE's own step of its message loop (not in its headers): dispatches the next event, waiting for
// one when none is pending.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace host_harness
{
// Runs the message loop as a host's GUI loop does: asleep until the next event. JUCE's
// runDispatchLoopUntil wakes every millisecond to look, which costs more CPU than a quiet editor
// and would drown a measurement of it.
inline void runLikeAHostFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// Grabs the whole X screen into build/artefacts/<name> and returns the image (invalid on failure).
inline juce::Image grabScreen (const juce::String& fileName)
{
    const auto artefacts = testing_support::artefactsFolder();
    artefacts.createDirectory();
    const auto file = artefacts.getChildFile (fileName);
    file.deleteFile();
    juce::ChildProcess grab;
    if (! grab.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }))
        return {};
    grab.waitForProcessToFinish (20000);
    return juce::ImageFileFormat::loadFrom (file);
}

// How many pixels of `area` differ between two screen grabs.
inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

// Runs xdotool with the given arguments on the test's display and waits for it.
inline bool xdotool (const juce::StringArray& args)
{
    juce::StringArray command { "xdotool" };
    command.addArray (args);
    juce::ChildProcess p;
    if (! p.start (command))
        return false;
    p.waitForProcessToFinish (10000);
    return p.getExitCode() == 0;
}

// Real pointer events at screen coordinates. The window sits at the origin, but its frame moves the
// editor by a pixel: add editor->getScreenPosition() to editor coordinates.
// The message loop runs between events so both JUCE copies see them.
inline void moveTo (int x, int y)
{
    xdotool ({ "mousemove", juce::String (x), juce::String (y) });
    dispatchFor (100);
}

inline void click (int x, int y, int button = 1)
{
    moveTo (x, y);
    xdotool ({ "click", juce::String (button) });
    dispatchFor (150);
}

inline void doubleClick (int x, int y)
{
    moveTo (x, y);
    xdotool ({ "click", "--repeat", "2", "--delay", "60", "1" });
    dispatchFor (150);
}

inline void drag (int x0, int y0, int x1, int y1, int steps = 10)
{
    moveTo (x0, y0);
    xdotool ({ "mousedown", "1" });
    dispatchFor (60);
    for (int i = 1; i <= steps; ++i)
    {
        xdotool ({ "mousemove", juce::String (x0 + (x1 - x0) * i / steps), juce::String (y0 + (y1 - y0) * i / steps) });
        dispatchFor (40);
    }
    xdotool ({ "mouseup", "1" });
    dispatchFor (150);
}

// Keys by xdotool name ("Return", "Escape", "Up", "a", "shift+Escape").
inline void key (const juce::String& keyName)
{
    xdotool ({ "key", keyName });
    dispatchFor (100);
}

inline void type (const juce::String& text)
{
    xdotool ({ "type", "--delay", "20", text });
    dispatchFor (150);
}

// The plug-in's own state as the host saves it: the host's chunk wraps the component's chunk, which
// is our "STATE" tree as binary XML. Non-host values live only there. Null when any layer is missing.
inline std::unique_ptr<juce::XmlElement> pluginState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostChunk;
    plugin.getStateInformation (hostChunk);
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostChunk.getData(), (int) hostChunk.getSize());
    if (head == nullptr)
        return {};
    const auto* component = head->getChildByName ("IComponent");
    if (component == nullptr)
        return {};
    juce::MemoryBlock componentChunk;
    if (! componentChunk.fromBase64Encoding (component->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (componentChunk.getData(), (int) componentChunk.getSize());
}

// One value of a saved state's properties by its ID; NaN when the state or the value is missing.
inline double savedProperty (const juce::XmlElement* state, const juce::String& id)
{
    if (state != nullptr)
        if (const auto* properties = state->getChildByName ("PROPERTIES"))
            if (properties->hasAttribute (id))
                return properties->getDoubleAttribute (id);
    return std::numeric_limits<double>::quiet_NaN();
}

// A loaded effect module with its editor open on the desktop while an audio thread runs. Closes
// in the order hosts use: editor off the desktop while still shown, then the plug-in.
struct OpenEditor
{
    explicit OpenEditor (Signal signal = quietSine(), const juce::File& bundle = testing_support::effectBundle(),
                         juce::Point<int> windowOrigin = {})
    {
        plugin = testing_support::loadVst3 (bundle);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay (48000.0, 512);
        audio = std::make_unique<AudioThread> (*plugin, std::move (signal));
        editor.reset (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return;
        window = std::make_unique<HostWindow> (editor.get(), windowOrigin);
        window->setVisible (true);
        window->toFront (false);
        dispatchFor (1500);
    }

    ~OpenEditor()
    {
        if (window != nullptr)
            window->clearContentComponent();
        editor.reset();
        window.reset();
        dispatchFor (200);
        audio.reset();
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
        dispatchFor (100);
    }

    bool isOpen() const { return plugin != nullptr && editor != nullptr && window != nullptr && window->isOnDesktop(); }

    // The host's view of a parameter, by its display name ("Global Mix"): a VST3 host knows
    // parameters by number, never by our IDs.
    juce::AudioProcessorParameter* parameter (const juce::String& name) const
    {
        for (auto* p : plugin->getParameters())
            if (p->getName (1024) == name)
                return p;
        return nullptr;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<AudioThread> audio;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
};
} // namespace host_harness
