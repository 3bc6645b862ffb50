/*
 * Declares simple components with the interface the preset header works with: it passes in the
 * state manager, sets names and callbacks, and adds the overlays to its own parent. The browser
 * and the dialog hand control back through onClose.
 */
#pragma once

// PLACEHOLDERS for the preset browser, the save dialog and the dice button, which later work
// builds. They keep the construction and callbacks the preset header uses.

#include "state/StateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PresetBrowser : public juce::Component
{
public:
    explicit PresetBrowser (StateManager* state);
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    std::function<void (const juce::String& folder, const juce::String& name)> onPresetChosen;
    std::function<void()> onOpenFolder;
    // The header's handler hides the browser, so this component leaves its parent while the call
    // is still running.
    std::function<void()> onClose;

private:
    StateManager* stateManager = nullptr;
};

class SavePresetModal : public juce::Component
{
public:
    explicit SavePresetModal (StateManager* state);
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    void setPresetName (const juce::String& name) { presetName = name; }
    void setCreator (const juce::String& creator) { creatorName = creator; }
    // Taken by value and moved in, so the dialog holds its own copy; whatever the check captures
    // by pointer must outlive the dialog.
    void setPresetExistsCheck (std::function<bool (const juce::String&)> check) { existsCheck = std::move (check); }
    const juce::String& getPresetName() const noexcept { return presetName; }

    std::function<void (const PresetMetadata&)> onSave;
    std::function<void()> onClose;

private:
    StateManager* stateManager = nullptr;
    juce::String presetName, creatorName;
    std::function<bool (const juce::String&)> existsCheck;
};

class RandomizeButton : public juce::Component
{
public:
    RandomizeButton (StateManager* state, int randomizeMode);

private:
    StateManager* stateManager = nullptr;
    int mode = 2;
};
