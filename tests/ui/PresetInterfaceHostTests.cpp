// The preset interface of the built effect module, driven with real pointer and key events: a preset
// saved through the dialog, found in the browser, and another one loaded by a click.

#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterIndices.h"
#include "support/EditorHostHarness.h"
#include "ui/presets/PresetBrowser.h"
#include "ui/presets/SavePresetModal.h"
#include "ui/presets/TagFilterPopup.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace host_harness;

namespace
{
juce::File presetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Brackenfold/VORTANE/Presets");
}

// Where the editor puts things (1000 x 750): the preset bar at (111, 79, 400, 24), whose row is
// 16 px high from y 83, and the overlays on the visualizer rectangle.
constexpr int headerX = 111, headerRowCentreY = 79 + 4 + 8;
const juce::Point<int> nameButtonCentre { headerX + 130 + 70, headerRowCentreY };
const juce::Point<int> saveButtonCentre { headerX + 306 + 25, headerRowCentreY };
// The dice: 20 x 20 at (38, 2) in the bar.
const juce::Point<int> diceCentre { headerX + 38 + 10, 79 + 2 + 10 };
const juce::Rectangle<int> overlay { 41, 104, 541, 293 };

juce::Point<int> onScreen (juce::Rectangle<int> local)
{
    return overlay.getPosition() + local.getCentre();
}

void clickAt (juce::Point<int> p)
{
    click (p.x, p.y);
}

// A preset file that sets the slot A mix (its plain value, in %).
bool writeMixPreset (const juce::File& file, const juce::String& mixId, int mixPercent)
{
    return file.getParentDirectory().createDirectory().wasOk()
           && file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE stateVersion=\"1\"><PARAMETERS>"
                                    "<PARAM id=\"" + mixId + "\" value=\"" + juce::String (mixPercent) + "\"/></PARAMETERS></STATE>");
}

// The preset's folder and name as the plug-in saves them for the host.
std::pair<juce::String, juce::String> savedPreset (juce::AudioPluginInstance& plugin)
{
    const auto state = pluginState (plugin);
    const auto* preset = state != nullptr ? state->getChildByName ("PRESET") : nullptr;
    if (preset == nullptr)
        return {};
    return { preset->getStringAttribute ("PRESET_FOLDER", "Factory"), preset->getStringAttribute ("PRESET_NAME") };
}

// How wide the text on the header's name button is: the columns holding a near-white pixel.
int nameTextWidth (const juce::Image& shot)
{
    const juce::Rectangle<int> name (headerX + 130, 79 + 4, 140, 16);
    int first = -1, last = -1;
    for (int x = name.getX(); x < name.getRight(); ++x)
        for (int y = name.getY(); y < name.getBottom(); ++y)
            if (shot.getPixelAt (x, y).getBrightness() > 0.8f)
            {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}
} // namespace

// A new instance sits at INIT in Factory, which holds no preset file itself: the library lies in
// its sub-folders. The arrows, clicked, enter it: ">" at the first preset of the first folder, "<"
// at the last preset of the last; the host's state and the header's name follow.
TEST (PresetInterfaceHost, ArrowsOfANewInstanceEnterTheFactoryLibrary)
{
    using namespace ParameterDefinitions;
    const int dryWet = ParamIndex::slot (0, ParamIndex::Slot::DRYWET);
    const auto dryWetId = PARAM_IDS[(size_t) dryWet];
    presetsFolder().deleteRecursively();
    const auto factory = presetsFolder().getChildFile ("Factory");
    ASSERT_TRUE (writeMixPreset (factory.getChildFile ("Bass/Bassline With Body.vortane"), dryWetId, 30));
    ASSERT_TRUE (writeMixPreset (factory.getChildFile ("Bass/Sub.vortane"), dryWetId, 40));
    ASSERT_TRUE (writeMixPreset (factory.getChildFile ("Drums/Kit.vortane"), dryWetId, 70));

    OpenEditor open;
    ASSERT_TRUE (open.isOpen());
    auto* mix = open.parameter (PARAM_NAMES[(size_t) dryWet]);
    ASSERT_NE (mix, nullptr);
    const auto& range = PARAM_RANGES[(size_t) dryWet];
    ASSERT_EQ (savedPreset (*open.plugin), std::make_pair (juce::String ("Factory"), juce::String ("INIT")));

    const juce::Point<int> previousArrow { headerX + 102 + 12, headerRowCentreY };
    const juce::Point<int> nextArrow { headerX + 274 + 12, headerRowCentreY };
    const juce::Point<int> initButton { headerX + 62 + 18, headerRowCentreY };
    const auto offTheBar = [] { moveTo (overlay.getX() + 300, overlay.getY() + 60); dispatchFor (300); };

    offTheBar();
    const auto initWidth = nameTextWidth (grabScreen ("editor-arrows-init.png"));
    ASSERT_GT (initWidth, 10) << "INIT is written on the bar";

    clickAt (nextArrow);
    offTheBar();
    EXPECT_EQ (savedPreset (*open.plugin), std::make_pair (juce::String ("Factory/Bass"), juce::String ("Bassline With Body")));
    EXPECT_NEAR (mix->getValue(), range.convertTo0to1 (30.0f), 1e-4f) << "the preset's values reached the host";
    const auto nextWidth = nameTextWidth (grabScreen ("editor-arrows-next.png"));
    EXPECT_GT (nextWidth, initWidth * 2) << "the header shows the long name, not INIT";

    clickAt (initButton);
    offTheBar();
    ASSERT_EQ (savedPreset (*open.plugin), std::make_pair (juce::String ("Factory"), juce::String ("INIT")));
    clickAt (previousArrow);
    offTheBar();
    EXPECT_EQ (savedPreset (*open.plugin), std::make_pair (juce::String ("Factory/Drums"), juce::String ("Kit")));
    EXPECT_NEAR (mix->getValue(), range.convertTo0to1 (70.0f), 1e-4f);
    const auto previousWidth = nameTextWidth (grabScreen ("editor-arrows-previous.png"));
    EXPECT_GT (previousWidth, 10);
    EXPECT_LT (previousWidth, initWidth) << "the header shows Kit";
    presetsFolder().deleteRecursively();
}

