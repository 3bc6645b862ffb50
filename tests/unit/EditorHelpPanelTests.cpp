// The "?" chip, its help card and the update notice.
#include "EditorTestSupport.h"

#include "state/UpdateChecker.h"
#include "ui/LinkOpener.h"
#include "ui/Typefaces.h"
#include "ui/panels/HelpPanel.h"

#include <BuildSettings.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using editor_test::EditorFixture;
using editor_test::mouseAt;
using HelpPanel = HelpButtonComponent::HelpPanel;

namespace
{
// One panel size with the rectangles expected for it, all in panel coordinates. An empty
// updateButton means that the layout must leave it out.
struct LayoutCase
{
    int W, H;
    bool withUpdate;
    juce::Rectangle<int> card, updateButton, manualButton;
};
// GoogleTest finds this by argument-dependent lookup, and the suite below also uses its output as
// the test name. It must therefore stay unique per case and hold just letters, digits and
// underscores, such as 541x293_noUpdate.
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.W << "x" << c.H << (c.withUpdate ? "_withUpdate" : "_noUpdate"); }

// The card is W - 32 wide, held between 260 and 400, and 260 high, or 290 with the update button.
// It is centred with integer division: (541 - 400) / 2 = 70 and (293 - 260) / 2 = 16. The manual
// button starts 86 above the card's bottom edge, 16 + 260 - 86 = 190, and the update button 30
// above that.
const LayoutCase layoutCases[] = {
    { 541, 293, false, { 70, 16, 400, 260 }, {}, { 175, 190, 190, 24 } },
    { 541, 293, true, { 70, 1, 400, 290 }, { 175, 175, 190, 24 }, { 175, 205, 190, 24 } },
    // Narrow: the card never gets narrower than 260; its buttons still centre in it.
    { 280, 293, false, { 10, 16, 260, 260 }, {}, { 45, 190, 190, 24 } },
    // Between the limits: W - 32.
    { 372, 300, true, { 16, 5, 340, 290 }, { 91, 179, 190, 24 }, { 91, 209, 190, 24 } },
};

class HelpPanelLayout : public ::testing::TestWithParam<LayoutCase>
{
};
} // namespace

TEST_P (HelpPanelLayout, CardAndButtons)
{
    const auto& c = GetParam();
    // Called without a panel: the layout depends on these three arguments alone.
    const auto layout = HelpPanel::computeLayout (c.W, c.H, c.withUpdate);
    EXPECT_EQ (layout.card, c.card);
    EXPECT_EQ (layout.updateButton, c.updateButton);
    EXPECT_EQ (layout.manualButton, c.manualButton);
}
INSTANTIATE_TEST_SUITE_P (Sizes, HelpPanelLayout, ::testing::ValuesIn (layoutCases),
                          [] (const ::testing::TestParamInfo<LayoutCase>& info) { return ::testing::PrintToString (info.param); });

TEST (HelpPanel, TitleCarriesTheBuildsVersion)
{
    // Pins the number itself, so raising the project version means changing this line as well.
    EXPECT_STREQ (vortane::build::productVersion, "1.1.0") << "the CMake project version";
    EXPECT_EQ (HelpPanel::makeTitle(), juce::String ("VORTANE  v") + vortane::build::productVersion);
}

namespace
{
// An editor whose links all have addresses, so the card shows every button it can have.
struct HelpFixture : EditorFixture
{
    HelpFixture()
    {
        // The order is maker, product, manual. The product address decides whether the update
        // button can show at all.
        editor->setLinkAddresses ({ "http://127.0.0.1:9/maker", "http://127.0.0.1:9/product", "http://127.0.0.1:9/manual" });
    }

    HelpButtonComponent& help() { return *editor->getHelpButton(); }
    HelpPanel& panel() { return help().getHelpPanel(); }

    // A press at the chip's centre toggles the panel, so a second call closes it again.
    void clickHelp() { help().mouseDown (mouseAt (help(), { 8, 8 })); }

