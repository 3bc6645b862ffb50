// Loads the built LV2 bundles by URI through a small lilv host of ours (tests/lv2/LilvHost), the way
// a host does, and compares what they do with the VST3 modules built from the same code.
#include "LilvHost.h"
#include "support/ParameterKindTable.h"
#include "support/TestHelpers.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "render/RenderHost.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>

using namespace ParameterDefinitions;
using namespace testing_support;

namespace
{
constexpr double sampleRate = 48000.0;

struct Product
{
    const char* label;
    bool multiOut;
    const char* uri;
    const char* bundle;
    int outputs;
};

const Product effect { "Effect", false, VORTANE_FX_LV2_URI, VORTANE_FX_LV2_BUNDLE, 2 };
const Product multiOut { "MultiOut", true, VORTANE_MULTI_LV2_URI, VORTANE_MULTI_LV2_BUNDLE, 10 };

void PrintTo (const Product& p, std::ostream* os) { *os << p.label; }

lv2host::World& world()
{
    static lv2host::World instance ({ VORTANE_FX_LV2_BUNDLE, VORTANE_MULTI_LV2_BUNDLE });
    return instance;
}

std::string parameterUri (const Product& product, int index) { return std::string (product.uri) + ":" + PARAM_IDS[(size_t) index].toStdString(); }

// Renders the signal through an LV2 instance in blocks; every output port connected.
juce::AudioBuffer<float> renderLv2 (lv2host::Instance& instance, const juce::AudioBuffer<float>& input, int blockSize)
{
    const int numSamples = input.getNumSamples();
    juce::AudioBuffer<float> output (instance.numAudioOutputs(), numSamples);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        std::vector<const float*> ins { input.getReadPointer (0, start), input.getReadPointer (1, start) };
        std::vector<float*> outs;
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            outs.push_back (output.getWritePointer (ch, start));
        instance.run (ins, outs, (uint32_t) n);
    }
    return output;
}

// The same through the VST3 module in JUCE's VST3 host, every bus enabled as the LV2 build has them.
juce::AudioBuffer<float> renderVst3 (const Product& product, const juce::AudioBuffer<float>& input, int blockSize)
{
    auto plugin = loadVst3 (product.multiOut ? multiOutBundle() : effectBundle(), sampleRate, blockSize);
    if (plugin == nullptr)
        return {};
    plugin->enableAllBuses();
    plugin->prepareToPlay (sampleRate, blockSize);
    const int numSamples = input.getNumSamples();
    const int outputs = plugin->getTotalNumOutputChannels();
    juce::AudioBuffer<float> output (outputs, numSamples);
    juce::AudioBuffer<float> block (std::max ({ 2, outputs, plugin->getTotalNumInputChannels() }), blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);
        plugin->processBlock (block, midi);
        for (int ch = 0; ch < outputs; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }
    plugin->releaseResources();
    return output;
}

// The first sample where two renders differ, or -1.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample (channel, i) != b.getSample (channel, i))
            return i;
    return -1;
}

void runSilence (lv2host::Instance& instance, int numSamples, int blockSize = 512)
{
    std::vector<float> scratch ((size_t) blockSize * (size_t) instance.numAudioOutputs());
    std::vector<float*> outs;
    for (int ch = 0; ch < instance.numAudioOutputs(); ++ch)
        outs.push_back (scratch.data() + (size_t) ch * (size_t) blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
        instance.run ({}, outs, (uint32_t) std::min (blockSize, numSamples - done));
}

// The plug-in's own state inside a host's saved LV2 state: the base64 text of its state property.
juce::String pluginStateOf (const std::string& turtle, const Product& product)
{
    const juce::String text (turtle);
    const auto key = juce::String ("<") + product.uri + ":StateString>";
    const auto at = text.indexOf (key);
    if (at < 0)
        return {};
    const auto open = text.indexOf (at, "\"");
    const auto close = text.indexOf (open + 1, "\"");
    return text.substring (open + 1, close);
}

// A host's saved state holding another plug-in state chunk.
std::string withPluginState (const std::string& turtle, const Product& product, const juce::MemoryBlock& chunk)
{
    const auto base64 = pluginStateOf (turtle, product);
    return base64.isEmpty() ? std::string() : juce::String (turtle).replace (base64, chunk.toBase64Encoding()).toStdString();
}

// A host's saved state with one stored parameter value changed inside the plug-in's own state, as
// an older session or a state saved by another host may hold it.
std::string withStoredValue (const std::string& turtle, const Product& product, const juce::String& parameterId, float value)
{
    const auto base64 = pluginStateOf (turtle, product);
    juce::MemoryBlock chunk;
    if (base64.isEmpty() || ! chunk.fromBase64Encoding (base64))
        return {};
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    if (xml == nullptr)
        return {};
    std::function<juce::XmlElement*(juce::XmlElement&)> findParam = [&] (juce::XmlElement& e) -> juce::XmlElement*
    {
        if (e.hasTagName ("PARAM") && e.getStringAttribute ("id") == parameterId)
            return &e;
        for (auto* child : e.getChildIterator())
            if (auto* found = findParam (*child))
                return found;
        return nullptr;
    };
    auto* param = findParam (*xml);
    if (param == nullptr)
        return {};
    param->setAttribute ("value", value);
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    return withPluginState (turtle, product, changed);
}

// Each parameter's rdfs:range, by URI, as the description gives it.
std::map<std::string, std::string> rangesOf (const Product& product)
{
    std::map<std::string, std::string> ranges;
    for (const auto& parameter : world().parameters (product.uri))
        ranges[parameter.uri] = parameter.range;
    return ranges;
}
} // namespace

