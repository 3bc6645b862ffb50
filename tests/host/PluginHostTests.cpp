// Loads the built VST3 modules through JUCE's VST3 host, as a DAW would.
#include "support/EditorHostHarness.h"
#include "support/ParameterKindTable.h"
#include "support/TestHelpers.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "parameters/ParameterText.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace ParameterDefinitions;

namespace
{
// Tests that load the built effect and multi-output modules in a real host and compare what the
// host sees with the plug-in's own parameter tables. A `Product` row says which bundle to load and
// what name, category and buses to expect, and the `HostedProduct` tests run once per row. Other
// suites check parameter kinds and bus layouts from rows of their own. Tests load their own
// instances, so no state passes between them. Several tests walk the full parameter table beside
// the host's shorter list, which works only while both keep the same order.
struct Product
{
    // Becomes the suffix of the test name, for which GoogleTest accepts only letters, digits and
    // underscores; `name` has spaces and dashes and could not serve.
    const char* label;
    bool multiOut;
    const char* name;
    const char* category;
    // The position in the list is the bus index and the length is the expected bus count, so a
    // reordered bus fails just as a missing one does.
    std::vector<std::pair<std::string, bool>> inputs;  // name, enabled by default
    std::vector<std::pair<std::string, bool>> outputs;
};
// GoogleTest finds this overload through the argument's type and uses it in failure messages;
// without it a Product would be printed as raw bytes.
void PrintTo (const Product& c, std::ostream* os) { *os << c.label; }

std::vector<Product> products()
{
    // Only the first output is on by default in the multi-output build; a host has to switch on
    // the other four itself.
    return {
        { "Effect", false, "VORTANE", "Fx", { { "Input", true } }, { { "Output", true } } },
        { "MultiOut", true, "VORTANE Instrument - MultiOut", "Instrument|Synth", { { "Sidechain", true } },
          { { "Output", true }, { "Lane 1 Pre-FX", false }, { "Lane 2 Pre-FX", false }, { "Lane 3 Pre-FX", false }, { "FX Bus", false } } },
    };
}

juce::File bundleFor (const Product& p) { return p.multiOut ? multiOutBundle() : effectBundle(); }

// Drops the parameter named "Bypass", which has no place in the table walk. The rest keep the
// host's order, since callers match them to the table by position. The pointers belong to the
// instance and must not outlive it.
std::vector<juce::AudioProcessorParameter*> ourParameters (juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* p : instance.getParameters())
        if (p->getName (100) != "Bypass")
            result.push_back (p);
    return result;
}
} // namespace

// Adds nothing to the GoogleTest base except the parameter type; the tests reach their row through
// GetParam().
class HostedProduct : public ::testing::TestWithParam<Product>
{
};

TEST_P (HostedProduct, IdentityBusesAndMidi)
{
    const auto product = GetParam();
    juce::PluginDescription description;
    auto instance = loadVst3 (bundleFor (product), 48000.0, 512, &description);
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (description.name, product.name);
    EXPECT_EQ (description.manufacturerName, "Brackenfold");
    EXPECT_EQ (description.version, "1.1.0");
    EXPECT_EQ (description.category, product.category);
    EXPECT_EQ (description.isInstrument, product.multiOut);
    EXPECT_EQ (instance->getName(), product.name);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    // These must be ASSERTs: the loops below index by the expected size, and getBus returns null
    // for an index past the end, which they would dereference.
    ASSERT_EQ (instance->getBusCount (true), (int) product.inputs.size());
    ASSERT_EQ (instance->getBusCount (false), (int) product.outputs.size());
    for (size_t i = 0; i < product.inputs.size(); ++i)
    {
        auto* bus = instance->getBus (true, (int) i);
        EXPECT_EQ (bus->getName().toStdString(), product.inputs[i].first);
        EXPECT_EQ (bus->isEnabledByDefault(), product.inputs[i].second) << product.inputs[i].first;
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
    }
    for (size_t i = 0; i < product.outputs.size(); ++i)
    {
        auto* bus = instance->getBus (false, (int) i);
        EXPECT_EQ (bus->getName().toStdString(), product.outputs[i].first);
        EXPECT_EQ (bus->isEnabledByDefault(), product.outputs[i].second) << product.outputs[i].first;
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
    }
}

