/*
 * Collects a name, creator, description and tags for the current sound and hands them to the
 * owner's callbacks. Each change of the name field runs through checkName(), whose answer sets the
 * cleaned name, the message line and the Save button together. Save, or Return in the name field,
 * validates once more, gathers the fields and the chips that are on into a PresetMetadata and
 * passes it to onSave; an empty answer leads on to onClose. Name checks and notices share one
 * message line, so the later text replaces the earlier.
 */
#include "SavePresetModal.h"
#include "PresetTagList.h"
#include "ui/Typefaces.h"

// A tag of 4 characters would give 4 x 6 + 12 = 36 and is raised to the minimum of 40; one of 5
// gives 42. With chips 18 high and rows 20 apart, the space between rows equals the 2 px between
// neighbours.
const TagChipArea::Flow SavePresetModal::chipFlow { 40, 6.0f, 12.0f, 18, 2, 20 };

namespace
{
const auto dimWhite = [] (float alpha) { return juce::Colours::white.withAlpha (alpha); };

// JUCE's brighter: each channel c becomes 255 - (255 - c) / (1 + amount), truncated.
juce::Colour chipFill (bool on, bool hovered, bool pressed)
{
    const auto base = juce::Colour (on ? 0xff5082b4u : 0xff323232u);
    // Tested before hover, because a pressed button normally has the pointer over it too. In the
    // off fill, channel 0x32 = 50 becomes 255 - 205 / 1.2 = 84 here and 255 - 205 / 1.1 = 68 when
    // only hovered.
    if (pressed)
        return base.brighter (0.2f);
    if (hovered)
        return base.brighter (0.1f);
    return base;
}
} // namespace

// ---- look ---------------------------------------------------------------------------------------

// A button text too long for its button ends in an ellipsis.
SavePresetModalLookAndFeel::SavePresetModalLookAndFeel()
    : PresetButtonLookAndFeel ({ 0xff3c3c3cu, 0xff4d4d4du, 0xff5c5c5cu }, true)
{
}

void SavePresetModalLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool hovered, bool pressed)
{
    const auto b = button.getLocalBounds().toFloat();
    const auto h = b.getHeight();
    // The box scales with the height: the dialog's 20 px switch gets a 14 px box at (2, 3), a tick
    // inset by 3.5 px and text starting at 2 + 14 + 6 = 22.
    const juce::Rectangle<float> box (b.getX() + 2.0f, b.getY() + 0.15f * h, 0.7f * h, 0.7f * h);
    g.setColour (juce::Colour (0xff2d2d2d));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (dimWhite (0.2f));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);

    if (button.getToggleState())
    {
        const auto t = box.reduced (0.175f * h);
        g.setColour (juce::Colours::white);
        g.drawLine (t.getX(), t.getCentreY(), t.getCentreX(), t.getBottom(), 2.0f);
        g.drawLine (t.getCentreX(), t.getBottom(), t.getRight(), t.getY(), 2.0f);
    }

    g.setFont (EditorFonts::makeFont (getTypeface(), juce::jmin (0.6f * h, 12.0f)));
    g.setColour (button.findColour (juce::ToggleButton::textColourId).withAlpha (pressed ? 0.6f : hovered ? 1.0f : 0.8f));
    const auto textX = b.getX() + 2.0f + 0.7f * h + 6.0f;
    // The width stops at 0 when the button is too narrow to hold more than its box.
    const juce::Rectangle<float> textArea (textX, b.getY(), juce::jmax (0.0f, b.getRight() - textX), h);
    g.drawText (button.getButtonText(), textArea, juce::Justification::centredLeft, true);
}

void SavePresetModalLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (0xff2d2d2d));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);
}

void SavePresetModalLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (dimWhite (editor.hasKeyboardFocus (true) ? 0.4f : 0.2f));
    // Half a pixel inward, so that the 1 px line lies wholly inside the field instead of being
    // clipped at its edge.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 4.0f, 1.0f);
}

// ---- tag chip -----------------------------------------------------------------------------------

