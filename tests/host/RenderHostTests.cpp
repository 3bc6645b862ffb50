// The hosting pieces the render tool and the preset tests share: a preset file applied to a hosted
// module through its state, and a render whose output lines up with its input.
#include "parameters/ParameterDefinitions.h"
#include "presets/PresetGenerator.h"
#include "render/RenderHost.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>
#include <sys/syscall.h>
#include <unistd.h>

using namespace ParameterDefinitions;
using namespace testing_support;
namespace render = vortane::render;

namespace
{

juce::AudioProcessorParameter* hostParameter (juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto& name = PARAM_NAMES[(size_t) parameterIndexOf (id)];
    for (auto* p : instance.getParameters())
        if (p->getName (1024) == name)
            return p;
    ADD_FAILURE() << "no host parameter " << id;
    return nullptr;
}

float hostValue (juce::AudioPluginInstance& instance, const juce::String& id)
{
    auto* p = hostParameter (instance, id);
    return p != nullptr ? PARAM_RANGES[(size_t) parameterIndexOf (id)].convertFrom0to1 (p->getValue()) : -1.0e9f;
}

void setHostValue (juce::AudioPluginInstance& instance, const juce::String& id, float plain)
{
    if (auto* p = hostParameter (instance, id))
        p->setValueNotifyingHost (PARAM_RANGES[(size_t) parameterIndexOf (id)].convertTo0to1 (plain));
}

// Writes one preset from table text into the hosted instances' preset folder (the test's own HOME).
void writePreset (const juce::String& table)
{
    const auto parsed = vortane::presets::parseTable (table, "test");
    ASSERT_TRUE (parsed.ok()) << parsed.errors.joinIntoString ("\n");
    const auto written = vortane::presets::writeFactoryLibrary (parsed.presets, render::presetsFolder());
    ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();
}

const char* const appliedTable = "folder: Test\n"
                                 "preset: Applied\n"
                                 "description: d\n"
                                 "tags: Drums, Dark\n"
                                 "intent: lofi\n"
                                 "output-eq: yes\n"
                                 "LANE_1_FX_B = on\n"
                                 "FX_B_BITCRUSH_BITS = 4\n"
                                 "FX_FLOW_FLOW_BC = on\n"
                                 "FX_A_PITCH_HZ_MODE = on\n"
                                 "LANE_2_OUT_EQ_5_GAIN = 3 dB\n";

class AppliedPreset : public ::testing::TestWithParam<bool>
{
};
} // namespace

// A user's instance with a lane gain and a preset-held reverb width of their own gets the preset.
// Oracle: the table's values, INIT for the other held values (the width), the user's lane gain
// kept, the output EQ band only when the user includes the output EQ; the host sees the new values
// and the plug-in names the preset and its folder.
TEST_P (AppliedPreset, TakesTheHeldValuesAndKeepsTheRest)
{
    const bool includeEq = GetParam();
    writePreset (appliedTable);
    auto instance = loadVst3 (effectBundle());
    ASSERT_NE (instance, nullptr);
    setHostValue (*instance, "LANE_1_GAIN", 4.5f);
    setHostValue (*instance, "FX_C_REVERB_WIDTH", 30.0f);

    const auto file = render::resolvePresetArgument ("Factory/Test/Applied");
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    const auto applied = render::applyPresetFile (*instance, file, includeEq);
    ASSERT_TRUE (applied.wasOk()) << applied.getErrorMessage();

    EXPECT_FLOAT_EQ (hostValue (*instance, "LANE_1_FX_B"), 1.0f);
    EXPECT_FLOAT_EQ (hostValue (*instance, "FX_B_BITCRUSH_BITS"), 4.0f);
    EXPECT_FLOAT_EQ (hostValue (*instance, "FX_FLOW_FLOW_BC"), 1.0f);
    EXPECT_FLOAT_EQ (hostValue (*instance, "FX_C_REVERB_WIDTH"), 100.0f);
    EXPECT_NEAR (hostValue (*instance, "LANE_1_GAIN"), 4.5f, 1.0e-4f);

    const auto state = render::readPluginState (*instance);
    ASSERT_NE (state, nullptr);
    const auto* properties = state->getChildByName ("PROPERTIES");
    ASSERT_NE (properties, nullptr);
    EXPECT_EQ (properties->getDoubleAttribute ("FX_A_PITCH_HZ_MODE"), 1.0);
    EXPECT_EQ (properties->getDoubleAttribute ("LANE_2_OUT_EQ_5_GAIN"), includeEq ? 3.0 : 0.0);
    const auto* preset = state->getChildByName ("PRESET");
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (preset->getStringAttribute ("PRESET_NAME"), "Applied");
    EXPECT_EQ (preset->getStringAttribute ("PRESET_FOLDER"), "Factory/Test");
}