TEST_P (HostedProduct, ListsTheHostParametersInTableOrderWithTheirTexts)
{
    auto instance = loadVst3 (bundleFor (GetParam()));
    ASSERT_NE (instance, nullptr);

    const auto params = ourParameters (*instance);
    // The count is a literal here and in the later tests, so adding or removing a host parameter
    // means changing each of them. It also guards the indexing below, which relies on the table
    // flagging the same number of entries.
    ASSERT_EQ (params.size(), 158u);

    // `i` counts table entries and `next` counts host parameters. If entries 0 and 2 are host
    // parameters and 1 is not, params[0] pairs with 0 and params[1] with 2.
    size_t next = 0;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        if (! PARAM_IS_HOST_PARAMETER[(size_t) i])
            continue;
        auto* p = params[next++];
        EXPECT_EQ (p->getName (1024), PARAM_NAMES[(size_t) i]) << i;
        EXPECT_EQ (p->getLabel(), juce::String()) << i;
        const auto& range = PARAM_RANGES[(size_t) i];
        // The host deals in normalised values from 0 to 1 while the table holds real units, so the
        // default is converted first; the tolerance absorbs float rounding.
        EXPECT_NEAR (p->getDefaultValue(), range.convertTo0to1 (PARAM_DEFAULTS[(size_t) i]), 1.0e-5) << i;
        // Works because nothing has been set on this fresh instance, so the current text must be
        // that of the default.
        EXPECT_EQ (p->getCurrentValueAsText(), parameter_value_to_text (i, PARAM_DEFAULTS[(size_t) i], 1024)) << i;
    }

    // A few texts exactly as a host shows them.
    auto byName = [&] (const juce::String& name) -> juce::AudioProcessorParameter*
    {
        for (auto* p : params)
            if (p->getName (1024) == name)
                return p;
        return nullptr;
    };
    auto* threshold = byName ("TD Thresh 1");
    ASSERT_NE (threshold, nullptr);
    // Literal text on purpose: the loop above compares with the plug-in's own formatter, so a
    // change in that formatter alone could pass there.
    EXPECT_EQ (threshold->getCurrentValueAsText(), "-6 dB");
    auto* effect = byName ("FX A Effect");
    ASSERT_NE (effect, nullptr);
    // The trailing space is part of the expected text; the comparison is exact.
    EXPECT_EQ (effect->getCurrentValueAsText(), "pitch ");
}

TEST_P (HostedProduct, ProcessesAudioAtCommonRates)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto instance = loadVst3 (bundleFor (GetParam()), rate, 512);
        ASSERT_NE (instance, nullptr);
        // Must come before prepareToPlay and the channel count, so that buses off by default are
        // processed and measured too.
        instance->enableAllBuses();
        instance->prepareToPlay (rate, 512);
        // processBlock works in place, so one buffer has to hold the larger side. With all buses
        // on in stereo, the multi-output build has 2 channels in and 10 out, which makes 10.
        const int channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        // The fixed seed gives the same noise on each run, so a failure can be repeated.
        juce::Random random (1);
        for (int block = 0; block < 50; ++block)
        {
            // Refills the whole buffer, because it still holds the output of the previous block.
            // The first two channels get noise from -0.25 up to just under 0.25, the others
            // silence.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, ch < 2 ? random.nextFloat() * 0.5f - 0.25f : 0.0f);
            instance->processBlock (buffer, midi);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << rate;
        }
        // Looks only at the peak of the last block's first channel, so the signal has 49 blocks,
        // or 25088 samples, to get through any delay or fade-in.
        EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.01f) << "output carries the signal at " << rate;
        instance->releaseResources();
    }
}