TagButton::TagButton (const juce::String& tag) : juce::TextButton (tag), typeface (getMenloTypeface())
{
    // The toggle state is the record of the user's choice; save() reads it back from each chip.
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void TagButton::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    const auto on = getToggleState();
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (chipFill (on, hovered, pressed));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (dimWhite (on ? 0.3f : 0.15f));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
    g.setFont (EditorFonts::makeFont (typeface, 10.0f));
    g.setColour (on ? juce::Colours::white : dimWhite (0.7f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

// ---- dialog -------------------------------------------------------------------------------------

SavePresetModal::NameCheck SavePresetModal::checkName (const juce::String& typed,
                                                       const std::function<bool (const juce::String&)>& presetExists)
{
    NameCheck check;
    const auto trimmed = typed.trim();
    check.sanitizedName = StateManager::legal_preset_name (trimmed);

    // Only an empty result blocks saving; removed characters are just reported. The comparison is
    // with the trimmed text, so blanks around the name do not count as removed characters.
    if (check.sanitizedName.isEmpty())
        check.message = "Enter a preset name.";
    else if (check.sanitizedName != trimmed)
        check.message = "Some characters were removed.";

    // Asked with the cleaned name, since that is the one to be stored, and skipped while no check
    // is set. Both warnings can appear together: "Some characters were removed. Preset exists -
    // will overwrite."
    if (check.sanitizedName.isNotEmpty() && presetExists && presetExists (check.sanitizedName))
        check.message << (check.message.isEmpty() ? "" : " ") << "Preset exists - will overwrite.";

    check.canSave = check.sanitizedName.isNotEmpty();
    return check;
}

SavePresetModal::SavePresetModal (StateManager* state) : stateManager (state)
{
    setLookAndFeel (&dialogLookAndFeel);
    const auto typeface = getMenloTypeface();
    const auto font = [&typeface] (float height) { return EditorFonts::makeFont (typeface, height); };

    titleLabel.setText ("SAVE PRESET", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel.setFont (font (16.0f));
    addAndMakeVisible (titleLabel);

    const auto setUpLabel = [this, &font] (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, dimWhite (0.6f));
        label.setFont (font (12.0f));
        addAndMakeVisible (label);
    };
    // A TextEditor applies its text colour and font to text inserted afterwards, so both are set
    // here, before setPresetName() or setCreator() fills a field.
    const auto setUpEditor = [this, &font] (juce::TextEditor& editor, const juce::String& placeholder, float height)
    {
        editor.setTextToShowWhenEmpty (placeholder, juce::Colour (0xff808080));
        editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
        editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff2d2d2d));
        editor.setFont (font (height));
        addAndMakeVisible (editor);
    };

    setUpLabel (nameLabel, "Name");
    nameEditor.setSelectAllWhenFocused (true);
    // Only the name field reports its changes; creator and description are simply read when
    // saving.
    nameEditor.addListener (this);
    setUpEditor (nameEditor, "Preset name...", 14.0f);

    setUpLabel (creatorLabel, "Creator");
    setUpEditor (creatorEditor, "Your name...", 14.0f);

    setUpLabel (descriptionLabel, "Description");
    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setReturnKeyStartsNewLine (true);
    descriptionEditor.setInputRestrictions (150);
    setUpEditor (descriptionEditor, "Describe your preset...", 13.0f);

    setUpLabel (tagsLabel, "Tags");

    addAndMakeVisible (tagArea);
    for (const auto& tag : PresetTagList())
    {
        // Each button lives on the heap, so the reference handed to the area stays valid when the
        // vector grows.
        tagButtons.push_back (std::make_unique<TagButton> (tag));
        tagArea.addChip (*tagButtons.back());
    }

    includeEqToggle.setColour (juce::ToggleButton::textColourId, dimWhite (0.8f));
    includeEqToggle.setColour (juce::ToggleButton::tickColourId, juce::Colours::white);
    // Without a state manager the switch is still shown, but a click on it stores nothing.
    if (stateManager != nullptr)
    {
        includeEqToggle.setToggleState (stateManager->get_save_eq_to_preset(), juce::dontSendNotification);
        // Stored at once: the setting holds whether the dialog is then saved or cancelled.
        includeEqToggle.onClick = [this]
        {
            if (stateManager == nullptr)
                return;
            const auto stored = stateManager->set_save_eq_to_preset (includeEqToggle.getToggleState());
            // The switch is set back without a notification, which would otherwise run this click
            // handler again.
            if (stored.failed())
            {
                // The switch shows what the next save will do: the stored value.
                includeEqToggle.setToggleState (stateManager->get_save_eq_to_preset(), juce::dontSendNotification);
                showNotice ("Include Output EQ not stored: " + stored.getErrorMessage() + ".");
            }
        };
    }
    addAndMakeVisible (includeEqToggle);

    messageLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffa500));
    messageLabel.setJustificationType (juce::Justification::centredLeft);
    messageLabel.setFont (font (11.0f));
    addAndMakeVisible (messageLabel);

    saveButton.onClick = [this] { save(); };
    saveButton.setEnabled (false);
    addAndMakeVisible (saveButton);

    cancelButton.onClick = [this]
    {
        // A copy: the owner deletes this dialog once it is hidden.
        if (auto close = onClose)
            close();
    };
    addAndMakeVisible (cancelButton);

    // The casts give the list one element type, as the three buttons are of different classes.
    for (auto* button : { static_cast<juce::Component*> (&saveButton), static_cast<juce::Component*> (&cancelButton),
                          static_cast<juce::Component*> (&includeEqToggle) })
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // Puts the empty dialog into a consistent state from the start: Save disabled and the request
    // for a name showing.
    validateName();
}

SavePresetModal::~SavePresetModal()
{
    // The look-and-feel is a member, so the component must let go of it before the members are
    // destroyed.
    setLookAndFeel (nullptr);
    nameEditor.removeListener (this);
}

