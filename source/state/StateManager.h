#pragma once

#include "parameters/ParameterDefinitions.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <shared_mutex>
#include <unordered_map>

// The one owner of every parameter value and of the persistent state of one plug-in instance.
// The audio thread touches it only through the raw value block; everything else goes through the
// snake_case operations below on the message thread (or the host's state thread where noted).
class StateManager : public juce::ValueTree::Listener,
                     public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int NUM_PARAMS = ParameterDefinitions::NUM_PARAMS;

    // Host's construction thread. The processor must be fully built: the host parameters attach to it.
    explicit StateManager (juce::AudioProcessor* processor);
    ~StateManager() override;

    // Any thread: the parameter's plain value in its own unit.
    float get_raw_value (int index) const noexcept { return raw_parameter_values[(size_t) index]->load(); }

    // ---- change notification and widget registry ----------------------------------------------
    // Any thread (host automation included): lock-free, allocation-free.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    // Thread that changed the PROPERTIES tree.
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // Message thread.
    void register_component (int index, juce::Component* component, std::function<void()> callback = {});
    void unregister_component (int index, juce::Component* component);
    void dispatch_parameter_callbacks (int index);
    bool consume_parameter_changed (int index) noexcept { return parameter_changed_flags[(size_t) index].exchange (false); }
    void publish_preset_modified();

    // ---- stand-ins filled in by the state, preset and settings code -------------------------------
    void rescan_user_presets();
    void load_settings();
    void stop_watching_user_presets();

    // Host state thread: the "STATE" tree and its restore.
    juce::ValueTree create_state_tree();
    void load_state (const juce::ValueTree& state);

    juce::String get_preset_name (bool withModifiedMark = false);

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return *value_tree_state; }
    juce::UndoManager& getUndoManager() noexcept { return undo_manager; }
    int get_parameter_index (const juce::String& parameterID) const;

    // ---- members, in construction order ------------------------------------------------------------
    std::atomic<bool> refresh_requested { false };
    juce::File presets_folder;
    juce::File user_presets_folder;
    juce::String preset_file_extension { ".vortane" };
    juce::String init_preset_name { "INIT" };
    std::atomic<bool> any_parameter_changed { false };
    std::atomic<bool> preset_modified_pending { true };
    std::atomic<bool> preset_header_refresh { true };

    juce::ValueTree state_root;
    std::unique_ptr<juce::AudioProcessorValueTreeState> value_tree_state;
    juce::ValueTree properties_tree;
    std::unordered_map<juce::String, std::atomic<float>> non_host_values;
    std::array<std::atomic<float>*, NUM_PARAMS> raw_parameter_values {};
    std::array<std::atomic<bool>, NUM_PARAMS> parameter_changed_flags {};
    std::unordered_map<juce::String, int> parameter_indices;
    std::array<std::unordered_map<juce::Component*, std::function<void()>>, NUM_PARAMS> component_callbacks;
    juce::ValueTree preset_tree;
    juce::Random random;
    juce::UndoManager undo_manager;
    mutable std::shared_mutex tree_lock;
    mutable std::shared_mutex registry_lock;
    std::set<juce::String> favorites;
    bool destroying = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateManager)
};
