// The preset browser, headless on the test process's temporary HOME with folder trees laid out per test.

#include "PresetUiTestSupport.h"
#include "ui/presets/FolderOpener.h"
#include "ui/presets/PresetBrowser.h"
#include "ui/presets/PresetMetadataCache.h"

#include <unistd.h>

using editor_test::mouseAt;

namespace
{
// Drives a real PresetBrowser without a window: preset files go to disk, the browser is built on
// them, mouse and key events are handed straight to its handlers, and its getters are compared
// with the expected rows. The browser reports outward through two callbacks, which the fixture
// records in chosen and closes, so a test can tell browsing from loading. Files, favourites and
// the loaded preset are set up before the browser is made, because its opening selection depends
// on them. Button clicks arrive through the message loop and need dispatchUntil; direct handler
// calls can be checked at once.
class BrowserTest : public PresetUiTest
{
protected:
    // Metadata read by earlier tests (same paths, other content) must not answer for this one.
    BrowserTest() { PresetMetadataCache::clear(); }

    // Factory (A, B) with Drums (Kick, Snare); Bass (Sub); User (Kick, Lead) with Mine (Old).
    void writeTree()
    {
        // The tree holds deliberate near-collisions: Kick lies in both Factory/Drums and User, and
        // the tags "Warm" and "warm" differ in case alone. Tests for favourites, selection and
        // filtering rely on these, so changing a name or tag here alters expected rows elsewhere.
        writePreset ("Factory", "A", "Warm");
        writePreset ("Factory", "B", "Dark,Bass");
        writePreset ("Factory/Drums", "Kick", "Punchy", "Ann", "Tight kick");
        writePreset ("Factory/Drums", "Snare", "warm");
        writePreset ("Bass", "Sub");
        writePreset ("User", "Kick");
        writePreset ("User", "Lead", "Warm,Dark");
        writePreset ("User/Mine", "Old");
    }

    // The size must stay 541 by 293: the pixel positions used below, such as the INFO point (450,
    // 150) and the pop-up's bounds, are worked out for it. The callbacks capture the fixture,
    // which outlives a browser held by a test body. They record the request and load nothing
    // themselves.
    std::unique_ptr<PresetBrowser> makeBrowser()
    {
        auto browser = std::make_unique<PresetBrowser> (sm);
        browser->setSize (541, 293);
        browser->onPresetChosen = [this] (const juce::String& folder, const juce::String& name) { chosen.push_back ({ folder, name }); };
        browser->onClose = [this] { ++closes; };
        return browser;
    }

    // Gives the row among the visible folders, or -1 when the id is unknown or lies inside a
    // closed folder.
    int rowOf (const PresetBrowser& browser, const juce::String& id) const
    {
        return browser.getVisibleFolderIds().indexOf (id);
    }

    // Clicks the middle of a folder's row, which also opens or closes a folder that has
    // subfolders. The parent must already be open. A failed ASSERT leaves this helper but not the
    // calling test, so the checks after it still run and may fail as a consequence.
    void clickFolder (PresetBrowser& browser, const juce::String& id)
    {
        const auto row = rowOf (browser, id);
        ASSERT_GE (row, 0) << id;
        browser.mouseDown (mouseAt (browser, browser.getFolderRowBounds (row).getCentre()));
    }

    // Takes an index into the presets as currently shown, so a filter changes which preset a given
    // row means. The heart is hit 10 pixels in from the right edge; the middle of the row selects
    // and loads instead.
    void clickPreset (PresetBrowser& browser, int row, bool heart = false)
    {
        const auto bounds = browser.getPresetRowBounds (row);
        browser.mouseDown (mouseAt (browser, heart ? juce::Point<int> (bounds.getRight() - 10, bounds.getCentreY()) : bounds.getCentre()));
    }

    // Load requests in the order they came, so back() is the latest and the size shows whether an
    // action loaded anything.
    std::vector<Chosen> chosen;
    int closes = 0;
};
} // namespace