    // Paints over opaque white, so the translucent background and card give colours that can be
    // computed. It also works while the panel is hidden, since paintEntireComponent does not check
    // the component's own visibility.
    juce::Image paintPanel()
    {
        juce::Image image (juce::Image::ARGB, panel().getWidth(), panel().getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        panel().paintEntireComponent (g, false);
        return image;
    }
};
} // namespace

TEST (HelpPanelEditor, PanelCoversTheDisplayAndIsAChildOfTheEditor)
{
    HelpFixture f;
    EXPECT_EQ (f.help().getBounds(), juce::Rectangle<int> (41, 83, 16, 16));
    // As a child of the 16 x 16 chip the panel would be clipped to it, so it has to hang on the
    // editor.
    EXPECT_EQ (f.panel().getParentComponent(), f.editor.get());
    EXPECT_EQ (f.panel().getBounds(), juce::Rectangle<int> (41, 104, 541, 293));
    EXPECT_FALSE (f.panel().isVisible());
    EXPECT_EQ (f.panel().getCardBounds(), juce::Rectangle<int> (70, 16, 400, 260));
    EXPECT_EQ (f.panel().getManualButton().getButtonText(), "Read the full manual");
    EXPECT_FALSE (f.panel().getUpdateButton().isVisible());
    EXPECT_EQ (f.panel().getManualButton().getBounds(), juce::Rectangle<int> (175, 190, 190, 24));
}

TEST (HelpPanelEditor, OpensAndClosesByTheChipAndByAPressOutsideItsButtons)
{
    HelpFixture f;
    f.clickHelp();
    EXPECT_TRUE (f.help().isPanelOpen());
    EXPECT_TRUE (f.panel().isVisible());
    {
        // In front of every sibling but the always-on-top tooltip.
        const auto& children = f.editor->getChildren();
        // JUCE keeps children in back-to-front order, so a higher index is further in front.
        const auto panelIndex = children.indexOf (&f.panel());
        for (int i = panelIndex + 1; i < children.size(); ++i)
            EXPECT_TRUE (children[i]->isAlwaysOnTop()) << "brought to the front";
        EXPECT_GT (panelIndex, children.indexOf (f.editor->getVisualizer()));
    }
    f.clickHelp();
    EXPECT_FALSE (f.help().isPanelOpen());
    EXPECT_FALSE (f.panel().isVisible());

    // Presses reach the deepest component: the buttons take theirs, the rest of the panel closes it.
    f.clickHelp();
    // getComponentAt finds nothing in a hidden component, so the panel must be open for this check
    // and for the one in the loop.
    const auto manualCentre = f.panel().getManualButton().getBounds().getCentre();
    EXPECT_EQ (f.panel().getComponentAt (manualCentre), &f.panel().getManualButton());
    struct Spot
    {
        juce::Point<int> at;
        const char* where;
    };
    // The first spot is inside the card but above the manual button at y 190; the second is left
    // of the card, which starts at x 70.
    for (const auto& spot : { Spot { { 200, 120 }, "card, empty" }, Spot { { 10, 10 }, "dimmed area" } })
    {
        // The press in the first pass closes the panel, so the second pass has to open it again.
        if (! f.help().isPanelOpen())
            f.clickHelp();
        // mouseDown below is called straight on the panel, so this check is what shows that a real
        // press would land there too.
        ASSERT_EQ (f.panel().getComponentAt (spot.at), &f.panel()) << spot.where;
        f.panel().mouseDown (mouseAt (f.panel(), spot.at));
        EXPECT_FALSE (f.help().isPanelOpen()) << spot.where;
        EXPECT_FALSE (f.panel().isVisible()) << spot.where;
    }
}

TEST (HelpPanelEditor, UpdateNoticeGrowsTheCardAndPutsADotOnTheChip)
{
    HelpFixture f;
    // Lays the panel out again at once, without a resize or a tick: the card grows by 30 and its
    // top moves from 16 to 1.
    f.help().setUpdateAvailable ("1.2.0");
    EXPECT_TRUE (f.help().isUpdateAvailable());
    auto& update = f.panel().getUpdateButton();
    EXPECT_TRUE (update.isVisible());
    EXPECT_EQ (update.getButtonText(), "Update available: v1.2.0");
    EXPECT_EQ (f.panel().getCardBounds(), juce::Rectangle<int> (70, 1, 400, 290));
    EXPECT_EQ (update.getBounds(), juce::Rectangle<int> (175, 175, 190, 24));
    EXPECT_EQ (f.panel().getManualButton().getBounds(), juce::Rectangle<int> (175, 205, 190, 24));
    EXPECT_EQ (update.findColour (juce::TextButton::buttonColourId).getARGB(), 0x4066ff44u);
    EXPECT_EQ (update.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff66ff44u);
    EXPECT_EQ (f.panel().getManualButton().findColour (juce::TextButton::buttonColourId).getARGB(), 0xff323232u);
    // Compares addresses: the button must use the panel's own look object, not an equal copy or
    // the default.
    EXPECT_EQ (&update.getLookAndFeel(), &f.panel().getButtonLook());

    // The dot: a 6 x 6 circle at the chip's inner corner (1, 1).
    auto chipPixel = [&f] (int x, int y)
    {
        juce::Image image (juce::Image::ARGB, 16, 16, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        f.help().paintEntireComponent (g, false);
        return image.getPixelAt (x, y);
    };
    // The circle spans 1 to 7 on both axes, so its centre (4, 4) is fully covered and shows the
    // pure colour, free of antialiasing.
    EXPECT_EQ (chipPixel (4, 4).getARGB(), 0xff66ff44u);

    // Withdrawing the notice must take back the button, the extra 30 px and the dot. The black
    // backing keeps green low where no dot is painted.
    f.help().setUpdateAvailable ("");
    EXPECT_FALSE (f.help().isUpdateAvailable());
    EXPECT_FALSE (update.isVisible());
    EXPECT_EQ (f.panel().getCardBounds(), juce::Rectangle<int> (70, 16, 400, 260));
    EXPECT_LT (chipPixel (4, 4).getGreen(), 0x40) << "no dot without an update";
}

TEST (HelpPanelEditor, NoticeFollowsTheUpdateCheckerOnTheNextTick)
{
    HelpFixture f;
    auto* checker = f.state().update_checker.get();
    ASSERT_NE (checker, nullptr);
    EXPECT_FALSE (f.help().isUpdateAvailable());

    // Hands the result in directly, so no network request is needed. 1.0.9 is below the build's
    // 1.1.0 and must leave no notice even after a dispatch.
    checker->handleLatestVersion ("1.0.9"); // older: ignored
    f.editor->dispatchPendingChanges();
    EXPECT_FALSE (f.help().isUpdateAvailable());

    checker->handleLatestVersion ("1.3.2");
    // The checker just holds the result; the editor fetches it on its tick, so the chip is still
    // unchanged here.
    EXPECT_FALSE (f.help().isUpdateAvailable()) << "nothing is told directly";
    f.editor->dispatchPendingChanges();
    EXPECT_TRUE (f.help().isUpdateAvailable());
    EXPECT_EQ (f.panel().getUpdateButton().getButtonText(), "Update available: v1.3.2");

    // A second editor opened afterwards shows it at once.
    std::unique_ptr<AudioPluginAudioProcessorEditor> second (
        static_cast<AudioPluginAudioProcessorEditor*> (f.processor->createEditor()));
    // No dispatch runs for this editor, so it reads the checker's result while it is being built.
    EXPECT_TRUE (second->getHelpButton()->isUpdateAvailable());
    // This editor did not get the fixture's addresses and uses those of the build. The notice is
    // known either way, but the button depends on the product address being a link.
    EXPECT_EQ (second->getHelpButton()->getHelpPanel().getUpdateButton().isVisible(),
               LinkOpener::isLink (vortane::build::productUrl))
        << "the update button needs the product page's address";
}

TEST (HelpPanelEditor, PaintsDimmedBackgroundCardAndLaneLegend)
{
    HelpFixture f;
    // The card value checked below is 0.96 * 30 + 0.04 * 46 = 30.6, hence 31. Its probe at x 75 is
    // inside the card's edge at 70 and left of the text column.
    const auto image = f.paintPanel();

    // White under black at 0.82: 255 * (1 - 209/255) = 46.
    EXPECT_NEAR (image.getPixelAt (5, 5).getRed(), 46, 1);
    // The card: 0x1e at 0.96 over the dimmed white.
    EXPECT_NEAR (image.getPixelAt (75, 150).getRed(), 31, 2);

    // Title row (card y 16 + 11 .. + 18): white glyphs; the gap row under it has none.
    auto brightest = [&image] (int y0, int y1)
    {
        // Scans the text column, the card inset by 24 on both sides: 70 + 24 = 94 to 470 - 24 =
        // 446. Red is enough to tell white glyphs from the card's 31.
        int best = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 94; x < 446; ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());
        return best;
    };
    EXPECT_GT (brightest (27, 45), 200) << "title";
    // The bare card is at about 31, so a limit of 40 catches a title that runs into the gap.
    EXPECT_LT (brightest (45, 50), 40) << "gap under the title";

    // Lane legend: rows at column y 27 + 72 = 99, every 20 px; dots of diameter 7.
    const auto font = EditorFonts::makeFont (getMenloTypeface(), 10.5f);
    // Measured at run time because the width depends on the font in use. It has to be the font the
    // panel draws with, or the probes below miss the dots.
    const int dw = (int) std::ceil (font.getStringWidthFloat ("everything else"));
    // Centres a block of dw + 67 in the 352 px column. If dw were 83, the block would be 150 wide
    // and start at 94 + 101 = 195.
    const int dotX = 94 + (352 - (dw + 67)) / 2;
    const juce::uint32 laneColours[] = { 0xff66ff44, 0xff2d8a4e, 0xffd8d8d8 };
    for (int lane = 0; lane < 3; ++lane)
    {
        // x + 3 is the middle pixel of a 7 px dot; the rows are probed at y 107, 127 and 147.
        const auto pixel = image.getPixelAt (dotX + 3, 99 + 20 * lane + 8);
        const juce::Colour expected (laneColours[lane]);
        EXPECT_NEAR (pixel.getRed(), expected.getRed(), 3) << "lane " << lane + 1;
        EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 3) << "lane " << lane + 1;
        EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 3) << "lane " << lane + 1;
    }
}

