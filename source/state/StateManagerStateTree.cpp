#include "StateManager.h"
#include "state/ReentrantStateLock.h"
#include "state/StateFiles.h"
#include "parameters/ParameterText.h"

#include <cmath>

using namespace ParameterDefinitions;
using vortane::ReentrantStateLock;

namespace
{
const juce::Identifier paramValueProperty ("value");
const juce::Identifier paramTreeType ("PARAM");

// Values in a chunk or preset come from outside. JUCE reads a text without a number as 0; a value
// that reads as NaN or infinity ("nan", "inf", "1e999") is no value at all and is not applied.
// Text values go through our own reader first: JUCE's overflows on absurd exponents, so such a value
// never reaches it (here or when the parameter state reads the text again). JUCE's reader then
// decides the rest ("nan", "inf").
bool isFiniteNumber (const juce::var& value)
{
    if (value.isString() && ! std::isfinite (read_leading_number (value.toString())))
        return false;
    return std::isfinite ((double) value);
}

// Lane output EQ parameter of the current layout: band 1..8, field ON 0 .. SLOPE 5.
juce::String laneEqId (int lane, int band, const char* field)
{
    return "LANE_" + juce::String (lane) + "_OUT_EQ_" + juce::String (band) + "_" + field;
}
} // namespace

// ---- the state tree -----------------------------------------------------------------------------------

juce::ValueTree StateManager::create_state_tree()
{
    const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::exclusive);

    state_root = juce::ValueTree (StateTreeIds::STATE);
    state_root.setProperty (StateTreeIds::stateVersion, 1, nullptr);
    state_root.appendChild (value_tree_state->copyState(), nullptr);
    state_root.appendChild (properties_tree.createCopy(), nullptr);
    state_root.appendChild (preset_tree.createCopy(), nullptr);
    return state_root;
}

// ---- the old output EQ layout -------------------------------------------------------------------------

void StateManager::migrate_legacy_eq_properties (juce::ValueTree& properties)
{
    if (! properties.isValid() || properties.hasProperty ("LANE_1_OUT_EQ_1_ON")
        || ! properties.hasProperty ("TD_OUT_EQ_LOWCUT_A"))
        return;

    struct BaseRow { const char* baseName; int band; double bandType; };
    struct FieldRow { const char* suffix; const char* field; };
    static constexpr BaseRow bases[] = { { "TD_OUT_EQ_LOWCUT", 1, 2.0 }, { "TD_OUT_EQ_HIGHCUT", 8, 4.0 } };
    static constexpr FieldRow fields[] = { { "", "ON" }, { "_FREQ", "FREQ" }, { "_Q", "Q" }, { "_SLOPE", "SLOPE" } };
    static constexpr const char* laneSuffixes[] = { "_A", "_B", "_C" };

    for (int lane = 1; lane <= 3; ++lane)
    {
        properties.setProperty ("LANE_" + juce::String (lane) + "_OUT_EQ_ENABLE", 1.0, nullptr);

        for (const auto& base : bases)
        {
            properties.setProperty (laneEqId (lane, base.band, "TYPE"), base.bandType, nullptr);

            for (const auto& field : fields)
            {
                const juce::Identifier legacyName (juce::String (base.baseName) + field.suffix + laneSuffixes[lane - 1]);
                if (properties.hasProperty (legacyName))
                    properties.setProperty (laneEqId (lane, base.band, field.field), properties.getProperty (legacyName),
                                            nullptr);
            }
        }
    }
}

// ---- loading ------------------------------------------------------------------------------------------