INSTANTIATE_TEST_SUITE_P (UserIncludesOutputEq, AppliedPreset, ::testing::Values (false, true),
                          [] (const auto& info) { return std::string (info.param ? "On" : "Off"); });

TEST (RenderHost, RefusesWhatIsNoPreset)
{
    const auto folder = juce::File::createTempFile ("presets");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto text = folder.getChildFile ("notes.vortane");
    text.replaceWithText ("just words");
    const auto other = folder.getChildFile ("other.vortane");
    other.replaceWithText ("<?xml version=\"1.0\"?><Settings/>");
    std::unique_ptr<juce::XmlElement> document;
    EXPECT_EQ (render::readPresetFile (text, document).getErrorMessage(), text.getFullPathName() + " is not a VORTANE preset (is not XML)");
    EXPECT_EQ (render::readPresetFile (other, document).getErrorMessage(), other.getFullPathName() + " is not a VORTANE preset");
    EXPECT_EQ (render::readPresetFile (folder.getChildFile ("gone.vortane"), document).getErrorMessage(),
               "no preset at " + folder.getChildFile ("gone.vortane").getFullPathName());
    EXPECT_EQ (document, nullptr);
    folder.deleteRecursively();
}

// ---- rendering -------------------------------------------------------------------------------------------

namespace
{
juce::AudioBuffer<float> burstsOverSine (int length, double rate)
{
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (5);
    const int period = (int) (0.2 * rate), burst = (int) (0.01 * rate);
    for (int i = 0; i < length; ++i)
    {
        float x = 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate);
        if (i % period < burst)
            x += (random.nextFloat() - 0.5f) * (1.0f - (float) (i % period) / (float) burst);
        input.setSample (0, i, x);
        input.setSample (1, i, -0.5f * x);
    }
    return input;
}

float worstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int from)
{
    float worst = 0.0f;
    for (int i = from; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        worst = std::max (worst, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return worst;
}

// Holds every loaded module's own message thread still while it lives, as a busy machine that
// leaves it unscheduled does: each is sent a signal whose handler waits until the release. Without
// a host run loop attached, a JUCE module on Linux runs its messages on that thread.
class HeldPluginMessageThreads
{
public:
    HeldPluginMessageThreads()
    {
        // JUCE names it "JUCE Plugin Message Thread", longer than the kernel's 15 characters, so it
        // keeps the process's name; the module's other threads, and JUCE's timer, carry names.
        const auto own = (int) syscall (SYS_gettid);
        const auto processName = juce::File ("/proc/self/comm").loadFileAsString().trim();
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (task.getFileName().getIntValue() != own && task.getChildFile ("comm").loadFileAsString().trim() == processName)
                threads.push_back (task.getFileName().getIntValue());
        struct sigaction hold {};
        hold.sa_handler = [] (int)
        {
            held.fetch_add (1);
            const timespec pause { 0, 1000000 };
            while (! released.load())
                nanosleep (&pause, nullptr);
            held.fetch_sub (1);
        };
        hold.sa_flags = SA_RESTART;
        sigemptyset (&hold.sa_mask);
        released.store (false);
        sigaction (SIGUSR2, &hold, &previous);
        for (int tid : threads)
            syscall (SYS_tgkill, getpid(), tid, SIGUSR2);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (held.load() < (int) threads.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~HeldPluginMessageThreads()
    {
        released.store (true);
        while (held.load() > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        sigaction (SIGUSR2, &previous, nullptr);
    }

    // How many are held (0 when none was found).
    int count() const { return threads.empty() ? 0 : held.load(); }

private:
    static inline std::atomic<int> held { 0 };
    static inline std::atomic<bool> released { false };
    std::vector<int> threads;
    struct sigaction previous {};
};

struct RenderCase
{
    const char* label;
    bool multiOut;
    double rate;
    int block;
    bool pluginMessagesLate = false; // the module's message thread held still through the render
};

void PrintTo (const RenderCase& c, std::ostream* os) { *os << c.label; }

class AlignedRender : public ::testing::TestWithParam<RenderCase>
{
};
} // namespace

// INIT sends nothing to the effects, so the plug-in's output is its input, late by the lookahead
// (10 ms). Oracle: the render equals the input sample for sample after the plug-in's 64-sample
// fade-in, at the length asked for; on the multi-output build the three lane buses add up to the
// main output. The plug-in learns its latency only when activated and reports it through its own
// message thread: with that thread held still (a busy machine), the render must line up all the same.
TEST_P (AlignedRender, InitOutputEqualsTheInput)
{
    const auto& c = GetParam();
    juce::String error;
    auto instance = render::loadPlugin (c.multiOut ? multiOutBundle() : effectBundle(), c.rate, c.block, error);
    ASSERT_NE (instance, nullptr) << error;

    const int length = (int) (c.rate * 0.75);
    const auto input = burstsOverSine (length, c.rate);
    std::optional<HeldPluginMessageThreads> late;
    if (c.pluginMessagesLate)
    {
        late.emplace();
        ASSERT_GE (late->count(), 1) << "no module message thread found to hold";
    }
    const auto rendered = render::renderBuffer (*instance, input, c.rate, c.block, 1000);
    late.reset();
    EXPECT_EQ (rendered.latency, (int) std::lround (0.01 * c.rate));
    EXPECT_EQ (rendered.tail, 1000);
    ASSERT_EQ (rendered.buses.size(), c.multiOut ? 5u : 1u);
    const auto& main = rendered.buses[0];
    ASSERT_EQ (main.getNumSamples(), length + 1000);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (worstDifference (main, input, ch, 64), 1.0e-5f) << ch;

    if (c.multiOut)
    {
        EXPECT_EQ (rendered.busNames.joinIntoString (","), "Output,Lane 1 Pre-FX,Lane 2 Pre-FX,Lane 3 Pre-FX,FX Bus");
        juce::AudioBuffer<float> lanes (2, main.getNumSamples());
        lanes.clear();
        for (int bus = 1; bus <= 3; ++bus)
            for (int ch = 0; ch < 2; ++ch)
                lanes.addFrom (ch, 0, rendered.buses[(size_t) bus], ch, 0, main.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (worstDifference (lanes, main, ch, 0), 1.0e-5f) << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, AlignedRender,
                          ::testing::Values (RenderCase { "Effect48k", false, 48000.0, 512 },
                                             RenderCase { "Effect44k1OddBlocks", false, 44100.0, 333 },
                                             RenderCase { "MultiOut96k", true, 96000.0, 1024 },
                                             RenderCase { "Effect48kPluginMessagesLate", false, 48000.0, 512, true }),
                          [] (const auto& info) { return std::string (info.param.label); });

// A reverb on every lane leaves a tail after the input. Oracle: the automatic tail is longer than
// 100 ms and its last 10 ms are still above -100 dBFS (the quiet end is cut off); a tail of 0 gives
// exactly the input's length.
TEST (RenderHost, AutomaticTailEndsWhereTheOutputFallsSilent)
{
    writePreset ("folder: Test\npreset: Hall\ndescription: d\ntags: Pad, Ambient\nintent: ambience\n"
                 "LANE_1_FX_C = on\nLANE_2_FX_C = on\nLANE_3_FX_C = on\nFX_C_REVERB_DECAY = 800 ms\n");
    juce::String error;
    auto instance = render::loadPlugin (effectBundle(), 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (render::applyPresetFile (*instance, render::resolvePresetArgument ("Factory/Test/Hall"), false).wasOk());

    const auto input = burstsOverSine (24000, 48000.0);
    const auto rendered = render::renderBuffer (*instance, input, 48000.0, 512, -1);
    EXPECT_GT (rendered.tail, 4800);
    const auto& main = rendered.buses[0];
    EXPECT_EQ (main.getNumSamples(), 24000 + rendered.tail);
    EXPECT_GT (main.getMagnitude (0, main.getNumSamples() - 480, 480), 1.0e-5f);

    const auto cut = render::renderBuffer (*instance, input, 48000.0, 512, 0);
    EXPECT_EQ (cut.buses[0].getNumSamples(), 24000);
}
