/*
 * Builds the plugin's parameter store and passes changes on to the widgets. Host parameters live
 * in an AudioProcessorValueTreeState and the others as properties of a ValueTree with an atomic
 * mirror each; raw_parameter_values reaches both kinds by the same index. The two change listeners
 * only raise atomic flags for parameter, header and preset, leaving the work to later calls:
 * dispatch_parameter_callbacks runs the widgets' callbacks for one index, and
 * publish_preset_modified turns the pending mark into a property of preset_tree. registry_lock
 * guards the callback maps, and tree_lock is taken around the tree accesses in the listener and in
 * publishing.
 */
#include "StateManager.h"
#include "HostParameter.h"
#include "BuildSettings.h"
#include "parameters/ParameterText.h"
#include "state/ReentrantStateLock.h"

#include <algorithm>
#include <cmath>

using namespace ParameterDefinitions;
using vortane::ReentrantStateLock;

namespace
{
constexpr int parameterVersionHint = 65792; // 0x010100

juce::File musicFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}
} // namespace

StateManager::StateManager (juce::AudioProcessor* processor)
{
    presets_folder = musicFolder().getChildFile ("Brackenfold").getChildFile ("VORTANE").getChildFile ("Presets");
    user_presets_folder = presets_folder.getChildFile ("User");

    properties_tree = juce::ValueTree (StateTreeIds::PROPERTIES);

    for (auto& flag : parameter_changed_flags)
        flag.store (false);
    // Starting from the defaults means a host that first reports a parameter's default does not
    // count as having moved it.
    for (size_t i = 0; i < counted_host_values.size(); ++i)
        counted_host_values[i].store (PARAM_DEFAULTS[i]);

    // Collected first because AudioProcessorValueTreeState takes its whole layout at construction;
    // the move iterators there leave only null pointers in this vector.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> hostParameters;
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        const auto index = (size_t) i;
        if (PARAM_IS_HOST_PARAMETER[index])
        {
            hostParameters.push_back (std::make_unique<HostParameter> (i, parameterVersionHint));
        }
        else
        {
            // Written before the listener is attached further down, so filling in the defaults
            // does not mark the preset as modified.
            properties_tree.setProperty (PARAM_IDENTIFIERS[index], (double) PARAM_DEFAULTS[index], nullptr);
            non_host_values[PARAM_IDS[index]].store (PARAM_DEFAULTS[index]);
        }
        parameter_indices[PARAM_IDS[index]] = i;
    }

    value_tree_state = std::make_unique<juce::AudioProcessorValueTreeState> (
        *processor, &undo_manager, StateTreeIds::PARAMETERS,
        juce::AudioProcessorValueTreeState::ParameterLayout (std::make_move_iterator (hostParameters.begin()),
                                                             std::make_move_iterator (hostParameters.end())));

    properties_tree.addListener (this);

    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        const auto index = (size_t) i;
        if (PARAM_IS_HOST_PARAMETER[index])
        {
            raw_parameter_values[index] = value_tree_state->getRawParameterValue (PARAM_IDS[index]);
            value_tree_state->addParameterListener (PARAM_IDS[index], this);
        }
        else
        {
            // Points into the map's own entry, so entries of non_host_values must not be erased
            // while raw_parameter_values is in use.
            raw_parameter_values[index] = &non_host_values.at (PARAM_IDS[index]);
        }
        jassert (raw_parameter_values[index] != nullptr);
    }

    preset_tree = juce::ValueTree (StateTreeIds::PRESET);
    preset_tree.setProperty (StateTreeIds::PRESET_NAME, init_preset_name, nullptr);

    ensure_preset_folders();

    preset_folder_watch = std::make_unique<vortane::PresetFolderWatch> (user_presets_folder,
                                                                        [this] { rescan_user_presets(); });

    rescan_user_presets();
    load_settings();

    // The only version check in the life of this instance.
    update_checker = std::make_unique<vortane::UpdateChecker> (juce::String (vortane::build::versionServiceUrl));
    update_checker->onUpdateAvailable = [this] { refresh_requested.exchange (true); };
    update_checker->checkForUpdate();
}

StateManager::~StateManager()
{
    // Set first, so unregister_component returns at once from here on. A callback destroyed by
    // clear() below could otherwise lead back into it and lock registry_lock twice on one thread.
    destroying = true;
    stop_watching_user_presets();
    properties_tree.removeListener (this);
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (PARAM_IS_HOST_PARAMETER[(size_t) i])
            value_tree_state->removeParameterListener (PARAM_IDS[(size_t) i], this);

    {
        std::unique_lock<std::shared_mutex> lock (registry_lock);
        for (auto& map : component_callbacks)
            map.clear();
    }
}

int StateManager::get_parameter_index (const juce::String& parameterID) const
{
    // An unknown ID gives -1, which the index checks in register_component, unregister_component
    // and dispatch_parameter_callbacks turn into a no-op.
    const auto it = parameter_indices.find (parameterID);
    return it != parameter_indices.end() ? it->second : -1;
}

// ---- change notification ------------------------------------------------------------------------

