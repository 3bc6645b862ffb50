// What the whole open editor costs while audio plays: every component of the editor in a real window
// on the X display, 48 kHz / 512 audio paced in real time, the process's CPU over 10 s as a
// percentage of one core, minus the same run without an editor. At pixel scale 1 and 2 (the scale a
// host gives the editor on a high-density screen).
//
// Needs an X display as large as the window at scale 2:
//   xvfb-run -a -s "-screen 0 2100x1600x24" build/benchmarks/vortane_benchmarks --benchmark_filter=WholeEditor
// Xvfb reports no refresh rate, and JUCE then drives display refreshes at 100 Hz; the benchmark gives
// the virtual screen a 60 Hz mode first (through RandR) and a desktop's work area, as on a usual
// monitor.
// Besides the result, the counters split the time by thread (message thread, "VizRender", audio) and
// count what the display showed: published display frames and meter repaints per second.
// BM_HiddenEditorCpu: the same with the host's window hidden after the editor settled (hosts hide
// plug-in windows instead of closing the editor); its editorCpuPercentOfOneCore should be near 0.

// JUCE's X declarations: the benchmark sets the screen's mode on JUCE's own X connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "processor/PluginProcessor.h"
#include "ui/PluginEditor.h"
#include "PacedAudio.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
using bench::cpuSeconds;
using bench::PacedAudio;

// Seconds on the CPU of every thread of the process, by thread name (the kernel's scheduler
// statistics, nanosecond resolution).
std::map<juce::String, double> cpuSecondsByThreadName()
{
    std::map<juce::String, double> seconds;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*",
                                                            juce::File::findDirectories))
    {
        const auto task = entry.getFile();
        // The main thread is the message thread.
        const auto name = task.getFileName() == juce::String ((int) ::getpid()) ? juce::String ("message")
                                                                               : task.getChildFile ("comm").loadFileAsString().trim();
        std::ifstream schedstat (task.getChildFile ("schedstat").getFullPathName().toStdString());
        double onCpuNs = 0.0;
        schedstat >> onCpuNs;
        seconds[name] += onCpuNs * 1.0e-9;
    }
    return seconds;
}


// What our VST3 wrapper puts around an editor: an opaque black component sized to the editor as
// scaled by the host, the editor its child, the black only where the editor does not paint.
class EditorHolder : public juce::Component
{
public:
    explicit EditorHolder (juce::Component& editor)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        const auto scaled = getLocalArea (&editor, editor.getLocalBounds());
        setSize (scaled.getWidth(), scaled.getHeight());
    }

    void paint (juce::Graphics& g) override
    {
        if (auto* editor = getChildComponent (0); editor != nullptr && editor->isOpaque())
        {
            const auto area = getLocalArea (editor, editor->getLocalBounds().toFloat());
            const auto left = (int) std::ceil (area.getX()), top = (int) std::ceil (area.getY());
            const auto right = (int) std::floor (area.getRight()), bottom = (int) std::floor (area.getBottom());
            if (right > left && bottom > top)
                g.excludeClipRegion ({ left, top, right - left, bottom - top });
        }
        g.fillAll (juce::Colours::black);
    }
};

// The host's window around it, at the screen's origin, without a title bar.
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::Component& content) : juce::DocumentWindow ("host", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentNonOwned (&content, true);
        setTopLeftPosition (0, 0);
    }
};

struct RunFigures
{
    double processPercent = 0.0;
    std::map<juce::String, double> threadPercent;
    double displayFramesPerSecond = 0.0, meterRepaintsPerSecond = 0.0, windowScrollsPerSecond = 0.0;
};