TEST (PresetBrowserGeometry, ColumnsAndListsFromTheSize)
{
    // The expected widths are a quarter and two fifths of the total, rounded down: 541 gives 135
    // and 216. INFO takes the remaining 190, so the columns fill the width without a gap: 135 +
    // 216 + 190 = 541.
    const auto g = PresetBrowser::geometry (541, 293);
    EXPECT_EQ (g.folderWidth, 135);
    EXPECT_EQ (g.presetX, 135);
    EXPECT_EQ (g.presetWidth, 216);
    EXPECT_EQ (g.infoX, 351);
    EXPECT_EQ (g.infoWidth, 190);
    EXPECT_EQ (g.folderList, juce::Rectangle<int> (0, 38, 135, 209));
    EXPECT_EQ (g.presetList, juce::Rectangle<int> (135, 38, 216, 241));
    EXPECT_EQ (g.presetRowsThatFit, 9);
    EXPECT_EQ (g.folderRowsThatFit, 7);

    // The same shares hold at a small width: 25 + 40 + 35 = 100.
    const auto narrow = PresetBrowser::geometry (100, 293);
    EXPECT_EQ (narrow.folderWidth, 25);
    EXPECT_EQ (narrow.presetWidth, 40);
    EXPECT_EQ (narrow.infoWidth, 35);

    // The list starts at y = 38 and its header is 20 pixels high, so 57 is the last header line
    // and 58 the top of the first row. The third argument is the scroll position: with 3 rows
    // scrolled away, y = 58 means row 3, and y = 82, 24 pixels lower, means row 4.
    EXPECT_EQ (PresetBrowser::rowAt (g.presetList, 57, 0), -1) << "header band";
    EXPECT_EQ (PresetBrowser::rowAt (g.presetList, 58, 3), 3);
    EXPECT_EQ (PresetBrowser::rowAt (g.presetList, 82, 3), 4);
}

TEST (PresetBrowserKeys, ArrowTargetsWrapBothWays)
{
    // A selection of -1 means none, so up starts at the last row and down at the first. An empty
    // list gives -1, and a stale selection past the end (7 of 5) comes back to the last row, 4.
    struct Case { int selected, count; bool up; int expected; };
    const Case cases[] = { { -1, 5, true, 4 }, { -1, 5, false, 0 }, { 0, 5, true, 4 }, { 4, 5, false, 0 },
                           { 2, 5, true, 1 },  { 2, 5, false, 3 },  { -1, 0, true, -1 }, { 7, 5, true, 4 } };
    for (const auto& c : cases)
        EXPECT_EQ (PresetBrowser::arrowKeyTarget (c.selected, c.count, c.up), c.expected)
            << c.selected << "/" << c.count << (c.up ? " up" : " down");
}

TEST_F (BrowserTest, RowsFollowTheFourGroupsAndExpansion)
{
    // "Factory" and "factory" must be two directories here, which takes a case-sensitive file
    // system.
    writeTree();
    writePreset ("factory", "x"); // lower case: an ordinary folder
    auto browser = makeBrowser();

    // Nothing current on disk ("INIT"): row 0, Factory, is selected and so opened.
    EXPECT_EQ (browser->getVisibleFolderIds(),
               (juce::StringArray { "Factory", "Factory/Drums", "Bass", "factory", PresetBrowser::favoritesId, "User" }));
    EXPECT_EQ (browser->getSelectedFolderId(), "Factory");
    EXPECT_EQ (browser->getShownPresetNames(), (juce::StringArray { "A", "B" }));

    clickFolder (*browser, "Factory"); // again: closes and stays selected
    EXPECT_EQ (browser->getVisibleFolderIds(), (juce::StringArray { "Factory", "Bass", "factory", PresetBrowser::favoritesId, "User" }));
    EXPECT_EQ (browser->getSelectedFolderId(), "Factory");

    // An opened User folder puts its subfolders above the favourites row, while User itself stays
    // last.
    clickFolder (*browser, "User");
    EXPECT_EQ (browser->getVisibleFolderIds(),
               (juce::StringArray { "Factory", "Bass", "factory", "User/Mine", PresetBrowser::favoritesId, "User" }));
    EXPECT_EQ (browser->getSelectedFolderId(), "User");
    EXPECT_EQ (browser->getShownPresetNames(), (juce::StringArray { "Kick", "Lead" }));
    // The entries include folders hidden by a closed parent, unlike the visible ids. Factory/Drums
    // is closed away but still counts, so Mine is entry 4 here and visible row 3.
    EXPECT_EQ (browser->getFolderEntries()[4].depth, 1) << "Mine is one level down";
    EXPECT_TRUE (chosen.empty()) << "browsing folders loads nothing";
}

