#pragma once

#include "EditorTestSupport.h"
#include "PresetTestSupport.h"

#include <vector>

// The state-manager fixture (fresh processor, product folder emptied around each test) with
// helpers that lay out preset folder trees for the preset interface's tests.
class PresetUiTest : public PresetTest
{
protected:
    // A preset file with a METADATA element; tags joined with ",".
    void writePreset (const juce::String& folder, const juce::String& name, const juce::String& tags = {},
                      const juce::String& creator = {}, const juce::String& description = {})
    {
        const auto directory = folder == "User" ? sm->user_presets_folder : sm->presets_folder.getChildFile (folder);
        juce::XmlElement state ("STATE");
        state.setAttribute ("stateVersion", 1);
        auto* metadata = state.createNewChildElement ("METADATA");
        metadata->setAttribute ("creator", creator);
        metadata->setAttribute ("description", description);
        metadata->setAttribute ("tags", tags);
        ASSERT_TRUE (writeText (directory.getChildFile (name + ".vortane"), state.toString()));
    }

    // Calls a browser (or anything with onPresetChosen) reports.
    struct Chosen
    {
        juce::String folder, name;
        bool operator== (const Chosen& other) const { return folder == other.folder && name == other.name; }
    };

    static void dispatch (int milliseconds = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // Runs the message loop until the condition holds (posted clicks, the editor's timer, deferred
    // deletions), at most timeoutMs; returns the condition.
    template <typename Condition>
    static bool dispatchUntil (Condition condition, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return condition();
    }
};