// One run: a processor with audio, the editor open at scale (none when scale is 0), 2 s to settle
// (knob frames prerendered, first full redraws), then 10 s measured; hidden: the window is hidden
// after the settling and the editor given a second to notice.
RunFigures measure (float scale, bool hidden = false)
{
    auto processor = std::make_unique<PluginProcessor> (BuildVariant::Effect);
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    auto audio = std::make_unique<PacedAudio> (*processor);

    std::unique_ptr<AudioPluginAudioProcessorEditor> editor;
    std::unique_ptr<EditorHolder> holder;
    std::unique_ptr<HostWindow> window;
    if (scale > 0.0f)
    {
        editor.reset (static_cast<AudioPluginAudioProcessorEditor*> (processor->createEditor()));
        editor->setScaleFactor (scale);
        holder = std::make_unique<EditorHolder> (*editor);
        window = std::make_unique<HostWindow> (*holder);
        window->setVisible (true);
        window->toFront (false);
    }

    auto* mm = juce::MessageManager::getInstance();
    mm->runDispatchLoopUntil (2000);
    if (window != nullptr && (window->getWidth() < juce::roundToInt (1000.0f * scale) || window->getHeight() < juce::roundToInt (750.0f * scale)))
        return {}; // the whole editor must be on the screen
    if (hidden && window != nullptr)
    {
        window->setVisible (false);
        mm->runDispatchLoopUntil (1000);
    }

    const auto frames0 = editor != nullptr ? editor->getVisualizer()->getPublishedFrameCount() : 0;
    const auto meter0 = editor != nullptr ? editor->getStereoMeter()->getRepaintRequestCount() : 0;
    const auto scrolls0 = editor != nullptr ? editor->getVisualizer()->getWindowScrollCount() : 0;
    const auto threads0 = cpuSecondsByThreadName();
    const auto cpu0 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const auto wall0 = juce::Time::getMillisecondCounterHiRes();
    mm->runDispatchLoopUntil (10000);
    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
    const auto cpu1 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const auto threads1 = cpuSecondsByThreadName();

    RunFigures figures;
    figures.processPercent = 100.0 * (cpu1 - cpu0) / wallSeconds;
    for (const auto& [name, seconds] : threads1)
    {
        const auto before = threads0.find (name);
        figures.threadPercent[name] = 100.0 * (seconds - (before != threads0.end() ? before->second : 0.0)) / wallSeconds;
    }
    if (editor != nullptr)
    {
        figures.displayFramesPerSecond = (double) (editor->getVisualizer()->getPublishedFrameCount() - frames0) / wallSeconds;
        figures.meterRepaintsPerSecond = (double) (editor->getStereoMeter()->getRepaintRequestCount() - meter0) / wallSeconds;
        figures.windowScrollsPerSecond = (double) (editor->getVisualizer()->getWindowScrollCount() - scrolls0) / wallSeconds;
    }

    if (window != nullptr)
        window->clearContentComponent();
    editor.reset();
    holder.reset();
    window.reset();
    mm->runDispatchLoopUntil (200);
    audio.reset();
    processor.reset();
    return figures;
}

// The same run without an editor, measured once per process.
const RunFigures& baseline()
{
    static const RunFigures figures = measure (0.0f);
    return figures;
}