TEST_F (BrowserTest, CurrentPresetIsFoundInItsOwnFolderFirst)
{
    writeTree();
    sm->load_preset ("User", "Kick"); // "Kick" also lies in Factory/Drums, which comes first in the walk
    ASSERT_EQ (sm->get_preset_folder(), "User");
    auto browser = makeBrowser();
    EXPECT_EQ (browser->getSelectedFolderId(), "User");
    ASSERT_EQ (browser->getSelectedPreset(), 0);
    EXPECT_EQ (browser->getShownPresets()[0], (PresetBrowser::PresetRow { "User", "Kick" }));

    // A second browser is built because the current preset is looked up on opening. Its folder is
    // nested, so the parent has to be opened too for the selected row to be visible.
    sm->load_preset ("Factory/Drums", "Snare");
    auto nested = makeBrowser();
    EXPECT_TRUE (nested->isExpanded ("Factory"));
    EXPECT_EQ (nested->getSelectedFolderId(), "Factory/Drums");
    EXPECT_EQ (nested->getSelectedPreset(), 1);
    EXPECT_EQ (nested->getInfoPreset().name, "Snare");
    EXPECT_TRUE (chosen.empty()) << "opening loads nothing";
}

TEST_F (BrowserTest, KeysStepLoadWrapAndClose)
{
    writeTree();
    auto browser = makeBrowser(); // Factory: A, B
    // The fresh state has no current preset on disk, so the first key press tests the step from no
    // selection.
    ASSERT_EQ (browser->getSelectedPreset(), -1);

    using K = juce::KeyPress;
    EXPECT_TRUE (browser->keyPressed (K (K::upKey)));
    EXPECT_EQ (chosen.back(), (Chosen { "Factory", "B" })) << "up with no selection loads the last";
    EXPECT_TRUE (browser->keyPressed (K (K::downKey)));
    EXPECT_EQ (chosen.back(), (Chosen { "Factory", "A" })) << "down on the last wraps to the first";
    EXPECT_TRUE (browser->keyPressed (K (K::upKey)));
    EXPECT_EQ (chosen.back(), (Chosen { "Factory", "B" })) << "up on the first wraps to the last";
    EXPECT_EQ (chosen.size(), 3u);

    // Keys with a modifier are refused: returning false lets JUCE offer the key to the parent
    // component, and neither a load nor a close may result.
    EXPECT_FALSE (browser->keyPressed (K (K::upKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (browser->keyPressed (K (K::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (closes, 0);
    EXPECT_EQ (chosen.size(), 3u);
    // Return and Escape both ask the owner to close, hence two closes.
    EXPECT_TRUE (browser->keyPressed (K (K::returnKey)));
    EXPECT_TRUE (browser->keyPressed (K (K::escapeKey)));
    EXPECT_EQ (closes, 2);

    clickFolder (*browser, "Bass");
    clickPreset (*browser, 0);
    EXPECT_EQ (chosen.back(), (Chosen { "Bass", "Sub" }));
    EXPECT_EQ (browser->getSelectedPreset(), 0);
}

TEST_F (BrowserTest, WheelStepsThroughTheAccumulator)
{
    // Padding the numbers to two digits keeps name order equal to number order. Twenty presets
    // with nine rows that fit leave a largest scroll of 20 - 9 = 11.
    for (int i = 0; i < 20; ++i)
        writePreset ("Many", "P" + juce::String (i).paddedLeft ('0', 2));
    auto browser = makeBrowser();
    clickFolder (*browser, "Many");
    ASSERT_EQ (browser->getMaxPresetScroll(), 11);

    const auto overPresets = browser->getPresetRowBounds (1).getCentre();
    const auto wheel = [&browser] (juce::Point<int> at, float deltaY, bool reversed = false)
    { browser->mouseWheelMove (mouseAt (*browser, at), juce::MouseWheelDetails { 0.0f, deltaY, reversed, false, false }); };

    // Downward movement is stored as a positive amount, and a row costs 0.15. The first event
    // stores 0.1, which is too little; the second makes 0.2, scrolls one row and leaves 0.05.
    wheel (overPresets, -0.1f);
    EXPECT_EQ (browser->getPresetScroll(), 0);
    wheel (overPresets, -0.1f);
    EXPECT_EQ (browser->getPresetScroll(), 1);
    EXPECT_NEAR (browser->getWheelAccumulator(), 0.05f, 1e-5f);
    // A large movement still scrolls one row and the rest is kept: 0.05 + 1.0 - 0.15 = 0.9.
    wheel (overPresets, -1.0f);
    EXPECT_EQ (browser->getPresetScroll(), 2) << "one row per event";
    EXPECT_NEAR (browser->getWheelAccumulator(), 0.9f, 1e-5f);

    // The row's cost is taken even though no list lies under the pointer: 0.9 + 1.0 - 0.15 = 1.75.
    wheel ({ 450, 150 }, -1.0f); // over INFO: nothing scrolls, movement is used up
    EXPECT_EQ (browser->getPresetScroll(), 2);
    EXPECT_NEAR (browser->getWheelAccumulator(), 1.75f, 1e-5f);

    // Reversal turns the sign of the event, giving 1.75 - 1.0 = 0.75. That is still above 0.15, so
    // the list moves down once more and 0.6 remains. From an empty store the same event steps up
    // and leaves -1.0 + 0.15 = -0.85.
    wheel (overPresets, -1.0f, true); // reversed, but the stored movement still outweighs it
    EXPECT_EQ (browser->getPresetScroll(), 3);
    EXPECT_NEAR (browser->getWheelAccumulator(), 0.6f, 1e-5f);
    const auto reversed = PresetBrowser::wheelStep (0.0f, juce::MouseWheelDetails { 0.0f, -1.0f, true, false, false });
    EXPECT_EQ (reversed.step, -1);
    EXPECT_NEAR (reversed.accumulator, -0.85f, 1e-5f);

    for (int i = 0; i < 40; ++i)
        wheel (overPresets, -1.0f);
    EXPECT_EQ (browser->getPresetScroll(), 11) << "stops at the last page";

    // No preset is selected yet, so down picks row 0, which lies above the visible page at scroll
    // 11.
    EXPECT_TRUE (browser->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (browser->getPresetScroll(), 0) << "the selected first row is scrolled into view";
}

TEST_F (BrowserTest, TagFilterIsAnOrOverExactTagsAndTheSelectionFollowsItsPreset)
{
    writeTree();
    writePreset ("Factory", "C", "Dark");
    auto browser = makeBrowser(); // Factory: A (Warm), B (Dark, Bass), C (Dark)
    clickPreset (*browser, 2);
    ASSERT_EQ (chosen.back(), (Chosen { "Factory", "C" }));

    // The selection is tied to the preset, not to the row number: C moves from row 2 to row 1 when
    // A is hidden.
    browser->setSelectedTags ({ "Dark" });
    EXPECT_EQ (browser->getShownPresetNames(), (juce::StringArray { "B", "C" }));
    EXPECT_EQ (browser->getSelectedPreset(), 1) << "still C";
    EXPECT_EQ (browser->getFilterButton().getButtonText(), "Filtering (1)");
    EXPECT_EQ (browser->getFilterButton().getWidth(), 110);

    browser->setSelectedTags ({ "Warm", "Bass" });
    EXPECT_EQ (browser->getShownPresetNames(), (juce::StringArray { "A", "B" }));
    EXPECT_EQ (browser->getSelectedPreset(), -1) << "C is hidden: no row stands for it";
    const auto loads = chosen.size();
    // With the selected preset hidden, down starts from no selection and loads the first shown
    // row, A, rather than a neighbour of C.
    EXPECT_TRUE (browser->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (chosen.back(), (Chosen { "Factory", "A" }));
    EXPECT_EQ (chosen.size(), loads + 1);

    // The filter stays in force when the folder changes. Clearing it below brings both Drums
    // presets back without another click.
    clickFolder (*browser, "Factory/Drums"); // Snare is tagged "warm": another case, another tag
    EXPECT_EQ (browser->getShownPresetNames(), juce::StringArray()) << "no preset tagged Warm or Bass";

    browser->setSelectedTags ({});
    EXPECT_EQ (browser->getShownPresetNames(), (juce::StringArray { "Kick", "Snare" }));
    EXPECT_EQ (browser->getFilterButton().getButtonText(), "Filter By Tag");
    EXPECT_EQ (browser->getFilterButton().getWidth(), 90);
}

TEST_F (BrowserTest, FilterPopUpAppliesOnDoneAndIsDeletedAfterItsHandler)
{
    writeTree();
    auto browser = makeBrowser();
    // JUCE delivers triggerClick through a posted message, so the pop-up does not exist until the
    // message loop has run.
    browser->getFilterButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&browser] { return browser->getFilterPopup() != nullptr; }));
    // A SafePointer becomes null when its component is deleted. It shows the deletion separately
    // from the browser letting go of the pop-up, which happens first.
    juce::Component::SafePointer<TagFilterPopup> popup (browser->getFilterPopup());
    ASSERT_NE (popup.getComponent(), nullptr);
    EXPECT_EQ (popup->getBounds(), juce::Rectangle<int> (70, 42, 400, 200));

    popup->getChips()[4]->triggerClick(); // Dark
    ASSERT_TRUE (dispatchUntil ([&popup] { return popup->getChips()[4]->getToggleState(); }));
    popup->getDoneButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&browser] { return browser->getFilterPopup() == nullptr; }));
    EXPECT_EQ (browser->getSelectedTags(), juce::StringArray { "Dark" });
    EXPECT_EQ (browser->getShownPresetNames(), (juce::StringArray { "B" }));
    EXPECT_EQ (browser->getFilterPopup(), nullptr);
    EXPECT_TRUE (dispatchUntil ([&popup] { return popup.getComponent() == nullptr; })) << "deleted once its handler had returned";

    // Chips changed and then "Filter By Tag" again: closed, filter unchanged.
    browser->getFilterButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&browser] { return browser->getFilterPopup() != nullptr; }));
    browser->getFilterPopup()->getChips()[2]->triggerClick();
    // Waiting for the chip to switch matters: otherwise the pop-up could close before there was a
    // change to discard, and the unchanged filter would prove nothing.
    ASSERT_TRUE (dispatchUntil ([&browser] { return browser->getFilterPopup()->getChips()[2]->getToggleState(); }));
    browser->getFilterButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&browser] { return browser->getFilterPopup() == nullptr; }));
    EXPECT_EQ (browser->getFilterPopup(), nullptr);
    EXPECT_EQ (browser->getSelectedTags(), juce::StringArray { "Dark" });

    browser->getFilterButton().triggerClick();
    ASSERT_TRUE (dispatchUntil ([&browser] { return browser->getFilterPopup() != nullptr; }));
    // Destroying the browser here exercises teardown while it still has a pop-up on screen.
    browser.reset(); // with the pop-up open
}

