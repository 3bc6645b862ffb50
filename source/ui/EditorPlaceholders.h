#pragma once

// PLACEHOLDERS for editor children that later work replaces with the real widgets. Each keeps the
// constructor and the operations the editor calls, holds its binding data and draws nothing, so
// the window, its layout and its callbacks can be built and tested now.

#include "state/StateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class PluginProcessor;

// "?" button; its help panel is added to the editor by the editor.
class HelpButtonComponent : public juce::Component
{
public:
    HelpButtonComponent();
    juce::Component& getHelpPanel() noexcept { return helpPanel; }
    void setUpdateAvailable (const juce::String& latestVersion) { updateVersion = latestVersion; }
    const juce::String& getUpdateVersion() const noexcept { return updateVersion; }

private:
    juce::Component helpPanel;
    juce::String updateVersion;
};

class UndoRedoButtons : public juce::Component
{
public:
    explicit UndoRedoButtons (StateManager* state) : stateManager (state) {}

private:
    StateManager* stateManager = nullptr;
};

class StereoMeter : public juce::Component
{
public:
    explicit StereoMeter (PluginProcessor& owner) : processor (owner) {}
    void stop() { stopped = true; }
    bool isStopped() const noexcept { return stopped; }

private:
    PluginProcessor& processor;
    bool stopped = false;
};