TEST (HelpPanelEditor, ChipLooksAndButtonLook)
{
    HelpFixture f;
    f.help().mouseEnter (mouseAt (f.help(), { 8, 8 }));
    EXPECT_TRUE (f.help().isHovered());
    // x 30 is outside the 16 px chip, as it would be when the pointer really leaves.
    f.help().mouseExit (mouseAt (f.help(), { 30, 8 }));
    EXPECT_FALSE (f.help().isHovered());

    using Look = HelpButtonComponent::ButtonLookAndFeel;
    const juce::Colour base (0xff323232);
    EXPECT_EQ (Look::backgroundFor (base, false, false).getARGB(), 0xff323232u);
    // brighter(0.1): 255 - (255 - 50) / 1.1 = 68.6 -> 68; brighter(0.2): 255 - 205 / 1.2 = 84.2 -> 84.
    EXPECT_EQ (Look::backgroundFor (base, true, false).getRed(), 68);
    // With both flags set the pressed shade wins; the two steps are not added together.
    EXPECT_EQ (Look::backgroundFor (base, true, true).getRed(), 84);
    EXPECT_EQ (Look::backgroundFor (juce::Colour (0x4066ff44), false, true).getAlpha(), 0x40) << "alpha kept";
}

TEST (HelpPanelEditor, PanelOutOfAnEditorIsQuietBeforeItsFirstLayout)
{
    // Without an editor the panel never gets a size, so its card stays empty and painting has to
    // cope with that.
    HelpButtonComponent lone;
    auto& panel = lone.getHelpPanel();
    EXPECT_EQ (panel.getCardBounds(), juce::Rectangle<int>());
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (image);
        // paint is called directly because the panel has no area of its own. The background fills
        // the whole clip, here the 20 x 20 image, with black at 0.82 * 255 = 209.
        panel.paint (g); // only the dimmed background
    }
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 209);
}