//==============================================================================
class Lv2Product : public ::testing::TestWithParam<Product>
{
};

TEST_P (Lv2Product, PortsAndGroupsAsDescribed)
{
    const auto& product = GetParam();
    ASSERT_TRUE (world().hasPlugin (product.uri)) << product.bundle;
    const auto ports = world().ports (product.uri);

    std::vector<lv2host::PortInfo> audioIn, audioOut, atomIn, atomOut;
    std::set<std::string> controls;
    for (const auto& port : ports)
    {
        if (port.isAudio)
            (port.isInput ? audioIn : audioOut).push_back (port);
        else if (port.isAtom)
            (port.isInput ? atomIn : atomOut).push_back (port);
        else if (port.isControl)
            controls.insert (port.designation);
    }
    ASSERT_EQ (audioIn.size(), 2u);
    ASSERT_EQ (audioOut.size(), (size_t) product.outputs);
    EXPECT_EQ (atomIn.size(), 1u);
    EXPECT_EQ (atomOut.size(), 1u);
    EXPECT_EQ (controls, (std::set<std::string> { "http://lv2plug.in/ns/lv2core#latency", "http://lv2plug.in/ns/lv2core#freeWheeling",
                                                   "http://lv2plug.in/ns/lv2core#enabled" }));

    EXPECT_EQ (world().groupName (audioIn[0].group), product.multiOut ? "Sidechain" : "Input");
    EXPECT_EQ (audioIn[0].group, audioIn[1].group);
    EXPECT_FALSE (audioIn[0].connectionOptional);

    // Outputs in pairs, one group per bus, in bus order; all but the main pair optional.
    const std::vector<std::string> busNames = product.multiOut
        ? std::vector<std::string> { "Output", "Lane 1 Pre-FX", "Lane 2 Pre-FX", "Lane 3 Pre-FX", "FX Bus" }
        : std::vector<std::string> { "Output" };
    for (size_t i = 0; i < audioOut.size(); ++i)
    {
        EXPECT_EQ (world().groupName (audioOut[i].group), busNames[i / 2]) << audioOut[i].symbol;
        EXPECT_EQ (audioOut[i].connectionOptional, i >= 2) << audioOut[i].symbol;
    }
}

TEST_P (Lv2Product, AnnouncesTheHostParametersWithTheirNamesAndRanges)
{
    const auto& product = GetParam();
    std::map<std::string, lv2host::ParameterInfo> announced;
    for (const auto& parameter : world().parameters (product.uri))
        announced[parameter.uri] = parameter;
    EXPECT_EQ (announced.size(), 158u);

    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        const auto found = announced.find (parameterUri (product, i));
        ASSERT_EQ (found != announced.end(), PARAM_IS_HOST_PARAMETER[(size_t) i]) << PARAM_IDS[(size_t) i];
        if (found == announced.end())
            continue;
        const auto& p = found->second;
        EXPECT_EQ (p.label, PARAM_NAMES[(size_t) i].toStdString());
        EXPECT_EQ (p.minimum, PARAM_RANGES[(size_t) i].start) << p.uri;
        EXPECT_EQ (p.maximum, PARAM_RANGES[(size_t) i].end) << p.uri;
        EXPECT_NEAR (p.defaultValue, PARAM_DEFAULTS[(size_t) i], 1.0e-4f * std::max (1.0f, std::abs (PARAM_DEFAULTS[(size_t) i]))) << p.uri;
    }
}