TEST_F (BrowserTest, FavouritesArePairsOfFolderAndName)
{
    writeTree();
    sm->set_favorite ("User", "Kick", true);
    sm->set_favorite ("Factory/Drums", "Kick", true);
    sm->set_favorite ("User", "Lead", true);
    sm->set_favorite ("User", "Gone", true); // its file does not exist
    auto browser = makeBrowser();

    clickFolder (*browser, PresetBrowser::favoritesId);
    using Row = PresetBrowser::PresetRow;
    // Rows are ordered by name and then by folder, not in the order the favourites were set: the
    // two Kicks sit together, Factory/Drums before User. Gone is listed although it has no file.
    const std::vector<Row> expected { { "User", "Gone" }, { "Factory/Drums", "Kick" }, { "User", "Kick" }, { "User", "Lead" } };
    EXPECT_EQ (browser->getShownPresets(), expected);

    clickPreset (*browser, 1);
    clickPreset (*browser, 2);
    EXPECT_EQ (chosen, (std::vector<Chosen> { { "Factory/Drums", "Kick" }, { "User", "Kick" } }));

    // Hovering a favourite shows its own file's details.
    browser->mouseMove (mouseAt (*browser, browser->getPresetRowBounds (1).getCentre()));
    // The creator tells the two Kicks apart, since only the one in Factory/Drums names Ann.
    EXPECT_EQ (browser->getInfoPreset().creator, "Ann");
    browser->mouseMove (mouseAt (*browser, browser->getPresetRowBounds (0).getCentre()));
    EXPECT_EQ (browser->getInfoPreset().name, "Gone");
    EXPECT_TRUE (browser->getInfoPreset().tags.isEmpty());

    // With a filter hiding some, every row still stands for its own favourite.
    browser->setSelectedTags ({ "Warm", "Punchy" });
    EXPECT_EQ (browser->getShownPresets(), (std::vector<Row> { { "Factory/Drums", "Kick" }, { "User", "Lead" } }));

    // Row 0 of the filtered list is Factory/Drums/Kick, but row 0 of the full list is Gone. Using
    // the shown index on the unfiltered favourites would remove the wrong one.
    clickPreset (*browser, 0, true); // heart: removes exactly that favourite
    EXPECT_FALSE (sm->is_favorite ("Factory/Drums", "Kick"));
    EXPECT_TRUE (sm->is_favorite ("User", "Kick"));
    EXPECT_EQ (browser->getShownPresets(), (std::vector<Row> { { "User", "Lead" } }));
    // User/Kick was clicked last, but it has no tags and is filtered out, so no shown row is
    // selected.
    EXPECT_EQ (browser->getSelectedPreset(), -1);
    EXPECT_EQ (chosen.size(), 2u) << "a heart click loads nothing";
    // The change has reached the settings file, where a favourite is written as folder and name
    // joined by a slash.
    EXPECT_TRUE (juce::parseXML (sm->get_settings_file())->getStringAttribute ("favorites").contains ("User/Kick"));

    browser->setSelectedTags ({});
    clickFolder (*browser, "Bass");
    clickPreset (*browser, 0, true);
    EXPECT_TRUE (sm->is_favorite ("Bass", "Sub"));
    clickPreset (*browser, 0, true);
    EXPECT_FALSE (sm->is_favorite ("Bass", "Sub"));
    EXPECT_EQ (browser->getShownPresetNames(), juce::StringArray { "Sub" }) << "an ordinary folder keeps its row";
}

