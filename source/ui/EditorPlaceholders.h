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

// A parameter widget stand-in: remembers its parameter, offers onInteraction, paints nothing.
class PlaceholderParameterWidget : public juce::SettableTooltipClient,
                                   public juce::Component
{
public:
    PlaceholderParameterWidget (StateManager* state, size_t index);
    size_t getParameterIndex() const noexcept { return paramIndex; }
    std::function<void()> onInteraction;

protected:
    StateManager* stateManager = nullptr;
    size_t paramIndex = 0;
};

class MuteButton : public PlaceholderParameterWidget
{
public:
    using PlaceholderParameterWidget::PlaceholderParameterWidget;
};

class SoloButton : public PlaceholderParameterWidget
{
public:
    using PlaceholderParameterWidget::PlaceholderParameterWidget;
};

class ParameterButton : public PlaceholderParameterWidget
{
public:
    using PlaceholderParameterWidget::PlaceholderParameterWidget;
    bool tapCapable = false;
};

class FlowToggle : public PlaceholderParameterWidget
{
public:
    using PlaceholderParameterWidget::PlaceholderParameterWidget;
};

// One effect slot's controls; not a component of its own, its widgets live in the editor.
class FXSlotPanel
{
public:
    FXSlotPanel (StateManager* state, juce::String slotName, size_t effectIndex, size_t syncIndex);
    void addToParent (juce::Component& parent);
    void layout (juce::Rectangle<int> bounds, int selectorOffset, int knobSize);
    void refresh() { ++refreshCount; }
    void updateSyncMode() { ++syncUpdateCount; }

    juce::Rectangle<int> getLayoutBounds() const noexcept { return layoutBounds; }
    int getRefreshCount() const noexcept { return refreshCount; }
    int getSyncUpdateCount() const noexcept { return syncUpdateCount; }

private:
    StateManager* stateManager = nullptr;
    juce::String name;
    size_t effectParam = 0, syncParam = 0;
    juce::Rectangle<int> layoutBounds;
    int refreshCount = 0, syncUpdateCount = 0;
};

std::unique_ptr<FXSlotPanel> makeFXSlotPanel (StateManager* state, const juce::String& slotName, size_t effectIndex,
                                              size_t syncIndex);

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