TEST_P (HostedProduct, StateSaveAndRestoreRoundTripsEveryHostParameter)
{
    auto first = loadVst3 (bundleFor (GetParam()));
    ASSERT_NE (first, nullptr);
    auto params = ourParameters (*first);
    juce::Random random (42);
    // Expected: the plug-in snaps each value to its parameter's interval.
    std::vector<float> written;
    size_t next = 0;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        if (! PARAM_IS_HOST_PARAMETER[(size_t) i])
            continue;
        const auto& range = PARAM_RANGES[(size_t) i];
        const auto v = random.nextFloat();
        // No audio is processed between these writes and the save, so the state has to pick up the
        // new values without a block running.
        params[next++]->setValueNotifyingHost (v);
        // For a linear range of 0 to 10 with an interval of 1, 0.43 becomes 4.3, snaps to 4 and is
        // expected back as 0.4. Comparing with the raw random value would fail for parameters with
        // coarse steps.
        written.push_back (range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (v))));
    }
    juce::MemoryBlock chunk;
    first->getStateInformation (chunk);
    ASSERT_GT (chunk.getSize(), 8u);

    // Restoring into a second instance proves that the values come from the chunk and not from
    // what the first still holds.
    auto second = loadVst3 (bundleFor (GetParam()));
    ASSERT_NE (second, nullptr);
    second->setStateInformation (chunk.getData(), (int) chunk.getSize());
    const auto restored = ourParameters (*second);
    ASSERT_EQ (restored.size(), written.size());
    for (size_t i = 0; i < restored.size(); ++i)
        EXPECT_NEAR (restored[i]->getValue(), written[i], 1.0e-5) << restored[i]->getName (100);
}

// A session saved by an earlier build: the committed chunk inside the state a VST3 host keeps for
// the plug-in. Names may change between builds, IDs and values may not: the host sees each of its
// parameters where the session left it, and the plug-in stores every value back as it was.
TEST_P (HostedProduct, EarlierSessionLoadsWithEveryValueInPlace)
{
    juce::MemoryBlock chunk;
    ASSERT_TRUE (fixturesFolder().getChildFile ("host_state_nondefault.chunk").loadFileAsData (chunk));
    const auto expected = readFixtureValues ("host_state_nondefault_values.tsv");
    // The fixture covers the whole table, including entries that are not host parameters; the
    // comparison at the end needs those too.
    ASSERT_EQ (expected.size(), (size_t) NUM_PARAMS);

    // Rebuilds the wrapper the host puts around a plug-in's state: the chunk as base64 text in an
    // IComponent element, then the XML as JUCE's binary form.
    juce::XmlElement session ("VST3PluginState");
    session.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock sessionState;
    juce::AudioProcessor::copyXmlToBinary (session, sessionState);

    auto instance = loadVst3 (bundleFor (GetParam()));
    ASSERT_NE (instance, nullptr);
    instance->setStateInformation (sessionState.getData(), (int) sessionState.getSize());

    const auto params = ourParameters (*instance);
    ASSERT_EQ (params.size(), 158u);
    size_t next = 0;
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (PARAM_IS_HOST_PARAMETER[(size_t) i])
        {
            const auto& id = PARAM_IDS[(size_t) i];
            // Looked up by ID, so a renamed parameter still matches; an ID missing from the
            // fixture makes at() throw and fails the test.
            EXPECT_NEAR (params[next++]->getValue(), PARAM_RANGES[(size_t) i].convertTo0to1 (expected.at (id)), 1.0e-6) << id;
        }

    juce::MemoryBlock saved;
    // Unwraps in the reverse order: binary to XML, XML to base64 text, text to the plug-in's own
    // chunk.
    instance->getStateInformation (saved);
    const auto savedSession = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (savedSession, nullptr);
    juce::MemoryBlock savedChunk;
    ASSERT_TRUE (savedChunk.fromBase64Encoding (savedSession->getChildElementAllSubText ("IComponent", {})));
    // Compares without a tolerance and covers the parameters hidden from the host, which the loop
    // above cannot see.
    EXPECT_EQ (storedValuesOf (savedChunk), expected);
}

// Applies to every TEST_P of this suite in the file, including the one defined further down.
INSTANTIATE_TEST_SUITE_P (Products, HostedProduct, ::testing::ValuesIn (products()),
                          [] (const auto& info) { return std::string (info.param.label); });

// What the VST3 module announces for each kind of parameter: a switch two steps with its two
// texts, a choice one step per choice with the choices' texts, a stepped number its steps, a
// continuous value no steps at all.
class HostedParameterKinds : public ::testing::TestWithParam<ExpectedKind>
{
};

