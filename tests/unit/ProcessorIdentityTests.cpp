/*
 * Checks what a processor presents to a host and to its own state layer, without processing any
 * audio. The bus layout cases are a table fed to a static rule, so they need no processor. The
 * remaining tests each build their own instances and read them through the public stateManager, so
 * no state passes between tests in memory. Building an instance also touches the disk, because the
 * preset folders are expected to exist straight afterwards.
 */
#include "processor/PluginProcessor.h"
#include "parameters/ParameterIndices.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// The order of each vector becomes the bus index. An empty vector yields no bus at all, which
// differs from a bus that is present but holds Set::disabled(); the table tests both for the
// Effect input.
juce::AudioProcessor::BusesLayout layout (std::vector<Set> ins, std::vector<Set> outs)
{
    juce::AudioProcessor::BusesLayout l;
    for (auto& s : ins)
        l.inputBuses.add (s);
    for (auto& s : outs)
        l.outputBuses.add (s);
    return l;
}

struct RuleCase
{
    // Also the suffix of the generated test name, so it must be unique within the table and
    // contain no spaces or punctuation.
    const char* label;
    BuildVariant variant;
    juce::AudioProcessor::BusesLayout layout;
    bool accepted;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RuleCase; failures then show the label instead of a byte dump.
void PrintTo (const RuleCase& c, std::ostream* os) { *os << c.label; }
} // namespace

class LayoutRule : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P (LayoutRule, AcceptsOnlyWhatTheBuildSupports)
{
    const auto& c = GetParam();
    EXPECT_EQ (PluginProcessorBase::isLayoutSupported (c.variant, c.layout), c.accepted);
}

