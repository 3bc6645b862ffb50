#include "StateManagerTestSupport.h"

#include "state/ChangeDispatch.h"

#include <map>
#include <vector>

using namespace ParameterDefinitions;

namespace
{
// A value of the parameter's range other than its default, so that setting it is a change.
float otherThanDefault (int index)
{
    const auto& range = PARAM_RANGES[(size_t) index];
    return PARAM_DEFAULTS[(size_t) index] != range.end ? range.end : range.start;
}

// Records which indices the dispatch reached, in order.
struct DispatchRecorder
{
    void registerEverywhere (StateManager& sm)
    {
        for (int i = 0; i < NUM_PARAMS; ++i)
            sm.register_component (i, &widget, [this, i] { dispatched.push_back (i); });
    }

    juce::Component widget;
    std::vector<int> dispatched;
};
} // namespace

// Forty parameters (host and non-host) change between two editor ticks: the ticks dispatch 32 and
// then 8 indices, each once, in increasing index order from the cursor on.
TEST_F (StateManagerTest, EditorTicksDispatchFortyChangesAsThirtyTwoThenEight)
{
    DispatchRecorder recorder;
    recorder.registerEverywhere (*sm);
    clearAllChangeFlags();

    std::vector<int> changed;
    int hostCount = 0;
    for (int n = 0; n < 40; ++n)
    {
        const int index = n * 9; // 0 .. 351: detector, lanes, slots
        changed.push_back (index);
        hostCount += PARAM_IS_HOST_PARAMETER[(size_t) index] ? 1 : 0;
        sm->set_parameter_value (index, otherThanDefault (index));
        sm->set_parameter_value (index, otherThanDefault (index)); // a second change of the same index
    }
    ASSERT_GT (hostCount, 0);
    ASSERT_LT (hostCount, 40);

    int cursor = 0;
    EXPECT_EQ (vortane::dispatchChangedParameters (*sm, cursor), 32);
    EXPECT_EQ (recorder.dispatched, std::vector<int> (changed.begin(), changed.begin() + 32));
    EXPECT_EQ (cursor, changed[31] + 1);
    EXPECT_TRUE (sm->any_parameter_changed.load()) << "re-armed for the next tick";

    recorder.dispatched.clear();
    EXPECT_EQ (vortane::dispatchChangedParameters (*sm, cursor), 8);
    EXPECT_EQ (recorder.dispatched, std::vector<int> (changed.begin() + 32, changed.end()));
    EXPECT_EQ (cursor, changed[31] + 1) << "a full pass of 364 visits comes back to where it started";
    EXPECT_FALSE (sm->any_parameter_changed.load());

    recorder.dispatched.clear();
    EXPECT_EQ (vortane::dispatchChangedParameters (*sm, cursor), 0);
    EXPECT_TRUE (recorder.dispatched.empty());
}

// The pass starts at the cursor and wraps from 363 to 0.
TEST_F (StateManagerTest, DispatchWrapsFromTheCursorAround)
{
    DispatchRecorder recorder;
    recorder.registerEverywhere (*sm);
    clearAllChangeFlags();

    for (int index : { 3, 200, 363 })
        sm->set_parameter_value (index, otherThanDefault (index));

    int cursor = 250;
    EXPECT_EQ (vortane::dispatchChangedParameters (*sm, cursor), 3);
    EXPECT_EQ (recorder.dispatched, (std::vector<int> { 363, 3, 200 }));
    EXPECT_EQ (cursor, 250);
}

TEST_F (StateManagerTest, CallbacksRunOnlyForTheirRegisteredIndex)
{
    juce::Component a, b;
    std::map<juce::String, int> calls;
    sm->register_component (5, &a, [&] { ++calls["a first"]; });
    sm->register_component (5, &a, [&] { ++calls["a"]; }); // replaces the first
    sm->register_component (6, &b, [&] { ++calls["b"]; });

    sm->dispatch_parameter_callbacks (5);
    sm->dispatch_parameter_callbacks (7);
    EXPECT_EQ (calls, (std::map<juce::String, int> { { "a", 1 } }));

    sm->unregister_component (5, &a);
    sm->dispatch_parameter_callbacks (5);
    sm->dispatch_parameter_callbacks (6);
    EXPECT_EQ (calls, (std::map<juce::String, int> { { "a", 1 }, { "b", 1 } }));
}

// Whichever of two widgets runs first unregisters the other, which then must not run.
TEST_F (StateManagerTest, CallbackThatUnregistersAnotherWidgetSkipsIt)
{
    juce::Component a, b;
    int calls = 0;
    sm->register_component (7, &a, [&] { ++calls; sm->unregister_component (7, &b); });
    sm->register_component (7, &b, [&] { ++calls; sm->unregister_component (7, &a); });

    sm->dispatch_parameter_callbacks (7);
    EXPECT_EQ (calls, 1);
}

TEST_F (StateManagerTest, NonHostChangeUpdatesTheMirrorAndMarksItsIndex)
{
    clearAllChangeFlags();
    const int freq = ParamIndex::laneEqBand (0, 0, ParamIndex::Lane::Band::FREQ);
    sm->set_parameter_value (freq, 80.0f);
    EXPECT_FLOAT_EQ (sm->get_raw_value (freq), 80.0f);
    EXPECT_TRUE (sm->consume_parameter_changed (freq));
    EXPECT_TRUE (sm->any_parameter_changed.load());

    // The preset tree is not listened to.
    clearAllChangeFlags();
    sm->set_tree_property (sm->preset_tree, StateTreeIds::PRESET_NAME, "Other", nullptr);
    EXPECT_FALSE (sm->any_parameter_changed.load());
}

// The first edit after a clean state must show "*" on the very next header refresh: publishing the
// mark raises the header refresh itself.
TEST_F (StateManagerTest, PublishingTheModifiedMarkRefreshesTheHeader)
{
    sm->preset_modified_pending.store (false);
    sm->preset_header_refresh.store (false);

    sm->set_parameter_value (ParamIndex::GLOBAL_OUTPUT_GAIN, 3.0f);
    EXPECT_TRUE (sm->preset_header_refresh.exchange (false)) << "first change after a clean state";
    EXPECT_EQ (sm->get_preset_name (true), "INIT") << "not published yet";

    sm->publish_preset_modified();
    EXPECT_EQ (sm->get_preset_name (true), "INIT*");
    EXPECT_TRUE (sm->preset_header_refresh.exchange (false)) << "the header must redraw with the mark";

    // Further edits while already marked: publishing changes nothing and asks for no refresh.
    sm->set_parameter_value (ParamIndex::GLOBAL_OUTPUT_GAIN, 4.0f);
    sm->preset_header_refresh.store (false);
    sm->publish_preset_modified();
    EXPECT_FALSE (sm->preset_header_refresh.load());
    EXPECT_EQ (sm->get_preset_name (false), "INIT");
}