bool StateManager::is_same_host_value (int index, float previous, float value) noexcept
{
    if (previous == value)
        return true;
    if (! is_valid_index (index))
        return false;
    // The tolerance is a hundred-thousandth of the largest of the range's width and the two
    // magnitudes. For a range of 0 to 1, 0.5 and 0.500004 are the same value, while 0.5 and
    // 0.50002 are not; for 20 to 20000 the tolerance is about 0.2.
    const auto& range = PARAM_RANGES[(size_t) index];
    const auto scale = std::max ({ range.end - range.start, std::abs (previous), std::abs (value) });
    return std::abs (value - previous) <= 1.0e-5f * scale;
}

void StateManager::parameterChanged (const juce::String& parameterID, float newValue)
{
    // A host may set parameters to the values they hold (JUCE passes on the first such report of
    // each parameter, and a host that keeps values as text gives them back rounded): the widgets
    // hear of it, but only a value that moved changes the preset.
    bool moved = true;
    const auto it = parameter_indices.find (parameterID);
    if (it != parameter_indices.end())
    {
        const auto index = (size_t) it->second;
        // Compares with the last value that counted as a move, not the last one reported, so small
        // steps add up. In a range of 0 to 1, two steps of 0.000006 from 0.5 count on the second,
        // when the distance reaches 0.000012. An ID that is not in the map leaves `moved` true.
        moved = ! is_same_host_value (it->second, counted_host_values[index].load(), newValue);
        if (moved)
            counted_host_values[index].store (newValue);
        parameter_changed_flags[index].exchange (true);
    }

    // exchange returns the old flag, so the header is refreshed for the first change only, until
    // publish_preset_modified clears the mark.
    if (moved && ! preset_modified_pending.exchange (true))
        preset_header_refresh.exchange (true);

    // Raised last, so a reader that sees it also finds the parameter's own flag set.
    any_parameter_changed.exchange (true);
}

// ValueTree calls this synchronously on the thread that set the property, so a setter holding
// tree_lock arrives here with it held. Unlike parameterChanged there is no tolerance: every
// notified change marks the preset.
void StateManager::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (! preset_modified_pending.exchange (true))
        preset_header_refresh.exchange (true);

    float value = 0.0f;
    {
        const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::shared);
        value = (float) (double) properties_tree.getProperty (property);
    }

    const auto name = property.toString();
    const auto mirror = non_host_values.find (name);
    const auto index = parameter_indices.find (name);
    // A property that is not a parameter has no mirror to update, yet it still marks the preset
    // and raises the general flag.
    if (mirror != non_host_values.end() && index != parameter_indices.end())
    {
        mirror->second.exchange (value);
        parameter_changed_flags[(size_t) index->second].exchange (true);
    }

    any_parameter_changed.exchange (true);
}

// Registering a component again for the same index replaces its callback. The map is keyed by the
// bare pointer, so a component with a callback of its own must unregister before it is deleted.
void StateManager::register_component (int index, juce::Component* component, std::function<void()> callback)
{
    if (index < 0 || index >= NUM_PARAMS || component == nullptr)
        return;
    std::unique_lock<std::shared_mutex> lock (registry_lock);
    if (! callback)
    {
        // The pointer turns null when the component is deleted, so a default callback left in the
        // registry does nothing.
        juce::Component::SafePointer<juce::Component> safe (component);
        callback = [safe]
        {
            if (safe != nullptr)
                safe->repaint();
        };
    }
    component_callbacks[(size_t) index][component] = std::move (callback);
}

void StateManager::unregister_component (int index, juce::Component* component)
{
    if (destroying || index < 0 || index >= NUM_PARAMS)
        return;
    std::unique_lock<std::shared_mutex> lock (registry_lock);
    component_callbacks[(size_t) index].erase (component);
}

// Belongs on the message thread, since the default callback repaints a component.
void StateManager::dispatch_parameter_callbacks (int index)
{
    if (index < 0 || index >= NUM_PARAMS)
        return;

    // Only the keys are copied here, and each is looked up again before its call. If A's callback
    // unregisters B, B is still in this list but its lookup fails and it is skipped; a component
    // registered meanwhile waits for the next dispatch.
    std::vector<juce::Component*> components;
    {
        std::shared_lock<std::shared_mutex> lock (registry_lock);
        components.reserve (component_callbacks[(size_t) index].size());
        for (auto& entry : component_callbacks[(size_t) index])
            components.push_back (entry.first);
    }

    // No callback runs with the registry locked: a callback may (un)register widgets itself.
    for (auto* component : components)
    {
        std::function<void()> callback;
        {
            std::shared_lock<std::shared_mutex> lock (registry_lock);
            const auto& map = component_callbacks[(size_t) index];
            const auto it = map.find (component);
            if (it == map.end())
                continue;
            // Called through a copy, so a callback that unregisters its own component does not
            // destroy itself while running.
            callback = it->second;
        }
        callback();
    }
}

void StateManager::publish_preset_modified()
{
    const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::exclusive);
    // The mark is taken and cleared in one step, so a change arriving just after it sets the flag
    // again and is picked up by the next call.
    if (preset_modified_pending.exchange (false))
    {
        // The header already refreshed on this tick, before the mark existed; without a second
        // refresh the "*" would wait for some later change to raise the flag again.
        const bool wasModified = (bool) preset_tree.getProperty (StateTreeIds::PRESET_MODIFIED, false);
        preset_tree.setProperty (StateTreeIds::PRESET_MODIFIED, true, nullptr);
        if (! wasModified)
            preset_header_refresh.exchange (true);
    }
}
