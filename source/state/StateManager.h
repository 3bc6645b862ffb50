#pragma once

#include "parameters/ParameterDefinitions.h"
#include "processor/dsp/DetectionFit.h"
#include "state/PresetFolderWatch.h"
#include "state/PresetMetadata.h"
#include "state/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

// The one owner of every parameter value and of the persistent state of one plug-in instance.
// The audio thread touches it only through the raw value block; everything else goes through the
// snake_case operations below on the message thread (or the host's state thread where noted).
//
// The implementation is split by topic: StateManager.cpp (construction, change notification,
// registry), StateManagerEdits.cpp (edits, gestures, undo), StateManagerStateTree.cpp (state tree,
// state loading, host chunk), StateManagerSettings.cpp (settings.xml, favorites),
// StateManagerFolders.cpp (preset folders, current preset name and folder, folder watch),
// StateManagerPresets.cpp (preset files), StateManagerRandomizer.cpp (init preset, randomizer),
// StateManagerLibrary.cpp (preset listing and stepping).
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
    // Message thread (the editor's timer). Turns pending changes into the preset's modified mark.
    void publish_preset_modified();

    // ---- parameter edits, gestures and undo (message thread) ---------------------------------------
    void set_parameter_normalised (int index, float normalised);
    void set_parameter_value (int index, float value);
    void reset_parameter (int index);
    void begin_parameter_gesture (int index);
    void end_parameter_gesture (int index);
    // Message thread, or the host's state thread inside a state load. A null undo manager records nothing.
    void set_tree_property (juce::ValueTree tree, const juce::Identifier& name, const juce::var& value,
                            juce::UndoManager* undoManager);
    void undo();
    void redo();
    juce::UndoManager& get_undo_manager() noexcept { return undo_manager; }
    // Null when the index is not a host parameter.
    juce::RangedAudioParameter* get_parameter (int index) const;
    juce::String get_parameter_text (int index);
    juce::String get_parameter_text (int index, float normalised);

    // Opens a new undo transaction after first copying every pending host parameter value into the
    // PARAMETERS tree, so that those values land in the transaction that made them. Every opener of
    // a transaction (gestures, reset, state load, init preset, randomizer) goes through here.
    // Message thread, or the host's state thread inside a state load.
    void begin_undo_transaction (const juce::String& name = {});
    // Copies pending host parameter values into the PARAMETERS tree now (JUCE does it only on a timer).
    void flush_host_parameters_to_tree();

    // ---- state tree and state loading --------------------------------------------------------------
    // Host's state thread: the "STATE" tree (deep copies of the live trees).
    juce::ValueTree create_state_tree();
    // Host's state thread (fromPreset false) or message thread (fromPreset true). Null, or a root
    // other than "STATE", is ignored.
    void load_state (const juce::XmlElement* xml, bool fromPreset);
    // Called by load_state only, on a copy of the loaded tree.
    static void migrate_legacy_eq_properties (juce::ValueTree& properties);

    // Host's state thread: the processor's getStateInformation / setStateInformation.
    void write_state_chunk (juce::MemoryBlock& destData);
    void load_state_chunk (const void* data, int sizeInBytes);

    // ---- preset folders and the current preset --------------------------------------------------
    // The one gate between a preset folder name from outside (a chunk, a preset, settings.xml, the
    // browser) and the file system: a relative path without ".." segments that stays inside
    // presets_folder; "User" and "" mean user_presets_folder. Anything else gives no folder.
    // Any thread (reads only constant members).
    std::optional<juce::File> resolve_preset_folder (const juce::String& folder) const;

    // Message thread or the host's state thread.
    juce::String get_preset_name (bool withModifiedMark = false);
    juce::String get_preset_folder();

    // Message thread or the folder watcher's thread: creates the User folder when it is missing and
    // deletes our own temporary files (of preset saves in it, of settings writes beside
    // settings.xml) that are older than a minute: a write killed before its rename left them.
    void rescan_user_presets();
    // Message thread (editor construction and destruction).
    void start_watching_user_presets();
    void stop_watching_user_presets();

    // ---- preset files, init preset, randomizer and library (message thread) -------------------------
    // Creates the Presets folder and then the User folder when they are missing.
    void ensure_preset_folders();
    // The file-name form of a preset name: control characters and the characters file names may
    // not hold removed, cut to 128 characters; empty when nothing usable is left (only dots).
    // Any thread.
    static juce::String legal_preset_name (const juce::String& name);
    // The preset file of a (folder, name) pair: legal_preset_name of `name` with the preset
    // extension appended (dots in the name stay), in the folder that resolve_preset_folder gives.
    // None when the folder is refused or the name names no file of its own inside that folder.
    std::optional<juce::File> get_preset_file (const juce::String& folder, const juce::String& name) const;
    // The file that saving under `name` writes; an empty File when the name is refused.
    juce::File get_user_preset_file (const juce::String& name) const;
    bool user_preset_exists (const juce::String& name) const;
    // Undoable; raises preset_header_refresh.
    void set_preset_name (const juce::String& name);
    // Writes the preset into the User folder (under the files lock, get_files_lock_file) and, only
    // when the file was written, makes it the current preset (name, folder "User", not modified).
    // A failure says why in a few plain words ("no space left on the disk"); nothing was saved then.
    juce::Result save_preset (const PresetMetadata& metadata);
    // Loads the preset-saved parameters of a preset file; the current name and folder change only
    // when a "STATE" document was loaded.
    void load_preset (const juce::String& folder, const juce::String& name);
    // Creator, description and tags of a preset file; only the name when it has none.
    PresetMetadata read_preset_metadata (const juce::String& folder, const juce::String& name) const;

    // One undo step "Init Preset": every preset-saved parameter back to its default.
    void load_init_preset();
    // One undo step "Randomize Parameters"; randomize_lane_sends joins the open transaction.
    void randomize_effect_parameters();
    void randomize_lane_sends();
    void randomize_parameter (int index);

    // One undo step "Fit Detection": thresholds 1 and 2 take the fitted values, each as a complete
    // gesture the host hears as from any edit. Does nothing, and returns false, when the fit found
    // nothing to fit. Message thread.
    bool apply_detection_fit (const vortane::dsp::DetectionFit& fit);
    // Every parameter's plain value, indexed by parameter index (what the detector would read now).
    std::vector<float> get_raw_values() const;

    // Preset names directly in a folder, in compare_preset_file_names order (only "*.vortane" files:
    // our temporary files are never listed).
    juce::StringArray get_presets_in_folder (const juce::String& folder) const;
    // Folders (relative names) that directly hold presets, in stepping order.
    juce::StringArray get_navigable_preset_folders() const;
    // True when a preset was passed to load_preset.
    bool load_next_preset();
    bool load_previous_preset();
    bool step_preset (int direction);
    // Whether next and previous have a preset to go to: the current folder holds presets, or some
    // navigable folder does (from a folder without presets a step enters the library).
    bool can_step_presets();
    // Case-insensitive orders of the library: preset base names, and folder names.
    static int compare_preset_file_names (const juce::File& first, const juce::File& second);
    static int compare_folder_names (const juce::File& first, const juce::File& second);

    // ---- settings.xml and favorites (message thread) -----------------------------------------------
    // Every setter reports whether the value is stored, and why not in a few plain words; after a
    // failure the getters (and is_favorite) answer what the file still holds.
    juce::File get_settings_file() const;
    // The lock file beside settings.xml: every read-edit-write of settings.xml and every preset
    // write runs while holding it (vortane::InterProcessFileLock), so instances in other processes
    // sharing the folder never undo each other's changes.
    juce::File get_files_lock_file() const;
    void load_settings();
    std::vector<std::pair<juce::String, juce::String>> get_favorites() const;
    bool is_favorite (const juce::String& folder, const juce::String& name) const;
    juce::Result set_favorite (const juce::String& folder, const juce::String& name, bool on);
    juce::Result write_favorites();
    bool get_save_eq_to_preset() const;
    juce::Result set_save_eq_to_preset (bool shouldSave);
    juce::String get_last_creator() const;
    juce::Result set_last_creator (const juce::String& creator);
    // The one writer of settings.xml. A failure leaves the file unchanged.
    static juce::Result write_settings_xml (const juce::XmlElement& element, const juce::File& target);

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return *value_tree_state; }
    juce::UndoManager& getUndoManager() noexcept { return undo_manager; }
    int get_parameter_index (const juce::String& parameterID) const;

    // Any thread, lock-free. True when a host parameter reported at `value` still holds `previous`
    // as far as anyone can tell: the same number, or one within a hundred-thousandth of the
    // parameter's range (what a host that keeps values as rounded text, six digits, gives back when
    // it echoes the current values or the defaults). Such an echo is no change of the preset.
    static bool is_same_host_value (int index, float previous, float value) noexcept;

    // ---- members, in construction order ------------------------------------------------------------
    std::atomic<bool> refresh_requested { false };
    juce::File presets_folder;
    juce::File user_presets_folder;
    juce::String preset_file_extension { ".vortane" };
    juce::String init_preset_name { "INIT" };
    std::atomic<bool> any_parameter_changed { false };
    // Starts lowered: a new instance holds the init preset unchanged, and shows "INIT" without the
    // modified mark until something the preset holds changes.
    std::atomic<bool> preset_modified_pending { false };
    std::atomic<bool> preset_header_refresh { true };

    juce::ValueTree state_root;
    std::unique_ptr<juce::AudioProcessorValueTreeState> value_tree_state;
    juce::ValueTree properties_tree;
    std::unordered_map<juce::String, std::atomic<float>> non_host_values;
    std::array<std::atomic<float>*, NUM_PARAMS> raw_parameter_values {};
    std::array<std::atomic<bool>, NUM_PARAMS> parameter_changed_flags {};
    // Each host parameter's value as last counted as a change (the default at first): a report that
    // is_same_host_value with it does not mark the preset modified.
    std::array<std::atomic<float>, NUM_PARAMS> counted_host_values {};
    std::unordered_map<juce::String, int> parameter_indices;
    std::array<std::unordered_map<juce::Component*, std::function<void()>>, NUM_PARAMS> component_callbacks;
    juce::ValueTree preset_tree;
    juce::Random random;
    juce::UndoManager undo_manager;
    // Taken only through ReentrantStateLock.
    mutable std::shared_mutex tree_lock;
    mutable std::shared_mutex registry_lock;
    // The watch of user_presets_folder while an editor is open (watcher, listener, watch id, alive flag).
    std::unique_ptr<vortane::PresetFolderWatch> preset_folder_watch;
    std::set<juce::String> favorites;
    std::unique_ptr<vortane::UpdateChecker> update_checker;
    bool destroying = false;
    // How long a write waits for the files lock held by another instance before it reports the files
    // busy (nothing changes then). The writers run on the message thread, whose every wait freezes
    // the editor (and often the host's whole window): a quarter of a second at most. A holder keeps
    // the lock for one small read-edit-write, milliseconds, so a longer wait would only hide a stuck one.
    int files_lock_timeout_ms = 250;

private:
    static bool is_valid_index (int index) noexcept { return index >= 0 && index < NUM_PARAMS; }
    // Ends a load: nothing before it, and nothing the load itself changed, can be undone.
    void close_load_undo_barrier();
    // The settings document, parsed from its text; null when missing or unparsable.
    std::unique_ptr<juce::XmlElement> read_settings_document() const;
    // Under the files lock: reads the settings document (or starts a new "Settings" root, `fresh`
    // true), lets `change` edit the root element and writes it back. A settings.xml that cannot be
    // opened or read is left as it is and the call fails. One whose bytes were read and refused is
    // first kept aside (settings.unreadable-<date>.xml, never over an earlier one, a link or copy
    // while settings.xml stays in place) and the outcome logged; when it cannot be kept nothing is
    // written.
    juce::Result update_settings_document (const std::function<void (juce::XmlElement&, bool fresh)>& change) const;

    // "Include Output EQ" as last read from or stored in settings.xml: what a save or load goes by
    // while the file cannot be opened or read (no descriptor left, no permission), instead of
    // silently leaving the output EQ out.
    mutable std::atomic<bool> save_eq_last_known { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateManager)
};