TEST_F (BrowserTest, ALinkLoopInTheTreeEndsWhereItComesBack)
{
    writeTree();
    const auto loop = sm->presets_folder.getChildFile ("Bass").getChildFile ("Loop");
    // Bass/Loop points back at the presets root, so a walk that followed it would meet Bass again
    // without end. User/ToBass points at a sibling folder; it is listed, but the Loop inside it is
    // not entered either.
    ASSERT_EQ (::symlink (sm->presets_folder.getFullPathName().toRawUTF8(), loop.getFullPathName().toRawUTF8()), 0);
    const auto toBass = sm->presets_folder.getChildFile ("User").getChildFile ("ToBass");
    ASSERT_EQ (::symlink (sm->presets_folder.getChildFile ("Bass").getFullPathName().toRawUTF8(), toBass.getFullPathName().toRawUTF8()), 0);

    auto browser = makeBrowser();
    juce::StringArray ids;
    for (const auto& entry : browser->getFolderEntries())
        ids.add (entry.id);
    EXPECT_EQ (ids, (juce::StringArray { "Factory", "Factory/Drums", "Bass", "User/Mine", "User/ToBass", PresetBrowser::favoritesId, "User" }))
        << "the loop back to Presets is not entered; a link elsewhere is an ordinary folder";
}