// Runs once per kind. Each run walks the whole table but checks only the entries of its own kind.
TEST_P (HostedParameterKinds, Vst3AnnouncesTheKind)
{
    auto instance = loadVst3 (effectBundle());
    ASSERT_NE (instance, nullptr);
    const auto params = ourParameters (*instance);
    ASSERT_EQ (params.size(), 158u);

    int checked = 0;
    size_t next = 0;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        const auto expected = expectedParameter (i);
        // The host's parameters are the table's host parameters in table order.
        auto* p = PARAM_IS_HOST_PARAMETER[(size_t) i] ? params[next++] : nullptr;
        // The skip has to come after `next` has advanced; skipping earlier would pair later
        // entries with the wrong host parameter.
        if (expected.kind != GetParam())
            continue;
        ++checked;
        if (expected.kind == ExpectedKind::notForHosts)
        {
            EXPECT_EQ (p, nullptr) << PARAM_IDS[(size_t) i];
            continue;
        }
        ASSERT_NE (p, nullptr) << PARAM_IDS[(size_t) i];
        // An ASSERT, because a name mismatch means the two lists have slipped and the checks after
        // it would concern another parameter.
        ASSERT_EQ (p->getName (1024), PARAM_NAMES[(size_t) i]);
        if (expected.kind == ExpectedKind::continuous)
        {
            EXPECT_FALSE (p->isDiscrete()) << PARAM_IDS[(size_t) i];
            continue;
        }
        EXPECT_TRUE (p->isDiscrete()) << PARAM_IDS[(size_t) i];
        // Counts values, not the gaps between them, so a switch has 2.
        ASSERT_EQ (p->getNumSteps(), expected.values) << PARAM_IDS[(size_t) i];
        // Spreads the values evenly over 0 to 1: five of them give 0, 0.25, 0.5, 0.75 and 1. Needs
        // at least two values, or it divides by zero.
        const auto stepValue = [&] (int k) { return (float) k / (float) (expected.values - 1); };
        if (expected.kind == ExpectedKind::stepped)
        {
            // Only the two ends are compared, which ties the first and last value to the ends of
            // the normalised range.
            EXPECT_EQ (p->getText (0.0f, 1024), parameter_value_to_text (i, expected.first, 1024)) << PARAM_IDS[(size_t) i];
            EXPECT_EQ (p->getText (1.0f, 1024), parameter_value_to_text (i, expected.last, 1024)) << PARAM_IDS[(size_t) i];
            continue;
        }
        // Only switches and choices get this far, and they have a text for each step.
        for (int k = 0; k < expected.values; ++k)
            EXPECT_EQ (p->getText (stepValue (k), 1024), expected.texts[k]) << PARAM_IDS[(size_t) i] << " step " << k;
    }
    // Without this a kind that matches no table entry would pass without checking anything.
    EXPECT_GT (checked, 0);
}

INSTANTIATE_TEST_SUITE_P (Table, HostedParameterKinds,
                          ::testing::Values (ExpectedKind::notForHosts, ExpectedKind::boolean, ExpectedKind::choice,
                                             ExpectedKind::stepped, ExpectedKind::continuous),
                          [] (const auto& info) { return std::string (kindName (info.param)); });

// A host's parameter list and automation lanes tell every parameter apart by its name alone.
TEST (HostedParameterKinds, Vst3NamesAreUniqueAndPlain)
{
    auto instance = loadVst3 (effectBundle());
    ASSERT_NE (instance, nullptr);
    const auto params = ourParameters (*instance);
    ASSERT_EQ (params.size(), 158u);
    // The host's parameters are the table's host parameters in table order.
    std::map<juce::String, juce::String> nameById;
    size_t next = 0;
    // Keyed by ID because names are what is being tested: two parameters sharing a name both stay
    // in the map.
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (PARAM_IS_HOST_PARAMETER[(size_t) i])
            nameById[PARAM_IDS[(size_t) i]] = params[next++]->getName (1024);
    // Comparing with an empty list makes a failure print the problems themselves.
    EXPECT_EQ (hostNameProblems (nameById), std::vector<std::string> {});
}