TEST_P (Lv2Product, ReportsTheLatencyOfTheDefaultLookahead)
{
    lv2host::Instance instance (world(), GetParam().uri, sampleRate, 512);
    ASSERT_TRUE (instance.isValid());
    runSilence (instance, 512);
    EXPECT_EQ (instance.latency(), 480.0f); // 10 ms at 48 kHz
}

// A host shows the values the plug-in reports: all of them at the first run, and any of them when
// asked with patch:Get.
TEST_P (Lv2Product, HostLearnsEveryValueAfterInstantiationAndWhenItAsks)
{
    const auto& product = GetParam();
    lv2host::Instance instance (world(), product.uri, sampleRate, 512);
    ASSERT_TRUE (instance.isValid());
    runSilence (instance, 64);
    std::map<std::string, std::string> types;
    auto reported = instance.takeReportedValues (&types);
    EXPECT_EQ (reported.size(), 158u);
    const auto ranges = rangesOf (product);
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (PARAM_IS_HOST_PARAMETER[(size_t) i])
        {
            const auto uri = parameterUri (product, i);
            const auto found = reported.find (uri);
            ASSERT_NE (found, reported.end()) << PARAM_IDS[(size_t) i];
            EXPECT_NEAR (found->second, PARAM_DEFAULTS[(size_t) i], 1.0e-4f * std::max (1.0f, std::abs (PARAM_DEFAULTS[(size_t) i])))
                << PARAM_IDS[(size_t) i];
            // A host that checks the value's type finds the one the description promised.
            EXPECT_EQ (types[uri], ranges.at (uri)) << PARAM_IDS[(size_t) i];
        }

    runSilence (instance, 64);
    EXPECT_TRUE (instance.takeReportedValues().empty()) << "nothing changed, nothing to report";

    const auto gain = parameterUri (product, ParamIndex::GLOBAL_OUTPUT_GAIN);
    instance.requestValues (gain);
    runSilence (instance, 64);
    EXPECT_EQ (instance.takeReportedValues(), (std::map<std::string, float> { { gain, 0.0f } }));

    instance.requestValues();
    runSilence (instance, 64);
    EXPECT_EQ (instance.takeReportedValues().size(), 158u);
}

