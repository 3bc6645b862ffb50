// The save dialog, the dice and the tag filter pop-up, headless on the test process's temporary HOME.

#include "PresetUiTestSupport.h"
#include "ui/presets/PresetTagList.h"
#include "ui/presets/RandomizeButton.h"
#include "ui/presets/SavePresetModal.h"
#include "ui/presets/TagFilterPopup.h"

using editor_test::mouseAt;

namespace
{
// Chips an area shows in its viewport after scrolling it to the chip.
bool chipReachable (TagChipArea& area, juce::Button& chip)
{
    // Scrolling has to come first, because both checks below read the position it leaves the
    // viewport in.
    area.scrollToShow (chip);
    const auto view = area.getViewport().getViewArea();
    // The last check compares against the width left beside a vertical scroll bar, so a chip
    // partly hidden under the bar counts as not reachable.
    return chip.isVisible() && view.contains (chip.getBounds()) && chip.getRight() <= area.getViewport().getMaximumVisibleWidth();
}
} // namespace

// ---- name validation ----------------------------------------------------------------------------------

struct NameCase
{
    // Raw text as the user would enter it, read as UTF-8.
    const char* typed;
    // Name expected after cleaning. An empty string here also means that Save must be disabled.
    const char* sanitized;
    // Exact text of the message label. An empty string also means that the label must be hidden.
    const char* message;
};
// GoogleTest finds this overload by argument-dependent lookup when it reports a case. Without it
// the struct would be printed as raw bytes. The tab is escaped so that the "Tab\tbed" row stays
// readable.
void PrintTo (const NameCase& c, std::ostream* os) { *os << "typed \"" << juce::String (c.typed).replace ("\t", "\\t") << "\""; }

// Joins the shared fixture, which supplies sm and writePreset, with one table row per run. TEST_P
// needs the parameter interface, which the plain fixture used by the TEST_F cases does not have to
// carry.
class SaveDialogNames : public PresetUiTest, public ::testing::WithParamInterface<NameCase>
{
};

// Runs once per table row with a new dialog and checks that one typed name drives the cleaned
// name, the message and the Save button together.
TEST_P (SaveDialogNames, CleanNameMessageAndSaveButton)
{
    // "Kick" exists on disk for every row, so the overwrite message depends on the cleaned name
    // alone: "Ki:ck" must trigger it and "Bass 1.0" must not.
    writePreset ("User", "Kick");
    const auto& c = GetParam();
    SavePresetModal dialog (sm);
    dialog.setSize (541, 293);
    // Installed before the name is set, so that the message worked out for that name can already
    // take existing presets into account.
    dialog.setPresetExistsCheck ([this] (const juce::String& name) { return sm->user_preset_exists (name); });
    dialog.setPresetName (juce::String::fromUTF8 (c.typed));

    EXPECT_EQ (dialog.getSanitizedName(), juce::String::fromUTF8 (c.sanitized));
    EXPECT_EQ (dialog.getMessageLabel().getText(), c.message);
    // isVisible reads the label's own flag, so this works although the dialog is not on screen.
    EXPECT_EQ (dialog.getMessageLabel().isVisible(), juce::String (c.message).isNotEmpty());
    // Saving depends on the cleaned name, not on the message: the rows that warn about removed
    // characters or an overwrite keep the button enabled.
    EXPECT_EQ (dialog.getSaveButton().isEnabled(), juce::String (c.sanitized).isNotEmpty());
}

// Names that clean down to nothing or to dots alone, such as "////" or "/..", ask for a name
// instead of reporting removed characters. Dots beside other text stay, as in "..x". Trimming and
// removal combine in the first row, where " My/Preset? " loses its outer spaces, the slash and the
// question mark.
INSTANTIATE_TEST_SUITE_P (
    Table, SaveDialogNames,
    ::testing::Values (NameCase { " My/Preset? ", "MyPreset", "Some characters were removed." },
                       NameCase { "////", "", "Enter a preset name." },
                       NameCase { "", "", "Enter a preset name." },
                       NameCase { ".", "", "Enter a preset name." },
                       NameCase { "..", "", "Enter a preset name." },
                       NameCase { " ... ", "", "Enter a preset name." },
                       NameCase { "/..", "", "Enter a preset name." },
                       NameCase { "Tab\tbed", "Tabbed", "Some characters were removed." },
                       NameCase { "Kick", "Kick", "Preset exists - will overwrite." },
                       NameCase { "Ki:ck", "Kick", "Some characters were removed. Preset exists - will overwrite." },
                       NameCase { "Bass 1.0", "Bass 1.0", "" },
                       NameCase { "..x", "..x", "" }));