TEST_F (BrowserTest, OpenFolderAndCloseGoThroughTheOwner)
{
    juce::File revealed;
    // The opener is shared static state, and replacing it keeps the test from opening a real file
    // manager. It captures a local by reference, so it is replaced again before that local goes
    // out of scope.
    FolderOpener::setOpener ([&revealed] (const juce::File& folder) { revealed = folder; });
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        auto& header = *static_cast<AudioPluginAudioProcessorEditor*> (editor.get())->getPresetHeader();
        header.showPresetBrowser();
        // Closing first hides the browser and deletes it later, from the message loop, so its
        // button's handler can finish. The SafePointer lets the test watch both stages.
        juce::Component::SafePointer<PresetBrowser> browser (header.getPresetBrowser());
        ASSERT_NE (browser.getComponent(), nullptr);

        browser->getOpenFolderButton().triggerClick();
        ASSERT_TRUE (dispatchUntil ([&revealed, this] { return revealed == sm->presets_folder; }));

        browser->getCloseButton().triggerClick();
        ASSERT_TRUE (dispatchUntil ([&header] { return ! header.isBrowserVisible(); }));
        EXPECT_TRUE (dispatchUntil ([&browser] { return browser.getComponent() == nullptr; }));

        header.showPresetBrowser();
        // Escape reaches the owner by a direct call, so the browser is already hidden when
        // keyPressed returns and no dispatching is needed.
        EXPECT_TRUE (header.getPresetBrowser()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_FALSE (header.isBrowserVisible());
    }
    FolderOpener::setOpener ({});
}