TEST (PresetInterfaceHost, SaveThroughTheDialogBrowseAndLoadAnotherByClicking)
{
    using namespace ParameterDefinitions;
    const int dryWet = ParamIndex::slot (0, ParamIndex::Slot::DRYWET);
    const auto dryWetId = PARAM_IDS[(size_t) dryWet];

    // A factory preset to load later, with its own value of the slot A mix.
    presetsFolder().deleteRecursively();
    const auto glass = presetsFolder().getChildFile ("Factory/Glass.vortane");
    ASSERT_TRUE (glass.getParentDirectory().createDirectory());
    ASSERT_TRUE (glass.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE stateVersion=\"1\"><PARAMETERS>"
                                        "<PARAM id=\"" + dryWetId + "\" value=\"25\"/></PARAMETERS>"
                                        "<METADATA creator=\"Maker\" description=\"Bright glass\" tags=\"Bright\"/></STATE>"));

    const auto amber = presetsFolder().getChildFile ("Factory/Amber.vortane");
    ASSERT_TRUE (amber.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE stateVersion=\"1\"><PARAMETERS>"
                                        "<PARAM id=\"" + dryWetId + "\" value=\"80\"/></PARAMETERS></STATE>"));

    OpenEditor open;
    ASSERT_TRUE (open.isOpen());
    // JUCE's VST3 host names parameters by number; the display name finds ours.
    juce::AudioProcessorParameter* mix = nullptr;
    for (auto* p : open.plugin->getParameters())
        if (p->getName (256) == PARAM_NAMES[(size_t) dryWet])
            mix = p;
    ASSERT_NE (mix, nullptr);

    // The dice gives the effect parameters new values that the host sees.
    std::vector<float> before;
    for (auto* p : open.plugin->getParameters())
        before.push_back (p->getValue());
    clickAt (diceCentre);
    dispatchFor (300);
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
        changed += open.plugin->getParameters()[(int) i]->getValue() != before[i];
    EXPECT_GT (changed, 60) << "of the 134 randomized parameters";

    // The dialog's own layout at the overlay's size gives the places to click.
    SavePresetModal layout (nullptr);
    layout.setSize (overlay.getWidth(), overlay.getHeight());

    clickAt (saveButtonCentre);
    dispatchFor (300);

    clickAt (onScreen (layout.getNameEditor().getBounds()));
    key ("ctrl+a");
    type ("Night Drive");
    clickAt (onScreen (layout.getCreatorEditor().getBounds()));
    key ("ctrl+a");
    type ("Tester");
    clickAt (onScreen (layout.getDescriptionEditor().getBounds()));
    type ("Dark pad");
    key ("Return");
    type ("second line");

    // Chips in the first row: "Dark" (5th) before "Warm" (3rd) - the file keeps list order.
    const auto chipOnScreen = [&layout] (int index)
    { return overlay.getPosition() + layout.getTagArea().getPosition() + layout.getTagButtons()[(size_t) index]->getBounds().getCentre(); };
    clickAt (chipOnScreen (4));
    clickAt (chipOnScreen (2));
    moveTo (overlay.getX() + 300, overlay.getY() + 6); // off the chips: no hover tint
    dispatchFor (300);
    const auto dialogShot = grabScreen ("editor-save-dialog.png");
    ASSERT_TRUE (dialogShot.isValid());
    // The dialog's dark face covers the overlay: 0xff232323 inside its frame.
    EXPECT_EQ (dialogShot.getPixelAt (overlay.getX() + 6, overlay.getCentreY()).getARGB(), 0xff232323u);
    // The "Warm" chip is on: its fill is the chips' blue.
    const auto warm = chipOnScreen (2);
    EXPECT_EQ (dialogShot.getPixelAt (warm.x - 15, warm.y + 6).getARGB(), 0xff5082b4u);

    clickAt (onScreen (layout.getSaveButton().getBounds()));
    dispatchFor (400);

    const auto saved = presetsFolder().getChildFile ("User/Night Drive.vortane");
    ASSERT_TRUE (saved.existsAsFile());
    const auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr);
    const auto* metadata = xml->getChildByName ("METADATA");
    ASSERT_NE (metadata, nullptr);
    EXPECT_EQ (metadata->getStringAttribute ("creator"), "Tester");
    EXPECT_EQ (metadata->getStringAttribute ("description").removeCharacters ("\r"), "Dark pad\nsecond line");
    EXPECT_EQ (metadata->getStringAttribute ("tags"), "Warm,Dark");
    EXPECT_EQ (xml->getChildByName ("PRESET")->getStringAttribute ("PRESET_NAME"), "Night Drive");

    // The browser opens on the saved preset: User selected, its row lit.
    const auto mixBefore = mix->getValue();
    clickAt (nameButtonCentre);
    dispatchFor (300);
    const auto g = PresetBrowser::geometry (overlay.getWidth(), overlay.getHeight());
    // Folder rows: Factory, Favorites, User.
    const auto folderRow = [&g] (int row) { return juce::Rectangle<int> (0, g.titleHeight + 26 + row * 24, g.folderWidth, 24); };
    const auto presetRow = [&g] (int row) { return juce::Rectangle<int> (g.presetX, g.titleHeight + 26 + row * 24, g.presetWidth - 40, 24); };
    moveTo (onScreen (presetRow (0)).x, onScreen (presetRow (0)).y); // INFO shows the saved preset
    dispatchFor (300);
    const auto browserShot = grabScreen ("editor-browser.png");
    ASSERT_TRUE (browserShot.isValid());
    // The lit rows (white at 0.15 over the browser's face) are brighter than an empty row.
    const auto userRow = onScreen (folderRow (2));
    const auto emptyRow = onScreen (folderRow (5));
    EXPECT_GT (browserShot.getPixelAt (overlay.getX() + 3, userRow.y + 10).getBrightness(),
               browserShot.getPixelAt (overlay.getX() + 3, emptyRow.y + 10).getBrightness() + 0.05f);
    EXPECT_EQ (mix->getValue(), mixBefore) << "opening the browser loads nothing";

    // Another preset by clicking: Factory (Amber, Glass), filtered to the tag "Bright", then its first row.
    clickAt (onScreen (folderRow (0)));
    const juce::Point<int> filterButton { overlay.getX() + overlay.getWidth() - 90 - 38 + 45, overlay.getY() + 4 + 12 };
    clickAt (filterButton);
    dispatchFor (300);
    TagFilterPopup popupLayout ({});
    popupLayout.setSize (400, 200);
    const auto popupOrigin = overlay.getPosition() + juce::Point<int> (overlay.getWidth() / 2 - 200, 42);
    const auto bright = popupOrigin + popupLayout.getTagArea().getPosition() + popupLayout.getChips()[5]->getBounds().getCentre();
    clickAt (bright);
    moveTo (popupOrigin.x + 200, popupOrigin.y + 10);
    dispatchFor (300);
    const auto filterShot = grabScreen ("editor-tag-filter.png");
    ASSERT_TRUE (filterShot.isValid());
    EXPECT_EQ (filterShot.getPixelAt (bright.x - 18, bright.y + 6).getARGB(), 0xff5082b4u) << "the chip is on";
    clickAt (popupOrigin + popupLayout.getDoneButton().getBounds().getCentre());
    dispatchFor (300);

    clickAt (onScreen (presetRow (0)));
    dispatchFor (400);
    const auto& range = PARAM_RANGES[(size_t) dryWet];
    EXPECT_NEAR (mix->getValue(), range.convertTo0to1 (25.0f), 1e-4f) << "Glass, the one row the filter leaves, loaded";

    key ("Escape");
    dispatchFor (300);
    const auto closedShot = grabScreen ("editor-browser-closed.png");
    EXPECT_NE (closedShot.getPixelAt (overlay.getX() + 3, userRow.y + 10).getARGB(),
               browserShot.getPixelAt (overlay.getX() + 3, userRow.y + 10).getARGB())
        << "Escape closed the browser";
    presetsFolder().deleteRecursively();
}

