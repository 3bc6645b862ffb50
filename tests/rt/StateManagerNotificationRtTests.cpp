/*
 * Runs the same parameter changes twice on a second thread, first straight into the listener and
 * then through the parameter objects, and counts allocations separately for each pass. Everything
 * that needs the heap is built beforehand on the test's thread. The flags checked after the join
 * prove that the counted calls had an effect.
 */
#include "AllocationCounter.h"

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace ParameterDefinitions;

// Hosts automate on their audio thread: the StateManager's parameter listener runs there and must
// not allocate, neither when called directly nor through JUCE's parameter object.
TEST (StateManagerNotificationRt, ParameterChangedFromAnotherThreadAllocatesNothing)
{
    PluginProcessor processor (BuildVariant::Effect);
    auto& sm = *processor.stateManager;

    std::vector<int> hostIndices;
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (PARAM_IS_HOST_PARAMETER[(size_t) i])
            hostIndices.push_back (i);
    std::vector<juce::RangedAudioParameter*> parameters;
    for (int i : hostIndices)
        parameters.push_back (sm.get_parameter (i));
    // Built before counting starts, so that creating the string is not charged to the listener.
    const juce::String unknownId ("NOT_A_PARAMETER");

    // Clears earlier marks, so that those counted at the end come from the automation thread.
    for (int i = 0; i < NUM_PARAMS; ++i)
        sm.consume_parameter_changed (i);
    sm.preset_modified_pending.store (false);

    // Starting at 1 makes the zero checks fail if a count is never written.
    std::size_t directAllocations = 1, viaParameterAllocations = 1;
    std::thread automation ([&]
    {
        allocation_counter::armThisThreadOnly();
        for (int round = 0; round < 4; ++round)
            for (int i : hostIndices)
                sm.parameterChanged (PARAM_IDS[(size_t) i], 0.5f);
        sm.parameterChanged (unknownId, 0.5f);
        directAllocations = allocation_counter::disarm();

        allocation_counter::armThisThreadOnly();
        // Values alternate so each round brings a change; the last round (3) leaves 0.75, which is
        // -15 + 0.75 * 30 = 7.5 dB for the gain checked below.
        for (int round = 0; round < 4; ++round)
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (round % 2 == 0 ? 0.25f : 0.75f);
        viaParameterAllocations = allocation_counter::disarm();
    });
    automation.join();

    EXPECT_EQ (directAllocations, 0u);
    EXPECT_EQ (viaParameterAllocations, 0u);

    // The calls did their work: every host index is marked, and the preset is pending modified.
    int marked = 0;
    for (int i : hostIndices)
        marked += sm.consume_parameter_changed (i) ? 1 : 0;
    // A fixed number also catches an empty host list, which would pass the allocation checks
    // without testing anything.
    EXPECT_EQ (marked, 158);
    EXPECT_TRUE (sm.preset_modified_pending.load());
    EXPECT_TRUE (sm.any_parameter_changed.load());
    EXPECT_FLOAT_EQ (sm.get_raw_value (ParamIndex::GLOBAL_OUTPUT_GAIN), 7.5f) << "0.75 of -15..15 dB";
}
