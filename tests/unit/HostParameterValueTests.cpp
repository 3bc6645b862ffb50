// What the host is told. A VST3 host learns a parameter's value only from the value that comes with
// each change notification; it must be the normalised form of the plain value the plug-in holds,
// whatever made the change, or the host's automation and generic controls show another value.
#include "PresetTestSupport.h"

#include <map>
#include <mutex>
#include <vector>

using namespace ParameterDefinitions;

namespace
{
// The kinds of the 364 parameters, as the parameter table gives them.
enum class Kind
{
    notForTheHost,  // lives in the PROPERTIES tree; the host never hears of it
    continuous,     // host, no step: every normalised value is legal
    switchOrChoice, // host, whole steps, listed choices or a 0..1 switch
    stepped,        // host, a step in its unit, linear
    steppedSkewed   // host, a step in its unit, skewed mapping
};

Kind kindOf (int index)
{
    const auto i = (size_t) index;
    if (! PARAM_IS_HOST_PARAMETER[i])
        return Kind::notForTheHost;
    const auto& range = PARAM_RANGES[i];
    if (range.interval <= 0.0f)
        return Kind::continuous;
    if (! PARAM_CHOICES[i].isEmpty() || (range.start == 0.0f && range.end == 1.0f && range.interval == 1.0f))
        return Kind::switchOrChoice;
    return range.skew == 1.0f ? Kind::stepped : Kind::steppedSkewed;
}

// The host's side of the wrapper: the VST3 wrapper is an AudioProcessorListener and forwards the
// value it is handed, so this sees exactly what a host would store.
struct HostView : juce::AudioProcessorListener
{
    explicit HostView (juce::AudioProcessor& processorIn) : processor (processorIn)
    {
        for (auto* p : processor.getParameters())
            stored[p->getParameterIndex()] = p->getValue();
        processor.addListener (this);
    }

    ~HostView() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stored[index] = value;
        sentSinceLastLook.push_back ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<std::pair<int, float>> takeSent()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (sentSinceLastLook, {});
    }

    juce::AudioProcessor& processor;
    std::mutex mutex;
    std::map<int, float> stored;
    std::vector<std::pair<int, float>> sentSinceLastLook;
};

// The normalised value of the grid point nearest to `normalised`, as the parameter itself maps it.
float gridPointOf (const juce::RangedAudioParameter& parameter, float normalised)
{
    return parameter.convertTo0to1 (parameter.convertFrom0to1 (normalised));
}

constexpr float sameValue = 1.0e-7f; // normalised; grid steps are at least 1e-5 apart

class HostValues : public PresetTest
{
protected:
    juce::RangedAudioParameter& hostParameterAt (int processorIndex)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[processorIndex]);
        jassert (parameter != nullptr); // every parameter of the processor is one of the table's
        return *parameter;
    }

    int tableIndexOf (int processorIndex) { return sm->get_parameter_index (hostParameterAt (processorIndex).paramID); }

    // After one step: every value sent in it lies on its parameter's grid, and for every host
    // parameter the host's last value is the one the plug-in uses. Returns the number of sent
    // values per kind, so a step can show what it reached.
    std::map<Kind, int> checkHostAgreesAfter (const char* step)
    {
        SCOPED_TRACE (step);
        std::map<Kind, int> sentPerKind;
        for (const auto& [processorIndex, value] : host->takeSent())
        {
            const auto index = tableIndexOf (processorIndex);
            if (index < 0)
            {
                ADD_FAILURE() << "a value sent for an unknown parameter " << processorIndex;
                continue;
            }
            const auto kind = kindOf (index);
            ++sentPerKind[kind];
            const auto& parameter = hostParameterAt (processorIndex);
            EXPECT_NEAR (value, gridPointOf (parameter, value), sameValue)
                << PARAM_IDS[(size_t) index] << " sent off its grid: " << parameter.convertFrom0to1 (value);
        }

        for (auto* p : processor->getParameters())
        {
            const auto index = tableIndexOf (p->getParameterIndex());
            EXPECT_NEAR (host->stored[p->getParameterIndex()], p->getValue(), sameValue)
                << PARAM_IDS[(size_t) index] << ": the host shows " << host->stored[p->getParameterIndex()]
                << ", the plug-in uses " << p->getValue();
        }
        return sentPerKind;
    }

    void SetUp() override
    {
        PresetTest::SetUp();
        host = std::make_unique<HostView> (*processor);
        sm->random.setSeed (9021);
    }

    void TearDown() override
    {
        host.reset();
        PresetTest::TearDown();
    }

    std::unique_ptr<HostView> host;
};
} // namespace