// A save whose file name is taken by a folder: the dialog stays open and says why, Save stays there
// to retry, and the header keeps the name and mark it had - nothing claims a save that is not on disk.
TEST (PresetInterfaceHost, ASaveBlockedByAFolderKeepsTheDialogOpenWithItsMessageAndTheHeaderUnchanged)
{
    presetsFolder().deleteRecursively();
    const auto blocked = presetsFolder().getChildFile ("User/Blocked.vortane");
    ASSERT_TRUE (blocked.createDirectory());

    OpenEditor open;
    ASSERT_TRUE (open.isOpen());

    // The preset name on the bar, and the dialog's places at the overlay's size.
    const juce::Rectangle<int> nameOnScreen (headerX + 130, 79 + 4, 140, 16);
    SavePresetModal layout (nullptr);
    layout.setSize (overlay.getWidth(), overlay.getHeight());
    const auto messageOnScreen = layout.getMessageLabel().getBounds() + overlay.getPosition();
    const auto orangeIn = [&messageOnScreen] (const juce::Image& shot)
    {
        int count = 0;
        for (int y = messageOnScreen.getY(); y < messageOnScreen.getBottom(); ++y)
            for (int x = messageOnScreen.getX(); x < messageOnScreen.getRight(); ++x)
            {
                const auto c = shot.getPixelAt (x, y);
                count += c.getRed() > 180 && c.getGreen() > 90 && c.getGreen() < 190 && c.getBlue() < 60;
            }
        return count;
    };
    const auto sameName = [&nameOnScreen] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = nameOnScreen.getY(); y < nameOnScreen.getBottom(); ++y)
            for (int x = nameOnScreen.getX(); x < nameOnScreen.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    moveTo (overlay.getX() + 300, overlay.getY() + 6); // off the bar: no hover line under a button
    dispatchFor (300);
    const auto before = grabScreen ("editor-save-blocked-before.png");
    ASSERT_TRUE (before.isValid());

    clickAt (saveButtonCentre);
    dispatchFor (300);
    clickAt (onScreen (layout.getNameEditor().getBounds()));
    key ("ctrl+a");
    type ("Blocked");
    moveTo (overlay.getX() + 300, overlay.getY() + 6);
    dispatchFor (300);
    const auto typed = grabScreen ("editor-save-blocked-typed.png");
    ASSERT_TRUE (typed.isValid());
    EXPECT_EQ (orangeIn (typed), 0) << "a folder is no preset: no 'will overwrite' before the save";

    clickAt (onScreen (layout.getSaveButton().getBounds()));
    dispatchFor (400);
    moveTo (overlay.getX() + 300, overlay.getY() + 6);
    dispatchFor (300);
    const auto refused = grabScreen ("editor-save-blocked.png");
    ASSERT_TRUE (refused.isValid());
    EXPECT_EQ (refused.getPixelAt (overlay.getX() + 6, overlay.getCentreY()).getARGB(), 0xff232323u) << "the dialog is still open";
    EXPECT_GT (orangeIn (refused), 40) << "its message line says the preset could not be saved";
    EXPECT_TRUE (sameName (before, refused)) << "the header's name and mark as they were";
    EXPECT_TRUE (blocked.isDirectory());
    EXPECT_TRUE (presetsFolder().getChildFile ("User").findChildFiles (juce::File::findFiles, true, "*").isEmpty())
        << "no file written";

    // Save is still there: a second try meets the same folder and says so again.
    clickAt (onScreen (layout.getSaveButton().getBounds()));
    dispatchFor (400);
    moveTo (overlay.getX() + 300, overlay.getY() + 6);
    dispatchFor (300);
    const auto again = grabScreen ("editor-save-blocked-again.png");
    EXPECT_EQ (again.getPixelAt (overlay.getX() + 6, overlay.getCentreY()).getARGB(), 0xff232323u);
    EXPECT_GT (orangeIn (again), 40);

    clickAt (onScreen (layout.getCancelButton().getBounds()));
    dispatchFor (400);
    const auto closed = grabScreen ("editor-save-blocked-closed.png");
    EXPECT_NE (closed.getPixelAt (overlay.getX() + 6, overlay.getCentreY()).getARGB(), 0xff232323u) << "Cancel closed it";
    EXPECT_TRUE (sameName (before, closed));
    presetsFolder().deleteRecursively();
}