// Two of the 130 characters are cut, and the cut is reported with the same message as illegal
// characters. The shortened name can still be saved.
TEST_F (PresetUiTest, SaveDialogCutsALongNameTo128Characters)
{
    SavePresetModal dialog (sm);
    dialog.setPresetName (juce::String::repeatedString ("a", 130));
    EXPECT_EQ (dialog.getSanitizedName(), juce::String::repeatedString ("a", 128));
    EXPECT_EQ (dialog.getMessageLabel().getText(), "Some characters were removed.");
    EXPECT_TRUE (dialog.getSaveButton().isEnabled());
}

// ---- saving through the dialog ------------------------------------------------------------------------

TEST_F (PresetUiTest, DottedNamesSaveAsTwoPresetsThatBothLoadByName)
{
    // The editor owns the header, so it has to outlive the reference taken on the next line.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto& header = *static_cast<AudioPluginAudioProcessorEditor*> (editor.get())->getPresetHeader();
    constexpr int dryWet = ParamIndex::slot (0, ParamIndex::Slot::DRYWET);

    // Spelling out the pair type on the first element fixes the element type of the list, which
    // lets the second one be a plain brace list.
    for (const auto& [name, value] : { std::pair<const char*, float> { "Bass 1.0", 20.0f }, { "Bass 1.5", 70.0f } })
    {
        // The value changes before the dialog opens, so each preset stores its own number, and the
        // modified mark appears first. The check for the bare name after saving then shows that
        // the mark went away.
        sm->set_parameter_value (dryWet, value);
        ASSERT_TRUE (dispatchUntil ([&header] { return header.getNameButton().getButtonText().endsWith ("*"); })) << "the editor's timer marks the preset modified";
        ASSERT_TRUE (header.getNameButton().getButtonText().endsWith ("*"));
        header.showSavePresetModal();
        // The pointer is taken again in each pass, after the dialog has been shown, because the
        // pass ends with that dialog closed.
        auto* dialog = header.getSaveModal();
        ASSERT_NE (dialog, nullptr);
        dialog->setPresetName (name);
        // triggerClick only posts a message, so nothing is saved until the dispatch below runs the
        // message loop.
        dialog->getSaveButton().triggerClick();
        ASSERT_TRUE (dispatchUntil ([&header] { return ! header.isSaveModalVisible(); }));
        EXPECT_FALSE (header.isSaveModalVisible()) << name;
        EXPECT_EQ (header.getNameButton().getButtonText(), name);
    }

    // The extension must be appended, not swapped in for whatever follows the last dot. Swapping
    // would turn both names into "Bass 1.vortane", and the second save would overwrite the first.
    EXPECT_TRUE (sm->user_presets_folder.getChildFile ("Bass 1.0.vortane").existsAsFile());
    EXPECT_TRUE (sm->user_presets_folder.getChildFile ("Bass 1.5.vortane").existsAsFile());
    EXPECT_EQ (sm->get_presets_in_folder ("User"), (juce::StringArray { "Bass 1.0", "Bass 1.5" }));
    // The live value is 70 at this point, so reading 20 proves that it came from the file. The
    // second load then has to bring back 70 in the same way.
    sm->load_preset ("User", "Bass 1.0");
    EXPECT_FLOAT_EQ (sm->get_raw_value (dryWet), 20.0f);
    sm->load_preset ("User", "Bass 1.5");
    EXPECT_FLOAT_EQ (sm->get_raw_value (dryWet), 70.0f);
}