void SavePresetModal::setPresetName (const juce::String& name)
{
    nameEditor.setText (name, true);
    nameEditor.selectAll();
    // The editor reports the new text only later, so the check is made here as well; Save and the
    // message are then right as soon as this returns. The late report just repeats the same check.
    validateName();
}

void SavePresetModal::setCreator (const juce::String& creator)
{
    creatorEditor.setText (creator, false);
}

void SavePresetModal::setPresetExistsCheck (std::function<bool (const juce::String&)> check)
{
    presetExists = std::move (check);
    // A name already in the field may get a different answer from the new check.
    validateName();
}

void SavePresetModal::validateName()
{
    // Sets all four results from one check, so that the button, the message and sanitizedName
    // agree. A notice on the message line is overwritten here.
    const auto check = checkName (nameEditor.getText(), presetExists);
    sanitizedName = check.sanitizedName;
    messageLabel.setText (check.message, juce::dontSendNotification);
    messageLabel.setVisible (check.message.isNotEmpty());
    saveButton.setEnabled (check.canSave);
}

void SavePresetModal::save()
{
    // The field may have changed since the last (asynchronous) validation.
    validateName();
    // Return in the name field gets here even while Save is disabled, so an empty name has to be
    // stopped again. The dialog stays open with the request for a name showing.
    if (sanitizedName.isEmpty())
        return;

    PresetMetadata metadata;
    metadata.name = sanitizedName;
    metadata.creator = creatorEditor.getText().trim();
    metadata.description = descriptionEditor.getText().trim();
    for (const auto& chip : tagButtons)
        if (chip->getToggleState())
            metadata.tags.add (chip->getButtonText());

    // Copies: the owner hides, and later deletes, this dialog from inside them.
    auto saveCallback = onSave;
    auto closeCallback = onClose;
    // Without an onSave callback the notice is empty and the dialog closes. An onSave that answers
    // a notice must leave the dialog alive, because the notice is then shown on it.
    const auto notice = saveCallback ? saveCallback (metadata) : juce::String();
    if (notice.isNotEmpty())
    {
        // Not (all) stored: the dialog stays, with Save there to try again.
        showNotice (notice);
        return;
    }
    if (closeCallback)
        closeCallback();
}

void SavePresetModal::showNotice (const juce::String& notice)
{
    messageLabel.setText (notice, juce::dontSendNotification);
    messageLabel.setVisible (notice.isNotEmpty());
}

void SavePresetModal::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == &nameEditor)
        validateName();
}

void SavePresetModal::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Return saves from the name field only; in the description it starts a new line.
    if (&editor == &nameEditor)
        save();
}

void SavePresetModal::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff232323));
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (dimWhite (0.2f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);
}

void SavePresetModal::resized()
{
    // Fixed rows take 56 px at the bottom and 137 px at the top, plus 24 px of margins: a dialog
    // 300 px high leaves 300 - 217 = 83 px for the chips.
    auto a = getLocalBounds().reduced (12);
    a.setSize (juce::jmax (0, getWidth() - 24), juce::jmax (0, getHeight() - 24));

    // The bottom rows are cut off first, so they keep their full height when the dialog is too low
    // and the chips lose space instead.
    auto bottomRow = a.removeFromBottom (28);
    saveButton.setBounds (bottomRow.removeFromRight (70));
    bottomRow.removeFromRight (6);
    cancelButton.setBounds (bottomRow.removeFromRight (70));
    messageLabel.setBounds (bottomRow.reduced (4, 0));

    a.removeFromBottom (4);
    includeEqToggle.setBounds (a.removeFromBottom (20));
    a.removeFromBottom (4);

    titleLabel.setBounds (a.removeFromTop (20));
    a.removeFromTop (6);

    auto fieldsRow = a.removeFromTop (38);
    // Two columns with 8 px between them: a row 376 px wide gives 184 + 8 + 184. An odd pixel goes
    // to the right column.
    auto left = fieldsRow.removeFromLeft (juce::jmin (fieldsRow.getWidth(), fieldsRow.getWidth() / 2 - 4));
    fieldsRow.removeFromLeft (8);
    auto right = fieldsRow;
    nameLabel.setBounds (left.removeFromTop (12));
    left.removeFromTop (2);
    nameEditor.setBounds (left.removeFromTop (24));
    creatorLabel.setBounds (right.removeFromTop (12));
    right.removeFromTop (2);
    creatorEditor.setBounds (right.removeFromTop (24));

    a.removeFromTop (6);
    descriptionLabel.setBounds (a.removeFromTop (12));
    a.removeFromTop (2);
    descriptionEditor.setBounds (a.removeFromTop (32));
    a.removeFromTop (6);
    tagsLabel.setBounds (a.removeFromTop (12));
    a.removeFromTop (3);

    // What is left above the switch holds the chips; the area scrolls when they need more rows.
    tagArea.setBounds (a);
}