// The layout rule as a host meets it.
struct LayoutCase
{
    const char* label;
    bool multiOut;
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    bool accepted;
};
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.label; }

class HostedLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (HostedLayouts, FollowTheBuildsRule)
{
    const auto c = GetParam();
    auto instance = loadVst3 (c.multiOut ? multiOutBundle() : effectBundle());
    ASSERT_NE (instance, nullptr);
    // Starts from the instance's current layout and replaces only the first bus on each side, so
    // the other buses cannot decide the result.
    auto layout = instance->getBusesLayout();
    layout.inputBuses.getReference (0) = c.input;
    layout.outputBuses.getReference (0) = c.output;
    // Only asks whether the layout would be accepted; the instance keeps the one it has.
    EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted);
}

// The effect takes mono or stereo as long as both sides match, and refuses a mix or quad. The
// multi-output build takes stereo on both sides and refuses a mono sidechain.
INSTANTIATE_TEST_SUITE_P (
    Rules, HostedLayouts,
    ::testing::Values (
        LayoutCase { "EffectStereo", false, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        LayoutCase { "EffectMono", false, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
        LayoutCase { "EffectMonoInStereoOut", false, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
        LayoutCase { "EffectQuad", false, juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::quadraphonic(), false },
        LayoutCase { "MultiStereo", true, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
        LayoutCase { "MultiMonoSidechainStereoOut", true, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false }),
    [] (const auto& info) { return std::string (info.param.label); });

namespace
{
// What the editor's preset header shows, read from the saved state: the editor publishes the
// modified mark into the PRESET record on its ticks. Empty when the state cannot be read.
juce::String shownPresetName (juce::AudioPluginInstance& instance)
{
    const auto state = host_harness::pluginState (instance);
    const auto* preset = state != nullptr ? state->getChildByName ("PRESET") : nullptr;
    if (preset == nullptr)
        return {};
    // Gives "INIT" for an untouched preset and "INIT*" for a modified one. A missing
    // PRESET_MODIFIED counts as not modified.
    return preset->getStringAttribute ("PRESET_NAME") + (preset->getBoolAttribute ("PRESET_MODIFIED") ? "*" : "");
}
} // namespace

// A new instance shows "INIT" without the modified mark after what a host does once it has added
// a plug-in: JUCE's host, like Ardour, syncs the controller with the component's state; then every
// parameter set to the value it holds and to its default, and blocks processed with those values,
// with the editor open. A value that changes marks it.
TEST_P (HostedProduct, ANewInstanceIsNotModifiedByAHostEchoingItsValues)
{
    auto instance = loadVst3 (bundleFor (GetParam()));
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    // Declared after the instance so that it is destroyed first; a JUCE editor must not outlive
    // its processor.
    const std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // Lets a change take full effect: first four silent blocks, so the processor runs with the new
    // values, then 300 ms of message loop, so the editor can publish the mark. Reading the name
    // without this could show the state before the change.
    const auto settle = [&instance]
    {
        juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
        }
        // The editor's ticks run on the plug-in's own message thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    };
    // Settles once before any echo, so a mark caused by loading or opening the editor shows up
    // here and not in the later check.
    settle();
    EXPECT_EQ (shownPresetName (*instance), "INIT");

    for (auto* parameter : ourParameters (*instance))
        parameter->setValueNotifyingHost (parameter->getValue());
    settle();
    for (auto* parameter : ourParameters (*instance))
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    settle();
    EXPECT_EQ (shownPresetName (*instance), "INIT") << "a host's echo is no change";

    juce::AudioProcessorParameter* mix = nullptr;
    for (auto* parameter : ourParameters (*instance))
        if (parameter->getName (100) == PARAM_NAMES[(size_t) ParamIndex::GLOBAL_MIX])
            mix = parameter;
    ASSERT_NE (mix, nullptr);
    // Picks a target at least 0.25 away from the current value, so this is a real change whatever
    // the default: 0.5 goes to 0.25 and 0.4 to 0.75.
    mix->setValueNotifyingHost (mix->getValue() < 0.5f ? 0.75f : 0.25f);
    settle();
    EXPECT_EQ (shownPresetName (*instance), "INIT*") << "a change is one";
}