TEST_F (PresetUiTest, SaveWritesTrimmedFieldsAndTagsInListOrder)
{
    SavePresetModal dialog (sm);
    // Collecting the records in a vector shows how often the callback ran as well as what it
    // received.
    std::vector<PresetMetadata> saved;
    int closes = 0;
    // The callback returns an empty string, and the test expects the dialog to close after it.
    dialog.onSave = [&saved] (const PresetMetadata& m)
    {
        saved.push_back (m);
        return juce::String();
    };
    dialog.onClose = [&closes] { ++closes; };
    dialog.setPresetName ("Warm Bass");
    dialog.setCreator ("  Ann  ");
    dialog.getDescriptionEditor().setText ("  line one\nline two  ");

    // Tag buttons stand in the order of PresetTagList, so an index in the list is also the index
    // of the chip. A tag missing from the list would give -1, which the cast turns into a huge
    // index, so pass listed tags only.
    const auto chip = [&dialog] (const juce::String& tag) -> juce::Button&
    { return *dialog.getTagButtons()[(size_t) PresetTagList().indexOf (tag)]; };
    // Bass is clicked before Warm, the reverse of list order. Both clicks are posted messages, and
    // Save must wait until both toggles show, or the record could miss a tag.
    chip ("Bass").triggerClick();
    chip ("Warm").triggerClick();
    ASSERT_TRUE (dispatchUntil ([&chip] { return chip ("Bass").getToggleState() && chip ("Warm").getToggleState(); }));
    dialog.getSaveButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&saved] { return ! saved.empty(); }));

    ASSERT_EQ (saved.size(), 1u);
    EXPECT_EQ (closes, 1) << "Save closes after handing over the record";
    EXPECT_EQ (saved[0].name, "Warm Bass");
    EXPECT_EQ (saved[0].creator, "Ann");
    // Only the outer spaces go. The line break inside the description is kept.
    EXPECT_EQ (saved[0].description, "line one\nline two");
    EXPECT_EQ (saved[0].tags, (juce::StringArray { "Warm", "Bass" })) << "list order, not click order";

    // Through the header the tags reach the file as written.
    ASSERT_TRUE (sm->save_preset (saved[0]));
    // The file is parsed again from disk, so this checks the comma-joined attribute as stored and
    // not the record in memory.
    const auto xml = juce::parseXML (sm->get_user_preset_file ("Warm Bass"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("METADATA")->getStringAttribute ("tags"), "Warm,Bass");
}

TEST_F (PresetUiTest, ReturnSavesFromTheNameFieldOnlyAndNeverWithoutAName)
{
    SavePresetModal dialog (sm);
    int saves = 0;
    dialog.onSave = [&saves] (const PresetMetadata&)
    {
        ++saves;
        return juce::String();
    };

    dialog.setPresetName ("////");
    // The key press goes straight to the text editor, so no window or keyboard focus is needed.
    dialog.getNameEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // That nothing happens cannot be waited for with a condition, so the loop runs for a fixed
    // span before the count is read.
    dispatch (30);
    EXPECT_EQ (saves, 0) << "nothing to save";

    dialog.getCreatorEditor().setText ("Ann");
    // Pressed once while the name is still unusable and again after "Lead" is set. The second
    // press shows that the field itself ignores Return, not that a missing name holds the save
    // back.
    dialog.getCreatorEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    dialog.setPresetName ("Lead");
    dialog.getCreatorEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    dispatch (30);
    EXPECT_EQ (saves, 0) << "Return in the creator field does nothing";

    dialog.getNameEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (dispatchUntil ([&saves] { return saves == 1; }));
    EXPECT_EQ (saves, 1);

    // insertTextAtCaret takes the path of typed text, where the length limit applies: of 200
    // characters 150 remain.
    dialog.getDescriptionEditor().insertTextAtCaret (juce::String::repeatedString ("d", 200));
    EXPECT_EQ (dialog.getDescriptionEditor().getText().length(), 150);
}

TEST_F (PresetUiTest, IncludeOutputEqIsStoredAtOnceAndSurvivesCancel)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto& header = *static_cast<AudioPluginAudioProcessorEditor*> (editor.get())->getPresetHeader();
    // The click below flips the toggle, so the test needs the setting to start off.
    ASSERT_FALSE (sm->get_save_eq_to_preset());

    header.showSavePresetModal();
    auto* dialog = header.getSaveModal();
    ASSERT_NE (dialog, nullptr);
    EXPECT_FALSE (dialog->getIncludeEqToggle().getToggleState());
    dialog->getIncludeEqToggle().triggerClick();
    // Neither Save nor Cancel has been pressed yet, so the setting must be stored by the toggle
    // itself.
    ASSERT_TRUE (dispatchUntil ([this] { return sm->get_save_eq_to_preset(); }));
    EXPECT_TRUE (sm->get_save_eq_to_preset());

    dialog->getCancelButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&header] { return ! header.isSaveModalVisible(); }));
    EXPECT_FALSE (header.isSaveModalVisible());
    EXPECT_TRUE (sm->get_save_eq_to_preset());
    // Reading the settings file shows that the choice reached the disk and not only the live
    // state.
    EXPECT_EQ (juce::parseXML (sm->get_settings_file())->getStringAttribute ("saveEqToPreset"), "1");
    EXPECT_TRUE (sm->get_presets_in_folder ("User").isEmpty()) << "cancel saves nothing";

    header.showSavePresetModal();
    EXPECT_TRUE (header.getSaveModal()->getIncludeEqToggle().getToggleState()) << "a new dialog reads the setting";
}

// ---- layout and chips ---------------------------------------------------------------------------------

TEST_F (PresetUiTest, SaveDialogLayoutAt540x300)
{
    SavePresetModal dialog (sm);
    // The expected bounds follow from this size with a 12 px margin. Save ends at 458 + 70 = 528 =
    // 540 - 12 and at 260 + 28 = 288 = 300 - 12, and full-width rows are 540 - 24 = 516 wide.
    dialog.setSize (540, 300);
    using R = juce::Rectangle<int>;
    EXPECT_EQ (dialog.getSaveButton().getBounds(), R (458, 260, 70, 28));
    EXPECT_EQ (dialog.getCancelButton().getBounds(), R (382, 260, 70, 28));
    // Ends at 16 + 362 = 378, which is 4 px before Cancel, so a long message cannot run under the
    // buttons.
    EXPECT_EQ (dialog.getMessageLabel().getBounds(), R (16, 260, 362, 28));
    EXPECT_EQ (dialog.getIncludeEqToggle().getBounds(), R (12, 236, 516, 20));
    EXPECT_EQ (dialog.getTitleLabel().getBounds(), R (12, 12, 516, 20));
    EXPECT_EQ (dialog.getNameLabel().getBounds(), R (12, 38, 254, 12));
    // Name and creator share the row: 12 + 254 = 266, then an 8 px gap, then 274 + 254 = 528 at
    // the right margin.
    EXPECT_EQ (dialog.getNameEditor().getBounds(), R (12, 52, 254, 24));
    EXPECT_EQ (dialog.getCreatorLabel().getBounds(), R (274, 38, 254, 12));
    EXPECT_EQ (dialog.getCreatorEditor().getBounds(), R (274, 52, 254, 24));
    EXPECT_EQ (dialog.getDescriptionLabel().getBounds(), R (12, 82, 516, 12));
    EXPECT_EQ (dialog.getDescriptionEditor().getBounds(), R (12, 96, 516, 32));
    EXPECT_EQ (dialog.getTagsLabel().getBounds(), R (12, 134, 516, 12));
    // 149 + 83 = 232 leaves 4 px above the switch at 236. In the tests at height 293 the same area
    // has 7 px less, which gives 76.
    EXPECT_EQ (dialog.getTagArea().getBounds(), R (12, 149, 516, 83)) << "from the chips' first row to the gap above the switch";
}

TEST (TagChips, WidthsAndRowFlow)
{
    // The dialog and the filter use the same sizing functions with different settings, so a change
    // to one set of numbers must not move the other.
    const auto& save = SavePresetModal::chipFlow;
    const auto& filter = TagFilterPopup::chipFlow;
    // "FX" and "Keys" are expected at the same 40 px although their lengths differ, so short tags
    // do not shrink any further.
    EXPECT_EQ (TagChipArea::chipWidth ("FX", save), 40);
    EXPECT_EQ (TagChipArea::chipWidth ("Keys", save), 40);
    EXPECT_EQ (TagChipArea::chipWidth ("Aggressive", save), 72);
    EXPECT_EQ (TagChipArea::chipWidth ("Experimental", save), 84);
    EXPECT_EQ (TagChipArea::chipWidth ("FX", filter), 45);
    EXPECT_EQ (TagChipArea::chipWidth ("Experimental", filter), 92);

    // 516 px rows: the fifth row would start at y = 80 with "Rhythmic".
    std::vector<int> widths;
    // One width per tag in list order, so rects[i] below belongs to tag i.
    for (const auto& tag : PresetTagList())
        widths.push_back (TagChipArea::chipWidth (tag, save));
    const auto rects = TagChipArea::layOut (widths, 516, save);
    // Returns the first tag whose chip lies at this y. A row that does not exist gives an empty
    // string, which fails the comparison.
    const auto rowStart = [&rects] (int y)
    {
        for (size_t i = 0; i < rects.size(); ++i)
            if (rects[i].getY() == y)
                return PresetTagList()[(int) i];
        return juce::String();
    };
    // Rows are 20 px apart, made up of the 18 px chip height and a 2 px gap, so the fifth starts
    // at 4 * 20 = 80.
    EXPECT_EQ (rowStart (0), "Aggressive");
    EXPECT_EQ (rowStart (20), "Punchy");
    EXPECT_EQ (rowStart (40), "Ambient");
    EXPECT_EQ (rowStart (60), "Percussion");
    EXPECT_EQ (rowStart (80), "Rhythmic");
    EXPECT_EQ (rects[1], juce::Rectangle<int> (74, 0, 48, 18)) << "Subtle, 2 px after Aggressive";
}

TEST_F (PresetUiTest, EveryTagIsReachableInTheDialogAndTheFilterAtTheirRealSizes)
{
    SavePresetModal dialog (sm);
    dialog.setSize (541, 293);
    auto& dialogArea = dialog.getTagArea();
    // Five rows take 4 * 20 + 18 = 98 px, so the area has to scroll.
    EXPECT_TRUE (dialogArea.isScrollable()) << "five rows need more than the 76 px left";
    // The count is asserted first, because the loop below would pass without checking anything on
    // an empty list.
    ASSERT_EQ (dialog.getTagButtons().size(), 38u);
    for (const auto& chip : dialog.getTagButtons())
        EXPECT_TRUE (chipReachable (dialogArea, *chip)) << chip->getButtonText();

    TagFilterPopup popup ({});
    popup.setSize (400, 200);
    ASSERT_EQ (popup.getChips().size(), 38u);
    EXPECT_EQ (popup.getTagArea().getBounds(), juce::Rectangle<int> (8, 32, 384, 128));
    for (const auto& chip : popup.getChips())
        EXPECT_TRUE (chipReachable (popup.getTagArea(), *chip)) << chip->getButtonText();

    // The wheel over the chips scrolls the last row into view, where a click toggles "Rhythmic".
    auto& viewport = dialogArea.getViewport();
    // The loop above left the view wherever its last chip was, so it goes back to the top to give
    // the wheel a distance to cover.
    viewport.setViewPosition (0, 0);
    auto& last = *dialog.getTagButtons().back();
    // A negative vertical delta scrolls down. The number of turns need not match the distance,
    // since the viewport stops at the end of its content.
    for (int i = 0; i < 10; ++i)
        viewport.mouseWheelMove (mouseAt (viewport, { 50, 40 }), juce::MouseWheelDetails { 0.0f, -0.5f, false, false, false });
    EXPECT_TRUE (viewport.getViewArea().contains (last.getBounds()));
    // An exact match shows that surplus wheel turns neither run past the end nor stop short of it.
    EXPECT_EQ (viewport.getViewPositionY(), dialogArea.getContentHeight() - viewport.getViewHeight());
}

// ---- dice -------------------------------------------------------------------------------------------

