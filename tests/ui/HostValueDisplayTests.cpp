// The values a host is told, as JUCE's VST3 host sees them from the built module's editor: after the
// dice, an undo, the initial preset, a preset file with values between the steps and values typed in
// the host, every stepped parameter's value in the host lies on its range's grid and is the value
// the plug-in uses.

#include "parameters/ParameterDefinitions.h"
#include "support/EditorHostHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

using namespace host_harness;
using namespace ParameterDefinitions;

namespace
{
juce::File presetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Brackenfold/VORTANE/Presets");
}

// The kinds of the table's parameters as the host meets them; the host never sees the others.
enum class Kind
{
    continuous,
    switchOrChoice,
    stepped,
    steppedSkewed
};

Kind kindOf (int index)
{
    const auto& range = PARAM_RANGES[(size_t) index];
    if (range.interval <= 0.0f)
        return Kind::continuous;
    if (! PARAM_CHOICES[(size_t) index].isEmpty() || (range.start == 0.0f && range.end == 1.0f && range.interval == 1.0f))
        return Kind::switchOrChoice;
    return range.skew == 1.0f ? Kind::stepped : Kind::steppedSkewed;
}

// The normalised value of the grid point nearest to a normalised value.
float gridPointOf (int index, float normalised)
{
    const auto& range = PARAM_RANGES[(size_t) index];
    return range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (normalised)));
}

constexpr float sameValue = 1.0e-6f; // normalised; grid steps of the stepped parameters are >= 1.2e-5 apart

// Every value the host's parameters receive, whatever thread delivers it.
struct HostRecorder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int parameterIndex, float newValue) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        received.push_back ({ parameterIndex, newValue });
    }
    void parameterGestureChanged (int, bool) override {}

    std::vector<std::pair<int, float>> take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (received, {});
    }

    std::mutex mutex;
    std::vector<std::pair<int, float>> received;
};

struct HostValues
{
    explicit HostValues (OpenEditor& openIn) : open (openIn)
    {
        // JUCE's VST3 host lists the plug-in's parameters in table order, plus a "Bypass" of its own.
        int next = 0;
        for (auto* p : open.plugin->getParameters())
        {
            if (p->getName (100) == "Bypass")
                continue;
            while (next < NUM_PARAMS && ! PARAM_IS_HOST_PARAMETER[(size_t) next])
                ++next;
            if (next < NUM_PARAMS)
            {
                tableIndexOf[p->getParameterIndex()] = next++;
                p->addListener (&recorder);
            }
        }
    }

    ~HostValues()
    {
        for (auto* p : open.plugin->getParameters())
            p->removeListener (&recorder);
    }

    // The plug-in's own plain values, from the state it hands the host.
    std::map<int, float> pluginValues() const
    {
        std::map<int, float> values;
        const auto state = pluginState (*open.plugin);
        if (state == nullptr)
            return values;
        if (const auto* parameters = state->getChildByName ("PARAMETERS"))
            for (const auto* param : parameters->getChildIterator())
                for (const auto& [hostIndex, index] : tableIndexOf)
                    if (param->getStringAttribute ("id") == PARAM_IDS[(size_t) index])
                        values[index] = (float) param->getDoubleAttribute ("value");
        return values;
    }

    // Host parameters whose value in the host is not the plug-in's.
    juce::StringArray disagreements() const
    {
        juce::StringArray wrong;
        const auto plugin = pluginValues();
        for (auto* p : open.plugin->getParameters())
        {
            const auto it = tableIndexOf.find (p->getParameterIndex());
            if (it == tableIndexOf.end())
                continue;
            const auto index = it->second;
            const auto inPlugin = plugin.find (index);
            if (inPlugin == plugin.end())
            {
                wrong.add (PARAM_IDS[(size_t) index] + " missing from the state");
                continue;
            }
            // The plug-in uses its stored value on the grid (a value loaded from a preset between
            // two steps may stay in the state as it was written).
            const auto& range = PARAM_RANGES[(size_t) index];
            const auto expected = range.convertTo0to1 (range.snapToLegalValue (inPlugin->second));
            if (std::abs (p->getValue() - expected) > sameValue)
                wrong.add (PARAM_IDS[(size_t) index] + ": host " + juce::String (p->getValue(), 6) + ", plug-in "
                           + juce::String (expected, 6));
        }
        return wrong;
    }