// Gives the X screen a mode of its own size at 60 Hz unless it reports a refresh rate already.
// libXrandr is opened at run time, as JUCE opens its X libraries.
void makeScreenSixtyHertz()
{
    auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* main = displays.getPrimaryDisplay();
    if (main == nullptr || main->verticalFrequencyHz.value_or (0.0) > 0.0)
        return;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    void* randr = ::dlopen ("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL);
    if (display == nullptr || randr == nullptr)
        return;

    using GetResources = XRRScreenResources* (*) (::Display*, ::Window);
    using GetCrtc = XRRCrtcInfo* (*) (::Display*, XRRScreenResources*, RRCrtc);
    using CreateMode = RRMode (*) (::Display*, ::Window, XRRModeInfo*);
    using AddOutputMode = void (*) (::Display*, RROutput, RRMode);
    using SetCrtc = Status (*) (::Display*, XRRScreenResources*, RRCrtc, ::Time, int, int, RRMode, Rotation, RROutput*, int);
    const auto getResources = (GetResources) ::dlsym (randr, "XRRGetScreenResources");
    const auto getCrtc = (GetCrtc) ::dlsym (randr, "XRRGetCrtcInfo");
    const auto createMode = (CreateMode) ::dlsym (randr, "XRRCreateMode");
    const auto addOutputMode = (AddOutputMode) ::dlsym (randr, "XRRAddOutputMode");
    const auto setCrtc = (SetCrtc) ::dlsym (randr, "XRRSetCrtcConfig");
    if (getResources == nullptr || getCrtc == nullptr || createMode == nullptr || addOutputMode == nullptr || setCrtc == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    const auto root = juce::X11Symbols::getInstance()->xRootWindow (display, juce::X11Symbols::getInstance()->xDefaultScreen (display));
    auto* resources = getResources (display, root);
    if (resources == nullptr || resources->ncrtc < 1 || resources->noutput < 1)
        return;
    auto* crtc = getCrtc (display, resources, resources->crtcs[0]);
    if (crtc == nullptr)
        return;
    char name[] = "bench-60Hz";
    XRRModeInfo mode {};
    mode.width = crtc->width;
    mode.height = crtc->height;
    mode.hTotal = crtc->width + 160;
    mode.vTotal = crtc->height + 40;
    mode.dotClock = (unsigned long) mode.hTotal * mode.vTotal * 60;
    mode.name = name;
    mode.nameLength = (unsigned int) std::strlen (name);
    const auto id = createMode (display, root, &mode);
    addOutputMode (display, resources->outputs[0], id);
    setCrtc (display, resources, resources->crtcs[0], CurrentTime, crtc->x, crtc->y, id, crtc->rotation, crtc->outputs, crtc->noutput);
    // JUCE reads monitors (and their refresh) through RandR only where a window manager has
    // published the work area, as every desktop does; a bare Xvfb has none.
    auto* x = juce::X11Symbols::getInstance();
    const auto workArea = x->xInternAtom (display, "_NET_WORKAREA", False);
    const long area[4] = { 0, 0, (long) crtc->width, (long) crtc->height };
    x->xChangeProperty (display, root, workArea, XA_CARDINAL, 32, PropModeReplace, (const unsigned char*) area, 4);
    x->xSync (display, False);
    const_cast<juce::Displays&> (displays).refresh(); // JUCE hands out the list as const only
}

bool displayCanHold (float scale)
{
    const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return main != nullptr && main->totalArea.getWidth() >= (int) (1000.0f * scale) + 2
           && main->totalArea.getHeight() >= (int) (750.0f * scale) + 2;
}

// Sets the screen to 60 Hz and checks it can hold the editor at this scale; otherwise the
// benchmark is skipped with the reason.
bool readyToDraw (benchmark::State& state, float scale)
{
    makeScreenSixtyHertz();
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr && displayCanHold (scale))
        return true;
    state.SkipWithError ("needs an X display of at least 2002 x 1502 (run under xvfb-run, see the file's head)");
    for (auto _ : state) {}
    return false;
}

// Arg: the pixel scale; 0 is the run without an editor that the others subtract.
void BM_WholeEditorCpu (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    if (! readyToDraw (state, scale))
        return;

    RunFigures figures;
    for (auto _ : state)
        figures = scale > 0.0f ? measure (scale) : baseline();
    state.counters["processCpuPercent"] = figures.processPercent;
    state.counters["editorCpuPercentOfOneCore"] = figures.processPercent - baseline().processPercent;
    const auto thread = [&figures] (const char* name)
    {
        const auto it = figures.threadPercent.find (name);
        return it != figures.threadPercent.end() ? it->second : 0.0;
    };
    // Per thread, as measured (the run without an editor has its own message and timer threads'
    // share: the benchmark's dispatch loop and the processor's timers).
    state.counters["messageThreadPercent"] = thread ("message");
    state.counters["timerThreadPercent"] = thread ("JUCE Timer");
    state.counters["audioThreadPercent"] = thread ("BenchAudio");
    if (scale > 0.0f)
    {
        state.counters["renderThreadPercent"] = thread ("VizRender");
        state.counters["displayFramesPerSecond"] = figures.displayFramesPerSecond;
        state.counters["meterRepaintsPerSecond"] = figures.meterRepaintsPerSecond;
        // Display frames whose scroll the window server made by moving the shown pixels.
        state.counters["windowScrollsPerSecond"] = figures.windowScrollsPerSecond;
        // The refresh rate the window system reports (JUCE drives its refresh callbacks at 100 Hz
        // when it reports none).
        state.counters["displayRefreshHz"] = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->verticalFrequencyHz.value_or (0.0);
    }
}
BENCHMARK (BM_WholeEditorCpu)->Arg (0)->Arg (1)->Arg (2)->Iterations (1)->Unit (benchmark::kSecond);

// Arg: the pixel scale of the editor whose window is hidden.
void BM_HiddenEditorCpu (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    if (! readyToDraw (state, scale))
        return;
    RunFigures figures;
    for (auto _ : state)
        figures = measure (scale, true);
    state.counters["processCpuPercent"] = figures.processPercent;
    state.counters["editorCpuPercentOfOneCore"] = figures.processPercent - baseline().processPercent;
    const auto it = figures.threadPercent.find ("VizRender");
    state.counters["renderThreadPercent"] = it != figures.threadPercent.end() ? it->second : 0.0;
    state.counters["displayFramesPerSecond"] = figures.displayFramesPerSecond;
    state.counters["meterRepaintsPerSecond"] = figures.meterRepaintsPerSecond;
}
BENCHMARK (BM_HiddenEditorCpu)->Arg (1)->Arg (2)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace
