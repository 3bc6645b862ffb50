#pragma once

#include "PresetButtonLookAndFeel.h"
#include "TagChipArea.h"
#include "state/StateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// Buttons, switch and text fields of the save dialog, in the embedded fixed-width face.
class SavePresetModalLookAndFeel : public PresetButtonLookAndFeel
{
public:
    SavePresetModalLookAndFeel();

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool hovered, bool pressed) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};

// One tag of the save dialog: a rounded chip that toggles on click.
class TagButton : public juce::TextButton
{
public:
    explicit TagButton (const juce::String& tag);
    void paintButton (juce::Graphics&, bool hovered, bool pressed) override;

private:
    juce::Typeface::Ptr typeface;
};

// The dialog in which the user names and describes the current sound before it is saved as a user
// preset. It writes no preset itself: "Save" hands a PresetMetadata to onSave, and closes only when
// onSave answers no notice. The one setting it stores directly is "Include Output EQ", at the moment
// it is clicked; when that is not stored the switch shows the stored value again and the message
// line says why.
// Message thread only.
class SavePresetModal : public juce::Component,
                        private juce::TextEditor::Listener
{
public:
    // What the name field's text gives: the name that would be saved, the message line, and
    // whether "Save" is possible.
    struct NameCheck
    {
        juce::String sanitizedName;
        juce::String message;
        bool canSave = false;
    };
    static NameCheck checkName (const juce::String& typed, const std::function<bool (const juce::String&)>& presetExists);

    explicit SavePresetModal (StateManager* stateManager);
    ~SavePresetModal() override;

    void setPresetName (const juce::String& name);
    void setCreator (const juce::String& creator);
    void setPresetExistsCheck (std::function<bool (const juce::String&)> check);

    void validateName();
    void save();
    // Puts a notice (a failed save, a setting not stored) on the message line, where it stays until
    // the name is edited.
    void showNotice (const juce::String& notice);

    void paint (juce::Graphics&) override;
    void resized() override;

    // Answers a notice for the message line when not everything was stored (the dialog then stays
    // open), or nothing when the dialog may close.
    std::function<juce::String (const PresetMetadata&)> onSave;
    std::function<void()> onClose;

    // Read access for the editor and tests.
    juce::String getPresetName() const { return nameEditor.getText(); }
    const juce::String& getSanitizedName() const noexcept { return sanitizedName; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextEditor& getCreatorEditor() noexcept { return creatorEditor; }
    juce::TextEditor& getDescriptionEditor() noexcept { return descriptionEditor; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::ToggleButton& getIncludeEqToggle() noexcept { return includeEqToggle; }
    TagChipArea& getTagArea() noexcept { return tagArea; }
    const std::vector<std::unique_ptr<TagButton>>& getTagButtons() const noexcept { return tagButtons; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    juce::Label& getCreatorLabel() noexcept { return creatorLabel; }
    juce::Label& getDescriptionLabel() noexcept { return descriptionLabel; }
    juce::Label& getTagsLabel() noexcept { return tagsLabel; }

    static const TagChipArea::Flow chipFlow;

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

    SavePresetModalLookAndFeel dialogLookAndFeel;
    juce::Label titleLabel;
    juce::Label nameLabel;
    juce::TextEditor nameEditor;
    juce::Label creatorLabel;
    juce::TextEditor creatorEditor;
    juce::Label descriptionLabel;
    juce::TextEditor descriptionEditor;
    juce::Label tagsLabel;
    juce::Label messageLabel;
    juce::TextButton saveButton { "Save" };
    juce::TextButton cancelButton { "Cancel" };
    // The chips outlive the area that shows them.
    std::vector<std::unique_ptr<TagButton>> tagButtons;
    TagChipArea tagArea { chipFlow };
    StateManager* stateManager = nullptr;
    juce::ToggleButton includeEqToggle { "Include Output EQ" };
    std::function<bool (const juce::String&)> presetExists;
    juce::String sanitizedName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetModal)
};