void StateManager::load_state (const juce::XmlElement* xml, bool fromPreset)
{
    if (xml == nullptr || ! xml->hasTagName (StateTreeIds::STATE.toString()))
        return;

    // "stateVersion" is not consulted: every version loads.

    // Parsing, migration and reading settings.xml touch no live state: done before the lock.
    const auto loaded = juce::ValueTree::fromXml (*xml);
    const auto parameters = loaded.getChildWithName (StateTreeIds::PARAMETERS);
    auto properties = loaded.getChildWithName (StateTreeIds::PROPERTIES).createCopy();
    migrate_legacy_eq_properties (properties);

    const bool saveEq = fromPreset && get_save_eq_to_preset();
    const auto isLoadedHere = [fromPreset, saveEq] (int index)
    {
        return ! fromPreset || PARAM_IS_SAVED_IN_PRESET[(size_t) index]
               || (saveEq && PARAM_IDS[(size_t) index].contains ("OUT_EQ"));
    };

    // The folder names a place on disk; one that leaves the Presets folder is treated as none.
    auto presetProperties = loaded.getChildWithName (StateTreeIds::PRESET).createCopy();
    if (presetProperties.hasProperty (StateTreeIds::PRESET_FOLDER)
        && ! resolve_preset_folder (presetProperties.getProperty (StateTreeIds::PRESET_FOLDER).toString()))
        presetProperties.removeProperty (StateTreeIds::PRESET_FOLDER, nullptr);

    const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::exclusive);
    begin_undo_transaction ("Load State");

    if (fromPreset || parameters.isValid())
    {
        // Start from the current host state, so that a parameter the document lacks (or holds no
        // usable value for) keeps its current value.
        auto newState = value_tree_state->copyState();

        if (fromPreset)
        {
            for (const auto& child : parameters)
            {
                const auto id = child.getProperty (StateTreeIds::parameterId).toString();
                const auto index = get_parameter_index (id);
                if (index < 0 || ! PARAM_IS_HOST_PARAMETER[(size_t) index] || ! isLoadedHere (index))
                    continue;
                auto target = newState.getChildWithProperty (StateTreeIds::parameterId, id);
                const auto value = child.getProperty (paramValueProperty);
                if (target.isValid() && isFiniteNumber (value))
                    target.setProperty (paramValueProperty, value, nullptr);
            }
        }
        else
        {
            // The chunk's own PARAMETERS tree becomes the state, as JUCE replaces it; only values
            // that are no finite number are swapped for the current ones.
            newState = parameters.createCopy();
            for (auto child : newState)
            {
                if (! child.hasProperty (paramValueProperty) || isFiniteNumber (child.getProperty (paramValueProperty)))
                    continue;
                const auto index = get_parameter_index (child.getProperty (StateTreeIds::parameterId).toString());
                if (index >= 0 && PARAM_IS_HOST_PARAMETER[(size_t) index])
                    child.setProperty (paramValueProperty, get_raw_value (index), nullptr);
                else
                    child.removeProperty (paramValueProperty, nullptr);
            }

            // A host parameter the chunk has no PARAM for keeps its current value. JUCE would add
            // an empty child for it, and an empty child reads as the parameter's default.
            for (int i = 0; i < NUM_PARAMS; ++i)
            {
                if (! PARAM_IS_HOST_PARAMETER[(size_t) i]
                    || newState.getChildWithProperty (StateTreeIds::parameterId, PARAM_IDS[(size_t) i]).isValid())
                    continue;
                juce::ValueTree child (paramTreeType);
                child.setProperty (StateTreeIds::parameterId, PARAM_IDS[(size_t) i], nullptr);
                child.setProperty (paramValueProperty, get_raw_value (i), nullptr);
                newState.appendChild (child, nullptr);
            }
        }

        value_tree_state->replaceState (newState);
    }

    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        if (PARAM_IS_HOST_PARAMETER[(size_t) i] || ! isLoadedHere (i))
            continue;
        const auto& id = PARAM_IDENTIFIERS[(size_t) i];
        if (! properties.hasProperty (id))
            continue;
        const auto value = properties.getProperty (id);
        if (isFiniteNumber (value))
            set_tree_property (properties_tree, id, value, &undo_manager);
    }

    preset_tree.copyPropertiesFrom (presetProperties, &undo_manager);

    preset_modified_pending.exchange (false);

    // A load is an undo barrier. JUCE's state replacement already dropped the history of the host
    // parameters; keeping the rest would let undo put the non-host values and the preset name of
    // the previous state next to host values of the loaded one.
    close_load_undo_barrier();
}

void StateManager::close_load_undo_barrier()
{
    const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::exclusive);
    undo_manager.clearUndoHistory();
    undo_manager.beginNewTransaction();
}

// ---- the host chunk -----------------------------------------------------------------------------------

void StateManager::write_state_chunk (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const ReentrantStateLock guard (tree_lock, ReentrantStateLock::Mode::exclusive);
        state = create_state_tree();
    }

    auto xml = state.createXml();
    if (xml == nullptr)
        return;
    xml->setAttribute (StateTreeIds::stateVersion, 1);
    juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

void StateManager::load_state_chunk (const void* data, int sizeInBytes)
{
    // A damaged chunk (cut short, or XML that does not parse to its end) loads nothing at all.
    const auto xml = vortane::readXmlChunk (data, sizeInBytes);
    load_state (xml.get(), false);
}