TEST (RandomizeButtonLook, DiceGeometryAt36)
{
    // The box keeps 2 px free on each side: 36 - 4 = 32.
    const auto box = RandomizeButton::boxFor ({ 0, 0, 36, 36 });
    EXPECT_EQ (box, juce::Rectangle<float> (2.0f, 2.0f, 32.0f, 32.0f));
    const auto d = RandomizeButton::diceGeometry (box);
    // The face is 0.65 * 32 = 20.8 wide and centred, so it starts at 2 + (32 - 20.8) / 2 = 7.6.
    // Corner and pip sizes are 0.15 and 0.2 of the face width.
    EXPECT_NEAR (d.face.getX(), 7.6f, 1e-4f);
    EXPECT_NEAR (d.face.getWidth(), 20.8f, 1e-4f);
    EXPECT_NEAR (d.cornerRadius, 3.12f, 1e-4f);
    EXPECT_NEAR (d.pipDiameter, 4.16f, 1e-4f);
    // Pips are given by their top-left corners, the centre one first. 15.92 plus half of 4.16 is
    // 18, the middle of the button. The outer pips have their centres at 22 and 78 percent of the
    // face, for example 7.6 + 0.22 * 20.8 = 12.176, less 2.08 = 10.096.
    const float expected[5][2] = { { 15.92f, 15.92f }, { 10.096f, 10.096f }, { 21.744f, 10.096f }, { 10.096f, 21.744f }, { 21.744f, 21.744f } };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (d.pips[(size_t) i].x, expected[i][0], 1e-3f) << i;
        EXPECT_NEAR (d.pips[(size_t) i].y, expected[i][1], 1e-3f) << i;
    }
    // A width of 3 cannot hold two 2 px margins, so the box must come out empty.
    EXPECT_TRUE (RandomizeButton::boxFor ({ 0, 0, 3, 36 }).isEmpty());
}

TEST_F (PresetUiTest, DicePaintsItsBoxAndHoverColour)
{
    RandomizeButton dice (sm, 2);
    dice.setSize (36, 36);
    // Paints the whole button into a new transparent image on each call, so a later call picks up
    // the hover state without a window.
    const auto pixel = [&dice] (int x, int y)
    {
        juce::Image image (juce::Image::ARGB, 36, 36, true);
        juce::Graphics g (image);
        dice.paintEntireComponent (g, false);
        return image.getPixelAt (x, y).getARGB();
    };
    // x = 5 lies between the box edge at 2 and the face at 7.6, so this pixel shows the box colour
    // alone.
    EXPECT_EQ (pixel (5, 18), 0xff323232u);
    // y = 10 is below the top of the face at 7.6 and above the centre pip at 15.92, and x = 18
    // falls between the two upper pips.
    EXPECT_EQ (pixel (18, 10), 0xffffffffu) << "the white face";
    EXPECT_EQ (pixel (18, 18), 0xff323232u) << "the centre pip";
    dice.mouseEnter (mouseAt (dice, { 5, 5 }));
    EXPECT_EQ (pixel (5, 18), 0xff505050u);
}