// MultiOut rows list five outputs, main first. Disabled outputs after the main one are accepted,
// but an enabled bus has to match the main output: MultiLane2Mono fails because output 2 is mono
// beside a stereo main, while mono throughout passes.
INSTANTIATE_TEST_SUITE_P (
    Table, LayoutRule,
    ::testing::Values (
        RuleCase { "EffectStereo", BuildVariant::Effect, layout ({ Set::stereo() }, { Set::stereo() }), true },
        RuleCase { "EffectMono", BuildVariant::Effect, layout ({ Set::mono() }, { Set::mono() }), true },
        RuleCase { "EffectDisabledInput", BuildVariant::Effect, layout ({ Set::disabled() }, { Set::stereo() }), false },
        RuleCase { "EffectNoInputBus", BuildVariant::Effect, layout ({}, { Set::stereo() }), false },
        RuleCase { "EffectMismatch", BuildVariant::Effect, layout ({ Set::stereo() }, { Set::mono() }), false },
        RuleCase { "EffectSurround", BuildVariant::Effect, layout ({ Set::create5point1() }, { Set::create5point1() }), false },
        RuleCase { "MultiAllStereo", BuildVariant::MultiOut,
                   layout ({ Set::stereo() }, { Set::stereo(), Set::stereo(), Set::stereo(), Set::stereo(), Set::stereo() }), true },
        RuleCase { "MultiSidechainDisabled", BuildVariant::MultiOut,
                   layout ({ Set::disabled() }, { Set::stereo(), Set::disabled(), Set::disabled(), Set::disabled(), Set::disabled() }), true },
        RuleCase { "MultiLane2Mono", BuildVariant::MultiOut,
                   layout ({ Set::stereo() }, { Set::stereo(), Set::disabled(), Set::mono(), Set::disabled(), Set::disabled() }), false },
        RuleCase { "MultiMonoEverywhere", BuildVariant::MultiOut,
                   layout ({ Set::mono() }, { Set::mono(), Set::mono(), Set::disabled(), Set::disabled(), Set::disabled() }), true },
        RuleCase { "MultiSidechainMismatch", BuildVariant::MultiOut,
                   layout ({ Set::mono() }, { Set::stereo(), Set::disabled(), Set::disabled(), Set::disabled(), Set::disabled() }), false },
        RuleCase { "MultiMainDisabled", BuildVariant::MultiOut,
                   layout ({ Set::stereo() }, { Set::disabled(), Set::disabled(), Set::disabled(), Set::disabled(), Set::disabled() }), false }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (Processor, IdentityOfEachBuild)
{
    PluginProcessor effect (BuildVariant::Effect);
    PluginProcessor multi (BuildVariant::MultiOut);
    EXPECT_EQ (effect.getName(), "VORTANE");
    EXPECT_EQ (multi.getName(), "VORTANE Instrument - MultiOut");
    EXPECT_TRUE (effect.getPluginHasMainInput());
    EXPECT_FALSE (multi.getPluginHasMainInput());
    EXPECT_DOUBLE_EQ (effect.getTailLengthSeconds(), 10.0);
    EXPECT_EQ (effect.getNumPrograms(), 1);
    EXPECT_EQ (effect.getProgramName (0), "INIT");
    EXPECT_EQ (multi.getBusCount (false), 5);
    // Index 4 is the last of the five outputs: the bus exists on a new instance but starts
    // disabled.
    EXPECT_FALSE (multi.getBus (false, 4)->isEnabled());
}

TEST (Processor, RawValueBlockHoldsDefaultsInTheirOwnUnits)
{
    PluginProcessor processor (BuildVariant::Effect);
    auto& sm = *processor.stateManager;
    // -6 lies outside 0..1, so a normalised position stored here by mistake could not pass.
    EXPECT_FLOAT_EQ (sm.get_raw_value (ParamIndex::TD_THRESHOLD_A), -6.0f);
    EXPECT_FLOAT_EQ (sm.get_raw_value (ParamIndex::laneEqBand (0, 0, ParamIndex::Lane::Band::FREQ)), 30.0f);
    EXPECT_FLOAT_EQ (sm.get_raw_value (ParamIndex::slot (0, ParamIndex::Slot::EFFECT)), 5.0f);
    EXPECT_FLOAT_EQ (sm.get_raw_value (ParamIndex::slot (2, ParamIndex::Slot::EFFECT)), 6.0f);
    // Exact counts, so adding or removing a property in either tree means updating these numbers.
    EXPECT_EQ (sm.properties_tree.getNumProperties(), 206);
    EXPECT_EQ (sm.preset_tree.getNumProperties(), 1);
    EXPECT_EQ (sm.get_preset_name(), "INIT");
    EXPECT_FALSE (sm.preset_modified_pending.load()) << "a new instance is not modified";
    EXPECT_TRUE (sm.preset_header_refresh.load());
    EXPECT_FALSE (sm.any_parameter_changed.load());
}

TEST (Processor, CreatesThePresetFoldersUnderTheMusicFolder)
{
    // Must come before the path checks, since construction is what creates the folder.
    PluginProcessor processor (BuildVariant::Effect);
    const auto user = juce::File::getSpecialLocation (juce::File::userMusicDirectory)
                          .getChildFile ("Brackenfold/VORTANE/Presets/User");
    EXPECT_TRUE (user.isDirectory());
    EXPECT_EQ (processor.stateManager->user_presets_folder, user);
    // With HOME unset the fallback "?" makes this fail, as no absolute path starts with it.
    EXPECT_TRUE (user.getFullPathName().startsWith (juce::SystemStats::getEnvironmentVariable ("HOME", "?")));
}

TEST (Processor, HostAutomationIsVisibleThroughTheRawBlock)
{
    PluginProcessor processor (BuildVariant::Effect);
    auto* threshold = processor.stateManager->getValueTreeState().getParameter ("TD_THRESHOLD_A");
    ASSERT_NE (threshold, nullptr);
    // The host call takes a 0..1 position, so -20 is converted first and must read back as -20 in
    // plain units. No message loop runs here, so the raw value and the change flag have to be
    // updated within this call.
    threshold->setValueNotifyingHost (threshold->convertTo0to1 (-20.0f));
    EXPECT_FLOAT_EQ (processor.stateManager->get_raw_value (ParamIndex::TD_THRESHOLD_A), -20.0f);
    // Reading the flag clears it: the first call reports the change and the second finds nothing
    // left.
    EXPECT_TRUE (processor.stateManager->consume_parameter_changed (ParamIndex::TD_THRESHOLD_A));
    EXPECT_FALSE (processor.stateManager->consume_parameter_changed (ParamIndex::TD_THRESHOLD_A));
}
