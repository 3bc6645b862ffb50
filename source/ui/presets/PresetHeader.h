#pragma once

#include "PresetBrowser.h"
#include "RandomizeButton.h"
#include "SavePresetModal.h"
#include "state/StateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Text buttons of the preset bar: the embedded fixed-width face, no background, an underline while
// hovered or pressed.
class PresetHeaderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetHeaderLookAndFeel();
    ~PresetHeaderLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool hovered, bool pressed) override;

private:
    juce::Typeface::Ptr typeface;
};

// The preset bar: dice, "INIT", "<", current name (opens the browser), ">", "Save".
// Message thread only.
class PresetHeader : public juce::Component
{
public:
    explicit PresetHeader (StateManager* stateManager);
    ~PresetHeader() override;

    void resized() override;

    void refreshPresetName();
    void setOverlayBounds (juce::Rectangle<int> bounds);

    void showPresetBrowser();
    void hidePresetBrowser();
    void showSavePresetModal();
    void hideSavePresetModal();

    void previousPreset();
    void nextPreset();
    void openSaveDialog() { showSavePresetModal(); }
    void initPreset();
    void togglePresetBrowser();
    // The dialog's save: the preset, then the creator. Answers the notice for the dialog's message
    // line when either was not stored (the dialog then stays open and the header shows what is
    // current: after a failed save, the name and mark it had); closes the dialog otherwise.
    juce::String savePresetFromModal (const PresetMetadata& metadata);

    // Read access for the editor and tests.
    juce::TextButton& getInitButton() noexcept { return initButton; }
    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getNameButton() noexcept { return nameButton; }
    RandomizeButton* getRandomizeButton() noexcept { return randomizeButton.get(); }
    PresetBrowser* getPresetBrowser() noexcept { return presetBrowser.get(); }
    SavePresetModal* getSaveModal() noexcept { return saveModal.get(); }
    bool isBrowserVisible() const noexcept { return browserVisible; }
    bool isSaveModalVisible() const noexcept { return saveModalVisible; }

private:
    void setUpTextButton (juce::TextButton& button, const juce::String& tooltip, std::function<void()> action);

    StateManager* stateManager = nullptr;
    PresetHeaderLookAndFeel headerLookAndFeel;
    juce::TextButton initButton { "INIT" };
    juce::TextButton previousButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::TextButton saveButton { "Save" };
    juce::TextButton nameButton;
    std::unique_ptr<RandomizeButton> randomizeButton;
    std::unique_ptr<PresetBrowser> presetBrowser;
    std::unique_ptr<SavePresetModal> saveModal;
    juce::String shownPresetName;
    juce::Rectangle<int> overlayBounds;
    bool browserVisible = false;
    bool saveModalVisible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetHeader)
};