    // After a step: waits for the host and the plug-in to agree (the plug-in handles the pointer on
    // its own message thread), then checks that they do and that every value the host received
    // during the step lies on its parameter's grid. Keeps the count of values received per kind.
    void expectAgreementAfter (const char* step)
    {
        SCOPED_TRACE (step);
        for (int waited = 0; waited < 4000 && ! disagreements().isEmpty(); waited += 100)
            dispatchFor (100);
        dispatchFor (200);

        const auto wrong = disagreements();
        EXPECT_TRUE (wrong.isEmpty()) << wrong.size() << " parameters differ, first: " << wrong[0];

        std::map<Kind, int> received, offGrid;
        std::map<Kind, juce::String> firstOffGrid;
        for (const auto& [hostIndex, value] : recorder.take())
        {
            const auto it = tableIndexOf.find (hostIndex);
            if (it == tableIndexOf.end())
                continue;
            const auto index = it->second;
            const auto kind = kindOf (index);
            ++received[kind];
            if (std::abs (value - gridPointOf (index, value)) > sameValue)
            {
                ++offGrid[kind];
                if (firstOffGrid[kind].isEmpty())
                    firstOffGrid[kind] = PARAM_IDS[(size_t) index] + " " + juce::String (value, 6);
            }
        }
        for (const auto kind : { Kind::switchOrChoice, Kind::stepped, Kind::steppedSkewed })
            EXPECT_EQ (offGrid[kind], 0) << "of " << received[kind] << " values of kind " << (int) kind
                                         << " received, first off the grid: " << firstOffGrid[kind];
        lastReceived = received;
    }

    OpenEditor& open;
    std::map<int, int> tableIndexOf; // host parameter index -> table index
    HostRecorder recorder;
    std::map<Kind, int> lastReceived;
};
} // namespace

TEST (HostValuesOnScreen, DiceUndoInitPresetAndTypedValuesReachTheHostOnTheGrid)
{
    // A preset written by hand with every saved host value between two steps (0.3711 of its range).
    presetsFolder().deleteRecursively();
    juce::String params;
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (PARAM_IS_SAVED_IN_PRESET[(size_t) i] && PARAM_IS_HOST_PARAMETER[(size_t) i])
            params << "<PARAM id=\"" << PARAM_IDS[(size_t) i] << "\" value=\""
                   << juce::String (PARAM_RANGES[(size_t) i].convertFrom0to1 (0.3711f), 6) << "\"/>";
    const auto preset = presetsFolder().getChildFile ("Factory/Between.vortane");
    ASSERT_TRUE (preset.getParentDirectory().createDirectory());
    ASSERT_TRUE (preset.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE stateVersion=\"1\"><PARAMETERS>"
                                         + params + "</PARAMETERS></STATE>"));

    OpenEditor open;
    ASSERT_TRUE (open.isOpen());
    HostValues host (open);
    ASSERT_EQ (host.tableIndexOf.size(), 158u);
    const auto origin = open.editor->getScreenPosition();
    const auto clickEditor = [origin] (int x, int y) { click (origin.x + x, origin.y + y); };

    // The preset bar lies at (111, 79, 400, 24), its buttons' row 16 px high from y 83.
    constexpr int rowY = 83 + 8;
    clickEditor (111 + 38 + 10, 79 + 2 + 10); // the dice
    host.expectAgreementAfter ("dice");
    for (const auto kind : { Kind::switchOrChoice, Kind::stepped, Kind::steppedSkewed })
        EXPECT_GT (host.lastReceived[kind], 0) << "the dice reached kind " << (int) kind;

    clickEditor (62 + 8, rowY); // undo
    host.expectAgreementAfter ("undo");

    clickEditor (111 + 62 + 18, rowY); // INIT: the folder becomes Factory
    host.expectAgreementAfter ("initial preset");

    clickEditor (111 + 274 + 12, rowY); // next preset: the first one in Factory
    host.expectAgreementAfter ("preset with values between the steps");
    EXPECT_GT (host.lastReceived[Kind::stepped], 0) << "the preset changed stepped values";

    // Values typed into the host's own controls: the host asks the plug-in for the value of the text.
    for (auto* p : open.plugin->getParameters())
        if (host.tableIndexOf.count (p->getParameterIndex()) != 0)
            p->setValueNotifyingHost (p->getValueForText ("3.14159"));
    host.expectAgreementAfter ("typed values");

    presetsFolder().deleteRecursively();
}