TEST (HostValueKinds, TheParameterTableHoldsEveryKind)
{
    // The table the checks below run over: how many parameters of each kind the 364 hold.
    std::map<Kind, int> count;
    for (int i = 0; i < NUM_PARAMS; ++i)
        ++count[kindOf (i)];
    EXPECT_EQ (count[Kind::notForTheHost], 206);
    EXPECT_EQ (count[Kind::continuous], 21);
    EXPECT_EQ (count[Kind::switchOrChoice], 25);
    EXPECT_EQ (count[Kind::stepped], 97);
    EXPECT_EQ (count[Kind::steppedSkewed], 15);
}

// The dice, undo and redo, a preset file with values between the steps, the initial preset, a knob
// dragged to a position between two steps and a typed value between two steps: after each, the host
// holds exactly what the plug-in uses, and nothing it was sent lies off the grid.
TEST_F (HostValues, EveryChangeTellsTheHostTheSnappedValue)
{
    sm->randomize_effect_parameters();
    sm->randomize_lane_sends();
    const auto dice = checkHostAgreesAfter ("dice");
    for (const auto kind : { Kind::switchOrChoice, Kind::stepped, Kind::steppedSkewed })
        EXPECT_GT (dice.count (kind) ? dice.at (kind) : 0, 0) << "the dice reaches every stepped kind";

    // The undo sets back only what changed in the plug-in: a stepped value whose step the dice
    // did not change must not be left behind in the host.
    sm->undo();
    checkHostAgreesAfter ("undo of the dice");
    sm->redo();
    checkHostAgreesAfter ("redo of the dice");
    sm->undo();
    checkHostAgreesAfter ("second undo");

    // A preset written by hand (or by an older version) may hold values between the steps.
    const auto preset = sm->presets_folder.getChildFile ("Factory/Between.vortane");
    juce::String params;
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (PARAM_IS_SAVED_IN_PRESET[(size_t) i] && PARAM_IS_HOST_PARAMETER[(size_t) i])
            params << "<PARAM id=\"" << PARAM_IDS[(size_t) i] << "\" value=\""
                   << juce::String (PARAM_RANGES[(size_t) i].convertFrom0to1 (0.3711f), 6) << "\"/>";
    ASSERT_TRUE (writeText (preset, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE stateVersion=\"1\"><PARAMETERS>"
                                        + params + "</PARAMETERS></STATE>"));
    sm->load_preset ("Factory", "Between");
    ASSERT_EQ (sm->get_preset_name (false), "Between");
    checkHostAgreesAfter ("preset load");

    sm->load_init_preset();
    checkHostAgreesAfter ("initial preset");
    sm->undo();
    checkHostAgreesAfter ("undo of the initial preset");

    // What the knobs and text sliders send: a position between two steps of the parameter's range.
    for (auto* p : processor->getParameters())
    {
        const auto index = tableIndexOf (p->getParameterIndex());
        sm->begin_parameter_gesture (index);
        sm->set_parameter_normalised (index, 0.6137f);
        sm->end_parameter_gesture (index);
    }
    checkHostAgreesAfter ("drag to a position between steps");

    // A typed value between two steps of the unit (3.14159 on a 0.1 or 1 step).
    for (auto* p : processor->getParameters())
    {
        const auto index = tableIndexOf (p->getParameterIndex());
        const auto& range = PARAM_RANGES[(size_t) index];
        sm->set_parameter_value (index, range.start + 0.31f * (range.end - range.start) + 0.0314159f);
    }
    checkHostAgreesAfter ("typed value");
    sm->undo();
    checkHostAgreesAfter ("undo of the typed value");
}