TEST_F (BrowserTest, PaintsRowsHeartsAndInfo)
{
    writeTree();
    sm->set_favorite ("Factory", "B", true);
    auto browser = makeBrowser();
    browser->mouseMove (mouseAt (*browser, browser->getPresetRowBounds (1).getCentre()));
    ASSERT_EQ (browser->getInfoPreset().name, "B");

    juce::Image image (juce::Image::ARGB, 541, 293, true);
    {
        juce::Graphics g (image);
        browser->paintEntireComponent (g, false);
    }
    // The selected folder row (Factory) is lit over the background: 0xff1e1e1e at 0.95, then white at 0.15.
    const auto row = browser->getFolderRowBounds (0);
    // Both samples are taken 2 pixels in from the row's lower left corner, away from the text.
    // Five folder rows are visible, 0 to 4, so row 5 is bare background. White at 0.15 lifts a
    // grey of 30 to about 64 of 255, some 0.13 in brightness, well over the 0.05 asked for.
    const auto lit = image.getPixelAt (row.getX() + 2, row.getBottom() - 2);
    const auto plain = image.getPixelAt (row.getX() + 2, browser->getFolderRowBounds (5).getBottom() - 2);
    EXPECT_GT (lit.getBrightness(), plain.getBrightness() + 0.05f);

    // The favourite's heart is drawn in its red.
    const auto heart = browser->getPresetRowBounds (1).withLeft (browser->getPresetRowBounds (1).getRight() - 32);
    // Counts clearly red pixels in the last 32 pixels of the row. The loose colour limits and the
    // low count leave room for smoothed edges and small changes to the heart's shape.
    int red = 0;
    for (int y = heart.getY(); y < heart.getBottom(); ++y)
        for (int x = heart.getX(); x < heart.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            red += (c.getRed() > 180 && c.getGreen() < 120 && c.getBlue() < 140);
        }
    EXPECT_GT (red, 10);
}

TEST_F (BrowserTest, AChangedPresetFileIsReadAgainByTheFilter)
{
    writePreset ("Factory", "A", "Warm");
    writePreset ("Factory", "B", "Dark");
    auto browser = makeBrowser();
    browser->setSelectedTags ({ "Warm" });
    EXPECT_EQ (browser->getShownPresetNames(), juce::StringArray { "A" });
    // Filtering had to read both files, although one is shown. The exact count relies on the
    // fixture having emptied the shared cache.
    EXPECT_EQ (PresetMetadataCache::size(), 2);

    // Rewritten with other tags (and another modification time): the next filter sees them.
    const auto file = sm->presets_folder.getChildFile ("Factory/B.vortane");
    writePreset ("Factory", "B", "Warm,Bright", "Someone");
    // Set after the write, which would otherwise replace it. Moving the time 5 seconds ahead makes
    // it differ from the first version's even if both writes fall within one tick of the file
    // system's clock.
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5.0));
    browser->setSelectedTags ({ "Bright" });
    EXPECT_EQ (browser->getShownPresetNames(), juce::StringArray { "B" });

    browser->mouseMove (mouseAt (*browser, browser->getPresetRowBounds (0).getCentre()));
    EXPECT_EQ (browser->getInfoPreset().creator, "Someone");
    EXPECT_EQ (browser->getInfoPreset().name, "B");
}