TEST_F (PresetUiTest, DiceRandomizesEffectsAndSendsAsOneUndoStepNamedRandom)
{
    using namespace ParameterDefinitions;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto& header = *static_cast<AudioPluginAudioProcessorEditor*> (editor.get())->getPresetHeader();
    auto& dice = *header.getRandomizeButton();
    sm->set_preset_name ("Before");
    // Cleared after the name is set, so the press below is the only thing left to undo.
    sm->get_undo_manager().clearUndoHistory();
    const auto before = snapshot();

    // The press alone must randomize, as no mouseUp follows. The name is checked at once, without
    // running the message loop.
    dice.mouseDown (mouseAt (dice, { 18, 18 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (sm->get_preset_name (false), "RANDOM") << "the right button randomizes as well";
    int effectsChanged = 0, sendsChanged = 0, othersChanged = 0;
    const auto after = snapshot();
    for (int i = 0; i < NUM_PARAMS; ++i)
    {
        const bool changed = after[(size_t) i] != before[(size_t) i];
        if (PARAM_IS_RANDOMIZED_EFFECT[(size_t) i])
            effectsChanged += changed;
        else if (PARAM_IS_RANDOMIZED_SEND[(size_t) i])
            sendsChanged += changed;
        else
            othersChanged += changed;
    }
    // A random draw can land on the old value, so the test asks for a share of the parameters to
    // change and not for all of them.
    EXPECT_GT (effectsChanged, 60) << "of 125";
    EXPECT_GE (sendsChanged, 5) << "of 9";
    EXPECT_EQ (othersChanged, 0);

    ASSERT_TRUE (dispatchUntil ([&header] { return header.getNameButton().getButtonText().startsWith ("RANDOM"); })) << "the editor's timer shows the new name (with the modified mark the new values raise)";
    EXPECT_TRUE (header.getNameButton().getButtonText().startsWith ("RANDOM"));

    sm->undo();
    EXPECT_EQ (snapshot(), before) << "one undo step reverts values and sends";
    EXPECT_EQ (sm->get_preset_name (false), "Before");
    // With the history cleared before the press, nothing left to undo means that values, sends and
    // name went into a single step.
    EXPECT_FALSE (sm->get_undo_manager().canUndo());

    // Two presses in a row must not merge. Undoing the second leaves the name from the first, with
    // one more step to undo.
    dice.mouseDown (mouseAt (dice, { 18, 18 }));
    dice.mouseDown (mouseAt (dice, { 18, 18 }));
    sm->undo();
    EXPECT_EQ (sm->get_preset_name (false), "RANDOM") << "two presses, two steps";
    EXPECT_TRUE (sm->get_undo_manager().canUndo());
}

TEST_F (PresetUiTest, DiceModesTouchOnlyTheirParameters)
{
    using namespace ParameterDefinitions;
    for (const int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        RandomizeButton dice (sm, mode);
        const auto before = snapshot();
        dice.randomize();
        const auto after = snapshot();
        for (int i = 0; i < NUM_PARAMS; ++i)
        {
            const bool allowed = mode == 0 ? PARAM_IS_RANDOMIZED_EFFECT[(size_t) i] : PARAM_IS_RANDOMIZED_SEND[(size_t) i];
            // Checks only the parameters this mode must leave alone, since an allowed one may draw
            // its old value by chance.
            if (! allowed)
            {
                EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << PARAM_IDS[(size_t) i];
            }
        }
        EXPECT_EQ (sm->get_preset_name (false), "RANDOM");
    }
    // With a null state the button must still take a press. The test passes by reaching the end.
    RandomizeButton unbound (nullptr, 2);
    unbound.setSize (36, 36);
    unbound.mouseDown (mouseAt (unbound, { 5, 5 })); // only repaints
}

// ---- tag filter pop-up --------------------------------------------------------------------------------

TEST_F (PresetUiTest, TagFilterStartsFromTheGivenTagsAndAppliesInListOrder)
{
    // Bass is given before Warm, yet the selection comes back in list order. "warm" shows that
    // matching is case-sensitive.
    TagFilterPopup popup ({ "Bass", "Warm", "warm", "Nope" });
    popup.setSize (400, 200);
    EXPECT_EQ (popup.getSelectedTags(), (juce::StringArray { "Warm", "Bass" })) << "unknown or other-case tags light nothing";

    std::vector<juce::StringArray> applied;
    int closes = 0;
    popup.onApply = [&applied] (const juce::StringArray& tags) { applied.push_back (tags); };
    popup.onClose = [&closes] { ++closes; };

    // Clear unlights the chips and applies the empty selection straight away, without waiting for
    // Done.
    popup.getClearButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&applied] { return ! applied.empty(); }));
    ASSERT_EQ (applied.size(), 1u);
    EXPECT_TRUE (applied[0].isEmpty());
    EXPECT_EQ (closes, 0) << "Clear stays open";
    for (const auto& chip : popup.getChips())
        EXPECT_FALSE (chip->getToggleState());

    // Chips follow the tag list, which starts with Aggressive, Subtle and Warm.
    popup.getChips()[2]->triggerClick(); // Warm
    ASSERT_TRUE (dispatchUntil ([&popup] { return popup.getChips()[2]->getToggleState(); }));
    EXPECT_EQ (applied.size(), 1u) << "a chip alone applies nothing";
    popup.getDoneButton().triggerClick();
    // By the time the pop-up closes, the selection must already have been handed over, as the size
    // check below requires.
    ASSERT_TRUE (dispatchUntil ([&closes] { return closes == 1; }));
    ASSERT_EQ (applied.size(), 2u);
    EXPECT_EQ (applied[1], juce::StringArray { "Warm" });
    EXPECT_EQ (closes, 1);

    // Done ends 8 px from both edges: 332 + 60 = 392 and 166 + 26 = 192. Clear ends at 326, 6 px
    // before Done.
    EXPECT_EQ (popup.getDoneButton().getBounds(), juce::Rectangle<int> (332, 166, 60, 26));
    EXPECT_EQ (popup.getClearButton().getBounds(), juce::Rectangle<int> (266, 166, 60, 26));
}