INSTANTIATE_TEST_SUITE_P (Bundles, Lv2Product, ::testing::Values (effect, multiOut),
                          [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
struct RenderCase
{
    Product product;
    int blockSize;
};

void PrintTo (const RenderCase& c, std::ostream* os) { *os << c.product.label << " " << c.blockSize; }

class Lv2Render : public ::testing::TestWithParam<RenderCase>
{
};

// Every output of the LV2 build equals the VST3 build's, sample for sample.
TEST_P (Lv2Render, EqualsTheVst3RenderSampleForSample)
{
    const auto& c = GetParam();
    const auto input = vortane::render::makeTestSignal (sampleRate, (int) (sampleRate * 2.0));
    const auto reference = renderVst3 (c.product, input, c.blockSize);
    ASSERT_EQ (reference.getNumChannels(), c.product.outputs);

    lv2host::Instance instance (world(), c.product.uri, sampleRate, (uint32_t) c.blockSize);
    ASSERT_TRUE (instance.isValid());
    const auto rendered = renderLv2 (instance, input, c.blockSize);
    ASSERT_EQ (rendered.getNumChannels(), c.product.outputs);

    for (int ch = 0; ch < c.product.outputs; ++ch)
        EXPECT_EQ (firstDifference (rendered, reference, ch), -1) << "output " << ch;
    // Not silence by accident: the main output carries the signal, and so do the lanes' own outputs.
    EXPECT_GT (peakOf (reference, 0), 0.1f);
    if (c.product.multiOut)
    {
        for (int ch = 2; ch < 8; ch += 2)
        {
            EXPECT_GT (peakOf (reference, ch), 0.001f) << "lane output " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Blocks, Lv2Render,
                          ::testing::Values (RenderCase { effect, 512 }, RenderCase { effect, 333 }, RenderCase { multiOut, 512 },
                                             RenderCase { multiOut, 333 }),
                          [] (const auto& info)
                          { return std::string (info.param.product.label) + "_" + std::to_string (info.param.blockSize); });

//==============================================================================
class Lv2State : public ::testing::TestWithParam<Product>
{
};

// Saved through the host and restored into a new instance: the same state to the byte, the host
// learns the restored values, and both instances sound the same from then on.
TEST_P (Lv2State, RestoresByteIdenticalWithIdenticalAudio)
{
    const auto& product = GetParam();
    lv2host::Instance original (world(), product.uri, sampleRate, 512);
    ASSERT_TRUE (original.isValid());
    const std::map<int, float> edits { { ParamIndex::TD_THRESHOLD_A, -20.4f },
                                       { ParamIndex::GLOBAL_OUTPUT_GAIN, -3.5f },
                                       { ParamIndex::lane (0, ParamIndex::Lane::MUTE), 0.0f },
                                       { ParamIndex::laneSend (1, 0), 1.0f },
                                       { ParamIndex::slot (0, ParamIndex::Slot::EFFECT), 1.0f } };
    for (const auto& [index, value] : edits)
        original.setParameter (parameterUri (product, index), value);
    runSilence (original, 24000);
    const auto saved = original.saveState();
    ASSERT_FALSE (pluginStateOf (saved, product).isEmpty()) << saved;

    lv2host::Instance restored (world(), product.uri, sampleRate, 512);
    ASSERT_TRUE (restored.isValid());
    runSilence (restored, 64);
    restored.takeReportedValues();
    ASSERT_TRUE (restored.restoreState (saved));
    runSilence (restored, 24000 - 64);

    const auto reported = restored.takeReportedValues();
    EXPECT_EQ (reported.size(), 158u) << "the host learns every value after a restore";
    for (const auto& [index, value] : edits)
    {
        const auto found = reported.find (parameterUri (product, index));
        ASSERT_NE (found, reported.end()) << PARAM_IDS[(size_t) index];
        EXPECT_NEAR (found->second, value, 1.0e-4f) << PARAM_IDS[(size_t) index];
    }

    EXPECT_EQ (restored.saveState(), saved);

    const auto input = vortane::render::makeTestSignal (sampleRate, (int) sampleRate);
    const auto a = renderLv2 (original, input, 512);
    const auto b = renderLv2 (restored, input, 512);
    for (int ch = 0; ch < product.outputs; ++ch)
        EXPECT_EQ (firstDifference (a, b, ch), -1) << "output " << ch;
    EXPECT_GT (peakOf (a, 0), 0.05f);
}

// A session saved by an earlier build: the committed chunk in the state an LV2 host keeps. The host
// learns each of its parameters where the session left it (a switch as the engine reads it), and
// the plug-in stores every value back as it was.
TEST_P (Lv2State, EarlierSessionLoadsWithEveryValueInPlace)
{
    const auto& product = GetParam();
    juce::MemoryBlock chunk;
    ASSERT_TRUE (fixturesFolder().getChildFile ("host_state_nondefault.chunk").loadFileAsData (chunk));
    const auto expected = readFixtureValues ("host_state_nondefault_values.tsv");
    ASSERT_EQ (expected.size(), (size_t) NUM_PARAMS);

    lv2host::Instance instance (world(), product.uri, sampleRate, 512);
    ASSERT_TRUE (instance.isValid());
    runSilence (instance, 64);
    instance.takeReportedValues();
    const auto session = withPluginState (instance.saveState(), product, chunk);
    ASSERT_FALSE (session.empty());
    ASSERT_TRUE (instance.restoreState (session));
    runSilence (instance, 64);

    const auto reported = instance.takeReportedValues();
    EXPECT_EQ (reported.size(), 158u);
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (PARAM_IS_HOST_PARAMETER[(size_t) i])
        {
            const auto& id = PARAM_IDS[(size_t) i];
            const auto found = reported.find (parameterUri (product, i));
            ASSERT_NE (found, reported.end()) << id;
            const auto stored = expected.at (id);
            const auto shown = expectedParameter (i).kind == ExpectedKind::boolean ? (stored > 0.5f ? 1.0f : 0.0f) : stored;
            EXPECT_NEAR (found->second, shown, 1.0e-5f * std::max (1.0f, std::abs (shown))) << id;
        }

    juce::MemoryBlock saved;
    ASSERT_TRUE (saved.fromBase64Encoding (pluginStateOf (instance.saveState(), product)));
    EXPECT_EQ (storedValuesOf (saved), expected);
}

// A new instance is not marked as a modified preset.
TEST_P (Lv2State, FreshInstanceIsUnmodified)
{
    const auto& product = GetParam();
    lv2host::Instance instance (world(), product.uri, sampleRate, 512);
    ASSERT_TRUE (instance.isValid());
    runSilence (instance, 4800);
    // The plug-in marks a change on its own message thread: give it time to do so, as a host would.
    juce::Thread::sleep (300);
    runSilence (instance, 512);

    juce::MemoryBlock chunk;
    ASSERT_TRUE (chunk.fromBase64Encoding (pluginStateOf (instance.saveState(), product)));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* preset = xml->getChildByName (StateTreeIds::PRESET.toString());
    ASSERT_NE (preset, nullptr);
    EXPECT_FALSE (preset->getBoolAttribute (StateTreeIds::PRESET_MODIFIED.toString(), false)) << xml->toString();
}

INSTANTIATE_TEST_SUITE_P (Bundles, Lv2State, ::testing::Values (effect, multiOut),
                          [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
class Lv2ParameterKinds : public ::testing::TestWithParam<ExpectedKind>
{
};

// What the description tells a host for each kind, read through lilv as a host reads it: a switch
// is a Bool and a toggle with its two texts, a choice a list of its texts at its plain values, a
// stepped number a whole number with its steps, a continuous value none of these.
TEST_P (Lv2ParameterKinds, DescriptionAnnouncesTheKind)
{
    std::map<std::string, lv2host::ParameterInfo> announced;
    for (const auto& parameter : world().parameters (effect.uri))
        announced[parameter.uri] = parameter;

    int checked = 0;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        const auto expected = expectedParameter (i);
        if (expected.kind != GetParam())
            continue;
        ++checked;
        const auto found = announced.find (parameterUri (effect, i));
        if (expected.kind == ExpectedKind::notForHosts)
        {
            EXPECT_EQ (found, announced.end()) << PARAM_IDS[(size_t) i];
            continue;
        }
        ASSERT_NE (found, announced.end()) << PARAM_IDS[(size_t) i];
        const auto& p = found->second;
        EXPECT_EQ (p.range, expectedLv2Range (expected.kind)) << p.uri;
        if (expected.kind == ExpectedKind::boolean)
        {
            // false and true, written as whole numbers; the default is the switch's default state.
            EXPECT_TRUE (p.integerBounds) << p.uri;
            EXPECT_EQ (p.minimum, 0.0f) << p.uri;
            EXPECT_EQ (p.maximum, 1.0f) << p.uri;
            EXPECT_EQ (p.defaultValue, PARAM_DEFAULTS[(size_t) i] > 0.5f ? 1.0f : 0.0f) << p.uri;
        }
        const bool isList = expected.kind == ExpectedKind::boolean || expected.kind == ExpectedKind::choice;
        EXPECT_EQ (p.enumeration, isList) << p.uri;
        EXPECT_EQ (p.toggled, expected.kind == ExpectedKind::boolean) << p.uri;
        EXPECT_EQ (p.integer, expected.kind == ExpectedKind::stepped) << p.uri;
        EXPECT_EQ (p.rangeSteps, expected.kind == ExpectedKind::stepped ? expected.values : 0) << p.uri;
        if (isList)
        {
            ASSERT_EQ ((int) p.scalePoints.size(), expected.values) << p.uri;
            for (int k = 0; k < expected.values; ++k)
            {
                EXPECT_EQ (p.scalePoints[(size_t) k].label, expected.texts[k].toStdString()) << p.uri;
                EXPECT_EQ (p.scalePoints[(size_t) k].value, p.minimum + (float) k) << p.uri;
            }
        }
        else
        {
            EXPECT_TRUE (p.scalePoints.empty()) << p.uri;
        }
        if (expected.kind == ExpectedKind::stepped)
        {
            EXPECT_EQ (p.minimum, expected.first) << p.uri;
            EXPECT_EQ (p.maximum, expected.last) << p.uri;
        }
    }
    EXPECT_GT (checked, 0);
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2ParameterKinds,
                          ::testing::Values (ExpectedKind::notForHosts, ExpectedKind::boolean, ExpectedKind::choice,
                                             ExpectedKind::stepped, ExpectedKind::continuous),
                          [] (const auto& info) { return std::string (kindName (info.param)); });

// The names a host lists (rdfs:label), by the parameter ID at the end of each URI: each its own.
TEST (Lv2ParameterKinds, NamesAreUniqueAndPlain)
{
    for (const auto& product : { effect, multiOut })
    {
        SCOPED_TRACE (product.label);
        std::map<juce::String, juce::String> nameById;
        for (const auto& parameter : world().parameters (product.uri))
            nameById[juce::String (parameter.uri).fromLastOccurrenceOf (":", false, false)] = parameter.label;
        ASSERT_EQ (nameById.size(), 158u);
        EXPECT_EQ (hostNameProblems (nameById), std::vector<std::string> {});
    }
}

//==============================================================================
// A switch's stored value is any number in 0..1 (the lane mutes, solos and sends are kept
// continuous); the host sees it as a Bool, the engine's reading of it: on above 0.5.
struct SwitchCase
{
    const char* name;
    int index;
    float stored;
    bool on;
};

void PrintTo (const SwitchCase& c, std::ostream* os) { *os << c.name; }

class Lv2SwitchReading : public ::testing::TestWithParam<SwitchCase>
{
};

// After a state restore the host learns the switch as the Bool the engine reads, and a host that
// writes that Bool back (as Ardour does when a toggle is touched) changes nothing audible, while
// the opposite Bool does.
TEST_P (Lv2SwitchReading, HostSeesTheEngineReadingAndWritingItBackChangesNothingAudible)
{
    const auto& c = GetParam();
    const auto uri = parameterUri (effect, c.index);
    std::string stored;
    {
        lv2host::Instance source (world(), effect.uri, sampleRate, 512);
        ASSERT_TRUE (source.isValid());
        runSilence (source, 512);
        stored = withStoredValue (source.saveState(), effect, PARAM_IDS[(size_t) c.index], c.stored);
        ASSERT_FALSE (stored.empty());
    }

    const auto restoredWith = [&] (std::optional<bool> written, std::map<std::string, float>* reported,
                                   std::map<std::string, std::string>* types)
    {
        auto instance = std::make_unique<lv2host::Instance> (world(), effect.uri, sampleRate, 512);
        EXPECT_TRUE (instance->isValid());
        runSilence (*instance, 64);
        instance->takeReportedValues();
        EXPECT_TRUE (instance->restoreState (stored));
        runSilence (*instance, 64);
        if (reported != nullptr)
            *reported = instance->takeReportedValues (types);
        if (written.has_value())
            instance->setParameter (uri, *written ? 1.0f : 0.0f);
        runSilence (*instance, 64); // every instance has run as long when the render starts
        return instance;
    };

    std::map<std::string, float> reported;
    std::map<std::string, std::string> types;
    auto asStored = restoredWith (std::nullopt, &reported, &types);
    ASSERT_EQ (reported.count (uri), 1u);
    EXPECT_EQ (types[uri], "http://lv2plug.in/ns/ext/atom#Bool");
    EXPECT_EQ (reported[uri], c.on ? 1.0f : 0.0f);

    auto writtenBack = restoredWith (c.on, nullptr, nullptr);
    auto opposite = restoredWith (! c.on, nullptr, nullptr);
    // The written Bool reached the plug-in: the stored value is now 0 or 1.
    EXPECT_NE (writtenBack->saveState(), stored);

    const auto input = vortane::render::makeTestSignal (sampleRate, (int) sampleRate);
    const auto a = renderLv2 (*asStored, input, 512);
    const auto b = renderLv2 (*writtenBack, input, 512);
    const auto other = renderLv2 (*opposite, input, 512);
    for (int ch = 0; ch < effect.outputs; ++ch)
        EXPECT_EQ (firstDifference (a, b, ch), -1) << "output " << ch;
    EXPECT_NE (firstDifference (a, other, 0), -1) << "the switch is audible, so the equality above says something";
}

INSTANTIATE_TEST_SUITE_P (StoredValues, Lv2SwitchReading,
                          ::testing::Values (SwitchCase { "MuteBelowHalfIsMuted", ParamIndex::lane (0, ParamIndex::Lane::MUTE), 0.3f, false },
                                             SwitchCase { "MuteAtHalfIsMuted", ParamIndex::lane (0, ParamIndex::Lane::MUTE), 0.5f, false },
                                             SwitchCase { "MuteAboveHalfPlays", ParamIndex::lane (0, ParamIndex::Lane::MUTE), 0.7f, true },
                                             SwitchCase { "SendAboveHalfIsOn", ParamIndex::laneSend (1, 0), 0.6f, true }),
                          [] (const auto& info) { return std::string (info.param.name); });
